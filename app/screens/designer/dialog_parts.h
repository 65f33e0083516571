#pragma once

#include <QColor>
#include <QPointer>
#include <QWidget>

#include <optional>

#include <QCoroTask>

#include "screens/designer/field_forms.h"

class QComboBox;
class QLabel;
class QProgressBar;
class QScrollArea;

namespace brivanta {
class RecordsGateway;
}

namespace brivanta::widgets {
class AppDialog;
class Switch;
}  // namespace brivanta::widgets

namespace brivanta::screens {

// A glyph centred in a rounded box tinted with its colour (canvas cards, dialog headers).
class GlyphBox : public QWidget {
 public:
  GlyphBox(char32_t glyph, const QColor& color, qreal tint, int size, int glyphSize, QWidget* parent);

 protected:
  void paintEvent(QPaintEvent*) override;

 private:
  char32_t m_glyph;
  QColor m_color;
  qreal m_tint;
  int m_glyphSize;
};

// The designer dialogs draw their own header in place of the plain title.
void hideDialogTitle(widgets::AppDialog* dialog);

// Tinted header: the glyph in a rounded box, title, subtitle and a close button "Fechar".
QWidget* kindHeader(widgets::AppDialog* dialog, char32_t glyph, const QColor& color, const QString& title,
                    const QString& subtitle);

// Appends the dialog's main action, a button of its own, to its action row; Enter presses it.
void addDialogButton(widgets::AppDialog* dialog, QWidget* button);

// A switch with its label and subtitle.
QWidget* switchRow(const QString& label, const QString& subtitle, widgets::Switch** out, QWidget* parent);

QLabel* sectionLabel(const QString& text, QWidget* parent);

// Scrolls `content` when taller than `maxHeight`.
QScrollArea* scrollingBody(QWidget* content, int maxHeight, QWidget* parent);

// "Entidade vinculada": a thin progress bar until the workspace's types arrive (fetched once),
// then a drop-down of the entity types other than the designed one.
class LinkTypeChooser : public QWidget {
  Q_OBJECT
 public:
  LinkTypeChooser(RecordsGateway* service, const QString& workspaceId, std::optional<qint64> designedTypeId,
                  std::optional<qint64> current, QWidget* parent = nullptr);

  std::optional<qint64> current() const { return m_current; }
  bool isLoaded() const { return m_loaded; }
  QComboBox* comboBox() const { return m_combo; }
  // Shows "Selecione uma entidade" when nothing is chosen; true when fine or not loaded yet.
  bool validate();
  void showError(const QString& text);

 signals:
  void chosen(std::optional<qint64> id);
  void loaded();

 private:
  QCoro::Task<void> load(QPointer<RecordsGateway> service, QString workspaceId, std::optional<qint64> designedTypeId);

  QProgressBar* m_progress;
  QComboBox* m_combo;
  QLabel* m_error;
  std::optional<qint64> m_current;
  bool m_loaded = false;
};

}  // namespace brivanta::screens
