#include "widgets/dialog_host.h"

#include <QApplication>
#include <QDialog>
#include <QEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>

#include <QCoroSignal>

#include "theme/app_icons.h"
#include "theme/app_theme.h"
#include "widgets/accessibility.h"
#include "widgets/app_button.h"
#include "widgets/scrim.h"

namespace brivanta::widgets {

using theme::AppTheme;

namespace {
const char* kOverlayHostProperty = "brivantaOverlayHost";
}

QWidget* overlayHostFor(QWidget* widget) {
  for (QWidget* w = widget; w; w = w->parentWidget())
    if (w->property(kOverlayHostProperty).toBool()) return w;
  return widget ? widget->window() : nullptr;
}

void markOverlayHost(QWidget* host) { host->setProperty(kOverlayHostProperty, true); }

AppDialog::AppDialog(const QString& title, QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("AppDialog"));
  m_layout = new QVBoxLayout(this);
  m_layout->setContentsMargins(24, 24, 24, 20);
  m_layout->setSpacing(12);
  if (!title.isEmpty()) {
    auto* heading = new QLabel(title, this);
    heading->setObjectName(QStringLiteral("dialogTitle"));
    heading->setWordWrap(true);
    heading->setFont(AppTheme::textTheme().headlineSmall.font());
    m_layout->addWidget(heading);
  }
  m_actions = new QHBoxLayout;
  m_actions->setSpacing(8);
  m_actions->addStretch(1);
  m_layout->addSpacing(8);
  m_layout->addLayout(m_actions);
}

void AppDialog::setContentMargins(const QMargins& margins) { m_layout->setContentsMargins(margins); }

void AppDialog::setMessage(const QString& message) {
  if (!m_message) {
    m_message = new QLabel(this);
    m_message->setObjectName(QStringLiteral("dialogMessage"));
    m_message->setWordWrap(true);
    m_message->setFont(AppTheme::textTheme().bodyMedium.font());
    m_message->setForegroundRole(QPalette::Dark);  // the theme's on-surface variant
    const bool headed = findChild<QLabel*>(QStringLiteral("dialogTitle"), Qt::FindDirectChildrenOnly);
    m_layout->insertWidget(headed ? 1 : 0, m_message);
  }
  m_message->setText(message);
}

void AppDialog::setBody(QWidget* body) {
  if (m_body) m_body->deleteLater();
  m_body = body;
  m_layout->insertWidget(m_layout->count() - 2, body);
}

AppButton* AppDialog::addAction(const QString& text, int result, bool primary) {
  auto* button = new AppButton(text, primary ? AppButton::Variant::Filled : AppButton::Variant::Text, this);
  connect(button, &QAbstractButton::clicked, this, [this, result] { done(result); });
  m_actions->addWidget(button);
  // The primary action answers Enter from the dialog's fields.
  if (primary) setDefaultButton(this, button);
  return button;
}

void AppDialog::done(int result) {
  if (m_done || (result == 0 && !m_dismissible)) return;
  m_done = true;
  m_result = result;
  emit finished(result);
}

void AppDialog::paintEvent(QPaintEvent*) {
  const auto& t = AppTheme::current(this);
  QPainter p(this);
  theme::BoxDecoration deco;
  deco.color = t.components.dialogBackground;
  deco.radius = m_radius;
  deco.paint(p, QRectF(rect()));
}

ModalHost::ModalHost(QWidget* host, AppDialog* dialog, bool dismissible, QWidget* anchor)
    : QWidget(host),
      m_dialog(dialog),
      m_previousFocus(QApplication::focusWidget()),
      m_anchor(anchor),
      m_dismissible(dismissible) {
  setObjectName(QStringLiteral("ModalHost"));
  setFocusPolicy(Qt::StrongFocus);
  // It takes the keys (Escape) while the dialog is up: a reader hears it as the dialog.
  setAccessibleName(dialog && !dialog->accessibleName().isEmpty() ? dialog->accessibleName()
                                                                  : QStringLiteral("Diálogo"));
  dialog->setParent(this);
  host->installEventFilter(this);
  setGeometry(host->rect());
  connect(dialog, &AppDialog::finished, this, [this] {
    hide();
    restoreFocus();
    deleteLater();
  });
  connect(qApp, &QApplication::focusChanged, this, [this](QWidget*, QWidget* now) {
    if (now && isAncestorOf(now)) {
      m_lastInside = now;
      return;
    }
    // Looked at once the change has settled: a control hidden or deleted moves the keyboard on
    // in steps.
    QTimer::singleShot(0, this, &ModalHost::reclaimFocus);
  });
  relayout();
  show();
  raise();
  dialog->show();
  // Once shown and polished, text may measure differently: fit again on the next turn.
  QTimer::singleShot(0, this, [this] { relayout(); });
  // The keyboard starts on the dialog's first control, as Tab would reach it: not on the panel,
  // where typing goes nowhere.
  setFocus();
  focusNextPrevChild(true);
}

ModalHost* ModalHost::open(QWidget* anchor, AppDialog* dialog, bool barrierDismissible) {
  QWidget* host = overlayHostFor(anchor);
  if (!host || !dialog) return nullptr;
  return new ModalHost(host, dialog, barrierDismissible, anchor);
}

namespace {

bool takesTab(const QWidget* w) {
  return w->isVisible() && w->isEnabled() && !w->focusProxy() && (w->focusPolicy() & Qt::TabFocus);
}

}  // namespace

void ModalHost::reclaimFocus() {
  if (!isVisible() || !m_dialog || m_dialog->isHidden() || QApplication::activePopupWidget()) return;
  QWidget* host = parentWidget();
  QWidget* now = QApplication::focusWidget();
  if (now && (isAncestorOf(now) || now->window() != window())) return;  // inside, or another window's
  // What the keyboard is in, among the host's layers: a layer stacked above this dialog (a
  // dialog opened over it, a sheet) keeps it.
  const QObjectList layers = host->children();
  const qsizetype mine = layers.indexOf(this);
  if (now) {
    QWidget* layer = now;
    while (layer && layer->parentWidget() != host) layer = layer->parentWidget();
    if (layer && layers.indexOf(layer) > mine) return;
  } else {
    for (qsizetype i = mine + 1; i < layers.size(); ++i)
      if (auto* w = qobject_cast<QWidget*>(layers.at(i)); w && w->isVisible() && qobject_cast<ModalHost*>(w)) return;
  }
  if (m_lastInside && m_dialog->isAncestorOf(m_lastInside) && takesTab(m_lastInside)) {
    m_lastInside->setFocus(Qt::OtherFocusReason);
    return;
  }
  setFocus();
  focusNextPrevChild(true);
}

void ModalHost::restoreFocus() {
  if (m_previousFocus && m_previousFocus->isVisible() && m_previousFocus->isEnabled()) {
    m_previousFocus->setFocus();
    return;
  }
  // The control that opened the dialog is gone (its list drawn anew): the keyboard goes to the
  // first control of the view that opened it, not to the window's first (the side menu).
  QWidget* from = m_anchor;
  if (!from || !from->isVisible() || isAncestorOf(from)) return;
  if (takesTab(from)) {
    from->setFocus(Qt::OtherFocusReason);
    return;
  }
  for (QWidget* w = from->nextInFocusChain(); w && w != from; w = w->nextInFocusChain())
    if (from->isAncestorOf(w) && !isAncestorOf(w) && takesTab(w)) {
      w->setFocus(Qt::OtherFocusReason);
      return;
    }
}

void ModalHost::relayout() {
  if (!m_dialog) return;
  const int margin = 40;
  const int w = qMin(m_dialog->preferredWidth(), width() - 2 * margin);
  int h = qMin(m_dialog->heightForWidth(w) > 0 ? m_dialog->heightForWidth(w) : m_dialog->sizeHint().height(),
               height() - 2 * margin);
  h = qMin(h, m_dialog->maximumHeight());
  if (m_dialog->maxHeightFraction() < 1.0) h = qMin(h, int(height() * m_dialog->maxHeightFraction()));
  m_dialog->setGeometry((width() - w) / 2, (height() - h) / 2, w, h);
}

bool ModalHost::event(QEvent* event) {
  // The dialog asks its parent to lay it out again whenever what it needs changed (a section
  // shown, rows or accounts loaded): measured and centred anew, it is never left crushed or
  // half outside the window.
  if (event->type() == QEvent::LayoutRequest) relayout();
  return QWidget::event(event);
}

bool ModalHost::eventFilter(QObject* watched, QEvent* event) {
  if (watched == parentWidget() && event->type() == QEvent::Resize) {
    setGeometry(parentWidget()->rect());
    relayout();
  }
  return QWidget::eventFilter(watched, event);
}

void paintScrim(QWidget* layer) {
  QPainter p(layer);
  const auto& s = AppTheme::current(layer).scheme;
  // The dark scheme's scrim is plain black; at full strength it would hide the page.
  p.fillRect(layer->rect(), s.dark ? AppTheme::withOpacity(s.scrim, 0.55) : AppTheme::withOpacity(s.scrim, 0.32));
}

void ModalHost::paintEvent(QPaintEvent*) { paintScrim(this); }

void AppDialog::mousePressEvent(QMouseEvent* event) { event->accept(); }

void ModalHost::mousePressEvent(QMouseEvent* event) {
  event->accept();
  if (m_dismissible && m_dialog) m_dialog->done(0);
}

bool ModalHost::focusNextPrevChild(bool next) {
  QList<QWidget*> ring;
  for (QWidget* w = nextInFocusChain(); w && w != this; w = w->nextInFocusChain())
    if (m_dialog && m_dialog->isAncestorOf(w) && takesTab(w)) ring << w;
  if (ring.isEmpty()) return true;
  const qsizetype at = ring.indexOf(QApplication::focusWidget());
  const qsizetype n = ring.size();
  const qsizetype to = at < 0 ? (next ? 0 : n - 1) : (at + (next ? 1 : n - 1)) % n;
  ring.at(to)->setFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
  return true;
}

void ModalHost::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Escape && m_dialog) {
    // A form guarded against stray clicks keeps what was typed from a stray key as well.
    if (!m_dismissible && m_dialog->hasChanges()) {
      event->accept();
      return;
    }
    m_dialog->done(0);
    return;
  }
  event->accept();
}

DialogBody headedDialogBody(AppDialog* dialog, const QString& title, const QFont& titleFont, int spacing) {
  DialogBody b;
  b.widget = new QWidget(dialog);
  b.column = new QVBoxLayout(b.widget);
  b.column->setContentsMargins(0, 0, 0, 0);
  b.column->setSpacing(spacing);
  auto* header = new QHBoxLayout;
  b.title = new QLabel(title, b.widget);
  b.title->setObjectName(QStringLiteral("dialogHeaderTitle"));
  b.title->setFont(titleFont);
  header->addWidget(b.title, 1);
  b.close = new IconButton(theme::icons::kClose, b.widget);
  b.close->setObjectName(QStringLiteral("dialogClose"));
  b.close->setToolTip(QStringLiteral("Fechar"));
  b.close->setAccessibleName(QStringLiteral("Fechar"));
  QObject::connect(b.close, &QAbstractButton::clicked, dialog, [dialog] { dialog->done(0); });
  header->addWidget(b.close, 0, Qt::AlignTop);
  b.column->addLayout(header);
  return b;
}

DialogScrollArea::DialogScrollArea(QWidget* content, QWidget* parent) : QScrollArea(parent) {
  // Not a stop of its own for Tab: the dialog's controls are, and each scrolls into view as it
  // is reached.
  setFocusPolicy(Qt::NoFocus);
  setWidget(content);
  setWidgetResizable(true);
  setFrameShape(QFrame::NoFrame);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  viewport()->setAutoFillBackground(false);
  content->setAutoFillBackground(false);
  content->installEventFilter(this);
}

bool DialogScrollArea::eventFilter(QObject* watched, QEvent* event) {
  if (watched == widget() && event->type() == QEvent::LayoutRequest) updateGeometry();
  return QScrollArea::eventFilter(watched, event);
}

int DialogScrollArea::heightForWidth(int width) const {
  const QWidget* content = widget();
  if (!content) return 0;
  // Measured as if the scroll bar took its room: asking for the height of the full width,
  // a bar shown for a moment would narrow the content and keep itself needed.
  const int inner = width - verticalScrollBar()->sizeHint().width();
  const int h = content->hasHeightForWidth() ? content->heightForWidth(inner) : -1;
  return h > 0 ? h : content->sizeHint().height();
}

QSize DialogScrollArea::sizeHint() const {
  const QWidget* content = widget();
  if (!content) return QScrollArea::sizeHint();
  const QSize hint = content->sizeHint();
  return QSize(hint.width(), heightForWidth(hint.width()));
}

void DialogResultRelay::follow(QObject* dialog) {
  if (auto* app = qobject_cast<AppDialog*>(dialog))
    connect(app, &AppDialog::finished, this, &DialogResultRelay::settle);
  else if (auto* plain = qobject_cast<QDialog*>(dialog))
    connect(plain, &QDialog::finished, this, &DialogResultRelay::settle);
  // A dialog that goes with its window, never finished, still lets its caller go on.
  connect(dialog, &QObject::destroyed, this, [this] { settle(0); });
}

QCoro::Task<int> showAppDialog(QWidget* anchor, AppDialog* dialog, bool barrierDismissible) {
  // The dialog is deleted with its host as soon as it finishes; the result travels through
  // a relay that lives as long as this coroutine.
  auto relay = std::make_unique<DialogResultRelay>();
  relay->follow(dialog);
  if (!ModalHost::open(anchor, dialog, barrierDismissible)) co_return 0;
  const auto raw = relay.get();
  const int result = co_await qCoro(raw, &DialogResultRelay::finished);
  co_return result;
}

namespace {

// The application's main window: the largest visible top-level that is no dialog or pop-up.
QWidget* mainWindow(const QWidget* besides) {
  QWidget* best = nullptr;
  for (QWidget* top : QApplication::topLevelWidgets()) {
    if (top == besides || !top->isVisible() || qobject_cast<QDialog*>(top)) continue;
    if (top->windowType() != Qt::Window) continue;
    if (!best || top->width() * top->height() > best->width() * best->height()) best = top;
  }
  return best;
}

}  // namespace

namespace {

// The window a dialog must stay in: its owner's, or, for a dialog opened over another dialog,
// the window under them all.
QWidget* mainWindowOf(QWidget* owner) {
  QWidget* w = owner ? owner->window() : nullptr;
  while (w && qobject_cast<QDialog*>(w) && w->parentWidget()) w = w->parentWidget()->window();
  return w;
}

}  // namespace

void placeOverItsWindow(QDialog* dialog) {
  // Owned by no shown window (made without an owner, or by a page not yet in the window), it
  // would open wherever the system puts new windows, outside the app where there is no window
  // manager: it takes the main window as its owner.
  QWidget* owner = dialog->parentWidget() ? dialog->parentWidget()->window() : nullptr;
  if (!owner || !owner->isVisible()) {
    if (QWidget* main = mainWindow(dialog)) {
      dialog->setParent(main, dialog->windowFlags() | Qt::Dialog);
      owner = main;
    }
  }
  QWidget* main = mainWindowOf(owner);
  if (!main || !main->isVisible() || !dialog->isVisible()) return;
  const QRect area = main->frameGeometry();
  const QRect frame = dialog->frameGeometry();
  if (area.contains(frame)) return;
  // As large as the window allows, then moved in by as little as it takes.
  const QSize extra = frame.size() - dialog->size();
  const QSize size = dialog->size().boundedTo(area.size() - extra).expandedTo(dialog->minimumSize());
  if (size != dialog->size()) dialog->resize(size);
  QRect placed(frame.topLeft(), size + extra);
  placed.moveLeft(qBound(area.left(), placed.left(), qMax(area.left(), area.right() + 1 - placed.width())));
  placed.moveTop(qBound(area.top(), placed.top(), qMax(area.top(), area.bottom() + 1 - placed.height())));
  // Larger than the window even so (a fixed size): centred on it.
  if (!area.contains(placed)) placed.moveCenter(area.center());
  dialog->move(placed.topLeft());
}

namespace {

// Keeps a shown dialog inside its main window: after it resizes, and after the window moves or
// resizes. Lives as long as the dialog.
class KeepInside : public QObject {
 public:
  explicit KeepInside(QDialog* dialog) : QObject(dialog), m_dialog(dialog) {
    setObjectName(QStringLiteral("keepInside"));
    dialog->installEventFilter(this);
    follow();
  }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    const QEvent::Type type = event->type();
    if (type == QEvent::Resize || type == QEvent::Show || type == QEvent::Move ||
        (type == QEvent::ParentChange && watched == m_dialog)) {
      // After the event has done its work (a move inside a move would fight it).
      QTimer::singleShot(0, this, [this] {
        follow();
        if (m_dialog && m_dialog->isVisible()) placeOverItsWindow(m_dialog);
      });
    }
    return false;
  }

 private:
  // Watches the window the dialog must stay in.
  void follow() {
    QWidget* main = m_dialog ? mainWindowOf(m_dialog->parentWidget()) : nullptr;
    if (main == m_main) return;
    if (m_main) m_main->removeEventFilter(this);
    m_main = main;
    if (m_main) m_main->installEventFilter(this);
  }

  QPointer<QDialog> m_dialog;
  QPointer<QWidget> m_main;
};

}  // namespace

void openInsideWindow(QDialog* dialog) {
  placeOverItsWindow(dialog);
  if (!dialog->findChild<QObject*>(QStringLiteral("keepInside"), Qt::FindDirectChildrenOnly)) new KeepInside(dialog);
  dialog->open();
  placeOverItsWindow(dialog);
}

QCoro::Task<int> showDialog(QDialog* dialog) {
  QPointer<QDialog> guard(dialog);
  auto relay = std::make_unique<DialogResultRelay>();
  relay->follow(dialog);
  openInsideWindow(dialog);
  const auto raw = relay.get();
  const int result = co_await qCoro(raw, &DialogResultRelay::finished);
  if (guard) guard->deleteLater();
  co_return result;
}

}  // namespace brivanta::widgets
