#pragma once

#include <QColor>
#include <QImage>
#include <QString>
#include <QUrl>
#include <QWidget>

#include <optional>

class QPainter;

#include "theme/app_theme.h"

namespace brivanta::widgets {

// A picture from the backend's storage (an avatar, a workspace logo), kept on disk between
// runs and decoded once per run, with a glyph on a filled shape while there is none. Only
// addresses of the configured backend are fetched, redirects included; anything else shows
// the glyph.
class NetworkImage : public QWidget {
  Q_OBJECT
 public:
  enum class Shape { Circle, Rounded };
  NetworkImage(int size, Shape shape, char32_t fallbackGlyph, QWidget* parent = nullptr);

  void setUrl(const std::optional<QString>& url);
  std::optional<QString> url() const { return m_url; }
  // Fixed colours of the shape and glyph shown while there is no picture.
  void setFallback(const QColor& background, const QColor& glyph);
  // The same from roles of the widget's theme, read when painted so they follow a theme change
  // (primary container and its content colour unless set).
  void setFallbackRoles(QColor theme::ColorScheme::*background, QColor theme::ColorScheme::*glyph);
  bool hasImage() const { return !m_image.isNull(); }
  // What one shows without a picture, in `rect` of `owner`: `glyph` over `shape` filled with
  // `background`, kept in the paint cache (lists show the same one many times).
  static void paintFallback(QPainter& painter, const QWidget& owner, const QRect& rect, Shape shape, char32_t glyph,
                            const QColor& background, const QColor& glyphColour);

  QSize sizeHint() const override { return QSize(m_size, m_size); }

  // The backend whose addresses may be fetched; until set, the configured backend address.
  static void setAllowedOrigin(const QUrl& backendUrl);
  // What a picture is cached under: the address without fragment and without the expiring
  // `token` of a signed storage address, so a re-signed address of one object hits the cache.
  static QString cacheKey(const QUrl& url);

 protected:
  void paintEvent(QPaintEvent*) override;

 private:
  void load();

  int m_size;
  Shape m_shape;
  char32_t m_glyph;
  QColor m_background, m_glyphColor;
  QColor theme::ColorScheme::*m_backgroundRole = &theme::ColorScheme::primaryContainer;
  QColor theme::ColorScheme::*m_glyphRole = &theme::ColorScheme::onPrimaryContainer;
  std::optional<QString> m_url;
  QImage m_image;
};

}  // namespace brivanta::widgets
