/*
 * Asks the user the modal questions that finalising, deleting and saving a record raise, and turns
 * the answer into a value. Each function builds an AppDialog, adds its buttons with a number each,
 * suspends on showAppDialog and compares the number that comes back; the buttons that back out
 * carry 0. Nothing here changes a record: the caller acts on the answer. Dialogs with a glyph
 * beside the title get their heading from iconHeadedDialog, and the two plain confirmations use
 * the dialog's own title and message.
 */
#include "screens/record_editor/record_action_dialogs.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include "theme/app_icons.h"
#include "theme/app_theme.h"
#include "theme/icons.h"
#include "widgets/app_button.h"
#include "widgets/dialog_host.h"
#include "widgets/toggles.h"

namespace brivanta::record_editor {

using theme::AppTheme;
using widgets::AppButton;
using widgets::AppDialog;

namespace {

// The result of the accepting button where a dialog has just one. It must differ from 0, the
// number of the buttons that cancel or close.
constexpr int kConfirm = 1;
// Preferred widths are built on this: the finalise dialog asks for 420 + 48 = 468 and the conflict
// dialog for 420 + 100 = 520.
constexpr int kContentWidth = 420;
constexpr char32_t kArchiveGlyph = theme::icons::kPackage;  // inventory_2
constexpr char32_t kBlockedGlyph = theme::icons::kLock;
constexpr char32_t kOpenGlyph = theme::icons::kArrowForward;

// A dialog whose heading is a glyph in `colour` beside the title, drawn in the body.
widgets::DialogBody iconHeadedDialog(AppDialog* dialog, char32_t glyph, const QColor& colour, const QString& title,
                                     int spacing) {
  // The title goes into the body, not to the dialog, because the heading row must hold the glyph
  // as well. Callers add their content to the returned column below that row, then pass the body
  // widget to setBody.
  widgets::DialogBody body =
      widgets::headedDialogBody(dialog, title, AppTheme::textTheme().titleLarge.withWeight(700).font(), spacing);
  // Relies on headedDialogBody placing a horizontal layout as the first item of the column. The
  // cast is unchecked, so a change to that heading's structure has to be matched here.
  auto* header = static_cast<QHBoxLayout*>(body.column->itemAt(0)->layout());
  auto* icon = theme::decorativeIcon(glyph, 24, body.widget);
  icon->setStyleSheet(QStringLiteral("color: %1;").arg(colour.name()));
  header->insertWidget(0, icon);
  header->insertSpacing(1, 10);
  body.close->hide();
  return body;
}

QLabel* wrapped(const QString& text, QWidget* parent, const QFont& font) {
  auto* label = new QLabel(text, parent);
  label->setWordWrap(true);
  label->setFont(font);
  return label;
}

// One choice: a check box with a smaller line of explanation under it.
widgets::CheckBox* choice(QVBoxLayout* column, QWidget* parent, const QString& name, const QString& text,
                          const QString& subtitle, bool checked) {
  const auto& scheme = AppTheme::current(parent).scheme;
  auto* box = new widgets::CheckBox(text, parent);
  box->setObjectName(name);
  box->setChecked(checked);
  column->addWidget(box);
  auto* sub = wrapped(subtitle, parent, AppTheme::textTheme().bodySmall.font());
  // "launchTransactionBox" gives "launchTransactionBoxSubtitle", so the box and its explanation
  // can be looked up apart.
  sub->setObjectName(name + QStringLiteral("Subtitle"));
  sub->setContentsMargins(30, 0, 0, 4);
  sub->setStyleSheet(QStringLiteral("color: %1;").arg(scheme.onSurfaceVariant.name()));
  column->addWidget(sub);
  return box;
}

}  // namespace

QCoro::Task<std::optional<FinalizeOptions>> askFinalizeOptions(QWidget* anchor, FinalizeRequest request) {
  const FinalizeTexts& texts = finalizeTexts(request.variant);
  const auto& scheme = AppTheme::current(anchor).scheme;
  auto* dialog = new AppDialog(QString());
  dialog->setObjectName(QStringLiteral("finalizeDialog"));
  dialog->setPreferredWidth(kContentWidth + 48);
  widgets::DialogBody body = iconHeadedDialog(dialog, kArchiveGlyph, scheme.secondary, texts.title, 14);

  auto* info = new QWidget(body.widget);
  info->setObjectName(QStringLiteral("finalizeInfo"));
  info->setAttribute(Qt::WA_StyledBackground, true);
  // The id selector keeps the rounded tint on this box; a rule without one would reach the icon
  // and the text inside as well. HexArgb writes the 10% opacity into the colour, which the default
  // name() leaves out.
  info->setStyleSheet(QStringLiteral("#finalizeInfo { background: %1; border-radius: 10px; }")
                          .arg(AppTheme::withOpacity(scheme.secondary, 0.10).name(QColor::HexArgb)));
  auto* infoRow = new QHBoxLayout(info);
  infoRow->setContentsMargins(12, 10, 12, 10);
  auto* infoIcon = theme::decorativeIcon(theme::icons::kInfo, 18, info);
  infoIcon->setStyleSheet(QStringLiteral("color: %1;").arg(scheme.secondary.name()));
  infoRow->addWidget(infoIcon, 0, Qt::AlignTop);
  auto* infoText = wrapped(texts.information, info, AppTheme::textTheme().bodyMedium.font());
  infoText->setObjectName(QStringLiteral("finalizeInfoText"));
  infoRow->addWidget(infoText, 1);
  body.column->addWidget(info);

  auto* heading = new QLabel(texts.heading, body.widget);
  heading->setFont(AppTheme::textTheme().titleSmall.withWeight(700).font());
  body.column->addWidget(heading);

  auto* choices = new QVBoxLayout;
  choices->setSpacing(2);
  auto* launch = choice(choices, body.widget, QStringLiteral("launchTransactionBox"),
                        QStringLiteral("Lançar transação financeira"),
                        QStringLiteral("Abre o popup de lançamento para registrar receitas e despesas."), true);
  // Stays null without stock items, and the handler below then reports no write-off.
  widgets::CheckBox* writeOff = nullptr;
  if (request.hasStockItems)
    writeOff = choice(choices, body.widget, QStringLiteral("writeOffStockBox"), QStringLiteral("Dar baixa no estoque"),
                      texts.stockLeadIn + request.itemsSummary, true);
  body.column->addLayout(choices);
  dialog->setBody(body.widget);
  dialog->addAction(QStringLiteral("Cancelar"), 0);
  AppButton* confirm = dialog->addAction(texts.confirm, kConfirm, true);
  confirm->setObjectName(QStringLiteral("confirmFinalize"));
  confirm->setIcon(kArchiveGlyph);

  // The boxes go with the dialog: their state is read as it closes.
  FinalizeOptions options;
  // options lives in the coroutine's frame, so the reference holds while the function is
  // suspended. The handler must be connected before the dialog shows. It ignores the result it is
  // given, so the values count only once the test below has seen kConfirm.
  QObject::connect(dialog, &AppDialog::finished, dialog, [&options, launch, writeOff](int) {
    options.launchTransaction = launch->isChecked();
    options.writeOffStock = writeOff && writeOff->isChecked();
  });
  const int result = co_await widgets::showAppDialog(anchor, dialog);
  if (result != kConfirm) co_return std::nullopt;
  co_return options;
}

QCoro::Task<bool> confirmRecordDeletion(QWidget* anchor, QString displayName) {
  const auto& scheme = AppTheme::current(anchor).scheme;
  auto* dialog = new AppDialog(QStringLiteral("Confirmar Exclusão"));
  dialog->setObjectName(QStringLiteral("deleteConfirmation"));
  dialog->setMessage(QStringLiteral("Tem certeza que deseja apagar o registro \"%1\"?").arg(displayName));
  dialog->addAction(QStringLiteral("Cancelar"), 0);
  AppButton* remove = dialog->addAction(QStringLiteral("Apagar"), kConfirm, true);
  remove->setObjectName(QStringLiteral("confirmDelete"));
  remove->setColors(scheme.onErrorContainer, scheme.errorContainer);
  const auto choice = co_await widgets::showAppDialog(anchor, dialog);
  co_return choice == kConfirm;
}

QCoro::Task<bool> showWorkflowBlocked(QWidget* anchor, std::optional<qint64> runId, bool canOpen) {
  const auto& scheme = AppTheme::current(anchor).scheme;
  auto* dialog = new AppDialog(QString());
  dialog->setObjectName(QStringLiteral("workflowBlockedDialog"));
  widgets::DialogBody body =
      iconHeadedDialog(dialog, kBlockedGlyph, scheme.primary, QStringLiteral("Ação bloqueada pelo Fluxo"), 12);
  // Run 57 reads "Atendimento #57". The sentence speaks of deletion, so another blocked action
  // would need other words.
  const QString run = runId ? QString::number(*runId) : QString();
  auto* text =
      wrapped(QStringLiteral("Este documento pertence ao Atendimento #") + run + QStringLiteral(". ") +
                  QStringLiteral("A exclusão") + QStringLiteral(" só pode ser feita a partir da tela de Atendimentos."),
              body.widget, AppTheme::textTheme().bodyMedium.font());
  text->setObjectName(QStringLiteral("workflowBlockedText"));
  body.column->addWidget(text);
  dialog->setBody(body.widget);
  dialog->addAction(QStringLiteral("Fechar"), 0);
  // Without canOpen the only button carries 0, so no button can produce a true answer.
  if (canOpen) {
    AppButton* open = dialog->addAction(QStringLiteral("Abrir Atendimento"), kConfirm, true);
    open->setObjectName(QStringLiteral("openWorkflowButton"));
    open->setIcon(kOpenGlyph);
  }
  const auto choice = co_await widgets::showAppDialog(anchor, dialog);
  co_return choice == kConfirm;
}

// One answer covers every field in the list. A caller must test has_value() before reading it: an
// optional holding false, meaning the other person's values, is itself true in a condition.
QCoro::Task<std::optional<bool>> askConflictChoice(QWidget* anchor, QList<FieldConflict> fields) {
  // Two answers accept something here, so each needs its own number besides 0 for cancelling.
  constexpr int kKeepMine = 1;
  constexpr int kTakeTheirs = 2;
  const auto& scheme = AppTheme::current(anchor).scheme;
  auto* dialog = new AppDialog(QString());
  dialog->setObjectName(QStringLiteral("saveConflictDialog"));
  dialog->setPreferredWidth(kContentWidth + 100);
  widgets::DialogBody body = iconHeadedDialog(dialog, kBlockedGlyph, scheme.primary,
                                              QStringLiteral("Este registro foi alterado por outra pessoa"), 12);
  body.column->addWidget(
      wrapped(QStringLiteral("Os campos abaixo foram alterados por você e por outra pessoa desde que "
                             "o registro foi aberto. Escolha qual valor fica."),
              body.widget, AppTheme::textTheme().bodyMedium.font()));
  // An empty value is spelled out so that neither side looks like a missing line.
  const auto empty = [](const QString& text) { return text.isEmpty() ? QStringLiteral("(vazio)") : text; };
  for (const FieldConflict& f : fields) {
    // All three texts go into one arg() call because chained calls would take a "%2" typed in a
    // value for a placeholder. They are escaped since the label renders rich text: a value of "a <
    // b" is shown as typed.
    auto* label =
        wrapped(QStringLiteral("<b>%1</b><br>Seu valor: %2<br>Valor salvo pela outra pessoa: %3")
                    .arg(f.label.toHtmlEscaped(), empty(f.mine).toHtmlEscaped(), empty(f.theirs).toHtmlEscaped()),
                body.widget, AppTheme::textTheme().bodyMedium.font());
    label->setTextFormat(Qt::RichText);
    label->setObjectName(QStringLiteral("conflictField"));
    body.column->addWidget(label);
  }
  dialog->setBody(body.widget);
  dialog->addAction(QStringLiteral("Cancelar"), 0);
  dialog->addAction(QStringLiteral("Usar os outros"), kTakeTheirs)->setObjectName(QStringLiteral("takeTheirs"));
  dialog->addAction(QStringLiteral("Manter os meus"), kKeepMine, true)->setObjectName(QStringLiteral("keepMine"));
  const int result = co_await widgets::showAppDialog(anchor, dialog);
  if (result == kKeepMine) co_return true;
  if (result == kTakeTheirs) co_return false;
  co_return std::nullopt;
}

// Closing is the default reading: any result but that of the save button gives false.
QCoro::Task<bool> askGoneRecordChoice(QWidget* anchor) {
  auto* dialog = new AppDialog(QStringLiteral("Registro excluído"));
  dialog->setObjectName(QStringLiteral("goneRecordDialog"));
  dialog->setMessage(
      QStringLiteral("Este registro foi excluído por outra pessoa. Você pode salvar o que está no "
                     "formulário como um novo registro ou fechá-lo."));
  dialog->addAction(QStringLiteral("Fechar"), 0);
  dialog->addAction(QStringLiteral("Salvar como novo"), kConfirm, true)->setObjectName(QStringLiteral("saveAsNew"));
  const auto choice = co_await widgets::showAppDialog(anchor, dialog, false);
  co_return choice == kConfirm;
}

}  // namespace brivanta::record_editor
