#pragma once

#include <QImage>
#include <QList>
#include <QPointer>
#include <QString>
#include <QUrl>
#include <QWidget>

#include <functional>

class QNetworkAccessManager;

namespace brivanta::wiki {

struct TutorialVideo {
  QString videoId;
  QString title;
};

// The four tutorials in their order, with the video ids of the build's settings.
QList<TutorialVideo> tutorialVideos();

// One tutorial: picture area with number badge and play glyph, then the title. A tap runs
// `onTap`. The picture is fetched only when the build names an image host, over https.
class TutorialVideoCard : public QWidget {
  Q_OBJECT
 public:
  TutorialVideoCard(TutorialVideo video, int index, std::function<void()> onTap, QWidget* parent = nullptr);

  const TutorialVideo& video() const { return m_video; }
  int index() const { return m_index; }
  QString badgeText() const { return QString::number(m_index + 1); }
  void setThumbnail(const QImage& image);
  bool hasThumbnail() const { return !m_thumbnail.isNull(); }

 protected:
  void paintEvent(QPaintEvent*) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  TutorialVideo m_video;
  int m_index;
  std::function<void()> m_onTap;
  QImage m_thumbnail;
};

// The tutorials grid: two columns when wider than 700 logical pixels, else one; cells 4:3,
// 16 pixels apart. Its height follows its width; it does not scroll by itself.
class YoutubePlaylistEmbed : public QWidget {
  Q_OBJECT
 public:
  explicit YoutubePlaylistEmbed(QString playlistId, QWidget* parent = nullptr);

  int columnCount() const { return width() > 700 ? 2 : 1; }
  const QList<TutorialVideoCard*>& cards() const { return m_cards; }
  // The watch address of `videoId` in the playlist; empty when the build names no host.
  QUrl watchUrl(const QString& videoId) const;
  // Opens the watch address in the system browser; a failure shows nothing.
  void openVideo(const QString& videoId);

  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override;
  QSize sizeHint() const override;

 protected:
  void resizeEvent(QResizeEvent*) override;

 private:
  void layoutCards();
  void fetchThumbnails();

  QString m_playlistId;
  QList<TutorialVideoCard*> m_cards;
  QNetworkAccessManager* m_network = nullptr;
};

}  // namespace brivanta::wiki
