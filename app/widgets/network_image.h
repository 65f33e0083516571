#pragma once

#include <QColor>
#include <QImage>
#include <QPointer>
#include <QString>
#include <QUrl>
#include <QWidget>

#include <optional>

class QNetworkReply;

namespace brivanta::widgets {

// A picture from the backend's public storage (an avatar, a workspace logo), kept in a disk
// cache between runs, with a glyph on a filled shape while there is none. Only addresses of
// the configured backend are fetched; anything else shows the glyph.
class NetworkImage : public QWidget {
  Q_OBJECT
 public:
  enum class Shape { Circle, Rounded };
  NetworkImage(int size, Shape shape, char32_t fallbackGlyph, QWidget* parent = nullptr);

  void setUrl(const std::optional<QString>& url);
  std::optional<QString> url() const { return m_url; }
  void setFallback(const QColor& background, const QColor& glyph);
  bool hasImage() const { return !m_image.isNull(); }

  QSize sizeHint() const override { return QSize(m_size, m_size); }

  // The backend whose addresses may be fetched (set once at start; tests set theirs).
  static void setAllowedOrigin(const QUrl& backendUrl);

 protected:
  void paintEvent(QPaintEvent*) override;

 private:
  void load();

  int m_size;
  Shape m_shape;
  char32_t m_glyph;
  QColor m_background, m_glyphColor;
  std::optional<QString> m_url;
  QImage m_image;
  QPointer<QNetworkReply> m_reply;
};

}  // namespace brivanta::widgets
