/*
 * Draws the set-up checklist and passes the user's choices on to the provider. Data takes one
 * path: the provider's `changed` signal leads to `showState()`, which condenses the provider into
 * a `ChecklistPage`, compares it with the page last built and calls `rebuild()` only on a
 * difference. Button handlers never edit the widgets themselves; they call the provider or
 * `onTask`, and the page follows when the provider reports a change. The screen can be destroyed
 * while `pullToRefresh()` or `confirmFinish()` is suspended, so both hold a `QPointer` to it and
 * test that before touching a member again.
 */
#include "screens/onboarding_checklist_screen.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <QCoroSignal>

#include <cmath>

#include "screens/placeholder_screen.h"
#include "theme/app_icons.h"
#include "theme/app_theme.h"
#include "theme/icon_map.h"
#include "widgets/app_button.h"
#include "widgets/card.h"
#include "widgets/clear_layout.h"
#include "widgets/dialog_host.h"
#include "widgets/outline_shapes.h"
#include "widgets/spinner.h"
#include "widgets/themed_text.h"
#include "theme/screen_colors.h"

namespace brivanta::screens {

using namespace Qt::StringLiterals;
using theme::AppTheme;
using widgets::AppButton;

namespace {

constexpr int kMaxPageWidth = 880;
constexpr int kPullDistance = 48;

using theme::IconMap::iconNameToData;

// A check mark in a filled circle, or a task's glyph on a rounded square.
class Badge : public QWidget {
 public:
  // `glyph` is used only for the square form; callers that ask for a circle pass 0.
  Badge(char32_t glyph, bool circle, QColor fill, QColor ink, int size, QWidget* parent)
      : QWidget(parent), m_glyph(glyph), m_circle(circle), m_fill(fill), m_ink(ink) {
    setFixedSize(size, size);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(m_fill);
    const QRectF r = rect();
    if (m_circle) {
      p.drawEllipse(r);
      // The check mark is drawn, so it does not depend on a glyph of the icon font.
      QPainterPath check;
      // The points are fractions of the badge, so one shape serves both sizes in use: at 36 pixels
      // the stroke runs from (10.1, 18.7) down to (15.8, 24.1) and up to (26.3, 13.0).
      check.moveTo(r.width() * 0.28, r.height() * 0.52);
      check.lineTo(r.width() * 0.44, r.height() * 0.67);
      check.lineTo(r.width() * 0.73, r.height() * 0.36);
      // The stroke grows with the badge, about 2.6 pixels at size 36 and 4 at size 56, and stays
      // at 2 for sizes below 28. The fill brush has to be cleared as well, or `drawPath` would
      // close the open check and fill it as a triangle.
      p.setPen(QPen(m_ink, qMax(2.0, r.width() / 14.0), Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
      p.setBrush(Qt::NoBrush);
      p.drawPath(check);
    } else {
      p.drawRoundedRect(r, 10, 10);
      theme::paintIcon(p, r, m_glyph, m_ink, r.width() * 0.55);
    }
  }

 private:
  char32_t m_glyph;
  bool m_circle;
  QColor m_fill, m_ink;
};

QLabel* tag(const QString& text, QColor colour, QColor background, QWidget* parent) {
  auto style = AppTheme::textTheme().labelSmall.withWeight(700).withSize(10);
  QLabel* label = widgets::pillLabel(text, style, colour, background, parent);
  label->setObjectName(u"taskTag"_s);
  return label;
}

}  // namespace

ChecklistPage ChecklistPage::of(const OnboardingProvider& provider) {
  ChecklistPage page;
  // Splits the tasks in one pass and keeps the provider's order within each list: A done, B
  // pending, C done gives done = A, C and pending = B.
  for (const ResolvedOnboardingTask& t : provider.tasks()) (t.done ? page.done : page.pending).append(t);
  page.allDone = provider.isComplete();
  // The banner and the all-done card exclude each other, whatever `onlyOptionalRemaining()`
  // returns for a finished list.
  page.finishBanner = !page.allDone && provider.onlyOptionalRemaining();
  page.subtitle = page.allDone ? u"Sua conta está pronta para uso."_s
                               : u"Conclua as etapas abaixo para configurar e aproveitar todo o sistema."_s;
  page.countLine = u"%1 de %2 etapas concluídas"_s.arg(provider.doneCount()).arg(provider.totalCount());
  page.progress = provider.progress();
  page.percentText = u"%1%"_s.arg(OnboardingProvider::percent(page.progress));
  return page;
}

// --- ring ----------------------------------------------------------------------------------

ProgressRing::ProgressRing(QWidget* parent) : QWidget(parent) {
  setObjectName(u"progressRing"_s);
  setFixedSize(76, 76);
}

void ProgressRing::setProgress(qreal progress, const QString& text) {
  // Only the arc is clamped, so a value such as 1.2 draws one full turn. The text is shown exactly
  // as the caller passed it.
  m_progress = qBound<qreal>(0, progress, 1);
  m_text = text;
  update();
}

void ProgressRing::paintEvent(QPaintEvent*) {
  const auto& scheme = AppTheme::current(this).scheme;
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  constexpr qreal stroke = 7;
  // A pen paints half its width on either side of the line. Moving the ring in by 3.5 pixels keeps
  // the 7 pixel stroke inside the 76 pixel widget instead of clipped at its edges.
  const QRectF ring = QRectF(rect()).adjusted(stroke / 2, stroke / 2, -stroke / 2, -stroke / 2);
  p.setPen(QPen(scheme.surfaceContainerHighest, stroke, Qt::SolidLine, Qt::RoundCap));
  p.drawEllipse(ring);
  // Zero has to be skipped: the round cap would otherwise leave a dot at the top of an empty ring.
  if (m_progress > 0) {
    p.setPen(QPen(scheme.primary, stroke, Qt::SolidLine, Qt::RoundCap));
    // Qt counts arc angles in sixteenths of a degree, anticlockwise from three o'clock. Starting
    // at 90 * 16 puts the beginning at the top and the negative span runs clockwise: 0.25 gives
    // -1440, a quarter turn ending at three o'clock.
    p.drawArc(ring, 90 * 16, -int(std::lround(m_progress * 360 * 16)));
  }
  p.setPen(scheme.onSurface);
  p.setFont(AppTheme::textTheme().titleMedium.withWeight(700).font());
  p.drawText(rect(), Qt::AlignCenter, m_text);
}

// --- screen --------------------------------------------------------------------------------

OnboardingChecklistScreen::OnboardingChecklistScreen(OnboardingProvider* provider, std::function<void(QString)> onTask,
                                                     QWidget* parent)
    : QWidget(parent), m_provider(provider), m_onTask(std::move(onTask)) {
  setObjectName(u"OnboardingChecklistScreen"_s);
  // Its own page colour: the area around it keeps the colours it was built with.
  setAutoFillBackground(true);
  setFocusPolicy(Qt::StrongFocus);
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  m_stack = new QStackedWidget(this);
  outer->addWidget(m_stack);

  // The order of the two `addWidget` calls on the stack matters: `showState()` selects by index, 0
  // for this progress page and 1 for the checklist.
  m_stack->addWidget(new SpinnerPage(m_stack));

  auto* page = new QWidget(m_stack);
  auto* pageBox = new QVBoxLayout(page);
  pageBox->setContentsMargins(0, 0, 0, 0);
  pageBox->setSpacing(0);
  m_pullIndicator = new QWidget(page);
  m_pullIndicator->setObjectName(u"pullIndicator"_s);
  auto* pullBox = new QHBoxLayout(m_pullIndicator);
  pullBox->setContentsMargins(0, 12, 0, 4);
  pullBox->addWidget(new widgets::Spinner(m_pullIndicator, 24), 0, Qt::AlignCenter);
  m_pullIndicator->hide();
  pageBox->addWidget(m_pullIndicator);
  m_scroll = new QScrollArea(page);
  m_scroll->setObjectName(u"checklistScroll"_s);
  m_scroll->setFrameShape(QFrame::NoFrame);
  m_scroll->setWidgetResizable(true);
  // Always scrollable, even when short, so a pull at the top is always possible.
  m_scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  m_scroll->viewport()->setAutoFillBackground(false);
  // The filter sits on the viewport because the scroll area handles wheel and mouse events there,
  // before this screen would see them.
  m_scroll->viewport()->installEventFilter(this);
  auto* host = new QWidget(m_scroll);
  host->setAutoFillBackground(false);
  auto* centring = new QHBoxLayout(host);
  centring->setContentsMargins(24, 24, 24, 32);
  auto* content = new QWidget(host);
  content->setObjectName(u"checklistContent"_s);
  content->setMaximumWidth(kMaxPageWidth);
  m_column = new QVBoxLayout(content);
  m_column->setContentsMargins(0, 0, 0, 0);
  m_column->setSpacing(12);
  centring->addStretch(1);
  // With stretches of 1, 100 and 1 the content takes nearly the whole width until it reaches
  // `kMaxPageWidth`; beyond that the two side stretches share the rest equally, which centres the
  // column.
  centring->addWidget(content, 100);
  centring->addStretch(1);
  m_scroll->setWidget(host);
  pageBox->addWidget(m_scroll, 1);
  m_stack->addWidget(page);

  // Connected before the first `showState()`, and with `this` as context, so the connection ends
  // with the screen. A null provider is accepted and leaves the progress page showing.
  if (m_provider) connect(m_provider, &OnboardingProvider::changed, this, [this] { showState(); });
  showState();
}

void OnboardingChecklistScreen::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // Showing the screen again, for example after switching away and back, does not start another
  // refresh from here.
  if (m_firstShown) return;
  m_firstShown = true;
  // After the first frame: the page shows what is known while the status is re-read.
  QPointer<OnboardingChecklistScreen> self(this);
  QTimer::singleShot(0, this, [self] {
    if (self && self->isVisible() && self->m_provider) self->m_provider->refresh();
  });
}

// The page's colours come from the theme when drawn: a theme change draws it again.
void OnboardingChecklistScreen::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  // `m_column` is the last of the widget pointers the constructor sets, so testing it keeps a
  // palette event that arrives during construction from reaching a null stack or scroll area.
  // `m_built` must be cleared first: the page data is the same after a theme change, and
  // `showState()` would otherwise return without redrawing.
  if (event->type() == QEvent::PaletteChange && m_column) {
    m_built.reset();
    showState();
  }
}

void OnboardingChecklistScreen::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_F5) {
    // The returned task is dropped on purpose here and in the event filter: a QCoro task starts at
    // once and runs on without an awaiting caller. F5 counts as handled even when the refresh is
    // refused.
    pullToRefresh();
    return;
  }
  QWidget::keyPressEvent(event);
}

bool OnboardingChecklistScreen::eventFilter(QObject* watched, QEvent* event) {
  if (watched == m_scroll->viewport()) {
    // A page that fits without scrolling has equal minimum and maximum, so it always counts as
    // being at the top.
    const bool atTop = m_scroll->verticalScrollBar()->value() == m_scroll->verticalScrollBar()->minimum();
    switch (event->type()) {
      case QEvent::Wheel:
        // A positive delta means scrolling up. One gesture can send many such events;
        // `m_pullRefreshing` makes `pullToRefresh()` ignore the ones that arrive while it is busy.
        if (atTop && static_cast<QWheelEvent*>(event)->angleDelta().y() > 0) pullToRefresh();
        break;
      case QEvent::MouseButtonPress:
        // -1 means that no pull can start from this press, so a drag begun further down the page
        // does not turn into a refresh when it reaches the top.
        m_dragStartY = atTop ? int(static_cast<QMouseEvent*>(event)->position().y()) : -1;
        break;
      case QEvent::MouseMove:
        // A press at y = 20 triggers from y = 69 on, since the distance must exceed 48. Resetting
        // the start before the call limits each press to one refresh, however far the drag goes
        // on.
        if (m_dragStartY >= 0 && static_cast<QMouseEvent*>(event)->position().y() - m_dragStartY > kPullDistance) {
          m_dragStartY = -1;
          pullToRefresh();
        }
        break;
      case QEvent::MouseButtonRelease:
        m_dragStartY = -1;
        break;
      default:
        break;
    }
  }
  // The events seen above are not consumed, so normal scrolling carries on alongside the pull.
  return QWidget::eventFilter(watched, event);
}

QCoro::Task<void> OnboardingChecklistScreen::pullToRefresh() {
  // Not offered before a status was ever read: the page is still the progress indicator.
  if (m_pullRefreshing || !m_provider || !m_provider->loaded()) co_return;
  QPointer<OnboardingChecklistScreen> self(this);
  // Set before the first suspension, so a second call made while this one waits returns at the
  // guard above.
  m_pullRefreshing = true;
  m_pullIndicator->show();
  // A refresh already on its way is the one to wait for (a second one would be dropped).
  if (m_provider->isRefreshing()) {
    // `qCoro` needs a plain object pointer to match the signal's class; a `QPointer` would not fit
    // its parameters.
    const auto raw = m_provider.data();
    co_await qCoro(raw, &OnboardingProvider::refreshFinished);
  } else co_await m_provider->refresh();
  // The screen may have been closed during the wait. Its members, including the flag and the
  // indicator, must not be touched then.
  if (!self) co_return;
  m_pullRefreshing = false;
  m_pullIndicator->hide();
}

QCoro::Task<void> OnboardingChecklistScreen::confirmFinish() {
  QPointer<OnboardingChecklistScreen> self(this);
  auto* dialog = new widgets::AppDialog(u"Ocultar checklist"_s);
  dialog->setObjectName(u"hideChecklistConfirm"_s);
  dialog->setMessage(
      u"A checklist de configuração deixará de aparecer no menu. Você pode continuar usando o sistema normalmente."_s);
  // The number given to each action is the dialog's result: 1 hides, and whatever else comes back
  // leaves the checklist as it is.
  dialog->addAction(u"Cancelar"_s, 2)->setObjectName(u"cancelHide"_s);
  dialog->addAction(u"Ocultar"_s, 1, true)->setObjectName(u"confirmHide"_s);
  const int result = co_await widgets::showAppDialog(this, dialog);
  // `self` has to be tested first, because reading `m_provider` already goes through the screen.
  // The provider is tested again since it too can go away while the dialog is open.
  if (!self || result != 1 || !m_provider) co_return;
  co_await m_provider->finishChecklist();
}

// Every read and write reports a change, most of them with nothing new: rebuilding then would
// take a focused or half-pressed button away from under the user.
void OnboardingChecklistScreen::showState() {
  const bool loaded = m_provider && m_provider->loaded();
  m_stack->setCurrentIndex(loaded ? 1 : 0);
  if (!loaded) return;
  ChecklistPage page = ChecklistPage::of(*m_provider);
  // An empty `m_built` never equals a page, so the first loaded state and a theme change both get
  // past this line.
  if (m_built == page) return;
  rebuild(page);
  // Stored only after `rebuild()`, which still reads `page` by reference.
  m_built = std::move(page);
}

void OnboardingChecklistScreen::rebuild(const ChecklistPage& page) {
  // Read before the column is emptied, because the scroll range shrinks with the content and would
  // pull the value down with it.
  const int scrolled = m_scroll->verticalScrollBar()->value();
  QWidget* content = m_column->parentWidget();
  widgets::clearLayout(m_column);
  m_column->addWidget(header(page, content));
  if (page.allDone) {
    m_column->addWidget(allDoneCard(content));
  } else {
    if (!page.pending.isEmpty()) {
      m_column->addWidget(sectionLabel(u"Etapas pendentes"_s, int(page.pending.size()), content));
      m_column->addWidget(taskGroup(page.pending, content));
    }
    if (page.finishBanner) m_column->addWidget(finishBanner(content));
  }
  // Finished tasks are listed in both cases, below the all-done card as well as below the pending
  // ones.
  if (!page.done.isEmpty()) {
    m_column->addWidget(sectionLabel(u"Concluídas"_s, int(page.done.size()), content));
    m_column->addWidget(taskGroup(page.done, content));
  }
  // Takes up spare height so that the parts stay together at the top of a tall window. It has to
  // be added on each rebuild because the layout was cleared.
  m_column->addStretch(1);
  QPointer<QScrollArea> scroll(m_scroll);
  // Waits one turn of the event loop so the new widgets can be laid out and the scroll range is
  // right. A position beyond the new range, after the list got shorter, is clamped by the scroll
  // bar.
  QTimer::singleShot(0, this, [scroll, scrolled] {
    if (scroll) scroll->verticalScrollBar()->setValue(scrolled);
  });
}

QWidget* OnboardingChecklistScreen::header(const ChecklistPage& page, QWidget* parent) {
  const auto& tt = AppTheme::textTheme();
  const auto& scheme = AppTheme::current(this).scheme;
  auto* card = new widgets::Card(parent);
  card->setObjectName(u"checklistHeader"_s);
  auto* row = new QHBoxLayout(card);
  row->setSpacing(20);
  auto* texts = new QVBoxLayout;
  texts->setSpacing(6);
  texts->addWidget(widgets::themedLabel(u"Configuração da conta"_s, tt.titleLarge.withWeight(700), card));
  auto* subtitle = widgets::themedLabel(page.subtitle, tt.bodyMedium, card, scheme.onSurfaceVariant);
  subtitle->setObjectName(u"checklistSubtitle"_s);
  subtitle->setWordWrap(true);
  texts->addWidget(subtitle);
  auto* count = widgets::themedLabel(page.countLine, tt.labelLarge.withWeight(600), card, scheme.primary);
  count->setObjectName(u"checklistCount"_s);
  texts->addWidget(count);
  row->addLayout(texts, 1);
  auto* ring = new ProgressRing(card);
  ring->setProgress(page.progress, page.percentText);
  row->addWidget(ring, 0, Qt::AlignVCenter);
  return card;
}

QWidget* OnboardingChecklistScreen::sectionLabel(const QString& title, int count, QWidget* parent) {
  const auto& scheme = AppTheme::current(this).scheme;
  auto* row = new QWidget(parent);
  row->setObjectName(u"sectionLabel"_s);
  auto* line = new QHBoxLayout(row);
  line->setContentsMargins(4, 12, 0, 0);
  line->setSpacing(8);
  QFont font = AppTheme::textTheme().labelLarge.withWeight(700).font();
  font.setLetterSpacing(QFont::AbsoluteSpacing, 1);
  auto* label = new QLabel(title.toUpper(), row);
  label->setObjectName(u"sectionTitle"_s);
  label->setFont(font);
  line->addWidget(label);
  auto* pill = widgets::pillLabel(QString::number(count), AppTheme::textTheme().labelSmall.withWeight(700),
                                  scheme.onSecondaryContainer, scheme.secondaryContainer, row);
  pill->setObjectName(u"sectionCount"_s);
  line->addWidget(pill);
  line->addStretch(1);
  return row;
}

QWidget* OnboardingChecklistScreen::taskGroup(const QList<ResolvedOnboardingTask>& tasks, QWidget* parent) {
  const auto& scheme = AppTheme::current(this).scheme;
  auto* group = new widgets::OutlinedBox(scheme.surfaceContainerLowest, scheme.outlineVariant, 14, parent);
  group->setObjectName(u"taskGroup"_s);
  auto* column = new QVBoxLayout(group);
  column->setContentsMargins(1, 1, 1, 1);
  column->setSpacing(0);
  for (int i = 0; i < tasks.size(); ++i) {
    // Dividers go between tiles only: three tasks get two, a single task none.
    if (i > 0) column->addWidget(widgets::themedDivider(group));
    column->addWidget(taskTile(tasks.at(i), group));
  }
  return group;
}

// The tile's form follows from three facts. A pending task has its glyph, a required or optional
// tag, a description and buttons; a done one has a check mark and a struck-out title. Of the done
// ones, `autoDone` tasks carry a tag and the others an undo button.
QWidget* OnboardingChecklistScreen::taskTile(const ResolvedOnboardingTask& resolved, QWidget* parent) {
  const auto& tt = AppTheme::textTheme();
  const auto& scheme = AppTheme::current(this).scheme;
  const OnboardingTask& task = resolved.task;
  const bool required = task.priority == OnboardingPriority::obrigatoria;
  auto* tile = new QWidget(parent);
  tile->setObjectName(u"taskTile"_s);
  tile->setProperty("taskKey", task.key);
  auto* row = new QHBoxLayout(tile);
  row->setContentsMargins(16, 14, 12, 14);
  row->setSpacing(14);
  auto* badge = resolved.done ? new Badge(0, true, scheme.primary, scheme.onPrimary, 36, tile)
                              : new Badge(iconNameToData(task.icon), false, scheme.secondaryContainer,
                                          scheme.onSecondaryContainer, 36, tile);
  row->addWidget(badge, 0, Qt::AlignTop);

  auto* texts = new QVBoxLayout;
  texts->setSpacing(6);
  auto* titleRow = new QHBoxLayout;
  titleRow->setSpacing(8);
  QFont titleFont = tt.bodyLarge.withWeight(700).font();
  titleFont.setStrikeOut(resolved.done);
  auto* title = new QLabel(task.title, tile);
  title->setObjectName(u"taskTitle"_s);
  title->setFont(titleFont);
  if (resolved.done) {
    // Works on a copy of the label's palette and changes just the text role, which keeps the other
    // colours as inherited.
    QPalette pal = title->palette();
    pal.setColor(QPalette::WindowText, scheme.onSurfaceVariant);
    title->setPalette(pal);
  }
  titleRow->addWidget(title);
  if (!resolved.done && required)
    titleRow->addWidget(
        tag(u"Obrigatória"_s, QColor::fromRgba(theme::kAuthErrorColor), QColor::fromRgba(theme::onboarding::kRequiredFill), tile));
  else if (!resolved.done)
    titleRow->addWidget(tag(u"Opcional"_s, scheme.onSurfaceVariant, scheme.surfaceContainerHighest, tile));
  else if (resolved.autoDone)
    titleRow->addWidget(
        tag(u"Detectada"_s, QColor::fromRgba(theme::kConfirmColor), QColor::fromRgba(theme::onboarding::kDetectedFill), tile));
  titleRow->addStretch(1);
  texts->addLayout(titleRow);

  QPointer<OnboardingChecklistScreen> self(this);
  // The handlers hold their own copy of the key. `task` refers into a `ChecklistPage` that a later
  // `showState()` replaces, so capturing the reference would leave it dangling.
  const QString key = task.key;
  if (!resolved.done) {
    auto* description = widgets::themedLabel(task.description, tt.bodySmall, tile, scheme.onSurfaceVariant);
    description->setWordWrap(true);
    texts->addWidget(description);
    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(8);
    auto* run = new AppButton(task.actionLabel, AppButton::Variant::Filled, tile);
    run->setObjectName(u"runTask"_s);
    run->setCompact(true);
    run->setIcon(theme::icons::kArrowForward);
    run->setColors(scheme.onSecondaryContainer, scheme.secondaryContainer);
    connect(run, &QAbstractButton::clicked, this, [self, key] {
      if (self && self->m_onTask) self->m_onTask(key);
    });
    buttons->addWidget(run);
    // Required tasks offer no way to skip, so `dismiss()` is reached from this page only for
    // optional ones.
    if (!required) {
      auto* skip = new AppButton(u"Pular"_s, AppButton::Variant::Text, tile);
      skip->setObjectName(u"skipTask"_s);
      skip->setCompact(true);
      connect(skip, &QAbstractButton::clicked, this, [self, key] {
        if (self && self->m_provider) self->m_provider->dismiss(key);
      });
      buttons->addWidget(skip);
    }
    buttons->addStretch(1);
    texts->addLayout(buttons);
  }
  row->addLayout(texts, 1);

  // Undo calls `uncompleteManually()`, so it is limited to tasks that are done without being
  // `autoDone`.
  if (resolved.done && !resolved.autoDone) {
    auto* undo = new widgets::IconButton(theme::icons::kClose, tile, 18);
    undo->setObjectName(u"undoTask"_s);
    undo->setToolTip(u"Desmarcar"_s);
    undo->setAccessibleName(u"Desmarcar"_s);
    connect(undo, &QAbstractButton::clicked, this, [self, key] {
      if (self && self->m_provider) self->m_provider->uncompleteManually(key);
    });
    row->addWidget(undo, 0, Qt::AlignVCenter);
  }
  return tile;
}

QWidget* OnboardingChecklistScreen::finishBanner(QWidget* parent) {
  const auto& scheme = AppTheme::current(this).scheme;
  auto* banner = new widgets::OutlinedBox(scheme.primaryContainer, QColor(), 14, parent);
  banner->setObjectName(u"finishBanner"_s);
  auto* row = new QHBoxLayout(banner);
  row->setContentsMargins(16, 14, 16, 14);
  row->setSpacing(14);
  auto* icon = theme::decorativeIcon(iconNameToData(u"flag"_s), 24, banner);
  QPalette pal = icon->palette();
  pal.setColor(QPalette::WindowText, scheme.onPrimaryContainer);
  icon->setPalette(pal);
  row->addWidget(icon);
  auto* text = widgets::themedLabel(
      u"O essencial está pronto. As etapas restantes são opcionais — você pode concluir a "
      "checklist quando quiser."_s,
      AppTheme::textTheme().bodyMedium, banner, scheme.onPrimaryContainer);
  text->setWordWrap(true);
  row->addWidget(text, 1);
  auto* finish = new AppButton(u"Concluir"_s, AppButton::Variant::Filled, banner);
  finish->setObjectName(u"finishChecklist"_s);
  QPointer<OnboardingChecklistScreen> self(this);
  // Optional tasks are still open at this point, so the button goes through the confirmation
  // dialog. The button of the all-done card calls `finishChecklist()` directly.
  connect(finish, &QAbstractButton::clicked, this, [self] {
    if (self) self->confirmFinish();
  });
  row->addWidget(finish);
  return banner;
}

QWidget* OnboardingChecklistScreen::allDoneCard(QWidget* parent) {
  const auto& tt = AppTheme::textTheme();
  const auto& scheme = AppTheme::current(this).scheme;
  auto* card = new widgets::Card(parent);
  card->setObjectName(u"allDoneCard"_s);
  auto* column = new QVBoxLayout(card);
  column->setSpacing(10);
  column->addWidget(new Badge(0, true, scheme.primary, scheme.onPrimary, 56, card), 0, Qt::AlignHCenter);
  auto* title = widgets::themedLabel(u"Configuração concluída"_s, tt.titleLarge.withWeight(700), card);
  title->setAlignment(Qt::AlignCenter);
  column->addWidget(title);
  auto* text = widgets::themedLabel(u"Você completou todas as etapas de configuração do seu espaço de trabalho."_s,
                                    tt.bodyMedium, card, scheme.onSurfaceVariant);
  text->setAlignment(Qt::AlignCenter);
  text->setWordWrap(true);
  column->addWidget(text);
  auto* hide = new AppButton(u"Ocultar checklist"_s, AppButton::Variant::Filled, card);
  hide->setObjectName(u"hideChecklist"_s);
  QPointer<OnboardingChecklistScreen> self(this);
  connect(hide, &QAbstractButton::clicked, this, [self] {
    if (self && self->m_provider) self->m_provider->finishChecklist();
  });
  column->addWidget(hide, 0, Qt::AlignHCenter);
  return card;
}

}  // namespace brivanta::screens
