/*
 * Building blocks for relationship controls and the dialogs they open. A control hands its first
 * load to startWhenReachable(), which runs it at once when a service is found and otherwise keeps
 * it until the show event. The free functions build or paint parts of pickers and dialogs, and
 * leave wiring such as the "Novo" button's click to their callers. The record editor takes its
 * form from a factory held in one process-wide slot, so setRecordFormFactory() has to run before
 * openRecordEditorDialog(); the form reports through a callback that also closes the dialog.
 */
#include "widgets/relations/relations_ui.h"

#include <QBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>

#include <memory>

#include <qcorosignal.h>

#include "services/records/relations_service.h"
#include "theme/app_icons.h"
#include "theme/app_theme.h"
#include "widgets/accessibility.h"
#include "widgets/app_button.h"
#include "widgets/dialog_host.h"
#include "widgets/window_compositing.h"

using namespace Qt::StringLiterals;

namespace brivanta::relations {

using theme::AppTheme;

RelationsControl::RelationsControl(QWidget* parent, RelationsService* service) : QWidget(parent), m_service(service) {}

// A service once found is kept. While there is none, each call looks again, so a control placed
// under the services later still gets one.
RelationsService* RelationsControl::service() {
  if (!m_service) m_service = RelationsService::of(this);
  return m_service;
}

// Holds one start at most: a second call that also has to wait replaces the first.
void RelationsControl::startWhenReachable(std::function<void()> start) {
  if (service()) start();
  else m_pending = std::move(start);
}

void RelationsControl::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  if (!m_pending) return;
  // Shown without reachable services, it starts all the same and reports its failure.
  const auto start = std::move(m_pending);
  // Emptied before the call, since a moved-from std::function has no specified content; a later
  // show then finds nothing to run again.
  m_pending = nullptr;
  service();
  start();
}

RoundedDialog::RoundedDialog(QSize size, QWidget* parent) : QDialog(parent) {
  setWindowFlag(Qt::FramelessWindowHint);
  // Square where the display would paint the transparent corners black.
  if (widgets::translucentWindowsBlend()) setAttribute(Qt::WA_TranslucentBackground);
  setModal(true);
  setFixedSize(size);
  AppTheme::applyTo(this, AppTheme::current(parent));
}

// The radius follows the attribute chosen in the constructor. The half-pixel inset keeps the 1 px
// outline inside the widget: at a width of 800 the path runs from 0.5 to 799.5, so no edge is cut
// off.
void RoundedDialog::paintEvent(QPaintEvent*) {
  const auto& s = AppTheme::current(this).scheme;
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  QPainterPath path;
  const qreal radius = testAttribute(Qt::WA_TranslucentBackground) ? 16 : 0;
  path.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), radius, radius);
  p.fillPath(path, s.surface);
  p.setPen(QPen(s.outlineVariant, 1));
  p.drawPath(path);
}

// The list becomes the delegate's parent because setItemDelegate() takes no ownership; a delegate
// shared with a longer-lived list would be destroyed too early. The model keeps its owner.
QListView* pickerList(QWidget* parent, QAbstractItemModel* model, QAbstractItemDelegate* delegate) {
  auto* list = new QListView(parent);
  list->setFrameShape(QFrame::NoFrame);
  list->setMouseTracking(true);
  delegate->setParent(list);
  list->setItemDelegate(delegate);
  list->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
  list->setEditTriggers(QAbstractItemView::NoEditTriggers);
  list->setStyleSheet(u"QListView { background: transparent; }"_s);
  list->setModel(model);
  return list;
}

// Call it from the widget's own paintEvent(), as the painter opens on the widget itself.
void paintInputBox(QWidget* widget) {
  const auto& s = AppTheme::current(widget).scheme;
  QPainter p(widget);
  p.setRenderHint(QPainter::Antialiasing);
  QPainterPath path;
  path.addRoundedRect(QRectF(widget->rect()).adjusted(0.5, 0.5, -0.5, -0.5), 12, 12);
  p.fillPath(path, s.surfaceContainerLowest);
  const bool focus = widget->hasFocus();
  p.setPen(QPen(focus ? s.primary : s.outline, focus ? 2 : 1));
  p.drawPath(path);
}

// Unlike "Cancelar", the primary button does not close the dialog; `onPrimary` has to do that.
// With the dialog as the connection's context, the callback cannot run after the dialog is
// destroyed.
widgets::AppButton* addFooterActions(QDialog* dialog, QBoxLayout* row, const QString& primaryText,
                                     std::function<void()> onPrimary) {
  auto* cancel = new widgets::AppButton(u"Cancelar"_s, widgets::AppButton::Variant::Text, dialog);
  QObject::connect(cancel, &QAbstractButton::clicked, dialog, &QDialog::reject);
  row->addWidget(cancel);
  auto* primary = new widgets::AppButton(primaryText, widgets::AppButton::Variant::Filled, dialog);
  primary->setIcon(theme::icons::kCheckCircle);
  QObject::connect(primary, &QAbstractButton::clicked, dialog, std::move(onPrimary));
  row->addWidget(primary);
  widgets::setDefaultButton(dialog, primary);
  return primary;
}

// `title` must not be null: it receives the label, still without text. The caller also places the
// returned header in a layout.
QWidget* dialogHeader(QDialog* dialog, QLabel** title) {
  const auto& theme = AppTheme::current(dialog);
  auto* header = new QWidget(dialog);
  auto* row = new QHBoxLayout(header);
  row->setContentsMargins(20, 14, 12, 6);
  *title = new QLabel(header);
  (*title)->setFont(theme.text->titleMedium.font());
  row->addWidget(*title, 1);
  auto* close = new widgets::IconButton(theme::icons::kClose, header, 20);
  close->setObjectName(u"closeButton"_s);
  close->setToolTip(u"Fechar"_s);
  QObject::connect(close, &QAbstractButton::clicked, dialog, &QDialog::reject);
  row->addWidget(close, 0, Qt::AlignTop);
  return header;
}

// The colours are written into the style sheet here, so they are those of the parent's theme at
// creation.
QLineEdit* searchBox(QWidget* parent, const QString& hint) {
  const auto& s = AppTheme::current(parent).scheme;
  auto* edit = new QLineEdit(parent);
  edit->setObjectName(u"searchBox"_s);
  edit->setPlaceholderText(hint);
  edit->addAction(theme::glyphIcon(theme::icons::kSearch, s.onSurfaceVariant, 18), QLineEdit::LeadingPosition);
  edit->setMinimumHeight(40);
  edit->setStyleSheet(
      u"QLineEdit { border: 1px solid %1; border-radius: 12px; padding: 0 8px; }"
      "QLineEdit:focus { border: 2px solid %2; }"_s.arg(s.outline.name(QColor::HexArgb),
                                                        s.primary.name(QColor::HexArgb)));
  return edit;
}

// The row has no parent layout yet, so the caller adds it to one; the widgets already belong to
// the dialog.
SearchRow searchRow(QDialog* dialog, const QString& hint, widgets::AppButton::Variant createLook, int topMargin) {
  auto* row = new QHBoxLayout;
  row->setContentsMargins(16, topMargin, 16, 8);
  row->setSpacing(10);
  QLineEdit* search = searchBox(dialog, hint);
  row->addWidget(search, 1);
  auto* create = new widgets::AppButton(u"Novo"_s, createLook, dialog);
  create->setIcon(theme::icons::kAdd);
  row->addWidget(create);
  return {row, search, create};
}

namespace {

// A function-local static exists from its first use, so a factory can be installed during static
// initialisation too.
RecordFormFactory& recordFormFactory() {
  static RecordFormFactory factory;
  return factory;
}

}  // namespace

void setRecordFormFactory(RecordFormFactory factory) { recordFormFactory() = std::move(factory); }

QCoro::Task<std::optional<qint64>> openRecordEditorDialog(QWidget* parent, CustomEntity type,
                                                          RecordEditorDialogOptions options) {
  const RecordFormFactory& factory = recordFormFactory();
  if (!factory) {
    qWarning("openRecordEditorDialog: no record form installed");
    co_return std::nullopt;
  }
  QPointer<RoundedDialog> dialog = new RoundedDialog(options.size, parent);
  dialog->setObjectName(u"recordEditorDialog"_s);
  auto* column = new QVBoxLayout(dialog);
  column->setContentsMargins(4, 4, 4, 8);
  column->setSpacing(0);
  if (options.title) {
    QLabel* title = nullptr;
    column->addWidget(dialogHeader(dialog, &title));
    title->setText(*options.title);
  }
  // Shared by the form's callback and this coroutine, so the callback can write to it whichever of
  // them lives longer. It stays empty when the dialog closes without the form reporting.
  auto saved = std::make_shared<std::optional<qint64>>();
  QWidget* form = factory(std::move(type), options, dialog,
                          [dialog = dialog.data(), saved](std::optional<qint64> id) {
                            *saved = id;
                            // The id is stored before the dialog closes, because closing is what
                            // lets the waiting coroutine go on and read it.
                            if (id) dialog->accept();
                            else dialog->reject();
                          });
  column->addWidget(form, 1);
  co_await widgets::showDialog(dialog);
  co_return *saved;
}

}  // namespace brivanta::relations
