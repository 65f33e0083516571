/*
 * Shows the layout's page properties as controls and turns what the user does with them into edits
 * of the layout. Control runs in a loop: a control calls a setter of the state's layout, the
 * state's changed signal runs refresh, and refresh writes the settings back into the controls.
 * Values shown by a refresh must not come back as edits, so the sliders and the letterhead list
 * block their signals and the signature editors compare text first. The constructor builds the
 * controls before its first refresh, which touches them without checking that they exist.
 * Signature rows and stock tables are built during refresh, because their number depends on the
 * data.
 */
#include "screens/document_studio/studio_right_panel.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QScrollArea>
#include <QSlider>
#include <QToolButton>
#include <QVBoxLayout>

#include <cmath>

#include "screens/document_studio/studio_state.h"
#include "screens/document_studio/studio_widgets.h"
#include "theme/app_icons.h"
#include "theme/app_theme.h"
#include "widgets/captions.h"
#include "utils/number_input.h"
#include "widgets/number_field.h"

namespace brivanta {

using theme::AppTheme;

using studio::SegmentedChoice;
namespace icons = theme::icons;

namespace {

// At this many lines the add button is hidden. A layout that already holds more still gets an
// editor for each of its lines.
constexpr int kMaxSignatures = 4;
// A field's ground and text in the theme `w` is drawn in, its outline in the secondary text
// role, which reads at 3:1 on the panel (the outline role is a faint rule). The colours are
// written out rather than named as palette roles: a sheet resolves those once, when it is set.
QString inputStyle(const QWidget* w) {
  const QPalette& p = AppTheme::current(w).palette;
  return QStringLiteral("QLineEdit { background: %1; color: %2; border: 1px solid %3; border-radius: 6px;"
                        " padding: 3px 6px; }")
      .arg(p.color(QPalette::Base).name(), p.color(QPalette::Text).name(), p.color(QPalette::Dark).name());
}

// Rounds to the nearest integer, so a font scale of 1.1 times 100 reads "110" although the product
// is not exact in binary.
QString wholeNumber(double value) { return QString::number(std::llround(value)); }

}  // namespace

// ---- margin field ----------------------------------------------------------------------------

MarginField::MarginField(const QString& label, QWidget* parent) : QWidget(parent) {
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(3);
  layout->addWidget(widgets::pixelRoleLabel(label, 10, QPalette::PlaceholderText));
  m_edit = new QLineEdit;
  m_edit->setAccessibleName(label);
  layout->addWidget(m_edit);
  m_rule = widgets::NumberField::attach(m_edit, numbers::Kind::Decimal);
  studio::followTheme(this, [this] { m_edit->setStyleSheet(inputStyle(this)); });
  // Taken on Return and when the field is left, so a value set without typing Return (by
  // assistive technology, or typed and tabbed past) is not lost.
  connect(m_edit, &QLineEdit::editingFinished, this, [this] {
    // Read by the typing rule ("12,5"); a margin the page cannot take is refused under the field.
    if (!m_rule->units()) return;
    // Turns the rule's integer units back into millimetres, the reverse of unitsOf in setValue.
    // Text that yields no units has already returned above, so nothing is submitted for it.
    const double value = numbers::valueOf(numbers::Kind::Decimal, *m_rule->units());
    // Both ends are allowed: 0 and 35 are submitted, 35.5 is refused and never reaches the layout.
    if (value < 0 || value > 35) m_rule->refuse(QStringLiteral("Margem entre 0 e 35 mm."));
    else emit submitted(value);
  });
}

// Runs on each refresh of the panel, so it must not disturb typing. The first check compares with
// the last value set here, not with the text: a refresh caused by another control leaves a
// half-typed margin alone.
void MarginField::setValue(double millimetres) {
  if (m_value == millimetres) return;
  m_value = millimetres;
  const qint64 units = numbers::unitsOf(numbers::Kind::Decimal, millimetres);
  // The comparison is by number, not by spelling. After the user submits "12,50" the layout's 12.5
  // comes back here, matches what the field already reads as, and the text stays as typed.
  if (m_rule->units() != units) m_rule->setUnits(units);
}

// ---- slider ----------------------------------------------------------------------------------

StepSlider::StepSlider(double minimum, double maximum, double step, QWidget* parent)
    : QWidget(parent), m_minimum(minimum), m_step(step) {
  // The slider counts whole steps from 0, since QSlider holds only integers; m_minimum and m_step
  // convert to and from real values. The box is not updated by a drag here: its text arrives
  // through setValue.
  auto* layout = new QHBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  m_slider = new QSlider(Qt::Horizontal);
  // The number of steps is rounded because the division may fall just short of a whole number: 0.7
  // to 1.3 by 0.1 must give 6, and truncating 5.999 would lose the last position.
  m_slider->setRange(0, int(std::lround((maximum - minimum) / step)));
  m_box = widgets::pixelRoleLabel(QString(), 11, QPalette::Text, true);
  m_box->setAlignment(Qt::AlignCenter);
  m_box->setMinimumWidth(44);
  studio::followTheme(this, [this] {
    const QPalette& p = AppTheme::current(this).palette;
    m_box->setStyleSheet(QStringLiteral("background: %1; color: %2; border: 1px solid %3; border-radius: 6px;"
                                        " padding: 2px;")
                             .arg(p.color(QPalette::Base).name(), p.color(QPalette::Text).name(),
                                  p.color(QPalette::Mid).name()));
  });
  layout->addWidget(m_slider, 1);
  layout->addWidget(m_box);
  // Position 3 of the logo slider (from 32 by 16) is reported as 32 + 3 * 16 = 80.
  connect(m_slider, &QSlider::valueChanged, this, [this](int position) { emit moved(m_minimum + position * m_step); });
}

// The box text comes from the caller, so it can show a value that lies between two steps. With a
// minimum of 4 and a step of 4, a spacing of 10 gives 1.5, which rounds to position 2 (that is
// 12), while the box still says 10.
void StepSlider::setValue(double value, const QString& boxText) {
  // Without the block, showing a stored value would emit moved and write the rounded step back:
  // the 10 above would become 12 without the user touching the slider.
  const QSignalBlocker block(m_slider);
  m_slider->setValue(int(std::lround((value - m_minimum) / m_step)));  // QSlider clamps to its range
  m_box->setText(boxText);
}

// ---- panel -----------------------------------------------------------------------------------

StudioRightPanel::StudioRightPanel(StudioState* state, bool inSheet, QWidget* parent)
    : QWidget(parent), m_state(state), m_inSheet(inSheet) {
  setObjectName(QStringLiteral("studioRightPanel"));
  // In a sheet the panel takes the width it is given and drops its outer margin; beside the pages
  // it keeps a fixed width.
  if (!inSheet) setFixedWidth(kWidth);
  auto* outer = new QVBoxLayout(this);
  const int margin = inSheet ? 0 : 12;
  outer->setContentsMargins(margin, margin, margin, margin);
  outer->setSpacing(0);

  outer->addWidget(
      studio::panelHeader(icons::kSettings, QStringLiteral("Propriedades"), QStringLiteral("Configurações de página")));

  auto* scroll = new QScrollArea;
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setWidgetResizable(true);
  // The content is resized to the viewport's width, so only vertical scrolling is offered.
  scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  auto* content = new QWidget;
  content->setObjectName(QStringLiteral("propertiesContent"));
  auto* column = new QVBoxLayout(content);
  column->setContentsMargins(16, 16, 16, 16);
  column->setSpacing(20);
  scroll->setWidget(content);
  outer->addWidget(scroll, 1);

  buildPageSections(column);
  column->addWidget(buildSignatures());
  m_stockGroup = new studio::SubSection(QStringLiteral("Tabela de Itens"));
  m_stockList = static_cast<studio::SubSection*>(m_stockGroup)->body();
  column->addWidget(m_stockGroup);
  // Takes up the spare height, so the sections stay together at the top.
  column->addStretch(1);

  connect(state, &StudioState::changed, this, &StudioRightPanel::refresh);
  // Fills the controls once by hand, as changed reports only later edits. It has to stay after the
  // builders above.
  refresh();
}

void StudioRightPanel::buildPageSections(QVBoxLayout* column) {
  auto* company = new studio::SubSection(QStringLiteral("Empresa"));
  m_profiles = new QComboBox;
  m_profiles->setAccessibleName(QStringLiteral("Empresa"));
  m_profiles->setMaxVisibleItems(10);
  company->body()->addWidget(m_profiles);
  column->addWidget(company);
  // activated comes only from a choice by the user, not from setCurrentIndex, so refilling the
  // list in refresh never picks a letterhead.
  connect(m_profiles, &QComboBox::activated, this, [this](int index) {
    const QString id = m_profiles->itemData(index).toString();
    if (m_state && !id.isEmpty()) m_state->layout()->setSelectedProfile(id);
  });

  auto* logo = new studio::SubSection(QStringLiteral("Logo"));
  m_logo = new StepSlider(32, 160, 16);
  m_logo->slider()->setAccessibleName(QStringLiteral("Tamanho da logo"));
  logo->body()->addWidget(studio::propertyRow(QStringLiteral("Tamanho da logo"), m_logo));
  column->addWidget(logo);
  connect(m_logo, &StepSlider::moved, this, [this](double v) {
    if (m_state) m_state->layout()->setLogoSize(v);
  });

  auto* paper = new studio::SubSection(QStringLiteral("Papel"));
  // The position of a choice is cast directly to StudioPaperSize below, and refresh casts the
  // other way. The labels must therefore keep the order of the enum's values; the same holds for
  // the orientation.
  m_paper = new SegmentedChoice({QStringLiteral("A4"), QStringLiteral("A3"), QStringLiteral("Letter")});
  m_orientation = new SegmentedChoice({QStringLiteral("Retrato"), QStringLiteral("Paisagem")});
  paper->body()->addWidget(studio::propertyRow(QStringLiteral("Tamanho"), m_paper));
  paper->body()->addWidget(studio::propertyRow(QStringLiteral("Orientação"), m_orientation));
  column->addWidget(paper);
  connect(m_paper, &SegmentedChoice::chosen, this, [this](int i) {
    if (m_state) m_state->layout()->setPaperSize(StudioPaperSize(i));
  });
  connect(m_orientation, &SegmentedChoice::chosen, this, [this](int i) {
    if (m_state) m_state->layout()->setOrientation(StudioOrientation(i));
  });

  auto* margins = new studio::SubSection(QStringLiteral("Margens (mm)"));
  const QStringList sides{QStringLiteral("Superior"), QStringLiteral("Inferior"), QStringLiteral("Esquerda"),
                          QStringLiteral("Direita")};
  for (int row = 0; row < 2; ++row) {
    auto* pair = new QHBoxLayout;
    pair->setSpacing(8);
    for (int col = 0; col < 2; ++col) {
      // Numbers the sides 0 to 3 as top, bottom, left, right: row 1, column 0 gives 2, the left
      // margin. The labels in sides, the arguments of setMargin and the values array in refresh
      // all depend on this order.
      const int side = row * 2 + col;
      m_margins[side] = new MarginField(sides[side]);
      pair->addWidget(m_margins[side]);
      connect(m_margins[side], &MarginField::submitted, this, [this, side](double v) {
        if (!m_state) return;
        const std::optional<double> none;
        // Only the side that was submitted carries a value; the other three are passed as absent.
        m_state->layout()->setMargin(side == 0 ? std::optional(v) : none, side == 1 ? std::optional(v) : none,
                                     side == 2 ? std::optional(v) : none, side == 3 ? std::optional(v) : none);
      });
    }
    margins->body()->addLayout(pair);
  }
  column->addWidget(margins);

  auto* spacing = new studio::SubSection(QStringLiteral("Espaçamento"));
  m_spacing = new StepSlider(4, 40, 4);
  m_spacing->slider()->setAccessibleName(QStringLiteral("Espaçamento entre seções"));
  spacing->body()->addWidget(studio::propertyRow(QStringLiteral("Entre seções"), m_spacing));
  column->addWidget(spacing);
  connect(m_spacing, &StepSlider::moved, this, [this](double v) {
    if (m_state) m_state->layout()->setContentSpacing(v);
  });

  auto* font = new studio::SubSection(QStringLiteral("Tipografia"));
  m_font = new StepSlider(0.7, 1.3, 0.1);
  m_font->slider()->setAccessibleName(QStringLiteral("Tamanho da fonte"));
  font->body()->addWidget(studio::propertyRow(QStringLiteral("Tamanho da fonte"), m_font));
  column->addWidget(font);
  connect(m_font, &StepSlider::moved, this, [this](double v) {
    // The slider's 0.7 + position * 0.1 can carry a binary remainder; rounding to tenths stores
    // the nearest double to 0.9 or 1.1 instead of a neighbour of it.
    if (m_state) m_state->layout()->setFontScale(std::round(v * 10) / 10);
  });
}

// Builds the fixed part of the section: the hint and the body that refreshSignatures shows in
// turn, and the empty list it fills with rows.
QWidget* StudioRightPanel::buildSignatures() {
  auto* signatures = new studio::SubSection(QStringLiteral("Assinaturas"));
  m_hint = widgets::pixelRoleLabel(QStringLiteral("Ative a seção \"Assinaturas\" no painel esquerdo para configurar."),
                                   11, QPalette::PlaceholderText);
  m_hint->setWordWrap(true);
  studio::followTheme(signatures, [this] {
    m_hint->setStyleSheet(QStringLiteral("border: 1px solid %1; border-radius: 8px; padding: 8px;")
                              .arg(studio::look(m_hint).tileBorder.name()));
    // Walks the editors that exist when the theme changes. Rows added later set their own style
    // sheet when they are made. as_const keeps the loop from detaching the shared list.
    for (QLineEdit* edit : std::as_const(m_signatureEdits)) edit->setStyleSheet(inputStyle(edit));
  });
  signatures->body()->addWidget(m_hint);
  m_signatureBody = new QWidget;
  auto* sigLayout = new QVBoxLayout(m_signatureBody);
  sigLayout->setContentsMargins(0, 0, 0, 0);
  sigLayout->setSpacing(8);
  m_position = new SegmentedChoice({QStringLiteral("Última pág."), QStringLiteral("Todas")});
  sigLayout->addWidget(studio::propertyRow(QStringLiteral("Posição"), m_position));
  connect(m_position, &SegmentedChoice::chosen, this, [this](int i) {
    if (m_state) m_state->layout()->setSignaturesOnAllPages(i == 1);
  });
  auto* fieldsRow = new QHBoxLayout;
  fieldsRow->addWidget(widgets::pixelRoleLabel(QStringLiteral("Campos"), 11, QPalette::PlaceholderText), 1);
  m_addSignature = new QToolButton;
  m_addSignature->setText(QStringLiteral("+ Adicionar"));
  m_addSignature->setAccessibleName(QStringLiteral("Adicionar"));
  connect(m_addSignature, &QToolButton::clicked, this, [this] {
    if (!m_state) return;
    // The settings are read-only from here, so the list is copied, extended and handed back
    // through the setter, which marks the layout unsaved.
    QList<SignatureField> next = m_state->layout()->settings().signatureFields;
    next << SignatureField{QStringLiteral("Assinatura")};
    m_state->layout()->setSignatureFields(next);
  });
  fieldsRow->addWidget(m_addSignature);
  sigLayout->addLayout(fieldsRow);
  m_signatureList = new QVBoxLayout;
  m_signatureList->setSpacing(6);
  sigLayout->addLayout(m_signatureList);
  signatures->body()->addWidget(m_signatureBody);
  return signatures;
}

void StudioRightPanel::refresh() {
  if (!m_state) return;
  const StudioState& s = *m_state;
  const PdfSettingsRow& st = s.layout()->settings();
  {
    // The list is cleared and refilled on each refresh; its signals stay blocked until the
    // selection is back in place.
    const QSignalBlocker block(m_profiles);
    m_profiles->clear();
    for (const CompanyProfile& p : s.document()->profiles()) {
      QString name = p.headerName.value_or(QString());
      if (name.isEmpty()) name = QStringLiteral("Perfil sem nome");
      if (p.isDefault) name += QStringLiteral("  · padrão");
      m_profiles->addItem(name, p.id);
    }
    const auto selected = s.selectedProfile();
    // The entry is found by letterhead id, not by position. Without a selected letterhead, or when
    // its id is not listed, the index is -1 and the box shows no choice.
    m_profiles->setCurrentIndex(selected ? m_profiles->findData(selected->id) : -1);
    m_profiles->setEnabled(!s.document()->profiles().isEmpty());
  }
  m_logo->setValue(st.logoSize, wholeNumber(st.logoSize) + QStringLiteral("px"));
  m_paper->setCurrent(int(st.paperSize));
  m_orientation->setCurrent(int(st.orientation));
  const double values[4] = {st.marginTop, st.marginBottom, st.marginLeft, st.marginRight};
  for (int i = 0; i < 4; ++i) m_margins[i]->setValue(values[i]);
  m_spacing->setValue(st.contentSpacing, wholeNumber(st.contentSpacing));
  m_font->setValue(st.fontScale, wholeNumber(st.fontScale * 100) + QStringLiteral("%"));
  refreshSignatures();
  refreshStockTables();
}

// Rows are matched to lines by position. Removing B from A, B, C makes the layout hold A, C; the
// third editor then goes and the second takes the text "C". Since rows leave only from the end,
// the index each row captured stays right. Relies on refresh having checked m_state.
void StudioRightPanel::refreshSignatures() {
  const PdfSettingsRow& st = m_state->layout()->settings();
  const bool shown = st.isSectionVisible(StudioSections::signatures);
  m_hint->setVisible(!shown);
  m_signatureBody->setVisible(shown);
  m_position->setCurrent(st.signaturesOnAllPages ? 1 : 0);
  m_addSignature->setVisible(st.signatureFields.size() < kMaxSignatures);
  const QList<SignatureField>& lines = st.signatureFields;
  // One editor per line; surplus ones go, missing ones come; the line being typed in already
  // holds its text, so typing is never disturbed.
  while (m_signatureEdits.size() > lines.size()) {
    QLineEdit* edit = m_signatureEdits.takeLast();
    // Deletes the whole row, editor and button together. It is deferred because the refresh may
    // have been started by a click on this row's own remove button, which must outlive its signal.
    edit->parentWidget()->deleteLater();
  }
  while (m_signatureEdits.size() < lines.size()) {
    const int index = int(m_signatureEdits.size());
    auto* row = new QWidget;
    row->setFixedHeight(30);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* edit = new QLineEdit;
    edit->setObjectName(QStringLiteral("signature_%1").arg(index));
    layout->addWidget(edit, 1);
    edit->setStyleSheet(inputStyle(this));
    QToolButton* remove = studio::glyphButton(icons::kClose, QStringLiteral("Remover assinatura"), 13);
    remove->setObjectName(QStringLiteral("removeSignature"));
    layout->addWidget(remove);
    // Any set text counts; the refresh below sets the line's own text, which changes nothing.
    connect(edit, &QLineEdit::textChanged, this, [this, index](const QString& text) {
      // A surplus row lives on until its deferred deletion, so its index may already be past the
      // end of the list.
      if (!m_state || index >= m_state->layout()->settings().signatureFields.size()) return;
      if (m_state->layout()->settings().signatureFields[index].label == text) return;
      QList<SignatureField> next = m_state->layout()->settings().signatureFields;
      next[index].label = text;
      m_state->layout()->setSignatureFields(next);
    });
    connect(remove, &QToolButton::clicked, this, [this, index] {
      if (!m_state || index >= m_state->layout()->settings().signatureFields.size()) return;
      QList<SignatureField> next = m_state->layout()->settings().signatureFields;
      next.removeAt(index);
      m_state->layout()->setSignatureFields(next);
    });
    m_signatureList->addWidget(row);
    m_signatureEdits << edit;
  }
  // The scrolled column kept the body's old height after rows came or went: claim it.
  const int rows = int(lines.size());
  // Adds up the body's parts: the position row, the add button's row, two layout gaps of 8 (the
  // 16), 30 per row and 6 between rows. Three rows add 90 + 12; with no rows qMax keeps the gap at
  // 0 instead of -6. The numbers must follow the row height and spacings set above.
  m_signatureBody->setMinimumHeight(m_position->parentWidget()->sizeHint().height() +
                                    m_addSignature->sizeHint().height() + 16 + rows * 30 + qMax(0, rows - 1) * 6);
  // Editors and lines are equal in number here, so one index serves both.
  for (int i = 0; i < lines.size(); ++i) {
    // Setting equal text again would still move the cursor to the end while the user types in the
    // middle of a line.
    if (m_signatureEdits[i]->text() != lines[i].label) m_signatureEdits[i]->setText(lines[i].label);
    // The last remaining line has no remove button, so the panel cannot empty the list.
    m_signatureEdits[i]->parentWidget()->findChild<QToolButton*>()->setVisible(lines.size() > 1);
  }
}

void StudioRightPanel::refreshStockTables() {
  const PdfSettingsRow& st = m_state->layout()->settings();
  const EntityInstanceRow& document = m_state->document()->instance();
  const auto& values = document.stockableRelationshipValues;
  m_stockGroup->setVisible(!values.isEmpty());
  // Rebuilt only when the tables or their labels change, so a click is never on a dying button.
  QStringList signature;
  // One entry per stock relationship of the record. A value without a field id counts as 0, and a
  // table whose field is not found in the record's type keeps the plain label "Tabela".
  QList<std::pair<qint64, QString>> tables;
  for (const StockableRelationshipValue& v : values) {
    const qint64 id = v.fieldId.value_or(0);
    QString label = QStringLiteral("Tabela");
    if (document.customEntity)
      for (const CustomFieldRow& f : document.customEntity->customFields)
        if (f.id == id) label = st.fieldLabel(id, f.name);
    tables.append({id, label});
    signature << QString::number(id) + QLatin1Char(':') + label;
  }
  // Joins ids and labels into one text, such as "12:Peças;15:Serviços", kept as a property of the
  // group. Before the first build the property is unset and reads as empty, which equals the key
  // of a record without tables, so nothing is built for it.
  const QString key = signature.join(QLatin1Char(';'));
  if (m_stockGroup->property("tables").toString() != key) {
    m_stockGroup->setProperty("tables", key);
    // Cleared before the widgets go, so the loop at the end never reaches a choice that is waiting
    // to be deleted.
    m_quantity.clear();
    while (QLayoutItem* item = m_stockList->takeAt(0)) {
      if (item->widget()) item->widget()->deleteLater();
      // takeAt gives up the layout item but does not delete it or its widget, so each is released
      // separately.
      delete item;
    }
    for (const auto& [id, label] : tables) {
      auto* choice = new SegmentedChoice({QStringLiteral("Mostrar Qtd"), QStringLiteral("Ocultar Qtd")});
      choice->setObjectName(QStringLiteral("quantity_%1").arg(id));
      // A plain copy for the handler to capture, as lambdas before C++20 cannot capture a
      // structured binding.
      const qint64 fieldId = id;
      connect(choice, &SegmentedChoice::chosen, this, [this, fieldId](int i) {
        if (m_state) m_state->layout()->setFieldShowQuantity(fieldId, i == 0);
      });
      m_quantity.insert(id, choice);
      m_stockList->addWidget(studio::propertyRow(label, choice));
    }
  }
  // Runs even when the rows were kept, since showing or hiding a quantity does not alter the key.
  // Choice 0 shows the quantity and 1 hides it, matching i == 0 in the handler.
  for (auto it = m_quantity.cbegin(); it != m_quantity.cend(); ++it)
    it.value()->setCurrent(st.fieldShowQuantity(it.key()) ? 0 : 1);
}

void StudioRightPanel::paintEvent(QPaintEvent*) { studio::paintPanelFrame(this, m_inSheet); }

}  // namespace brivanta
