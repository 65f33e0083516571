#include <QLabel>
#include <QPlainTextEdit>

#include "screens/record_editor/neighbour_inputs.h"

namespace brivanta::record_editor {

// TODO: ResizableTextField (drag handle, length limit, validator).
QWidget* createResizableTextField(const QString& text, std::function<void(QString)> onChanged,
                                  std::function<std::optional<QString>(const QString&)>, int initialHeight, int, int,
                                  int, QWidget* parent) {
  auto* edit = new QPlainTextEdit(text, parent);
  edit->setFixedHeight(initialHeight);
  QObject::connect(edit, &QPlainTextEdit::textChanged, edit, [edit, onChanged] {
    if (onChanged) onChanged(edit->toPlainText());
  });
  return edit;
}

// TODO: KitCompositionWidget.
QWidget* createKitCompositionWidget(std::optional<qint64>, const QString&, QList<KitComponent>, KitChangeHandler,
                                    QWidget* parent) {
  return new QLabel(QStringLiteral("Composição do kit"), parent);
}

// TODO: AppliedFeesWidget.
QWidget* createAppliedFeesWidget(const QString&, double, QList<AppliedFeeSnapshot>, FeesChangeHandler,
                                 QWidget* parent) {
  return new QLabel(QStringLiteral("Taxas"), parent);
}

void setAppliedFeesBasePrice(QWidget*, double) {}

// TODO: hourly rate calculator dialog.
QCoro::Task<std::optional<HourlyRateCalculatorResult>> showHourlyRateCalculatorDialog(QWidget*,
                                                                                      std::optional<QVariantMap>,
                                                                                      std::optional<QString>, QString,
                                                                                      double) {
  co_return std::nullopt;
}

}  // namespace brivanta::record_editor
