/*
 * Shows a support page with two tabs, a form that files a ticket and a list of the user's tickets.
 * The data lives in SupportScreenState: clicks call into it, and its changed signal leads to
 * refresh(), which redraws the chips, banners, submit button and ticket list from it. The typed
 * title and description stay in their widgets until submit() checks them and hands them over.
 * refresh() uses the form's widgets without null checks, so the form must be built before the
 * first call. A palette change takes the same path.
 */
#include "screens/help/support_screen.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QTabBar>
#include <QVBoxLayout>

#include "screens/help/help_labels.h"
#include "screens/help/support_screen_state.h"
#include "services/app_services.h"
#include "services/workflows/jira_service.h"
#include "theme/app_icons.h"
#include "theme/app_theme.h"
#include "theme/help_colors.h"
#include "widgets/app_button.h"
#include "widgets/flow_layout.h"
#include "widgets/retry_panel.h"
#include "widgets/spinner.h"

namespace brivanta::screens {

using namespace Qt::StringLiterals;
using theme::AppTheme;
using theme::ThemeData;

namespace {

using help::glyph;
using help::iconLabel;
using help::textLabel;

// A rounded box painted with a fill and a border.
class Box : public QWidget {
 public:
  Box(QColor fill, QColor border, qreal radius, QWidget* parent)
      : QWidget(parent), m_fill(fill), m_border(border), m_radius(radius) {}

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // An invalid border colour, such as the QColor() the ticket list gives its emoji tiles, means
    // no outline.
    p.setPen(m_border.isValid() ? QPen(m_border, 1) : Qt::NoPen);
    p.setBrush(m_fill);
    // A pen one pixel wide is centred on its path, so on the bare edge half of it would be
    // clipped. For a 36 by 36 tile the path runs from 0.5 to 35.5, and the outline fills the
    // outermost pixels exactly.
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), m_radius, m_radius);
  }

 private:
  QColor m_fill, m_border;
  qreal m_radius;
};

// Makes an icon and a wrapping text in a tinted box owned by `parent`. The text's object name
// derives from the box's: "supportErrorBanner" gives "supportErrorBannerText". The accent is
// adjusted by legibleOn() for the icon, while the text keeps the theme's ordinary surface colour.
QWidget* banner(const QString& text, const QColor& accent, const QColor& background, char32_t icon,
                const ThemeData& theme, QWidget* parent, const QString& name) {
  auto* box = new Box(background, AppTheme::withOpacity(accent, 0.4), 12, parent);
  box->setObjectName(name);
  auto* row = new QHBoxLayout(box);
  row->setContentsMargins(12, 12, 12, 12);
  row->setSpacing(8);
  row->addWidget(iconLabel(icon, 18, theme::legibleOn(accent, theme), box), 0, Qt::AlignTop);
  auto* label = textLabel(text, AppTheme::textTheme().bodySmall, theme.scheme.onSurface, box);
  label->setObjectName(name + u"Text"_s);
  label->setWordWrap(true);
  // The stretch gives the text the width the icon leaves, which the word wrap needs.
  row->addWidget(label, 1);
  return box;
}

}  // namespace

SupportScreen::SupportScreen(AppServices* services, Args args, QWidget* parent)
    : QWidget(parent),
      m_state(new SupportScreenState(
          std::shared_ptr<JiraService>(AppServices::create<JiraService>(services, args.settingsFile)), args.workspaceId,
          this)) {
  setObjectName(u"SupportScreen"_s);
  // A plain child widget paints no background of its own; without this, what lies beneath would
  // show through.
  setAutoFillBackground(true);
  const auto& text = AppTheme::textTheme();
  const auto& s = AppTheme::current(this).scheme;
  auto* root = new QVBoxLayout(this);
  root->setContentsMargins(0, 0, 0, 0);
  root->setSpacing(0);

  auto* header = new QWidget(this);
  auto* hcol = new QVBoxLayout(header);
  hcol->setContentsMargins(32, 32, 32, 0);
  hcol->setSpacing(0);
  auto* titleRow = new QHBoxLayout;
  titleRow->setSpacing(12);
  if (args.showBackButton) {
    auto* back = new widgets::AppButton(u"Voltar"_s, widgets::AppButton::Variant::Text, header);
    back->setIcon(theme::icons::kArrowBack);
    // Captures a copy of the callback, because `args` ends with the constructor. Calling an empty
    // std::function throws, hence the test.
    connect(back, &QAbstractButton::clicked, this, [cb = args.onBack] {
      if (cb) cb();
    });
    titleRow->addWidget(back);
  }
  titleRow->addWidget(iconLabel(glyph("support_agent"), 22, s.primary, header));
  titleRow->addWidget(textLabel(u"Suporte"_s, text.headlineSmall.withWeight(700), s.onSurface, header));
  titleRow->addStretch(1);
  hcol->addLayout(titleRow);
  hcol->addSpacing(8);
  hcol->addWidget(textLabel(u"Abra um ticket ou acompanhe os seus chamados abertos."_s, text.bodyMedium,
                            s.onSurfaceVariant, header));
  hcol->addSpacing(24);
  m_tabs = new QTabBar(header);
  m_tabs->setObjectName(u"supportTabs"_s);
  m_tabs->addTab(u"Novo chamado"_s);
  m_tabs->addTab(u"Meus chamados"_s);
  m_tabs->setDrawBase(false);
  m_tabs->setExpanding(false);
  hcol->addWidget(m_tabs, 0, Qt::AlignLeft);
  root->addWidget(header);
  auto* divider = new QWidget(this);
  divider->setFixedHeight(1);
  divider->setAutoFillBackground(true);
  QPalette dp = divider->palette();
  // The divider is an empty widget one pixel high; auto-fill paints it with the Window role, so
  // that is the role to colour.
  dp.setColor(QPalette::Window, s.outlineVariant);
  divider->setPalette(dp);
  root->addWidget(divider);

  m_pages = new QStackedWidget(this);
  auto* form = new QScrollArea(m_pages);
  form->setObjectName(u"supportNewTicket"_s);
  form->setFrameShape(QFrame::NoFrame);
  // Lets the form follow the width of the view, so that the chips wrap to it instead of keeping a
  // fixed width.
  form->setWidgetResizable(true);
  // Needs no parent here, as setWidget() takes ownership.
  auto* formPage = new QWidget;
  buildNewTicketTab(formPage);
  form->setWidget(formPage);
  m_pages->addWidget(form);
  m_ticketsPage = new QScrollArea(m_pages);
  m_ticketsPage->setObjectName(u"supportTickets"_s);
  m_ticketsPage->setFrameShape(QFrame::NoFrame);
  m_ticketsPage->setWidgetResizable(true);
  m_pages->addWidget(m_ticketsPage);
  root->addWidget(m_pages, 1);
  // The tab index is used directly as the page index, so tabs and pages must be added in the same
  // order: 0 is the form, 1 the ticket list.
  connect(m_tabs, &QTabBar::currentChanged, m_pages, &QStackedWidget::setCurrentIndex);

  if (args.initialDescription) m_description->setPlainText(*args.initialDescription);
  connect(m_state, &SupportScreenState::changed, this, &SupportScreen::refresh);
  // The form is emptied on this signal and not in submit(), so a failed submission leaves the
  // typed text in place. Selecting tab 1 also switches the page, through the connection above.
  connect(m_state, &SupportScreenState::ticketCreated, this, [this] {
    m_title->clear();
    m_description->clear();
    m_tabs->setCurrentIndex(1);
  });
  // The first refresh() gives the chips, placeholders and list their content. Loading starts after
  // the signals are connected, so that its changes reach the page.
  refresh();
  m_state->loadTickets();
}

SupportScreen::~SupportScreen() = default;

void SupportScreen::setWorkspaceId(std::optional<QString> id) { m_state->setWorkspaceId(std::move(id)); }

// Builds the form once. What depends on the state, such as the selected chip, the placeholders and
// the banners, is left for refresh() to fill in.
void SupportScreen::buildNewTicketTab(QWidget* page) {
  const auto& text = AppTheme::textTheme();
  const auto& s = AppTheme::current(this).scheme;
  auto* outer = new QHBoxLayout(page);
  outer->setContentsMargins(32, 32, 32, 32);
  auto* column = new QWidget(page);
  // Together with the 1:100:1 stretches this centres the form. Of 1000 available pixels the column
  // takes its 640 and each side gets about 180; of 510 it takes about 500, so a narrow window
  // loses little to the sides.
  column->setMaximumWidth(640);
  column->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
  outer->addStretch(1);
  outer->addWidget(column, 100, Qt::AlignTop);
  outer->addStretch(1);
  auto* col = new QVBoxLayout(column);
  col->setContentsMargins(0, 0, 0, 0);
  col->setSpacing(0);
  const auto heading = [&](const QString& t) { col->addWidget(textLabel(t, text.labelLarge.withWeight(600), s.onSurface, column)); };
  heading(u"Tipo de chamado"_s);
  col->addSpacing(12);
  m_chips = new QWidget(column);
  m_chips->setObjectName(u"supportTypeChips"_s);
  auto* flow = new widgets::FlowLayout(m_chips, 8, 8);
  flow->setContentsMargins(0, 0, 0, 0);
  for (SupportTicketType type : support::allTypes()) {
    auto* chip = new QPushButton(support::typeEmoji(type) + u"  "_s + support::typeLabel(type), m_chips);
    // refreshChips() finds the selected chip by comparing this name, so prefix and type name must
    // be changed in both places together.
    chip->setObjectName(u"supportChip:"_s + support::typeName(type));
    chip->setCheckable(true);
    // Read by its words, not its emoji.
    chip->setAccessibleName(support::typeLabel(type));
    chip->setCursor(Qt::PointingHandCursor);
    // Uses clicked, which setChecked() does not emit, so refreshChips() can set the marks without
    // selecting a type again.
    connect(chip, &QPushButton::clicked, this, [this, type] { m_state->selectType(type); });
    flow->addWidget(chip);
  }
  col->addWidget(m_chips);
  col->addSpacing(24);
  heading(u"Título"_s);
  col->addSpacing(8);
  m_title = new QLineEdit(column);
  m_title->setObjectName(u"supportTitle"_s);
  // The line edit stops the title at the limit while typing. QPlainTextEdit has no such limit, so
  // submit() cuts the description instead.
  m_title->setMaxLength(JiraService::kSummaryLimit);
  // Named by its heading; the example the placeholder gives, which changes with the kind, is
  // its description.
  m_title->setAccessibleName(u"Título"_s);
  col->addWidget(m_title);
  m_titleError = textLabel(QString(), text.bodySmall, s.error, column);
  m_titleError->setObjectName(u"supportTitleError"_s);
  // A hidden label takes no room in the layout, so the gap under the field opens only with a
  // message.
  m_titleError->hide();
  col->addWidget(m_titleError);
  col->addSpacing(20);
  heading(u"Descrição"_s);
  col->addSpacing(8);
  m_description = new QPlainTextEdit(column);
  m_description->setObjectName(u"supportDescription"_s);
  m_description->setAccessibleName(u"Descrição"_s);
  // Six lines of text and 16 pixels for the frame and margins: a line spacing of 20 gives 136.
  // Longer text scrolls inside the field.
  m_description->setFixedHeight(QFontMetrics(m_description->font()).lineSpacing() * 6 + 16);
  col->addWidget(m_description);
  m_descriptionError = textLabel(QString(), text.bodySmall, s.error, column);
  m_descriptionError->setObjectName(u"supportDescriptionError"_s);
  m_descriptionError->hide();
  col->addWidget(m_descriptionError);
  col->addSpacing(28);
  // Holds the place of the banners above the button. Each banner brings its own spacing below it,
  // so the empty container adds no gap.
  m_banners = new QWidget(column);
  auto* bcol = new QVBoxLayout(m_banners);
  bcol->setContentsMargins(0, 0, 0, 0);
  bcol->setSpacing(0);
  col->addWidget(m_banners);
  m_submit = new widgets::AppButton(u"Enviar chamado"_s, widgets::AppButton::Variant::Filled, column);
  m_submit->setObjectName(u"supportSubmit"_s);
  m_submit->setFixedHeight(48);
  m_submit->setIcon(glyph("send"));
  connect(m_submit, &QAbstractButton::clicked, this, &SupportScreen::submit);
  col->addWidget(m_submit);
  col->addStretch(1);
}

// Shows the messages of both fields before it gives up, so the user sees both mistakes in one go.
// An empty message means the field is valid, and it also hides the message of an earlier attempt.
void SupportScreen::submit() {
  // refresh() disables the button during a submission, but this method is public and can be called
  // without it.
  if (m_state->submitting()) return;
  const QString titleMessage = SupportScreenState::titleError(m_title->text());
  const QString descriptionMessage = SupportScreenState::descriptionError(m_description->toPlainText());
  m_titleError->setText(titleMessage);
  m_titleError->setVisible(!titleMessage.isEmpty());
  m_descriptionError->setText(descriptionMessage);
  m_descriptionError->setVisible(!descriptionMessage.isEmpty());
  if (!titleMessage.isEmpty() || !descriptionMessage.isEmpty()) return;
  const QString title = m_title->text();
  // left() returns a shorter text whole, so just what exceeds the limit is dropped.
  const QString description = m_description->toPlainText().left(JiraService::kDescriptionLimit);
  m_state->submit(title, description);
}

// Sets the mark, font and colours of the chips from the state's selected type, so the previous
// chip loses its look in the same pass as the new one gains it.
void SupportScreen::refreshChips() {
  const ThemeData& t = AppTheme::current(this);
  const auto& s = t.scheme;
  // A theme may leave the container colour unset; the primary colour then fills the selected chip.
  const QColor selectedFill = s.primaryContainer.isValid() ? s.primaryContainer : s.primary;
  for (QPushButton* chip : m_chips->findChildren<QPushButton*>()) {
    const bool selected = chip->objectName() == u"supportChip:"_s + support::typeName(m_state->selectedType());
    chip->setChecked(selected);
    QFont f = AppTheme::textTheme().bodySmall.font();
    f.setWeight(selected ? QFont::DemiBold : QFont::Normal);
    chip->setFont(f);
    QPalette p = chip->palette();
    p.setColor(QPalette::Button, selected ? selectedFill : s.surfaceContainerLow);
    p.setColor(QPalette::ButtonText, selected ? s.onPrimaryContainer : s.onSurfaceVariant);
    chip->setPalette(p);
  }
  m_title->setPlaceholderText(SupportScreenState::titleHint(m_state->selectedType()));
  m_description->setPlaceholderText(SupportScreenState::descriptionHint(m_state->selectedType()));
  // Copies the placeholders, so it must follow the two lines that set them for the selected type.
  m_title->setAccessibleDescription(m_title->placeholderText());
  m_description->setAccessibleDescription(m_description->placeholderText());
}

// Replaces the banners by those the state asks for now. Error and success are tested separately,
// and neither leaves the container empty.
void SupportScreen::refreshBanners() {
  const ThemeData& t = AppTheme::current(this);
  // Direct children only: each banner deletes its own icon and text, and a list that held those as
  // well would delete them twice.
  qDeleteAll(m_banners->findChildren<QWidget*>(Qt::FindDirectChildrenOnly));
  // The cast holds because buildNewTicketTab() gives the container a QVBoxLayout.
  auto* col = static_cast<QVBoxLayout*>(m_banners->layout());
  if (const auto& error = m_state->submitError()) {
    // A dark theme gets the accent at 12% opacity as background, so that the light text stays
    // readable; a light theme has a background colour of its own.
    col->addWidget(banner(*error, QColor::fromRgba(theme::help::kErrorAccent),
                          t.isDark() ? AppTheme::withOpacity(QColor::fromRgba(theme::help::kErrorAccent), 0.12)
                                     : QColor::fromRgba(theme::help::kErrorBackground),
                          glyph("error"), t, m_banners, u"supportErrorBanner"_s));
    col->addSpacing(16);
  }
  if (const auto& success = m_state->submitSuccess()) {
    col->addWidget(banner(*success, QColor::fromRgba(theme::help::kSuccessAccent),
                          t.isDark() ? AppTheme::withOpacity(QColor::fromRgba(theme::help::kSuccessAccent), 0.12)
                                     : QColor::fromRgba(theme::help::kSuccessBackground),
                          glyph("check_circle"), t, m_banners, u"supportSuccessBanner"_s));
    col->addSpacing(16);
  }
  // Made while the page may be on screen: shown explicitly.
  for (QWidget* w : m_banners->findChildren<QWidget*>()) w->show();
}

void SupportScreen::refresh() {
  refreshChips();
  // Rebuilding the banners removes the spacers of the previous ones too.
  while (m_banners->layout()->count() > 0) delete m_banners->layout()->takeAt(0);
  // Deleting a layout item, as the loop above does, leaves its widget alive; the widgets
  // themselves are deleted in this call. Left in place, the 16-pixel spacers would add up with
  // each refresh that shows a banner.
  refreshBanners();
  m_submit->setEnabled(!m_state->submitting());
  m_submit->setBusy(m_state->submitting());
  m_submit->setText(m_state->submitting() ? u"Enviando..."_s : u"Enviar chamado"_s);
  rebuildTickets();
}

// Builds a whole new page from the state and puts it in place of the old one. The order of the
// cases matters: loading hides the result of an earlier load, and an error is tested before the
// empty list, so a failed load does not read as "no tickets".
void SupportScreen::rebuildTickets() {
  const ThemeData& t = AppTheme::current(this);
  const auto& s = t.scheme;
  const auto& text = AppTheme::textTheme();
  // Has no parent until setWidget() takes it at the end.
  auto* page = new QWidget;
  auto* col = new QVBoxLayout(page);
  if (m_state->loadingTickets()) {
    // Equal stretches above and below keep the spinner in the middle of the page's height.
    col->addStretch(1);
    auto* spinner = new widgets::Spinner(page, 32);
    spinner->setObjectName(u"supportLoading"_s);
    col->addWidget(spinner, 0, Qt::AlignHCenter);
    col->addStretch(1);
  } else if (const auto& error = m_state->ticketsError()) {
    // The panel brings its own margins of 32, so those of the layout are removed to avoid adding
    // to them.
    col->setContentsMargins(0, 0, 0, 0);
    widgets::RetryPanel::Look look;
    look.glyph = theme::icons::kError;
    look.glyphSize = 48;
    look.glyphColour = s.error;
    look.margins = QMargins(32, 32, 32, 32);
    look.gap = 16;
    auto* panel = new widgets::RetryPanel(page, look);
    // Any markup in an error message is shown as text instead of being interpreted.
    panel->message()->setTextFormat(Qt::PlainText);
    panel->setMessageStyle(text.bodyMedium.font(), s.onSurfaceVariant);
    panel->setMessage(*error);
    panel->message()->setObjectName(u"supportTicketsError"_s);
    panel->button()->setObjectName(u"supportRetry"_s);
    connect(panel, &widgets::RetryPanel::retryRequested, this, [this] { m_state->loadTickets(); });
    col->addWidget(panel);
  } else if (m_state->tickets().isEmpty()) {
    col->addStretch(1);
    col->addWidget(iconLabel(glyph("inventory"), 64, s.outlineVariant, page), 0, Qt::AlignHCenter);
    col->addSpacing(16);
    auto* empty = textLabel(u"Nenhum chamado aberto"_s, text.titleMedium, s.onSurfaceVariant, page);
    empty->setObjectName(u"supportNoTickets"_s);
    col->addWidget(empty, 0, Qt::AlignHCenter);
    col->addSpacing(8);
    col->addWidget(textLabel(u"Abra um chamado na aba \"Novo chamado\"."_s, text.bodyMedium, s.onSurfaceVariant, page), 0,
                   Qt::AlignHCenter);
    col->addStretch(1);
  } else {
    col->setContentsMargins(24, 24, 24, 24);
    col->setSpacing(8);
    // Unlike an error, a warning stands above the tickets and does not replace them.
    if (const auto& warning = m_state->ticketsWarning()) {
      // A scheme without a tertiary colour falls back to its secondary one.
      const QColor accent = s.tertiary.isValid() ? s.tertiary : s.secondary;
      col->addWidget(banner(*warning, accent, s.tertiaryContainer, theme::icons::kWarning, t, page,
                            u"supportWarningBanner"_s));
    }
    for (const SupportTicket& ticket : m_state->tickets()) {
      auto* card = new Box(t.components.cardFill.isValid() ? t.components.cardFill : s.surfaceContainerLow,
                           s.outlineVariant, 12, page);
      card->setObjectName(u"supportTicket:"_s + ticket.key);
      auto* row = new QHBoxLayout(card);
      row->setContentsMargins(16, 16, 16, 16);
      row->setSpacing(12);
      auto* tile = new Box(s.surfaceContainerHigh.isValid() ? s.surfaceContainerHigh : s.surface, QColor(), 12, card);
      tile->setFixedSize(36, 36);
      auto* tl = new QHBoxLayout(tile);
      tl->setContentsMargins(0, 0, 0, 0);
      auto* emoji = new QLabel(support::typeEmoji(ticket.type), tile);
      QFont ef = emoji->font();
      // Sized in pixels because the tile is too: 16 in a tile of 36 leaves about 10 on each side,
      // whatever the font's point size.
      ef.setPixelSize(16);
      emoji->setFont(ef);
      emoji->setAlignment(Qt::AlignCenter);
      tl->addWidget(emoji);
      row->addWidget(tile, 0, Qt::AlignTop);
      auto* info = new QVBoxLayout;
      info->setSpacing(4);
      auto* top = new QHBoxLayout;
      top->setSpacing(8);
      top->addWidget(textLabel(ticket.key, text.labelSmall.withWeight(700), s.primary, card));
      // The group is both the text of the badge and the key to its tones, so wording and colour
      // cannot disagree.
      const QString group = SupportScreenState::groupedStatus(ticket.status);
      const theme::help::BadgeTones& tones = SupportScreenState::statusTones(group);
      const QColor colour = QColor::fromRgba(t.isDark() ? tones.darkText : tones.lightText);
      // In a dark theme the fill is the text colour thinned to the group's own tint; in a light
      // one it is a separate opaque colour. The border is the text colour at 40% in both.
      const QColor fill = t.isDark() ? AppTheme::withOpacity(colour, tones.darkTint) : QColor::fromRgba(tones.lightFill);
      auto* badge = new Box(fill, AppTheme::withOpacity(colour, 0.4), 8, card);
      badge->setObjectName(u"supportStatus"_s);
      auto* bl = new QHBoxLayout(badge);
      bl->setContentsMargins(8, 2, 8, 2);
      auto* bt = textLabel(group, text.labelSmall.withSize(11).withWeight(600), colour, badge);
      bt->setObjectName(u"supportStatusText"_s);
      bl->addWidget(bt);
      top->addWidget(badge);
      top->addStretch(1);
      info->addLayout(top);
      auto* summary = textLabel(ticket.summary, text.bodyMedium.withWeight(500), s.onSurface, card);
      summary->setWordWrap(true);
      // Room for two lines and 2 spare pixels: a line spacing of 20 gives 42. A longer summary is
      // cut off there, which keeps the cards at a similar height.
      summary->setMaximumHeight(QFontMetrics(summary->font()).lineSpacing() * 2 + 2);
      info->addWidget(summary);
      info->addWidget(textLabel(SupportScreenState::formatDate(ticket.createdAt), text.bodySmall, s.onSurfaceVariant, card));
      row->addLayout(info, 1);
      col->addWidget(card);
    }
    // Takes up the spare height; without it a short list would be spread over the whole view.
    col->addStretch(1);
  }
  // The scroll area takes ownership of the new page and deletes the one it held, along with its
  // cards.
  m_ticketsPage->setWidget(page);
}

// Colours are read from the theme when chips, banners and cards are drawn up, and then stay stored
// in them, so a new palette calls for a refresh.
void SupportScreen::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  // refresh() sets palettes and creates widgets itself. The flag keeps a palette change that
  // reaches this widget meanwhile from starting another refresh inside the first.
  if (event->type() == QEvent::PaletteChange && !m_rebuilding) {
    m_rebuilding = true;
    refresh();
    m_rebuilding = false;
  }
}

}  // namespace brivanta::screens
