#pragma once

#include <QDialog>
#include <QPointer>
#include <QTimer>
#include <QWidget>

class QLabel;
class QSlider;
class QToolButton;

namespace brivanta {

class StudioState;

namespace widgets {
class Chip;
}

// "Ajustar zoom": a working zoom from 30 % to 150 % in steps of 5 %, applied only by "Aplicar".
class ZoomDialog : public QDialog {
  Q_OBJECT
 public:
  ZoomDialog(StudioState* state, QWidget* parent = nullptr);
  double workingZoom() const { return m_zoom; }
  void setWorkingZoom(double zoom);
  QSlider* slider() const { return m_slider; }
  QLabel* percent() const { return m_percent; }
  QList<widgets::Chip*> chips() const { return m_chips; }
  QToolButton* applyButton() const { return m_apply; }
  QToolButton* cancelButton() const { return m_cancel; }

 private:
  QPointer<StudioState> m_state;
  double m_zoom = 1.0;
  QLabel* m_percent;
  QSlider* m_slider;
  QList<widgets::Chip*> m_chips;
  QToolButton* m_apply;
  QToolButton* m_cancel;
};

// The studio's top bar: back, the document's name, zoom, save and export; in a narrow window
// the panel buttons take the zoom's place.
class StudioToolbar : public QWidget {
  Q_OBJECT

 public:
  static constexpr int kHeight = 56;

  explicit StudioToolbar(StudioState* state, QWidget* parent = nullptr);
  void setNarrow(bool narrow);
  bool isNarrow() const { return m_narrow; }

  QToolButton* backButton() const { return m_back; }
  QToolButton* saveButton() const { return m_save; }
  QToolButton* exportButton() const { return m_export; }
  QToolButton* zoomPill() const { return m_zoomPill; }
  QToolButton* zoomIn() const { return m_zoomIn; }
  QToolButton* zoomOut() const { return m_zoomOut; }
  QToolButton* structureButton() const { return m_structure; }
  QToolButton* propertiesButton() const { return m_properties; }
  QLabel* titleLabel() const { return m_title; }
  ZoomDialog* openZoomDialog();

  // "Orçamento · Nº 000042" (wide) or the type's name alone (narrow).
  static QString documentTitle(const StudioState& state, bool narrow);

 signals:
  void backRequested();
  void structureRequested();
  void propertiesRequested();
  // A failed save or export, with its Portuguese text ("Erro ao salvar layout: ...").
  void failed(const QString& message);
  // The PDF was written to `path`.
  void exported(const QString& path);

 protected:
  void paintEvent(QPaintEvent*) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void refresh();

  QPointer<StudioState> m_state;
  bool m_narrow = false;
  QToolButton* m_back;
  QWidget* m_captionBox;
  QLabel* m_caption;
  QLabel* m_title;
  QWidget* m_zoomBox;
  QToolButton* m_zoomOut;
  QToolButton* m_zoomPill;
  QToolButton* m_zoomIn;
  QToolButton* m_structure;
  QToolButton* m_properties;
  QToolButton* m_save;
  QToolButton* m_export;
  QTimer m_longPress;
  bool m_longPressed = false;
};

}  // namespace brivanta
