/*
 * Builds the dialogs of the workspace settings: a form for PDF headers with a logo picker, a form
 * for fees, the invite code display, a typed-name check before deletion and a plain yes/no
 * question. The two forms pass what was typed to the sections behind WorkspaceSettingsState, learn
 * only true or false from them, and close with 1 on true. While a write is pending a form is busy
 * and can't be dismissed. The forms' coroutines hold a QPointer to the dialog and test it after
 * waiting, because the dialog may be destroyed meanwhile.
 */
#include "screens/workspace_settings/settings_dialogs.h"

#include <QApplication>
#include <QClipboard>
#include <QFile>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QVBoxLayout>

#include "screens/workspace_settings/workspace_settings_state.h"
#include "services/backend/app_error.h"
#include "theme/app_icons.h"
#include "theme/app_theme.h"
#include "theme/icon_map.h"
#include "utils/image_upload.h"
#include "utils/input_masks.h"
#include "utils/money.h"
#include "utils/number_input.h"
#include "widgets/accessibility.h"
#include "widgets/app_button.h"
#include "widgets/input_field.h"
#include "widgets/mask_binder.h"
#include "widgets/network_image.h"
#include "widgets/number_field.h"
#include "widgets/pricing/pricing_widgets.h"
#include "widgets/segmented_choice.h"
#include "widgets/snack_bar.h"
#include "theme/screen_colors.h"

namespace brivanta::screens {

using namespace Qt::StringLiterals;
using theme::AppTheme;
using widgets::AppButton;
using widgets::InputField;

namespace {

const QColor kDanger = QColor::fromRgb(theme::kAuthErrorColor);

// The main action decides itself whether the dialog closes.
void keepOpenOnClick(widgets::AppDialog* dialog, AppButton* button) {
  // The null slot drops every clicked connection that has the dialog as receiver or context,
  // lambdas included. So this must run after addAction and before the button's own handler is
  // connected; the other way round that handler would be removed too.
  QObject::disconnect(button, &QAbstractButton::clicked, dialog, nullptr);
}

QWidget* column(QWidget* parent, QVBoxLayout** layout, int spacing = 12) {
  auto* w = new QWidget(parent);
  *layout = new QVBoxLayout(w);
  (*layout)->setContentsMargins(0, 0, 0, 0);
  (*layout)->setSpacing(spacing);
  return w;
}

// The pencil on the picker's lower right: a child of its own, painted after the avatar beside it.
class LogoEditBadge : public QWidget {
 public:
  explicit LogoEditBadge(QWidget* parent) : QWidget(parent) {
    setObjectName(u"logoEditBadge"_s);
    setAttribute(Qt::WA_TransparentForMouseEvents);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const theme::ColorScheme& s = AppTheme::current(this).scheme;
    const QRectF badge(rect());
    p.setPen(QPen(s.surface, 2));
    p.setBrush(s.primary);
    // The 2 px pen is centred on the outline, so an inset of 1 px keeps the ring inside the widget
    // instead of cut off at its edges.
    p.drawEllipse(badge.adjusted(1, 1, -1, -1));
    theme::paintIcon(p, badge, theme::icons::kEdit, s.onPrimary, badge.width() * 0.55);
  }
};

}  // namespace

// --- LogoPicker ---------------------------------------------------------------------------

LogoPicker::LogoPicker(int diameter, bool editable, QWidget* parent)
    : QWidget(parent),
      m_diameter(diameter),
      m_editable(editable),
      m_avatar(new widgets::NetworkImage(diameter, widgets::NetworkImage::Shape::Circle, theme::icons::kPerson, this)),
      m_badge(new LogoEditBadge(this)) {
  setFixedSize(diameter, diameter);
  m_avatar->setGeometry(0, 0, diameter, diameter);
  // The avatar covers the whole picker, so mouse events must pass through it to reach the picker's
  // own click handler.
  m_avatar->setAttribute(Qt::WA_TransparentForMouseEvents);
  // About a third of the logo but at least 20 px: a diameter of 80 gives qRound(25.6) = 26, placed
  // at 54, 54, while 50 would give 16 and gets 20.
  const int d = std::max(20, qRound(diameter * 0.32));
  m_badge->setGeometry(diameter - d, diameter - d, d, d);
  m_badge->raise();
  // setEditable returns early when the value is unchanged, so the field first takes the opposite
  // value. Otherwise the tool tip, click handler and badge would never be set up.
  m_editable = !editable;
  setEditable(editable);
}

void LogoPicker::setEditable(bool editable) {
  if (editable == m_editable) return;
  m_editable = editable;
  // Editable, a click, Enter, Space and the accessible press pick a new logo; else it only shows.
  if (editable) {
    setToolTip(u"Alterar logo"_s);
    setAccessibleName(u"Alterar logo"_s);
    widgets::makeClickable(this, [this] { emit clicked(); });
    widgets::setFocusRing(this, m_diameter / 2.0);
  } else {
    setToolTip(QString());
    setAccessibleName(u"Logo do workspace"_s);
    widgets::makeUnpressable(this);
  }
  m_badge->setVisible(editable);
  update();
}

void LogoPicker::setUrl(const QString& url) { m_avatar->setUrl(url); }

void LogoPicker::setImage(const QImage& image) {
  m_image = image;
  // Children paint over their parent, so the avatar must be hidden for the picked image drawn in
  // paintEvent to be seen. A null image brings the avatar back.
  m_avatar->setVisible(image.isNull());
  update();
}

void LogoPicker::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  if (!m_image.isNull()) {
    QPainterPath clip;
    clip.addEllipse(QRectF(rect()));
    p.save();
    p.setClipPath(clip);
    p.drawImage(QRectF(rect()),
                m_image.scaled(size() * devicePixelRatioF(), Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation));
    p.restore();
  }
}

// --- HeaderFormDialog ---------------------------------------------------------------------

HeaderFormDialog::HeaderFormDialog(WorkspaceSettingsState* state, std::optional<CompanyProfile> profile,
                                   ImageFilePicker picker, QWidget* parent)
    : widgets::AppDialog(profile ? u"Editar Cabeçalho"_s : u"Novo Cabeçalho de PDF"_s, parent),
      m_state(state),
      m_profile(std::move(profile)),
      m_picker(std::move(picker)) {
  setPreferredWidth(500);
  QVBoxLayout* layout = nullptr;
  QWidget* body = column(this, &layout);
  m_logo = new LogoPicker(80, true, body);
  if (m_profile) m_logo->setUrl(m_profile->logoAddress());
  layout->addWidget(m_logo, 0, Qt::AlignHCenter);
  connect(m_logo, &LogoPicker::clicked, this, [this] { pickLogo(); });

  // The order of these labels is the index used everywhere else: the prefill, the masks on 2 and
  // 6, save() and the accessors in the header. Moving an entry means changing all of them.
  const QString labels[7] = {u"Nome Interno (Identificação)"_s,
                             u"Razão Social / Nome Fantasia"_s,
                             u"CNPJ"_s,
                             u"Cidade"_s,
                             u"Estado"_s,
                             u"E-mail de Contato"_s,
                             u"Telefone comercial"_s};
  for (int i = 0; i < 7; ++i) m_fields[i] = new InputField(labels[i], body);
  if (m_profile) {
    m_fields[0]->setText(m_profile->headerName.value_or(QString()));
    m_fields[1]->setText(m_profile->companyName.value_or(QString()));
    m_fields[2]->setText(m_profile->cnpj.value_or(QString()));
    m_fields[3]->setText(m_profile->city.value_or(QString()));
    m_fields[4]->setText(m_profile->state.value_or(QString()));
    m_fields[5]->setText(m_profile->email.value_or(QString()));
    m_fields[6]->setText(m_profile->phone.value_or(QString()));
  }
  widgets::bindMask(m_fields[2]->lineEdit(), masks::formatCnpj);
  widgets::bindMask(m_fields[6]->lineEdit(), [](const QString& text, int cursor) {
    return masks::applyDigitMask(u"(##) #####-####", text, cursor);
  });
  m_fields[5]->lineEdit()->setInputMethodHints(Qt::ImhEmailCharactersOnly);
  m_fields[6]->lineEdit()->setInputMethodHints(Qt::ImhDialableCharactersOnly);
  layout->addWidget(m_fields[0]);
  layout->addWidget(m_fields[1]);
  layout->addWidget(m_fields[2]);
  auto* place = new QHBoxLayout;
  place->setSpacing(12);
  place->addWidget(m_fields[3], 2);
  place->addWidget(m_fields[4], 1);
  layout->addLayout(place);
  layout->addWidget(m_fields[5]);
  layout->addWidget(m_fields[6]);
  setBody(new widgets::DialogScrollArea(body, this));

  m_cancel = addAction(u"Cancelar"_s, 0);
  m_save = addAction(u"Salvar"_s, 1, true);
  keepOpenOnClick(this, m_save);
  connect(m_save, &QAbstractButton::clicked, this, [this] { save(); });
  // Read back from the fields after prefill and mask binding, so a stored value that a mask shows
  // in another form doesn't count as a change.
  QStringList initial;
  for (InputField* field : m_fields) initial << field->text();
  // The form counts as changed once a logo was picked or a field differs from its first text;
  // typing something and taking it back counts as unchanged. The lambda copies `initial`, which is
  // gone once the constructor returns.
  setChangesCheck([this, initial] {
    if (m_picked) return true;
    for (int i = 0; i < 7; ++i)
      if (m_fields[i]->text() != initial[i]) return true;
    return false;
  });
}

// Asks the given picker for a path, turns the file into PNG and shows it, all without a write; the
// bytes wait in m_picked until save().
QCoro::Task<void> HeaderFormDialog::pickLogo() {
  // Calling an empty std::function would throw, so without a picker the click does nothing.
  if (!m_picker) co_return;
  QPointer<HeaderFormDialog> self(this);
  std::optional<QString> path;
  try {
    const auto picker = m_picker;  // outlives the dialog if it closes mid-pick
    path = co_await picker();
  } catch (const AppError&) {
    co_return;  // the form keeps the logo it showed
  }
  if (!self || !path) co_return;
  QFile file(*path);
  if (!file.open(QIODevice::ReadOnly)) co_return;
  const QByteArray bytes = file.readAll();
  const std::optional<QByteArray> png = toUploadPng(bytes);
  if (!png) {
    widgets::showErrorSnackBar(this, u"Erro: O arquivo escolhido não é uma imagem."_s);
    co_return;
  }
  // Set only after the conversion worked, so a bad file leaves an earlier pick in place.
  m_picked = *png;
  // The preview decodes the very bytes that will be saved, not the chosen file.
  m_logo->setImage(readImageUpright(*png, "PNG"));
}

QCoro::Task<void> HeaderFormDialog::save() {
  if (m_save->isBusy() || m_fields[0]->text().trimmed().isEmpty()) co_return;
  QPointer<HeaderFormDialog> self(this);
  // Starting from the profile being edited keeps the values that have no field in this form.
  CompanyProfile p = m_profile.value_or(CompanyProfile{});
  p.headerName = m_fields[0]->text();
  p.companyName = m_fields[1]->text();
  p.cnpj = m_fields[2]->text();
  p.city = m_fields[3]->text();
  p.state = m_fields[4]->text();
  p.email = m_fields[5]->text();
  p.phone = m_fields[6]->text();
  // Busy stops a second save, and the disabled cancel and dismissal keep the dialog open until the
  // answer is in.
  m_save->setBusy(true);
  m_cancel->setEnabled(false);
  setDismissible(false);
  const bool saved = co_await m_state->headers()->save(p, m_picked);
  // With the dialog gone even m_save would be a dangling pointer, so this test comes before any
  // member is touched.
  if (!self) co_return;
  m_save->setBusy(false);
  m_cancel->setEnabled(true);
  setDismissible(true);
  if (saved) done(1);
}

// --- FeeFormDialog ------------------------------------------------------------------------

FeeFormDialog::FeeFormDialog(WorkspaceSettingsState* state, std::optional<WorkspaceFee> fee, QWidget* parent)
    : widgets::AppDialog(fee ? u"Editar Taxa"_s : u"Nova Taxa"_s, parent), m_state(state), m_fee(std::move(fee)) {
  setPreferredWidth(380);
  QVBoxLayout* layout = nullptr;
  QWidget* body = column(this, &layout);
  m_name = new InputField(u"Nome da taxa"_s, body);
  m_name->lineEdit()->setPlaceholderText(u"Ex: ISS, Taxa de cartão, Frete fixo"_s);
  layout->addWidget(m_name);
  auto* row = new QHBoxLayout;
  row->setSpacing(12);
  m_value = new InputField(u"Valor (%)"_s, body);
  // The number field must be attached before the first syncLabel, which looks it up with
  // NumberField::of and uses the result at once.
  widgets::NumberField::attach(m_value->lineEdit(), numbers::Kind::Percent);
  row->addWidget(m_value, 1);
  m_type = new widgets::SegmentedChoice({u"%"_s, u"R$"_s}, body);
  row->addWidget(m_type, 0, Qt::AlignVCenter);
  layout->addLayout(row);
  if (m_fee) {
    m_name->setText(m_fee->name);
    // The text is prepared in the fee's own unit: fixedCents as money, percent as a percentage.
    // Index 1 of the type choice stands for the fixed fee and 0 for the percentage, here as in
    // syncLabel and save().
    m_value->setText(m_fee->feeType == FeeType::fixo ? numbers::storedText(numbers::Kind::Money, m_fee->fixedCents)
                                                     : feeValueText(m_fee->percent));
    m_type->setCurrent(m_fee->feeType == FeeType::fixo ? 1 : 0);
  }
  connect(m_type, &widgets::SegmentedChoice::chosen, this, [this] { syncLabel(); });
  // The signal was connected after setCurrent, so this call brings label and number kind in line
  // with the starting choice: a fixed fee sits at index 1 and gets "Valor (R$)" and Kind::Money.
  syncLabel();
  setBody(body);
  m_cancel = addAction(u"Cancelar"_s, 0);
  m_save = addAction(m_fee ? u"Salvar"_s : u"Criar"_s, 1, true);
  keepOpenOnClick(this, m_save);
  connect(m_save, &QAbstractButton::clicked, this, [this] { save(); });
}

void FeeFormDialog::syncLabel() {
  const bool fixed = m_type->current() == 1;
  m_value->setLabel(fixed ? u"Valor (R$)"_s : u"Valor (%)"_s);
  // The value is read as the fee's kind reads it, as the save will read it.
  widgets::NumberField::of(m_value->lineEdit())->setKind(fixed ? numbers::Kind::Money : numbers::Kind::Percent);
}

// Leaves the checking to the fee section, which shows a notice for an empty name or an invalid
// value and returns false, so the form stays open for a correction.
QCoro::Task<void> FeeFormDialog::save() {
  if (m_save->isBusy()) co_return;
  QPointer<FeeFormDialog> self(this);
  m_save->setBusy(true);
  m_cancel->setEnabled(false);
  setDismissible(false);
  const FeeType type = m_type->current() == 1 ? FeeType::fixo : FeeType::percentual;
  const auto name = m_name->text();
  const auto valueText = m_value->text();
  // m_fee decides the kind of write: empty creates a fee, set updates that one.
  const bool saved = co_await m_state->fees()->save(m_fee, name, valueText, type);
  if (!self) co_return;
  m_save->setBusy(false);
  m_cancel->setEnabled(true);
  setDismissible(true);
  if (saved) done(1);
}

// --- InviteCodeDialog ---------------------------------------------------------------------

InviteCodeDialog::InviteCodeDialog(const QString& code, QWidget* parent)
    : widgets::AppDialog(u"Código de Convite"_s, parent) {
  const theme::ColorScheme& s = AppTheme::current(parent).scheme;
  QVBoxLayout* layout = nullptr;
  QWidget* body = column(this, &layout, 16);
  auto* intro = pricing::makeLabel(
      u"Compartilhe este código de 8 caracteres (uso único — vale para uma pessoa) com quem você quer convidar."_s,
      body);
  intro->setWordWrap(true);
  layout->addWidget(intro);
  m_code = pricing::makeLabel(code, body, 40, 700, true);
  QFont f = m_code->font();
  // Absolute spacing adds 8 px to each character's advance, so eight characters become 64 px
  // wider.
  f.setLetterSpacing(QFont::AbsoluteSpacing, 8);
  m_code->setFont(f);
  m_code->setAlignment(Qt::AlignCenter);
  m_code->setTextInteractionFlags(Qt::TextSelectableByMouse);
  pricing::setTextColour(m_code, s.primary);
  layout->addWidget(m_code);
  auto* how = pricing::makeLabel(
      u"O convidado deve inserir este código de uma destas formas:\n"
      u"• ao fazer login ou criar a conta;\n"
      u"• na opção \"Entrar em Equipe\";\n"
      u"• ou pelas Configurações do app."_s,
      body, 13);
  how->setWordWrap(true);
  pricing::setTextColour(how, s.onSurfaceVariant);
  layout->addWidget(how);
  setBody(body);
  m_copy = addAction(u"Copiar Código"_s, 2);
  m_copy->setVariant(AppButton::Variant::Text);
  m_copy->setIcon(theme::IconMap::iconNameToData(u"copy"_s));
  keepOpenOnClick(this, m_copy);
  // `code` is captured by value because the constructor's reference may be gone when the button is
  // clicked.
  connect(m_copy, &QAbstractButton::clicked, this, [this, code] {
    QApplication::clipboard()->setText(code);
    widgets::showSnackBar(this, u"Código copiado!"_s);
  });
  addAction(u"Fechar"_s, 1, true);
}

// --- DeleteWorkspaceDialog ----------------------------------------------------------------

DeleteWorkspaceDialog::DeleteWorkspaceDialog(const QString& name, QWidget* parent)
    : widgets::AppDialog(u"Aviso de Exclusão!"_s, parent), m_name(name) {
  setPreferredWidth(440);
  QVBoxLayout* layout = nullptr;
  QWidget* body = column(this, &layout, 12);
  auto* text = pricing::makeLabel(u"Para confirmar a exclusão, digite o nome do workspace abaixo:"_s, body);
  text->setWordWrap(true);
  layout->addWidget(text);
  auto* shown = pricing::makeLabel(name, body, 18, 700);
  shown->setWordWrap(true);
  shown->setTextInteractionFlags(Qt::TextSelectableByMouse);
  layout->addWidget(shown);
  m_field = new InputField(u"Nome da empresa"_s, body);
  layout->addWidget(m_field);
  setBody(body);
  addAction(u"Cancelar"_s, 0);
  m_confirm = addAction(u"Excluir Definitivamente"_s, 1, true);
  m_confirm->setColors(theme::inkOnFill(kDanger), kDanger);
  keepOpenOnClick(this, m_confirm);
  // Nothing is deleted here: result 1 tells the caller that the name was confirmed. A mismatch
  // shows a notice and leaves the typed text for correction.
  connect(m_confirm, &QAbstractButton::clicked, this, [this] {
    if (WorkspaceDeletion::confirmationMatches(m_field->text(), m_name)) done(1);
    else widgets::showSnackBar(this, u"O nome não confere."_s);
  });
}

// The reference parameters are all read before the co_await, so nothing depends on the caller's
// strings and colours while the dialog is open; keep it so when adding steps.
QCoro::Task<bool> confirmAction(QWidget* anchor, const QString& title, const QString& text, const QString& action,
                                const QColor& actionForeground, const QColor& actionBackground) {
  auto* dialog = new widgets::AppDialog(title);
  dialog->setMessage(text);
  dialog->addAction(u"Cancelar"_s, 0);
  AppButton* confirm = dialog->addAction(action, 1, true);
  confirm->setColors(actionForeground, actionBackground);
  const auto choice = co_await widgets::showAppDialog(anchor, dialog);
  // Only the confirming action carries 1; cancel gives 0, and any other result counts as no too.
  co_return choice == 1;
}

}  // namespace brivanta::screens
