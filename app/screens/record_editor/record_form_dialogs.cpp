/*
 * Builds the record form's dialogs in code and writes their results back through the screen state.
 * Option changes go to the state as a whole new list, while fee choices reach the form or the
 * caller through a callback. Both fee pickers share one builder, which can open the creation
 * dialog on top of itself and then choose the new fee. Work that waits for a dialog or the backend
 * runs in coroutines, and any widget or state may be gone when they resume, so they hold QPointers
 * and test them after each wait.
 */
#include "screens/record_editor/record_form_dialogs.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QProgressBar>
#include <QTimer>
#include <QVBoxLayout>

#include "screens/record_editor/form_inputs.h"
#include "screens/record_editor/record_form_logic.h"
#include "screens/record_editor/record_instance_screen_state.h"
#include "services/backend/app_error.h"
#include "services/backend/create_key.h"
#include "services/backend/error_text.h"
#include "theme/app_icons.h"
#include "theme/app_theme.h"
#include "widgets/accessibility.h"
#include "widgets/app_button.h"
#include "widgets/dialog_host.h"
#include "widgets/number_field.h"
#include "widgets/snack_bar.h"
#include "widgets/time_picker.h"

namespace brivanta::record_editor {

using theme::AppTheme;
using widgets::AppButton;
using widgets::AppDialog;

namespace {

// Result code of a confirmed dialog. Cancel and close buttons finish with 0.
constexpr int kOk = 1;

// A full-width row that can carry a check mark and a highlight.
AppButton* pickRow(const QString& text, bool selected, QWidget* parent) {
  auto* row = new AppButton(selected ? QStringLiteral("✓  ") + text : text,
                            selected ? AppButton::Variant::Outlined : AppButton::Variant::Text, parent);
  row->setCompact(true);
  // Exposes the selection as a property too, so it can be read without parsing the check mark in
  // the text.
  row->setProperty("selectedRow", selected);
  return row;
}

QString feeRowText(const WorkspaceFee& fee) {
  return QStringLiteral("%1  %2 — %3")
      .arg(fee.isPercent() ? QStringLiteral("(%)") : QStringLiteral("(R$)"), fee.name, feeShortForm(fee));
}

}  // namespace

// Only the starting date is set; the other settings of `DatePick` keep their defaults.
QCoro::Task<std::optional<QDate>> pickDate(QWidget* anchor, QDate initial) {
  widgets::DatePick pick;
  pick.initial = initial;
  co_return co_await widgets::pickDate(anchor, pick);
}

// --- options ---------------------------------------------------------------------------------

namespace {

// Edits the options of one selection field. It works on its own copy of the list, and adding,
// renaming and removing all end in `run`, which allows one write at a time. The rows are rebuilt
// from that copy whenever the busy state changes, so a row's index matches its position in the
// list.
class ManageOptionsDialog : public AppDialog {
 public:
  ManageOptionsDialog(RecordInstanceScreenState* state, const CustomField& field)
      : AppDialog(QStringLiteral("Opções de \"%1\"").arg(field.name)), m_state(state), m_fieldId(field.id) {
    setObjectName(QStringLiteral("manageOptionsDialog"));
    // A field without an option list starts with an empty one, which `fillList` shows as a
    // message.
    m_options = field.options.value_or(QStringList());
    auto* body = new QWidget;
    auto* layout = new QVBoxLayout(body);
    layout->setContentsMargins(0, 0, 0, 0);
    m_list = new QWidget(body);
    new QVBoxLayout(m_list);
    layout->addWidget(m_list);
    auto* addRow = new QHBoxLayout;
    m_input = new QLineEdit(body);
    m_input->setObjectName(QStringLiteral("newOptionInput"));
    m_input->setPlaceholderText(QStringLiteral("Nova opção"));
    m_input->setAccessibleName(QStringLiteral("Nova opção"));
    addRow->addWidget(m_input, 1);
    m_add = new AppButton(QStringLiteral("Adicionar"), AppButton::Variant::Filled, body);
    m_add->setObjectName(QStringLiteral("addOptionButton"));
    addRow->addWidget(m_add);
    layout->addLayout(addRow);
    m_progress = new QProgressBar(body);
    // An empty range makes QProgressBar show activity without a percentage.
    m_progress->setRange(0, 0);
    m_progress->setMaximumHeight(4);
    m_progress->setTextVisible(false);
    m_progress->hide();
    layout->addWidget(m_progress);
    setBody(body);
    setPreferredWidth(420);
    addAction(QStringLiteral("Fechar"), 0);
    QObject::connect(m_add, &QAbstractButton::clicked, this, [this] { add(); });
    QObject::connect(m_input, &QLineEdit::returnPressed, this, [this] { add(); });
    fillList();
  }

  void add() {
    // The disabled button does not stop the Enter key in the input, which also calls `add`, so the
    // busy state is tested here.
    if (m_busy) return;
    const QString text = m_input->text().trimmed();
    if (text.isEmpty()) return;
    // The comparison is exact and case-sensitive: "Azul" and "azul" can stand side by side, while
    // " Azul " was trimmed first and counts as a duplicate.
    if (m_options.contains(text)) {
      widgets::showSnackBar(this, QStringLiteral("Essa opção já existe."));
      return;
    }
    QStringList next = m_options;
    next << text;
    // Neither an old nor a new name is passed, because an addition changes no record. The input is
    // emptied only after the write succeeds.
    run(next, std::nullopt, std::nullopt, [this] { m_input->clear(); });
  }

  void rename(int index) {
    // The lambda captures nothing and takes its data as parameters: these are copied into the
    // coroutine frame, whereas captures would die with the temporary lambda at the first
    // suspension. `self` turns null if the dialog is destroyed during the wait.
    [](QPointer<ManageOptionsDialog> self, int index) -> QCoro::Task<void> {
      const QString old = self->m_options.at(index);
      auto* ask = new AppDialog(QStringLiteral("Renomear opção"));
      ask->setObjectName(QStringLiteral("renameOptionDialog"));
      auto* edit = new QLineEdit(old);
      edit->setObjectName(QStringLiteral("renameOptionInput"));
      edit->setPlaceholderText(QStringLiteral("Nome da opção"));
      edit->setAccessibleName(QStringLiteral("Nome da opção"));
      ask->setBody(edit);
      ask->addAction(QStringLiteral("Cancelar"), 0);
      ask->addAction(QStringLiteral("Salvar"), kOk, true);
      QObject::connect(edit, &QLineEdit::returnPressed, ask, [ask] { ask->done(kOk); });
      QString typed;
      // The text is copied while the dialog finishes, since the edit may no longer exist after the
      // await. Capturing `typed` by reference works because it lives in the coroutine frame, which
      // stays suspended until the dialog is done.
      QObject::connect(ask, &AppDialog::finished, edit, [&typed, edit](int) { typed = edit->text().trimmed(); });
      // Waits for the event loop so the focus is set once the dialog below has been shown.
      QTimer::singleShot(0, edit, [edit] { edit->setFocus(); });
      const int result = co_await widgets::showAppDialog(self, ask);
      // `self` must be tested first, as the following lines use it. A cancelled dialog, a blank
      // name or an unchanged name ends here without a write.
      if (!self || result != kOk || typed.isEmpty() || typed == old) co_return;
      // The unchanged name was ruled out above, so a match here is a different option of the list.
      if (self->m_options.contains(typed)) {
        widgets::showSnackBar(self, QStringLiteral("Essa opção já existe."));
        co_return;
      }
      QStringList next = self->m_options;
      next[index] = typed;
      self->run(next, old, typed, {});
    }(this, index);
  }

  void remove(int index) {
    [](QPointer<ManageOptionsDialog> self, int index) -> QCoro::Task<void> {
      const QString old = self->m_options.at(index);
      auto* ask = new AppDialog(QStringLiteral("Excluir opção?"));
      ask->setObjectName(QStringLiteral("removeOptionDialog"));
      ask->setMessage(QStringLiteral("Remover \"%1\"? O valor será limpo nos registros que o utilizam.").arg(old));
      ask->addAction(QStringLiteral("Cancelar"), 0);
      AppButton* yes = ask->addAction(QStringLiteral("Excluir"), kOk, true);
      yes->setColors(AppTheme::current(self).scheme.onError, AppTheme::current(self).scheme.error);
      const int result = co_await widgets::showAppDialog(self, ask);
      if (!self || result != kOk) co_return;
      QStringList next = self->m_options;
      next.removeAt(index);
      // The pair of names tells `run` what happened: old and new mean a rename, old alone a
      // removal, neither an addition.
      self->run(next, old, std::nullopt, {});
    }(this, index);
  }

  // One write: the option list and, for a rename or removal, every record of the type.
  void run(QStringList next, std::optional<QString> old, std::optional<QString> renamed, std::function<void()> after) {
    // `m_state` is null once the screen's state is destroyed; then nothing is changed, neither the
    // list nor the busy state.
    if (m_busy || !m_state) return;
    // Assigned before `setBusy`, which rebuilds the rows from this list.
    m_options = next;
    // Must come before the coroutine: a QCoro task starts running at the call, and if it finished
    // without suspending, a later `setBusy(true)` would leave the dialog locked.
    setBusy(true);
    [](QPointer<ManageOptionsDialog> self, QPointer<RecordInstanceScreenState> state, qint64 fieldId, QStringList next,
       std::optional<QString> old, std::optional<QString> renamed, std::function<void()> after) -> QCoro::Task<void> {
      // An empty text means success. `state` is not used again after this wait, so only `self` has
      // to be tested.
      const QString error = co_await state->changeFieldOption(fieldId, next, old, renamed);
      if (!self) co_return;
      if (!error.isEmpty()) {
        widgets::showThemeErrorSnackBar(self, QStringLiteral("Erro ao salvar opções: ") + error);
      } else if (after) {
        after();
      }
      self->setBusy(false);
    }(this, m_state, m_fieldId, next, old, renamed, after);
  }

  void setBusy(bool busy) {
    m_busy = busy;
    m_add->setEnabled(!busy);
    m_progress->setVisible(busy);
    // The row buttons take their enabled state when they are built, so a busy change needs new
    // rows.
    fillList();
  }

  void fillList() {
    auto* layout = m_list->layout();
    while (QLayoutItem* item = layout->takeAt(0)) {
      if (QWidget* w = item->widget()) {
        // `deleteLater` keeps the old row alive until control returns to the event loop, so it is
        // hidden now to keep it from showing among the new rows. `takeAt` hands over the layout
        // item, which is deleted separately from its widget.
        w->hide();
        w->deleteLater();
      }
      delete item;
    }
    if (m_options.isEmpty()) {
      layout->addWidget(new QLabel(QStringLiteral("Nenhuma opção cadastrada."), m_list));
      return;
    }
    for (int i = 0; i < m_options.size(); ++i) {
      auto* row = new QWidget(m_list);
      row->setObjectName(QStringLiteral("optionRow_%1").arg(i));
      auto* h = new QHBoxLayout(row);
      h->setContentsMargins(0, 0, 0, 0);
      h->addWidget(new QLabel(m_options.at(i), row), 1);
      auto* ren = new AppButton(QString(), AppButton::Variant::Text, row);
      ren->setObjectName(QStringLiteral("renameOption"));
      ren->setIcon(theme::icons::kEdit);
      ren->setToolTip(QStringLiteral("Renomear"));
      ren->setCompact(true);
      ren->setEnabled(!m_busy);
      auto* del = new AppButton(QString(), AppButton::Variant::Text, row);
      del->setObjectName(QStringLiteral("removeOption"));
      del->setIcon(theme::icons::kDelete);
      del->setToolTip(QStringLiteral("Excluir"));
      del->setColors(AppTheme::current(this).scheme.error);
      del->setCompact(true);
      del->setEnabled(!m_busy);
      // The index is captured by value, so each button keeps the number of its own row.
      QObject::connect(ren, &QAbstractButton::clicked, this, [this, i] { rename(i); });
      QObject::connect(del, &QAbstractButton::clicked, this, [this, i] { remove(i); });
      h->addWidget(ren);
      h->addWidget(del);
      layout->addWidget(row);
    }
  }

 private:
  // Clears itself when the state is destroyed, which can happen while the dialog is still open.
  QPointer<RecordInstanceScreenState> m_state;
  qint64 m_fieldId;
  QStringList m_options;
  QWidget* m_list;
  QLineEdit* m_input;
  AppButton* m_add;
  QProgressBar* m_progress;
  bool m_busy = false;
};

}  // namespace

void showManageOptionsDialog(QWidget* anchor, RecordInstanceScreenState* state, qint64 fieldId) {
  // An unknown id opens nothing. The dialog copies the name, id and options in its constructor and
  // keeps no pointer to the field.
  const CustomField* field = state->info().field(fieldId);
  if (!field) return;
  widgets::ModalHost::open(anchor, new ManageOptionsDialog(state, *field));
}

// --- fees ------------------------------------------------------------------------------------

void showCreateFeeDialog(QWidget* anchor, RecordInstanceScreenState* state,
                         std::function<void(WorkspaceFee)> onCreated) {
  // Tested before any widget is built: without a workspace id the user gets a message and no
  // dialog.
  if (state->info().workspaceId().isEmpty()) {
    widgets::showSnackBar(anchor, QStringLiteral("Workspace não identificado."));
    return;
  }
  auto* dialog = new AppDialog(QStringLiteral("Nova Taxa"));
  dialog->setObjectName(QStringLiteral("createFeeDialog"));
  dialog->setPreferredWidth(400);
  auto* body = new QWidget;
  auto* layout = new QVBoxLayout(body);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(fieldCaption(QStringLiteral("Nome da taxa"), body));
  auto* name = new QLineEdit(body);
  name->setObjectName(QStringLiteral("feeNameInput"));
  name->setPlaceholderText(QStringLiteral("Ex: ISS, Taxa de cartão, Comissão"));
  layout->addWidget(name);
  layout->addWidget(fieldCaption(QStringLiteral("Valor"), body));
  auto* valueRow = new QHBoxLayout;
  auto* value = new QLineEdit(body);
  value->setObjectName(QStringLiteral("feeValueInput"));
  widgets::NumberField::attach(value, numbers::Kind::Decimal);
  valueRow->addWidget(value, 1);
  auto* suffix = new QLabel(QStringLiteral("%"), body);
  valueRow->addWidget(suffix);
  auto* percent = new AppButton(QStringLiteral("%"), AppButton::Variant::Filled, body);
  percent->setObjectName(QStringLiteral("feeTypePercent"));
  auto* fixed = new AppButton(QStringLiteral("R$"), AppButton::Variant::Outlined, body);
  fixed->setObjectName(QStringLiteral("feeTypeFixed"));
  // One of the two: a reader hears them as radio buttons, the chosen one on.
  for (AppButton* kind : {percent, fixed}) {
    kind->setCheckable(true);
    kind->setAutoExclusive(true);
  }
  percent->setChecked(true);
  valueRow->addWidget(percent);
  valueRow->addWidget(fixed);
  layout->addLayout(valueRow);
  // Shared between the type buttons and the create handler, which run after this function has
  // returned, so a local variable would not do. It starts as a percentage, matching the button
  // checked above.
  auto type = std::make_shared<QString>(QStringLiteral("percentual"));
  // Keeps the stored type, the checked button, both button styles and the suffix in step.
  // `setChecked` does not emit `clicked`, so calling it here does not run the handlers again.
  auto choose = [=](bool isPercent) {
    *type = isPercent ? QStringLiteral("percentual") : QStringLiteral("fixo");
    (isPercent ? percent : fixed)->setChecked(true);
    percent->setVariant(isPercent ? AppButton::Variant::Filled : AppButton::Variant::Outlined);
    fixed->setVariant(isPercent ? AppButton::Variant::Outlined : AppButton::Variant::Filled);
    suffix->setText(isPercent ? QStringLiteral("%") : QStringLiteral("R$"));
  };
  QObject::connect(percent, &QAbstractButton::clicked, body, [=] { choose(true); });
  QObject::connect(fixed, &QAbstractButton::clicked, body, [=] { choose(false); });
  const DialogActions actions =
      addDialogActions(layout, body, QStringLiteral("Criar"), QStringLiteral("createFeeButton"));
  AppButton* cancel = actions.cancel;
  AppButton* create = actions.confirm;
  dialog->setBody(body);
  QObject::connect(cancel, &QAbstractButton::clicked, dialog, [dialog] { dialog->done(0); });
  QPointer<RecordInstanceScreenState> guard(state);
  const QString createKey = backend::newCreateKey();  // "Criar" pressed again after a failure makes one fee
  QObject::connect(create, &QAbstractButton::clicked, dialog, [=] {
    WorkspaceFee fee;
    fee.name = name->text().trimmed();
    // `setTypedValue` both fills the fee and reports whether the text could be used. On a refusal
    // the dialog stays open with what was typed.
    if (fee.name.isEmpty() || !fee.setTypedValue(feeTypeFromName(*type), value->text())) {
      widgets::showSnackBar(dialog, QStringLiteral("Preencha nome e valor válidos."));
      return;
    }
    if (!guard) return;
    create->setBusy(true);
    // Cancel is off while the request runs and comes back only after a failure, since success
    // closes the dialog.
    cancel->setEnabled(false);
    // As in `rename`, the data travels as parameters so that it lives in the coroutine frame.
    [](QPointer<AppDialog> dialog, QPointer<RecordInstanceScreenState> state, WorkspaceFee fee, QString key,
       QPointer<AppButton> create, QPointer<AppButton> cancel,
       std::function<void(WorkspaceFee)> onCreated) -> QCoro::Task<void> {
      try {
        const WorkspaceFee row = co_await state->workspace()->createWorkspaceFee(std::move(fee), std::move(key));
        // The dialog is closed before the callback runs, and the callback runs even if the dialog
        // has vanished, because the fee exists by then.
        if (dialog) dialog->done(kOk);
        if (onCreated) onCreated(row);
      } catch (const AppError& e) {
        // With the dialog gone there is nowhere to show the error and no button to restore.
        if (!dialog) co_return;
        widgets::showThemeErrorSnackBar(dialog, backend::saysWhetherSaved(e)
                                                    ? errorText(e)
                                                    : QStringLiteral("Erro ao criar taxa: ") + errorText(e));
        // Releasing the buttons allows another try, which sends the same key again because the
        // handler copied it when the dialog was built.
        if (create) create->setBusy(false);
        if (cancel) cancel->setEnabled(true);
      }
    }(dialog, guard, fee, createKey, create, cancel, onCreated);
  });
  widgets::ModalHost::open(anchor, dialog);
  QTimer::singleShot(0, name, [name] { name->setFocus(); });
}

namespace {

// The rows both pickers share: "Criar nova taxa" for those who may, then the fees.
AppDialog* feePicker(QWidget* anchor, RecordInstanceScreenState* state, const QString& title, const QString& hint,
                     const QString& noneText, bool noneSelected, const std::optional<QString>& selectedId,
                     bool listWhenEmpty, std::function<void(std::optional<WorkspaceFee>)> choose) {
  auto* dialog = new AppDialog(title);
  dialog->setPreferredWidth(400);
  auto* body = new QWidget;
  auto* layout = new QVBoxLayout(body);
  layout->setContentsMargins(0, 0, 0, 0);
  // The row handlers test this pointer after `choose`, since the callback could lead to the
  // picker's destruction.
  QPointer<AppDialog> guard(dialog);
  if (state->workspace()->canManageFees()) {
    auto* create = new AppButton(QStringLiteral("Criar nova taxa"), AppButton::Variant::Outlined, body);
    create->setObjectName(QStringLiteral("createFeeRow"));
    QObject::connect(create, &QAbstractButton::clicked, body, [anchor, state, guard, choose] {
      // The creation dialog opens over the picker, or over the anchor if the picker is gone. Once
      // the fee is stored it is chosen like an existing row and the picker closes as well.
      showCreateFeeDialog(guard ? static_cast<QWidget*>(guard) : anchor, state, [guard, choose](WorkspaceFee fee) {
        choose(fee);
        if (guard) guard->done(kOk);
      });
    });
    layout->addWidget(create);
  }
  const QList<WorkspaceFee>& fees = state->workspace()->workspaceFees();
  // With no fees, the value field's picker passes false and shows the empty message. The preset
  // picker passes true and still offers its "none" row, so a preset can be cleared.
  if (!fees.isEmpty() || listWhenEmpty) {
    layout->addWidget(new QLabel(hint, body));
    AppButton* none = pickRow(noneText, noneSelected, body);
    none->setObjectName(QStringLiteral("noFeeRow"));
    QObject::connect(none, &QAbstractButton::clicked, body, [guard, choose] {
      // No fee means that the current choice is removed; closing the dialog calls `choose` with
      // nothing at all and leaves the choice as it was.
      choose(std::nullopt);
      if (guard) guard->done(kOk);
    });
    layout->addWidget(none);
    for (const WorkspaceFee& fee : fees) {
      // If the selected id is no longer among the fees, no row is marked, not even the "none" row.
      AppButton* row = pickRow(feeRowText(fee), selectedId && *selectedId == fee.id, body);
      row->setObjectName(QStringLiteral("feeRow_") + fee.id);
      // The fee is captured by value because `fees` is a reference to the workspace's list, which
      // may change while the picker is open.
      QObject::connect(row, &QAbstractButton::clicked, body, [guard, choose, fee] {
        choose(fee);
        if (guard) guard->done(kOk);
      });
      layout->addWidget(row);
    }
  } else {
    auto* empty = new QLabel(
        QStringLiteral("Nenhuma taxa cadastrada no workspace.\nCrie uma acima ou em Configurações do Workspace."),
        body);
    empty->setAlignment(Qt::AlignCenter);
    layout->addWidget(empty);
  }
  dialog->setBody(body);
  dialog->addAction(QStringLiteral("Fechar"), 0);
  widgets::ModalHost::open(anchor, dialog);
  // The picker is already open here; the callers use the pointer only to give it an object name.
  return dialog;
}

}  // namespace

void showFeePickerForValor(QWidget* anchor, RecordInstanceScreenState* state, qint64 fieldId) {
  const std::optional<QString> linked = state->form()->fieldFeeSelections().value(fieldId);
  QPointer<RecordInstanceScreenState> guard(state);
  AppDialog* picker = feePicker(
      anchor, state, QStringLiteral("Vincular Taxa ao Campo"),
      QStringLiteral("Selecione uma taxa para aplicar sobre o valor deste campo:"),
      QStringLiteral("Sem taxa vinculada"), !linked, linked, false, [guard, fieldId](std::optional<WorkspaceFee> fee) {
        // The form keeps just the fee's id, and an empty optional unlinks the field. The guard
        // covers a state destroyed while the picker is open.
        if (guard) guard->form()->setFieldFeeSelection(fieldId, fee ? std::optional(fee->id) : std::nullopt);
      });
  picker->setObjectName(QStringLiteral("feePicker"));
}

void showTaxPresetPicker(QWidget* anchor, RecordInstanceScreenState* state, qint64 fieldId,
                         std::function<void(std::optional<WorkspaceFee>)> applyPreset) {
  // Read only to mark the current row. The choice goes to `applyPreset` as a whole fee, and the
  // form is not written here.
  const std::optional<QString> preset = state->form()->ratePreset(fieldId);
  AppDialog* picker = feePicker(anchor, state, QStringLiteral("Usar Taxa Cadastrada"),
                                QStringLiteral("Selecione para auto-preencher o campo:"), QStringLiteral("Sem preset"),
                                !preset, preset, true, std::move(applyPreset));
  picker->setObjectName(QStringLiteral("presetPicker"));
}

}  // namespace brivanta::record_editor
