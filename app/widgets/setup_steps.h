#pragma once

#include <QColor>
#include <QPixmap>
#include <QPointer>
#include <QStackedWidget>
#include <QStringList>
#include <QWidget>

#include <functional>

class QLabel;
class QVBoxLayout;
class QScrollArea;

namespace brivanta::widgets {

class AppButton;
class Spinner;

// Layouts at or below this width use the narrow form.
inline constexpr int kSetupNarrowWidth = 700;
inline constexpr QRgb kSetupPanelColor = 0xFF1C1C1C;

// The steps of a set-up flow down the dark side panel: a dot and a label per step.
class StepList : public QWidget {
  Q_OBJECT
 public:
  explicit StepList(QStringList labels, QWidget* parent = nullptr);
  void setCurrent(int step);
  int current() const { return m_current; }
  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent*) override;

 private:
  QStringList m_labels;
  int m_current = 0;
};

// One bar per step; bars of done and current steps in `active`, the others in `inactive`
// (invalid colours: the theme's primary and outline-variant colours).
class StepIndicatorRow : public QWidget {
  Q_OBJECT
 public:
  StepIndicatorRow(int steps, QColor active, QColor inactive, int barHeight, QWidget* parent = nullptr);
  void setCurrent(int step);

 protected:
  void paintEvent(QPaintEvent*) override;

 private:
  int m_steps;
  int m_current = 0;
  QColor m_active, m_inactive;
};

// Icon, "Label: " muted and the value in semi-bold, elided when too long.
class SummaryRow : public QWidget {
  Q_OBJECT
 public:
  SummaryRow(char32_t icon, const QString& label, const QString& value, QWidget* parent = nullptr);
  QString value() const { return m_value; }

 protected:
  void paintEvent(QPaintEvent*) override;

 private:
  char32_t m_icon;
  QString m_label, m_value;
};

// A picture to tap: a circle (avatar) or a rounded square (logo) with an edit badge.
class ImagePickTile : public QWidget {
  Q_OBJECT
 public:
  ImagePickTile(bool circle, int size, char32_t placeholder, QWidget* parent = nullptr);
  void setImage(const QPixmap& image);
  bool hasImage() const { return !m_image.isNull(); }

 signals:
  void clicked();

 protected:
  void paintEvent(QPaintEvent*) override;
  void mouseReleaseEvent(QMouseEvent*) override;

 private:
  bool m_circle;
  int m_size;
  char32_t m_placeholder;
  QPixmap m_image;
};

// Gives the keyboard to the first control of `page` that Tab reaches (a scroll area passed by).
void focusFirstControl(QWidget* page);

// Pages that change only through the step buttons, sliding in 300 ms; the keyboard lands on the
// new page's first control.
class SlidingPages : public QStackedWidget {
  Q_OBJECT
 public:
  explicit SlidingPages(QWidget* parent = nullptr);
  void slideTo(int index);
  bool isSliding() const { return m_sliding; }

 signals:
  void settled(int index);

 private:
  bool m_sliding = false;
};

// One step page: title, subtitle and content centred within `maxWidth`, with the navigation
// row below it (wide) or a fixed bottom bar (narrow, when `stickyWhenNarrow`).
class StepFrame : public QWidget {
  Q_OBJECT
 public:
  struct Options {
    QString title;
    QString subtitle;
    int maxWidth = 520;
    bool hasBack = true;
    QString primaryText = QStringLiteral("Continuar");
    bool stickyWhenNarrow = true;
  };
  StepFrame(Options options, QWidget* content, QWidget* parent = nullptr);

  void setBusy(bool busy);
  void setNarrow(bool narrow);
  AppButton* primaryButton() const { return m_narrow ? m_stickyPrimary : m_primary; }
  AppButton* backButton() const { return m_narrow ? m_stickyBack : m_back; }

 signals:
  void primaryClicked();
  void backClicked();

 private:
  Options m_options;
  bool m_narrow = false;
  QWidget* m_navRow;
  QWidget* m_stickyBar;
  AppButton* m_primary;
  AppButton* m_back;
  AppButton* m_stickyPrimary;
  AppButton* m_stickyBack;
};

// A muted body-text label that wraps.
QLabel* mutedLabel(const QString& text, bool small, QWidget* parent);

}  // namespace brivanta::widgets
