/*
 * Builds the form's pricing controls and dialogs from the classes in widgets/pricing, so that the
 * form handles only plain widgets, callbacks and results. The services they need are created from
 * the app services above the parent or anchor. The kit and fees factories hand those services to
 * the widget they return, while the hourly rate dialog holds them in its coroutine until it
 * completes.
 */
#include <memory>

#include "screens/record_editor/neighbour_inputs.h"
#include "services/app_services.h"
#include "services/workspace/hourly_rate_service.h"
#include "services/records/stock_item_service.h"
#include "services/workspace/workspace_fee_service.h"
#include "services/workspace/team_service.h"
#include "widgets/pricing/applied_fees_widget.h"
#include "widgets/pricing/hourly_rate_calculator.h"
#include "widgets/pricing/kit_composition_widget.h"
#include "widgets/pricing/measure_converter.h"
#include "widgets/pricing/resizable_text_field.h"

namespace brivanta::record_editor {

namespace {

// The services of the root view above `widget`; none in bare widget trees.
AppServices* servicesOf(QWidget* widget) { return widget ? AppServices::of(widget) : nullptr; }

}  // namespace

QWidget* createResizableTextField(const QString& text, std::function<void(QString)> onChanged,
                                  std::function<std::optional<QString>(const QString&)> validator, int initialHeight,
                                  int minHeight, int maxHeight, int maxLength, QWidget* parent) {
  auto* field = new pricing::ResizableTextField(text, std::move(validator), initialHeight, minHeight, maxHeight,
                                                maxLength, parent);
  QObject::connect(field, &pricing::ResizableTextField::textChanged, field, [onChanged](const QString& t) {
    // Calling an empty std::function throws std::bad_function_call, so a form that passes no
    // handler is caught here.
    if (onChanged) onChanged(t);
  });
  return field;
}

QWidget* createKitCompositionWidget(std::optional<qint64> kitId, const QString& workspaceId,
                                    QList<KitComponent> components, KitChangeHandler onChanged, QWidget* parent) {
  auto* service = AppServices::create<StockItemService>(servicesOf(parent));
  auto report = [onChanged](QList<KitComponent> list, qint64 total, std::optional<double> count) {
    if (!onChanged) return;
    // The composition reports its count as a double and the form wants whole kits: the cast cuts
    // the fraction, so 3.7 becomes 3, and a missing count stays missing rather than turning into
    // 0.
    onChanged(std::move(list), total, count ? std::optional<int>(int(*count)) : std::nullopt);
  };
  auto* state = new pricing::KitCompositionState(kitId, workspaceId, std::move(components), report, service);
  auto* widget = new pricing::KitCompositionWidget(state, parent);
  // As a child of the widget the service is deleted together with it, so nothing else may delete
  // it.
  service->setParent(widget);
  return widget;
}

QWidget* createAppliedFeesWidget(const QString& workspaceId, qint64 basePrice, QList<AppliedFeeSnapshot> fees,
                                 FeesChangeHandler onChanged, QWidget* parent) {
  AppServices* services = servicesOf(parent);
  auto* feeService = AppServices::create<WorkspaceFeeService>(services);
  auto* roles = AppServices::create<TeamService>(services);
  auto* state =
      new pricing::AppliedFeesState(workspaceId, basePrice, std::move(fees), std::move(onChanged), feeService, roles);
  auto* widget = new pricing::AppliedFeesWidget(state, parent);
  feeService->setParent(widget);
  roles->setParent(widget);
  // Loading starts last, when the state has its widget and both services have their owner.
  state->loadFees();
  return widget;
}

void setAppliedFeesBasePrice(QWidget* feesWidget, qint64 basePrice) {
  // The cast gives null for a null pointer and for a widget of another class, so the call then
  // does nothing.
  if (auto* fees = qobject_cast<pricing::AppliedFeesWidget*>(feesWidget)) fees->state()->setBasePrice(basePrice);
}

QCoro::Task<std::optional<HourlyRateCalculatorResult>> showHourlyRateCalculatorDialog(QWidget* anchor,
                                                                                      std::optional<QVariantMap> config,
                                                                                      std::optional<QString> title,
                                                                                      QString workspaceId,
                                                                                      qint64 currentAmount) {
  AppServices* services = servicesOf(anchor);
  // Both services live in the coroutine's frame: they stay alive while the dialog is awaited and
  // are deleted when the coroutine ends, after a dismissal too. The dialog gets plain pointers and
  // must not keep them beyond its result.
  std::unique_ptr<HourlyRateService> service(AppServices::create<HourlyRateService>(services));
  std::unique_ptr<TeamService> roles(AppServices::create<TeamService>(services));
  const auto rateService = service.get();
  const auto roleService = roles.get();
  const auto result = co_await pricing::showHourlyRateCalculator(
      anchor, std::move(config), std::move(title), std::move(workspaceId), currentAmount, rateService, roleService);
  if (!result) co_return std::nullopt;
  co_return HourlyRateCalculatorResult{result->total, result->config};
}

QCoro::Task<std::optional<double>> showMeasureConverterDialog(QWidget* anchor, std::optional<QString> unit,
                                                              double quantity) {
  co_return co_await pricing::showMeasureConverterDialog(anchor, std::move(unit), quantity);
}

}  // namespace brivanta::record_editor
