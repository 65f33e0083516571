/*
 * Builds the studio's top bar and its zoom dialog, and turns clicks into operations on
 * StudioState. Control goes one way: buttons call the state or its view, the state emits
 * changed(), and refresh() redraws texts, icons and enabled flags from what it finds there. Saving
 * and exporting run as detached coroutines through runReporting, which sends failures out as the
 * failed signal. The zoom dialog works on its own copy of the zoom and writes it to the view only
 * on "Aplicar". Both classes test their state pointer before using it, since the studio may go
 * first.
 */
#include "screens/document_studio/studio_toolbar.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QSlider>
#include <QToolButton>
#include <QVBoxLayout>

#include <cmath>

#include "models/record_label.h"
#include "screens/document_studio/studio_state.h"
#include "screens/document_studio/studio_widgets.h"
#include "services/backend/app_error.h"
#include "services/backend/error_text.h"
#include "services/pdf/pdf_format.h"
#include "theme/app_icons.h"
#include "widgets/dialog_host.h"
#include "widgets/captions.h"
#include "widgets/toggles.h"

namespace brivanta {

namespace icons = theme::icons;

namespace {

namespace bar = theme::studio;

// A colour of the bar as a style sheet writes it, opacity included.
QString css(QRgb colour) { return QColor::fromRgba(colour).name(QColor::HexArgb); }

// Rounds instead of truncating: 1.15 * 100 can come out just under 115 in floating point, and a
// plain cast would then show 114%.
int percentOf(double zoom) { return int(std::lround(zoom * 100)); }

QToolButton* barButton(char32_t glyph, const QString& tooltip) {
  QToolButton* b = studio::glyphButton(glyph, tooltip, 14);
  b->setFixedSize(28, 28);
  b->setStyleSheet(
      QStringLiteral("QToolButton { color: %1; background: %2; border: none;"
                     " border-radius: 7px; } QToolButton:disabled { color: %3; }")
          .arg(css(bar::kOnBar), css(bar::kBarButton), css(bar::kBarDisabled)));
  return b;
}

QToolButton* actionButton(const QString& name) {
  auto* b = new QToolButton;
  b->setObjectName(name);
  b->setToolButtonStyle(Qt::ToolButtonTextOnly);
  b->setCursor(Qt::PointingHandCursor);
  return b;
}

// Runs a save or an export and turns its failure into the toolbar's message.
template <class Task>
void runReporting(QPointer<StudioToolbar> bar, Task task, QString prefix,
                  std::function<void(StudioToolbar*, const QString&)> report) {
  // Starts a coroutine that nobody awaits. The task is passed as a parameter, so it and the
  // pointers it captured live in the coroutine frame until the work ends; capturing it in this
  // temporary lambda would leave it dangling after the first suspension.
  [](QPointer<StudioToolbar> bar, Task task, QString prefix,
     std::function<void(StudioToolbar*, const QString&)> report) -> QCoro::Task<void> {
    QString error;
    try {
      // Success leaves here, so the code after the try block runs only for an AppError.
      co_await task();
      co_return;
    } catch (const AppError& e) {
      error = errorText(e);
    }
    // The toolbar may have been destroyed while the task ran; the message is then dropped.
    if (bar) report(bar, prefix + error);
  }(bar, std::move(task), std::move(prefix), std::move(report));
}

}  // namespace

// ---- zoom dialog -----------------------------------------------------------------------------

ZoomDialog::ZoomDialog(StudioState* state, QWidget* parent) : QDialog(parent), m_state(state) {
  setWindowTitle(QStringLiteral("Ajustar zoom"));
  setObjectName(QStringLiteral("zoomDialog"));
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(20, 18, 20, 16);
  layout->setSpacing(12);
  layout->addWidget(widgets::pixelRoleLabel(QStringLiteral("Ajustar zoom"), 15, QPalette::WindowText, true));
  m_percent = widgets::pixelRoleLabel(QString(), 30, QPalette::WindowText, true);
  m_percent->setAlignment(Qt::AlignCenter);
  layout->addWidget(m_percent);
  m_slider = new QSlider(Qt::Horizontal);
  m_slider->setRange(0, 24);  // 0.3 to 1.5 in steps of 0.05
  m_slider->setAccessibleName(QStringLiteral("Zoom"));
  layout->addWidget(m_slider);
  auto* chips = new QHBoxLayout;
  // The order of these values must match the array in setWorkingZoom, which pairs them with the
  // chips by index.
  for (int value : {75, 100, 125, 150}) {
    auto* chip = new widgets::Chip(QStringLiteral("%1%").arg(value));
    chip->setCheckable(true);
    connect(chip, &QAbstractButton::clicked, this, [this, value] { setWorkingZoom(value / 100.0); });
    chips->addWidget(chip);
    m_chips << chip;
  }
  layout->addLayout(chips);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  m_cancel = new QToolButton;
  m_cancel->setText(QStringLiteral("Cancelar"));
  m_apply = new QToolButton;
  m_apply->setText(QStringLiteral("Aplicar"));
  buttons->addWidget(m_cancel);
  buttons->addWidget(m_apply);
  layout->addLayout(buttons);
  // Step 14, for example, gives 0.3 + 14 * 0.05 = 1.0, which shows as 100% and checks that chip.
  connect(m_slider, &QSlider::valueChanged, this, [this](int step) { setWorkingZoom(0.3 + step * 0.05); });
  connect(m_cancel, &QToolButton::clicked, this, &QDialog::reject);
  // The only place where the dialog changes the view; cancelling leaves the zoom as it was.
  connect(m_apply, &QToolButton::clicked, this, [this] {
    if (m_state) m_state->view()->setZoom(m_zoom);
    accept();
  });
  // Runs last because it writes to the label, slider and chips created above.
  setWorkingZoom(state ? state->view()->zoom() : 1.0);
}

// Slider, chips and the constructor all come through here, so the number, the slider position and
// the checked chip stay in agreement.
void ZoomDialog::setWorkingZoom(double zoom) {
  m_zoom = zoom;
  const int percent = percentOf(zoom);
  m_percent->setText(QStringLiteral("%1%").arg(percent));
  {
    // Without the blocker, moving the slider would emit valueChanged and call this method again
    // with the zoom rounded to a slider step.
    const QSignalBlocker block(m_slider);
    // Finds the nearest step after clamping to the slider's range. A zoom of 0.82 gives 0.52 /
    // 0.05 = 10.4, so step 10, while m_zoom and the label keep 82%.
    m_slider->setValue(int(std::lround((std::clamp(zoom, 0.3, 1.5) - 0.3) / 0.05)));
    m_slider->setToolTip(m_percent->text());
  }
  const int values[] = {75, 100, 125, 150};
  // Also restores the check on a chip that was clicked while already checked, as the click itself
  // had just cleared it. At 110% no chip is checked.
  for (int i = 0; i < m_chips.size(); ++i) m_chips[i]->setChecked(values[i] == percent);
}

// ---- toolbar ---------------------------------------------------------------------------------

StudioToolbar::StudioToolbar(StudioState* state, QWidget* parent) : QWidget(parent), m_state(state) {
  setObjectName(QStringLiteral("studioToolbar"));
  setFixedHeight(kHeight);
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(10, 0, 12, 0);
  row->setSpacing(8);
  m_back = barButton(icons::kArrowBack, QStringLiteral("Voltar"));
  connect(m_back, &QToolButton::clicked, this, &StudioToolbar::backRequested);
  row->addWidget(m_back);

  m_captionBox = new QWidget;
  auto* titles = new QVBoxLayout(m_captionBox);
  titles->setContentsMargins(4, 0, 0, 0);
  titles->setSpacing(0);
  m_caption = widgets::pixelLabel(QStringLiteral("Document Studio"), 10, QColor::fromRgba(bar::kBarCaption));
  m_title = widgets::pixelLabel(QString(), 14, QColor::fromRgba(bar::kOnBar), true);
  // Ignoring the width hint keeps a long title from forcing the toolbar wider; the label takes
  // whatever width the row leaves.
  m_title->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  titles->addWidget(m_caption);
  titles->addWidget(m_title);
  row->addWidget(m_captionBox, 1);

  m_zoomBox = new QWidget;
  auto* zoom = new QHBoxLayout(m_zoomBox);
  zoom->setContentsMargins(0, 0, 0, 0);
  zoom->setSpacing(6);
  m_zoomOut = barButton(icons::kClose, QStringLiteral("Diminuir zoom"));
  // The minus is an ordinary character, so the default font is set before it replaces the glyph
  // given to barButton.
  m_zoomOut->setFont(QFont());
  m_zoomOut->setText(QStringLiteral("−"));
  m_zoomPill = actionButton(QStringLiteral("zoomPill"));
  m_zoomPill->setToolTip(QStringLiteral("Toque para ajustar • segure para 100%"));
  m_zoomPill->setStyleSheet(
      QStringLiteral("QToolButton { color: %1; background: %2;"
                     " border: none; border-radius: 12px; padding: 4px 10px; }")
          .arg(css(bar::kOnBar), css(bar::kBarPill)));
  // The pill has no clicked handler: the filter needs both press and release to tell a tap from a
  // hold.
  m_zoomPill->installEventFilter(this);
  m_zoomIn = barButton(icons::kAdd, QStringLiteral("Aumentar zoom"));
  zoom->addWidget(m_zoomOut);
  zoom->addWidget(m_zoomPill);
  zoom->addWidget(m_zoomIn);
  auto* divider = new QWidget;
  divider->setFixedSize(1, 24);
  divider->setStyleSheet(QStringLiteral("background: %1;").arg(css(bar::kBarDivider)));
  zoom->addSpacing(4);
  zoom->addWidget(divider);
  row->addWidget(m_zoomBox);
  connect(m_zoomOut, &QToolButton::clicked, this, [this] {
    if (m_state) m_state->view()->setZoom(m_state->view()->zoom() - 0.1);
  });
  connect(m_zoomIn, &QToolButton::clicked, this, [this] {
    if (m_state) m_state->view()->setZoom(m_state->view()->zoom() + 0.1);
  });
  m_longPress.setSingleShot(true);
  m_longPress.setInterval(500);
  // Fires while the button is still held, after 500 ms. The flag tells the coming release not to
  // open the dialog as well.
  connect(&m_longPress, &QTimer::timeout, this, [this] {
    m_longPressed = true;
    if (m_state) m_state->view()->setZoom(1.0);
  });

  m_structure = barButton(icons::kCategory, QStringLiteral("Estrutura"));
  m_properties = barButton(icons::kSettings, QStringLiteral("Propriedades"));
  connect(m_structure, &QToolButton::clicked, this, &StudioToolbar::structureRequested);
  connect(m_properties, &QToolButton::clicked, this, &StudioToolbar::propertiesRequested);
  row->addWidget(m_structure);
  row->addWidget(m_properties);

  m_save = actionButton(QStringLiteral("saveButton"));
  m_export = actionButton(QStringLiteral("exportButton"));
  row->addWidget(m_save);
  row->addWidget(m_export);
  const auto report = [](StudioToolbar* bar, const QString& message) { emit bar->failed(message); };
  connect(m_save, &QToolButton::clicked, this, [this, report] {
    // Guards against a second save while one is running, and against saving a layout without
    // changes.
    if (!m_state || m_state->isSaving || !m_state->layout()->isDirty()) return;
    QPointer<StudioState> state = m_state;
    runReporting(
        QPointer<StudioToolbar>(this),
        [state]() -> QCoro::Task<void> {
          // The captured pointer is tested again when the task starts; if the state is gone, the
          // task ends without an error.
          if (state) co_await state->saveSettings();
        },
        QStringLiteral("Erro ao salvar layout: "), report);
  });
  connect(m_export, &QToolButton::clicked, this, [this, report] {
    if (!m_state || m_state->isExporting) return;
    QPointer<StudioState> state = m_state;
    QPointer<StudioToolbar> self(this);
    runReporting(
        self,
        [state, self]() -> QCoro::Task<void> {
          if (!state) co_return;
          const QString path = co_await state->exportPdf();
          // exportPdf returns an empty path when the state was destroyed midway, so nothing is
          // announced then. The toolbar is tested separately because it can also disappear during
          // the await.
          if (self && !path.isEmpty()) emit self->exported(path);
        },
        QStringLiteral("Erro ao exportar PDF: "), report);
  });
  connect(state, &StudioState::changed, this, &StudioToolbar::refresh);
  // Comes after every widget exists, because setNarrow also calls refresh(), which writes to the
  // title, the pill and both action buttons.
  setNarrow(false);
}

// Narrow bars show only the record type's name; wide ones append " · " and the document number. A
// document without a type is titled "Documento", and its number prefix is built from an empty
// sigla and that name.
QString StudioToolbar::documentTitle(const StudioState& state, bool narrow) {
  const EntityInstanceRow& document = state.document()->instance();
  const QString name = document.customEntity ? document.customEntity->name : QStringLiteral("Documento");
  if (narrow) return name;
  const QString sigla = document.customEntity ? document.customEntity->sigla.value_or(QString()) : QString();
  return name + QStringLiteral(" · ") + pdf::documentNumberText(documentPrefix(sigla, name), document.documentNumber);
}

// The narrow form hides the caption and zoom controls and shows the two panel buttons instead. The
// refresh is needed because title and action buttons also differ between the forms.
void StudioToolbar::setNarrow(bool narrow) {
  m_narrow = narrow;
  m_caption->setVisible(!narrow);
  m_zoomBox->setVisible(!narrow);
  m_structure->setVisible(narrow);
  m_properties->setVisible(narrow);
  refresh();
}

// The dialog deletes itself when closed, so the returned pointer must not be kept beyond that.
ZoomDialog* StudioToolbar::openZoomDialog() {
  auto* dialog = new ZoomDialog(m_state, this);
  dialog->setAttribute(Qt::WA_DeleteOnClose);
  dialog->setModal(true);
  widgets::openInsideWindow(dialog);
  return dialog;
}

void StudioToolbar::refresh() {
  if (!m_state) return;
  const StudioState& s = *m_state;
  const bool isDirty = s.layout()->isDirty();
  const QString title = documentTitle(s, m_narrow);
  m_title->setText(title);  // cut at the label's edge when too long
  m_title->setToolTip(title);
  m_zoomPill->setText(QStringLiteral("%1%").arg(percentOf(s.view()->zoom())));

  // Saving is tested first: the layout still counts as dirty until the save has succeeded, and
  // would otherwise read "Salvar layout" meanwhile.
  const QString saveText = s.isSaving ? QStringLiteral("Salvando...")
                           : isDirty  ? QStringLiteral("Salvar layout")
                                      : QStringLiteral("Salvo");
  const QString exportText = s.isExporting ? QStringLiteral("Gerando PDF...") : QStringLiteral("Exportar PDF");
  const bool saveLive = !s.isSaving && isDirty;
  m_save->setEnabled(saveLive);
  m_export->setEnabled(!s.isExporting);
  // In the narrow form the button text is just an icon character, so the wording is given to
  // screen readers here.
  m_save->setAccessibleName(saveText);
  m_export->setAccessibleName(exportText);
  if (m_narrow) {
    m_save->setFont(theme::iconFont(15));
    m_save->setText(theme::iconText(s.isSaving ? icons::kSettings : isDirty ? icons::kEdit : icons::kCheckCircle));
    m_save->setToolTip(saveText);
    m_export->setFont(theme::iconFont(15));
    m_export->setText(theme::iconText(icons::kDownload));
    m_export->setToolTip(exportText);
  } else {
    // Undoes the icon font and tooltips of the narrow form, since the same buttons serve both.
    m_save->setFont(QFont());
    m_save->setText((s.isSaving ? QStringLiteral("⟳ ")
                     : isDirty  ? QStringLiteral("● ")
                                : QStringLiteral("✓ ")) +
                    saveText);
    m_save->setToolTip(QString());
    m_export->setFont(QFont());
    m_export->setText((s.isExporting ? QStringLiteral("⟳ ") : QStringLiteral("⇩ ")) + exportText);
    m_export->setToolTip(QString());
  }
  m_save->setStyleSheet(
      saveLive ? QStringLiteral("QToolButton { color: %1; background: %2; border: 1px solid %3;"
                                " border-radius: 8px; padding: 6px 12px; font-weight: 600; }")
                     .arg(css(bar::kOnBar), css(bar::kBarButton), css(bar::kBarOutline))
               : QStringLiteral("QToolButton { color: %1; background: transparent; border: 1px solid %2;"
                                " border-radius: 8px; padding: 6px 12px; }")
                     .arg(css(bar::kBarSavedText), css(bar::kBarSavedOutline)));
  m_export->setStyleSheet(
      s.isExporting
          ? QStringLiteral("QToolButton { color: %1; background: %2; border: none; border-radius: 8px;"
                           " padding: 6px 12px; font-weight: 600; }")
                .arg(css(bar::kOnBar), css(bar::kExportBusy))
          : QStringLiteral("QToolButton { color: %1; background: %2; border: none; border-radius: 8px;"
                           " padding: 6px 12px; font-weight: 600; }")
                .arg(css(bar::kOnBar), css(bar::kExport)));
}

// A press starts the hold timer and a release stops it. Released after 200 ms, the pill opens the
// dialog; held for 700 ms, it has already reset the zoom to 100% and the release does nothing
// more.
bool StudioToolbar::eventFilter(QObject* watched, QEvent* event) {
  if (watched == m_zoomPill) {
    if (event->type() == QEvent::MouseButtonPress) {
      m_longPressed = false;
      m_longPress.start();
    } else if (event->type() == QEvent::MouseButtonRelease) {
      m_longPress.stop();
      // Dragging off the pill before letting go cancels the tap, as with an ordinary button.
      if (!m_longPressed && m_zoomPill->rect().contains(static_cast<QMouseEvent*>(event)->position().toPoint()))
        openZoomDialog();
      m_longPressed = false;
    }
  }
  // The event is still passed on, so the button keeps its normal pressed and released behaviour.
  return QWidget::eventFilter(watched, event);
}

void StudioToolbar::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.fillRect(rect(), QColor::fromRgba(bar::kBar));
}

}  // namespace brivanta
