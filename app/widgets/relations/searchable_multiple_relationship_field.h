#pragma once

#include <QList>
#include <QObject>
#include <QWidget>

#include <functional>
#include <optional>

#include <QCoroTask>

#include "models/custom_field.h"
#include "services/records/relations_service.h"
#include "widgets/relations/relations_ui.h"

class QLabel;

namespace brivanta {
class LoadStatus;
}

namespace brivanta::widgets {
class FlowLayout;
class IconButton;
class Spinner;
}  // namespace brivanta::widgets

namespace brivanta::relations {

struct RelationshipChip {
  qint64 id = 0;
  QString label;
  bool removed = false;  // the record no longer exists; its id stays until removed
};

// The chips of the linked ids, in the ids' order (a repeated id gives a chip each). Only the
// newest ids' load is applied. A failed load shows no chip and says so (status()): no chips
// is never "no links"; it reads again when the backend is back.
class MultipleRelationshipFieldState : public QObject {
  Q_OBJECT
 public:
  MultipleRelationshipFieldState(RelationsService* service, QList<qint64> ids, QObject* parent = nullptr);
  void setService(RelationsService* service) { m_service = service; }

  const QList<qint64>& ids() const { return m_ids; }
  const QList<RelationshipChip>& chips() const { return m_chips; }
  bool isLoading() const { return m_loading; }
  LoadStatus* status() const { return m_status; }

  // Ids from the host; chips reload unless the same ids came in another order.
  void setIds(QList<qint64> ids);
  QCoro::Task<void> loadChips();
  // The ids less the first occurrence of `id`.
  QList<qint64> idsWithout(qint64 id) const;

 signals:
  void changed();

 private:
  RelationsService* m_service;
  QList<qint64> m_ids;
  QList<RelationshipChip> m_chips;
  bool m_loading = false;
  quint64 m_generation = 0;
  LoadStatus* m_status;
};

// Links to several records: chips with a remove target each, "Remover todos os vínculos",
// and the multiple picker on a tap.
class SearchableMultipleRelationshipField : public RelationsControl {
  Q_OBJECT
 public:
  SearchableMultipleRelationshipField(CustomField field, QList<qint64> ids,
                                      std::function<void(QList<qint64>)> onChanged, QWidget* parent = nullptr,
                                      RelationsService* service = nullptr);

  MultipleRelationshipFieldState* state() const { return m_state; }
  void setIds(QList<qint64> ids) { m_state->setIds(std::move(ids)); }

  QStringList chipTexts() const;
  QList<widgets::IconButton*> chipRemoveButtons() const;
  widgets::IconButton* clearButton() const { return m_clear; }
  QString promptText() const;

  QCoro::Task<void> openSelectionDialog();

  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override;
  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent*) override;
  void mouseReleaseEvent(QMouseEvent*) override;
  void keyPressEvent(QKeyEvent*) override;

 private:
  void refresh();
  void change(QList<qint64> ids);

  CustomField m_field;
  std::function<void(QList<qint64>)> m_onChanged;
  MultipleRelationshipFieldState* m_state;
  widgets::Spinner* m_spinner;
  QLabel* m_prompt;
  QWidget* m_chipArea;
  widgets::FlowLayout* m_flow;
  QList<QWidget*> m_chipWidgets;
  widgets::IconButton* m_clear;
  QLabel* m_trailing;
};

}  // namespace brivanta::relations
