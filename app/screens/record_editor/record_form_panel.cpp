#include "screens/record_editor/record_form_panel.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

#include "screens/record_editor/record_form_model.h"
#include "screens/record_editor/record_instance_screen_state.h"
#include "theme/app_theme.h"
#include "utils/money.h"
#include "widgets/app_button.h"
#include "widgets/card.h"

namespace brivanta::record_editor {

using theme::AppTheme;
using widgets::AppButton;

QList<FormEntry> formEntries(const RecordTypeInfo& info) {
  QList<FormEntry> entries;
  if (!info.tags.isEmpty()) entries.append(FormEntry{FormEntry::Kind::TagSelector, 0, {}});
  QList<qint64> others, address;
  for (const CustomField& f : info.fields) (isAddressFieldName(f.name) ? address : others) << f.id;
  const bool stock = info.type.hasStock && !info.isDocument();
  const FormEntry addressEntry{FormEntry::Kind::AddressBlock, kAddressBlockOrderId, address};
  const FormEntry stockEntry{FormEntry::Kind::StockBlock, kStockBlockOrderId, {}};
  if (info.type.fieldOrder.isEmpty()) {
    if (stock) entries << stockEntry;
    if (!address.isEmpty()) entries << addressEntry;
    for (qint64 id : others) entries << FormEntry{FormEntry::Kind::Field, id, {}};
    return entries;
  }
  QList<qint64> placed;
  for (qint64 id : info.type.fieldOrder) {
    if (placed.contains(id)) continue;
    if (id == kAddressBlockOrderId && !address.isEmpty()) entries << addressEntry;
    else if (id == kStockBlockOrderId && stock) entries << stockEntry;
    else if (others.contains(id)) entries << FormEntry{FormEntry::Kind::Field, id, {}};
    else continue;
    placed << id;
  }
  for (qint64 id : others)
    if (!placed.contains(id)) entries << FormEntry{FormEntry::Kind::Field, id, {}};
  if (!address.isEmpty() && !placed.contains(kAddressBlockOrderId)) entries << addressEntry;
  if (stock && !placed.contains(kStockBlockOrderId)) entries << stockEntry;
  return entries;
}

RecordFormPanel::RecordFormPanel(RecordInstanceScreenState* state, QWidget* parent)
    : QWidget(parent), m_state(state), m_scroll(new QScrollArea(this)) {
  setObjectName(QStringLiteral("recordFormPanel"));
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  m_scroll->setWidgetResizable(true);
  m_scroll->setFrameShape(QFrame::NoFrame);
  m_scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  layout->addWidget(m_scroll);
  RecordFormModel* form = state->form();
  connect(form, &RecordFormModel::textChanged, this, [this](qint64 key) {
    QLineEdit* edit = m_inputs.value(key);
    if (edit && !edit->hasFocus() && m_state && edit->text() != m_state->form()->text(key))
      edit->setText(m_state->form()->text(key));
  });
  connect(form, &RecordFormModel::amountChanged, this, [this](qint64 key) {
    QLineEdit* edit = m_inputs.value(key);
    if (edit && !edit->hasFocus() && m_state) edit->setText(money::formatMoney(m_state->form()->amount(key)));
  });
  connect(state, &RecordInstanceScreenState::invalidFieldsChanged, this, &RecordFormPanel::showErrors);
}

QLineEdit* RecordFormPanel::addTextInput(QVBoxLayout* layout, QWidget* parent, const QString& label, qint64 key,
                                         bool money, bool required) {
  const auto& text = AppTheme::textTheme();
  auto* caption = new QLabel(required ? label + QStringLiteral(" *") : label, parent);
  caption->setFont(text.labelLarge.font());
  layout->addWidget(caption);
  auto* edit = new QLineEdit(parent);
  edit->setObjectName(QStringLiteral("input_%1").arg(key));
  edit->setAccessibleName(label);
  edit->setMinimumHeight(38);
  RecordFormModel* form = m_state->form();
  if (money) {
    // TODO: money input with its mask (value, discount and rate inputs).
    edit->setText(money::formatMoney(form->amount(key)));
    connect(edit, &QLineEdit::textEdited, this, [this, key](const QString& t) {
      if (m_state) m_state->form()->setAmount(key, money::parseMoneyCents(t));
    });
    connect(edit, &QLineEdit::editingFinished, this, [this, edit, key] {
      if (m_state) edit->setText(money::formatMoney(m_state->form()->amount(key)));
    });
  } else {
    edit->setText(form->text(key));
    connect(edit, &QLineEdit::textEdited, this, [this, key](const QString& t) {
      if (m_state) m_state->form()->setText(key, t);
    });
  }
  layout->addWidget(edit);
  auto* error = new QLabel(parent);
  error->setStyleSheet(QStringLiteral("color: %1;").arg(AppTheme::current(this).scheme.error.name()));
  error->setFont(text.bodySmall.font());
  error->hide();
  layout->addWidget(error);
  m_inputs.insert(key, edit);
  m_errors.insert(key, error);
  return edit;
}

void RecordFormPanel::addField(QVBoxLayout* layout, QWidget* parent, qint64 fieldId) {
  const RecordTypeInfo& info = m_state->info();
  const CustomField* field = info.field(fieldId);
  if (!field) return;
  RecordFormModel* form = m_state->form();
  if (info.isFieldStockable(*field)) {
    // TODO: stockable relationship picker (items with quantity and price).
    auto* note = new QLabel(field->name + QStringLiteral(": itens de estoque"), parent);
    layout->addWidget(note);
    return;
  }
  switch (inputKindOf(field->type)) {
    case InputKind::Money:
      addTextInput(layout, parent, field->name, field->id, true, field->isRequired);
      return;
    case InputKind::Text:
      addTextInput(layout, parent, field->name, field->id, false, field->isRequired);
      return;
    case InputKind::None:
      break;
  }
  if (field->type == FieldType::booleano) {
    auto* box = new QCheckBox(field->name, parent);
    box->setObjectName(QStringLiteral("input_%1").arg(field->id));
    const FormValue v = form->value(field->id);
    box->setChecked(std::holds_alternative<bool>(v) && std::get<bool>(v));
    connect(box, &QCheckBox::toggled, this, [this, id = field->id](bool on) {
      if (m_state) m_state->form()->setValue(id, on);
    });
    layout->addWidget(box);
    return;
  }
  // TODO: choice, relationship, image, address and stock inputs by kind; meanwhile the stored
  // text is edited as it is.
  QLineEdit* edit = addTextInput(layout, parent, field->name, field->id, false, field->isRequired);
  edit->setText(form->fieldValueText(info, *field, 0.0));
  disconnect(edit, &QLineEdit::textEdited, this, nullptr);
  connect(edit, &QLineEdit::textEdited, this, [this, id = field->id](const QString& t) {
    if (!m_state) return;
    if (const CustomField* f = m_state->info().field(id)) m_state->form()->setFormValue(m_state->info(), *f, t);
  });
  // Hosts that manage the client (a workflow run) let it be changed from here.
  if (field->id == info.clientFieldId && m_state->args().onChangeClient) {
    auto* change = new AppButton(QStringLiteral("Trocar Cliente"), AppButton::Variant::Text, parent);
    change->setObjectName(QStringLiteral("changeClientButton"));
    change->setCompact(true);
    connect(change, &QAbstractButton::clicked, this, [this] {
      if (m_state && m_state->args().onChangeClient) m_state->args().onChangeClient();
    });
    layout->addWidget(change, 0, Qt::AlignRight);
  }
}

void RecordFormPanel::rebuild() {
  if (!m_state) return;
  m_inputs.clear();
  m_errors.clear();
  const int scroll = m_scroll->verticalScrollBar()->value();
  delete m_content;
  m_content = new QWidget;
  m_content->setObjectName(QStringLiteral("recordFormContent"));
  auto* outer = new QHBoxLayout(m_content);
  outer->setContentsMargins(0, 0, 8, 0);
  auto* column = new QWidget(m_content);
  column->setMaximumWidth(window()->width() >= 700 ? 680 : QWIDGETSIZE_MAX);
  outer->addStretch(0);
  outer->addWidget(column, 1);
  outer->addStretch(0);
  auto* layout = new QVBoxLayout(column);
  layout->setContentsMargins(4, 4, 4, 4);
  layout->setSpacing(6);
  const RecordTypeInfo& info = m_state->info();
  const auto& scheme = AppTheme::current(this).scheme;
  const RecordEditorArgs& args = m_state->args();

  if (m_state->selectedInstance() && m_state->workflowExecutionId() && !args.workflow) {
    auto* banner =
        new QLabel(QStringLiteral("Documento gerado pelo Atendimento #%1. Exclusão e cliente gerenciados pelo "
                                  "fluxo.")
                       .arg(*m_state->workflowExecutionId()),
                   column);
    banner->setObjectName(QStringLiteral("workflowBanner"));
    banner->setWordWrap(true);
    banner->setStyleSheet(
        QStringLiteral("background: %1; color: %2; border-radius: 10px; padding: 10px;")
            .arg(AppTheme::withOpacity(scheme.primary, 0.10).name(QColor::HexArgb), scheme.primary.name()));
    layout->addWidget(banner);
  }

  for (const FormEntry& entry : formEntries(info)) {
    switch (entry.kind) {
      case FormEntry::Kind::TagSelector: {
        // TODO: tag selector chips; a plain choice meanwhile.
        auto* tags = new QComboBox(column);
        tags->setObjectName(QStringLiteral("tagSelector"));
        tags->addItem(QStringLiteral("Sem etiqueta"), QVariant());
        for (const Tag& t : info.tags) tags->addItem(t.name, QVariant::fromValue(t.id));
        if (const auto tag = m_state->form()->tag()) tags->setCurrentIndex(std::max(0, tags->findData(tag->id)));
        connect(tags, &QComboBox::activated, this, [this, tags](int index) {
          if (!m_state) return;
          const QVariant id = tags->itemData(index);
          std::optional<Tag> chosen;
          for (const Tag& t : m_state->info().tags)
            if (id.isValid() && t.id == id.toLongLong()) chosen = t;
          m_state->form()->setTag(chosen);
        });
        layout->addWidget(tags);
        layout->addSpacing(16);
        break;
      }
      case FormEntry::Kind::Field:
        addField(layout, column, entry.fieldId);
        break;
      case FormEntry::Kind::AddressBlock: {
        auto* title = new QLabel(QStringLiteral("Endereço"), column);
        title->setFont(AppTheme::textTheme().titleSmall.withWeight(600).font());
        layout->addSpacing(8);
        layout->addWidget(title);
        for (qint64 id : entry.addressFieldIds) addField(layout, column, id);
        break;
      }
      case FormEntry::Kind::StockBlock: {
        // TODO: stock block with pricing, kit composition, fees and quick stock update.
        auto* title = new QLabel(QStringLiteral("Estoque"), column);
        title->setFont(AppTheme::textTheme().titleSmall.withWeight(600).font());
        layout->addSpacing(8);
        layout->addWidget(title);
        addTextInput(layout, column, QStringLiteral("Quantidade disponível"), kQuantityKey, false, false);
        addTextInput(layout, column, QStringLiteral("Custo de aquisição"), kCostKey, true, false);
        addTextInput(layout, column, QStringLiteral("Valor de Venda"), kSaleKey, true, false);
        addTextInput(layout, column, QStringLiteral("Ponto de reposição"), kReplacementKey, false, false);
        addTextInput(layout, column, QStringLiteral("Margem de lucro (%)"), kMarginKey, false, false);
        break;
      }
    }
  }
  layout->addSpacing(16);

  // TODO: floating and mobile action bars (save, duplicate, finance, PDF, delete); plain
  // buttons meanwhile.
  auto* actions = new QHBoxLayout;
  actions->addStretch(1);
  if (args.dialog) {
    auto* cancel = new AppButton(QStringLiteral("Cancelar"), AppButton::Variant::Text, column);
    cancel->setObjectName(QStringLiteral("cancelButton"));
    connect(cancel, &QAbstractButton::clicked, this, [this] {
      if (m_state) emit m_state->closeRequested(std::nullopt);
    });
    actions->addWidget(cancel);
    auto* save = new AppButton(QStringLiteral("Salvar e Selecionar"), AppButton::Variant::Filled, column);
    m_save = save;
  } else {
    auto* duplicate = new AppButton(QStringLiteral("Duplicar"), AppButton::Variant::Outlined, column);
    duplicate->setObjectName(QStringLiteral("duplicateButton"));
    duplicate->setEnabled(m_state->selectedInstance().has_value());
    connect(duplicate, &QAbstractButton::clicked, this, [this] {
      if (m_state) m_state->duplicateInstance();
    });
    actions->addWidget(duplicate);
    m_duplicate = duplicate;
    m_save = new AppButton(QStringLiteral("Salvar"), AppButton::Variant::Filled, column);
  }
  m_save->setObjectName(QStringLiteral("saveButton"));
  connect(static_cast<QAbstractButton*>(m_save), &QAbstractButton::clicked, this, [this] {
    if (m_state) m_state->saveInstance();
  });
  actions->addWidget(m_save);
  layout->addLayout(actions);
  layout->addSpacing(args.embedded ? 12 : 100);
  layout->addStretch(1);

  m_scroll->setWidget(m_content);
  m_scroll->verticalScrollBar()->setValue(scroll);
  showErrors();
}

void RecordFormPanel::showErrors() {
  if (!m_state) return;
  const QList<qint64> invalid = m_state->invalidFieldIds();
  for (auto it = m_errors.cbegin(); it != m_errors.cend(); ++it) {
    const bool bad = invalid.contains(it.key());
    it.value()->setText(bad ? QStringLiteral("Campo obrigatório.") : QString());
    it.value()->setVisible(bad);
  }
}

}  // namespace brivanta::record_editor
