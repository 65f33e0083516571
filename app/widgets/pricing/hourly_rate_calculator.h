#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariantMap>

#include <QCoroTask>

#include <optional>

#include "services/hourly_rate_service.h"
#include "services/workspace_role_service.h"
#include "widgets/dialog_host.h"

class QLabel;
class QScrollArea;
class QSlider;

namespace brivanta::widgets {
class AppButton;
class InputField;
}  // namespace brivanta::widgets

namespace brivanta::pricing {

struct HourlyRateFigures {
  double baseRate = 0;  // salary per working hour
  double overhead = 0;  // fixed costs per working hour
  double costPerHour = 0;
  double profitPerHour = 0;
  double suggestedPrice = 0;
  double total = 0;
  double costTotal = 0;
};

// A box's text with "," read as "."; 0 when it is not a number.
double parseBox(const QString& text);
// The figures for `hours` of service from the five configuration boxes' values.
HourlyRateFigures calcHourlyRate(double salary, double hoursPerDay, double daysPerMonth, double fixedCosts,
                                 double margin, double hours);
// "1.0h", "2.5h".
QString hoursText(double hours);
// The comparison of the item's current price with the suggestion.
QString adequacyText(double current, double suggested);

// The hourly-rate calculator without its widgets.
class HourlyRateCalculatorState : public QObject {
  Q_OBJECT
 public:
  enum Box { Salary, HoursPerDay, DaysPerMonth, FixedCosts, Margin, BoxCount };

  HourlyRateCalculatorState(QString workspaceId, std::optional<QVariantMap> config, HourlyRateService* service,
                            WorkspaceRoleService* roles, QObject* parent = nullptr);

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
  QPointer<WorkspaceRoleService> m_roles;
};

struct HourlyRateDialogResult {
  std::optional<double> total;
  std::optional<QVariantMap> config;
};

class HourlyRateCalculatorDialog : public widgets::AppDialog {
  Q_OBJECT
 public:
  HourlyRateCalculatorDialog(HourlyRateCalculatorState* state, std::optional<QString> itemName, double currentValue,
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
  void refresh();
  void fitContent();
  void finish(bool useTotal);

  HourlyRateCalculatorState* m_state;
  std::optional<QString> m_itemName;
  double m_currentValue;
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
    double currentValue, HourlyRateService* service, WorkspaceRoleService* roles);

}  // namespace brivanta::pricing
