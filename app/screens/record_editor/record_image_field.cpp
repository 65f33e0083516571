/*
 * Shows the pictures of one image field as a row of fixed tiles and lets the user add, remove,
 * reorder and open them. The field widget keeps a list of stored paths as its working copy; a
 * change made through it edits that list, rebuilds the whole row from it and then hands the new
 * list to the callback. Each picture tile loads its own image asynchronously and repaints once the
 * result is known, while its buttons only emit signals that the field turns into list edits by
 * index. Uploads run as a coroutine that may outlive the widget.
 */
#include "screens/record_editor/record_image_field.h"

#include <QFile>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QProgressBar>
#include <QScrollArea>
#include <QVBoxLayout>

#include "screens/record_editor/form_inputs.h"
#include "screens/record_editor/record_image_viewer.h"
#include "services/backend/app_error.h"
#include "services/backend/error_text.h"
#include "services/records/record_image_cache.h"
#include "services/records/record_image_service.h"
#include "services/records/signed_url_cache.h"
#include "theme/app_icons.h"
#include "theme/app_theme.h"
#include "widgets/snack_bar.h"
#include "widgets/spinner.h"
#include "theme/screen_colors.h"

namespace brivanta::record_editor {

using theme::AppTheme;

namespace {

constexpr int kTile = 130;
constexpr qreal kTileRadius = 12;

void paintTileFrame(QPainter& p, const QRectF& box, const theme::ColorScheme& scheme) {
  p.setPen(QPen(scheme.outlineVariant, 1));
  p.setBrush(scheme.surfaceContainerLow);
  // The half-pixel inset centres the one-pixel pen on whole pixels, so the outline stays sharp and
  // inside the tile.
  p.drawRoundedRect(box.adjusted(0.5, 0.5, -0.5, -0.5), kTileRadius, kTileRadius);
}

// The tile that starts an upload; a spinner in its place while one runs.
class AddImageTile : public QAbstractButton {
 public:
  explicit AddImageTile(QWidget* parent) : QAbstractButton(parent), m_spinner(new widgets::Spinner(this, 22)) {
    setObjectName(QStringLiteral("addImageTile"));
    setAccessibleName(QStringLiteral("Adicionar imagem"));
    setToolTip(QStringLiteral("Adicionar imagem"));
    setCursor(Qt::PointingHandCursor);
    setFixedSize(kTile, kTile);
    m_spinner->move((kTile - 22) / 2, (kTile - 22) / 2);
    m_spinner->hide();
  }
  // Disabling the tile stops further clicks during an upload. The repaint matters because
  // paintEvent leaves out the glyph while the spinner is visible.
  void setUploading(bool uploading) {
    m_spinner->setVisible(uploading);
    setEnabled(!uploading);
    update();
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const auto& scheme = AppTheme::current(this).scheme;
    paintTileFrame(p, rect(), scheme);
    if (!m_spinner->isVisible())
      theme::paintIcon(p, rect(), image_glyphs::kAddPhoto, underMouse() ? scheme.primary : scheme.onSurfaceVariant, 40);
  }

 private:
  widgets::Spinner* m_spinner;
};

}  // namespace

ImageSources defaultImageSources(RecordImageService* uploader) {
  // The struct only borrows its three pointers, so the uploader has to outlive the widgets that
  // are given it.
  return ImageSources{uploader, &SignedUrlCache::instance(), &RecordImageCache::instance()};
}

DiscButton::DiscButton(char32_t glyph, int diameter, const QString& name, QWidget* parent)
    : QAbstractButton(parent), m_glyph(glyph), m_diameter(diameter) {
  setFixedSize(diameter, diameter);
  setCursor(Qt::PointingHandCursor);
  setAccessibleName(name);
  setToolTip(name);
}

void DiscButton::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(Qt::NoPen);
  p.setBrush(QColor::fromRgba(underMouse() ? theme::pictures::kButtonShadeHover : theme::pictures::kButtonShade));
  p.drawEllipse(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5));
  // The glyph takes 60% of the disc: 14.4 pixels on a disc of 24.
  theme::paintIcon(p, rect(), m_glyph, QColor::fromRgba(theme::pictures::kOnPicture), m_diameter * 0.6);
}

PictureView::PictureView(QString path, ImageSources sources, int spinnerDiameter, const QColor& spinnerColour,
                         QWidget* parent)
    : QWidget(parent), m_path(std::move(path)) {
  auto* spinner = new widgets::Spinner(this, spinnerDiameter);
  // An invalid colour, as ImageSlot passes, leaves the spinner with its default one.
  if (spinnerColour.isValid()) spinner->setColor(spinnerColour);
  m_spinner = spinner;
  // The lambda captures nothing and takes everything as parameters, because a coroutine copies its
  // parameters into its own frame, while captures would die with the temporary lambda. The view
  // may be deleted during the load, hence the QPointer checked before any member is touched. An
  // empty result ends in Broken, and the spinner goes in both cases.
  [](QPointer<PictureView> self, QString path, ImageSources s) -> QCoro::Task<void> {
    const std::optional<QImage> image = co_await s.pictures->load(path, *s.signer);
    if (!self) co_return;
    if (self->m_spinner) self->m_spinner->deleteLater();
    self->m_state = image ? PictureState::Ready : PictureState::Broken;
    if (image) self->m_image = *image;
    self->update();
  }(this, m_path, sources);
}

void PictureView::resizeEvent(QResizeEvent*) {
  // Qt sends a resize event before a widget is first shown, so this also gives the spinner its
  // first position. Once loading ends the QPointer becomes null and nothing is moved.
  if (m_spinner) m_spinner->move((width() - m_spinner->width()) / 2, (height() - m_spinner->height()) / 2);
}

ImageSlot::ImageSlot(QString path, bool cover, bool canMoveLeft, bool canMoveRight, ImageSources sources,
                     QWidget* parent)
    : PictureView(std::move(path), sources, 20, QColor(), parent), m_cover(cover) {
  setObjectName(QStringLiteral("imageSlot"));
  setFixedSize(kTile, kTile);
  setCursor(Qt::PointingHandCursor);
  m_remove = new DiscButton(image_glyphs::kClose, 24, QStringLiteral("Remover imagem"), this);
  m_remove->move(kTile - 24 - 6, 6);
  connect(m_remove, &QAbstractButton::clicked, this, &ImageSlot::removeRequested);
  const int arrows = int(canMoveLeft) + int(canMoveRight);
  // Centres the 26-pixel arrows with gaps of 6 between them. Two arrows start at (130 - 52 - 6) /
  // 2 = 36 and the second lands at 36 + 32 = 68; a single one sits at (130 - 26) / 2 = 52.
  int x = (kTile - arrows * 26 - (arrows - 1) * 6) / 2;
  if (canMoveLeft) {
    m_left = new DiscButton(image_glyphs::kLeft, 26, QStringLiteral("Mover para a esquerda"), this);
    m_left->move(x, kTile - 26 - 6);
    x += 32;
    connect(m_left, &QAbstractButton::clicked, this, &ImageSlot::moveLeftRequested);
  }
  if (canMoveRight) {
    m_right = new DiscButton(image_glyphs::kRight, 26, QStringLiteral("Mover para a direita"), this);
    m_right->move(x, kTile - 26 - 6);
    connect(m_right, &QAbstractButton::clicked, this, &ImageSlot::moveRightRequested);
  }
}

void ImageSlot::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setRenderHint(QPainter::SmoothPixmapTransform);
  const auto& scheme = AppTheme::current(this).scheme;
  const QRectF box = rect();
  paintTileFrame(p, box, scheme);
  if (m_state == PictureState::Broken) {
    theme::paintIcon(p, box, image_glyphs::kBroken, scheme.onSurfaceVariant, 40);
  } else if (m_state == PictureState::Ready) {
    QPainterPath clip;
    // The clip lies one pixel inside the tile with a radius smaller by one, so the picture's
    // corners follow the frame without covering its outline.
    clip.addRoundedRect(box.adjusted(1, 1, -1, -1), kTileRadius - 1, kTileRadius - 1);
    p.save();
    p.setClipPath(clip);
    // Fits the picture whole into 128 x 128 and centres it; a 400 x 200 image becomes 128 x 64.
    // Smaller images are enlarged to fit in the same way.
    const QSizeF fitted = QSizeF(m_image.size()).scaled(box.size() - QSizeF(2, 2), Qt::KeepAspectRatio);
    p.drawImage(QRectF(box.center() - QPointF(fitted.width() / 2, fitted.height() / 2), fitted), m_image);
    p.restore();
    const QRectF zoom(box.right() - 26, box.bottom() - 26, 20, 20);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor::fromRgba(theme::pictures::kZoomShade));
    p.drawEllipse(zoom);
    theme::paintIcon(p, zoom, image_glyphs::kZoom, QColor::fromRgba(theme::pictures::kOnPicture), 13);
  }
  // Painted last, so the badge lies over the picture, and outside the state checks, so the cover
  // is marked even while loading or broken.
  if (m_cover) {
    QFont font = AppTheme::textTheme().labelSmall.withWeight(700).font();
    const QString text = QStringLiteral("Capa");
    const QRectF badge(6, 6, QFontMetrics(font).horizontalAdvance(text) + 12, 18);
    p.setPen(Qt::NoPen);
    p.setBrush(scheme.primary);
    p.drawRoundedRect(badge, 6, 6);
    p.setFont(font);
    p.setPen(scheme.onPrimary);
    p.drawText(badge, Qt::AlignCenter, text);
  }
}

void ImageSlot::mouseReleaseEvent(QMouseEvent* event) {
  // A press that is dragged off the tile before the release does not count as a tap.
  if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) emit tapped();
}

ImageFieldWidget::Picker& ImageFieldWidget::picker() {
  // The function is shared by all fields, so assigning through the returned reference changes the
  // picker for each of them. The dialog returns an empty string on cancel, which becomes nullopt
  // here.
  static Picker pick = [](QWidget* parent) -> QCoro::Task<std::optional<QString>> {
    const QString file = QFileDialog::getOpenFileName(parent, QStringLiteral("Escolher imagem"), QString(),
                                                      QStringLiteral("Imagens (*.jpg *.jpeg *.png *.webp)"));
    if (file.isEmpty()) co_return std::nullopt;
    co_return file;
  };
  return pick;
}

ImageFieldWidget::ImageFieldWidget(QStringList paths, std::function<void(QStringList)> onChanged,
                                   std::optional<qint64> instanceId, qint64 templateId, QString workspaceId,
                                   ImageSources sources, QWidget* parent)
    : QWidget(parent),
      m_paths(std::move(paths)),
      m_onChanged(std::move(onChanged)),
      m_instanceId(instanceId),
      m_templateId(templateId),
      m_workspaceId(std::move(workspaceId)),
      m_sources(sources) {
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(6);
  auto* scroll = new QScrollArea(this);
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  scroll->setWidgetResizable(true);
  // Room for the 130-pixel tile plus the strip's margins of 2 above and below.
  scroll->setFixedHeight(kTile + 4);
  // The row lies on the form's own background in either theme.
  scroll->setStyleSheet(QStringLiteral("QScrollArea, QScrollArea > QWidget > QWidget { background: transparent; }"));
  auto* strip = new QWidget(scroll);
  strip->setAutoFillBackground(false);
  m_row = new QHBoxLayout(strip);
  m_row->setContentsMargins(0, 2, 0, 2);
  m_row->setSpacing(10);
  scroll->setWidget(strip);
  scroll->viewport()->setAutoFillBackground(false);
  column->addWidget(scroll);
  m_progress = new QProgressBar(this);
  m_progress->setObjectName(QStringLiteral("imageUploadProgress"));
  // An empty range makes the bar a busy indicator, as the upload gives no percentage to show.
  m_progress->setRange(0, 0);
  m_progress->setTextVisible(false);
  m_progress->setFixedHeight(3);
  m_progress->hide();
  column->addWidget(m_progress);
  auto* help = new QLabel(QStringLiteral("Formatos: JPG, PNG, WEBP · Máx. 1 MB por imagem · Até 3 fotos"), this);
  help->setFont(AppTheme::textTheme().bodySmall.font());
  help->setObjectName(QStringLiteral("imageFieldHelp"));
  m_help = help;
  column->addWidget(help);
  tintHelp();
  // Has to come after the row and the progress bar are made, since it fills the one and shows or
  // hides the other.
  rebuildSlots();
}

void ImageFieldWidget::tintHelp() {
  QPalette palette = m_help->palette();
  palette.setColor(QPalette::WindowText, AppTheme::current(this).scheme.onSurfaceVariant);
  m_help->setPalette(palette);
}

void ImageFieldWidget::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  // A change event can arrive before the constructor has made the label, hence the null check.
  // Setting the label's palette raises an event on the label and not on this widget, so tinting
  // does not call itself again.
  if (m_help && (event->type() == QEvent::PaletteChange || event->type() == QEvent::StyleChange)) tintHelp();
}

void ImageFieldWidget::setPaths(const QStringList& paths) {
  // An unchanged list returns early, which keeps the loaded tiles when the editor hands back what
  // this control has just reported. A new list is not reported, since it came from outside.
  if (paths == m_paths) return;
  m_paths = paths;
  rebuildSlots();
}

void ImageFieldWidget::rebuildSlots() {
  while (QLayoutItem* item = m_row->takeAt(0)) {
    // Often runs inside a click signal of one of these tiles, so they are deleted later rather
    // than under their own signal. The layout item itself belongs to the caller after takeAt and
    // is deleted at once.
    if (QWidget* w = item->widget()) w->deleteLater();
    delete item;
  }
  m_slots.clear();
  m_add = nullptr;
  for (int i = 0; i < m_paths.size(); ++i) {
    // The first picture is the cover and has no left arrow, the last has no right arrow, and a
    // lone picture has neither. The captured index stays right because each change to the list
    // makes all slots anew.
    auto* slot = new ImageSlot(m_paths.at(i), i == 0, i > 0, i + 1 < m_paths.size(), m_sources, this);
    connect(slot, &ImageSlot::tapped, this, [this, i] { openViewer(i); });
    connect(slot, &ImageSlot::removeRequested, this, [this, i] { removeImage(i); });
    connect(slot, &ImageSlot::moveLeftRequested, this, [this, i] { swap(i, i - 1); });
    connect(slot, &ImageSlot::moveRightRequested, this, [this, i] { swap(i, i + 1); });
    m_row->addWidget(slot);
    m_slots << slot;
  }
  if (m_paths.size() < RecordImageService::kMaxImages) {
    auto* add = new AddImageTile(this);
    // The tile is new after each rebuild, so a running upload has to be passed on to it. With the
    // list full there is no add tile and m_add stays null.
    add->setUploading(m_uploading);
    connect(add, &QAbstractButton::clicked, this, [this] { pickAndUpload(); });
    m_row->addWidget(add);
    m_add = add;
  }
  m_row->addStretch(1);
  m_progress->setVisible(m_uploading);
}

void ImageFieldWidget::report() {
  if (m_onChanged) m_onChanged(QStringList(m_paths));
}

QCoro::Task<void> ImageFieldWidget::pickAndUpload() {
  if (m_paths.size() >= RecordImageService::kMaxImages || m_uploading) co_return;
  QPointer<ImageFieldWidget> self(this);
  // The copy lives in the coroutine's frame, so the picker being awaited survives even if the
  // shared one is replaced meanwhile.
  const Picker pick = picker();
  const std::optional<QString> file = co_await pick(this);
  if (!self || !file) co_return;
  QFile in(*file);
  if (!in.open(QIODevice::ReadOnly)) {
    widgets::showThemeErrorSnackBar(this, QStringLiteral("Erro ao fazer upload: ") + in.errorString());
    co_return;
  }
  // Reading one byte past the limit tells a file of exactly kMaxBytes, which is accepted, from a
  // larger one without loading all of the latter.
  const QByteArray bytes = in.read(RecordImageService::kMaxBytes + 1);
  if (bytes.size() > RecordImageService::kMaxBytes) {
    widgets::showSnackBar(this, QStringLiteral("Imagem muito grande. O limite é 1 MB por imagem."), 4000);
    co_return;
  }
  // Set before the rebuild, which reads it to show the spinner and the progress bar, and to refuse
  // a second upload.
  m_uploading = true;
  rebuildSlots();
  // The control may go while the upload runs: nothing of it is read after the wait.
  const ImageSources sources = m_sources;
  QString path;
  try {
    path = co_await sources.uploader->upload(m_workspaceId, m_templateId, m_instanceId, bytes);
  } catch (const AppError& e) {
    if (!self) co_return;
    // A failed upload leaves the list alone and reports nothing. The flag is cleared before the
    // rebuild so that the new add tile can be clicked again.
    m_uploading = false;
    rebuildSlots();
    widgets::showThemeErrorSnackBar(this, QStringLiteral("Erro ao fazer upload: ") + errorText(e));
    co_return;
  }
  // Works on the local copy of the sources and therefore comes before the check of `self`.
  sources.signer->invalidate(path);
  if (!self) co_return;
  m_uploading = false;
  m_paths.append(path);
  rebuildSlots();
  report();
}

void ImageFieldWidget::removeImage(int index) {
  if (index < 0 || index >= m_paths.size()) return;
  // Only the reference goes: a duplicated record may share the object.
  m_sources.signer->invalidate(m_paths.at(index));
  // The path had to be read before this line, because afterwards the index belongs to the next
  // picture. Removing index 0 makes that next picture the cover.
  m_paths.removeAt(index);
  rebuildSlots();
  report();
}

void ImageFieldWidget::swap(int a, int b) {
  if (a < 0 || b < 0 || a >= m_paths.size() || b >= m_paths.size() || a == b) return;
  // Moving to the front also changes the cover: with A, B, C, the left arrow of B calls swap(1, 0)
  // and gives B, A, C.
  m_paths.swapItemsAt(a, b);
  rebuildSlots();
  report();
}

// The viewer gets its own copy of the list, so later edits here do not alter one that is open.
void ImageFieldWidget::openViewer(int index) { ImageViewer::open(this, m_paths, index, m_sources); }

}  // namespace brivanta::record_editor
