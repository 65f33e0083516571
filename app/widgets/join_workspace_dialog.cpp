/*
 * Asks for an invite code in two ways: JoinWorkspaceDialog runs the join itself and stays open
 * until it succeeds, while promptInviteCode() only returns what was typed. In the first,
 * JoinDialogState holds text, error and busy flag, the dialog feeds it from the line edit, and
 * sync() copies it back to the widgets on each changed(). submit() goes through begin(), awaits
 * the joiner, and ends in fail() or in done(1). Both show functions read their value when the
 * dialog finishes.
 */
#include "widgets/join_workspace_dialog.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>


#include "services/app_services.h"
#include "services/account/invite_code.h"
#include "services/registry_lookups.h"
#include "theme/app_icons.h"
#include "theme/app_theme.h"
#include "widgets/app_button.h"
#include "widgets/input_field.h"

namespace brivanta::widgets {

using theme::AppTheme;

// Comparing the upper-case form ends the loop with sync(): typing "ab" stores "AB", sync() writes
// "AB" into the field, and the textChanged from that finds nothing new. New text also clears the
// old error.
void JoinDialogState::setText(const QString& text) {
  const QString upper = text.toUpper();
  if (upper == m_text) return;
  m_text = upper;
  m_error.clear();
  emit changed();
}

// Hands out the trimmed code and marks the state busy, or returns nothing. The busy test is needed
// besides the disabled button, since Return in the field also calls submit().
std::optional<QString> JoinDialogState::begin() {
  if (m_busy) return std::nullopt;
  const QString code = m_text.trimmed();
  // Counted after trimming: five letters with a space on either side are still too short.
  if (code.size() < 6) {
    m_error = QStringLiteral("Digite o código completo de 8 caracteres.");
    emit changed();
    return std::nullopt;
  }
  m_busy = true;
  m_error.clear();
  emit changed();
  return code;
}

// Clears busy as well, so the user can correct the code and try again.
void JoinDialogState::fail(const QString& message) {
  m_busy = false;
  m_error = message;
  emit changed();
}

JoinWorkspaceDialog::JoinWorkspaceDialog(Joiner join, QWidget* parent)
    : AppDialog(QStringLiteral("Entrar em Empresa"), parent), m_join(std::move(join)), m_state(new JoinDialogState) {
  // Owned by the dialog from here on and deleted with it.
  m_state->setParent(this);
  setObjectName(QStringLiteral("JoinWorkspaceDialog"));
  setPreferredWidth(400);
  setMessage(QStringLiteral("Digite o código de 8 caracteres que você recebeu de quem te convidou para a empresa."));

  auto* body = new QWidget(this);
  auto* column = new QVBoxLayout(body);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(8);
  m_field = new QLineEdit(body);
  m_field->setObjectName(QStringLiteral("joinCodeField"));
  m_field->setMaxLength(8);
  m_field->setAlignment(Qt::AlignCenter);
  QFont font = AppTheme::textTheme().headlineSmall.font();
  font.setPixelSize(24);
  font.setWeight(QFont::Bold);
  font.setLetterSpacing(QFont::AbsoluteSpacing, 4);
  m_field->setFont(font);
  m_field->setFixedHeight(56);
  column->addWidget(m_field);

  m_errorRow = new QWidget(body);
  auto* errorLayout = new QHBoxLayout(m_errorRow);
  errorLayout->setContentsMargins(0, 0, 0, 0);
  errorLayout->setSpacing(6);
  auto* icon = new QLabel(theme::iconText(theme::icons::kError), m_errorRow);
  icon->setFont(theme::iconFont(16));
  m_errorText = new QLabel(m_errorRow);
  m_errorText->setObjectName(QStringLiteral("joinError"));
  m_errorText->setWordWrap(true);
  QFont small = AppTheme::textTheme().bodySmall.font();
  small.setPixelSize(13);
  m_errorText->setFont(small);
  errorLayout->addWidget(icon, 0, Qt::AlignTop);
  errorLayout->addWidget(m_errorText, 1);
  column->addWidget(m_errorRow);
  setBody(body);

  addAction(QStringLiteral("Cancelar"), 0);
  m_enter = addAction(QStringLiteral("Entrar"), 1, true);
  // "Entrar" closes only after a successful join.
  QObject::disconnect(m_enter, &QAbstractButton::clicked, this, nullptr);
  connect(m_enter, &QAbstractButton::clicked, this, [this] { submit(); });
  connect(m_field, &QLineEdit::returnPressed, this, [this] { submit(); });
  // Any set text counts, typed or set by assistive technology; the state's own text set back
  // by sync() is the same and changes nothing.
  connect(m_field, &QLineEdit::textChanged, m_state, &JoinDialogState::setText);
  connect(m_state, &JoinDialogState::changed, this, &JoinWorkspaceDialog::sync);
  // Brings the widgets in line with the fresh state, which hides the still empty error row.
  sync();
  m_field->setFocus();
}

void JoinWorkspaceDialog::sync() {
  if (m_field->text() != m_state->text()) {
    // setText() moves the cursor to the end; putting it back lets the user go on typing in the
    // middle of the code.
    const int cursor = m_field->cursorPosition();
    m_field->setText(m_state->text());
    m_field->setCursorPosition(cursor);
  }
  // True when the row's visibility is about to flip: shown with no error left, or hidden with one
  // to show. It must be read before setVisible() below.
  const bool rowChanged = m_errorRow->isVisibleTo(this) == m_state->error().isEmpty();
  m_errorRow->setVisible(!m_state->error().isEmpty());
  m_errorText->setText(m_state->error());
  // Coloured once shown: built apart from the window, the dialog does not know its theme yet,
  // and the fixed wine would not read on the dark scheme.
  if (!m_state->error().isEmpty())
    m_errorRow->setStyleSheet(
        QStringLiteral("color: %1;")
            .arg(theme::legibleOn(QColor::fromRgba(theme::kAuthErrorColor), AppTheme::current(this)).name()));
  if (rowChanged && parentWidget()) {
    // The host sizes the dialog only when it opens: grow or shrink around the same centre.
    layout()->activate();
    // The wrapped error text needs a height that depends on the width, so the largest of the three
    // measures is taken. A dialog at y 100, 200 high, has its centre at 199; grown to 240 it moves
    // to y 79.
    const int h = qMax(qMax(heightForWidth(width()), sizeHint().height()), layout()->totalMinimumSize().height());
    const QRect g = geometry();
    setGeometry(g.x(), g.center().y() - h / 2, g.width(), h);
  }
  m_enter->setBusy(m_state->busy());
  m_enter->setEnabled(!m_state->busy());
}

QCoro::Task<void> JoinWorkspaceDialog::submit() {
  const std::optional<QString> code = m_state->begin();
  if (!code) co_return;
  // The dialog can be cancelled and destroyed while the join is awaited, so members are touched
  // after it only through this check.
  QPointer<JoinWorkspaceDialog> self(this);
  // The joiner's copy lives in this frame: a joiner that is itself a coroutine reads its captures
  // from the callable, and a dialog cancelled mid-join would take the member one with it.
  const Joiner join = m_join;
  QString id;
  try {
    id = co_await join(*code);
  } catch (...) {
    const QString message = friendlyInviteJoinError(std::current_exception());
    if (self) m_state->fail(message);
    co_return;
  }
  if (!self) co_return;  // cancelled while the join ran
  // Set before done(1), because the finished handler in showJoinWorkspaceDialog() reads it.
  m_joinedId = id;
  done(1);
}

QCoro::Task<std::optional<QString>> showJoinWorkspaceDialog(QWidget* anchor, JoinWorkspaceDialog::Joiner join) {
  auto* dialog = new JoinWorkspaceDialog(std::move(join));
  // Shared by the handler and this coroutine: the id is copied out when the dialog finishes, so
  // the dialog is not needed after the wait.
  auto joined = std::make_shared<QString>();
  QObject::connect(dialog, &AppDialog::finished, dialog, [dialog, joined] { *joined = dialog->joinedId(); });
  const int result = co_await showAppDialog(anchor, dialog, false);
  // An empty id counts as no join even when the dialog was accepted.
  if (result != 1 || joined->isEmpty()) co_return std::nullopt;
  co_return *joined;
}

QCoro::Task<std::optional<QString>> showJoinWorkspaceDialog(QWidget* anchor, AppServices* services) {
  // The pointer is read when a code is submitted, not now; services destroyed in the meantime
  // arrive as null.
  QPointer<AppServices> guarded(services);
  return showJoinWorkspaceDialog(anchor,
                                 [guarded](QString code) { return joinWorkspaceByCode(guarded.data(), code); });
}

// Joins nothing and does not check the length: an empty field confirmed gives an empty string,
// while nullopt means the prompt was not accepted.
QCoro::Task<std::optional<QString>> promptInviteCode(QWidget* anchor) {
  auto* dialog = new AppDialog(QStringLiteral("Código de convite"));
  dialog->setObjectName(QStringLiteral("InviteCodePrompt"));
  dialog->setPreferredWidth(420);
  dialog->setMessage(QStringLiteral("Digite o código de 8 caracteres que você recebeu."));
  auto* body = new QWidget(dialog);
  auto* column = new QVBoxLayout(body);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(12);
  auto* where = new QLabel(
      QStringLiteral("Você pode inserir um código de convite ao fazer login, na opção \"Entrar em Equipe\" ou pelas "
                     "Configurações."),
      body);
  where->setWordWrap(true);
  where->setFont(AppTheme::textTheme().bodySmall.font());
  where->setForegroundRole(QPalette::Dark);
  column->addWidget(where);
  auto* field = new InputField(QStringLiteral("Código de 8 caracteres"), body);
  field->setObjectName(QStringLiteral("inviteCodeField"));
  field->lineEdit()->setMaxLength(8);
  // textEdited comes from user edits only, so the setText() inside does not call this handler
  // again.
  QObject::connect(field->lineEdit(), &QLineEdit::textEdited, field, [edit = field->lineEdit()](const QString& t) {
    if (t == t.toUpper()) return;
    const int cursor = edit->cursorPosition();
    edit->setText(t.toUpper());
    edit->setCursorPosition(cursor);
  });
  column->addWidget(field);
  dialog->setBody(body);
  dialog->addAction(QStringLiteral("Cancelar"), 0);
  dialog->addAction(QStringLiteral("Entrar"), 1, true);
  // InputField consumes Return once submitted is connected, so the dialog's default button does
  // not get it and done(1) has to be called here.
  QObject::connect(field, &InputField::submitted, dialog, [dialog] { dialog->done(1); });
  auto typed = std::make_shared<QString>();
  QObject::connect(dialog, &AppDialog::finished, dialog, [field, typed] { *typed = field->text(); });
  field->lineEdit()->setFocus();
  const int result = co_await showAppDialog(anchor, dialog, true);
  if (result != 1) co_return std::nullopt;
  // Upper-cased again, since text set by code does not pass through the textEdited handler.
  co_return typed->trimmed().toUpper();
}

}  // namespace brivanta::widgets
