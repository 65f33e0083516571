/*
 * Builds and runs the modal dialog that adds or edits one transaction. The widgets are made once,
 * partly by the shared editor form and partly here, and they write what the user does into a
 * TransactionDialogState. The state's changed signal, or a direct call after a plain field is set,
 * leads to refresh(), which copies the state back into the widgets and decides what is visible.
 * Closing goes through leaveFor(), which records an outcome on the dialog. runTransactionDialog()
 * waits for that, releases the state and then asks the host to open a document or a workflow if
 * that was the outcome.
 */
#include "screens/transactions/transaction_dialog.h"

#include <algorithm>

#include <QComboBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QScrollArea>
#include <QVBoxLayout>

#include "screens/transaction_editor/transaction_editor_form.h"
#include "screens/transactions/quick_category_dialog.h"
#include "services/app_services.h"
#include "services/finance/finance_service.h"
#include "services/records/records_gateway.h"
#include "theme/app_icons.h"
#include "theme/finance_colors.h"
#include "theme/app_theme.h"
#include "theme/icon_map.h"
#include "widgets/accessibility.h"
#include "widgets/app_button.h"
#include "widgets/captions.h"
#include "widgets/dialog_host.h"
#include "widgets/input_field.h"
#include "widgets/number_field.h"
#include "widgets/relations/record_picker_dialog.h"
#include "widgets/snack_bar.h"
#include "widgets/spinner.h"
#include "widgets/themed_text.h"
#include "widgets/transaction_pickers.h"

namespace brivanta {

using theme::AppTheme;
using widgets::AppButton;
using widgets::InputField;
using widgets::TransactionPickerField;

namespace {

// Width of the fields alone. With 24 of margin on each side the form is 498 wide; the scroll area
// asks for at least 16 more, 514, and the dialog opens at 522.
constexpr int kColumnWidth = 450;

char32_t glyph(const char* name) { return theme::IconMap::iconNameToData(QString::fromLatin1(name)); }

// Translates the form's enum into the host's. There is no default case, so a compiler that warns
// about unhandled values can point here when a kind is added.
TransactionDialogHost::Recurrence hostRecurrence(RecurrenceKind kind) {
  switch (kind) {
    case RecurrenceKind::Installments: return TransactionDialogHost::Recurrence::Installments;
    case RecurrenceKind::Fixed: return TransactionDialogHost::Recurrence::FixedMonthly;
    case RecurrenceKind::None: break;
  }
  return TransactionDialogHost::Recurrence::None;
}

// The line is painted as the background of a frame 1 px high, with the frame's own border off. The
// colour is written with its alpha and read once, when the divider is built.
QFrame* divider(QWidget* parent) {
  auto* line = new QFrame(parent);
  line->setFrameShape(QFrame::HLine);
  line->setFixedHeight(1);
  line->setStyleSheet(
      QStringLiteral("background: %1; border: none;").arg(AppTheme::current(parent).scheme.outlineVariant.name(QColor::HexArgb)));
  return line;
}

// A small chevron pointing down (collapsed) or up (expanded).
class Chevron : public QWidget {
 public:
  explicit Chevron(QWidget* parent) : QWidget(parent) { setFixedSize(18, 18); }
  void setExpanded(bool expanded) {
    m_expanded = expanded;
    update();
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(AppTheme::current(this).scheme.onSurfaceVariant, 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    // y0 is the height of the two outer ends and y1 that of the tip. As y grows downwards, 6.5 and
    // 11.5 give a tip at the bottom when collapsed, and swapping them turns it up.
    const qreal y0 = m_expanded ? 11.5 : 6.5, y1 = m_expanded ? 6.5 : 11.5;
    p.drawPolyline(QPolygonF{{4.5, y0}, {9, y1}, {13.5, y0}});
  }

 private:
  bool m_expanded = false;
};

}  // namespace

// --- the dialog ------------------------------------------------------------------------------

TransactionDialog::TransactionDialog(TransactionDialogState* state, QWidget* parent)
    : QDialog(parent), m_state(state) {
  // The dialog owns the state while it is open; runTransactionDialog() takes it back after
  // closing, since a running save may need it longer.
  state->setParent(this);
  setModal(true);
  setWindowTitle(state->title());
  AppTheme::applyTo(this, AppTheme::current(parent));
  // Has to finish before the signals are connected and refresh() is called, because refresh() uses
  // the widgets made here without checking them for null.
  build();
  connect(state, &TransactionDialogState::changed, this, &TransactionDialog::refresh);
  connect(state, &TransactionDialogState::finished, this, &TransactionDialog::leaveFor);
  refresh();
}

// Finds two edits for each row, the label and the value, which share one object name. refresh()
// relies on that count to tell whether the rows still match the state.
QList<QLineEdit*> TransactionDialog::compositionEdits() const {
  return m_compositionPanel->findChildren<QLineEdit*>(QStringLiteral("compositionEdit"));
}

// Runs once, from the constructor. The options are filled before the form is created, as the form
// gets them in its constructor together with the callbacks that build this dialog's own parts.
void TransactionDialog::build() {
  const auto& t = AppTheme::current(this);
  TransactionDialogState* st = m_state;

  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 16, 0, 12);
  outer->setSpacing(8);
  m_title = new QLabel(st->title(), this);
  m_title->setFont(t.text->titleLarge.font());
  m_title->setContentsMargins(24, 0, 24, 0);
  outer->addWidget(m_title);

  m_scroll = new QScrollArea(this);
  // Not a stop of its own for Tab: the fields are, and each scrolls into view as it is reached.
  m_scroll->setFocusPolicy(Qt::NoFocus);
  m_scroll->setWidgetResizable(true);
  m_scroll->setFrameShape(QFrame::NoFrame);
  m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  // The fields are the shared form's, in the ledger's order and look; the parts only the
  // ledger has are built here, in their place.
  TransactionEditorForm::Options o;
  // Top to bottom order of the fields. Links, Category and Composition are places for parts built
  // here; the others belong to the form.
  o.order = {DraftField::Amount,   DraftField::Recurrence, DraftField::Links,       DraftField::Description,
             DraftField::Category, DraftField::Account,    DraftField::ToAccount,   DraftField::PaymentMethod,
             DraftField::Paid,     DraftField::DueDate,     DraftField::PaymentDate, DraftField::Composition,
             DraftField::ReleaseDate};
  o.spacing = 14;
  o.margins = QMargins(24, 8, 24, 8);
  o.amountKind = TransactionEditorForm::AmountKind::CurrencyMask;
  o.amountCaption = QStringLiteral("Valor *");
  o.descriptionKind = TransactionEditorForm::DescriptionKind::Capitalised;
  o.descriptionCaption = QStringLiteral("Descrição *");
  o.accountKind = TransactionEditorForm::AccountKind::Picker;
  o.accountCaption = st->isTransfer() ? QStringLiteral("Conta Origem *") : QStringLiteral("Conta / Carteira *");
  o.toAccountCaption = QStringLiteral("Conta Destino *");
  // The form names the field that was tapped; pickAccount() only needs to know whether it is the
  // destination.
  o.pickAccount = [this](DraftField which) { pickAccount(which == DraftField::ToAccount); };
  o.recurrenceStyle = TransactionEditorForm::RecurrenceStyle::InstallmentFields;
  o.setRecurrence = [this](RecurrenceKind kind) { m_state->setRecurrence(hostRecurrence(kind)); };
  o.setFirstInstallment = [this](const QString& text) { m_state->setFirstInstallmentText(text); };
  o.setInstallmentCount = [this](const QString& text) { m_state->setInstallmentCountText(text); };
  // This hook and the next one create m_amountKind, m_scopeRow and m_scope. refresh() uses them
  // for every transaction, so the form must have called both hooks before the first refresh, even
  // for parts that stay hidden.
  o.addInstallmentRows = [this](QWidget* installments, QVBoxLayout* column) { buildAmountKind(installments, column); };
  o.addSeriesRows = [this](QWidget* block, QVBoxLayout* column) { buildScope(block, column); };
  // The starting value is read once; from then on the callback below keeps the state in step with
  // what the form shows.
  o.releaseDateShown = st->advancedShown;
  o.showReleaseDate = [this](bool shown) { m_state->advancedShown = shown; };
  o.methodKind = TransactionEditorForm::MethodKind::ComboBox;
  o.methodCaption = QStringLiteral("Meio de Pagamento");
  o.paidStyle = TransactionEditorForm::PaidStyle::Bar;
  o.paidHeading = QStringLiteral("Status do Lançamento:");
  o.paidCaption = QStringLiteral("Pago / Realizado");
  o.pendingCaption = QStringLiteral("Pendente");
  o.setPaid = [this](bool paid) { m_state->setPaid(paid); };
  o.dateKind = TransactionEditorForm::DateKind::DateFields;
  o.dueCaption = QStringLiteral("Vencimento");
  o.paymentDateCaption = QStringLiteral("Data Efetuada");
  o.label = [](TransactionEditorForm::TextRole, const QString& text, QWidget* parent) {
    return widgets::wrappedCaption(text, AppTheme::textTheme().bodySmall, parent);
  };
  o.names = {{QStringLiteral("Amount"), QString()},
             {QStringLiteral("Description"), QString()},
             {QStringLiteral("PaymentMethod"), QString()},
             {QStringLiteral("Recurrence"), QString()},
             {QStringLiteral("FirstInstallment"), QString()},
             {QStringLiteral("TotalInstallments"), QString()}};
  // The parts named here are the ones buildPart() has a case for. A new one needs an entry here, a
  // case there and a place in the order above.
  o.callerParts = DraftFields(DraftField::Links) | DraftField::Category | DraftField::Composition;
  o.addCallerPart = [this](DraftField part, QWidget* form, QVBoxLayout* column) { buildPart(part, form, column); };
  // The form is given the address of the state's draft, not a copy, so the fields,
  // applyPickedAccount() and refresh() all work on the same data.
  m_form = new TransactionEditorForm(&st->draft(), o, m_scroll);
  m_form->setFixedWidth(kColumnWidth + 48);
  // The fields keep to the top when the column is taller than they are.
  static_cast<QVBoxLayout*>(m_form->layout())->addStretch();
  m_scroll->setWidget(m_form);
  m_scroll->setMinimumWidth(kColumnWidth + 48 + 16);
  outer->addWidget(m_scroll, 1);

  buildActions(outer);

  // The record pickers open over this dialog.
  QPointer<TransactionDialog> self(this);
  // The callback is kept by the state, which can outlive this dialog while a save finishes. The
  // guarded pointer turns a late request into "nothing picked" instead of opening over a destroyed
  // window.
  m_state->links()->recordPicker = [self](qint64 typeId) -> QCoro::Task<std::optional<qint64>> {
    if (!self) co_return std::nullopt;
    // Read before the first wait: a lambda's captures live in the lambda object and not in the
    // coroutine's frame.
    const auto raw = self.data();
    co_return co_await relations::RelationshipSelectionDialog::pick(raw, typeId);
  };
  // Never taller than the window it opens over (the main window may be 640 high at its
  // smallest): the form scrolls inside.
  int height = 720;
  // The dialog opens 720 high unless the window is too small for it. Over a window 640 high it
  // gets 624; below 376 the minimum of 360 takes over; without a parent it stays at 720.
  if (const QWidget* over = parentWidget() ? parentWidget()->window() : nullptr)
    height = std::min(height, std::max(360, over->height() - 16));
  resize(kColumnWidth + 48 + 24, height);
}

// Called back by the form when it reaches one of the places listed in callerParts, so each part
// lands at its position in the order.
void TransactionDialog::buildPart(DraftField part, QWidget* content, QVBoxLayout* column) {
  switch (part) {
    case DraftField::Links: buildLink(content, column); break;
    case DraftField::Category: buildCategories(content, column); break;
    case DraftField::Composition: buildComposition(content, column); break;
    default: break;
  }
}

void TransactionDialog::buildAmountKind(QWidget* installments, QVBoxLayout* column) {
  column->addWidget(widgets::wrappedCaption(QStringLiteral("O valor informado representa:"),
                                            AppTheme::textTheme().bodySmall, installments));
  // The position matters: index 0 is the value of one instalment and index 1 the total, here and
  // in refresh().
  m_amountKind = new ChoiceBar({QStringLiteral("Valor da Parcela"), QStringLiteral("Valor Total")}, installments);
  m_amountKind->setActiveColor(AppTheme::current(this).scheme.tertiaryContainer);
  connect(m_amountKind, &ChoiceBar::tapped, this, [this](int index) {
    const bool total = index == 1;
    // A tap on the side already chosen changes nothing. Otherwise the flag is set as a plain
    // field, which sends no signal, so refresh() is called by hand.
    if (total != m_state->amountIsTotal) {
      m_state->amountIsTotal = total;
      refresh();
    }
  });
  column->addWidget(m_amountKind);
}

// The choice sits in a row of its own so that refresh() can hide it when the transaction is not an
// existing one of a series. The divider is added to the block instead, and does not hide with that
// row.
void TransactionDialog::buildScope(QWidget* block, QVBoxLayout* column) {
  m_scopeRow = new QWidget(block);
  auto* scope = new QVBoxLayout(m_scopeRow);
  scope->setContentsMargins(0, 0, 0, 0);
  scope->setSpacing(6);
  scope->addWidget(
      widgets::wrappedCaption(QStringLiteral("Aplicar alterações a:"), AppTheme::textTheme().bodySmall, m_scopeRow));
  m_scope = new ChoiceBar({QStringLiteral("Somente esta"), QStringLiteral("Esta e próximas"), QStringLiteral("Todas")},
                          m_scopeRow);
  m_scope->setActiveColor(AppTheme::current(this).scheme.secondaryContainer);
  connect(m_scope, &ChoiceBar::tapped, this, [this](int index) {
    // The tapped index is cast straight to the enum, and refresh() casts it back. The three
    // captions must therefore stay in the order of the values of Scope.
    m_state->scope = TransactionDialogState::Scope(index);
    refresh();
  });
  scope->addWidget(m_scope);
  column->addWidget(m_scopeRow);
  column->addWidget(divider(block));
}

// Every variant of the section is created here: client, payee type, payee, messages and origin
// card. Which of them show depends on the kind of transaction and on how far loading has got, and
// refreshLink() decides that each time.
void TransactionDialog::buildLink(QWidget* content, QVBoxLayout* column) {
  const auto& s = AppTheme::current(this).scheme;
  m_link = new QWidget(content);
  {
    auto* box = new QVBoxLayout(m_link);
    box->setContentsMargins(0, 0, 0, 0);
    box->setSpacing(10);
    box->addWidget(widgets::wrappedCaption(QStringLiteral("Vínculo"), AppTheme::textTheme().titleSmall, m_link));
    m_linkSpinner = new widgets::Spinner(m_link, 20);
    box->addWidget(m_linkSpinner, 0, Qt::AlignHCenter);

    m_clientField = new TransactionPickerField(QStringLiteral("Cliente"), theme::icons::kPerson,
                                               QStringLiteral("Buscar ou criar cliente..."), m_link);
    m_clientField->setOnTap([this] { m_state->links()->openClientePicker(); });
    box->addWidget(m_clientField);

    m_payeeType = captionedComboBox(m_link, &m_payeeTypeRow, QStringLiteral("Tipo do fornecedor/destino"));
    m_payeeType->setPlaceholderText(QStringLiteral("Selecione o tipo"));
    box->addWidget(m_payeeTypeRow);
    // The activated signal comes only from the user's own choice, so refreshLink() can refill the
    // box and set its index without choosing a type again.
    connect(m_payeeType, &QComboBox::activated, this, [this](int index) {
      // The "Nenhum" item is added without data, so its value is invalid and clears the type; the
      // other items carry the type's id.
      const QVariant id = m_payeeType->itemData(index);
      m_state->links()->choosePayeeType(id.isValid() ? std::optional<qint64>(id.toLongLong()) : std::nullopt);
    });
    m_payeeLoading = new QWidget(m_link);
    {
      auto* row = new QHBoxLayout(m_payeeLoading);
      row->setContentsMargins(0, 0, 0, 0);
      row->addWidget(new widgets::Spinner(m_payeeLoading, 16));
      row->addWidget(widgets::wrappedCaption(QStringLiteral("Carregando registros..."), AppTheme::textTheme().bodySmall,
                                             m_payeeLoading),
                     1);
    }
    box->addWidget(m_payeeLoading);
    m_payeeField = new TransactionPickerField(QStringLiteral("Fornecedor / Destino"), theme::icons::kGroup,
                                              QStringLiteral("Buscar ou criar..."), m_link);
    m_payeeField->setHelperText(QStringLiteral("Quem recebe o pagamento desta saída."));
    m_payeeField->setOnTap([this] { m_state->links()->openSaidaRecordPicker(); });
    box->addWidget(m_payeeField);
    m_noPayeeTypes = widgets::wrappedCaption(QStringLiteral("Nenhum tipo de documento ou objeto cadastrado."),
                                             AppTheme::textTheme().bodySmall, m_link);
    box->addWidget(m_noPayeeTypes);
    // Starts empty and hidden; refreshLink() puts the text of a failed read here.
    m_linkError = widgets::wrappedCaption(QString(), AppTheme::textTheme().bodySmall, m_link);
    m_linkError->setObjectName(QStringLiteral("linkError"));
    widgets::setTextColour(m_linkError, s.error);
    m_linkError->setVisible(false);
    box->addWidget(m_linkError);

    box->addWidget(buildOriginCard(m_link));
    // The two buttons exist only once buildOriginCard() has run, hence the connections after it.
    // Both close the dialog without calling save(); the navigation follows in
    // runTransactionDialog().
    connect(m_openDocument, &QAbstractButton::clicked, this,
            [this] { leaveFor(TransactionDialogState::Outcome::OpenDocument); });
    connect(m_openWorkflow, &QAbstractButton::clicked, this,
            [this] { leaveFor(TransactionDialogState::Outcome::OpenWorkflow); });
    box->addWidget(divider(m_link));
  }
  column->addWidget(m_link);
}

// The card has two bodies, a spinner line while the origin is being checked and the details
// afterwards; refreshLink() shows one at a time.
QWidget* TransactionDialog::buildOriginCard(QWidget* parent) {
  const auto& t = AppTheme::current(this);
  const auto& s = t.scheme;
  // The origin card.
  m_originCard = new QFrame(parent);
  // The style below selects by this name, so the border and background stay on the card and do not
  // spread to the labels and buttons inside it.
  m_originCard->setObjectName(QStringLiteral("originCard"));
  m_originCard->setStyleSheet(
      QStringLiteral("#originCard { background: %1; border: 1px solid %2; border-radius: 12px; }")
          .arg(s.surfaceContainerLow.name(), s.outlineVariant.name(QColor::HexArgb)));
  auto* card = new QVBoxLayout(m_originCard);
  card->setContentsMargins(12, 10, 12, 10);
  m_originChecking = new QWidget(m_originCard);
  {
    auto* row = new QHBoxLayout(m_originChecking);
    row->setContentsMargins(0, 0, 0, 0);
    row->addWidget(new widgets::Spinner(m_originChecking, 16));
    row->addWidget(widgets::wrappedCaption(QStringLiteral("Verificando origem..."), AppTheme::textTheme().bodySmall,
                                           m_originChecking),
                   1);
  }
  card->addWidget(m_originChecking);
  m_originBody = new QWidget(m_originCard);
  {
    auto* body = new QVBoxLayout(m_originBody);
    body->setContentsMargins(0, 0, 0, 0);
    body->setSpacing(6);
    auto* first = new QHBoxLayout;
    m_originIcon = new QLabel(m_originBody);
    m_originIcon->setFont(theme::iconFont(20));
    first->addWidget(m_originIcon);
    m_originTitle = new QLabel(m_originBody);
    QFont bold = t.text->bodyLarge.font();
    bold.setBold(true);
    m_originTitle->setFont(bold);
    m_originTitle->setMinimumWidth(0);
    // The title's own width is ignored by the layout, so a long one is cut at the card's edge and
    // cannot widen the form. refreshLink() puts the whole text in the tooltip.
    m_originTitle->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    first->addWidget(m_originTitle, 1);
    body->addLayout(first);
    m_originClient = widgets::wrappedCaption(QString(), AppTheme::textTheme().bodySmall, m_originBody);
    body->addWidget(m_originClient);
    auto* buttons = new QHBoxLayout;
    m_openDocument = new AppButton(QStringLiteral("Ir para o Documento"), AppButton::Variant::Outlined, m_originBody);
    m_openDocument->setCompact(true);
    m_openWorkflow = new AppButton(QStringLiteral("Ir para o Fluxo"), AppButton::Variant::Outlined, m_originBody);
    m_openWorkflow->setCompact(true);
    buttons->addWidget(m_openDocument);
    buttons->addWidget(m_openWorkflow);
    buttons->addStretch();
    body->addLayout(buttons);
  }
  card->addWidget(m_originBody);
  return m_originCard;
}

void TransactionDialog::buildCategories(QWidget* content, QVBoxLayout* column) {
  // Builds one line of caption, box and create button for both categories and subcategories, and
  // stores the three widgets in the members whose addresses it gets. It captures by reference, so
  // it must not be kept beyond this function.
  auto categoryLine = [&](QComboBox** combo, QWidget** row, AppButton** button, const QString& label,
                          const QString& buttonText) {
    *row = new QWidget(content);
    auto* line = new QHBoxLayout(*row);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(8);
    QWidget* comboRow = nullptr;
    *combo = captionedComboBox(*row, &comboRow, label);
    line->addWidget(comboRow, 1);
    *button = new AppButton(buttonText, AppButton::Variant::Text, *row);
    (*button)->setIcon(theme::icons::kAdd);
    (*button)->setCompact(true);
    line->addWidget(*button, 0, Qt::AlignBottom);
    column->addWidget(*row);
  };
  categoryLine(&m_category, &m_categoryRow, &m_newCategory, QStringLiteral("Categoria"),
               QStringLiteral("Nova categoria"));
  m_category->setPlaceholderText(QStringLiteral("Sem categoria"));
  connect(m_category, &QComboBox::activated, this, [this](int index) {
    // Index 3, for example, is the list's entry 2, and index 0 becomes -1, which clears the
    // category. The upper bound covers a list that has become shorter since the box was filled.
    const int at = index - 1;  // item 0 is "Sem categoria"
    const auto& list = m_state->categories()->list();
    m_state->categories()->applyCategorySelection(at >= 0 && at < list.size() ? std::optional<CategoryRow>(list[at])
                                                                              : std::nullopt);
  });
  connect(m_newCategory, &QAbstractButton::clicked, this, [this] { createQuickCategory(); });
  // A failed read of the categories is said here, not passed off as "Sem categoria".
  m_categoryError = widgets::wrappedCaption(QString(), AppTheme::textTheme().bodySmall, content);
  m_categoryError->setObjectName(QStringLiteral("categoryError"));
  m_categoryError->setWordWrap(true);
  m_categoryError->setVisible(false);
  column->addWidget(m_categoryError);
  // Added after the error label, so a message about categories appears directly under the category
  // line.
  categoryLine(&m_subcategory, &m_subcategoryRow, &m_newSubcategory, QStringLiteral("Subcategoria"),
               QStringLiteral("Nova subcategoria"));
  m_subcategory->setPlaceholderText(QStringLiteral("Sem subcategoria"));
  connect(m_subcategory, &QComboBox::activated, this, [this](int index) {
    // Same shift by one as for categories, but over the subcategories of the category chosen now.
    const int at = index - 1;
    const auto& list = m_state->categories()->subcategoriesOfChosen();
    m_state->categories()->chooseSubcategory(at >= 0 && at < list.size() ? std::optional<SubcategoryRow>(list[at])
                                                                         : std::nullopt);
  });
  connect(m_newSubcategory, &QAbstractButton::clicked, this, [this] { createQuickSubcategory(); });
}

// A header that folds and unfolds a panel with the rows and the add button. Folding only hides the
// panel: the rows and their values stay in the state.
void TransactionDialog::buildComposition(QWidget* content, QVBoxLayout* column) {
  const auto& s = AppTheme::current(this).scheme;
  m_composition = new QWidget(content);
  {
    auto* box = new QVBoxLayout(m_composition);
    box->setContentsMargins(0, 0, 0, 0);
    box->setSpacing(8);
    auto* header = new AppButton(QStringLiteral("Composição do Valor"), AppButton::Variant::Text, m_composition);
    header->setObjectName(QStringLiteral("compositionHeader"));
    m_compositionHeader = header;
    auto* headerRow = new QHBoxLayout;
    headerRow->addWidget(header);
    auto* badge = new QLabel(m_composition);
    // The badge and the chevron have no members; refresh() finds them by these object names, which
    // must match there.
    badge->setObjectName(QStringLiteral("compositionBadge"));
    badge->setAlignment(Qt::AlignCenter);
    badge->setMinimumWidth(22);
    badge->setStyleSheet(QStringLiteral("#compositionBadge { background: %1; color: %2; border-radius: 10px; padding: 1px 6px; }")
                             .arg(s.primaryContainer.name(), s.onPrimaryContainer.name()));
    headerRow->addWidget(badge);
    headerRow->addStretch();
    auto* chevron = new Chevron(m_composition);
    chevron->setObjectName(QStringLiteral("compositionChevron"));
    headerRow->addWidget(chevron);
    box->addLayout(headerRow);
    connect(header, &QAbstractButton::clicked, this, [this] {
      m_state->compositionShown = !m_state->compositionShown;
      refresh();
    });
    m_compositionPanel = new QWidget(m_composition);
    auto* panel = new QVBoxLayout(m_compositionPanel);
    panel->setContentsMargins(0, 0, 0, 0);
    panel->setSpacing(8);
    panel->addWidget(widgets::wrappedCaption(
        QStringLiteral("Informe como o valor total se divide (ex: Serviço, Material, Deslocamento)."),
        AppTheme::textTheme().bodySmall, m_compositionPanel));
    // Holds nothing but the rows, because rebuildCompositionRows() empties it completely. The add
    // button is kept outside for that reason.
    m_compositionRows = new QVBoxLayout;
    m_compositionRows->setSpacing(6);
    panel->addLayout(m_compositionRows);
    m_addComposition = new AppButton(QStringLiteral("Adicionar Categoria"), AppButton::Variant::Text, m_compositionPanel);
    m_addComposition->setIcon(theme::icons::kAdd);
    m_addComposition->setCompact(true);
    panel->addWidget(m_addComposition, 0, Qt::AlignLeft);
    connect(m_addComposition, &QAbstractButton::clicked, this, [this] {
      // The new row is empty in the state first and then drawn from it. refresh() follows for the
      // count in the badge.
      m_state->composition.append(CompositionRow{});
      rebuildCompositionRows();
      refresh();
    });
    box->addWidget(m_compositionPanel);
    rebuildCompositionRows();
  }
  column->addWidget(m_composition);
}

// The error label is added above the buttons and outside the scroll area, so it is in view
// wherever the form is scrolled.
void TransactionDialog::buildActions(QVBoxLayout* outer) {
  // A save that failed is said inside the dialog: the screen underneath may be covered by it.
  m_saveError = new QLabel(this);
  m_saveError->setObjectName(QStringLiteral("saveError"));
  m_saveError->setWordWrap(true);
  m_saveError->setContentsMargins(24, 4, 24, 0);
  m_saveError->setVisible(false);
  outer->addWidget(m_saveError);

  // Actions.
  auto* actions = new QHBoxLayout;
  actions->setContentsMargins(24, 4, 24, 0);
  actions->addStretch();
  m_cancel = new AppButton(QStringLiteral("Cancelar"), AppButton::Variant::Text, this);
  m_save = new AppButton(QStringLiteral("Salvar"), AppButton::Variant::Filled, this);
  widgets::setDefaultButton(this, m_save);  // Enter in a field saves
  actions->addWidget(m_cancel);
  actions->addWidget(m_save);
  outer->addLayout(actions);
  connect(m_cancel, &QAbstractButton::clicked, this, [this] { leaveFor(TransactionDialogState::Outcome::Closed); });
  // Does not close anything itself: the dialog stays open until the state sends finished, which
  // leads to leaveFor(). Until then refresh() shows the button as busy.
  connect(m_save, &QAbstractButton::clicked, this, [this] { m_state->save(); });
}

// Throws away the row widgets and makes them again from the state, which holds the data. Called
// for the first build, after a row is added or removed, and from refresh() when the number of
// edits no longer fits.
void TransactionDialog::rebuildCompositionRows() {
  while (QLayoutItem* item = m_compositionRows->takeAt(0)) {
    // Out of the tree at once (a row's own button may be the caller), deleted afterwards.
    if (QWidget* w = item->widget()) {
      w->hide();
      // Without a parent the old edits no longer count in compositionEdits(), even though they are
      // deleted only when the event loop gets to them.
      w->setParent(nullptr);
      w->deleteLater();
    }
    // takeAt() hands over the layout item, and deleting it does not delete the widget, which is
    // dealt with above.
    delete item;
  }
  const auto& s = AppTheme::current(this).scheme;
  // Rows are made after the rest of the form, which would put them last for Tab: they go
  // between the section's header and its add button, as they read.
  QWidget* previous = m_compositionHeader;
  for (int i = 0; i < m_state->composition.size(); ++i) {
    auto* row = new QWidget(m_compositionPanel);
    auto* line = new QHBoxLayout(row);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(6);
    // The text is given at construction, before textChanged is connected, so filling a row does
    // not write back to the state.
    auto* label = new QLineEdit(m_state->composition[i].label, row);
    label->setObjectName(QStringLiteral("compositionEdit"));
    label->setPlaceholderText(QStringLiteral("Categoria"));
    auto* value = new QLineEdit(m_state->composition[i].value, row);
    value->setObjectName(QStringLiteral("compositionEdit"));
    value->setPlaceholderText(QStringLiteral("Valor"));
    widgets::NumberField::attach(value, numbers::Kind::Money);  // it writes "R$" itself
    auto* remove = new widgets::IconButton(theme::icons::kDelete, row, 18);
    remove->setColor(s.error);
    remove->setToolTip(QStringLiteral("Remover"));
    line->addWidget(label, 3);
    line->addWidget(value, 2);
    line->addWidget(remove);
    m_compositionRows->addWidget(row);
    for (QWidget* stop : {static_cast<QWidget*>(label), static_cast<QWidget*>(value), static_cast<QWidget*>(remove)}) {
      // Links each control to the one before it: header, label, value and remove of the first row,
      // then the same three of the next. The add button closes the chain after the loop.
      QWidget::setTabOrder(previous, stop);
      previous = stop;
    }
    // Rows are found by their place when the user types: the list only changes by these rows'
    // own buttons, which rebuild every row.
    // Any set text counts, typed or set by assistive technology.
    connect(label, &QLineEdit::textChanged, this, [this, i](const QString& text) {
      // Typing is stored without a refresh(), since it changes neither the number of rows nor what
      // is visible. The check on i guards against a row that is no longer in the list.
      if (i < m_state->composition.size()) m_state->composition[i].label = text;
    });
    connect(value, &QLineEdit::textChanged, this, [this, i](const QString& text) {
      if (i < m_state->composition.size()) m_state->composition[i].value = text;
    });
    connect(remove, &QAbstractButton::clicked, this, [this, i] {
      // Removing row 1 of three makes the old row 2 the new row 1, while its handlers still hold
      // 2. Building all rows again gives each one its right number.
      if (i < m_state->composition.size()) m_state->composition.removeAt(i);
      rebuildCompositionRows();
      refresh();
    });
  }
  if (m_addComposition) QWidget::setTabOrder(previous, m_addComposition);
}

// Refills the two boxes only when the chosen id or the number of entries differs from what was
// last shown, so an ordinary refresh() leaves them alone, even while one is open.
void TransactionDialog::refreshCategories() {
  const DialogCategories* cats = m_state->categories();
  const std::optional<qint64> chosenId =
      cats->chosenCategory() ? std::optional<qint64>(cats->chosenCategory()->id) : std::nullopt;
  // Rebuilt whenever the chosen category or the list changes, so a choice made elsewhere shows.
  if (chosenId != m_shownCategoryId || cats->list().size() != m_shownCategoryCount) {
    m_category->clear();
    m_category->addItem(QStringLiteral("Sem categoria"));
    int current = 0;
    for (int i = 0; i < cats->list().size(); ++i) {
      const CategoryRow& c = cats->list()[i];
      m_category->addItem(colourDot(theme::storedColour(c.color), 10), c.name, c.id);
      // Item 0 is "Sem categoria", so entry i of the list is item i + 1. A chosen category that is
      // not in the list leaves 0.
      if (chosenId && c.id == *chosenId) current = i + 1;
    }
    m_category->setCurrentIndex(chosenId ? current : 0);
    m_shownCategoryId = chosenId;
    m_shownCategoryCount = int(cats->list().size());
    // No list has -1 entries, so this forces the subcategory box to be refilled. Going from a
    // category with three subcategories to another with three, none chosen, would otherwise look
    // unchanged and keep the old names.
    m_shownSubcategoryCount = -1;
  }
  const std::optional<qint64> subId =
      cats->chosenSubcategory() ? std::optional<qint64>(cats->chosenSubcategory()->id) : std::nullopt;
  // Must come after the category part, which may just have reset the count it compares.
  if (subId != m_shownSubcategoryId || cats->subcategoriesOfChosen().size() != m_shownSubcategoryCount) {
    m_subcategory->clear();
    m_subcategory->addItem(QStringLiteral("Sem subcategoria"));
    int current = 0;
    for (int i = 0; i < cats->subcategoriesOfChosen().size(); ++i) {
      const SubcategoryRow& sc = cats->subcategoriesOfChosen()[i];
      m_subcategory->addItem(sc.name, sc.id);
      if (subId && sc.id == *subId) current = i + 1;
    }
    // As above, 0 means "Sem subcategoria", also for a chosen one that the list does not contain.
    m_subcategory->setCurrentIndex(current);
    m_shownSubcategoryId = subId;
    m_shownSubcategoryCount = int(cats->subcategoriesOfChosen().size());
  }
}

// Brings every widget in line with the state. It may be called at any time and as often as needed,
// as it takes its values from the state and the draft.
void TransactionDialog::refresh() {
  // Setting a field can make it report a change, which may come back here through the state's
  // changed signal. The flag stops that loop; it is cleared on the last line, so a return added in
  // between would have to clear it too.
  if (m_refreshing) return;
  m_refreshing = true;
  TransactionDialogState* st = m_state;
  const bool transfer = st->isTransfer();

  // Written only when it differs: after typing, the draft already has the text, and setting it
  // again could disturb the field being edited.
  if (amountField()->text() != st->draft().amountText) amountField()->setText(st->draft().amountText);
  amountField()->setErrorText(st->amountError);
  if (descriptionField()->text() != st->draft().description) descriptionField()->setText(st->draft().description);
  descriptionField()->setErrorText(st->descriptionError);

  firstInstallmentField()->setErrorText(st->firstInstallmentError);
  installmentCountField()->setErrorText(st->installmentCountError);
  m_amountKind->setChecked(st->amountIsTotal ? 1 : 0);
  // The test for an edit comes first because a new transaction has no original() to look into.
  m_scopeRow->setVisible(st->isEdit() && st->original()->recurrenceId.has_value());
  m_scope->setChecked(int(st->scope));

  refreshLink();

  // Categories.
  m_categoryRow->setVisible(!transfer);
  refreshCategories();
  // Without a chosen category there is nothing to list or to create a subcategory under.
  m_subcategoryRow->setVisible(!transfer && st->categories()->chosenCategory().has_value());

  // The form updates the fields it built itself from the draft it shares with the state.
  m_form->refresh();

  // Composition.
  m_composition->setVisible(!transfer);
  m_compositionPanel->setVisible(st->compositionShown);
  if (auto* badge = findChild<QLabel*>(QStringLiteral("compositionBadge"))) {
    badge->setText(QString::number(st->composition.size()));
    badge->setVisible(!st->composition.isEmpty());
  }
  if (auto* chevron = findChild<QWidget*>(QStringLiteral("compositionChevron")))
    static_cast<Chevron*>(chevron)->setExpanded(st->compositionShown);
  // Catches rows changed in the state by something other than the buttons here. Three rows should
  // have six edits; when they do, nothing is rebuilt, so the field being typed in keeps its focus.
  if (compositionEdits().size() != st->composition.size() * 2) rebuildCompositionRows();

  m_save->setBusy(st->isSaving());
  // Disabled for as long as a save runs, so a second click cannot start another one.
  m_save->setEnabled(!st->isSaving());
  const auto& scheme = AppTheme::current(this).scheme;
  widgets::setTextColour(m_saveError, scheme.error);
  m_saveError->setText(st->saveError());
  m_saveError->setVisible(!st->saveError().isEmpty());
  widgets::setTextColour(m_categoryError, scheme.error);
  m_categoryError->setText(st->categories()->error());
  // The text is set in any case, but a transfer has no category line, so the message stays hidden
  // there.
  m_categoryError->setVisible(!transfer && !st->categories()->error().isEmpty());
  m_refreshing = false;
}

// The client, the payee and the origin card.
void TransactionDialog::refreshLink() {
  // Transfers hide the whole section. Otherwise a spinner shows until the links are ready; then
  // income gets the client field, and an expense gets either the payee chooser or the origin card.
  const TransactionDialogState* st = m_state;
  const DialogLinks* links = st->links();
  const DialogOrigin* origin = st->origin();
  const bool transfer = st->isTransfer();
  const bool income = st->type() == TransactionType::entrada;
  m_link->setVisible(!transfer);
  const bool ready = links->ready();
  const bool card = origin->cardApplies() || (origin->checking() && st->original() &&
                                              (!st->original()->documentType.value_or(QString()).isEmpty() ||
                                               !st->original()->documentNumber.value_or(QString()).isEmpty()));
  m_linkSpinner->setVisible(!ready);
  m_clientField->setVisible(ready && income);
  if (links->chosenClient()) {
    m_clientField->setValue(links->chosenClient()->headerValue);
    // The clear action is attached only while there is a client to clear, and taken away again
    // below.
    m_clientField->setOnClear([this] { m_state->links()->clearClient(); });
  } else {
    m_clientField->setValue(std::nullopt);
    m_clientField->setOnClear(nullptr);
  }
  const bool expense = st->type() == TransactionType::saida;
  // While the origin is being checked, an expense shows the card with its spinner and no chooser.
  // When the check ends, either the card fills in or it disappears and the chooser takes its
  // place.
  const bool payeeChooser = ready && expense && !card && !origin->checking();
  const bool hasTypes = !links->payeeTypes().isEmpty();
  m_payeeTypeRow->setVisible(payeeChooser && hasTypes);
  // A failed read says so instead of passing for an empty list.
  m_noPayeeTypes->setVisible(payeeChooser && !hasTypes && links->error().isEmpty());
  m_linkError->setText(links->error());
  m_linkError->setVisible(ready && !links->error().isEmpty());
  // Refilled only when the number of types has changed, starting from -1 or whatever was last
  // shown.
  if (m_shownPayeeTypeCount != links->payeeTypes().size()) {
    m_payeeType->clear();
    m_payeeType->addItem(QStringLiteral("Nenhum"));
    for (const CustomEntityRow& type : links->payeeTypes())
      m_payeeType->addItem(type.name, QVariant::fromValue<qint64>(type.id));
    m_shownPayeeTypeCount = int(links->payeeTypes().size());
  }
  // A type that is not in the box gives -1 from findData(), the same as no type at all: the box
  // then shows its "Selecione o tipo" text and not "Nenhum".
  if (links->chosenPayeeTypeId())
    m_payeeType->setCurrentIndex(m_payeeType->findData(QVariant(*links->chosenPayeeTypeId())));
  else m_payeeType->setCurrentIndex(-1);
  const bool typeChosen = payeeChooser && hasTypes && links->chosenPayeeTypeId().has_value();
  // Once a type is chosen, exactly one of these two shows: the loading line or the payee field.
  m_payeeLoading->setVisible(typeChosen && links->loadingPayeeRecords());
  m_payeeField->setVisible(typeChosen && !links->loadingPayeeRecords());
  if (links->chosenPayee()) {
    m_payeeField->setValue(links->chosenPayee()->headerValue);
    m_payeeField->setOnClear([this] { m_state->links()->clearPayee(); });
  } else {
    m_payeeField->setValue(std::nullopt);
    m_payeeField->setOnClear(nullptr);
  }
  const bool showCard = ready && (origin->checking() || origin->cardApplies());
  m_originCard->setVisible(showCard);
  m_originChecking->setVisible(origin->checking());
  m_originBody->setVisible(!origin->checking());
  // The details are filled only for an origin that has been found. original() is read below
  // without a check, so cardApplies() must be true only when there is a transaction being edited.
  if (!origin->checking() && origin->cardApplies()) {
    const auto& t = AppTheme::current(this);
    // An origin with a workflow run gets the "hub" icon, any other the "description" one.
    m_originIcon->setText(theme::iconText(origin->runId() ? glyph("hub") : glyph("description")));
    m_originIcon->setStyleSheet(QStringLiteral("color: %1;").arg(t.scheme.primary.name()));
    const QString title = origin->title();
    m_originTitle->setText(title);
    m_originTitle->setToolTip(title);
    const QString client = st->original()->clientName.value_or(QString());
    m_originClient->setText(client);
    // Shown for expenses only; for income the client already has its own field above.
    m_originClient->setVisible(expense && !client.isEmpty());
    // Each button needs the id its navigation uses: the type for the document, the run for the
    // workflow.
    m_openDocument->setVisible(origin->typeId().has_value());
    m_openWorkflow->setVisible(origin->runId().has_value());
    m_openWorkflow->setText(origin->workflowButtonText());
  }
}

void TransactionDialog::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  // A dialog can get more than one show event. Loading and the first focus belong to the first
  // alone, so a later one neither reads the data again nor moves the cursor.
  if (!m_started) {
    m_started = true;
    m_state->loadLinkData();
    amountField()->lineEdit()->setFocus();
  }
}

void TransactionDialog::keyPressEvent(QKeyEvent* event) {
  // Escape closes as "Cancelar" does; Enter does not save behind the user's back.
  if (event->key() == Qt::Key_Escape) {
    // The base class would also close on Escape, but without going through leaveFor() and so
    // without recording the outcome.
    leaveFor(TransactionDialogState::Outcome::Closed);
    return;
  }
  if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) return;
  QDialog::keyPressEvent(event);
}

// The way out for "Cancelar", Escape, the two origin buttons and the state's finished signal.
void TransactionDialog::leaveFor(TransactionDialogState::Outcome outcome) {
  // Already closed: a save that ends after "Cancelar" closes nothing else.
  if (!isVisible()) return;
  // Set before done(), because closing lets runTransactionDialog() go on, and it reads this
  // property.
  setProperty("outcome", int(outcome));
  done(outcome == TransactionDialogState::Outcome::Closed ? QDialog::Rejected : QDialog::Accepted);
}

// The picker gets the host's accounts and hands its choice to applyPickedAccount(); which of the
// two fields is meant travels along in the lambda.
void TransactionDialog::pickAccount(bool destination) {
  TransactionDialogHost* host = m_state->host();
  widgets::openAccountPicker(host->accounts(), this, host->financialService(), host->workspaceId(), this,
                             [this, destination](const AccountRow& picked) { applyPickedAccount(destination, picked); });
}

void TransactionDialog::applyPickedAccount(bool destination, const AccountRow& picked) {
  TransactionDialogHost* host = m_state->host();
  bool known = false;
  // An account can be picked that the host's list does not have yet, so it is looked up by id and
  // added when missing. One already known is not added twice.
  for (const AccountRow& a : host->accounts()) known = known || a.id == picked.id;
  if (!known) host->addAccount(picked);
  // Stores a copy of the row in the draft. That sends no signal, so refresh() is called by hand.
  if (destination) m_state->draft().toAccount = picked;
  else m_state->draft().account = picked;
  refresh();
}

// Nothing is read from the picker when it closes: it works on the same state, so a pick or a
// creation is already stored there.
QCoro::Task<> TransactionDialog::createQuickCategory() {
  const auto dialog = new QuickCategoryDialog(m_state, this);
  co_await widgets::showDialog(dialog);
}

QCoro::Task<> TransactionDialog::createQuickSubcategory() {
  // The picker takes the chosen category when it is constructed and would fall back to an empty
  // one.
  if (!m_state->categories()->chosenCategory()) co_return;
  const auto dialog = new QuickSubcategoryDialog(m_state, this);
  co_await widgets::showDialog(dialog);
}

// --- entry points ----------------------------------------------------------------------------

namespace {

// Carries one dialog from opening to what comes after it. The state arrives without a parent and
// is handed to the dialog, then taken back here, because its life may have to go on after the
// dialog's.
QCoro::Task<> runTransactionDialog(TransactionDialogHost* host, QPointer<TransactionDialogState> state) {
  QPointer<TransactionDialog> dialog = new TransactionDialog(state, host->dialogParent());
  // Copied before the wait, so the document id used at the end does not depend on the state still
  // being there.
  const std::optional<TransactionRow> original = state->original();
  co_await widgets::showDialog(dialog);
  // Deleted unfinished (its window went): nothing to follow.
  if (!dialog || !state) co_return;
  // An outcome that was never set reads as 0.
  const auto outcome = TransactionDialogState::Outcome(dialog->property("outcome").toInt());
  const std::optional<qint64> typeId = state->origin()->typeId();
  const QString typeName = state->origin()->typeName().value_or(QString());
  const QString templateType = state->origin()->templateType().value_or(QStringLiteral("documento"));
  // These values are copied out before the state is released, as the navigation at the end needs
  // them. A document opens only if its type, the transaction and the source document id are all
  // known, a workflow only if there is a run; otherwise closing is all that happens.
  const std::optional<qint64> runId = state->origin()->runId();
  // A save still running after "Cancelar" keeps its state until it ends; it closes nothing.
  state->setParent(nullptr);
  // With the parent gone, the state has to be deleted here: at once through the event loop when
  // idle, or when the running save reports its end.
  if (state->isSaving()) QObject::connect(state, &TransactionDialogState::saveEnded, state, &QObject::deleteLater);
  else state->deleteLater();
  // The dialog has closed before the ledger navigates away.
  if (outcome == TransactionDialogState::Outcome::OpenDocument && typeId && original && original->sourceDocumentId)
    host->openDocument(*original->sourceDocumentId, *typeId, typeName, templateType);
  else if (outcome == TransactionDialogState::Outcome::OpenWorkflow && runId)
    host->openWorkflow(*runId);
}

}  // namespace

// For callers that have the services at hand. It is not a coroutine itself: it creates the state
// at once and passes on the task of runTransactionDialog().
QCoro::Task<> showAddEditTransactionDialog(TransactionDialogHost* host, AppServices* services, RecordsGateway* records,
                                           QString typeTitle, std::optional<TransactionRow> transaction) {
  QPointer<TransactionDialogState> state =
      new TransactionDialogState(host, services, records, std::move(typeTitle), std::move(transaction));
  return runTransactionDialog(host, state);
}

QCoro::Task<> showAddEditTransactionDialog(TransactionDialogHost* host, QString typeTitle,
                                           std::optional<TransactionRow> transaction) {
  // Looks the services up from the host's parent widget instead. If none are found, the state is
  // created with null for both the services and the records gateway.
  AppServices* services = AppServices::of(host->dialogParent());
  RecordsGateway* records = services ? services->records() : nullptr;
  QPointer<TransactionDialogState> state =
      new TransactionDialogState(host, services, records, std::move(typeTitle), std::move(transaction));
  return runTransactionDialog(host, state);
}

}  // namespace brivanta
