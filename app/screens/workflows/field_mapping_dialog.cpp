/*
 * Builds the dialogs for editing a workflow template: linking fields between steps, translating
 * options, adding a step and confirming a deletion. The functions that open them are coroutines
 * that fill an AppDialog, wait in showAppDialog() and take code 1 as acceptance; another code
 * gives none, false or no change. The link dialog edits its own copy of the links through the
 * mapping functions and rebuilds its rows from that copy after a change. Translating options opens
 * a second dialog over the first, whose map goes back into the same copy. The caller sees the
 * links only after "Salvar Vínculos".
 */
#include "screens/workflows/field_mapping_dialog.h"

#include <QBoxLayout>
#include <QEvent>
#include <QLabel>
#include <QListWidget>
#include <QPainter>

#include "screens/workflows/workflow_widgets.h"
#include "theme/app_icons.h"
#include "theme/app_theme.h"
#include "theme/icons.h"
#include "widgets/accessibility.h"
#include "widgets/app_button.h"
#include "widgets/choice_dropdown.h"
#include "widgets/dialog_host.h"

using namespace Qt::StringLiterals;
using brivanta::theme::AppTheme;
using brivanta::widgets::AppButton;
using brivanta::widgets::AppDialog;
using brivanta::widgets::ChoiceDropdown;

namespace brivanta::workflows {

namespace {

QColor successFg(QWidget* w) { return linkedColour(w); }

// A tinted, rounded row; `tint` invalid leaves it plain.
class TintBox : public QWidget {
 public:
  // A default QColor is invalid, so a box given neither colour paints nothing. rebuild() relies on
  // this to leave unlinked rows plain.
  QColor tint, border;
  using QWidget::QWidget;

 protected:
  void paintEvent(QPaintEvent*) override {
    if (!tint.isValid() && !border.isValid()) return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setBrush(tint.isValid() ? tint : Qt::transparent);
    p.setPen(border.isValid() ? QPen(border, 1) : Qt::NoPen);
    // The half-pixel inset keeps a one-pixel border inside the widget; drawn on the bare
    // rectangle, its outer half would be clipped.
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 10, 10);
  }
};

class Dot : public QWidget {
 public:
  QColor colour;
  explicit Dot(const QColor& c, QWidget* parent) : QWidget(parent), colour(c) { setFixedSize(10, 10); }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(colour);
    p.drawEllipse(rect());
  }
};

// Secondary text in the palette's role: it follows the theme the dialog is shown in, which it
// joins after it is built.
QLabel* secondary(const QString& text, const QFont& font, QWidget* parent) {
  auto* l = new QLabel(text, parent);
  l->setFont(font);
  l->setForegroundRole(QPalette::PlaceholderText);
  return l;
}

// Measures the window area that hosts overlays, not the dialog, which has no final size while it
// is being built. Without a host the width counts as 1000, so the layout is the wide one; exactly
// 700 is wide too.
bool wideScreen(QWidget* anchor) {
  const QWidget* host = widgets::overlayHostFor(anchor);
  return (host ? host->width() : 1000) >= 700;
}

}  // namespace

// --- link dialog -------------------------------------------------------------------------------

FieldMappingDialog::FieldMappingDialog(CustomEntityRow previous, CustomEntityRow current, QList<FieldMapping> links,
                                       std::optional<qint64> clientTypeId, AppDialog* dialog)
    : QWidget(dialog),
      m_previous(std::move(previous)),
      m_current(std::move(current)),
      m_links(std::move(links)),
      m_dialog(dialog) {
  setObjectName(u"fieldMappingDialog"_s);
  // Reads m_current because the `current` parameter has already been moved from. The list is made
  // once: later rebuilds change the links and pickers shown, not which fields have a row.
  m_targets = mapping::targetFields(m_current, clientTypeId);
  const auto& s = AppTheme::current(dialog).scheme;
  const auto& text = AppTheme::textTheme();
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(12);

  auto* header = new QHBoxLayout;
  header->addWidget(theme::decorativeIcon(glyphs::kLink, 22, this));
  auto* title = new QLabel(u"Vincular Campos Entre Etapas"_s, this);
  title->setFont(text.titleLarge.font());
  header->addWidget(title, 1);
  auto* close = new widgets::IconButton(theme::icons::kClose, this);
  close->setToolTip(u"Fechar"_s);
  // Ends with the same code as "Cancelar", so closing by the icon also drops the edits.
  connect(close, &QAbstractButton::clicked, dialog, [dialog] { dialog->done(0); });
  header->addWidget(close);
  column->addLayout(header);

  auto* explain = new TintBox(this);
  explain->tint = AppTheme::withOpacity(s.primaryContainer, 0.18);
  auto* el = new QVBoxLayout(explain);
  auto* what = new QLabel(u"<b>O que é isso? </b>Quando o atendente avança para esta etapa e clica em \"Copiar "
                          u"Dados\", os campos que você vincular aqui serão preenchidos automaticamente com os valores "
                          u"da etapa anterior. Isso poupa tempo e evita retrabalho."_s,
                          explain);
  what->setWordWrap(true);
  el->addWidget(what);
  column->addWidget(explain);

  auto* chipsRow = new QHBoxLayout;
  chipsRow->setSpacing(8);
  chipsRow->addWidget(new QLabel(m_previous.name + u" (etapa anterior)"_s, this));
  chipsRow->addWidget(theme::decorativeIcon(glyphs::kForward, 16, this));
  chipsRow->addWidget(new QLabel(m_current.name + u" (esta etapa)"_s, this));
  chipsRow->addStretch();
  // Left without text here: rebuild() writes the count and picks its colour, so the label must
  // exist before the first call.
  m_counter = new QLabel(this);
  m_counter->setObjectName(u"linkCounter"_s);
  chipsRow->addWidget(m_counter);
  column->addLayout(chipsRow);

  // The headings fit only the layout with field and picker side by side. The fixed gaps allow for
  // what the rows put between and after those two columns: the arrow, and the slot for the
  // translate button.
  if (wideScreen(dialog)) {
    auto* heads = new QHBoxLayout;
    auto* a = secondary(u"Campo nesta etapa"_s, text.labelMedium.font(), this);
    auto* b = secondary(u"Preencher com campo da etapa anterior"_s, text.labelMedium.font(), this);
    heads->addWidget(a, 1);
    heads->addSpacing(28);
    heads->addWidget(b, 1);
    heads->addSpacing(40);
    column->addLayout(heads);
  }

  m_rows = new QWidget(this);
  m_rowsLayout = new QVBoxLayout(m_rows);
  m_rowsLayout->setContentsMargins(0, 0, 0, 0);
  m_rowsLayout->setSpacing(6);
  column->addWidget(m_rows);
  // Comes last because it uses the targets, the counter and the rows layout set up above.
  rebuild();
}

// Throws away every row and makes them again from m_links, so tint, dot, picker and translate
// button cannot disagree with the links. It must not run directly inside a signal of one of the
// row's own pickers.
void FieldMappingDialog::rebuild() {
  // takeAt() hands over the layout item, but deleting that item does not delete its widget. The
  // widget is hidden at once because deleteLater() waits for the event loop, and until then old
  // rows would show together with the new ones.
  while (QLayoutItem* item = m_rowsLayout->takeAt(0)) {
    if (QWidget* w = item->widget()) {
      w->hide();
      w->deleteLater();
    }
    delete item;
  }
  // The hash holds plain pointers to pickers inside the rows just discarded, so it is emptied
  // before anything can look one up.
  m_pickers.clear();
  m_translatable.clear();
  const auto& s = AppTheme::current(this).scheme;
  const auto& text = AppTheme::textTheme();
  const QColor success = successFg(this);
  const bool wide = wideScreen(this);

  // Remembered for changeEvent(), which rebuilds only when the theme differs from this value.
  m_builtDark = AppTheme::current(this).isDark();
  m_counter->setText(mapping::linkCountText(int(m_links.size())));
  // The link colour goes into the WindowText role, and the role chosen below decides whether it is
  // used: with no links the counter takes the muted placeholder colour instead.
  QPalette pal = m_counter->palette();
  pal.setColor(QPalette::WindowText, success);
  m_counter->setPalette(pal);
  m_counter->setForegroundRole(m_links.isEmpty() ? QPalette::PlaceholderText : QPalette::WindowText);

  for (const CustomFieldRow& target : m_targets) {
    const std::optional<FieldMapping> link = mapping::linkFor(m_links, target.id);
    const QList<CustomFieldRow> sources = mapping::compatibleSources(m_previous.customFields, target);
    auto* row = new TintBox(m_rows);
    row->setObjectName(u"mappingRow"_s);
    row->setProperty("fieldId", target.id);
    row->setProperty("linked", link.has_value());
    if (link) row->tint = AppTheme::withOpacity(success, 0.08);
    auto* dot = new Dot(link ? success : s.outline, row);

    auto* names = new QVBoxLayout;
    names->setSpacing(0);
    names->addWidget(new QLabel(target.name, row));
    names->addWidget(secondary(mapping::fieldTypeLabel(target.type), text.bodySmall.font(), row));

    QWidget* picker = nullptr;
    // Such a row gets a text in place of a picker and no entry in m_pickers, so pickerFor()
    // returns null for its field.
    if (sources.isEmpty()) {
      picker = secondary(u"Nenhum campo compatível na etapa anterior"_s, text.bodySmall.font(), row);
      picker->setObjectName(u"noCompatible"_s);
    } else {
      auto* drop = new ChoiceDropdown(row);
      drop->setObjectName(u"sourcePicker"_s);
      drop->setAccessibleName(u"Campo de origem para "_s + target.name);
      drop->addChoice(u"Não vincular"_s, QString());
      // Index 0 is "Não vincular", so sources start at 1 and count() - 1 is the one just added. If
      // the link points to the second source offered, `current` becomes 2. If it stays 0 although
      // a link exists, the linked source is not among those offered.
      int current = 0;
      for (const CustomFieldRow& source : sources) {
        drop->addChoice(source.name, QString::number(source.id));
        if (link && link->sourceFieldId == source.id) current = drop->count() - 1;
      }
      // A link whose source is not offered shows the hint: "Não vincular" removes it.
      if (current > 0 || !link) drop->setCurrentIndex(current);
      else drop->clearCurrent();
      const qint64 targetId = target.id;
      drop->setPlaceholderText(u"Não vincular"_s);
      connect(drop, &ChoiceDropdown::activated, this, [this, drop, targetId](int index) {
        // Stays empty for index 0, which choose() takes as a request to unlink. The id is read
        // now, so the queued call carries a plain value and does not need the picker.
        std::optional<qint64> source;
        if (index > 0) source = drop->currentValue().toLongLong();
        // Rebuilding deletes the picker that is still delivering this pick.
        QMetaObject::invokeMethod(this, [this, targetId, source] { choose(targetId, source); }, Qt::QueuedConnection);
      });
      m_pickers.insert(target.id, drop);
      picker = drop;
    }

    QWidget* translateButton = nullptr;
    // Only a linked selection field has two option lists to match. m_translatable records the same
    // decision for offersTranslation().
    if (target.type == FieldType::selecao && link) {
      auto* b = new widgets::IconButton(glyphs::kCheckCircle, row, 18);
      b->setObjectName(u"translateOptions"_s);
      b->setToolTip(u"Traduzir opções entre etapas"_s);
      const qint64 targetId = target.id;
      // The click does not wait for the returned task; translate() goes on by itself while its
      // dialog is open and checks afterwards that this widget still exists.
      connect(b, &QAbstractButton::clicked, this, [this, targetId] { translate(targetId); });
      m_translatable.insert(target.id);
      translateButton = b;
    }

    if (wide) {
      auto* h = new QHBoxLayout(row);
      h->setContentsMargins(10, 6, 10, 6);
      h->addWidget(dot);
      h->addLayout(names, 1);
      auto* arrow = theme::decorativeIcon(glyphs::kForward, 16, row);
      QPalette ap = arrow->palette();
      ap.setColor(QPalette::WindowText, link ? success : s.outline);
      arrow->setPalette(ap);
      h->addWidget(arrow);
      h->addWidget(picker, 1);
      // The slot keeps its width even without a button, so the pickers line up from row to row.
      auto* slot = new QWidget(row);
      slot->setFixedWidth(36);
      auto* sl = new QHBoxLayout(slot);
      sl->setContentsMargins(0, 0, 0, 0);
      if (translateButton) sl->addWidget(translateButton);
      h->addWidget(slot);
    } else {
      // On a narrow host the picker goes below the field name and takes the full width, and the
      // translate button moves up beside the name.
      auto* v = new QVBoxLayout(row);
      v->setContentsMargins(10, 6, 10, 6);
      auto* top = new QHBoxLayout;
      top->addWidget(dot);
      top->addLayout(names, 1);
      if (translateButton) top->addWidget(translateButton);
      v->addLayout(top);
      v->addWidget(picker);
    }
    m_rowsLayout->addWidget(row);
  }
}

// Built before it joins the themed window: the rows' link colours are made again for the theme
// it is shown in.
void FieldMappingDialog::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  // Palette changes within the same theme are ignored, which keeps the open pickers alive.
  // rebuild() updates m_builtDark, so one theme switch leads to one rebuild.
  if (event->type() == QEvent::PaletteChange && AppTheme::current(this).isDark() != m_builtDark) rebuild();
}

// Changes the working copy and redraws it; no source means unlink. Picking a source makes a new
// link without an option map, even when it is the source already linked. An unknown target leaves
// the links as they are.
void FieldMappingDialog::choose(qint64 targetId, std::optional<qint64> sourceId) {
  for (const CustomFieldRow& target : m_targets)
    if (target.id == targetId) mapping::chooseSource(m_links, target, sourceId, m_previous.customFields);
  rebuild();
}

QCoro::Task<void> FieldMappingDialog::translate(qint64 targetId) {
  // The widget can be destroyed while the coroutine waits for the second dialog, so `this` may be
  // used after the wait only if this pointer is still set.
  QPointer<FieldMappingDialog> self(this);
  // A copy, so it stays valid if m_links changes during the wait.
  const std::optional<FieldMapping> link = mapping::linkFor(m_links, targetId);
  if (!link || !link->sourceFieldId) co_return;
  std::optional<CustomFieldRow> source, target;
  for (const CustomFieldRow& f : m_previous.customFields)
    if (f.id == *link->sourceFieldId) source = f;
  for (const CustomFieldRow& f : m_targets)
    if (f.id == targetId) target = f;
  // A link can name a source field that the previous step does not have; there are then no options
  // to show, and nothing opens.
  if (!source || !target) co_return;
  auto* dialog = new AppDialog(u"Tradução de Opções"_s);
  dialog->setObjectName(u"optionTranslation"_s);
  dialog->setPreferredWidth(600);
  auto* body = new OptionTranslationDialog(*source, *target,
                                           mapping::startingOptionMap(link->optionMapJson, *source, *target), dialog);
  dialog->setBody(new widgets::DialogScrollArea(body, dialog));
  dialog->addAction(u"Cancelar"_s, 0);
  dialog->addAction(u"Concluir"_s, 1, true);
  QPointer<OptionTranslationDialog> bodyGuard(body);
  // Lives in the coroutine frame and is filled by the finished handler while the body still
  // exists, so the code after the wait needs neither the dialog nor its body.
  mapping::OptionMap result;
  connect(dialog, &AppDialog::finished, body, [&result, bodyGuard](int r) {
    if (r == 1 && bodyGuard) result = bodyGuard->map();
  });
  // Opens over the link dialog itself when there is one, otherwise over this widget.
  QWidget* over = this;
  if (m_dialog) over = m_dialog;
  const int answer = co_await widgets::showAppDialog(over, dialog);
  // Checked before m_links is touched: the widget may be gone, and a cancelled translation must
  // leave the stored map alone.
  if (!self || answer != 1) co_return;
  const qint64 sourceId = *link->sourceFieldId;
  // Matches on the source as well as the target, so a link pointed to another source in the
  // meantime does not receive a map made for the old one.
  mapping::setOptionMapOn(m_links, targetId, sourceId, mapping::optionMapJson(result));
  rebuild();
}

// --- translation dialog ----------------------------------------------------------------------

OptionTranslationDialog::OptionTranslationDialog(CustomFieldRow source, CustomFieldRow target, mapping::OptionMap map,
                                                 AppDialog* dialog)
    : QWidget(dialog), m_source(std::move(source)), m_target(std::move(target)), m_map(std::move(map)) {
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(6);
  // One row per source option, each writing straight into m_map. Unlike the link rows these are
  // never rebuilt, so a pick can be handled inside the signal.
  for (const QString& option : m_source.options) {
    auto* row = new QHBoxLayout;
    row->addWidget(new QLabel(option, this), 1);
    row->addWidget(theme::decorativeIcon(glyphs::kForward, 16, this));
    auto* drop = new ChoiceDropdown(this);
    drop->setObjectName(u"optionPicker"_s);
    drop->setPlaceholderText(u"Selecionar..."_s);
    drop->addChoice(u"(Vazio)"_s, QString());
    for (const QString& t : m_target.options) drop->addChoice(t, t);
    const std::optional<QString> value = mapping::optionValue(m_map, option);
    // The position in the target's options, or -1 when the map has no entry or an unlisted value.
    // "(Vazio)" sits at index 0, so with options A, B and C the value B is found at 1 and selects
    // index 2.
    const int at = value ? int(m_target.options.indexOf(*value)) : -1;
    // A value that is no option of the target shows the hint.
    if (at >= 0) drop->setCurrentIndex(at + 1);
    else drop->clearCurrent();
    connect(drop, &ChoiceDropdown::activated, this, [this, option, drop](int index) {
      // "(Vazio)" removes the option's entry from the map instead of storing a value for it.
      if (index <= 0) mapping::setOption(m_map, option, std::nullopt);
      else mapping::setOption(m_map, option, drop->choiceText(index));
    });
    m_pickers.insert(option, drop);
    row->addWidget(drop, 1);
    column->addLayout(row);
  }
}

// --- the dialogs -------------------------------------------------------------------------------

QCoro::Task<std::optional<QList<FieldMapping>>> showFieldMappingDialog(QWidget* anchor, CustomEntityRow previous,
                                                                         CustomEntityRow current,
                                                                         QList<FieldMapping> links,
                                                                         std::optional<qint64> clientTypeId) {
  auto* dialog = new AppDialog(QString());
  dialog->setObjectName(u"fieldMapping"_s);
  const QWidget* host = widgets::overlayHostFor(anchor);
  const int hostWidth = host ? host->width() : 1000;
  // A narrow host gets a dialog almost as wide as itself: a width of 400 gives 376, while 1000
  // gives the fixed 860.
  dialog->setPreferredWidth(hostWidth >= 700 ? 860 : hostWidth - 24);
  dialog->setMaxHeightFraction(hostWidth >= 700 ? 0.95 : 0.85);
  auto* body = new FieldMappingDialog(std::move(previous), std::move(current), std::move(links), clientTypeId, dialog);
  dialog->setBody(new widgets::DialogScrollArea(body, dialog));
  dialog->addAction(u"Cancelar"_s, 0);
  dialog->addAction(u"Salvar Vínculos"_s, 1, true);
  QPointer<FieldMappingDialog> guard(body);
  // Filled by the finished handler, and only for code 1, while the body with the edited links is
  // still there to be read.
  std::optional<QList<FieldMapping>> out;
  QObject::connect(dialog, &AppDialog::finished, body, [&out, guard](int r) {
    if (r == 1 && guard) out = guard->links();
  });
  const int answer = co_await widgets::showAppDialog(anchor, dialog);
  if (answer != 1) co_return std::nullopt;
  co_return out;
}

// Types and used ids are taken by value, so the coroutine owns them while it waits. There is no
// confirm button: activating a row accepts the dialog.
QCoro::Task<std::optional<CustomEntityRow>> showAddStepDialog(QWidget* anchor, QList<CustomEntityRow> types,
                                                             QSet<qint64> used) {
  auto* dialog = new AppDialog(QString());
  dialog->setObjectName(u"addStepDialog"_s);
  const QWidget* host = widgets::overlayHostFor(anchor);
  const int hostWidth = host ? host->width() : 1000;
  dialog->setPreferredWidth(hostWidth >= 700 ? 440 : hostWidth - 32);
  const auto& text = AppTheme::textTheme();
  const auto& s = AppTheme::current(anchor).scheme;
  auto* body = new QWidget(dialog);
  auto* column = new QVBoxLayout(body);
  column->setContentsMargins(0, 0, 0, 0);
  auto* header = new QHBoxLayout;
  header->addWidget(theme::decorativeIcon(glyphs::kDocument, 22, body));
  auto* titles = new QVBoxLayout;
  auto* title = new QLabel(u"Adicionar Etapa"_s, body);
  title->setFont(text.titleLarge.font());
  titles->addWidget(title);
  titles->addWidget(colouredLabel(u"Selecione o documento que será gerado nesta etapa"_s, text.bodySmall.font(),
                                  s.onSurfaceVariant, body));
  header->addLayout(titles, 1);
  auto* close = new widgets::IconButton(theme::icons::kClose, body);
  close->setToolTip(u"Fechar"_s);
  QObject::connect(close, &QAbstractButton::clicked, dialog, [dialog] { dialog->done(0); });
  header->addWidget(close, 0, Qt::AlignTop);
  column->addLayout(header);
  // The row handler writes here through a reference, which holds because the variable stays in the
  // suspended coroutine's frame until the dialog has answered.
  std::optional<CustomEntityRow> chosen;
  if (types.isEmpty()) {
    auto* none = new QLabel(u"Nenhum modelo de documento encontrado.\nCrie documentos em 'Meus Objetos' primeiro."_s,
                            body);
    none->setObjectName(u"noDocumentTypes"_s);
    none->setAlignment(Qt::AlignCenter);
    column->addWidget(none);
  } else {
    auto* list = new QListWidget(body);
    list->setObjectName(u"documentTypes"_s);
    list->setAccessibleName(u"Documentos"_s);
    list->setFrameShape(QFrame::NoFrame);
    list->setMinimumHeight(300);
    for (const CustomEntityRow& type : types) {
      const int n = int(type.customFields.size());
      const bool taken = used.contains(type.id);
      // arg() applies to the literal before the name is joined on, so a percent sign in a type's
      // name is not taken for a placeholder. One field reads "1 campo", three read "3 campos".
      QString label = type.name + u"\n%1 campo%2"_s.arg(n).arg(n == 1 ? QString() : u"s"_s);
      if (taken) label += u"  ·  Já adicionado"_s;
      auto* item = new QListWidgetItem(theme::glyphIcon(glyphs::kDocument, s.primary, 20), label, list);
      item->setData(Qt::UserRole, type.id);
      // Inactive, but its text still read: in the secondary text role, not the faded one of a
      // disabled control.
      if (taken) {
        // Without these two flags the row can be neither selected nor used, which keeps a type
        // already in the template from being added twice.
        item->setFlags(item->flags() & ~(Qt::ItemIsEnabled | Qt::ItemIsSelectable));
        item->setForeground(s.onSurfaceVariant);
      }
    }
    widgets::makeRowsActivatable(list, [&chosen, types, dialog](const QModelIndex& index) {
      // The row carries only the type's id, so the full record is looked up again in the captured
      // list. It must be stored before done(1), which lets the waiting coroutine go on and return
      // it.
      const qint64 id = index.data(Qt::UserRole).toLongLong();
      for (const CustomEntityRow& t : types)
        if (t.id == id) chosen = t;
      dialog->done(1);
    });
    column->addWidget(list, 1);
  }
  dialog->setBody(body);
  const int answer = co_await widgets::showAppDialog(anchor, dialog);
  if (answer != 1) co_return std::nullopt;
  co_return chosen;
}

// Only asks the question; deleting is left to the caller. Any answer other than "Excluir" gives
// false.
QCoro::Task<bool> confirmDeleteTemplate(QWidget* anchor, QString name) {
  auto* dialog = new AppDialog(u"Excluir Modelo?"_s);
  dialog->setObjectName(u"confirmDeleteTemplate"_s);
  dialog->setMessage(u"Tem certeza que deseja excluir \"%1\"?"_s.arg(name));
  dialog->addAction(u"Cancelar"_s, 0);
  AppButton* yes = dialog->addAction(u"Excluir"_s, 1, true);
  const auto& s = AppTheme::current(anchor).scheme;
  yes->setColors(s.onError, s.error);
  const int answer = co_await widgets::showAppDialog(anchor, dialog);
  co_return answer == 1;
}

}  // namespace brivanta::workflows
