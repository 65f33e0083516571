#pragma once

#include <QColor>
#include <QLabel>
#include <QMap>
#include <QPointer>
#include <QWidget>

#include <optional>

#include "models/rows/pdf_settings.h"

class QPlainTextEdit;
class QToolButton;
class QVBoxLayout;

namespace brivanta {

class StudioLeftPanel;
class StudioState;
struct RelatedItemData;

namespace studio {
class FieldRow;
}

// A section's icon and accent colour in the structure panel.
struct SectionLook {
  char32_t icon;
  QRgb accent;  // one of the studio palette's section accents
};
SectionLook sectionLook(const QString& sectionId);
bool sectionExpands(const QString& sectionId);

// The editor under an opened tile; refreshed in place, so rows being edited keep their text.
class SectionBody : public QWidget {
  Q_OBJECT
 public:
  SectionBody(const QString& sectionId, StudioState* state, QWidget* parent = nullptr);
  void refresh();
  studio::FieldRow* row(qint64 key) const { return m_rows.value(key); }
  QPlainTextEdit* notesEditor() const { return m_notes; }

 private:
  void syncRows(const QList<std::pair<qint64, char32_t>>& keys);
  void refreshFields();
  void refreshClient();
  void refreshStock();
  void refreshDates();
  void refreshTotals();
  void refreshRelated();
  void setMessage(const QString& text);
  void dropExtra();

  QString m_sectionId;
  QPointer<StudioState> m_state;
  QVBoxLayout* m_layout;
  QVBoxLayout* m_rowsLayout;
  QLabel* m_message = nullptr;
  QMap<qint64, studio::FieldRow*> m_rows;
  QWidget* m_extra = nullptr;  // dates, related records
  QPlainTextEdit* m_notes = nullptr;
  QMap<qint64, bool> m_relatedOpen;
};

// One section of the structure panel: handle, icon, title, overflow warning, eye and chevron,
// opening to its SectionBody.
class SectionTile : public QWidget {
  Q_OBJECT
 public:
  SectionTile(const QString& sectionId, StudioState* state, StudioLeftPanel* panel);
  void refresh(const SectionConfig& config, int index);
  bool isExpanded() const { return m_expanded; }
  void setExpanded(bool expanded);
  QString sectionId() const { return m_sectionId; }
  QWidget* handle() const { return m_handle; }
  QWidget* header() const { return m_header; }
  QToolButton* eye() const { return m_eye; }
  QLabel* warning() const { return m_warn; }
  QLabel* title() const { return m_title; }
  SectionBody* body() const { return m_body; }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void paintEvent(QPaintEvent*) override;
  void enterEvent(QEnterEvent*) override;
  void leaveEvent(QEvent*) override;

 private:
  void headerTapped();

  QString m_sectionId;
  QPointer<StudioState> m_state;
  StudioLeftPanel* m_panel;
  int m_index = 0;
  bool m_expanded = false;
  bool m_hovered = false;
  bool m_selected = false;
  std::optional<QString> m_autoOpened;
  QWidget* m_header;
  QLabel* m_handle;
  QLabel* m_title;
  QLabel* m_warn;
  QToolButton* m_eye;
  QLabel* m_chevron;
  SectionBody* m_body = nullptr;
};

}  // namespace brivanta
