#pragma once

#include <QPointer>
#include <QWidget>

#include <optional>

#include "models/stock_info.h"

class QComboBox;
class QHBoxLayout;
class QLabel;
class QLineEdit;
class QVBoxLayout;

namespace brivanta {
class RecordInstanceScreenState;
}

namespace brivanta::widgets {
class CheckBox;
class Switch;
}  // namespace brivanta::widgets

namespace brivanta::record_editor {

class MoneyLineEdit;

// The stock block of a catalogue record: availability, unit, cost, margin and sale value kept
// consistent while the user types, the kit composition and the fees embedded in the price.
class StockBlock : public QWidget {
  Q_OBJECT
 public:
  StockBlock(RecordInstanceScreenState* state, QWidget* parent = nullptr);

  // The pricing calculation; the cost, margin and sale inputs run it as they change.
  void handleStockCalculation();
  bool isCalculating() const { return m_calculating; }

  QLineEdit* quantityInput() const { return m_quantity; }
  MoneyLineEdit* costInput() const { return m_cost; }
  MoneyLineEdit* saleInput() const { return m_sale; }
  QLineEdit* marginInput() const { return m_margin; }
  QComboBox* unitInput() const { return m_unit; }
  widgets::Switch* marginSwitch() const { return m_marginSwitch; }
  widgets::CheckBox* kitBox() const { return m_kitBox; }
  // The kit view's and the fee view's change handlers, as the form hands them over.
  // Money in cents.
  void onKitChanged(QList<KitComponent> components, qint64 totalCost, std::optional<int> kitCount);
  void onFeesChanged(QList<AppliedFeeSnapshot> fees, qint64 suggestedPrice);

 private:
  QWidget* card(const QString& title, char32_t icon, const QColor& iconColor, QVBoxLayout** body);
  // The block's parts, in tab order.
  QHBoxLayout* buildHeader(bool service);
  void buildAvailability(QVBoxLayout* body);
  void buildUnitChooser(QVBoxLayout* body);
  void buildKit(QVBoxLayout* body, const QString& recordKey);
  void buildMarginSwitch(QVBoxLayout* body);
  void buildPrices(QVBoxLayout* body);
  void buildFees(QVBoxLayout* body, const QString& recordKey);
  void refresh();
  void showMargemLucroHelp();
  void showHourlyRateCalculatorForStock();

  QPointer<RecordInstanceScreenState> m_state;
  QLineEdit* m_quantity = nullptr;
  QLineEdit* m_replacement = nullptr;
  QComboBox* m_unit = nullptr;
  widgets::CheckBox* m_kitBox = nullptr;
  MoneyLineEdit* m_cost = nullptr;
  QLabel* m_costCaption = nullptr;
  QWidget* m_kitPanel = nullptr;
  widgets::Switch* m_marginSwitch = nullptr;
  QLabel* m_marginHint = nullptr;
  QWidget* m_marginColumn = nullptr;
  QLineEdit* m_margin = nullptr;
  QLabel* m_marginError = nullptr;
  MoneyLineEdit* m_sale = nullptr;
  QWidget* m_calculatorButton = nullptr;
  QWidget* m_calculatorHint = nullptr;
  QWidget* m_pricingSummary = nullptr;
  QLabel* m_stockValue = nullptr;
  QWidget* m_feesView = nullptr;
  bool m_calculating = false;
};

}  // namespace brivanta::record_editor
