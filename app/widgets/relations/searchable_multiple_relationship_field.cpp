/*
 * A form field that shows linked records as chips, split into a state that loads the chips and a
 * widget that draws them. The state turns its ids into labels through the service and emits
 * changed(), upon which the widget rebuilds its chips in refresh(). Edits go the other way:
 * removing a chip, clearing, or confirming the picker only passes a new id list to the host's
 * callback. The field shows the edit once the host gives the ids back through setIds(), which
 * reloads the chips when the set of links differs.
 */
#include "widgets/relations/searchable_multiple_relationship_field.h"

#include <QBoxLayout>
#include <QDebug>
#include <QHash>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>

#include "models/json_read.h"
#include "models/relation_labels.h"
#include "services/backend/app_error.h"
#include "services/backend/error_text.h"
#include "services/backend/load_status.h"
#include "theme/app_icons.h"
#include "theme/app_theme.h"
#include "widgets/accessibility.h"
#include "widgets/app_button.h"
#include "widgets/flow_layout.h"
#include "widgets/relations/record_picker_dialog.h"
#include "widgets/relations/relations_ui.h"
#include "widgets/spinner.h"

using namespace Qt::StringLiterals;

namespace brivanta::relations {

using theme::AppTheme;

namespace {
// Limit for a whole chip, margins and remove button included; the label gets 40 less, so 180.
constexpr int kChipMaxWidth = 220;
}

// --- state ---------------------------------------------------------------------------------

MultipleRelationshipFieldState::MultipleRelationshipFieldState(RelationsService* service, QList<qint64> ids,
                                                               QObject* parent)
    : QObject(parent),
      m_service(service),
      m_ids(std::move(ids)),
      m_status(new LoadStatus(QStringLiteral("os vínculos"), this)) {
  // A retry reads the ids held at that moment, which may be newer than those of the load that
  // failed.
  connect(m_status, &LoadStatus::retryRequested, this, [this] { loadChips(); });
}

// The comparison has to come before the move, which replaces the old ids. Going from [4, 9] to [9,
// 4] stores the new order but leaves the chips as they are, without a read.
void MultipleRelationshipFieldState::setIds(QList<qint64> ids) {
  const bool same = sameMultiset(m_ids, ids);
  m_ids = std::move(ids);
  if (!same) loadChips();
}

// Works on a copy: the state's own ids change only through setIds(). From [7, 3, 7] without 7
// comes [3, 7], so one of two equal links goes.
QList<qint64> MultipleRelationshipFieldState::idsWithout(qint64 id) const {
  QList<qint64> out = m_ids;
  out.removeOne(id);
  return out;
}

// Each call takes a new generation number, and a read that comes back under an older one is
// dropped. If load 1 is still waiting when load 2 starts, load 1 finds 1 against 2 and applies
// nothing, even if its answer arrives last.
QCoro::Task<void> MultipleRelationshipFieldState::loadChips() {
  const quint64 generation = ++m_generation;
  if (m_ids.isEmpty()) {
    m_chips.clear();
    m_status->succeeded();
    emit changed();
    co_return;
  }
  // A copy, since setIds() may replace m_ids while the read is awaited and the chips must match
  // the ids that were read.
  const QList<qint64> ids = m_ids;
  m_loading = true;
  emit changed();
  QPointer<MultipleRelationshipFieldState> self(this);
  try {
    // Without a service the load fails through the same catch block as a failed read, so the field
    // shows an error rather than an empty list.
    if (!m_service) throw AppError(AppError::Kind::NotSignedIn, u"Serviço de dados indisponível."_s);
    // Each id is read once but still gets a chip per occurrence: [7, 3, 7] reads 7 and 3, then
    // builds three chips.
    QList<qint64> unique;
    for (qint64 id : ids)
      if (!unique.contains(id)) unique << id;
    const QList<PickableRecord> rows = co_await m_service->readRecordValues(unique);
    // The field may be destroyed during the wait, so `self` is tested before any member is
    // touched.
    if (!self || generation != m_generation) co_return;
    QHash<qint64, QStringList> byId;
    for (const PickableRecord& row : rows) byId.insert(row.id, row.values);
    QList<RelationshipChip> chips;
    // Goes by the ids rather than the rows, which keeps the ids' order whatever order the rows
    // came in. An id without a row gets a removed chip, so the user can still see and unlink it.
    for (qint64 id : ids) {
      const auto it = byId.constFind(id);
      if (it == byId.constEnd()) chips << RelationshipChip{id, removedLabel(id), true};
      else chips << RelationshipChip{id, simpleLabel(*it, id, u"#"_s), false};
    }
    m_chips = chips;
    m_status->succeeded();
  } catch (const AppError& error) {
    qWarning().noquote() << u"[SearchableMultipleRelationshipField] Erro ao carregar chips: "_s + errorText(error);
    if (!self || generation != m_generation) co_return;
    // The chips of other ids would name the wrong records: none, and the failure instead.
    m_chips.clear();
    // Needs to be called inside the catch block, where std::current_exception() still holds the
    // error.
    m_status->failed(std::current_exception());
  }
  m_loading = false;
  emit changed();
}

// --- view ----------------------------------------------------------------------------------

SearchableMultipleRelationshipField::SearchableMultipleRelationshipField(CustomField field, QList<qint64> ids,
                                                                         std::function<void(QList<qint64>)> onChanged,
                                                                         QWidget* parent, RelationsService* service)
    : RelationsControl(parent, service), m_field(std::move(field)), m_onChanged(std::move(onChanged)) {
  setObjectName(u"SearchableMultipleRelationshipField"_s);
  setFocusPolicy(Qt::StrongFocus);
  setCursor(Qt::PointingHandCursor);
  setMinimumHeight(48);
  QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
  policy.setHeightForWidth(true);
  setSizePolicy(policy);
  // Named by its field and opened by the accessible press as by a click; the linked records
  // are its value.
  setAccessibleName(m_field.name);
  widgets::makePressable(this, [this] { openSelectionDialog(); }, QAccessible::ComboBox);
  widgets::setOwnFocusRing(this);
  // The state starts without a service, as the field may not be placed under one yet; the start
  // callback below supplies it just before the first load.
  m_state = new MultipleRelationshipFieldState(nullptr, std::move(ids), this);
  const auto& theme = AppTheme::current(this);
  const auto& s = theme.scheme;

  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(12, 8, 8, 8);
  row->setSpacing(8);
  m_spinner = new widgets::Spinner(this, 16);
  row->addWidget(m_spinner, 0, Qt::AlignVCenter);
  m_prompt = new QLabel(this);
  m_prompt->setFont(theme.text->bodyMedium.font());
  m_prompt->setStyleSheet(u"color: %1;"_s.arg(s.onSurfaceVariant.name(QColor::HexArgb)));
  row->addWidget(m_prompt, 1);
  m_chipArea = new QWidget(this);
  m_flow = new widgets::FlowLayout(m_chipArea, 6, 6);
  row->addWidget(m_chipArea, 1);
  m_clear = new widgets::IconButton(theme::icons::kClose, this, 18);
  m_clear->setObjectName(u"clearAllButton"_s);
  m_clear->setToolTip(u"Remover todos os vínculos"_s);
  row->addWidget(m_clear, 0, Qt::AlignVCenter);
  m_trailing = theme::decorativeIcon(theme::icons::kAdd, 18, this);
  m_trailing->setStyleSheet(u"color: %1;"_s.arg(s.onSurfaceVariant.name(QColor::HexArgb)));
  row->addWidget(m_trailing, 0, Qt::AlignVCenter);

  connect(m_state, &MultipleRelationshipFieldState::changed, this, &SearchableMultipleRelationshipField::refresh);
  connect(m_clear, &QAbstractButton::clicked, this, [this] { change({}); });
  refresh();
  startWhenReachable([this] {
    m_state->setService(this->service());
    m_state->loadChips();
  });
}

// Tells the host only. Nothing is stored here, so a host that ignores the callback leaves the
// field as it was.
void SearchableMultipleRelationshipField::change(QList<qint64> ids) {
  if (m_onChanged) m_onChanged(std::move(ids));
}

// Full labels, not the shortened ones on screen. They come from the state, which keeps its earlier
// chips during a reload although the widget shows none then.
QStringList SearchableMultipleRelationshipField::chipTexts() const {
  QStringList out;
  for (const RelationshipChip& chip : m_state->chips()) out << chip.label;
  return out;
}

QList<widgets::IconButton*> SearchableMultipleRelationshipField::chipRemoveButtons() const {
  QList<widgets::IconButton*> out;
  for (QWidget* chip : m_chipWidgets) out << chip->findChild<widgets::IconButton*>();
  return out;
}

// isHidden() reports the field's own choice, so this also works before the window is shown, when
// isVisible() would be false.
QString SearchableMultipleRelationshipField::promptText() const {
  return m_prompt->isHidden() ? QString() : m_prompt->text();
}

// Rebuilds everything from the state, so it can run at any time and in any state. Prompt and chips
// exclude each other: the prompt appears while loading or without chips, and carries the failure
// text when the load failed.
void SearchableMultipleRelationshipField::refresh() {
  const auto& theme = AppTheme::current(this);
  const auto& s = theme.scheme;
  const bool loading = m_state->isLoading();
  const bool chips = !m_state->chips().isEmpty();
  // Later: a chip's own remove button may be what led here.
  for (QWidget* old : m_chipWidgets) {
    m_flow->removeWidget(old);
    // Hidden at once, because the deletion waits for the event loop and the old chip would stay on
    // screen beside its successor.
    old->hide();
    old->deleteLater();
  }
  m_chipWidgets.clear();
  if (!loading) {
    for (const RelationshipChip& chip : m_state->chips()) {
      auto* w = new QWidget(m_chipArea);
      w->setObjectName(chip.removed ? u"removedChip"_s : u"chip"_s);
      const QColor background = chip.removed ? s.errorContainer : s.secondaryContainer;
      const QColor foreground = chip.removed ? s.onErrorContainer : s.onSecondaryContainer;
      w->setStyleSheet(u"QWidget#%1 { background: %2; border-radius: 8px; }"_s.arg(w->objectName(),
                                                                                   background.name(QColor::HexArgb)));
      w->setAttribute(Qt::WA_StyledBackground);
      auto* row = new QHBoxLayout(w);
      row->setContentsMargins(10, 3, 4, 3);
      row->setSpacing(2);
      auto* text = new QLabel(w);
      text->setFont(theme.text->labelLarge.font());
      text->setStyleSheet(u"color: %1; background: transparent;"_s.arg(foreground.name(QColor::HexArgb)));
      // Of the 40 held back, margins of 10 and 4 and a spacing of 2 take 16, which leaves 24 for
      // the remove button. The tooltip keeps the full label.
      text->setText(QFontMetrics(text->font()).elidedText(chip.label, Qt::ElideRight, kChipMaxWidth - 40));
      text->setToolTip(chip.label);
      row->addWidget(text);
      auto* remove = new widgets::IconButton(theme::icons::kClose, w, 14);
      remove->setToolTip(u"Remover vínculo"_s);
      remove->setColor(foreground);
      // The id is copied for the lambda, as `chip` refers into a list that the next load replaces.
      const qint64 id = chip.id;
      connect(remove, &QAbstractButton::clicked, this, [this, id] { change(m_state->idsWithout(id)); });
      row->addWidget(remove);
      w->setMaximumWidth(kChipMaxWidth);
      m_flow->addWidget(w);
      m_chipWidgets << w;
    }
  }
  m_spinner->setVisible(loading);
  const bool failed = !loading && m_state->status()->failing();
  m_prompt->setVisible(loading || !chips);
  m_prompt->setText(loading  ? u"Carregando..."_s
                    : failed ? m_state->status()->failureText()
                             : u"Clique para adicionar vínculos..."_s);
  m_prompt->setWordWrap(failed);
  m_prompt->setStyleSheet(u"color: %1;"_s.arg((failed ? s.error : s.onSurfaceVariant).name(QColor::HexArgb)));
  m_chipArea->setVisible(!loading && chips);
  m_clear->setVisible(!loading && chips);
  m_trailing->setVisible(loading || !chips);
  QStringList linked;
  if (!loading)
    for (const RelationshipChip& chip : m_state->chips()) linked << chip.label;
  widgets::setAccessibleValue(this, loading ? u"Carregando"_s : linked.join(u", "_s));
  updateGeometry();
  update();
}

// The chips wrap in the width left after the margins of 12 and 8, a spacing of 8 and 30 more, but
// never in less than 60. At 360 that is 302. The 16 adds the top and bottom margins, so a flow
// height of 62 gives 78, while 28 gives 44 and is raised to 48.
int SearchableMultipleRelationshipField::heightForWidth(int width) const {
  if (m_chipArea->isHidden()) return 48;
  return qMax(48, m_flow->heightForWidth(qMax(60, width - 12 - 8 - 8 - 30)) + 16);
}

QSize SearchableMultipleRelationshipField::sizeHint() const { return QSize(360, heightForWidth(360)); }

void SearchableMultipleRelationshipField::paintEvent(QPaintEvent*) { paintInputBox(this); }

// Acts on release inside the field, so dragging the pointer off before letting go opens nothing.
void SearchableMultipleRelationshipField::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) openSelectionDialog();
}

void SearchableMultipleRelationshipField::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter || event->key() == Qt::Key_Space)
    openSelectionDialog();
  else QWidget::keyPressEvent(event);
}

// Without a referenced entity there are no records to choose from, and the field does not open.
QCoro::Task<void> SearchableMultipleRelationshipField::openSelectionDialog() {
  if (!m_field.referencedEntityId) co_return;
  QPointer<SearchableMultipleRelationshipField> self(this);
  const auto selected = m_state->ids();
  const std::optional<QList<qint64>> ids =
      co_await MultipleRelationshipSelectionDialog::pick(this, *m_field.referencedEntityId, selected);
  // No value means the picker gave no result and the links stay. An empty list is a result and is
  // passed on, which unlinks everything.
  if (!self || !ids) co_return;
  change(*ids);
}

}  // namespace brivanta::relations
