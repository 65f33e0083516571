/*
 * Shows the tutorial videos as a grid of clickable cards and opens the chosen one through
 * LinkOpener. Building the grid first creates the cards from the fixed titles and the configured
 * ids, then starts the picture downloads, which finish later and hand their image to the card for
 * a repaint. A click or key press on a card runs its callback, which leads to openVideo and an
 * address built from the settings. The height reported to the parent layout and the card placement
 * repeat the same arithmetic, so they must change together.
 */
#include "wiki/tutorials.h"

#include <QDir>
#include <QKeyEvent>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QNetworkAccessManager>
#include <QNetworkDiskCache>
#include <QNetworkReply>
#include <QPainter>
#include <QPainterPath>
#include <QStandardPaths>
#include <QTextLayout>

#include "services/link_opener.h"
#include "theme/app_icons.h"
#include "theme/app_theme.h"
#include "theme/help_colors.h"
#include "theme/icon_map.h"
#include "wiki/help_settings.h"
#include "utils/image_upload.h"

namespace brivanta::wiki {

using namespace Qt::StringLiterals;
using theme::AppTheme;

namespace {

constexpr int kGap = 16;
const char* const kTutorialsIcon = "movie";

// `text` in at most `maxLines` lines of `width`, the last cut with an ellipsis.
QStringList elidedLines(const QString& text, const QFont& font, int width, int maxLines) {
  // The last permitted line takes the whole rest of the text, not just what fits, so elidedText
  // can tell whether an ellipsis is needed. With maxLines 2, the first line is wrapped at a word
  // and the second gets everything after it.
  QStringList lines;
  QTextLayout layout(text, font);
  layout.beginLayout();
  for (;;) {
    QTextLine line = layout.createLine();
    if (!line.isValid()) break;
    // The width must be set before textLength is read, since it decides where the line breaks.
    line.setLineWidth(width);
    if (lines.size() == maxLines - 1) {
      lines << QFontMetrics(font).elidedText(text.mid(line.textStart()), Qt::ElideRight, width);
      break;
    }
    lines << text.mid(line.textStart(), line.textLength()).trimmed();
  }
  layout.endLayout();
  return lines;
}

}  // namespace

QList<TutorialVideo> tutorialVideos() {
  const QStringList ids = settings::tutorialVideoIds();
  // value() yields an empty string past the end of the list, so a short setting still gives four
  // entries, some without an id.
  return {
      {ids.value(0), u"01 | Como criar sua conta no Brivanta | Primeiros Passos"_s},
      {ids.value(1), u"02 | Conhecendo o Painel e a Navegação do Brivanta | Tour Completo"_s},
      {ids.value(2), u"03 | Como criar seu primeiro objeto (Clientes, Produtos e Serviços) | Brivanta"_s},
      {ids.value(3), u"04 | Cadastrando Registros e usando Relacionamentos | Brivanta"_s},
  };
}

TutorialVideoCard::TutorialVideoCard(TutorialVideo video, int index, std::function<void()> onTap, QWidget* parent)
    : QWidget(parent), m_video(std::move(video)), m_index(index), m_onTap(std::move(onTap)) {
  setObjectName(u"tutorialCard%1"_s.arg(index));
  setCursor(Qt::PointingHandCursor);
  setFocusPolicy(Qt::StrongFocus);
  // Reads the member because the parameter has already been moved from.
  setAccessibleName(m_video.title);
  // Makes Qt repaint on mouse enter and leave, which the underMouse test in paintEvent relies on.
  setAttribute(Qt::WA_Hover);
}

void TutorialVideoCard::setThumbnail(const QImage& image) {
  m_thumbnail = image;
  update();
}

void TutorialVideoCard::paintEvent(QPaintEvent*) {
  const auto& t = AppTheme::current(this);
  const auto& s = t.scheme;
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  QPainterPath clip;
  clip.addRoundedRect(QRectF(rect()), 14, 14);
  p.setClipPath(clip);
  p.fillRect(rect(), s.surfaceContainerHigh.isValid() ? s.surfaceContainerHigh : s.surface);
  // The picture is 16:9 inside a 4:3 card: at 320 by 240 it takes 180 pixels, leaving 60 for the
  // title.
  const QRectF picture(0, 0, width(), width() * 9.0 / 16.0);
  if (!m_thumbnail.isNull()) {
    // Fill the area, cropping the picture's overflow.
    const QSizeF scaled = QSizeF(m_thumbnail.size()).scaled(picture.size(), Qt::KeepAspectRatioByExpanding);
    // Centres the enlarged picture. A 480 by 360 image in a 320 by 180 area scales to 320 by 240
    // and starts at y = -30, losing 30 pixels at top and bottom.
    const QRectF target(picture.center().x() - scaled.width() / 2, picture.center().y() - scaled.height() / 2,
                        scaled.width(), scaled.height());
    p.save();
    // Intersecting, rather than replacing, the clip keeps the card's rounded top corners.
    p.setClipRect(picture, Qt::IntersectClip);
    p.drawImage(target, m_thumbnail);
    p.restore();
  } else {
    p.fillRect(picture, s.surfaceContainerHighest.isValid() ? s.surfaceContainerHighest : s.surface);
  }
  QLinearGradient shade(picture.topLeft(), picture.bottomLeft());
  shade.setColorAt(0, AppTheme::withOpacity(QColor::fromRgba(theme::help::kVideoShade), 0));
  shade.setColorAt(1, AppTheme::withOpacity(QColor::fromRgba(theme::help::kVideoShade), 0.5));
  p.fillRect(picture, shade);
  const QColor onVideo = QColor::fromRgba(theme::help::kOnVideo);
  theme::paintIcon(p, picture, theme::IconMap::iconNameToData(QString::fromLatin1(kTutorialsIcon)), onVideo, 40);
  // The number badge.
  QFont badgeFont = AppTheme::textTheme().labelSmall.font();
  badgeFont.setPixelSize(11);
  badgeFont.setWeight(QFont::Bold);
  const QFontMetrics bfm(badgeFont);
  const QRectF badge(8, 8, bfm.horizontalAdvance(badgeText()) + 16, bfm.height() + 4);
  p.setPen(Qt::NoPen);
  p.setBrush(AppTheme::withOpacity(QColor::fromRgba(theme::help::kVideoShade), 0.87));
  p.drawRoundedRect(badge, 4, 4);
  p.setFont(badgeFont);
  p.setPen(onVideo);
  p.drawText(badge, Qt::AlignCenter, badgeText());
  // The title, two lines at most.
  QFont titleFont = AppTheme::textTheme().bodyMedium.font();
  titleFont.setWeight(QFont::DemiBold);
  p.setFont(titleFont);
  p.setPen(s.onSurface);
  const QFontMetrics tfm(titleFont);
  qreal y = picture.bottom() + 12;
  // The 24 pixels are the 12 pixel margins on both sides. drawText with a point expects the
  // baseline, hence the added ascent.
  for (const QString& line : elidedLines(m_video.title, titleFont, width() - 24, 2)) {
    p.drawText(QPointF(12, y + tfm.ascent()), line);
    y += tfm.lineSpacing();
  }
  if (underMouse() || hasFocus()) {
    p.setClipping(false);
    p.setPen(Qt::NoPen);
    p.setBrush(t.components.hover);
    p.drawRoundedRect(QRectF(rect()), 14, 14);
  }
}

void TutorialVideoCard::mouseReleaseEvent(QMouseEvent* event) {
  // The release position is tested so that a press dragged off the card can be abandoned.
  if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && m_onTap) m_onTap();
}

void TutorialVideoCard::keyPressEvent(QKeyEvent* event) {
  if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter || event->key() == Qt::Key_Space) && m_onTap)
    m_onTap();
  else
    QWidget::keyPressEvent(event);
}

YoutubePlaylistEmbed::YoutubePlaylistEmbed(QString playlistId, QWidget* parent)
    : QWidget(parent), m_playlistId(std::move(playlistId)) {
  setObjectName(u"tutorialsGrid"_s);
  QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
  policy.setHeightForWidth(true);
  setSizePolicy(policy);
  const QList<TutorialVideo> videos = tutorialVideos();
  for (int i = 0; i < videos.size(); ++i) {
    // Copied into the callback by value, as the loop's list is gone by the time a card is tapped.
    const QString id = videos[i].videoId;
    m_cards << new TutorialVideoCard(videos[i], i, [this, id] { openVideo(id); }, this);
  }
  // Must follow the loop, because it walks m_cards.
  fetchThumbnails();
}

QUrl YoutubePlaylistEmbed::watchUrl(const QString& videoId) const {
  return settings::watchUrl(settings::videoHost(), videoId, m_playlistId);
}

void YoutubePlaylistEmbed::openVideo(const QString& videoId) {
  const QUrl url = watchUrl(videoId);
  // Reached when the host or this card's id is not configured; the tap then does nothing.
  if (url.isEmpty()) return;
  // Its answer changes nothing: a refused launch shows nothing.
  (void)LinkOpener::open(url);
}

int YoutubePlaylistEmbed::heightForWidth(int w) const {
  // Uses the proposed width instead of columnCount(), since a layout asks about widths the widget
  // does not have yet. For 1000: two columns, cells of 492 by 369, two rows for four cards, so 2 *
  // 369 + 16 = 754.
  const int columns = w > 700 ? 2 : 1;
  const int cell = (w - kGap * (columns - 1)) / columns;
  const int rows = int((m_cards.size() + columns - 1) / columns);
  return rows * (cell * 3 / 4) + (rows - 1) * kGap;
}

QSize YoutubePlaylistEmbed::sizeHint() const { return QSize(640, heightForWidth(640)); }

void YoutubePlaylistEmbed::resizeEvent(QResizeEvent*) { layoutCards(); }

void YoutubePlaylistEmbed::layoutCards() {
  const int columns = columnCount();
  const int cell = (width() - kGap * (columns - 1)) / columns;
  const int height = cell * 3 / 4;
  // Fills row by row: at width 1000 the card with index 3 lands in column 1, row 1, at (508, 385).
  for (int i = 0; i < m_cards.size(); ++i)
    m_cards[i]->setGeometry((i % columns) * (cell + kGap), (i / columns) * (height + kGap), cell, height);
  // Changing the minimum height can cause another resize; the comparison ends that cycle, as the
  // value depends on the width alone.
  if (minimumHeight() != heightForWidth(width())) setMinimumHeight(heightForWidth(width()));
}

void YoutubePlaylistEmbed::fetchThumbnails() {
  const QString host = settings::videoImageHost();
  if (host.isEmpty()) return;  // no picture host: the plain boxes stay
  m_network = new QNetworkAccessManager(this);
  auto* cache = new QNetworkDiskCache(m_network);
  cache->setCacheDirectory(QDir(QStandardPaths::writableLocation(QStandardPaths::CacheLocation)).filePath(u"tutorials"_s));
  m_network->setCache(cache);
  m_network->setRedirectPolicy(QNetworkRequest::SameOriginRedirectPolicy);
  for (TutorialVideoCard* card : m_cards) {
    const QUrl url = settings::thumbnailUrl(host, card->video().videoId);
    // An empty address has no scheme, so cards without an id are skipped here too.
    if (url.scheme() != u"https"_s) continue;
    QNetworkRequest request(url);
    // A cached copy is used even when stale; the network is asked when there is none.
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::PreferCache);
    QNetworkReply* reply = m_network->get(request);
    // Turns null if the card is destroyed before the reply arrives.
    QPointer<TutorialVideoCard> target(card);
    connect(reply, &QNetworkReply::finished, this, [reply, target] {
      // Scheduled first so that the early return releases the reply too; deletion waits for the
      // event loop, so the body can still be read below.
      reply->deleteLater();
      if (!target || reply->error() != QNetworkReply::NoError) return;
      const QImage image = readImageUpright(reply->readAll());
      if (!image.isNull()) target->setThumbnail(image);
    });
  }
}

}  // namespace brivanta::wiki
