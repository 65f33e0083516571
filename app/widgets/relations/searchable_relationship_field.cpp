/*
 * Shows one linked record as a clickable box and lets the user pick, swap, open or remove it.
 * RelationshipFieldState holds the value and its label, and reports through changed(), on which
 * the view's refresh redraws the box. A picked id goes to the host's callback first and then to
 * the state, which takes the label from the cache or from the service. The waits are coroutines,
 * so after one the code checks a QPointer before it touches members, and label loads compare a
 * generation count as well.
 */
#include "widgets/relations/searchable_relationship_field.h"

#include <QBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>

#include "services/backend/app_error.h"
#include "services/backend/error_text.h"
#include "theme/app_icons.h"
#include "theme/app_theme.h"
#include "widgets/accessibility.h"
#include "widgets/app_button.h"
#include "widgets/popup_menu.h"
#include "widgets/relations/record_picker_dialog.h"
#include "widgets/relations/relations_ui.h"
#include "widgets/snack_bar.h"
#include "widgets/spinner.h"

using namespace Qt::StringLiterals;

namespace brivanta::relations {

using theme::AppTheme;

namespace {
// The label text is elided at this width less 16, so at 224 pixels.
constexpr int kPillMaxWidth = 240;
}

// --- state ---------------------------------------------------------------------------------

RelationshipFieldState::RelationshipFieldState(RelationsService* service, std::optional<qint64> value, QObject* parent)
    : QObject(parent), m_service(service), m_value(value) {}

// An equal value returns early, so a host that hands back the value it was just given causes no
// second load. Otherwise the load is started and not awaited; changed() reports its progress.
void RelationshipFieldState::setValue(std::optional<qint64> value) {
  if (value == m_value) return;
  m_value = value;
  loadLabel();
}

// The generation goes up before anything else, so even the empty and cached paths outdate a read
// still running. For example, record 7 loads as generation 1, the value moves to 9 as generation
// 2, and when 7's answer arrives 1 != 2 drops it.
QCoro::Task<void> RelationshipFieldState::loadLabel() {
  const quint64 generation = ++m_generation;
  if (!m_value) {
    m_label.clear();
    m_loading = false;
    emit changed();
    co_return;
  }
  const qint64 id = *m_value;
  if (const auto cached = RelationReadCache::instance().label(id)) {
    m_label = *cached;
    m_loading = false;
    emit changed();
    co_return;
  }
  m_loading = true;
  emit changed();
  QPointer<RelationshipFieldState> self(this);
  QString label;
  try {
    // Thrown into the catch below, so a missing service ends in the same error label as a failed
    // read.
    if (!m_service) throw AppError(AppError::Kind::NotSignedIn, u"Serviço de dados indisponível."_s);
    label = co_await m_service->readLinkLabel(id);
  } catch (const AppError& error) {
    qWarning().noquote() << u"[SearchableRelationshipField] Erro ao carregar: "_s + errorText(error);
    // The error stands in as the label while the value stays set. It is not put in the cache here,
    // so a later load tries the service again unless a label was cached meanwhile.
    label = u"Erro ao carregar"_s;
  }
  // A later value's load owns the label now.
  if (!self || generation != m_generation) co_return;
  m_label = label;
  m_loading = false;
  emit changed();
}

// The cached label has to go first, or loadLabel would find it and return without a read. With no
// value this only clears the label.
QCoro::Task<void> RelationshipFieldState::reloadLabel() {
  if (m_value) RelationReadCache::instance().dropLabel(*m_value);
  co_await loadLabel();
}

// Raising the generation keeps a read still under way from putting its label back after the clear.
void RelationshipFieldState::clearLabel() {
  ++m_generation;
  m_label.clear();
  m_loading = false;
  emit changed();
}

// --- view ----------------------------------------------------------------------------------

SearchableRelationshipField::SearchableRelationshipField(CustomField field, std::optional<qint64> value,
                                                         std::function<void(std::optional<qint64>)> onChanged,
                                                         QWidget* parent, RelationsService* service)
    : RelationsControl(parent, service), m_field(std::move(field)), m_onChanged(std::move(onChanged)) {
  setObjectName(u"SearchableRelationshipField"_s);
  setFocusPolicy(Qt::StrongFocus);
  setCursor(Qt::PointingHandCursor);
  setMinimumHeight(48);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  // Named by its field and opened by the accessible press as by a click; the linked record is
  // its value.
  setAccessibleName(m_field.name);
  widgets::makePressable(this, [this] { handleTap(); }, QAccessible::ComboBox);
  widgets::setOwnFocusRing(this);
  // Starts without a service; the callback at the end of the constructor supplies it and only then
  // loads the label.
  m_state = new RelationshipFieldState(nullptr, value, this);
  const auto& theme = AppTheme::current(this);
  const auto& s = theme.scheme;

  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(14, 6, 8, 6);
  row->setSpacing(8);
  m_spinner = new widgets::Spinner(this, 16);
  row->addWidget(m_spinner);
  m_icon = theme::decorativeIcon(glyphs::kLink, 16, this);
  row->addWidget(m_icon);
  m_text = new QLabel(this);
  m_text->setFont(theme.text->bodyMedium.font());
  row->addWidget(m_text);
  row->addStretch(1);
  m_clear = new widgets::IconButton(theme::icons::kClose, this, 18);
  m_clear->setObjectName(u"clearButton"_s);
  m_clear->setToolTip(u"Remover seleção"_s);
  row->addWidget(m_clear);
  m_trailing = theme::decorativeIcon(glyphs::kSwap, 16, this);
  m_trailing->setStyleSheet(u"color: %1;"_s.arg(s.onSurfaceVariant.name(QColor::HexArgb)));
  row->addWidget(m_trailing);

  connect(m_state, &RelationshipFieldState::changed, this, &SearchableRelationshipField::refresh);
  connect(m_clear, &QAbstractButton::clicked, this, [this] {
    // The host may rebuild its form, and drop this control, inside the callback.
    QPointer<SearchableRelationshipField> self(this);
    if (m_onChanged) m_onChanged(std::nullopt);
    if (self) m_state->clearLabel();
  });
  refresh();
  // The service must be set before the load, because loadLabel turns a null one into the error
  // label.
  startWhenReachable([this] {
    m_state->setService(this->service());
    m_state->loadLabel();
  });
}

QString SearchableRelationshipField::shownText() const { return m_text->text(); }

// Derives the whole box from the state, with loading taking precedence over a value. The clear
// button and the swap icon exclude each other by value alone, so the clear button is there during
// a load too.
void SearchableRelationshipField::refresh() {
  const auto& s = AppTheme::current(this).scheme;
  const bool loading = m_state->isLoading();
  const bool hasValue = m_state->value().has_value();
  m_spinner->setVisible(loading);
  m_icon->setVisible(!loading);
  m_clear->setVisible(hasValue);
  m_trailing->setVisible(!hasValue);
  widgets::setAccessibleValue(this, loading ? u"Carregando"_s : hasValue ? m_state->label() : QString());
  if (loading) {
    m_text->setText(u"Carregando..."_s);
    m_text->setStyleSheet(u"color: %1;"_s.arg(s.onSurfaceVariant.name(QColor::HexArgb)));
    m_icon->setStyleSheet(QString());
  } else if (hasValue) {
    // The pill: the label on the primary container, cut beyond its width.
    const QString label = m_state->label();
    m_text->setText(QFontMetrics(m_text->font()).elidedText(label, Qt::ElideRight, kPillMaxWidth - 16));
    m_text->setToolTip(label);
    m_text->setStyleSheet(u"QLabel { color: %1; background: %2; border-radius: 10px; padding: 3px 10px; }"_s.arg(
        s.onPrimaryContainer.name(QColor::HexArgb), s.primaryContainer.name(QColor::HexArgb)));
    m_icon->setStyleSheet(u"color: %1;"_s.arg(s.primary.name(QColor::HexArgb)));
  } else {
    m_text->setText(u"Clique para selecionar..."_s);
    m_text->setToolTip(QString());
    m_text->setStyleSheet(u"color: %1;"_s.arg(s.onSurfaceVariant.name(QColor::HexArgb)));
    m_icon->setStyleSheet(u"color: %1;"_s.arg(s.onSurfaceVariant.name(QColor::HexArgb)));
  }
  update();
}

void SearchableRelationshipField::paintEvent(QPaintEvent*) { paintInputBox(this); }

// Acts on release and only inside the box, so dragging off before letting go cancels the click.
void SearchableRelationshipField::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) handleTap();
}

void SearchableRelationshipField::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter || event->key() == Qt::Key_Space) handleTap();
  else if (event->key() == Qt::Key_Delete && m_state->value()) m_clear->click();
  else QWidget::keyPressEvent(event);
}

void SearchableRelationshipField::handleTap() {
  if (!m_state->value()) {
    openSelectionDialog();
    return;
  }
  // Deleted later rather than at once, since the old menu may still be handling an event. The
  // QPointer then holds just the newest menu.
  if (m_menu) m_menu->deleteLater();
  m_menu = new widgets::PopupMenu(this);
  m_menu->setObjectName(u"relationshipMenu"_s);
  m_menu->addItem(
      u"Ver detalhes"_s, [this] { openRecordDetail(); }, glyphs::kView);
  m_menu->addItem(
      u"Trocar registro"_s, [this] { openSelectionDialog(); }, glyphs::kSwap);
  m_menu->popup(mapToGlobal(QPoint(0, height() + 2)));
}

// A cancelled pick, or the same record picked again, ends here without telling the host.
QCoro::Task<void> SearchableRelationshipField::openSelectionDialog() {
  if (!m_field.referencedEntityId) co_return;
  QPointer<SearchableRelationshipField> self(this);
  const std::optional<qint64> id = co_await RelationshipSelectionDialog::pick(this, *m_field.referencedEntityId);
  if (!self || !id || id == m_state->value()) co_return;
  if (m_onChanged) m_onChanged(id);
  // The form keeps the value without handing it back: show the chosen record's name.
  if (self) m_state->setValue(id);
}

QCoro::Task<void> SearchableRelationshipField::openRecordDetail() {
  if (!m_field.referencedEntityId || !m_state->value()) co_return;
  QPointer<SearchableRelationshipField> self(this);
  // Copied before the first wait, so the record opened is the one linked at the time of the tap
  // even if the value changes meanwhile.
  const qint64 recordId = *m_state->value();
  std::optional<CustomEntity> type;
  try {
    RelationsService* relations = service();
    if (!relations) throw AppError(AppError::Kind::NotSignedIn, u"Serviço de dados indisponível."_s);
    type = co_await relations->readPickerType(*m_field.referencedEntityId);
  } catch (const AppError& error) {
    if (self) widgets::showErrorSnackBar(this, u"Erro ao abrir registro: "_s + error.message());
    co_return;
  }
  if (!self) co_return;
  RecordEditorDialogOptions options;
  options.recordId = recordId;
  options.dialogMode = false;
  options.title = type->name;
  co_await openRecordEditorDialog(this, *type, options);
  if (!self) co_return;
  // Runs whenever the editor closes, whatever its outcome, and reloads the value current by then,
  // which may no longer be recordId.
  co_await m_state->reloadLabel();
}

}  // namespace brivanta::relations
