/*
 * Builds the toast column from the service's list and keeps it placed over the host widget. The
 * service's change signal leads to a rebuild, which matches views to toasts by id, orders them and
 * then computes the column's geometry. Each view runs its own countdown, and both its expiry and
 * its close button end in the callback that asks the service to remove that id. The widgets to
 * keep clear of sit in one static list shared by every container, while each container installs
 * its own event filters on them the first time it places itself with them in its window.
 */
#include "widgets/notification_container.h"

#include <QAccessible>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include "services/notification_service.h"
#include "theme/app_icons.h"
#include "theme/app_theme.h"
#include "widgets/app_button.h"
#include "widgets/spinner.h"

namespace brivanta::widgets {

using theme::AppTheme;

namespace {
constexpr int kToastWidth = 350;
constexpr int kGap = 10;
constexpr int kRight = 20;
constexpr int kBottom = 40;

QList<QPointer<QWidget>>& keptClear() {
  static QList<QPointer<QWidget>> widgets;
  return widgets;
}
}  // namespace

// Adding a widget doesn't move any column by itself: a container takes it into account the next
// time it places itself. Entries whose widget was destroyed have turned null and are dropped
// first, and a null or already listed widget adds nothing.
void NotificationContainer::keepClearOf(QWidget* widget) {
  QList<QPointer<QWidget>>& widgets = keptClear();
  widgets.removeAll(QPointer<QWidget>());
  if (widget && !widgets.contains(widget)) widgets.append(widget);
}

CustomToastWidget::CustomToastWidget(const QString& message, int durationMs, std::function<void()> onDismiss,
                                     const std::optional<QStringList>& detailLines, bool warning, QWidget* parent)
    : QWidget(parent), m_message(message), m_duration(durationMs), m_onDismiss(std::move(onDismiss)) {
  setObjectName(QStringLiteral("CustomToastWidget"));
  setFixedWidth(kToastWidth);
  // One colour serves the title and the filled part of the progress bar, so a warning tints both.
  m_color = warning ? QColor::fromRgba(theme::kWarningColor) : QColor(Qt::white);
  const bool hasDetails = detailLines && !detailLines->isEmpty();
  const auto& tt = AppTheme::textTheme();

  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  outer->setSpacing(0);
  auto* body = new QVBoxLayout;
  body->setContentsMargins(16, 12, 8, 12);
  body->setSpacing(4);
  auto* row = new QHBoxLayout;
  row->setSpacing(8);
  m_title = new QLabel(message, this);
  m_title->setObjectName(QStringLiteral("toastMessage"));
  m_title->setWordWrap(true);
  QFont titleFont = tt.bodyMedium.font();
  titleFont.setWeight(hasDetails ? QFont::DemiBold : QFont::Normal);
  m_title->setFont(titleFont);
  QPalette pal = m_title->palette();
  pal.setColor(QPalette::WindowText, m_color);
  m_title->setPalette(pal);
  m_title->setStyleSheet(QStringLiteral("color: %1;").arg(m_color.name(QColor::HexArgb)));
  row->addWidget(m_title, 1, Qt::AlignVCenter);
  m_close = new IconButton(theme::icons::kClose, this, 20);
  m_close->setObjectName(QStringLiteral("toastClose"));
  m_close->setColor(AppTheme::withOpacity(Qt::white, 0.7));
  m_close->setToolTip(QStringLiteral("Fechar notificação"));
  m_close->setAccessibleName(QStringLiteral("Fechar notificação"));
  connect(m_close, &QAbstractButton::clicked, this, [this] { dismiss(); });
  row->addWidget(m_close, 0, Qt::AlignTop);
  body->addLayout(row);
  if (hasDetails) {
    QFont detailFont = tt.bodySmall.font();
    detailFont.setPixelSize(12);
    for (const QString& line : *detailLines) {
      auto* label = new QLabel(line, this);
      label->setObjectName(QStringLiteral("toastDetail"));
      label->setWordWrap(true);
      label->setFont(detailFont);
      label->setStyleSheet(QStringLiteral("color: rgba(255,255,255,0.85);"));
      body->addWidget(label);
      m_details << label;
    }
  }
  outer->addLayout(body);
  outer->addSpacing(3);  // the progress bar, painted along the bottom edge

  m_progressController.setStartValue(0.0);
  m_progressController.setEndValue(1.0);
  m_progressController.setDuration(durationMs);
  // Each animation step repaints just the bottom 3 pixels, the strip reserved by the spacing
  // above, and not the text.
  connect(&m_progressController, &QVariantAnimation::valueChanged, this,
          [this] { update(QRect(0, height() - 3, width(), 3)); });
  m_progressController.start();
  // Timer and animation get the same duration, so the bar is full about when the toast goes; it is
  // the timer that dismisses, the animation is for show.
  m_dismissTimer.setSingleShot(true);
  connect(&m_dismissTimer, &QTimer::timeout, this, [this] { dismiss(); });
  m_dismissTimer.start(durationMs);

  setAccessibleName(message);
  setAccessibleDescription(hasDetails ? detailLines->join(QLatin1Char('\n')) : QString());
  // Sent after the name and description are set, so that a screen reader reacting to the alert
  // finds the text in place.
  QAccessibleEvent announce(this, QAccessible::Alert);
  QAccessible::updateAccessibility(&announce);
}

CustomToastWidget::~CustomToastWidget() {
  m_progressController.stop();
  m_dismissTimer.stop();
}

qreal CustomToastWidget::progress() const { return m_progressController.currentValue().toReal(); }

// Reached from the timeout and from the close button. The timer is stopped before the callback, so
// that a toast closed by hand doesn't time out as well while it waits to be deleted.
void CustomToastWidget::dismiss() {
  m_dismissTimer.stop();
  m_progressController.stop();
  if (m_onDismiss) m_onDismiss();
}

void CustomToastWidget::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  // Clip to the rounded box so that the progress bar follows the lower corners.
  QPainterPath clip;
  clip.addRoundedRect(QRectF(rect()), 14, 14);
  p.setClipPath(clip);
  p.fillRect(rect(), QColor::fromRgba(theme::kToastBackground));
  const QRectF bar(0, height() - 3, width(), 3);
  p.fillRect(bar, AppTheme::withOpacity(Qt::white, 0.10));
  // The animation is linear: 2000 ms into a 5000 ms toast, progress is 0.4 and 140 of the 350
  // pixels are filled.
  p.fillRect(QRectF(bar.left(), bar.top(), bar.width() * progress(), bar.height()), m_color);
}

// The parent must not be null: its events are filtered to follow its size and its new children.
// The service may be null, which leaves the column empty.
NotificationContainer::NotificationContainer(NotificationService* service, QWidget* parent)
    : QWidget(parent), m_service(service) {
  setObjectName(QStringLiteral("NotificationContainer"));
  setAttribute(Qt::WA_TranslucentBackground);
  setAttribute(Qt::WA_NoSystemBackground);
  m_column = new QVBoxLayout(this);
  m_column->setContentsMargins(0, 0, 0, 0);
  m_column->setSpacing(kGap);
  // The stretch stays at index 0 and takes up spare height, pushing toasts down; rebuild relies on
  // it by inserting from index 1.
  m_column->addStretch(1);
  parent->installEventFilter(this);
  if (service) connect(service, &NotificationService::changed, this, &NotificationContainer::rebuild);
  rebuild();
  show();
}

// Follows the service's order, not the hash's, and skips toasts that have no view yet.
QList<CustomToastWidget*> NotificationContainer::toastViewsInOrder() const {
  QList<CustomToastWidget*> out;
  if (!m_service) return out;
  for (const ToastInfo& t : m_service->toasts())
    if (auto* v = m_views.value(t.id)) out << v;
  return out;
}

// A toast whose id already has a view is left as it is, so a changed text or duration under the
// same id isn't picked up.
void NotificationContainer::rebuild() {
  const QList<ToastInfo> toasts = m_service ? m_service->toasts() : QList<ToastInfo>();
  QSet<QString> alive;
  for (const ToastInfo& t : toasts) alive.insert(t.id);
  // Views are kept by id, so a toast keeps its timer and progress while others come and go.
  for (auto it = m_views.begin(); it != m_views.end();) {
    if (!alive.contains(it.key())) {
      // Deletion is deferred because the removal can start in this view's own dismiss, which is
      // still running then. Hiding it and taking it out of the layout make it disappear at once.
      it.value()->deleteLater();
      it.value()->hide();
      m_column->removeWidget(it.value());
      it = m_views.erase(it);
    } else {
      ++it;
    }
  }
  // Newest on top: the column runs from the newest (top) down to the oldest (bottom).
  for (const ToastInfo& t : toasts) {
    if (m_views.contains(t.id)) continue;
    // The callback holds a guarded pointer and a copy of the id, so it does nothing if the service
    // is gone before the view.
    QPointer<NotificationService> service = m_service;
    const QString id = t.id;
    auto* view = new CustomToastWidget(
        t.message, t.durationMs,
        [service, id] {
          if (service) service->removeToast(id);
        },
        t.detailLines, t.warning, this);
    m_views.insert(t.id, view);
  }
  // Walks the list backwards: for toasts A, B, C the rows become C at 1, B at 2 and A at 3. Kept
  // views are taken out and put back too, since new ones shift their rows.
  for (int i = toasts.size() - 1, row = 1; i >= 0; --i, ++row) {
    CustomToastWidget* view = m_views.value(toasts[i].id);
    m_column->removeWidget(view);
    m_column->insertWidget(row, view, 0, Qt::AlignRight);
    view->show();
  }
  place();
  raise();
}

// Works from the bottom edge up. In a 1280 by 800 host, toasts 44 and 80 high give h = 134 with
// one gap, left = 910 and bottom = 760, so the column starts at y = 626. A visible bar across that
// width with its top at 720 lowers bottom to 710, and the column starts at 576.
void NotificationContainer::place() {
  QWidget* host = parentWidget();
  if (!host) return;
  m_column->activate();
  int h = 0;
  int n = 0;
  for (CustomToastWidget* v : m_views) {
    h += v->heightForWidth(kToastWidth) > 0 ? v->heightForWidth(kToastWidth) : v->sizeHint().height();
    ++n;
  }
  h += qMax(0, n - 1) * kGap;
  setVisible(n > 0);
  const int left = host->width() - kRight - kToastWidth;
  int bottom = host->height() - kBottom;
  for (const QPointer<QWidget>& w : std::as_const(keptClear())) {
    // Destroyed widgets and those in other windows have no bearing on this host's column.
    if (!w || w->window() != host->window()) continue;
    // Moves of what toasts keep clear of move the column too.
    if (!m_watched.contains(w)) {
      w->installEventFilter(this);
      m_watched.append(w);
    }
    // Checked after the filter is installed, so that a widget hidden now still triggers a new
    // placement when it shows.
    if (!w->isVisible()) continue;
    const QRect r(host->mapFromGlobal(w->mapToGlobal(QPoint(0, 0))), w->size());
    if (r.right() >= left && r.left() <= left + kToastWidth && r.top() < bottom) bottom = r.top() - kGap;
  }
  setGeometry(left, bottom - h, kToastWidth, h);
}

bool NotificationContainer::eventFilter(QObject* watched, QEvent* event) {
  // With the column hidden there is nothing to move; the rebuild for the next toast places it
  // afresh.
  if (watched != parentWidget() && isVisible()) {
    switch (event->type()) {
      case QEvent::Move:
      case QEvent::Resize:
      case QEvent::Show:
      case QEvent::Hide:
        if (m_watched.contains(qobject_cast<QWidget*>(watched))) place();
        break;
      default:
        break;
    }
  }
  if (watched == parentWidget()) {
    if (event->type() == QEvent::Resize) place();
    // Whatever opens over the pages later (dialogs, snack bars), toasts stay on top.
    if (event->type() == QEvent::ChildAdded && !m_raisePending) {
      m_raisePending = true;
      QTimer::singleShot(0, this, [this] {
        m_raisePending = false;
        raise();
      });
    }
  }
  return QWidget::eventFilter(watched, event);
}

}  // namespace brivanta::widgets
