#pragma once

#include <QAbstractButton>
#include <QPointer>

#include <functional>
#include "theme/screen_colors.h"

namespace brivanta {
class OnboardingProvider;
}

namespace brivanta::screens {

// The side menu's set-up progress: label, "done/total" and a thin bar. It takes no space
// while the provider has nothing to show (not loaded, hidden, or nothing pending).
class OnboardingMenuTile : public QAbstractButton {
  Q_OBJECT
 public:
  static constexpr QRgb kProgressColour = theme::onboarding::kProgress;

  explicit OnboardingMenuTile(std::function<void()> onTap, QWidget* parent = nullptr);

  void setProvider(OnboardingProvider* provider);
  OnboardingProvider* provider() const { return m_provider; }
  // "2/8"
  QString countText() const;

  QSize sizeHint() const override { return QSize(220, 58); }

 protected:
  void paintEvent(QPaintEvent*) override;
  void enterEvent(QEnterEvent*) override;
  void leaveEvent(QEvent*) override;

 private:
  void sync();

  QPointer<OnboardingProvider> m_provider;
  bool m_hovered = false;
};

}  // namespace brivanta::screens
