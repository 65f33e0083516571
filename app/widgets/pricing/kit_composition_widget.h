#pragma once

#include <QFrame>
#include <QList>
#include <QPointer>

#include <QCoroTask>

#include "widgets/pricing/kit_composition_state.h"

class QLabel;
class QLineEdit;
class QVBoxLayout;

namespace brivanta::widgets {
class AppButton;
class IconButton;
}  // namespace brivanta::widgets

namespace brivanta::pricing {

// A kit's components with their stock, value and the number of whole kits available.
class KitCompositionWidget : public QFrame {
  Q_OBJECT
 public:
  // Takes ownership of `state`; starts reading the components' records.
  explicit KitCompositionWidget(KitCompositionState* state, QWidget* parent = nullptr);

  KitCompositionState* state() const { return m_state; }
  QLabel* availabilityChip() const { return m_chip; }
  QLabel* valueChip() const { return m_valueChip; }
  widgets::IconButton* refreshAllButton() const { return m_refreshAll; }
  widgets::AppButton* addButton() const { return m_add; }
  // The quantity field of each row, by position.
  const QList<QLineEdit*>& quantityFields() const { return m_fields; }

  QCoro::Task<void> openSelectionDialog();
  QCoro::Task<void> showQtyConverter(int index);

 private:
  void rebuild();
  void refreshFigures();
  QWidget* buildRow(int index, QWidget* parent);

  KitCompositionState* m_state;
  QLabel* m_chip;
  QLabel* m_valueChip;
  widgets::IconButton* m_refreshAll;
  widgets::AppButton* m_add;
  QVBoxLayout* m_bodyHost;
  QWidget* m_body = nullptr;
  QList<QLineEdit*> m_fields;
  QList<QLabel*> m_subtotals;
  QLabel* m_total = nullptr;
  int m_valueWidth = 80, m_subtotalWidth = 72;  // the figures' columns, fitted to their longest
  int m_editing = -1;
  int m_editingCursor = 0;
};

}  // namespace brivanta::pricing
