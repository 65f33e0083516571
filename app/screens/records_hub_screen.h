/*
 * Declares the hub of record types and the card it shows for each one. A card holds a copy of its
 * row and reports clicks and option requests by signal, without knowing the screen. The screen
 * keeps the widgets that change, while the data, the query and the loading flag live in
 * RecordsHubState.
 */
#pragma once

#include <QPointer>
#include <QString>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <optional>

#include "models/rows/record_rows.h"
#include "screens/records_hub_state.h"

class QLabel;
class QLineEdit;
class QScrollArea;
class QStackedWidget;
class QVBoxLayout;

namespace brivanta {
class AppServices;
}

namespace brivanta::widgets {
class AppButton;
}

namespace brivanta::screens {

// A type's card in the hub: a click opens its records, a long press (or the context menu)
// its options.
class TemplateCard : public QWidget {
  Q_OBJECT
 public:
  TemplateCard(CustomEntityRow row, const QColor& colour, qint64 count, QWidget* parent = nullptr);
  const CustomEntityRow& row() const { return m_row; }

 signals:
  void opened();
  // Sent while the button is still held, as soon as the long press time is over, or for a context
  // menu request.
  void optionsRequested();

 protected:
  void paintEvent(QPaintEvent*) override;
  void mousePressEvent(QMouseEvent*) override;
  void mouseReleaseEvent(QMouseEvent*) override;
  void contextMenuEvent(QContextMenuEvent*) override;
  void enterEvent(QEnterEvent*) override;
  void leaveEvent(QEvent*) override;

 private:
  CustomEntityRow m_row;
  QColor m_color;
  // Fixed for the life of the card; a new count arrives with a new card.
  qint64 m_count;
  QTimer m_longPress;
  // Tells the release that the long press has already been handled; the next left press clears it.
  bool m_longPressed = false;
  bool m_hovered = false;
};

// The records hub: the workspace's record types by category with their record counts.
class RecordsHubScreen : public QWidget {
  Q_OBJECT
 public:
  RecordsHubScreen(AppServices* services, QString workspaceId,
                   std::function<void(const CustomEntityRow&)> onOpenRecords, QWidget* parent = nullptr);

  RecordsHubState* state() const { return m_state; }
  QLineEdit* searchInput() const { return m_search; }
  // Cards of the list built last, or none before the first one exists.
  QList<TemplateCard*> cards() const;

  void setSearching(bool searching);
  void openRecords(const CustomEntityRow& row);
  void newRecord(const CustomEntityRow& row);
  void editTemplate(const CustomEntityRow& row);
  void newTemplate(const QString& categoryKey);
  void showOptions(const CustomEntityRow& row);
  void showNewRecordPicker();
  void reload();

 protected:
  void resizeEvent(QResizeEvent*) override;

 private:
  void rebuild();
  QWidget* buildSection(const QString& key, const QList<CustomEntityRow>& rows);
  QWidget* buildEmptyState();
  void pushDesigner(std::optional<CustomEntityRow> row, const QString& workspaceId, const QString& templateType,
                    EntityCategory category);
  void placeFab();

  QPointer<AppServices> m_services;
  // Child of this screen, which deletes it.
  RecordsHubState* m_state;
  std::function<void(const CustomEntityRow&)> m_onOpenRecords;
  QStackedWidget* m_header;
  QLineEdit* m_search;
  QStackedWidget* m_body;
  QScrollArea* m_scroll;
  // Null until the first rebuild outside loading; owned by the scroll area, which deletes it when
  // the next list is set.
  QWidget* m_list = nullptr;
  widgets::AppButton* m_fab;
};

}  // namespace brivanta::screens
