/*
 * Lets the user pick an account: an outlined field that can be pressed, a searchable modal list,
 * and a small form that creates an account from within the list. The field only keeps text and
 * callbacks; it neither opens the dialog nor knows about it. In the dialog a change of the search
 * text goes through AccountPickerState and then rebuilds the rows. A pick by row, by Enter or from
 * the new-account form ends in the same choose(), which reports the account and then closes.
 * Creating an account is a coroutine, so the form may be gone when the service answers.
 */
#include "widgets/transaction_pickers.h"

#include <QApplication>
#include <QBoxLayout>
#include <QFontMetricsF>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPainter>
#include <QPainterPath>
#include <QStackedWidget>
#include <QStandardItemModel>
#include <QStyledItemDelegate>

#include "services/backend/app_error.h"
#include "services/backend/create_key.h"
#include "services/finance/finance_service.h"
#include "support/search_normalization.h"
#include "theme/app_icons.h"
#include "theme/app_theme.h"
#include "theme/icons.h"
#include "utils/money.h"
#include "widgets/accessibility.h"
#include "widgets/app_button.h"
#include "widgets/dialog_host.h"
#include "utils/number_input.h"
#include "widgets/input_field.h"
#include "widgets/number_field.h"
#include "widgets/snack_bar.h"

#include <qcorosignal.h>

namespace brivanta::widgets {

using theme::AppTheme;

namespace {

constexpr char32_t kWalletGlyph = theme::icons::kWallet;
constexpr char32_t kCaretDownGlyph = theme::icons::kCaretDown;
constexpr char32_t kCaretRightGlyph = theme::icons::kCaretRight;
constexpr char32_t kTagGlyph = theme::icons::kCategory;
constexpr char32_t kMoneyGlyph = theme::icons::kCoin;

constexpr qreal kRadius = 14;
constexpr int kTop = 8;  // room above the frame for its label
constexpr int kBoxHeight = 44;
constexpr int kRowHeight = 48;

// The pixmap holds twice the pixels of its logical size, so the glyph stays sharp on dense
// screens: size 18 gives 36 by 36 pixels while the painter still works in 0 to 18. The ratio has
// to be set before the painter opens, which is when it is read.
QIcon glyphIcon(char32_t glyph, const QColor& colour, int size) {
  QPixmap pixmap(size * 2, size * 2);
  pixmap.setDevicePixelRatio(2);
  pixmap.fill(Qt::transparent);
  QPainter p(&pixmap);
  theme::paintIcon(p, QRectF(0, 0, size, size), glyph, colour, size);
  return QIcon(pixmap);
}

// Rows of the account list: icon in the primary colour, the name elided, a chevron, and a thin
// divider between rows.
class AccountRowDelegate : public QStyledItemDelegate {
 public:
  using QStyledItemDelegate::QStyledItemDelegate;

  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const override {
    return QSize(option.rect.width(), kRowHeight);
  }

  void paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    const auto& theme = AppTheme::current(option.widget);
    const auto& s = theme.scheme;
    // The view paints its rows with one painter, so the font, pen and render hint changed here
    // must be put back before the next row.
    p->save();
    p->setRenderHint(QPainter::Antialiasing);
    const QRectF r = option.rect;
    if (option.state & (QStyle::State_MouseOver | QStyle::State_HasFocus | QStyle::State_Selected))
      p->fillRect(r, theme.components.hover);
    theme::paintIcon(*p, QRectF(r.left() + 16, r.top(), 24, r.height()), kWalletGlyph, s.primary, 22);
    const auto style = theme.text->bodyLarge;
    p->setFont(style.font());
    p->setPen(s.onSurface);
    // The name gets what the icon column (56) and the chevron column (44) leave: a row 520 wide
    // has 420 for it. Longer names are elided to that width, so they cannot run under the chevron.
    const QRectF textRect(r.left() + 56, r.top(), r.width() - 56 - 44, r.height());
    const QString name =
        QFontMetricsF(style.font()).elidedText(index.data().toString(), Qt::ElideRight, textRect.width());
    p->drawText(textRect, Qt::AlignVCenter | Qt::AlignLeft, name);
    theme::paintIcon(*p, QRectF(r.right() - 36, r.top(), 20, r.height()), kCaretRightGlyph, s.onSurfaceVariant, 18);
    // The last row has no divider: with three rows, row 2 tests 3 < 3 and is skipped.
    if (index.row() + 1 < index.model()->rowCount()) {
      p->setPen(QPen(s.outlineVariant, 1));
      p->drawLine(QPointF(r.left() + 16, r.bottom() + 0.5), QPointF(r.right() - 16, r.bottom() + 0.5));
    }
    p->restore();
  }
};

}  // namespace

// --- the field ---------------------------------------------------------------------------------

TransactionPickerField::TransactionPickerField(const QString& label, char32_t icon, const QString& placeholder,
                                               QWidget* parent)
    : QWidget(parent), m_label(label), m_icon(icon), m_placeholder(placeholder) {
  setFocusPolicy(Qt::StrongFocus);
  setAttribute(Qt::WA_Hover);
  setCursor(Qt::PointingHandCursor);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  setAccessibleName(label);
  // A screen reader opens the picker as a click does and reads the chosen value.
  makePressable(this, [this] {
    if (m_onTap) m_onTap();
  }, QAccessible::ComboBox);
  setOwnFocusRing(this);
  // Must exist before the refresh() at the end of the constructor, which places it and sets its
  // visibility without checking the pointer.
  m_clear = new IconButton(theme::icons::kClose, this, 18);
  m_clear->setToolTip(QStringLiteral("Remover"));
  m_clear->setFocusPolicy(Qt::NoFocus);  // the field stays one control for the keyboard
  // Both callbacks are looked up when pressed, not when connected, so the owner can set or replace
  // them after construction.
  connect(m_clear, &QAbstractButton::clicked, this, [this] {
    if (m_onClear) m_onClear();
  });
  refresh();
}

// No value or a blank one brings back the placeholder and the caret. No callback runs from here,
// so the owner can call it from within onTap or onClear.
void TransactionPickerField::setValue(const std::optional<QString>& value) {
  m_value = value;
  refresh();
}

void TransactionPickerField::setHelperText(const QString& text) {
  m_helper = text;
  // The helper line changes sizeHint(), so the layout has to ask for the height again; a repaint
  // alone would leave no room for the text.
  updateGeometry();
  update();
}

void TransactionPickerField::setOnClear(std::function<void()> onClear) {
  m_onClear = std::move(onClear);
  // Having a callback is half of what decides whether the clear button shows, so setting or
  // removing one must refresh it.
  refresh();
}

// Text made only of spaces counts as no choice, though value() still returns it as it was set.
bool TransactionPickerField::hasChosenValue() const { return m_value && !m_value->trimmed().isEmpty(); }

QString TransactionPickerField::displayText() const { return hasChosenValue() ? *m_value : m_placeholder; }

bool TransactionPickerField::showsClearButton() const { return hasChosenValue() && m_onClear != nullptr; }

QRectF TransactionPickerField::boxRect() const { return QRectF(0.5, kTop + 0.5, width() - 1, kBoxHeight - 1); }

// Brings all that depends on the value, the clear callback or the width into line: the accessible
// value, the button's visibility and its place 8 px inside the right edge, centred in the frame.
// The placeholder is never reported as a value; assistive tools get an empty string instead.
void TransactionPickerField::refresh() {
  setAccessibleValue(this, hasChosenValue() ? *m_value : QString());
  m_clear->setVisible(showsClearButton());
  const QRectF box = boxRect();
  const QSize hint = m_clear->sizeHint();
  m_clear->setGeometry(int(box.right() - 8 - hint.width()), int(box.center().y() - hint.height() / 2.0), hint.width(),
                       hint.height());
  update();
}

// 8 for the label, 44 for the frame and 20 for a helper text, so 52 without one and 72 with one.
// paintEvent draws the helper from 53.5 to 71.5, which just fits.
QSize TransactionPickerField::sizeHint() const {
  const int helper = m_helper.isEmpty() ? 0 : 20;
  return QSize(280, kTop + kBoxHeight + helper);
}

QSize TransactionPickerField::minimumSizeHint() const { return QSize(120, sizeHint().height()); }

void TransactionPickerField::resizeEvent(QResizeEvent*) { refresh(); }

void TransactionPickerField::enterEvent(QEnterEvent*) {
  m_hovered = true;
  update();
}

void TransactionPickerField::leaveEvent(QEvent*) {
  m_hovered = false;
  update();
}

// Acts on release, and only inside the field, so a press can be called off by dragging away before
// letting go.
void TransactionPickerField::mouseReleaseEvent(QMouseEvent* e) {
  if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint()) && m_onTap) m_onTap();
}

// Enter and Space are consumed even when no onTap is set, so they do not travel on to a parent
// such as a dialog. Other keys go to the base class, which lets the parent have them.
void TransactionPickerField::keyPressEvent(QKeyEvent* e) {
  if (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter || e->key() == Qt::Key_Space) {
    if (m_onTap) m_onTap();
    return;
  }
  QWidget::keyPressEvent(e);
}

void TransactionPickerField::paintEvent(QPaintEvent*) {
  const auto& theme = AppTheme::current(this);
  const auto& s = theme.scheme;
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const QRectF box = boxRect();

  const bool focused = hasFocus();
  // Focus wins over hover, so the keyboard position stays visible while the mouse is over the
  // field.
  QColor border = focused ? s.primary : (m_hovered ? s.onSurface : s.outline);
  QPainterPath frame;
  frame.addRoundedRect(box, kRadius, kRadius);
  if (isEnabled() && m_hovered) p.fillPath(frame, theme.components.hover);
  p.setPen(QPen(border, focused ? 2 : 1));
  p.setBrush(Qt::NoBrush);

  // The label sits on the top border, which is cut where it stands.
  const auto labelStyle = theme.text->bodySmall;
  const QFontMetricsF lm(labelStyle.font());
  const qreal labelX = box.left() + 12;
  const qreal labelWidth = lm.horizontalAdvance(m_label) + 8;
  p.save();
  // With odd-even filling, the area covered by both rectangles counts as outside, so the clip is
  // the whole widget minus the label's strip. The strip reaches down to y = 10, enough to cut the
  // 2 px focus border, which ends at 9.5.
  QPainterPath clip;
  clip.addRect(QRectF(rect()));
  clip.addRect(QRectF(labelX, 0, labelWidth, kTop + 2));
  clip.setFillRule(Qt::OddEvenFill);
  p.setClipPath(clip);
  p.drawPath(frame);
  p.restore();
  p.setFont(labelStyle.font());
  p.setPen(focused ? s.primary : s.onSurfaceVariant);
  p.drawText(QRectF(labelX + 4, 0, labelWidth, kTop * 2), Qt::AlignLeft | Qt::AlignVCenter, m_label);

  theme::paintIcon(p, QRectF(box.left() + 10, box.top(), 24, box.height()), m_icon, s.onSurfaceVariant, 20);

  // The value runs between the icon column (44) and the column shared by the caret and the clear
  // button (40). In a field 120 wide, the minimum, 119 - 84 leaves 35 for text; below 85 the
  // difference turns negative, hence the qMax when eliding.
  const qreal textLeft = box.left() + 44;
  const qreal textRight = box.right() - 40;
  auto valueStyle = theme.text->bodyLarge;
  if (hasChosenValue()) {
    valueStyle = valueStyle.withWeight(500);
    p.setPen(s.onSurface);
  } else {
    // The placeholder in the theme's muted text colour, which reads at 4.5:1; faded further it
    // would not.
    p.setPen(s.onSurfaceVariant);
  }
  p.setFont(valueStyle.font());
  const QString text =
      QFontMetricsF(valueStyle.font()).elidedText(displayText(), Qt::ElideRight, qMax(0.0, textRight - textLeft));
  p.drawText(QRectF(textLeft, box.top(), textRight - textLeft, box.height()), Qt::AlignVCenter | Qt::AlignLeft, text);

  // The caret and the clear button stand in the same place, so only one of them may be there.
  if (!showsClearButton())
    theme::paintIcon(p, QRectF(box.right() - 34, box.top(), 24, box.height()), kCaretDownGlyph, s.onSurfaceVariant, 18);

  if (!m_helper.isEmpty()) {
    const auto helperStyle = theme.text->bodySmall;
    p.setFont(helperStyle.font());
    p.setPen(s.onSurfaceVariant);
    p.drawText(QRectF(box.left() + 14, box.bottom() + 2, box.width() - 28, 18), Qt::AlignLeft | Qt::AlignVCenter,
               m_helper);
  }
}

// --- picker state ------------------------------------------------------------------------------

QList<AccountRow> AccountPickerState::filtered() const {
  // The query and the names go through the same normalization, without which they could not be
  // compared. A query that normalizes to nothing lists every account, and matches keep the order
  // of the original list.
  const QString query = SearchNormalization::normalizeForSearch(m_search);
  if (query.isEmpty()) return m_all;
  QList<AccountRow> out;
  for (const AccountRow& a : m_all)
    if (SearchNormalization::normalizeForSearch(a.name).contains(query)) out.append(a);
  return out;
}

QString AccountPickerState::emptyText() const {
  return m_search.isEmpty() ? QStringLiteral("Nenhuma conta cadastrada.\nCrie uma com o botão acima.")
                            : QStringLiteral("Nenhuma conta encontrada");
}

std::optional<qint64> parseInitialBalance(const QString& text) {
  return numbers::readTypedUnits(numbers::Kind::Money, text);
}

// --- new-account form --------------------------------------------------------------------------

NewAccountForm::NewAccountForm(QString workspaceId, FinanceService* service, QWidget* parent)
    : QDialog(parent), m_workspaceId(std::move(workspaceId)), m_service(service) {
  setWindowTitle(QStringLiteral("Nova Conta"));
  setModal(true);
  // The theme is read from the parent and applied to the dialog before any child is built, since
  // the fonts below come from it.
  const auto& theme = AppTheme::current(parent);
  AppTheme::applyTo(this, theme);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(24, 20, 24, 16);
  layout->setSpacing(12);

  auto* title = new QLabel(QStringLiteral("Nova Conta"), this);
  title->setFont(theme.text->titleLarge.font());
  layout->addWidget(title);

  m_name = new InputField(QStringLiteral("Nome da Conta"), this);
  m_name->lineEdit()->setPlaceholderText(QStringLiteral("Ex: NuBank, Carteira, Caixa..."));
  m_name->setLeadingIcon(kWalletGlyph);
  m_name->setValidator([](const QString& text) {
    return text.trimmed().isEmpty() ? QStringLiteral("O nome é obrigatório.") : QString();
  });
  m_name->setFixedWidth(380);
  layout->addWidget(m_name);

  m_balance = new InputField(QStringLiteral("Saldo Inicial"), this);
  m_balance->setHelperText(QStringLiteral("Saldo da conta antes de começar a lançar."));
  m_balance->setLeadingIcon(kMoneyGlyph);
  // "R$ 0,00" until typed in; the field writes "R$" itself.
  widgets::NumberField* balance = widgets::NumberField::attach(m_balance->lineEdit(), numbers::Kind::Money);
  balance->setEmptyShowsZero(true);
  balance->setUnits(0);
  m_balance->setFixedWidth(380);
  layout->addWidget(m_balance);

  auto* actions = new QHBoxLayout;
  actions->addStretch();
  m_cancel = new AppButton(QStringLiteral("Cancelar"), AppButton::Variant::Text, this);
  m_save = new AppButton(QStringLiteral("Salvar"), AppButton::Variant::Filled, this);
  actions->addWidget(m_cancel);
  actions->addWidget(m_save);
  layout->addLayout(actions);

  connect(m_cancel, &QAbstractButton::clicked, this, &QDialog::reject);
  // The returned task is dropped on purpose: a QCoro task starts at once and runs on without its
  // handle.
  connect(m_save, &QAbstractButton::clicked, this, [this] { save(); });
  // Submitting the name takes the same path as the button, so the m_saving check in save() covers
  // both.
  connect(m_name, &InputField::submitted, this, [this] { save(); });
}

void NewAccountForm::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  m_name->setFocus();
}

// Cancel is disabled along with Save, so neither button can act on the form while a request is
// under way.
void NewAccountForm::setSaving(bool saving) {
  m_saving = saving;
  m_save->setBusy(saving);
  m_save->setEnabled(!saving);
  m_cancel->setEnabled(!saving);
}

QCoro::Task<void> NewAccountForm::save() {
  // A second press during a running save ends here, before validation. A blank name stops before
  // anything is sent, and validate() is skipped when m_saving is already set.
  if (m_saving || !m_name->validate()) co_return;
  setSaving(true);
  AccountRow account;
  account.workspaceId = m_workspaceId;
  account.name = m_name->text().trimmed();
  const std::optional<qint64> balance = parseInitialBalance(m_balance->text());
  if (!balance) {
    m_balance->setErrorText(QStringLiteral("Valor não reconhecido. Digite como em R$ 1.234,56."));
    co_return;
  }
  account.initialBalanceCents = *balance;
  account.isActive = true;
  account.createdAt = account.updatedAt = QDateTime::currentDateTimeUtc();
  // The form can be destroyed while the service call is pending, for instance together with its
  // parent, but the coroutine still resumes. After the co_await no member may be touched, on
  // success or on failure, until this pointer has been checked.
  QPointer<NewAccountForm> self(this);
  try {
    // Made on the first attempt and kept after a failure, so a retry sends the same key even
    // though the account's timestamps are new.
    if (m_createKey.isEmpty()) m_createKey = backend::newCreateKey();
    const AccountRow stored = co_await m_service->createAccount(account, m_createKey);
    if (!self) co_return;
    // Must be set before accept(): that emits finished at once, and the picker's handler reads
    // createdAccount() from it.
    m_created = stored;
    accept();
  } catch (const AppError& e) {
    if (!self) co_return;
    setSaving(false);
    // std::current_exception() is only filled inside the catch block, so the message has to be
    // built here.
    showThemeErrorSnackBar(
        this, backend::createFailureText(QStringLiteral("Erro ao criar conta: "), std::current_exception()));
  }
}

// --- the picker --------------------------------------------------------------------------------

AccountPickerDialog::AccountPickerDialog(QList<AccountRow> accounts, FinanceService* service,
                                         QString workspaceId, const QString& title, QWidget* parent)
    : QDialog(parent), m_state(std::move(accounts)), m_service(service), m_workspaceId(std::move(workspaceId)) {
  setWindowTitle(title);
  setModal(true);
  setFixedSize(520, 480);
  const auto& theme = AppTheme::current(parent);
  AppTheme::applyTo(this, theme);
  const auto& s = theme.scheme;

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);

  auto* header = new QWidget(this);
  header->setObjectName(QStringLiteral("pickerHeader"));
  // paintEvent fills a band of the same 56 px and draws the line below it; change the two
  // together.
  header->setFixedHeight(56);
  auto* headerRow = new QHBoxLayout(header);
  headerRow->setContentsMargins(20, 0, 12, 0);
  auto* titleLabel = new QLabel(title, header);
  titleLabel->setFont(theme.text->titleMedium.font());
  headerRow->addWidget(titleLabel, 1);
  m_close = new IconButton(theme::icons::kClose, header, 20);
  m_close->setToolTip(QStringLiteral("Fechar"));
  headerRow->addWidget(m_close);
  layout->addWidget(header);

  auto* searchRow = new QHBoxLayout;
  searchRow->setContentsMargins(16, 14, 16, 10);
  searchRow->setSpacing(10);
  m_search = new QLineEdit(this);
  m_search->setPlaceholderText(QStringLiteral("Pesquisar conta..."));
  m_search->addAction(glyphIcon(theme::icons::kSearch, s.onSurfaceVariant, 18), QLineEdit::LeadingPosition);
  m_search->setMinimumHeight(42);
  m_search->setStyleSheet(QStringLiteral("QLineEdit { border: 1px solid %1; border-radius: 12px; padding: 0 8px; }"
                                         "QLineEdit:focus { border: 2px solid %2; }")
                              .arg(s.outline.name(QColor::HexArgb), s.primary.name()));
  searchRow->addWidget(m_search, 1);
  m_newAccount = new AppButton(QStringLiteral("Nova conta"), AppButton::Variant::Outlined, this);
  m_newAccount->setIcon(theme::icons::kAdd);
  searchRow->addWidget(m_newAccount);
  layout->addLayout(searchRow);

  // The order of the pages matters: the list is added first as page 0 and the empty notice second
  // as page 1, the numbers used by rebuild() and showsEmptyText().
  m_stack = new QStackedWidget(this);
  m_list = new QListView(m_stack);
  m_list->setAccessibleName(QStringLiteral("Contas"));
  m_list->setFrameShape(QFrame::NoFrame);
  m_list->setMouseTracking(true);
  // A view does not take ownership of its delegate, so the list is also made its parent.
  m_list->setItemDelegate(new AccountRowDelegate(m_list));
  m_list->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
  // Standard items are editable by default; without this a double click could open an editor over
  // the account name.
  m_list->setEditTriggers(QAbstractItemView::NoEditTriggers);
  m_list->setStyleSheet(QStringLiteral("QListView { background: transparent; }"));
  m_model = new QStandardItemModel(this);
  m_list->setModel(m_model);
  m_stack->addWidget(m_list);

  auto* empty = new QWidget(m_stack);
  auto* emptyColumn = new QVBoxLayout(empty);
  emptyColumn->addStretch();
  auto* emptyIcon = new QLabel(empty);
  emptyIcon->setPixmap(glyphIcon(kWalletGlyph, AppTheme::withOpacity(s.onSurfaceVariant, 0.4), 48).pixmap(48, 48));
  emptyIcon->setAlignment(Qt::AlignCenter);
  emptyColumn->addWidget(emptyIcon);
  m_emptyText = new QLabel(empty);
  m_emptyText->setAlignment(Qt::AlignCenter);
  m_emptyText->setWordWrap(true);
  m_emptyText->setFont(theme.text->bodyMedium.font());
  emptyColumn->addWidget(m_emptyText);
  emptyColumn->addStretch();
  m_stack->addWidget(empty);
  layout->addWidget(m_stack, 1);

  connect(m_close, &QAbstractButton::clicked, this, &QDialog::reject);
  connect(m_search, &QLineEdit::textChanged, this, [this](const QString& text) {
    m_state.setSearch(text);
    rebuild();
  });
  // Enter picks only when the search has narrowed the list to one account; with none or several it
  // chooses nothing.
  connect(m_search, &QLineEdit::returnPressed, this, [this] {
    if (m_shown.size() == 1) choose(m_shown.first());
  });
  // A row number is valid in m_shown because rebuild() fills the model from it in the same order.
  makeRowsActivatable(m_list, [this](const QModelIndex& index) { choose(m_shown.value(index.row())); });
  connect(m_newAccount, &QAbstractButton::clicked, this, &AccountPickerDialog::openNewAccountForm);

  // Fills the list for the first time, so it has to follow the creation of the model, the stack
  // and the empty label.
  rebuild();
}

void AccountPickerDialog::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  m_search->setFocus();
}

bool AccountPickerDialog::showsEmptyText() const { return m_stack->currentIndex() == 1; }

// Renews m_shown, the model and the visible page together. With accounts "Caixa", "Carteira" and
// "Banco", a search for "cai" leaves one row on page 0, and a search that matches nothing turns to
// page 1. The empty text is set either way, as it depends on whether a search was typed.
void AccountPickerDialog::rebuild() {
  m_shown = m_state.filtered();
  m_model->clear();
  for (const AccountRow& a : m_shown) m_model->appendRow(new QStandardItem(a.name));
  m_emptyText->setText(m_state.emptyText());
  m_stack->setCurrentIndex(m_shown.isEmpty() ? 1 : 0);
}

void AccountPickerDialog::choose(const AccountRow& account) {
  // One choice per opening: a click that also activates the row (single-click platforms), or a
  // created account arriving as the user picks a row, must not finish the picker twice.
  if (m_chosen || !isVisible()) return;
  // Recorded before the signal, so a handler that leads back into choose() is stopped by the check
  // above.
  m_chosen = account;
  emit accountChosen(account);
  accept();
}

void AccountPickerDialog::openNewAccountForm() {
  // One form at a time. The form deletes itself on closing and the QPointer then turns null, which
  // lets the button open a new one after a cancel.
  if (m_form) return;
  m_form = new NewAccountForm(m_workspaceId, m_service, this);
  m_form->setAttribute(Qt::WA_DeleteOnClose);
  // Runs while the form still exists, so its account can be read. A cancelled form leaves the
  // picker open with its search untouched, and a picker that is already closed ignores the result.
  connect(m_form, &QDialog::finished, this, [this](int result) {
    if (result == QDialog::Accepted && m_form && m_form->createdAccount() && isVisible())
      choose(*m_form->createdAccount());
  });
  openInsideWindow(m_form);
}

// The header takes rows 0 to 55, so the line at 56 falls just beneath it. The list's background is
// transparent and lets this fill show through.
void AccountPickerDialog::paintEvent(QPaintEvent*) {
  const auto& s = AppTheme::current(this).scheme;
  QPainter p(this);
  p.fillRect(rect(), s.surfaceContainerLow);
  p.fillRect(QRect(0, 0, width(), 56), s.surface);
  p.setPen(s.outlineVariant);
  p.drawLine(0, 56, width(), 56);
}

AccountPickerDialog* openAccountPicker(QList<AccountRow> accounts, QWidget* parent, FinanceService* service,
                                       QString workspaceId, QObject* context,
                                       std::function<void(const AccountRow&)> onChosen, const QString& title) {
  auto* dialog = new AccountPickerDialog(std::move(accounts), service, std::move(workspaceId), title, parent);
  // The returned pointer dangles once the picker has closed, so a caller that keeps it should hold
  // it in a QPointer.
  dialog->setAttribute(Qt::WA_DeleteOnClose);
  QObject::connect(dialog, &AccountPickerDialog::accountChosen, context, std::move(onChosen));
  openInsideWindow(dialog);
  return dialog;
}

}  // namespace brivanta::widgets
