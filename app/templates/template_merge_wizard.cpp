/*
 * Turns the user's answers about template pages that clash with workspace pages into a merge plan,
 * and shows the dialogs that collect them. The state makes one entry per conflict with starting
 * choices; each card edits the entry at its own index and redraws from it. Confirming validates
 * the names, redraws the cards with their errors and closes the dialog only when the names pass;
 * the plan is then built from the same entries. That plan building also feeds the link notes while
 * the user is still choosing. An analysis without conflicts gets a plain confirmation that uses
 * none of this state.
 */
#include "templates/template_merge_wizard.h"

#include <QCoroSignal>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QScrollArea>
#include <QSet>
#include <QVBoxLayout>

#include "services/templates/official_templates.h"
#include "services/templates/template_apply_plan.h"
#include "templates/template_look.h"
#include "theme/app_icons.h"
#include "theme/app_theme.h"
#include "widgets/app_button.h"
#include "widgets/choice_dropdown.h"
#include "widgets/dialog_host.h"
#include "widgets/flow_layout.h"
#include "widgets/input_field.h"
#include "widgets/segmented_choice.h"

using namespace Qt::StringLiterals;

namespace brivanta::templates {

using theme::AppTheme;

// --- state -------------------------------------------------------------------------------------

TemplateMergeWizardState::TemplateMergeWizardState(WorkspaceTemplate templ, TemplateMergeAnalysis analysis)
    : m_template(std::move(templ)), m_analysis(std::move(analysis)) {
  // One state per conflict, in the analysis's order: the cards and linkNotes() find their conflict
  // by its position in this list.
  for (const EntityConflict& conflict : m_analysis.conflicts) {
    ConflictState state;
    state.conflict = conflict;
    state.resolution = conflict.isClientAlias ? ConflictResolution::merge : ConflictResolution::skip;
    // Field choices are filled in even when the page starts as skip, so switching to merge later
    // finds a default for each field.
    for (const TemplateFieldDef& field : conflict.templateEntity.fields)
      state.fieldChoices.insert(field.name, defaultFieldChoice(field, conflict.existing));
    m_states.append(state);
  }
}

// Checks only the entries set to rename. Names are compared through nameKey(), against the
// workspace's pages and the template's own pages; the latter include the conflicting page itself,
// so it cannot be "renamed" to the name it already has.
bool TemplateMergeWizardState::validate() {
  QSet<QString> taken;
  for (const ExistingEntity& e : m_analysis.existing) taken.insert(nameKey(e.name));
  for (const TemplateEntityDef& e : m_template.entities) taken.insert(nameKey(e.name));
  // Names accepted earlier in this pass. If two pages are both renamed to "Leads", the first
  // passes and the second gets the error.
  QSet<QString> used;
  bool ok = true;
  for (ConflictState& state : m_states) {
    // Cleared before the rename test, so an error left from an earlier attempt goes away once the
    // page is switched to merge or skip.
    state.error.reset();
    if (state.resolution != ConflictResolution::rename) continue;
    const QString name = state.renameText.trimmed();
    const QString key = nameKey(name);
    if (name.isEmpty()) state.error = u"Informe um nome para a nova página"_s;
    else if (taken.contains(key) || used.contains(key)) state.error = u"Já existe uma página com esse nome"_s;
    else used.insert(key);
    // The loop runs on after a failure, so one press marks each bad name instead of only the
    // first.
    ok = ok && !state.error;
  }
  return ok;
}

// Translates the current choices as they stand, without checking them: a rename still blank gives
// an empty newName. runWizard() therefore uses the result only after validate() has passed. Pages
// without a conflict get no entry here.
TemplateMergePlan TemplateMergeWizardState::buildPlan() const {
  TemplateMergePlan plan;
  for (const ConflictState& state : m_states) {
    EntityMergeDecision decision;
    decision.resolution = state.resolution;
    const TemplateEntityDef& entity = state.conflict.templateEntity;
    switch (state.resolution) {
      case ConflictResolution::skip:
        decision.existing = state.conflict.existing;
        break;
      case ConflictResolution::rename:
        decision.newName = state.renameText.trimmed();
        break;
      case ConflictResolution::merge:
        decision.existing = state.conflict.existing;
        for (const TemplateFieldDef& field : entity.fields) {
          // A stored 7 maps the field to existing field 7, and -1 creates a new one. For -2, also
          // used when the field has no stored choice, the FieldDecision keeps its default action.
          const qint64 choice = state.fieldChoices.value(field.name, -2);
          FieldDecision d;
          if (choice >= 1) {
            d.action = FieldAction::mapExisting;
            d.existingFieldId = choice;
          } else if (choice == -1) {
            d.action = FieldAction::createNew;
          }
          // Fields left out are recorded too, so a merged page's decision has an entry for each
          // template field.
          decision.fieldDecisions.insert(field.name, d);
        }
        break;
    }
    plan.insert(entity.name, decision);
  }
  return plan;
}

// Works out the notes by a trial run: the current choices become a plan, the template is rewritten
// for it, and the result is resolved against the existing pages. The plan covers all conflicts, so
// choices made for other pages take part in this page's answer. Nothing is stored.
QStringList TemplateMergeWizardState::linkNotes(int index) const {
  const ConflictState& state = m_states.at(index);
  // A rename decision names no existing page, so there is no kept page to report on.
  if (state.resolution == ConflictResolution::rename) return {};
  const TemplateMergePlan plan = buildPlan();
  const TemplateApplyPlan resolved = resolveApplyPlan(rewriteTemplateForPlan(m_template, plan), m_analysis.existing,
                                                      planForRewrittenTemplate(plan));
  const PlannedPage* page = resolved.page(state.conflict.templateEntity.name);
  if (!page) return {};
  QStringList notes;
  // Each name in addedForLinks must also be a field of the page, because the lookup below is
  // dereferenced without a test.
  if (!page->addedForLinks.isEmpty()) {
    QStringList names;
    for (const QString& name : page->addedForLinks)
      names << u"\""_s + name + u"\" ("_s + fieldKindLabel(page->field(name)->def.fieldType) + u")"_s;
    notes << u"Para o fluxo e as agendas do template, esta página ganha: "_s + names.join(u", "_s) + u"."_s;
  }
  // The key is the field's name and the value is the reason shown to the user.
  for (auto it = page->unlinkable.begin(); it != page->unlinkable.end(); ++it)
    notes << u"Não será ligado: \""_s + it.key() + u"\" — "_s + it.value() + u". O que usa este campo fica de fora."_s;
  return notes;
}

// --- widgets ------------------------------------------------------------------------------------

namespace {

// Results the dialogs close with. Both callers test for kConfirm alone, so any other result counts
// as a cancel.
constexpr int kCancel = 1;
constexpr int kConfirm = 2;

QLabel* text(const QString& s, const theme::TextStyle& style, const QColor& colour, QWidget* parent, bool bold = false) {
  auto* l = new QLabel(s, parent);
  QFont f = style.font();
  if (bold) f.setWeight(QFont::Bold);
  l->setFont(f);
  // The colour goes into the label's palette, not a style sheet, which keeps the label on the
  // theme's palette. Wrapping is on by default here; callers that need a single line turn it off
  // afterwards.
  QPalette pal = l->palette();
  pal.setColor(QPalette::WindowText, colour);
  l->setPalette(pal);
  l->setWordWrap(true);
  return l;
}

QWidget* iconAndName(const theme::ThemeData& theme, const QString& iconName, const QString& name, QWidget* parent,
                     bool bold) {
  const auto& s = theme.scheme;
  auto* w = new QWidget(parent);
  auto* h = new QHBoxLayout(w);
  h->setContentsMargins(0, 0, 0, 0);
  h->setSpacing(8);
  QLabel* icon = theme::decorativeIcon(entityGlyph(iconName), 18, w);
  QPalette pal = icon->palette();
  pal.setColor(QPalette::WindowText, s.primary);
  icon->setPalette(pal);
  h->addWidget(icon);
  // The stretch gives the name all the width the icon leaves, so long names wrap there.
  h->addWidget(text(name, AppTheme::textTheme().bodyMedium, s.onSurface, w, bold), 1);
  return w;
}

// One conflict: rebuilt in place when its own choice changes.
class ConflictCard : public widgets::Card {
 public:
  // Built before the dialog joins the window: the theme comes from the screen that opens it.
  ConflictCard(const theme::ThemeData& theme, TemplateMergeWizardState* state, int index, QWidget* parent)
      : widgets::Card(parent), m_theme(&theme), m_state(state), m_index(index) {
    setObjectName(u"conflictCard"_s);
    setContentsMargins(0, 0, 0, 0);
    m_layout = new QVBoxLayout(this);
    m_layout->setContentsMargins(14, 12, 14, 12);
    m_layout->setSpacing(8);
    // Comes last because rebuild() works on m_layout.
    rebuild();
  }

  // Draws the card from its ConflictState alone. A choice must be written to the state before this
  // runs, or the redraw shows the old one.
  void rebuild() {
    while (QLayoutItem* item = m_layout->takeAt(0)) {
      if (QWidget* w = item->widget()) w->deleteLater();
      delete item;
    }
    const auto& s = m_theme->scheme;
    const auto& tt = AppTheme::textTheme();
    theme::BoxDecoration deco;
    deco.color = Qt::transparent;
    deco.radius = 12;
    deco.borderColor = s.outlineVariant;
    deco.borderWidth = 1;
    setDecoration(deco);
    // A reference into the state's list: adding or removing states while the card is being drawn
    // would leave it dangling.
    ConflictState& st = m_state->states()[m_index];
    const TemplateEntityDef& entity = st.conflict.templateEntity;
    m_layout->addWidget(iconAndName(*m_theme, entity.iconName, entity.name, this, true));
    const QString existing = st.conflict.existing.name;
    m_layout->addWidget(text(
        st.conflict.isClientAlias
            ? u"Seu workspace já tem a página de cliente \"%1\". Ela nunca será duplicada — os campos deste template "
              u"podem ser mesclados nela."_s.arg(existing)
            : u"Já existe uma página chamada \"%1\" no seu workspace."_s.arg(existing),
        tt.bodySmall, s.onSurfaceVariant, this));

    // Choices and labels must grow in step, as a segment's index is looked up in choices. An
    // ordinary conflict has merge 0, rename 1, skip 2; a client page has no rename, so skip is 1
    // there.
    QList<ConflictResolution> choices{ConflictResolution::merge};
    QStringList labels{u"Mesclar campos"_s};
    if (!st.conflict.isClientAlias) {
      choices << ConflictResolution::rename;
      labels << u"Renomear"_s;
    }
    choices << ConflictResolution::skip;
    labels << u"Pular"_s;
    auto* segments = new widgets::SegmentedChoice(labels, this);
    segments->setObjectName(u"resolutionChoice"_s);
    segments->setCurrent(int(choices.indexOf(st.resolution)));
    // The lambda copies choices, since the local list is gone by the time a segment is clicked.
    QObject::connect(segments, &widgets::SegmentedChoice::chosen, this, [this, choices](int i) {
      m_state->states()[m_index].resolution = choices.value(i);
      // Queued so that the segments finish emitting their signal before rebuild() runs; with the
      // card as context, the call is dropped if the card is destroyed first.
      QMetaObject::invokeMethod(this, [this] { rebuild(); }, Qt::QueuedConnection);
    });
    auto* segRow = new QHBoxLayout;
    segRow->addWidget(segments);
    segRow->addStretch(1);
    m_layout->addLayout(segRow);

    for (const QString& note : m_state->linkNotes(m_index)) {
      QLabel* label = text(note, tt.bodySmall, s.onSurfaceVariant, this);
      label->setObjectName(u"linkNote"_s);
      m_layout->addWidget(label);
    }

    if (st.resolution == ConflictResolution::rename) {
      auto* input = new widgets::InputField(u"Nome da nova página"_s, this);
      input->setObjectName(u"renameField"_s);
      input->lineEdit()->setPlaceholderText(u"Ex.: "_s + entity.name + u" ("_s + entity.sigla.value_or(u"novo"_s) + u")"_s);
      // The text is put back from the state, so a name typed before a redraw, or before a detour
      // through another resolution, is not lost.
      input->setText(st.renameText);
      if (st.error) input->setErrorText(*st.error);
      // Typing only updates the state. A rebuild here would replace the input on each keystroke
      // and take the focus from it.
      QObject::connect(input, &widgets::InputField::textChanged, this,
                       [this](const QString& t) { m_state->states()[m_index].renameText = t; });
      m_layout->addWidget(input);
    } else if (st.resolution == ConflictResolution::merge) {
      m_layout->addWidget(text(u"Para cada campo do template, escolha se ele corresponde a um campo que você já tem (nada "
                               u"é criado) ou se deve ser criado como campo novo."_s,
                               tt.bodySmall, s.onSurfaceVariant, this));
      for (const TemplateFieldDef& field : entity.fields) m_layout->addWidget(buildFieldRow(field));
    }
  }

 private:
  // Builds one line of the merge list: the template field on the left, and on the right either a
  // fixed note or the dropdown that edits its entry in fieldChoices. Equal stretches split the
  // width between the halves.
  QWidget* buildFieldRow(const TemplateFieldDef& field) {
    const auto& s = m_theme->scheme;
    const auto& tt = AppTheme::textTheme();
    ConflictState& st = m_state->states()[m_index];
    auto* row = new QWidget(this);
    row->setObjectName(u"fieldRow"_s);
    auto* h = new QHBoxLayout(row);
    h->setContentsMargins(0, 0, 0, 0);
    h->setSpacing(8);
    auto* left = new QWidget(row);
    auto* lh = new QHBoxLayout(left);
    lh->setContentsMargins(0, 0, 0, 0);
    QLabel* name = text(field.name, tt.bodyMedium, s.onSurface, left);
    name->setWordWrap(false);
    name->setMinimumWidth(40);
    // Ignoring the width hint lets a long name shrink down to the 40-pixel minimum instead of
    // widening the row.
    name->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    lh->addWidget(name, 1);
    auto* kind = text(fieldKindLabel(field.fieldType), tt.labelSmall, s.onSecondaryContainer, left);
    kind->setWordWrap(false);
    kind->setContentsMargins(6, 1, 6, 1);
    kind->setStyleSheet(u"QLabel { background: %1; border-radius: 7px; }"_s.arg(
        s.secondaryContainer.name(QColor::HexArgb)));
    lh->addWidget(kind);
    h->addWidget(left, 1);

    // When the rule offers no choice the row shows only its note, and the value the constructor
    // stored for the field is what buildPlan() will use.
    const FieldRule rule = fieldRuleFor(field, st.conflict.existing);
    if (!rule.offersChoice()) {
      QLabel* note = text(rule.note, tt.bodySmall, s.onSurfaceVariant, row);
      note->setObjectName(u"fieldNote"_s);
      h->addWidget(note, 1);
      return row;
    }
    auto* combo = new widgets::ChoiceDropdown(row);
    combo->setObjectName(u"fieldChoice"_s);
    combo->setAccessibleName(u"Destino do campo "_s + field.name);
    combo->setTextColour(s.onSurface);
    const bool address = field.fieldType == u"endereco"_s;
    // Entries carry the same codes as fieldChoices, written as text. For an address field only the
    // wording differs; the value is still -1.
    combo->addChoice(address ? u"Adicionar bloco de endereço"_s : u"Criar como campo novo"_s, u"-1"_s);
    combo->addChoice(u"Não adicionar"_s, u"-2"_s);
    for (const ExistingField& f : candidateFields(field, st.conflict.existing))
      combo->addChoice(u"Usar existente: "_s + f.name, QString::number(f.id));
    const QString current = QString::number(st.fieldChoices.value(field.name, -2));
    // currentValue() speaks for the selected entry, so entries are selected in turn until one
    // matches. With 12 stored and entries "-1", "-2", "12", it stops at index 2.
    for (int i = 0; i < combo->count(); ++i) {
      combo->setCurrentIndex(i);
      if (combo->currentValue() == current) break;
    }
    // A copy of the name, so the handler does not depend on the field reference outliving this
    // call.
    const QString key = field.name;
    QObject::connect(combo, &widgets::ChoiceDropdown::activated, this, [this, combo, key](int) {
      m_state->states()[m_index].fieldChoices.insert(key, combo->currentValue().toLongLong());
      // The card's link notes follow the choice.
      QMetaObject::invokeMethod(this, [this] { rebuild(); }, Qt::QueuedConnection);
    });
    h->addWidget(combo, 1);
    return row;
  }

  // Theme and state are borrowed, not owned: both must outlive the card. runWizard() keeps the
  // state alive through a shared pointer.
  const theme::ThemeData* m_theme;
  TemplateMergeWizardState* m_state;
  int m_index;
  QVBoxLayout* m_layout;
};

// Returned without a parent, so the caller must place it in a dialog or layout. The scroll area
// takes ownership of the content. With the horizontal bar off, the minimum width is what keeps
// content from being cut at the side.
QScrollArea* scrolling(QWidget* content, int width) {
  auto* scroll = new QScrollArea;
  scroll->setWidgetResizable(true);
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  scroll->setWidget(content);
  // Must follow setWidget(), which turns the background fill on.
  content->setAutoFillBackground(false);
  scroll->setMinimumWidth(width);
  return scroll;
}

QLabel* heading(const theme::ThemeData& theme, const QString& s, QWidget* parent) {
  const auto& scheme = theme.scheme;
  return text(s, AppTheme::textTheme().labelSmall, scheme.onSurfaceVariant, parent, true);
}

}  // namespace

// The template and analysis are taken by value because the coroutine outlives the call that
// started it, and references to the caller's objects could dangle while the dialog is open.
QCoro::Task<std::optional<TemplateMergePlan>> TemplateMergeDialogs::runWizard(QWidget* anchor, WorkspaceTemplate templ,
                                                                               TemplateMergeAnalysis analysis) {
  // Shared between this coroutine and the confirm handler, so the state lasts as long as either
  // needs it.
  auto state = std::make_shared<TemplateMergeWizardState>(templ, analysis);
  QPointer<widgets::AppDialog> dialog = new widgets::AppDialog(u"Adicionar \"%1\""_s.arg(templ.name));
  dialog->setObjectName(u"templateMergeWizard"_s);
  dialog->setPreferredWidth(600);
  dialog->setMaxHeightFraction(0.9);
  dialog->setDismissible(false);
  auto* content = new QWidget;
  content->setObjectName(u"mergeWizardContent"_s);
  auto* col = new QVBoxLayout(content);
  col->setContentsMargins(0, 0, 8, 0);
  col->setSpacing(10);
  const theme::ThemeData& theme = AppTheme::current(anchor);
  const auto& s = theme.scheme;
  col->addWidget(text(u"Nada será apagado. Revise abaixo como cada página do template entra no seu workspace."_s,
                      AppTheme::textTheme().bodyMedium, s.onSurfaceVariant, content));
  if (!analysis.newEntities.isEmpty()) {
    col->addWidget(heading(theme, u"PÁGINAS NOVAS"_s, content));
    auto* chips = new QWidget(content);
    auto* flow = new widgets::FlowLayout(chips, 6, 6);
    for (const TemplateEntityDef& e : analysis.newEntities) {
      widgets::Card* chip = outlinedBox(chips, s.outlineVariant, QColor(), 8);
      chip->setObjectName(u"newPageChip"_s);
      auto* chipRow = new QHBoxLayout(chip);
      chipRow->setContentsMargins(8, 3, 10, 3);
      chipRow->addWidget(iconAndName(theme, e.iconName, e.name, chip, false));
      flow->addWidget(chip);
    }
    col->addWidget(chips);
  }
  col->addWidget(heading(theme, u"PÁGINAS QUE JÁ EXISTEM"_s, content));
  QList<ConflictCard*> cards;
  // The index passed to the card must be the conflict's position in states(), as the card reads
  // and writes through it.
  for (int i = 0; i < state->states().size(); ++i) {
    auto* card = new ConflictCard(theme, state.get(), i, content);
    cards << card;
    col->addWidget(card);
  }
  col->addStretch(1);
  QScrollArea* scroll = scrolling(content, 560);
  // Tall enough to show a card whole; longer content scrolls. At the window's smallest (640 high)
  // a taller body pushed the buttons over its last lines.
  scroll->setMinimumHeight(qMin(content->sizeHint().height(), 400));
  dialog->setBody(scroll);
  dialog->addAction(u"Cancelar"_s, kCancel);
  widgets::AppButton* confirm = dialog->addAction(u"Adicionar ao workspace"_s, kConfirm, true);
  confirm->setObjectName(u"mergeConfirm"_s);
  // Confirming validates first; the dialog stays open to show the errors.
  QObject::disconnect(confirm, &QAbstractButton::clicked, dialog, nullptr);
  QObject::connect(confirm, &QAbstractButton::clicked, dialog, [state, cards, dialog] {
    // Validation runs before the redraw, since the cards take their error text from the state.
    // They are redrawn on success and failure alike, which also removes errors that no longer
    // apply.
    const bool ok = state->validate();
    for (ConflictCard* card : cards)
      if (card) card->rebuild();
    if (ok && dialog) dialog->done(kConfirm);
  });
  // Suspends until the dialog closes. What follows reads only the state, never the dialog or its
  // cards.
  const int result = co_await widgets::showAppDialog(anchor, dialog, false);
  if (result != kConfirm) co_return std::nullopt;
  // kConfirm is reached only through the handler above, after validate() has passed, so each
  // rename in the plan has a non-empty name that clashes with no other.
  co_return state->buildPlan();
}

// Has nothing to validate, so its confirm button keeps the dialog's own handling. The list of
// pages is for display only; the caller gets just a yes or no.
QCoro::Task<bool> TemplateMergeDialogs::confirmAdd(QWidget* anchor, WorkspaceTemplate templ,
                                                   QList<TemplateEntityDef> newEntities) {
  QPointer<widgets::AppDialog> dialog = new widgets::AppDialog(u"Adicionar \"%1\""_s.arg(templ.name));
  dialog->setObjectName(u"templateConfirmAdd"_s);
  dialog->setPreferredWidth(460);
  dialog->setMaxHeightFraction(0.85);
  const theme::ThemeData& theme = AppTheme::current(anchor);
  const auto& s = theme.scheme;
  auto* body = new QWidget;
  auto* col = new QVBoxLayout(body);
  col->setContentsMargins(0, 0, 0, 0);
  col->addWidget(text(u"As páginas abaixo serão adicionadas ao seu workspace. Nada do que já existe será alterado ou "
                      u"apagado."_s,
                      AppTheme::textTheme().bodyMedium, s.onSurfaceVariant, body));
  auto* list = new QWidget;
  auto* lc = new QVBoxLayout(list);
  lc->setContentsMargins(0, 4, 0, 0);
  for (const TemplateEntityDef& e : newEntities) lc->addWidget(iconAndName(theme, e.iconName, e.name, list, false));
  // Keeps a short list at the top instead of spreading its rows over the height.
  lc->addStretch(1);
  // The list takes the spare height and scrolls, so the introduction above it stays in view.
  col->addWidget(scrolling(list, 420), 1);
  dialog->setBody(body);
  dialog->addAction(u"Cancelar"_s, kCancel);
  dialog->addAction(u"Adicionar"_s, kConfirm, true)->setObjectName(u"confirmAdd"_s);
  const int result = co_await widgets::showAppDialog(anchor, dialog, true);
  co_return result == kConfirm;
}

}  // namespace brivanta::templates
