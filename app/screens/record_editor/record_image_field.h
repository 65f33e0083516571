#pragma once

#include <QAbstractButton>
#include <QCoroTask>
#include <QImage>
#include <QPointer>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <optional>
#include "theme/icons.h"

class QHBoxLayout;
class QLabel;
class QProgressBar;

namespace brivanta {
class RecordImageCache;
class RecordImageService;
class SignedUrlCache;
}  // namespace brivanta

namespace brivanta::record_editor {

namespace image_glyphs {
inline constexpr char32_t kBroken = theme::icons::kImageBroken;
inline constexpr char32_t kZoom = theme::icons::kZoomIn;  // magnifying-glass-plus
inline constexpr char32_t kLeft = theme::icons::kCaretLeft;
inline constexpr char32_t kRight = theme::icons::kCaretRight;
inline constexpr char32_t kClose = theme::icons::kClose;
inline constexpr char32_t kAddPhoto = theme::icons::kAddPhoto;  // camera-plus
}  // namespace image_glyphs

// Where pictures come from and go to; the app's own by default, tests put theirs.
struct ImageSources {
  RecordImageService* uploader = nullptr;
  SignedUrlCache* signer = nullptr;
  RecordImageCache* pictures = nullptr;
};
ImageSources defaultImageSources(RecordImageService* uploader);

// A white glyph on a small dark disc, over a picture.
class DiscButton : public QAbstractButton {
  Q_OBJECT
 public:
  DiscButton(char32_t glyph, int diameter, const QString& name, QWidget* parent = nullptr);
  QSize sizeHint() const override { return QSize(m_diameter, m_diameter); }

 protected:
  void paintEvent(QPaintEvent*) override;

 private:
  char32_t m_glyph;
  int m_diameter;
};

// How a picture tile paints: waiting, no picture to show, or the picture.
enum class PictureState { Pending, Broken, Ready };

// A view of one stored picture: a spinner in its middle until the picture or its absence is
// known, then a repaint.
class PictureView : public QWidget {
  Q_OBJECT
 public:
  PictureView(QString path, ImageSources sources, int spinnerDiameter, const QColor& spinnerColour,
              QWidget* parent = nullptr);
  QString path() const { return m_path; }
  PictureState pictureState() const { return m_state; }

 protected:
  void resizeEvent(QResizeEvent*) override;

  QString m_path;
  PictureState m_state = PictureState::Pending;
  QImage m_image;

 private:
  QPointer<QWidget> m_spinner;
};

// One picture of the field: the picture fitted whole, the cover badge, remove and move.
class ImageSlot : public PictureView {
  Q_OBJECT
 public:
  ImageSlot(QString path, bool cover, bool canMoveLeft, bool canMoveRight, ImageSources sources,
            QWidget* parent = nullptr);
  QAbstractButton* removeButton() const { return m_remove; }
  QAbstractButton* leftButton() const { return m_left; }
  QAbstractButton* rightButton() const { return m_right; }

 signals:
  void tapped();
  void removeRequested();
  void moveLeftRequested();
  void moveRightRequested();

 protected:
  void paintEvent(QPaintEvent*) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  bool m_cover;
  DiscButton* m_remove;
  DiscButton* m_left = nullptr;
  DiscButton* m_right = nullptr;
};

// The control of an image field: up to three pictures in the private bucket, the first the
// record's cover. It keeps its own working list and reports every change.
class ImageFieldWidget : public QWidget {
  Q_OBJECT
 public:
  ImageFieldWidget(QStringList paths, std::function<void(QStringList)> onChanged, std::optional<qint64> instanceId,
                   qint64 templateId, QString workspaceId, ImageSources sources, QWidget* parent = nullptr);

  // The editor's list changed under the control.
  void setPaths(const QStringList& paths);
  QStringList paths() const { return m_paths; }
  bool isUploading() const { return m_uploading; }
  QList<ImageSlot*> slotWidgets() const { return m_slots; }
  QAbstractButton* addTile() const { return m_add; }

  QCoro::Task<void> pickAndUpload();
  void removeImage(int index);
  void swap(int a, int b);
  void openViewer(int index);

  // The file the user picks (none when cancelled); tests replace it.
  using Picker = std::function<QCoro::Task<std::optional<QString>>(QWidget* parent)>;
  static Picker& picker();

 protected:
  void changeEvent(QEvent* event) override;

 private:
  void rebuildSlots();
  void report();
  void tintHelp();

  QStringList m_paths;
  std::function<void(QStringList)> m_onChanged;
  std::optional<qint64> m_instanceId;
  qint64 m_templateId;
  QString m_workspaceId;
  ImageSources m_sources;
  bool m_uploading = false;
  QHBoxLayout* m_row;
  QList<ImageSlot*> m_slots;
  QAbstractButton* m_add = nullptr;
  QProgressBar* m_progress;
  QLabel* m_help = nullptr;
};

}  // namespace brivanta::record_editor
