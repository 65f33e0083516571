#pragma once

#include <QList>
#include <QObject>
#include <QString>

#include <QCoroTask>

#include <optional>

#include "support/unit_converter.h"
#include "widgets/dialog_host.h"

class QComboBox;
class QLabel;

namespace brivanta::widgets {
class AppButton;
class InputField;
}  // namespace brivanta::widgets

namespace brivanta::pricing {

// The measure converter without its widgets: a quantity typed in another unit of the same
// measure, expressed in the item's stock unit.
class MeasureConverterState : public QObject {
  Q_OBJECT
 public:
  // `units` is UnitConverter::compatible(stockUnit) and never empty.
  MeasureConverterState(UnitDef stockUnit, QList<UnitDef> units, double quantity, QObject* parent = nullptr);

  const UnitDef& stockUnit() const { return m_stockUnit; }
  const QList<UnitDef>& units() const { return m_units; }
  const UnitDef& fromUnit() const { return m_units.at(m_from); }
  int fromIndex() const { return m_from; }
  // The quantity shown when the dialog opens, in the first compatible unit.
  const QString& initialText() const { return m_initialText; }
  double result() const { return m_result; }
  bool canApply() const { return m_result >= 0; }

  // The typed quantity; unreadable text counts as 0.
  void setText(const QString& text);
  // The typed number stays and is read in the new unit.
  void selectUnit(int index);

 signals:
  void changed();

 private:
  void recalc();

  UnitDef m_stockUnit;
  QList<UnitDef> m_units;
  int m_from = 0;
  QString m_text;
  QString m_initialText;
  double m_result;
};

class MeasureConverterDialog : public widgets::AppDialog {
  Q_OBJECT
 public:
  explicit MeasureConverterDialog(MeasureConverterState* state, QWidget* parent = nullptr);

  MeasureConverterState* state() const { return m_state; }
  QComboBox* unitList() const { return m_unitList; }
  widgets::InputField* quantityField() const { return m_quantity; }
  QLabel* resultLabel() const { return m_result; }
  widgets::AppButton* applyButton() const { return m_apply; }

 private:
  void refresh();

  MeasureConverterState* m_state;
  QComboBox* m_unitList;
  widgets::InputField* m_quantity;
  QLabel* m_result;
  widgets::AppButton* m_apply;
};

// Nothing when the unit text names no convertible unit (no dialog is shown) or the user
// cancels; otherwise the typed quantity in the item's unit.
QCoro::Task<std::optional<double>> showMeasureConverterDialog(QWidget* context, std::optional<QString> unit,
                                                              double quantity);

}  // namespace brivanta::pricing
