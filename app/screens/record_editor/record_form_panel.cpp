/*
 * Lays out the form of one record and keeps its inputs, summary and action bars in step with the
 * form model. The constructor builds the fixed frame and connects the signals; rebuild() deletes
 * and remakes the content in the order formEntries() gives. Inputs write to the model, whose
 * change signals refresh the summary and run the updater kept in m_extras for that key. The maps
 * of inputs, errors, updaters and reporters describe the current content and are emptied together
 * before it goes. Resizes, shows and late layout changes lead to placeSummary(), which measures
 * the room and places the bars.
 */
#include "screens/record_editor/record_form_panel.h"

#include <QApplication>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>

#include "screens/record_editor/checkout_summary.h"
#include "screens/record_editor/form_inputs.h"
#include "screens/record_editor/money_line_edit.h"
#include "screens/record_editor/neighbour_inputs.h"
#include "screens/record_editor/record_action_bars.h"
#include "screens/record_editor/record_form_dialogs.h"
#include "screens/record_editor/record_form_logic.h"
#include "screens/record_editor/record_form_model.h"
#include "screens/record_editor/record_image_field.h"
#include "screens/record_editor/record_instance_screen_state.h"
#include "screens/record_editor/stock_block.h"
#include "services/link_opener.h"
#include "services/notification_service.h"
#include "services/record_editor/record_editor_service.h"
#include "services/records/record_image_service.h"
#include "theme/app_icons.h"
#include "theme/app_theme.h"
#include "theme/icon_map.h"
#include "theme/icons.h"
#include "utils/clock.h"
#include "utils/money.h"
#include "utils/money_ops.h"
#include "widgets/accessibility.h"
#include "widgets/app_button.h"
#include "widgets/input_field.h"
#include "widgets/bottom_sheet.h"
#include "widgets/mask_binder.h"
#include "widgets/notification_container.h"
#include "widgets/number_field.h"
#include "widgets/time_picker.h"
#include "widgets/toggles.h"

namespace brivanta::record_editor {

using theme::AppTheme;
using widgets::AppButton;

namespace {

constexpr char32_t kCalculatorGlyph = theme::icons::kMoney;  // attach_money
constexpr char32_t kFeeGlyph = theme::icons::kPercent;
constexpr char32_t kOpenInNew = theme::icons::kLink;
constexpr char32_t kScheduleGlyph = theme::icons::kSchedule;
constexpr char32_t kTagGlyph = theme::icons::kLabel;
constexpr int kMaxFormWidth = 680;            // the form's column in a wide window

// The button shows an icon and no caption, so its tooltip is also given to screen readers as its
// name.
AppButton* iconButton(char32_t glyph, const QString& tooltip, QWidget* parent, const QString& name) {
  auto* button = new AppButton(QString(), AppButton::Variant::Outlined, parent);
  button->setObjectName(name);
  button->setIcon(glyph);
  button->setToolTip(tooltip);
  button->setAccessibleName(tooltip);
  button->setFixedHeight(44);
  return button;
}

// Two toggles side by side in one bordered box.
QWidget* toggleBox(QWidget* parent, QList<AppButton*> buttons) {
  auto* box = new QWidget(parent);
  box->setObjectName(QStringLiteral("toggleBox"));
  box->setAttribute(Qt::WA_StyledBackground, true);
  // The selector names the box's object, so the border does not spread to the buttons inside it.
  box->setStyleSheet(QStringLiteral("#toggleBox { border: 1px solid %1; border-radius: 8px; }")
                         .arg(AppTheme::current(parent).scheme.outline.name(QColor::HexArgb)));
  box->setFixedHeight(44);
  auto* layout = new QHBoxLayout(box);
  layout->setContentsMargins(2, 2, 2, 2);
  layout->setSpacing(2);
  // The buttons come in with whatever parent they were made with; from here the box owns them and
  // they go when it goes.
  for (AppButton* b : buttons) {
    b->setParent(box);
    b->setCompact(true);
    layout->addWidget(b);
  }
  return box;
}

// The buttons are not checkable. Which one is on is kept in the form, and the fill only shows it,
// so an updater has to call this after each change of mode.
void highlight(AppButton* button, bool on) {
  button->setVariant(on ? AppButton::Variant::Filled : AppButton::Variant::Text);
}

// A line naming what is linked to an input, with a close button that removes the link.
QWidget* linkLine(QWidget* parent, const QString& name, QLabel** text, const QString& closeTip,
                  std::function<void()> onClose) {
  // The label is handed back through `text`, because the name it shows is not known yet: the
  // caller's updater fills it in and shows or hides the whole line.
  auto* line = new QWidget(parent);
  line->setObjectName(name);
  auto* row = new QHBoxLayout(line);
  row->setContentsMargins(8, 4, 4, 4);
  *text = new QLabel(line);
  row->addWidget(*text, 1);
  auto* close = new AppButton(QString(), AppButton::Variant::Text, line);
  close->setIcon(theme::icons::kClose);
  close->setToolTip(closeTip);
  close->setCompact(true);
  // With the line as the connection's context, the handler is dropped together with the line when
  // the form is rebuilt.
  QObject::connect(close, &QAbstractButton::clicked, line, std::move(onClose));
  row->addWidget(close);
  return line;
}

QLabel* suffixLabel(const QString& text, QWidget* parent) {
  auto* label = new QLabel(text, parent);
  // "%" and "R$" sit on two pages of the same stack; the shared minimum keeps a narrower text from
  // giving its input a different width.
  label->setMinimumWidth(22);
  return label;
}

}  // namespace

// Turns the type's stored order into the list of entries to build. Ids in the order that match
// nothing here, such as a deleted field or a block this type does not have, are skipped, and
// whatever the order does not name is added at the end. With plain fields 5 and 7 and the order 7,
// 99, 7 the result is 7 and then 5, followed by the address and stock blocks if they apply.
QList<FormEntry> formEntries(const RecordTypeInfo& info) {
  QList<FormEntry> entries;
  if (!info.tags.isEmpty()) entries.append(FormEntry{FormEntry::Kind::TagSelector, 0, {}});
  QList<qint64> others, address;
  // Address fields are kept out of `others`, so the id of a single address field in the stored
  // order places nothing; the whole group moves as one under kAddressBlockOrderId.
  for (const CustomField& f : info.fields) (isAddressFieldName(f.name) ? address : others) << f.id;
  // A document gets no stock block, even when its type keeps stock.
  const bool stock = info.type.hasStock && !info.isDocument();
  const FormEntry addressEntry{FormEntry::Kind::AddressBlock, kAddressBlockOrderId, address};
  const FormEntry stockEntry{FormEntry::Kind::StockBlock, kStockBlockOrderId, {}};
  // Without a stored order the blocks come first, stock before address. With one, blocks it does
  // not name go last instead, address before stock.
  if (info.type.fieldOrder.isEmpty()) {
    if (stock) entries << stockEntry;
    if (!address.isEmpty()) entries << addressEntry;
    for (qint64 id : others) entries << FormEntry{FormEntry::Kind::Field, id, {}};
    return entries;
  }
  QList<qint64> placed;
  for (qint64 id : info.type.fieldOrder) {
    // An id that appears twice counts at its first place. A second entry would build two inputs
    // under one key, and the later would replace the earlier in the panel's maps.
    if (placed.contains(id)) continue;
    if (id == kAddressBlockOrderId && !address.isEmpty()) entries << addressEntry;
    else if (id == kStockBlockOrderId && stock) entries << stockEntry;
    else if (others.contains(id)) entries << FormEntry{FormEntry::Kind::Field, id, {}};
    else continue;
    placed << id;
  }
  // Fields the stored order does not know follow in the type's own order, so an incomplete order
  // cannot hide an input.
  for (qint64 id : others)
    if (!placed.contains(id)) entries << FormEntry{FormEntry::Kind::Field, id, {}};
  if (!address.isEmpty() && !placed.contains(kAddressBlockOrderId)) entries << addressEntry;
  if (stock && !placed.contains(kStockBlockOrderId)) entries << stockEntry;
  return entries;
}

// Returns a reference to one function shared by all panels in the process: assigning to it changes
// how openLink() opens links everywhere.
std::function<QCoro::Task<bool>(QUrl)>& RecordFormPanel::linkLauncher() {
  static std::function<QCoro::Task<bool>(QUrl)> launcher = [](QUrl url) { return LinkOpener::open(std::move(url)); };
  return launcher;
}

// Sets up what stays for the panel's lifetime: the scroll area, the places the summary can take,
// the bars and the signal connections. No input is made here; they come with rebuild().
RecordFormPanel::RecordFormPanel(RecordInstanceScreenState* state, QWidget* parent)
    : QWidget(parent), m_state(state), m_scroll(new QScrollArea(this)) {
  setObjectName(QStringLiteral("recordFormPanel"));
  m_scroll->setAccessibleName(QStringLiteral("Formulário do registro"));
  auto* outer = new QHBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  outer->setSpacing(0);
  auto* left = new QVBoxLayout;
  left->setContentsMargins(0, 0, 0, 0);
  m_scroll->setWidgetResizable(true);
  m_scroll->setFrameShape(QFrame::NoFrame);
  // A bar that is always there keeps the form's width from jumping when the content grows past the
  // view, and roomBesideForm() counts its width as taken.
  m_scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  left->addWidget(m_scroll, 1);
  auto* strip = new QWidget(this);
  strip->setObjectName(QStringLiteral("summaryStrip"));
  auto* openRow = new QWidget(this);
  left->addWidget(strip);
  left->addWidget(openRow);
  const RecordEditorArgs& args = state->args();
  // Dialogs and embedded forms get no bars. The two bars are made together, so the methods below
  // test m_floatingBar alone before they use either.
  if (!args.dialog && !args.embedded) {
    // Wide windows float their bar over the bottom centre of the editor's content (the panel's
    // parent), placed by this panel; narrow ones dock it under the form.
    m_floatingBar = new FloatingActionBar(state, parent ? parent : this);
    m_openSummaryRow = openRow;
    // The floating bar sits just above this row, so the panel watches for the row being shown,
    // hidden or moved.
    openRow->installEventFilter(this);
    m_mobileBar = new MobileActionBar(state, this);
    left->addWidget(m_mobileBar);
    // The editor's messages rise above its save button rather than cover it.
    widgets::NotificationContainer::keepClearOf(m_floatingBar);
    widgets::NotificationContainer::keepClearOf(m_mobileBar);
    connect(state, &RecordInstanceScreenState::selectionChanged, this, &RecordFormPanel::refreshActionBars);
    connect(state, &RecordInstanceScreenState::selectedRecordChanged, this, &RecordFormPanel::refreshActionBars);
    connect(state->type(), &EditorType::loadedChanged, this, &RecordFormPanel::refreshActionBars);
    connect(state->list(), &RecordList::listChanged, this, &RecordFormPanel::refreshActionBars);
    // Both bars carry the mark, because a resize can swap the one in view at any time without
    // another signal from the form.
    connect(state->form(), &RecordFormModel::unsavedChangesChanged, this, [this](bool dirty) {
      m_floatingBar->saveButton()->setUnsaved(dirty);
      m_mobileBar->saveButton()->setUnsaved(dirty);
    });
  }
  outer->addLayout(left, 1);
  auto* side = new QWidget(this);
  side->setObjectName(QStringLiteral("summarySidePanel"));
  side->setAttribute(Qt::WA_StyledBackground, true);
  outer->addWidget(side);
  // The summary is given three places to appear in: the panel at the side, the strip and the row
  // under the form. setWindowWidth() later tells it how much room there is.
  m_summary = new CheckoutSummary(this, side, strip, openRow);

  RecordFormModel* form = state->form();
  // The common answer to a change of text, amount or value. The key is a field's id or one of the
  // negative stock keys; a key with no updater in m_extras yields an empty function and only the
  // summary is refreshed.
  auto changed = [this](qint64 key) {
    if (!m_state) return;
    m_summary->setFigures(m_state->summary());
    if (const auto extra = m_extras.value(key)) extra();
  };
  connect(form, &RecordFormModel::amountChanged, this, changed);
  connect(form, &RecordFormModel::textChanged, this, changed);
  connect(form, &RecordFormModel::valueChanged, this, changed);
  connect(form, &RecordFormModel::tagChanged, this, &RecordFormPanel::refreshTagSelector);
  // A changed fee can alter the preview or the linked name of several fields at once, so all
  // updaters run and not just one.
  connect(state->workspace(), &EditorWorkspace::workspaceFeesChanged, this, [this] {
    if (!m_state) return;
    m_summary->setFigures(m_state->summary());
    for (const auto& extra : std::as_const(m_extras)) extra();
  });
  connect(state->selection(), &RecordInForm::invalidFieldsChanged, this, &RecordFormPanel::showErrors);
  // Chips and the drop-down are filled from the option list while they are built, so a new list
  // needs the inputs made again.
  connect(state, &RecordInstanceScreenState::fieldOptionsChanged, this, [this] { rebuild(); });
  // The field taking the focus is typed in where it can be seen: after the scroll area's own
  // scrolling to it, which knows nothing of the bar and the notice floating over its bottom.
  connect(qApp, &QApplication::focusChanged, this, [this](QWidget*, QWidget* now) {
    if (!now || !m_content || !m_content->isAncestorOf(now)) return;
    // Held weakly, since a rebuild before the timer fires deletes the field; revealAboveBar() then
    // receives null and does nothing.
    QTimer::singleShot(0, this, [this, field = QPointer<QWidget>(now)] { revealAboveBar(field); });
  });
}

// Runs a turn of the event loop after the focus change, so it checks again that the widget still
// exists, still belongs to the current content and still has the focus. Without the last check the
// form would scroll back to a field the user has already left.
void RecordFormPanel::revealAboveBar(QWidget* w) {
  if (!w || !m_content || !m_content->isAncestorOf(w) || !w->hasFocus()) return;
  revealAboveFloating(m_scroll, w, m_floatingBar, UnsavedNotice::over(this));
}

void RecordFormPanel::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  placeSummary();
  placeActionBars();
}

// Asks for the width of the whole window, not of the panel, so a panel squeezed by its neighbours
// keeps the wide layout. At 699 pixels the docked bar is used, at 700 the floating one.
bool RecordFormPanel::wideWindow() const { return window()->width() >= 700; }

// Re-read on every resize of the window, so the cap comes and goes without a rebuild.
void RecordFormPanel::capColumn() {
  // There is no column until the first rebuild(). QWIDGETSIZE_MAX is Qt's value for a widget
  // without a maximum.
  if (m_column) m_column->setMaximumWidth(wideWindow() ? kMaxFormWidth : QWIDGETSIZE_MAX);
}

// Gives the save button in view now. With bars this depends on the window's width, so the result
// should be asked for again and not kept across a resize; without them it is the button rebuild()
// puts into a dialog's form.
QWidget* RecordFormPanel::saveButton() const {
  if (!m_floatingBar) return m_save;
  SaveActionButton* save = wideWindow() ? m_floatingBar->saveButton() : m_mobileBar->saveButton();
  return save ? save->button() : nullptr;
}

// Several signals lead here, many of them without any effect on the bars. The flags in `offer`
// stand for everything that decides their content: a new condition used by the bars has to be
// added to the list, or they will go on showing the old state.
void RecordFormPanel::refreshActionBars() {
  if (!m_floatingBar || !m_state) return;
  // Made again only when what they offer changes: a list load or a search keystroke leaves
  // them as they are.
  const QList<bool> offer{m_state->selectedInstance().has_value(), m_state->info().isDocument(),
                          m_state->stock()->offersStockMovement(), m_state->form()->isKit,
                          AppTheme::current(this).isDark()};
  if (offer != m_barsOffer) {
    m_barsOffer = offer;
    m_floatingBar->rebuild();
    m_mobileBar->rebuild();
  }
  // Placed even when nothing was rebuilt, because the calls also come after changes that can move
  // or resize the bar's surroundings.
  placeActionBars();
}

// The inputs, the item table and the action bars take their colours from the theme when they
// are made: a theme switched while the form is open makes them again in the new one.
void RecordFormPanel::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  // One theme switch can deliver several palette events. The pending flag lets the first of them
  // queue the rebuild and the others pass.
  if (event->type() != QEvent::PaletteChange || m_themeRebuildPending || !m_state) return;
  // m_builtDark is what rebuild() last painted with. A palette change that stays on the same side,
  // light or dark, costs nothing.
  if (AppTheme::current(this).isDark() == m_builtDark) return;
  m_themeRebuildPending = true;
  // After the switch has reached every widget, and never inside an input's own event.
  QTimer::singleShot(0, this, [this] {
    m_themeRebuildPending = false;
    // Compared a second time because, before the timer fires, another rebuild may have picked up
    // the new theme already or the theme may have been switched back.
    if (!m_state || AppTheme::current(this).isDark() == m_builtDark) return;
    rebuild();
    refreshActionBars();
  });
}

// The floating bar is a child of the panel's parent, so it does not disappear along with the panel
// and has to be hidden by hand. The next showEvent() brings it back through placeSummary().
void RecordFormPanel::hideEvent(QHideEvent* event) {
  QWidget::hideEvent(event);
  if (m_floatingBar) m_floatingBar->hide();
}

// Chooses the bar for the window's width and centres the floating one over its host. In a host of
// 1000 by 800 with a size hint of 400 by 60, x is 300 and the bottom edge is 798, so the bar
// starts at y 738. With the summary row visible at y 760 the bottom becomes 768 and the bar starts
// at 708.
void RecordFormPanel::placeActionBars() {
  if (!m_floatingBar) return;
  const bool wide = wideWindow();
  m_mobileBar->setVisible(!wide);
  // The panel's own visibility is part of the test, since the bar lives outside it and a resize
  // may arrive while the panel is hidden.
  m_floatingBar->setVisible(wide && isVisible());
  if (!wide || !isVisible()) return;
  QWidget* host = m_floatingBar->parentWidget();
  const QSize size = m_floatingBar->sizeHint();
  // A host narrower than the bar's wish gives the bar its full width: with a hint of 400 in a host
  // of 360 the bar is 360 wide and starts at 0.
  const int width = qMin(size.width(), host->width());
  const int x = (host->width() - width) / 2;
  int bottom = host->height() - 2;
  // Above the summary's "Ver resumo" row at the form's bottom when it shows.
  if (m_openSummaryRow->isVisible()) bottom = qMin(bottom, m_openSummaryRow->mapTo(host, QPoint(0, 0)).y() + 8);
  m_floatingBar->setGeometry(qMax(0, x), bottom - size.height(), width, size.height());
  // Raised over its siblings in the host first; the overlay is raised after it, and the reverse
  // order would leave the bar on top of the dimmed form.
  m_floatingBar->raise();
  // An open summary dims the form, the bar included.
  if (m_summary->overlay()->isVisible()) m_summary->overlay()->raise();
}

void RecordFormPanel::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // The summary's form follows the whole window's width, not the panel's.
  if (m_watchedWindow != window()) {
    // The panel can be shown again inside a different window. It lets go of the old one, so that
    // the old window's resizes no longer place this summary.
    if (m_watchedWindow) m_watchedWindow->removeEventFilter(this);
    m_watchedWindow = window();
    m_watchedWindow->installEventFilter(this);
  }
  placeSummary();
}

// Brings everything that depends on width up to date, from the column's cap to the bars. It is
// safe to repeat, as it works from the current sizes alone.
void RecordFormPanel::placeSummary() {
  if (!m_state) return;
  // Goes before the measurement: a layout limits a widget's minimum by its maximum, so the cap can
  // change the minimum width that roomBesideForm() reads.
  capColumn();
  // Remembered so that eventFilter() can tell whether a later layout change has altered the
  // answer, and place the summary again only then.
  m_placedRoomBeside = roomBesideForm();
  m_summary->setWindowWidth(window()->width(), m_placedRoomBeside);
  placeActionBars();
}

// Tells whether the open summary fits beside the form without squeezing it below its minimum. With
// a form of at least 500 pixels and a scroll bar of 16, the panel has to be kOpenWidth plus 516
// wide. Before there is any content the answer is yes.
bool RecordFormPanel::roomBesideForm() const {
  if (!m_content) return true;
  const int form = m_content->minimumSizeHint().width() + m_scroll->verticalScrollBar()->sizeHint().width();
  return width() - CheckoutSummary::kOpenWidth >= form;
}

// --- inputs ----------------------------------------------------------------------------------

QLineEdit* RecordFormPanel::maskedInput(QWidget* parent, const CustomField& field, widgets::MaskFn mask) {
  // The order of the three steps matters: Qt calls slots in the order they were connected, so the
  // model's binding comes first, then the mask, then the slot below that stores the masked text.
  QLineEdit* edit = textInput(parent, field.id, field.name);
  widgets::bindMask(edit, std::move(mask));
  // The bound input stored what was typed; the form keeps the text as the mask shows it.
  connect(edit, &QLineEdit::textEdited, this, [this, edit, id = field.id] {
    // Reads the input and not the signal's argument, which is the text as it was typed, before the
    // mask.
    if (m_state) m_state->form()->setText(id, edit->text());
  });
  return edit;
}

// Makes an input bound to one text of the form and records it in m_inputs. The key may be a
// field's id or another text key of the form.
QLineEdit* RecordFormPanel::textInput(QWidget* parent, qint64 key, const QString& accessibleName) {
  QLineEdit* edit = boundTextInput(m_state->form(), key, parent);
  edit->setAccessibleName(accessibleName);
  m_inputs.insert(key, edit);
  return edit;
}

// The counterpart of textInput() for amounts: the form holds whole cents under the same kind of
// key.
QWidget* RecordFormPanel::moneyInput(QWidget* parent, qint64 key, const QString& accessibleName) {
  MoneyLineEdit* edit = boundMoneyInput(m_state->form(), key, parent);
  edit->setAccessibleName(accessibleName);
  m_inputs.insert(key, edit);
  return edit;
}

// Builds a money field with its calculator, its fee button and a preview of the amount with the
// fee added. Whatever depends on the current fee or amount is left to the updater, which
// addField() runs once after building and the form's signals run again.
QWidget* RecordFormPanel::valueInput(QWidget* parent, const CustomField& field) {
  auto* box = new QWidget(parent);
  auto* column = new QVBoxLayout(box);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(4);
  auto* row = new QHBoxLayout;
  row->addWidget(moneyInput(box, field.id, field.name), 1);
  auto* calculator = iconButton(kCalculatorGlyph, QStringLiteral("Calculadora de hora de serviço"), box,
                                QStringLiteral("calculator_%1").arg(field.id));
  connect(calculator, &QAbstractButton::clicked, this, [this, id = field.id] { showHourlyRateCalculator(id); });
  row->addWidget(calculator);
  // Made without a tooltip, because its wording depends on whether a fee is linked; the updater
  // sets it.
  auto* feeButton = iconButton(kFeeGlyph, QString(), box, QStringLiteral("feeButton_%1").arg(field.id));
  connect(feeButton, &QAbstractButton::clicked, this, [this, id = field.id] { showFeePickerForValor(id); });
  row->addWidget(feeButton);
  column->addLayout(row);
  QLabel* previewText = nullptr;
  QWidget* preview = linkLine(box, QStringLiteral("feePreview_%1").arg(field.id), &previewText,
                              QStringLiteral("Remover taxa"), [this, id = field.id] {
                                if (m_state) m_state->form()->setFieldFeeSelection(id, std::nullopt);
                              });
  previewText->setObjectName(QStringLiteral("feePreviewText"));
  preview->setAttribute(Qt::WA_StyledBackground, true);
  preview->setStyleSheet(
      QStringLiteral("#%1 { background: %2; border-radius: 6px; }")
          .arg(preview->objectName(),
               AppTheme::withOpacity(AppTheme::current(parent).scheme.secondary, 0.10).name(QColor::HexArgb)));
  column->addWidget(preview);
  // The updater keeps plain pointers to these widgets. That holds because rebuild() empties
  // m_extras before it deletes them.
  m_extras.insert(field.id, [this, id = field.id, preview, previewText, feeButton] {
    if (!m_state) return;
    const auto fee = findFee(m_state->workspace()->workspaceFees(), m_state->form()->fieldFeeSelections().value(id));
    const qint64 amount = m_state->form()->amount(id);
    feeButton->setToolTip(fee ? QStringLiteral("Taxa vinculada: %1. Toque para alterar.").arg(feeLabel(*fee))
                              : QStringLiteral("Vincular taxa a esse campo"));
    const QColor secondary = AppTheme::current(feeButton).scheme.secondary;
    feeButton->setColors(fee ? secondary : QColor(), fee ? AppTheme::withOpacity(secondary, 0.12) : QColor());
    // A fee on an amount of zero has nothing to preview, so the line stays hidden while the button
    // still shows the link.
    const bool show = fee && amount > 0;
    preview->setVisible(show);
    // The amount shown is the field's own plus the fee: 10000 cents with a fee of 500 cents are
    // shown as the total of 10500. The form's amount itself is left as typed.
    if (show)
      previewText->setText(
          QStringLiteral("%1  →  %2").arg(feeLabel(*fee), plainMoney(money::addCents(amount, feeAmount(*fee, amount)))));
  });
  return box;
}

// One field with two inputs stacked on each other: the percentage, kept among the form's texts,
// and the amount in R$, kept as cents apart from it. The mode in the form decides which page shows
// and which of the two counts.
QWidget* RecordFormPanel::rateInput(QWidget* parent, const CustomField& field) {
  RecordFormModel* form = m_state->form();
  auto* box = new QWidget(parent);
  auto* column = new QVBoxLayout(box);
  column->setContentsMargins(0, 0, 0, 0);
  auto* row = new QHBoxLayout;
  auto* stack = new QStackedWidget(box);
  auto* percentPage = new QWidget(stack);
  auto* percentRow = new QHBoxLayout(percentPage);
  percentRow->setContentsMargins(0, 0, 0, 0);
  QLineEdit* percent = boundNumberInput(form, field.id, percentPage, numbers::Kind::Percent);
  percent->setAccessibleName(field.name);
  percentRow->addWidget(percent, 1);
  percentRow->addWidget(suffixLabel(QStringLiteral("%"), percentPage));
  // Under the field's key m_inputs holds the percentage input; the one for the amount is not
  // entered.
  m_inputs.insert(field.id, percent);
  auto* amountPage = new QWidget(stack);
  auto* amountRow = new QHBoxLayout(amountPage);
  amountRow->setContentsMargins(0, 0, 0, 0);
  MoneyLineEdit* amount = boundMoneyInput(form, field.id, amountPage, true);
  amount->setObjectName(QStringLiteral("rateAmount_%1").arg(field.id));
  // The same field in R$: it keeps its name when the switch shows it.
  amount->setAccessibleName(field.name);
  amountRow->addWidget(amount, 1);
  amountRow->addWidget(suffixLabel(QStringLiteral("R$"), amountPage));
  // Page 0 is the percentage and page 1 the amount. The updater below picks by index, so the order
  // must stay.
  stack->addWidget(percentPage);
  stack->addWidget(amountPage);
  row->addWidget(stack, 1);
  // Typing a rate by hand unlinks the preset.
  connect(percent, &QLineEdit::textEdited, this, [this, id = field.id] {
    if (m_state) m_state->form()->setRatePreset(id, std::nullopt);
  });
  connect(amount, &MoneyLineEdit::centsEdited, this, [this, id = field.id] {
    if (m_state) m_state->form()->setRatePreset(id, std::nullopt);
  });
  auto* toggle = new AppButton(QStringLiteral("R$"), AppButton::Variant::Text, box);
  toggle->setObjectName(QStringLiteral("rateModeToggle_%1").arg(field.id));
  auto* preset = new AppButton(QString(), AppButton::Variant::Text, box);
  preset->setObjectName(QStringLiteral("presetButton_%1").arg(field.id));
  preset->setIcon(kFeeGlyph);
  preset->setAccessibleName(QStringLiteral("Selecionar taxa cadastrada"));
  row->addWidget(toggleBox(box, {toggle, preset}));
  column->addLayout(row);
  // The click changes the form only. The page, the fill and the tooltip follow when the updater
  // reads the mode.
  connect(toggle, &QAbstractButton::clicked, this, [this, id = field.id] {
    if (m_state) switchRateMode(*m_state->form(), id);
  });
  connect(preset, &QAbstractButton::clicked, this, [this, id = field.id] { showTaxPresetPicker(id); });
  QLabel* presetName = nullptr;
  QWidget* presetLine = linkLine(box, QStringLiteral("presetLine_%1").arg(field.id), &presetName,
                                 QStringLiteral("Remover preset"), [this, id = field.id] {
                                   if (m_state) m_state->form()->setRatePreset(id, std::nullopt);
                                 });
  column->addWidget(presetLine);
  m_extras.insert(field.id, [this, id = field.id, stack, toggle, preset, presetLine, presetName] {
    if (!m_state) return;
    // A field with no mode of its own counts as "porcentagem" in the form, so it opens on the
    // percentage page.
    const bool amountMode = m_state->form()->rateMode(id) == QLatin1String("valor");
    stack->setCurrentIndex(amountMode ? 1 : 0);
    highlight(toggle, amountMode);
    toggle->setToolTip(amountMode ? QStringLiteral("Cálculo em R$ (toque para usar %)")
                                  : QStringLiteral("Calcular a taxa em R$"));
    const auto fee = findFee(m_state->workspace()->workspaceFees(), m_state->form()->ratePreset(id));
    preset->setToolTip(fee ? QStringLiteral("Taxa vinculada: %1. Toque para alterar.")
                                 .arg(fee->name)
                           : QStringLiteral("Selecionar taxa cadastrada"));
    // The line naming the preset depends on a fee being found for it: with no preset, or one that
    // matches none of the workspace's fees, it is hidden.
    presetLine->setVisible(fee.has_value());
    if (fee) presetName->setText(QStringLiteral("⚑ ") + fee->name);
  });
  return box;
}

// Like rateInput() but with the pages the other way round: page 0 is the amount and page 1 the
// percentage. This fits the form's default mode for a discount, which is "valor".
QWidget* RecordFormPanel::discountInput(QWidget* parent, const CustomField& field) {
  RecordFormModel* form = m_state->form();
  auto* box = new QWidget(parent);
  auto* row = new QHBoxLayout(box);
  row->setContentsMargins(0, 0, 0, 0);
  auto* stack = new QStackedWidget(box);
  stack->addWidget(moneyInput(stack, field.id, field.name));
  auto* percentPage = new QWidget(stack);
  auto* percentRow = new QHBoxLayout(percentPage);
  percentRow->setContentsMargins(0, 0, 0, 0);
  percentRow->addWidget(boundDiscountPercentInput(form, field.id, percentPage), 1);
  percentRow->addWidget(suffixLabel(QStringLiteral("%"), percentPage));
  stack->addWidget(percentPage);
  row->addWidget(stack, 1);
  auto* money = new AppButton(QStringLiteral("R$"), AppButton::Variant::Text, box);
  money->setObjectName(QStringLiteral("discountMoney_%1").arg(field.id));
  auto* percent = new AppButton(QStringLiteral("%"), AppButton::Variant::Text, box);
  percent->setObjectName(QStringLiteral("discountPercent_%1").arg(field.id));
  row->addWidget(toggleBox(box, {money, percent}));
  // Each side of the switch asks for its own mode and does not flip the current one, so pressing
  // the side that is already on never leads to the other.
  connect(money, &QAbstractButton::clicked, this, [this, id = field.id] {
    if (m_state) setDiscountModeFresh(*m_state->form(), id, QStringLiteral("valor"));
  });
  connect(percent, &QAbstractButton::clicked, this, [this, id = field.id] {
    if (m_state) setDiscountModeFresh(*m_state->form(), id, QStringLiteral("porcentagem"));
  });
  m_extras.insert(field.id, [this, id = field.id, stack, money, percent] {
    if (!m_state) return;
    const bool percentMode = m_state->form()->discountMode(id) == QLatin1String("porcentagem");
    stack->setCurrentIndex(percentMode ? 1 : 0);
    highlight(money, !percentMode);
    highlight(percent, percentMode);
  });
  return box;
}

// Offers the field's options as chips when several may be chosen and as a drop-down when one may.
// The form then holds a list of texts or a single text, and a value of another kind is read as
// nothing chosen.
QWidget* RecordFormPanel::choiceInput(QWidget* parent, const CustomField& field) {
  RecordFormModel* form = m_state->form();
  auto* box = new QWidget(parent);
  box->setObjectName(QStringLiteral("choice_%1").arg(field.id));
  auto* column = new QVBoxLayout(box);
  column->setContentsMargins(0, 0, 0, 0);
  const QStringList options = field.options.value_or(QStringList());
  if (field.isMultiple()) {
    auto* chips = new QWidget(box);
    chips->setObjectName(QStringLiteral("chipBox"));
    chips->setAttribute(Qt::WA_StyledBackground, true);
    chips->setStyleSheet(QStringLiteral("#chipBox { border: 1px solid %1; border-radius: 8px; }")
                             .arg(AppTheme::current(parent).scheme.outline.name(QColor::HexArgb)));
    auto* grid = new QGridLayout(chips);
    grid->setHorizontalSpacing(8);
    grid->setVerticalSpacing(4);
    QList<AppButton*> buttons;
    // The chips are a parameter because the list is still empty here: a copy captured now would
    // stay empty. Chip i belongs to option i, so the two lists must keep the same order.
    auto paint = [this, id = field.id, options](QList<AppButton*> list) {
      if (!m_state) return;
      const FormValue v = m_state->form()->value(id);
      const QStringList chosen = std::holds_alternative<QStringList>(v) ? std::get<QStringList>(v) : QStringList();
      for (int i = 0; i < list.size(); ++i) {
        const bool on = chosen.contains(options.at(i));
        // The tick becomes part of the button's text, which is why the click handler below uses
        // the option it captured and not the caption.
        list.at(i)->setText(on ? QStringLiteral("✓ ") + options.at(i) : options.at(i));
        highlight(list.at(i), on);
      }
    };
    for (int i = 0; i < options.size(); ++i) {
      auto* chip = new AppButton(options.at(i), AppButton::Variant::Text, chips);
      chip->setObjectName(QStringLiteral("chip_%1").arg(i));
      chip->setCompact(true);
      // Four chips to a row: the sixth, with index 5, goes to row 1, column 1, counted from 0.
      grid->addWidget(chip, i / 4, i % 4);
      buttons << chip;
      connect(chip, &QAbstractButton::clicked, this, [this, id = field.id, option = options.at(i)] {
        if (!m_state) return;
        const FormValue v = m_state->form()->value(id);
        QStringList list = std::holds_alternative<QStringList>(v) ? std::get<QStringList>(v) : QStringList();
        // Turning an option off removes all its occurrences, should a stored list hold it twice.
        // When the last one goes the form keeps an empty list and not an empty value.
        if (list.contains(option)) list.removeAll(option);
        else list << option;
        // The chip is not repainted here. The form's valueChanged runs the updater, which paints
        // all chips from the stored list.
        m_state->form()->setValue(id, list);
      });
    }
    paint(buttons);
    m_extras.insert(field.id, [paint, buttons] { paint(buttons); });
    column->addWidget(chips);
  } else {
    auto* combo = new QComboBox(box);
    combo->setObjectName(QStringLiteral("input_%1").arg(field.id));
    combo->setAccessibleName(field.name);
    // Row 0 stands for no choice, which shifts the options by one: the option at index 2 is row 3.
    combo->addItem(QStringLiteral("— Nenhum —"));
    QFont italic = combo->font();
    italic.setItalic(true);
    combo->setItemData(0, italic, Qt::FontRole);
    combo->addItems(options);
    combo->setMaxVisibleItems(10);
    const FormValue v = form->value(field.id);
    const QString current = std::holds_alternative<QString>(v) ? std::get<QString>(v) : QString();
    // indexOf() gives -1 for a text that is not among the options, and adding one turns that into
    // row 0. The form's value is not touched by this, so a stored text whose option is gone stays
    // until the user picks something.
    combo->setCurrentIndex(std::max<int>(0, static_cast<int>(options.indexOf(current)) + 1));
    // activated is sent for the user's picks and not for setCurrentIndex(), so building the form
    // does not count as an edit.
    connect(combo, &QComboBox::activated, this, [this, combo, id = field.id](int index) {
      if (!m_state) return;
      m_state->form()->setValue(id, index == 0 ? FormValue() : FormValue(combo->itemText(index)));
    });
    column->addWidget(combo);
  }
  auto* manage = new AppButton(QStringLiteral("Gerenciar opções"), AppButton::Variant::Text, box);
  manage->setObjectName(QStringLiteral("manageOptions_%1").arg(field.id));
  manage->setCompact(true);
  connect(manage, &QAbstractButton::clicked, this, [this, id = field.id] { showManageOptionsDialog(id); });
  column->addWidget(manage, 0, Qt::AlignRight);
  return box;
}

// Picks one of three controls: stock items with their values, several related ids, or a single
// one. Each control gets a `report` function that writes to the form, and the same function goes
// into m_reporters, so a choice handed in through reportFromControl() takes the same path and
// meets the same checks.
QWidget* RecordFormPanel::relationshipInput(QWidget* parent, const CustomField& field) {
  const RecordTypeInfo& info = m_state->info();
  const RecordEditorArgs& args = m_state->args();
  auto* box = new QWidget(parent);
  auto* row = new QHBoxLayout(box);
  row->setContentsMargins(0, 0, 0, 0);
  const FormValue v = m_state->form()->value(field.id);
  QWidget* control = nullptr;
  // The controls call back later, possibly after the panel has gone, so the callbacks hold it
  // weakly and do nothing then.
  QPointer<RecordFormPanel> self(this);
  const qint64 id = field.id;
  if (info.isFieldStockable(field)) {
    // Points into the local copy of the value and is null when the form holds another kind; the
    // control then starts without items.
    const auto* items = std::get_if<QList<RelatedItemWithValue>>(&v);
    auto report = [self, id](QList<RelatedItemWithValue> list) {
      if (self && self->m_state) self->m_state->form()->setValue(id, list);
    };
    control = createStockableRelationshipField(field, items ? std::optional(*items) : std::nullopt, report, box);
    // A report of a different kind than this control's is ignored and leaves the form as it is.
    m_reporters.insert(id, [report](const ControlReport& r) {
      if (const auto* list = std::get_if<QList<RelatedItemWithValue>>(&r)) report(*list);
    });
  } else if (field.isMultiple()) {
    const auto* ids = std::get_if<QList<qint64>>(&v);
    auto report = [self, id](QList<qint64> list) {
      if (self && self->m_state) self->m_state->form()->setValue(id, list);
    };
    control = createSearchableMultipleRelationshipField(field, ids ? std::optional(*ids) : std::nullopt, report, box);
    m_reporters.insert(id, [report](const ControlReport& r) {
      if (const auto* list = std::get_if<QList<qint64>>(&r)) report(*list);
    });
  } else {
    const auto* current = std::get_if<qint64>(&v);
    // The client of a workflow's document (or of a host that manages it) is changed only
    // through the host.
    const bool locked = info.clientFieldId && *info.clientFieldId == id &&
                        (m_state->workflowExecutionId().has_value() || static_cast<bool>(args.onChangeClient));
    auto report = [self, id, locked](std::optional<qint64> picked) {
      // The lock is checked here too, because a value handed in through reportFromControl() does
      // not pass through the mouse.
      if (locked || !self || !self->m_state) return;
      self->m_state->form()->setValue(id, picked ? FormValue(*picked) : FormValue());
    };
    control = createSearchableRelationshipField(field, current ? std::optional(*current) : std::nullopt, report, box);
    // For a single relation the empty report has a meaning: it clears the choice.
    m_reporters.insert(id, [report](const ControlReport& r) {
      if (const auto* picked = std::get_if<qint64>(&r)) report(*picked);
      else if (std::holds_alternative<std::monostate>(r)) report(std::nullopt);
    });
    // Clicks pass by the control and its children. The change button is its sibling in the row, so
    // it keeps working.
    if (locked) control->setAttribute(Qt::WA_TransparentForMouseEvents, true);
    row->addWidget(control, 1);
    // A document locked by its workflow alone, with no host to ask, shows the client without a
    // button.
    if (locked && args.onChangeClient) {
      auto* change = new AppButton(QStringLiteral("Trocar Cliente"), AppButton::Variant::Filled, box);
      change->setObjectName(QStringLiteral("changeClientButton"));
      change->setIcon(theme::icons::kGroup);
      // The callback is read from the arguments again at the click, and not captured while the
      // form was built.
      connect(change, &QAbstractButton::clicked, this, [this] {
        if (m_state && m_state->args().onChangeClient) m_state->args().onChangeClient();
      });
      row->addSpacing(8);
      row->addWidget(change);
    }
    // Returns here because this branch has already put its control into the row, with the button
    // beside it where there is one.
    return box;
  }
  row->addWidget(control, 1);
  return box;
}

// A field with no relationship control in the current form has no reporter, and the call does
// nothing.
void RecordFormPanel::reportFromControl(qint64 fieldId, const ControlReport& value) {
  if (const auto report = m_reporters.value(fieldId)) report(value);
}

// The input for dates and times cannot be typed in: its text comes from openPicker(), and through
// the form, so the stored text and the shown one are the same.
QWidget* RecordFormPanel::pickerInput(QWidget* parent, const CustomField& field, bool date) {
  QLineEdit* edit = textInput(parent, field.id, field.name);
  edit->setReadOnly(true);
  edit->setCursor(Qt::PointingHandCursor);
  auto* row = new QWidget(parent);
  auto* layout = new QHBoxLayout(row);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(edit, 1);
  auto* icon = theme::decorativeIcon(date ? theme::icons::kCalendar : kScheduleGlyph, 20, row);
  layout->addWidget(icon);
  // These two properties are how eventFilter() recognises the input and knows which picker to
  // open; one filter serves all such fields without a list of them.
  edit->setProperty("pickerField", field.id);
  edit->setProperty("pickerDate", date);
  edit->installEventFilter(this);
  // Enter, Space and the accessible press open the picker, as a click does.
  widgets::makePressable(edit, [this, id = field.id, date] { openPicker(id, date); });
  return row;
}

// One filter for all that the panel watches: the window's size, the content's layout, the summary
// row, the tag box and the picker inputs. The first three are only observed and go on to their
// target; a mouse release on the tag box or a picker is consumed.
bool RecordFormPanel::eventFilter(QObject* watched, QEvent* event) {
  if (watched == m_watchedWindow && event->type() == QEvent::Resize) placeSummary();
  // Inputs that widen the form once their data arrives (an item table's rows) can take away
  // the room the side panel had.
  if (watched == m_content && event->type() == QEvent::LayoutRequest && roomBesideForm() != m_placedRoomBeside)
    QTimer::singleShot(0, this, [this] {
      // Measured again after the pending layout has run, since the change may have been undone by
      // then. placeSummary() stores the new answer, so the layout requests it causes itself do not
      // start another round.
      if (roomBesideForm() != m_placedRoomBeside) placeSummary();
    });
  if (watched == m_openSummaryRow &&
      (event->type() == QEvent::Show || event->type() == QEvent::Hide || event->type() == QEvent::Move))
    placeActionBars();
  if (event->type() == QEvent::MouseButtonRelease) {
    if (watched == m_tagBox) {
      openTagSheet();
      return true;
    }
    // Widgets without the property give an invalid value and fall through to the base class.
    const QVariant field = watched->property("pickerField");
    if (field.isValid()) {
      openPicker(field.toLongLong(), watched->property("pickerDate").toBool());
      return true;
    }
  }
  return QWidget::eventFilter(watched, event);
}

void RecordFormPanel::openPicker(qint64 fieldId, bool date) {
  // A coroutine started on the spot. The lambda captures nothing and takes its data as parameters,
  // because parameters are copied into the coroutine's frame while captures would die with the
  // temporary lambda at the first wait.
  [](QPointer<RecordFormPanel> self, qint64 fieldId, bool date) -> QCoro::Task<void> {
    if (!self || !self->m_state) co_return;
    const CustomField* field = self->m_state->info().field(fieldId);
    if (!field) co_return;
    const QString text = self->m_state->form()->text(fieldId);
    if (date) {
      const QDate initial = readDateText(text);
      // A text that is empty or cannot be read as a date opens the picker on today; the time
      // picker falls back to the current time in the same way.
      const QDate start = initial.isValid() ? initial : QDate::currentDate();
      const auto picked = co_await pickDate(self, start);
      // The panel or its state may be gone once the dialog closes, so both are checked again. A
      // cancelled dialog gives no value and leaves the text alone.
      if (self && self->m_state && picked) self->m_state->form()->setText(fieldId, dateText(*picked));
    } else {
      const auto initial = readTimeText(text);
      const auto initialTime = initial.value_or(QTime::currentTime());
      const auto picked = co_await widgets::pickTime(self, initialTime);
      if (self && self->m_state && picked) self->m_state->form()->setText(fieldId, timeText(*picked));
    }
  }(this, fieldId, date);
}

QWidget* RecordFormPanel::textFieldInput(QWidget* parent, const CustomField& field) {
  if (field.isLongText.value_or(false)) return longTextInput(parent, field);
  return textInput(parent, field.id, field.name);
}

QWidget* RecordFormPanel::phoneInput(QWidget* parent, const CustomField& field) {
  // The hint only suggests a keyboard to touch devices; it is the mask that shapes the text.
  QLineEdit* edit = maskedInput(parent, field, masks::formatPhone);
  edit->setInputMethodHints(Qt::ImhDialableCharactersOnly);
  return edit;
}

QWidget* RecordFormPanel::cpfCnpjInput(QWidget* parent, const CustomField& field) {
  // No digits-only filter: letters of an alphanumeric CNPJ must reach the mask.
  return maskedInput(parent, field, [](const QString& text, int) { return masks::formatCpfCnpj(text); });
}

// The stored text of these kinds is kept as it is; the input only stands in for it.
QWidget* RecordFormPanel::storedTextInput(QWidget* parent, const CustomField& field) {
  // When the form holds no text under this id, the input below is neither bound nor registered, so
  // that the stored value is not replaced by what the input shows.
  if (m_state->form()->hasText(field.id)) return textInput(parent, field.id, field.name);
  auto* edit = new QLineEdit(parent);
  edit->setAccessibleName(field.name);
  return edit;
}

QWidget* RecordFormPanel::numberInput(QWidget* parent, const CustomField& field) {
  QLineEdit* edit = boundNumberInput(m_state->form(), field.id, parent, numbers::Kind::Decimal);
  edit->setAccessibleName(field.name);
  m_inputs.insert(field.id, edit);
  return edit;
}

QWidget* RecordFormPanel::emailInput(QWidget* parent, const CustomField& field) {
  QLineEdit* edit = textInput(parent, field.id, field.name);
  edit->setInputMethodHints(Qt::ImhEmailCharactersOnly);
  // The label is looked up while typing and not captured, because addField() creates it after this
  // input has been built.
  connect(edit, &QLineEdit::textEdited, this, [this, id = field.id](const QString& text) {
    if (QLabel* error = m_errors.value(id)) {
      const bool bad = !isValidEmail(text);
      error->setText(bad ? QStringLiteral("Por favor, insira um e-mail válido.") : QString());
      error->setVisible(bad);
    }
  });
  return edit;
}

QWidget* RecordFormPanel::urlInput(QWidget* parent, const CustomField& field) {
  auto* row = new QWidget(parent);
  auto* layout = new QHBoxLayout(row);
  layout->setContentsMargins(0, 0, 0, 0);
  QLineEdit* edit = textInput(row, field.id, field.name);
  edit->setInputMethodHints(Qt::ImhUrlCharactersOnly);
  layout->addWidget(edit, 1);
  auto* open = iconButton(kOpenInNew, QStringLiteral("Abrir link"), row, QStringLiteral("openLink_%1").arg(field.id));
  // textChanged reports later changes only, so the starting state is set here.
  open->setEnabled(!edit->text().trimmed().isEmpty());
  // Listens to textChanged and not textEdited, so the button also follows texts the form sets by
  // itself.
  connect(edit, &QLineEdit::textChanged, open, [open](const QString& t) { open->setEnabled(!t.trimmed().isEmpty()); });
  connect(open, &QAbstractButton::clicked, this, [this, edit] { openLink(edit->text()); });
  layout->addWidget(open);
  return row;
}

QWidget* RecordFormPanel::switchInput(QWidget* parent, const CustomField& field) {
  auto* box = new QWidget(parent);
  box->setObjectName(QStringLiteral("boolBox"));
  box->setAttribute(Qt::WA_StyledBackground, true);
  box->setStyleSheet(QStringLiteral("#boolBox { border: 1px solid %1; border-radius: 8px; }")
                         .arg(AppTheme::current(parent).scheme.outline.name(QColor::HexArgb)));
  auto* layout = new QHBoxLayout(box);
  layout->setContentsMargins(12, 4, 8, 4);
  const FormValue v = m_state->form()->value(field.id);
  // A value that was never set shows as off, but nothing is written: the form holds no `false`
  // until the user moves the switch.
  const bool on = std::holds_alternative<bool>(v) && std::get<bool>(v);
  auto* label = new QLabel(on ? QStringLiteral("Sim") : QStringLiteral("Não"), box);
  layout->addWidget(label, 1);
  auto* toggle = new widgets::Switch(box);
  toggle->setObjectName(QStringLiteral("input_%1").arg(field.id));
  toggle->setAccessibleName(field.name);
  // Set before the connection below, so that showing the stored state is not reported back as an
  // edit.
  toggle->setChecked(on);
  connect(toggle, &QAbstractButton::toggled, this, [this, label, id = field.id](bool checked) {
    label->setText(checked ? QStringLiteral("Sim") : QStringLiteral("Não"));
    if (m_state) m_state->form()->setValue(id, checked);
  });
  layout->addWidget(toggle);
  return box;
}

QWidget* RecordFormPanel::imageInput(QWidget* parent, const CustomField& field) {
  const FormValue v = m_state->form()->value(field.id);
  const QStringList paths = std::holds_alternative<QStringList>(v) ? std::get<QStringList>(v) : QStringList();
  // Made when the first image field needs it and then shared by the others. It belongs to the
  // panel and not to the content, so it outlasts a rebuild.
  if (!m_images) m_images = m_state->service()->createBeside<RecordImageService>(Clock::system(), this);
  // Stays empty for a record that is not stored yet and so has no id.
  std::optional<qint64> recordId;
  if (m_state->selectedInstance()) recordId = m_state->selectedInstance()->id;
  QPointer<RecordFormPanel> self(this);
  auto* images = new ImageFieldWidget(
      paths,
      [self, id = field.id](const QStringList& changed) {
        if (!self || !self->m_state) return;
        // An emptied list is stored as no value at all, so a field whose images were all removed
        // looks the same as one that never had any.
        if (changed.isEmpty()) self->m_state->form()->setValue(id, std::monostate{});
        else self->m_state->form()->setValue(id, changed);
      },
      recordId, m_state->args().recordType->id, m_state->info().workspaceId(), defaultImageSources(m_images), parent);
  images->setObjectName(QStringLiteral("input_%1").arg(field.id));
  images->setAccessibleName(field.name);
  return images;
}

QWidget* RecordFormPanel::longTextInput(QWidget* parent, const CustomField& field) {
  QPointer<RecordFormPanel> self(this);
  const bool required = field.isRequired;
  QWidget* box = createResizableTextField(
      m_state->form()->text(field.id),
      [self, id = field.id](QString text) {
        if (self && self->m_state) self->m_state->form()->setText(id, text);
      },
      [required](const QString& text) -> std::optional<QString> {
        if (required && text.isEmpty()) return QStringLiteral("Campo obrigatório.");
        return std::nullopt;
      },
      120, 80, 400, 20000, parent);
  // The editor inside is what takes the focus: a reader names it by its field.
  if (auto* editor = box->findChild<QPlainTextEdit*>()) editor->setAccessibleName(field.name);
  return box;
}

// Adds one field as caption, input and hidden message, and enters it in the maps the rest of the
// panel looks it up by. An id the type does not know adds nothing.
void RecordFormPanel::addField(QVBoxLayout* layout, QWidget* parent, qint64 fieldId) {
  const RecordTypeInfo& info = m_state->info();
  const CustomField* field = info.field(fieldId);
  if (!field) return;
  // The stock items carry their own title.
  if (!(field->type == FieldType::relacionamento && info.isFieldStockable(*field))) {
    layout->addWidget(fieldCaption(field->name, parent));
    // Takes the layout's own spacing off, so that the gap comes to 6 whatever that is set to;
    // rebuild() sets it to 0, so 6 is added here.
    layout->addSpacing(6 - layout->spacing());
  }
  // The table behind formKind() maps the field's type to one of the builder methods above, which
  // is then called on this panel.
  QWidget* input = formKind(field->type).input(*this, parent, *field);
  m_entries.insert(fieldId, input);
  layout->addWidget(input);
  QLabel* error = errorCaption(parent);
  layout->addWidget(error);
  m_errors.insert(fieldId, error);
  // A number its input refused says why under the field until the next readable edit.
  QList<QLineEdit*> edits = input->findChildren<QLineEdit*>();
  // findChildren() does not include the widget it is called on, so an input that is itself a line
  // edit is added separately.
  if (auto* own = qobject_cast<QLineEdit*>(input)) edits << own;
  for (QLineEdit* edit : std::as_const(edits)) {
    if (widgets::NumberField* rule = widgets::NumberField::of(edit)) rule->setRefusalLabel(error);
  }
  layout->addSpacing(16);
  // Brings pages, fills and previews to the form's current state. It has to wait until the input
  // is complete, and without it they would stay at their defaults until the first change.
  if (const auto extra = m_extras.value(fieldId)) extra();
}

// Gathers the address fields in one card with a fixed arrangement. They are recognised by their
// names, so the names in the table below must match those of the fields exactly.
QWidget* RecordFormPanel::addressBlock(QWidget* parent, const QList<qint64>& fieldIds) {
  const RecordTypeInfo& info = m_state->info();
  const auto& scheme = AppTheme::current(parent).scheme;
  auto* card = new QWidget(parent);
  card->setObjectName(QStringLiteral("addressCard"));
  card->setAttribute(Qt::WA_StyledBackground, true);
  card->setStyleSheet(QStringLiteral("#addressCard { background: %1; border: 1px solid %2; border-radius: 12px; }")
                          .arg(scheme.surfaceContainerLow.name(), scheme.outlineVariant.name(QColor::HexArgb)));
  auto* layout = new QVBoxLayout(card);
  layout->setContentsMargins(16, 16, 16, 16);
  layout->setSpacing(12);
  auto* title = new QLabel(QStringLiteral("Endereço"), card);
  title->setFont(AppTheme::textTheme().titleSmall.withWeight(600).font());
  layout->addWidget(title);
  auto fieldFor = [&](const QString& part, int share, QHBoxLayout* row) {
    const CustomField* field = nullptr;
    for (qint64 id : fieldIds) {
      const CustomField* f = info.field(id);
      if (f && f->name == part) {
        field = f;
        break;
      }
    }
    // A part the type lacks, or one the form holds no text for, is left out, and the others in its
    // row take over its width.
    if (!field || !m_state->form()->hasText(field->id)) return;
    auto* column = new QVBoxLayout;
    column->setSpacing(6);
    column->addWidget(fieldCaption(part, card));
    QLineEdit* edit = nullptr;
    // The postal code and the house number get a filter of their own; the other parts take the
    // text as it is typed.
    if (part == QLatin1String("CEP")) edit = boundTextInput(m_state->form(), field->id, card, maskCep);
    else if (part == QStringLiteral("Número")) edit = boundTextInput(m_state->form(), field->id, card, digitsOnly);
    else edit = boundTextInput(m_state->form(), field->id, card);
    edit->setAccessibleName(part);
    m_inputs.insert(field->id, edit);
    column->addWidget(edit);
    row->addLayout(column, share);
  };
  // The numbers are stretch factors within a row: the street gets 3 parts of 4 and the number 1,
  // while city, state and postal code share theirs as 2 to 1 to 2.
  const QList<QList<std::pair<QString, int>>> rows{
      {{QStringLiteral("Rua / Avenida"), 3}, {QStringLiteral("Número"), 1}},
      {{QStringLiteral("Bairro"), 1}, {QStringLiteral("Complemento"), 1}},
      {{QStringLiteral("Cidade"), 2}, {QStringLiteral("Estado"), 1}, {QStringLiteral("CEP"), 2}}};
  for (const auto& parts : rows) {
    auto* row = new QHBoxLayout;
    row->setSpacing(12);
    for (const auto& [part, share] : parts) fieldFor(part, share, row);
    layout->addLayout(row);
  }
  return card;
}

QWidget* RecordFormPanel::tagSelector(QWidget* parent) {
  auto* entry = new QWidget(parent);
  auto* layout = new QVBoxLayout(entry);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(6);
  layout->addWidget(fieldCaption(QStringLiteral("Tag"), entry));
  m_tagBox = new QWidget(entry);
  m_tagBox->setObjectName(QStringLiteral("tagSelector"));
  m_tagBox->setAttribute(Qt::WA_StyledBackground, true);
  m_tagBox->setCursor(Qt::PointingHandCursor);
  m_tagBox->setStyleSheet(QStringLiteral("#tagSelector { border: 1px solid %1; border-radius: 4px; }")
                              .arg(AppTheme::current(parent).scheme.outline.name(QColor::HexArgb)));
  m_tagBox->setMinimumHeight(44);
  // The layout attaches itself to the box it is given. refreshTagSelector() relies on finding
  // exactly this kind of layout there.
  new QHBoxLayout(m_tagBox);
  m_tagBox->installEventFilter(this);
  layout->addWidget(m_tagBox);
  // Needs the box with its layout in place; from then on tagChanged calls it again.
  refreshTagSelector();
  return entry;
}

// Empties the box and fills it anew from the form's tag. Without a box, as before the first
// rebuild or for a type that has no tags, there is nothing to do.
void RecordFormPanel::refreshTagSelector() {
  if (!m_tagBox || !m_state) return;
  auto* layout = static_cast<QHBoxLayout*>(m_tagBox->layout());
  while (QLayoutItem* item = layout->takeAt(0)) {
    if (QWidget* w = item->widget()) {
      // The clear button inside the box starts this very refresh, so it may be in the middle of
      // its own click. It must not be deleted at once; hiding it takes it out of sight until the
      // event loop deletes it.
      w->hide();
      w->deleteLater();
    }
    // takeAt() hands the layout item over to the caller, while the widget in it still belongs to
    // the box.
    delete item;
  }
  layout->setContentsMargins(12, 4, 4, 4);
  const auto& scheme = AppTheme::current(m_tagBox).scheme;
  const std::optional<Tag> tag = m_state->form()->tag();
  if (!tag) {
    auto* none = new QLabel(QStringLiteral("Nenhuma"), m_tagBox);
    none->setObjectName(QStringLiteral("tagName"));
    none->setStyleSheet(
        QStringLiteral("color: %1;").arg(AppTheme::withOpacity(scheme.onSurface, 0.6).name(QColor::HexArgb)));
    layout->addWidget(none, 1);
    layout->addWidget(theme::decorativeIcon(kTagGlyph, 20, m_tagBox));
    return;
  }
  // A record can carry a tag that is no longer in its type's list. It is still shown, with its
  // icon dimmed and a warning, and stays on the record until the user changes it.
  const bool stale = std::none_of(m_state->info().tags.cbegin(), m_state->info().tags.cend(),
                                  [&](const Tag& t) { return t.id == tag->id; });
  auto* icon = theme::decorativeIcon(theme::IconMap::iconNameToData(tag->iconName), 20, m_tagBox);
  icon->setStyleSheet(
      QStringLiteral("color: %1;").arg(AppTheme::withOpacity(tag->color(), stale ? 0.6 : 1.0).name(QColor::HexArgb)));
  layout->addWidget(icon);
  layout->addSpacing(12);
  auto* name = new QLabel(tag->name, m_tagBox);
  name->setObjectName(QStringLiteral("tagName"));
  layout->addWidget(name);
  if (stale) {
    auto* warning = new QLabel(theme::iconText(theme::icons::kWarning), m_tagBox);
    warning->setObjectName(QStringLiteral("staleTagWarning"));
    warning->setFont(theme::iconFont(18));
    warning->setStyleSheet(QStringLiteral("color: %1;").arg(scheme.error.name()));
    warning->setToolTip(QStringLiteral("Tag não pertence mais a esta entidade"));
    layout->addWidget(warning);
  }
  layout->addStretch(1);
  auto* clear = new AppButton(QString(), AppButton::Variant::Text, m_tagBox);
  clear->setObjectName(QStringLiteral("clearTagButton"));
  clear->setIcon(theme::icons::kClose);
  clear->setToolTip(QStringLiteral("Limpar tag"));
  clear->setCompact(true);
  connect(clear, &QAbstractButton::clicked, this, [this] {
    if (m_state) m_state->form()->setTag(std::nullopt);
  });
  layout->addWidget(clear);
}

void RecordFormPanel::openTagSheet() {
  if (!m_state) return;
  auto* content = new QWidget;
  content->setObjectName(QStringLiteral("tagSheet"));
  auto* layout = new QVBoxLayout(content);
  auto* heading = new QLabel(QStringLiteral("Selecionar Tag"), content);
  heading->setFont(AppTheme::textTheme().titleMedium.withWeight(600).font());
  layout->addWidget(heading);
  auto* line = new QFrame(content);
  line->setFrameShape(QFrame::HLine);
  layout->addWidget(line);
  const std::optional<Tag> current = m_state->form()->tag();
  // The rows are wired before the sheet exists, so they share this pointer on the heap, which is
  // filled in when the sheet opens. It turns null by itself once the sheet is gone.
  auto* sheetRef = new QPointer<widgets::BottomSheet>;
  // Copied into the handler of each row. The tag is set before the sheet closes, and a null
  // pointer merely skips the closing.
  auto choose = [this, sheetRef](std::optional<Tag> tag) {
    if (m_state) m_state->form()->setTag(tag);
    if (*sheetRef) (*sheetRef)->close();
  };
  auto* none = new AppButton(current ? QStringLiteral("Nenhuma") : QStringLiteral("✓  Nenhuma"),
                             AppButton::Variant::Text, content);
  none->setObjectName(QStringLiteral("tagNone"));
  connect(none, &QAbstractButton::clicked, this, [choose] { choose(std::nullopt); });
  layout->addWidget(none, 0, Qt::AlignLeft);
  for (const Tag& t : m_state->info().tags) {
    // Compared by id, so a tag that was renamed or given another colour since is still ticked.
    const bool selected = current && current->id == t.id;
    auto* row = new AppButton(selected ? QStringLiteral("✓  ") + t.name : t.name, AppButton::Variant::Text, content);
    row->setObjectName(QStringLiteral("tag_%1").arg(t.id));
    row->setIcon(theme::IconMap::iconNameToData(t.iconName));
    row->setColors(t.color());
    connect(row, &QAbstractButton::clicked, this, [choose, t] { choose(t); });
    layout->addWidget(row, 0, Qt::AlignLeft);
  }
  layout->addSpacing(8);
  *sheetRef = widgets::BottomSheet::open(this, content, widgets::BottomSheet::Extent{0.2, 0.8, 0.4, true});
  connect(*sheetRef, &QObject::destroyed, content, [sheetRef] { delete sheetRef; });
}

// --- dialogs ---------------------------------------------------------------------------------

QCoro::Task<void> RecordFormPanel::openLink(QString text) {
  // The text is taken by value because it has to live in the coroutine across the wait below. The
  // panel may not survive that wait, hence the weak pointer.
  QPointer self(this);
  const std::optional<QUrl> url = openableLink(text);
  NotificationService* notifications = m_state ? m_state->notifications() : nullptr;
  // A text that cannot be turned into a link ends here with a message that repeats it, and the
  // launcher is not called.
  if (!url) {
    if (notifications) notifications->showToast(QStringLiteral("Link inválido: ") + text);
    co_return;
  }
  const bool opened = co_await linkLauncher()(*url);
  if (!opened && self && notifications) notifications->showToast(QStringLiteral("Não foi possível abrir o link."));
}

void RecordFormPanel::showManageOptionsDialog(qint64 fieldId) {
  // The namespace is needed: inside the class the bare name would find this method and not the
  // free function that opens the dialog.
  if (m_state) record_editor::showManageOptionsDialog(this, m_state, fieldId);
}

void RecordFormPanel::showFeePickerForValor(qint64 fieldId) {
  if (m_state) record_editor::showFeePickerForValor(this, m_state, fieldId);
}

void RecordFormPanel::showTaxPresetPicker(qint64 fieldId) {
  if (!m_state) return;
  // The callback holds the state and not the panel, so a fee picked after the panel has gone still
  // reaches the form, and one picked after the state has gone is dropped.
  QPointer<RecordInstanceScreenState> state(m_state);
  record_editor::showTaxPresetPicker(this, m_state, fieldId, [state, fieldId](std::optional<WorkspaceFee> fee) {
    if (state) applyRatePreset(*state->form(), fieldId, fee);
  });
}

// Everything the dialog needs is read before the wait, and nothing read then is used after it
// except the field's id, since the form may show another record by the time the dialog closes.
QCoro::Task<void> RecordFormPanel::showHourlyRateCalculator(qint64 fieldId) {
  QPointer self(this);
  if (!m_state) co_return;
  const CustomField* field = m_state->info().field(fieldId);
  if (!field) co_return;
  std::optional<QVariantMap> config;
  if (m_state->workspace()->hourlyRateConfig()) config = *m_state->workspace()->hourlyRateConfig();
  const qint64 amount = m_state->form()->hasAmount(fieldId) ? m_state->form()->amount(fieldId) : 0;
  const auto workspaceId = m_state->info().workspaceId();
  const auto result = co_await showHourlyRateCalculatorDialog(this, config, field->name, workspaceId, amount);
  if (!self || !m_state || !result) co_return;
  // The settings are kept for the workspace whether or not a total was taken over, so the next
  // calculation starts from them.
  if (result->config) m_state->workspace()->setHourlyRateConfig(*result->config);
  // Asked again after the wait: if the form was reset meanwhile and no longer holds an amount
  // under this id, the result is dropped and no new amount is created.
  if (result->total && m_state->form()->hasAmount(fieldId))
    m_state->form()->setAmount(fieldId, *result->total);
}

// --- layout ----------------------------------------------------------------------------------

void RecordFormPanel::rebuild() {
  if (!m_state) return;
  // Cleared before the content is deleted. The updaters and maps point to widgets inside it, and a
  // signal from the form in between would otherwise reach deleted ones.
  m_inputs.clear();
  m_errors.clear();
  m_entries.clear();
  m_extras.clear();
  m_reporters.clear();
  m_tagBox = nullptr;
  m_stock = nullptr;
  m_column = nullptr;
  // Read before the deletion and set again at the end, so that a rebuild caused by new options or
  // another theme does not throw the user back to the top.
  const int scroll = m_scroll->verticalScrollBar()->value();
  // Deletes the inputs immediately, so rebuild() must not be called from inside an event of one of
  // them; changeEvent() uses a timer for that reason.
  delete m_content;
  // Built inside the scroll area, so the inputs made below take the theme the editor is shown in.
  m_content = new QWidget(m_scroll->viewport());
  m_content->setObjectName(QStringLiteral("recordFormContent"));
  // Lets eventFilter() see the layout requests of inputs that grow after they were built.
  m_content->installEventFilter(this);
  auto* outer = new QHBoxLayout(m_content);
  outer->setContentsMargins(0, 0, 8, 0);
  auto* column = new QWidget(m_content);
  column->setObjectName(QStringLiteral("recordFormColumn"));
  m_column = column;
  capColumn();
  // The column has the only stretch factor, so it takes the width up to its cap, and what is left
  // is divided between the two empty sides, which centres it.
  outer->addStretch(0);
  outer->addWidget(column, 1);
  outer->addStretch(0);
  auto* layout = new QVBoxLayout(column);
  layout->setContentsMargins(4, 4, 4, 4);
  // The entries bring their own gaps, so the layout adds none.
  layout->setSpacing(0);
  const RecordTypeInfo& info = m_state->info();
  const auto& scheme = AppTheme::current(this).scheme;
  // Noted for changeEvent(), which rebuilds only when the theme no longer matches.
  m_builtDark = scheme.dark;
  const RecordEditorArgs& args = m_state->args();

  // The notice is for a stored record that belongs to a workflow but was opened outside of it; an
  // editor opened by the workflow itself does not show it.
  if (m_state->selectedInstance() && m_state->workflowExecutionId() && !args.workflow) {
    auto* banner =
        new QLabel(QStringLiteral("Documento gerado pelo Atendimento #%1. Exclusão e cliente gerenciados pelo "
                                  "fluxo.")
                       .arg(*m_state->workflowExecutionId()),
                   column);
    banner->setObjectName(QStringLiteral("workflowBanner"));
    banner->setWordWrap(true);
    banner->setStyleSheet(
        QStringLiteral("background: %1; color: %2; border-radius: 10px; padding: 10px;")
            .arg(AppTheme::withOpacity(scheme.primary, 0.10).name(QColor::HexArgb), scheme.primary.name()));
    layout->addWidget(banner);
    layout->addSpacing(12);
  }

  // The widgets are added in the order of the entries, so the order on screen is decided in
  // formEntries() alone.
  for (const FormEntry& entry : formEntries(info)) {
    switch (entry.kind) {
      case FormEntry::Kind::TagSelector:
        layout->addWidget(tagSelector(column));
        layout->addSpacing(16);
        break;
      case FormEntry::Kind::Field:
        addField(layout, column, entry.fieldId);
        break;
      case FormEntry::Kind::AddressBlock:
        layout->addWidget(addressBlock(column, entry.addressFieldIds));
        layout->addSpacing(16);
        break;
      case FormEntry::Kind::StockBlock:
        // The one entry that takes the state directly and manages its own inputs; the panel keeps
        // a pointer to it until the next rebuild.
        m_stock = new StockBlock(m_state, column);
        layout->addWidget(m_stock);
        layout->addSpacing(16);
        break;
    }
  }

  // A dialog has no action bars, so its buttons stand in the form and are made again with it.
  if (args.dialog) {
    auto* actions = new QHBoxLayout;
    actions->addStretch(1);
    auto* cancel = new AppButton(QStringLiteral("Cancelar"), AppButton::Variant::Text, column);
    cancel->setObjectName(QStringLiteral("cancelButton"));
    connect(cancel, &QAbstractButton::clicked, this, [this] {
      // Closing with no record tells whoever opened the dialog that nothing was selected.
      if (m_state) emit m_state->closeRequested(std::nullopt);
    });
    actions->addWidget(cancel);
    m_save = new AppButton(QStringLiteral("Salvar e Selecionar"), AppButton::Variant::Filled, column);
    m_save->setObjectName(QStringLiteral("saveButton"));
    connect(static_cast<QAbstractButton*>(m_save), &QAbstractButton::clicked, this, [this] {
      if (m_state) m_state->saving()->saveInstance();
    });
    actions->addWidget(m_save);
    layout->addLayout(actions);
  }
  // Room below the last entry for the floating bar and the unsaved notice, so that it scrolls
  // clear of them.
  layout->addSpacing(qMax(args.embedded ? 12 : 100, floatingReserve(m_floatingBar, args.embedded)));
  layout->addStretch(1);

  // The scroll area becomes the owner of the new content here.
  m_scroll->setWidget(m_content);
  // Has to follow setWidget(), which sets the new range. Qt limits the value to that range, so a
  // form that became shorter opens at its end.
  m_scroll->verticalScrollBar()->setValue(scroll);
  // Values and item tables give figures: their forms keep the summary's place from the start.
  m_summary->setReservesSide(std::any_of(info.fields.cbegin(), info.fields.cend(), [&](const CustomField& f) {
    return f.type == FieldType::valor || info.isFieldStockable(f);
  }));
  // The figures and the placement come last because they need the finished content:
  // roomBesideForm() measures it, and the strip or side panel shows what the form holds now.
  m_summary->setFigures(m_state->summary());
  placeSummary();
  // The labels are new and empty; this puts back the messages of a rejected save that was pending
  // before the rebuild.
  showErrors();
}

// Goes through the labels of the current form and not through the invalid ids, so messages that no
// longer apply are cleared in the same pass.
void RecordFormPanel::showErrors() {
  if (!m_state) return;
  const QList<qint64> invalid = m_state->selection()->invalidFieldIds();
  for (auto it = m_errors.cbegin(); it != m_errors.cend(); ++it) {
    const bool bad = invalid.contains(it.key());
    const CustomField* field = m_state->info().field(it.key());
    const bool email = field && field->type == FieldType::email;
    // An e-mail checks itself as it is typed: only a rejected save puts its message up here.
    if (email && !bad && it.value()->isVisible()) continue;
    // An e-mail gets the wording about its format even when it was rejected for being empty; other
    // fields are told that they are required.
    it.value()->setText(
        bad ? (email ? QStringLiteral("Por favor, insira um e-mail válido.") : QStringLiteral("Campo obrigatório."))
            : QString());
    it.value()->setVisible(bad);
  }
}

}  // namespace brivanta::record_editor
