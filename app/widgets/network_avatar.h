#pragma once

#include <QPixmap>
#include <QWidget>

namespace brivanta::widgets {

// A round picture from an address of the configured backend, kept in the disk cache of the
// application so it shows at once next time; a person icon while it loads, when it fails
// or when the address is empty or belongs to another host.
class NetworkAvatar : public QWidget {
  Q_OBJECT
 public:
  explicit NetworkAvatar(int diameter, QWidget* parent = nullptr);

  void setUrl(const QString& url);
  bool hasImage() const { return !m_image.isNull(); }
  QSize sizeHint() const override { return QSize(m_diameter, m_diameter); }

 protected:
  void paintEvent(QPaintEvent*) override;

 private:
  int m_diameter;
  QString m_url;
  QPixmap m_image;
};

}  // namespace brivanta::widgets
