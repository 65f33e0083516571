#pragma once

#include <QObject>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

#include <QCoroTask>

#include "models/custom_field.h"
#include "services/records/relations_service.h"
#include "widgets/popup_menu.h"
#include "widgets/relations/relations_ui.h"

class QLabel;

namespace brivanta::widgets {
class IconButton;
class Spinner;
}  // namespace brivanta::widgets

namespace brivanta::relations {

// The label of the linked record, loaded per value. Only the newest value's load is applied.
class RelationshipFieldState : public QObject {
  Q_OBJECT
 public:
  RelationshipFieldState(RelationsService* service, std::optional<qint64> value, QObject* parent = nullptr);
  void setService(RelationsService* service) { m_service = service; }

  const std::optional<qint64>& value() const { return m_value; }
  const QString& label() const { return m_label; }
  bool isLoading() const { return m_loading; }

  // A value from the host; a different one loads its label.
  void setValue(std::optional<qint64> value);
  // Loads the current value's label (cached labels without a read).
  QCoro::Task<void> loadLabel();
  // Forgets the cached label and loads it again (after the record was edited).
  QCoro::Task<void> reloadLabel();
  void clearLabel();

 signals:
  void changed();

 private:
  RelationsService* m_service;
  std::optional<qint64> m_value;
  QString m_label;
  bool m_loading = false;
  quint64 m_generation = 0;
};

// A link to one record of the field's referenced type: a box that shows the record's label as
// a pill, opens the picker, "Ver detalhes" of the record and "Remover seleção".
class SearchableRelationshipField : public RelationsControl {
  Q_OBJECT
 public:
  SearchableRelationshipField(CustomField field, std::optional<qint64> value,
                              std::function<void(std::optional<qint64>)> onChanged, QWidget* parent = nullptr,
                              RelationsService* service = nullptr);

  RelationshipFieldState* state() const { return m_state; }
  // The host's value (the form passes every change back).
  void setValue(std::optional<qint64> value) { m_state->setValue(value); }

  // What the box shows: the prompt, "Carregando..." or the label.
  QString shownText() const;
  widgets::IconButton* clearButton() const { return m_clear; }
  widgets::PopupMenu* menu() const { return m_menu; }

  void handleTap();
  QCoro::Task<void> openSelectionDialog();
  QCoro::Task<void> openRecordDetail();

  QSize sizeHint() const override { return QSize(320, 48); }

 protected:
  void paintEvent(QPaintEvent*) override;
  void mouseReleaseEvent(QMouseEvent*) override;
  void keyPressEvent(QKeyEvent*) override;

 private:
  void refresh();

  CustomField m_field;
  std::function<void(std::optional<qint64>)> m_onChanged;
  RelationshipFieldState* m_state;
  widgets::Spinner* m_spinner;
  QLabel* m_icon;
  QLabel* m_text;
  widgets::IconButton* m_clear;
  QLabel* m_trailing;
  QPointer<widgets::PopupMenu> m_menu;
};

}  // namespace brivanta::relations
