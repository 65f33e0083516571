#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariantMap>

#include <QCoroTask>

#include <optional>

#include "utils/number_input.h"
#include "services/workspace/hourly_rate_service.h"
#include "services/workspace/team_service.h"
#include "widgets/dialog_host.h"

class QColor;
class QLabel;
class QScrollArea;
class QSlider;
class QVBoxLayout;

namespace brivanta::widgets {
class AppButton;
class InputField;
}  // namespace brivanta::widgets

namespace brivanta::pricing {

// Every figure in cents, each rounded on its own so that what the panel shows adds up: the
// cost per hour is the salary's and the fixed costs' shares as shown, and a total is the
// hours at the rate shown, like a till line.
struct HourlyRateFigures {
  qint64 baseRate = 0;  // salary per working hour
  qint64 overhead = 0;  // fixed costs per working hour
  qint64 costPerHour = 0;
  qint64 profitPerHour = 0;
  qint64 suggestedPrice = 0;
  qint64 total = 0;
  qint64 costTotal = 0;
};

// The kind of number a box takes: money (salary, fixed costs) or a decimal.
numbers::Kind boxKind(int box);
// A box's text by the typing rule of its kind; 0 when it is empty or refused.
double parseBox(int box, const QString& text);
// The figures for `hours` of service from the configuration: the salary and the fixed costs
// in cents, the margin in percent of the price.
HourlyRateFigures calcHourlyRate(qint64 salary, double hoursPerDay, double daysPerMonth, qint64 fixedCosts,
                                 double margin, double hours);
// "1.0h", "2.5h".
QString hoursText(double hours);
// The comparison of the item's current price with the suggestion (cents).
QString adequacyText(qint64 current, qint64 suggested);

// The hourly-rate calculator without its widgets.
class HourlyRateCalculatorState : public QObject {
  Q_OBJECT
 public:
  enum Box { Salary, HoursPerDay, DaysPerMonth, FixedCosts, Margin, BoxCount };

  HourlyRateCalculatorState(QString workspaceId, std::optional<QVariantMap> config, HourlyRateService* service,
                            TeamService* roles, QObject* parent = nullptr);

  static QString keyOf(Box box);
  const QString& boxText(Box box) const { return m_boxes[box]; }
  void setBoxText(Box box, const QString& text);
  double hours() const { return m_hours; }
  // A typed hours text: a number above 0 becomes the hours, anything else keeps them.
  void setHoursText(const QString& text);
  void setHours(double hours);
  HourlyRateFigures figures() const;

  bool isSaving() const { return m_saving; }
  // Owners and admins may save; false until the role is known.
  bool canManage() const { return m_canManage; }
  // Every box reads as a number and the month has working hours.
  bool configValid() const;
  bool canSave() const { return m_canManage && !m_saving && configValid(); }
  const std::optional<QVariantMap>& config() const { return m_config; }
  QVariantMap configFromBoxes() const;

  QCoro::Task<void> loadRole();
  // Stores the boxes as the workspace's configuration; throws AppError when refused.
  QCoro::Task<void> saveConfig();

 signals:
  void changed();

 private:
  QString m_workspaceId;
  QString m_boxes[BoxCount];
  double m_hours = 1.0;
  bool m_saving = false;
  bool m_canManage = false;
  std::optional<QVariantMap> m_config;
  QPointer<HourlyRateService> m_service;
  QPointer<TeamService> m_roles;
};

struct HourlyRateDialogResult {
  std::optional<qint64> total;  // cents
  std::optional<QVariantMap> config;
};

class HourlyRateCalculatorDialog : public widgets::AppDialog {
  Q_OBJECT
 public:
  // `currentValue` in cents.
  HourlyRateCalculatorDialog(HourlyRateCalculatorState* state, std::optional<QString> itemName, qint64 currentValue,
                             QWidget* parent = nullptr);

  HourlyRateCalculatorState* state() const { return m_state; }
  widgets::InputField* box(HourlyRateCalculatorState::Box b) const { return m_boxes[b]; }
  widgets::InputField* hoursField() const { return m_hoursField; }
  QSlider* slider() const { return m_slider; }
  widgets::AppButton* saveButton() const { return m_save; }
  widgets::AppButton* configToggle() const { return m_toggle; }
  widgets::AppButton* useButton() const { return m_use; }
  widgets::AppButton* cancelButton() const { return m_cancel; }
  QLabel* subtitle() const { return m_subtitle; }
  QLabel* costLine() const { return m_cost; }
  QLabel* totalLine() const { return m_total; }
  QLabel* adequacy() const { return m_adequacy; }
  // What the dialog gives back once it closed through one of its buttons.
  std::optional<HourlyRateDialogResult> result() const { return m_result; }

  QCoro::Task<void> save();

 private:
  QWidget* buildConfigSection(QWidget* body, const QColor& outline, const QColor& muted);
  void addConfigBoxes(QVBoxLayout* column);
  void addHoursRow(QVBoxLayout* column, QWidget* body);
  QWidget* buildSummary(QWidget* body, const QColor& fill);
  void refresh();
  void fitContent();
  void finish(bool useTotal);

  HourlyRateCalculatorState* m_state;
  std::optional<QString> m_itemName;
  qint64 m_currentValue;
  widgets::InputField* m_boxes[HourlyRateCalculatorState::BoxCount] = {};
  widgets::InputField* m_hoursField;
  QSlider* m_slider;
  QWidget* m_configBody;
  widgets::AppButton* m_toggle;
  widgets::AppButton* m_save;
  widgets::AppButton* m_use;
  widgets::AppButton* m_cancel;
  QLabel* m_subtitle;
  QLabel* m_cost;
  QLabel* m_total;
  QLabel* m_adequacy;
  QScrollArea* m_scroll;
  std::optional<HourlyRateDialogResult> m_result;
};

// Nothing when dismissed (Escape or a click outside); the buttons give a result.
QCoro::Task<std::optional<HourlyRateDialogResult>> showHourlyRateCalculator(
    QWidget* anchor, std::optional<QVariantMap> config, std::optional<QString> itemName, QString workspaceId,
    qint64 currentValue, HourlyRateService* service, TeamService* roles);

}  // namespace brivanta::pricing
