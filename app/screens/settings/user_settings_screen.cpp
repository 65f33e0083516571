/*
 * Shows the account's settings as four tabs in one stack, with a spinner page while the data loads
 * and an empty page for a tab number that has no content. UserSettingsState holds the data and
 * does the work: the widgets pass edits and clicks to it, and its changed() signal leads back to
 * sync(), which refreshes the widgets that follow the state. The tabs are built once, in the first
 * sync() after loading, because their builders copy loaded values into the fields. Deleting the
 * account goes through a dialog that asks for the e-mail, and its success restarts the app.
 */
#include "screens/settings/user_settings_screen.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QScrollArea>
#include <QStackedWidget>
#include <QVBoxLayout>

#include "screens/app_root.h"
#include "screens/settings/user_settings_state.h"
#include "services/app_services.h"
#include "services/build_settings.h"
#include "theme/app_icons.h"
#include "theme/app_theme.h"
#include "theme/icon_map.h"
#include "widgets/accessibility.h"
#include "widgets/app_button.h"
#include "widgets/card.h"
#include "widgets/dialog_host.h"
#include "widgets/input_field.h"
#include "widgets/network_image.h"
#include "widgets/snack_bar.h"
#include "widgets/spinner.h"
#include "widgets/tap_row.h"
#include "widgets/themed_text.h"
#include "widgets/toggles.h"
#include "theme/screen_colors.h"

namespace brivanta::screens {

using namespace Qt::StringLiterals;
using theme::AppTheme;
using widgets::themedLabel;

namespace {

using theme::IconMap::iconNameToData;

// Returns the label it was given, so the call can be nested inside addWidget().
QLabel* wrapped(QLabel* label) {
  label->setWordWrap(true);
  return label;
}

// A tappable list row: title, optional subtitle and a trailing widget.
class EntryRow : public widgets::TapRow {
 public:
  // `trailing` may be null; otherwise the row becomes its parent, so callers can create it without
  // one. The title also goes to the TapRow base.
  EntryRow(const QString& title, const QString& subtitle, QWidget* trailing, std::function<void()> onTap,
           QWidget* parent)
      : TapRow(title, std::move(onTap), parent) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(12, 10, 12, 10);
    row->setSpacing(12);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    const auto& tt = AppTheme::textTheme();
    texts->addWidget(themedLabel(title, tt.bodyLarge.withWeight(600), this));
    // An empty subtitle adds no label, so a row with a title only has no blank second line.
    if (!subtitle.isEmpty()) {
      auto* sub = wrapped(themedLabel(subtitle, tt.bodySmall, this));
      sub->setForegroundRole(QPalette::PlaceholderText);
      texts->addWidget(sub);
    }
    row->addLayout(texts, 1);
    if (trailing) {
      trailing->setParent(this);
      row->addWidget(trailing);
    }
  }
};

// A bordered box of one colour at a low opacity.
class TintedBox : public QWidget {
 public:
  // An invalid `border` means the theme's outline colour, looked up at each paint. A `fillOpacity`
  // of 0 draws the outline alone.
  TintedBox(QColor border, qreal fillOpacity, QWidget* parent)
      : QWidget(parent), m_border(border), m_fill(fillOpacity) {}

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor border = m_border.isValid() ? m_border : AppTheme::current(this).scheme.outlineVariant;
    p.setPen(QPen(border, 1));
    p.setBrush(m_fill > 0 ? AppTheme::withOpacity(border, m_fill) : QBrush(Qt::NoBrush));
    // The half-pixel inset centres the 1-wide pen inside the widget: in a box 640 wide the line
    // runs from 0.5 to 639.5 and its stroke covers 0 to 640, so no edge is cut off.
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 12, 12);
  }

 private:
  QColor m_border;
  qreal m_fill;
};

// The avatar circle with a camera badge at its lower right; a click, Enter, Space and the
// accessible press pick a new photo.
class AvatarButton : public QWidget {
 public:
  AvatarButton(widgets::NetworkImage* image, std::function<void()> onTap, QWidget* parent) : QWidget(parent) {
    setFixedSize(100, 100);
    setAccessibleName(u"Alterar foto de perfil"_s);
    widgets::makeClickable(this, std::move(onTap));
    widgets::setFocusRing(this, 50);
    image->setParent(this);
    image->setGeometry(0, 0, 100, 100);
    // The image covers the whole button; letting mouse events through is what makes clicks reach
    // the button beneath it.
    image->setAttribute(Qt::WA_TransparentForMouseEvents);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const auto& scheme = AppTheme::current(this).scheme;
    const QRectF badge(width() - 32, height() - 32, 30, 30);
    p.setPen(QPen(scheme.surface, 2));
    p.setBrush(scheme.primary);
    p.drawEllipse(badge);
    theme::paintIcon(p, badge, iconNameToData(u"camera_alt"_s), scheme.onPrimary, 16);
  }
};

// `parent` may be null when the glyph goes to an EntryRow, which adopts it.
QWidget* trailingGlyph(char32_t glyph, QWidget* parent) {
  auto* icon = theme::decorativeIcon(glyph, 20, parent);
  icon->setForegroundRole(QPalette::PlaceholderText);
  return icon;
}

// Title and subtitle of a tab, then its content, aligned top left with wide margins.
struct TabFrame {
  // The scroll area, which is the page put into the stack and carries the tab's object name.
  QWidget* widget;
  // The column inside the scroll area. Its parentWidget() is the scrolled widget, which the
  // builders use as the parent of their content.
  QVBoxLayout* column;
};

// Both backgrounds, the viewport's and the inner widget's, are left unfilled so that the page's
// own shows through. An invalid `titleColour` is passed on to themedLabel() as it is.
TabFrame tabFrame(const QString& title, const QString& subtitle, QWidget* parent, QColor titleColour = QColor()) {
  auto* scroll = new QScrollArea(parent);
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setWidgetResizable(true);
  scroll->viewport()->setAutoFillBackground(false);
  auto* inner = new QWidget;
  inner->setAutoFillBackground(false);
  auto* column = new QVBoxLayout(inner);
  column->setContentsMargins(48, 32, 48, 32);
  column->setSpacing(8);
  column->setAlignment(Qt::AlignTop | Qt::AlignLeft);
  const auto& tt = AppTheme::textTheme();
  auto* heading = themedLabel(title, tt.headlineSmall.withWeight(700), inner, titleColour);
  heading->setObjectName(u"tabTitle"_s);
  column->addWidget(heading);
  auto* sub = wrapped(themedLabel(subtitle, tt.bodyMedium, inner));
  sub->setForegroundRole(QPalette::PlaceholderText);
  column->addWidget(sub);
  column->addSpacing(24);
  scroll->setWidget(inner);
  return {scroll, column};
}

// A warning icon in the error colour before a heading (in `textColour` when valid).
QHBoxLayout* warningHeading(const QString& text, const theme::TextStyle& style, const QColor& textColour,
                            QWidget* parent) {
  // The row has no parent; the caller's addLayout() takes it over.
  auto* row = new QHBoxLayout;
  auto* warn = theme::decorativeIcon(theme::icons::kWarning, 24, parent);
  // An invalid `textColour` still gives a coloured icon: the error colour adjusted to the theme of
  // `parent`, while the heading gets the invalid colour and so is not tinted here.
  QPalette pal = warn->palette();
  pal.setColor(QPalette::WindowText, textColour.isValid() ? textColour
                                                          : theme::legibleOn(QColor::fromRgba(theme::kAuthErrorColor),
                                                                             AppTheme::current(parent)));
  warn->setPalette(pal);
  row->addWidget(warn);
  row->addWidget(themedLabel(text, style, parent, textColour), 1);
  return row;
}

}  // namespace

// The state is created first, as a child of this screen, because the connections and the first
// sync() below need it.
UserSettingsScreen::UserSettingsScreen(AppServices* services, std::function<void()> reload, int tab, QWidget* parent)
    : QWidget(parent), m_state(new UserSettingsState(services, std::move(reload), tab, this)) {
  setObjectName(u"UserSettingsScreen"_s);
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  m_pages = new QStackedWidget(this);
  outer->addWidget(m_pages);
  m_spinnerPage = new QWidget(m_pages);
  auto* spinBox = new QVBoxLayout(m_spinnerPage);
  spinBox->addStretch(1);
  spinBox->addWidget(new widgets::Spinner(m_spinnerPage, 36), 0, Qt::AlignCenter);
  spinBox->addStretch(1);
  m_pages->addWidget(m_spinnerPage);
  // Shown by sync() when the active tab number lies outside m_tabs.
  m_emptyPage = new QWidget(m_pages);
  m_pages->addWidget(m_emptyPage);

  // Connected before loadUserData(), so changes reported while loading reach sync().
  connect(m_state, &UserSettingsState::changed, this, &UserSettingsScreen::sync);
  connect(m_state, &UserSettingsState::message, this,
          [this](const QString& text, Notice kind) { showNotice(text, int(kind)); });
  QPointer<UserSettingsScreen> self(this);
  connect(m_state, &UserSettingsState::accountDeleted, this, [self] {
    if (!self) return;
    // Every page goes: the app starts over at the gate, which finds nobody signed in.
    for (QWidget* w = self->parentWidget(); w; w = w->parentWidget()) {
      if (auto* app = qobject_cast<AppRoot*>(w)) {
        // The restart takes this screen down with the other pages, so the handler returns at once
        // and touches neither the loop's widget nor `self` again.
        app->restartAtGate();
        return;
      }
    }
  });
  // Run before the load so that the stack shows the page fitting the state as it stands, rather
  // than whichever page was added first.
  sync();
  m_state->loadUserData();
}

void UserSettingsScreen::showNotice(const QString& text, int kind) {
  // The kind travels as an int and is cast back here; each one has its own sort of snack bar.
  switch (Notice(kind)) {
    case Notice::Info:
      widgets::showConfirmSnackBar(this, text);
      break;
    case Notice::Error:
      widgets::showErrorSnackBar(this, text);
      break;
    case Notice::Warning:
      widgets::showLeaveSnackBar(this, text);
      break;
  }
}

// Only the state is told; the visible page is switched in sync().
void UserSettingsScreen::setTab(int tab) { m_state->setActiveTab(tab); }

QWidget* UserSettingsScreen::activeTabContent() const {
  const int tab = m_state->activeTab();
  // Null while loading and for a number without a tab. Before the tabs are built m_tabs is empty,
  // so the range check covers that time as well.
  if (m_state->loading() || tab < 0 || tab >= m_tabs.size()) return nullptr;
  return m_tabs.at(tab);
}

// The one place that moves state into widgets. While loading it shows the spinner and returns
// early, since the members used further down are set by the tab builders and are still unset
// before the first build.
void UserSettingsScreen::sync() {
  if (m_state->loading()) {
    m_pages->setCurrentWidget(m_spinnerPage);
    return;
  }
  // Built a single time, after loading: the name, the e-mail and the idle choice are copied into
  // their widgets by the builders and are not refreshed below.
  if (!m_built) {
    m_built = true;
    // The position is the tab number used by settingsSectionInfo(): 0 profile, 1 security, 2
    // danger, 3 privacy. Reordering one side without the other opens the wrong tab.
    m_tabs = {buildProfileTab(), buildSecurityTab(), buildDangerZoneTab(), buildPrivacyTab()};
    for (QWidget* t : m_tabs) m_pages->addWidget(t);
  }
  const int tab = m_state->activeTab();
  // With four tabs, 0 to 3 pick a tab, while -1 or 4 shows the empty page.
  m_pages->setCurrentWidget(tab >= 0 && tab < m_tabs.size() ? m_tabs.at(tab) : m_emptyPage);

  m_avatar->setUrl(m_state->avatarUrl());
  // A button emits toggled() only when its checked state really changes, so writing back the value
  // the user just set does not start a loop between switch and state.
  m_lockSwitch->setChecked(m_state->lock()->lockEnabled());
  m_lockOptions->setVisible(m_state->lock()->lockEnabled());
  // Written only when different: setting the text of a line edit moves its cursor to the end,
  // which would disturb someone typing in the middle.
  if (m_pin->text() != m_state->lock()->pinField()) m_pin->setText(m_state->lock()->pinField());
  const bool deleting = m_state->deleting();
  m_deleteButton->setText(deleting ? u"Excluindo..."_s : u"Excluir minha conta"_s);
  m_deleteButton->setBusy(deleting);
  // Disabled while the deletion runs, so a second click cannot open the dialog again;
  // confirmAndDelete() checks the same flag.
  m_deleteButton->setEnabled(!deleting);
  const bool exporting = m_state->exporting();
  // The spinner and the icon share one spot in the row, and exactly one of them is visible. The
  // row is disabled meanwhile, so an export cannot be started from it twice.
  m_exportSpinner->setVisible(exporting);
  m_exportIcon->setVisible(!exporting);
  m_exportRow->setEnabled(!exporting);
  m_saveLock->setBusy(m_state->lock()->saving());
}

QWidget* UserSettingsScreen::buildProfileTab() {
  TabFrame f = tabFrame(u"Seu Perfil Público"_s, u"Informações visíveis para a sua equipe."_s, m_pages);
  f.widget->setObjectName(u"profileTab"_s);
  QWidget* inner = f.column->parentWidget();
  auto* row = new QHBoxLayout;
  row->setSpacing(32);
  const auto& scheme = AppTheme::current(this).scheme;
  // Created without a parent; AvatarButton adopts it and fixes its size. The picture itself is set
  // by sync().
  m_avatar = new widgets::NetworkImage(100, widgets::NetworkImage::Shape::Circle, theme::icons::kPerson);
  m_avatar->setObjectName(u"profileAvatar"_s);
  m_avatar->setFallback(scheme.secondaryContainer, scheme.onSecondaryContainer);
  // The tap callback is a plain function, not a connection that Qt cuts when the state goes, so it
  // checks a guarded pointer.
  QPointer<UserSettingsState> state(m_state);
  auto* avatar = new AvatarButton(
      m_avatar,
      [state] {
        if (state) state->updateAvatar();
      },
      inner);
  avatar->setObjectName(u"avatarButton"_s);
  row->addWidget(avatar, 0, Qt::AlignTop);
  auto* fields = new QVBoxLayout;
  fields->setSpacing(16);
  m_name = new widgets::InputField(u"Nome Completo"_s, inner);
  m_name->setObjectName(u"fullNameField"_s);
  // Filled before the connection below is made, so the loaded name is not reported back as an
  // edit.
  m_name->setText(m_state->nameField());
  connect(m_name, &widgets::InputField::textChanged, this, [this](const QString& t) { m_state->setNameField(t); });
  fields->addWidget(m_name);
  m_email = new widgets::InputField(u"E-mail (Login)"_s, inner);
  m_email->setObjectName(u"emailField"_s);
  m_email->setLeadingIcon(theme::icons::kEmail);
  m_email->setText(m_state->email());
  // The login address is shown but cannot be edited here.
  m_email->setEnabled(false);
  fields->addWidget(m_email);
  auto* save = new widgets::AppButton(u"Salvar Alterações"_s, widgets::AppButton::Variant::Filled, inner);
  save->setObjectName(u"saveName"_s);
  connect(save, &QAbstractButton::clicked, this, [this] { m_state->updateName(); });
  fields->addWidget(save, 0, Qt::AlignLeft);
  row->addLayout(fields, 1);
  // A layout has no maximum width of its own, so this widget limits the row to 640. Setting the
  // layout on it also moves the avatar and the fields from `inner` to the holder.
  auto* holder = new QWidget(inner);
  holder->setMaximumWidth(640);
  holder->setLayout(row);
  f.column->addWidget(holder);
  return f.widget;
}

QWidget* UserSettingsScreen::buildSecurityTab() {
  TabFrame f = tabFrame(u"Segurança e Acesso"_s, u"Proteja a sua conta e o acesso ao sistema."_s, m_pages);
  f.widget->setObjectName(u"securityTab"_s);
  QWidget* inner = f.column->parentWidget();
  const auto& tt = AppTheme::textTheme();
  f.column->addWidget(themedLabel(u"Alterar Senha"_s, tt.titleMedium.withWeight(700), inner));
  // The local backend sends no mail: it writes it to a folder of this computer.
  f.column->addWidget(wrapped(themedLabel(
      settings::backendIsOnThisComputer()
          ? u"Por motivos de segurança, a senha é trocada por uma mensagem de redefinição, que o servidor deste "
            u"computador grava na pasta %1."_s.arg(settings::localMailFolder())
          : u"Por motivos de segurança, enviaremos um link de redefinição para o seu e-mail."_s,
      tt.bodyMedium, inner)));
  auto* reset = new widgets::AppButton(u"Enviar E-mail de Redefinição"_s, widgets::AppButton::Variant::Filled, inner);
  reset->setObjectName(u"sendResetMail"_s);
  reset->setIcon(theme::icons::kEmail);
  const auto& scheme = AppTheme::current(this).scheme;
  reset->setColors(scheme.onSecondaryContainer, scheme.secondaryContainer);
  connect(reset, &QAbstractButton::clicked, this, [this] { m_state->updatePassword(); });
  f.column->addWidget(reset, 0, Qt::AlignLeft);
  f.column->addSpacing(16);
  f.column->addWidget(widgets::themedDivider(inner));
  f.column->addSpacing(16);

  f.column->addWidget(themedLabel(u"Tela de Descanso e Bloqueio"_s, tt.titleMedium.withWeight(700), inner));
  f.column->addWidget(wrapped(themedLabel(
      u"Oculte os dados da tela após um tempo de inatividade. Oculte com ou sem senha."_s, tt.bodyMedium, inner)));
  // No colour and no fill: a plain outline in the theme's colour.
  auto* box = new TintedBox(QColor(), 0, inner);
  box->setObjectName(u"lockBox"_s);
  box->setMaximumWidth(640);
  auto* boxColumn = new QVBoxLayout(box);
  boxColumn->setContentsMargins(20, 16, 20, 16);
  boxColumn->setSpacing(16);
  auto* switchRow = new QHBoxLayout;
  auto* switchTexts = new QVBoxLayout;
  switchTexts->setSpacing(2);
  switchTexts->addWidget(themedLabel(u"Habilitar Tela de Descanso"_s, tt.bodyLarge.withWeight(700), box));
  auto* switchSub =
      wrapped(themedLabel(u"Habilita o botão manual no menu e a opção de inatividade."_s, tt.bodySmall, box));
  switchSub->setForegroundRole(QPalette::PlaceholderText);
  switchTexts->addWidget(switchSub);
  switchRow->addLayout(switchTexts, 1);
  m_lockSwitch = new widgets::Switch(box);
  m_lockSwitch->setObjectName(u"lockSwitch"_s);
  m_lockSwitch->setAccessibleName(u"Habilitar Tela de Descanso"_s);
  // toggled() also fires for setChecked() from sync(), which then passes on the value the state
  // already holds.
  connect(m_lockSwitch, &QAbstractButton::toggled, this, [this](bool on) { m_state->lock()->setLockEnabled(on); });
  switchRow->addWidget(m_lockSwitch, 0, Qt::AlignVCenter);
  boxColumn->addLayout(switchRow);

  // A widget of its own, so sync() can hide the PIN and the idle choice together when the lock is
  // off.
  m_lockOptions = new QWidget(box);
  auto* options = new QHBoxLayout(m_lockOptions);
  options->setContentsMargins(0, 0, 0, 0);
  options->setSpacing(16);
  m_pin = new widgets::InputField(u"PIN Numérico (Opcional)"_s, m_lockOptions);
  m_pin->setObjectName(u"pinField"_s);
  m_pin->setHelperText(u"Deixe em branco apenas para descanso de tela."_s);
  // Typed characters are masked. The digits-only hint below merely suggests a keyboard to input
  // methods; what is accepted is settled by editPin().
  m_pin->lineEdit()->setEchoMode(QLineEdit::Password);
  m_pin->lineEdit()->setAlignment(Qt::AlignCenter);
  m_pin->lineEdit()->setInputMethodHints(Qt::ImhDigitsOnly);
  // Any set text counts; the placeholder shown for a stored PIN (and the digits just taken) are
  // what the state already holds and leave it untouched.
  connect(m_pin->lineEdit(), &QLineEdit::textChanged, this, [this](const QString& edited) {
    if (edited == m_state->lock()->pinField()) return;
    // editPin() returns the text the field should show. If it differs from what was typed,
    // setText() enters this handler a second time, and that nested run ends at the comparison
    // above when the state already holds the same text.
    const QString shown = m_state->lock()->editPin(edited);
    if (m_pin->lineEdit()->text() != shown) m_pin->lineEdit()->setText(shown);
  });
  options->addWidget(m_pin, 1, Qt::AlignTop);
  auto* idleColumn = new QVBoxLayout;
  idleColumn->setSpacing(4);
  idleColumn->addWidget(themedLabel(u"Ativar automaticamente"_s, AppTheme::fieldLabel(scheme), m_lockOptions));
  m_idle = new QComboBox(m_lockOptions);
  m_idle->setObjectName(u"idleChoice"_s);
  m_idle->setAccessibleName(u"Ativar automaticamente"_s);
  // The minutes go along as item data. findData() and itemData() below work on them, so a label
  // can be reworded without affecting the stored value.
  for (const auto& [minutes, label] : LockSettings::idleChoices()) m_idle->addItem(label, minutes);
  // The list stays within 300 pixels.
  m_idle->setMaxVisibleItems(qMax(1, 300 / qMax(1, m_idle->fontMetrics().height() + 16)));
  m_idle->setMinimumHeight(44);
  // findData() gives -1 when the minutes are not among the choices, and the first entry is shown
  // instead. The connection comes afterwards, so setting the index here does not write to the
  // state.
  const int current = m_idle->findData(m_state->lock()->idleMinutes());
  m_idle->setCurrentIndex(current >= 0 ? current : 0);
  connect(m_idle, &QComboBox::currentIndexChanged, this,
          [this](int index) { m_state->lock()->setIdleMinutes(m_idle->itemData(index).toInt()); });
  idleColumn->addWidget(m_idle);
  idleColumn->addStretch(1);
  options->addLayout(idleColumn, 1);
  boxColumn->addWidget(m_lockOptions);
  auto* save = new widgets::AppButton(u"Salvar Definições de Bloqueio"_s, widgets::AppButton::Variant::Filled, box);
  save->setObjectName(u"saveLock"_s);
  // Kept so that sync() can show the button as busy while the lock settings are being saved.
  m_saveLock = save;
  // The switch, the PIN and the idle choice reach the lock state as they are edited; in this tab
  // save() is called by this button alone.
  connect(save, &QAbstractButton::clicked, this, [this] { m_state->lock()->save(); });
  boxColumn->addWidget(save, 0, Qt::AlignRight);
  f.column->addWidget(box);
  return f.widget;
}

QWidget* UserSettingsScreen::buildDangerZoneTab() {
  // Two shades are used: the raw colour for the box and the button's fill, and the adjusted one
  // for texts.
  const QColor danger = QColor::fromRgba(theme::kAuthErrorColor);
  // Texts in the danger colour stand on the page: lifted on a dark theme so they read.
  const QColor dangerText = theme::legibleOn(danger, AppTheme::current(this));
  TabFrame f = tabFrame(u"Zona de Perigo"_s, u"As ações abaixo são permanentes e não podem ser desfeitas."_s, m_pages,
                        dangerText);
  f.widget->setObjectName(u"dangerTab"_s);
  QWidget* inner = f.column->parentWidget();
  const auto& tt = AppTheme::textTheme();
  auto* box = new TintedBox(danger, 0.07, inner);
  box->setObjectName(u"deleteAccountCard"_s);
  box->setMaximumWidth(640);
  auto* column = new QVBoxLayout(box);
  column->setContentsMargins(20, 20, 20, 20);
  column->setSpacing(12);
  column->addLayout(
      warningHeading(u"Excluir conta permanentemente"_s, tt.titleMedium.withWeight(700), dangerText, box));
  column->addWidget(wrapped(
      themedLabel(u"Esta ação irá:\n• Excluir todos os workspaces que você é dono e todos os dados dentro deles.\n"
                  u"• Remover sua participação de workspaces onde você é membro.\n"
                  u"• Apagar permanentemente seu perfil e acesso ao sistema."_s,
                  tt.bodyMedium, box)));
  m_deleteButton = new widgets::AppButton(u"Excluir minha conta"_s, widgets::AppButton::Variant::Filled, box);
  m_deleteButton->setObjectName(u"deleteAccount"_s);
  m_deleteButton->setIcon(theme::icons::kDelete);
  // The button's text colour is derived from the fill instead of the theme, because the fill is
  // the same in every theme.
  m_deleteButton->setColors(theme::inkOnFill(danger), danger);
  // The click only opens the confirmation; the deletion starts from there.
  connect(m_deleteButton, &QAbstractButton::clicked, this, &UserSettingsScreen::confirmAndDelete);
  column->addWidget(m_deleteButton, 0, Qt::AlignRight);
  f.column->addWidget(box);
  return f.widget;
}

void UserSettingsScreen::confirmAndDelete() {
  // Both conditions have to allow it before a dialog is built: no deletion under way, and the
  // state ready to start one.
  if (m_state->deleting() || !m_state->canStartDeletion()) return;
  const QColor danger = QColor::fromRgba(theme::kAuthErrorColor);
  const auto& tt = AppTheme::textTheme();
  // Has no parent until ModalHost::open() receives it at the end, after the body and the handlers
  // are in place.
  auto* dialog = new widgets::AppDialog(QString());
  dialog->setObjectName(u"DeleteAccountDialog"_s);
  dialog->setPreferredWidth(468);
  dialog->setDismissible(false);
  auto* body = new QWidget(dialog);
  body->setMaximumWidth(420);
  auto* column = new QVBoxLayout(body);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(12);
  column->addLayout(warningHeading(u"Confirmar exclusão de conta"_s, tt.headlineSmall, QColor(), body));
  column->addWidget(wrapped(themedLabel(
      u"Esta ação é irreversível. Todos os seus workspaces, dados e arquivos serão permanentemente removidos."_s,
      tt.bodyMedium, body)));
  column->addWidget(themedLabel(u"Para confirmar, digite o seu e-mail:"_s, tt.bodyMedium, body));
  auto* email = themedLabel(m_state->email(), tt.bodyMedium.withWeight(700), body);
  // Selectable, so the address can be copied into the field instead of typed.
  email->setTextInteractionFlags(Qt::TextSelectableByMouse);
  column->addWidget(email);
  auto* field = new QLineEdit(body);
  field->setObjectName(u"confirmEmail"_s);
  field->setPlaceholderText(u"Digite seu e-mail aqui"_s);
  field->setInputMethodHints(Qt::ImhEmailCharactersOnly);
  field->setMinimumHeight(44);
  column->addWidget(field);
  auto* actions = new QHBoxLayout;
  actions->addStretch(1);
  auto* cancel = new widgets::AppButton(u"Cancelar"_s, widgets::AppButton::Variant::Text, body);
  cancel->setObjectName(u"cancelDelete"_s);
  actions->addWidget(cancel);
  auto* confirm = new widgets::AppButton(u"Excluir permanentemente"_s, widgets::AppButton::Variant::Filled, body);
  confirm->setObjectName(u"confirmDelete"_s);
  confirm->setColors(theme::inkOnFill(danger), danger);
  actions->addWidget(confirm);
  column->addLayout(actions);
  dialog->setBody(body);
  // The dialog is still outside the screen's widget tree, so the theme is applied to it
  // explicitly.
  AppTheme::applyTo(dialog, AppTheme::current(this));

  // The handlers are bound to the dialog's lifetime, not the screen's, so both are watched
  // separately.
  QPointer<UserSettingsScreen> self(this);
  QPointer<widgets::AppDialog> guard(dialog);
  connect(cancel, &QAbstractButton::clicked, dialog, [guard] {
    if (guard) guard->done(2);
  });
  // Shared by the button and the Enter key. `field` can be a raw pointer because it is a child of
  // the dialog, whose existence `guard` has just confirmed.
  auto tryConfirm = [self, guard, field] {
    if (!self || !guard) return;
    // On a mismatch the dialog stays open with its text, so the user can correct it and try again.
    if (!self->m_state->emailConfirms(field->text())) {
      widgets::showErrorSnackBar(self, u"O e-mail não confere."_s);
      return;
    }
    // Closed before the deletion starts, so that neither the progress shown on the button nor the
    // restart at its end happens under an open confirmation. The field's text has been read by
    // then and is not needed any more.
    guard->done(1);
    self->m_state->deleteAccount();
  };
  connect(confirm, &QAbstractButton::clicked, dialog, tryConfirm);
  connect(field, &QLineEdit::returnPressed, dialog, tryConfirm);
  widgets::ModalHost::open(this, dialog, false);
  // Asked for once the dialog is open, so typing goes straight to the e-mail field.
  field->setFocus();
}

QWidget* UserSettingsScreen::buildPrivacyTab() {
  TabFrame f =
      tabFrame(u"Privacidade"_s, u"Gerencie seus dados pessoais e acesse nossos documentos legais."_s, m_pages);
  f.widget->setObjectName(u"privacyTab"_s);
  QWidget* inner = f.column->parentWidget();
  const auto& tt = AppTheme::textTheme();
  auto* card = new widgets::Card(inner);
  card->setObjectName(u"privacyCard"_s);
  card->setMaximumWidth(640);
  auto* column = new QVBoxLayout(card);
  column->setSpacing(8);
  column->addWidget(themedLabel(u"Seus dados"_s, tt.titleMedium.withWeight(700), card));
  auto* text = wrapped(themedLabel(
      u"Exporte uma cópia dos seus dados (portabilidade — LGPD) e consulte nossos documentos."_s, tt.bodyMedium, card));
  column->addWidget(text);
  column->addSpacing(4);

  // Holds both the download icon and the spinner, as an EntryRow takes a single trailing widget.
  // It has no parent until the row adopts it.
  auto* exportTrail = new QWidget;
  auto* trail = new QHBoxLayout(exportTrail);
  trail->setContentsMargins(0, 0, 0, 0);
  m_exportIcon = trailingGlyph(theme::icons::kDownload, exportTrail);
  trail->addWidget(m_exportIcon);
  m_exportSpinner = new widgets::Spinner(exportTrail, 18);
  m_exportSpinner->setObjectName(u"exportSpinner"_s);
  trail->addWidget(m_exportSpinner);
  // Guards the row callbacks below in the same way as the avatar's.
  QPointer<UserSettingsState> state(m_state);
  m_exportRow = new EntryRow(
      u"Exportar meus dados"_s, u"Baixe um JSON com seu perfil e os workspaces que você é dono."_s, exportTrail,
      [state] {
        if (state) state->exportMyData();
      },
      card);
  m_exportRow->setObjectName(u"exportRow"_s);
  column->addWidget(m_exportRow);
  column->addWidget(widgets::themedDivider(card));
  // The maker's legal pages, in the browser.
  struct LegalPage {
    // The row's object name, in plain Latin-1 characters, as it is converted with fromLatin1().
    const char* name;
    QString title;
    QUrl url;
  };
  const LegalPage pages[] = {{"termsRow", u"Termos de Uso"_s, settings::termsOfUseUrl()},
                             {"privacyRow", u"Política de Privacidade"_s, settings::privacyPolicyUrl()}};
  for (const LegalPage& page : pages) {
    // Copied for the callback: the array ends with this function, while the row can be tapped long
    // after.
    const QUrl url = page.url;
    auto* row = new EntryRow(
        page.title, QString(), trailingGlyph(iconNameToData(u"link"_s), nullptr),
        [state, url] {
          if (state) state->openUrl(url);
        },
        card);
    row->setObjectName(QString::fromLatin1(page.name));
    column->addWidget(row);
  }
  f.column->addWidget(card);
  return f.widget;
}

}  // namespace brivanta::screens
