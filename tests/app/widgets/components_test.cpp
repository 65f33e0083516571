// The design components: a gallery drawn in light and dark (screenshots) and the behaviour
// of the controls that screens rely on.
#include <QApplication>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QScopeGuard>
#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimeEdit>
#include <QTimer>
#include <QVBoxLayout>

#include <QCoroTask>

#include <cmath>
#include <optional>
#include <tuple>

#include "password_rules.h"
#include "screens/finance_launch/date_picker.h"
#include "services/notification_service.h"
#include "services/theme_service.h"
#include "shell_test_support.h"
#include "theme/app_icons.h"
#include "widgets/app_button.h"
#include "widgets/card.h"
#include "widgets/dialog_host.h"
#include "widgets/input_field.h"
#include "widgets/notification_container.h"
#include "widgets/popup_menu.h"
#include "widgets/retry_panel.h"
#include "widgets/snack_bar.h"
#include "widgets/spinner.h"
#include "widgets/time_picker.h"
#include "widgets/toggles.h"

using namespace brivanta;
using namespace brivanta::widgets;
using brivanta::theme::AppTheme;

namespace {

// Labels whose text contrast the gallery checks carry this property.
constexpr const char* kCheckedText = "checkedText";

// Only the font is taken from the eyebrow style, so the label's colour comes from the palette and
// not from the colour passed in. The property puts each heading among the labels whose contrast
// gallery() measures.
QLabel* heading(const QString& text, QWidget* parent) {
  auto* l = new QLabel(text, parent);
  l->setProperty(kCheckedText, true);
  l->setFont(AppTheme::eyebrow(AppTheme::current(parent).scheme.onSurfaceVariant).font());
  return l;
}

// One page with every component, drawn in the given theme.
QWidget* buildGallery(bool dark) {
  // Made without a parent, so the caller owns it; gallery() keeps it in a unique_ptr, and the
  // cards and labels go with it as its children.
  auto* page = new QWidget;
  page->setAutoFillBackground(true);
  // Application-wide, as the root view applies it: under the theme's style sheet a label
  // takes its text colour from the application palette, not from its parent.
  AppTheme::applyTo(page, AppTheme::of(dark), true);
  // The dialog and the snack bar in gallery() are opened with this page as their anchor.
  markOverlayHost(page);
  // One fixed size for both themes keeps the light and dark screenshots comparable.
  page->resize(1100, 760);
  auto* grid = new QGridLayout(page);
  grid->setContentsMargins(32, 32, 32, 32);
  grid->setHorizontalSpacing(24);
  grid->setVerticalSpacing(16);

  auto* title = new QLabel(dark ? "Componentes — escuro" : "Componentes — claro", page);
  title->setFont(AppTheme::textTheme().headlineLarge.font());
  title->setProperty(kCheckedText, true);
  // Row 0, spanning both columns. The cards below fill rows 1 to 3 of column 0, with the inputs
  // beside the first two of them.
  grid->addWidget(title, 0, 0, 1, 2);

  // Buttons.
  auto* buttons = new Card(page);
  auto* bl = new QVBoxLayout(buttons);
  bl->setContentsMargins(22, 20, 22, 22);
  bl->setSpacing(12);
  bl->addWidget(heading("BOTÕES", buttons));
  auto* row1 = new QHBoxLayout;
  row1->addWidget(new AppButton("Entrar", AppButton::Variant::Filled, buttons));
  auto* outlined = new AppButton("Criar nova conta", AppButton::Variant::Outlined, buttons);
  row1->addWidget(outlined);
  auto* text = new AppButton("Esqueceu a senha?", AppButton::Variant::Text, buttons);
  text->setCompact(true);
  row1->addWidget(text);
  row1->addStretch();
  bl->addLayout(row1);
  auto* row2 = new QHBoxLayout;
  auto* busy = new AppButton("Entrar", AppButton::Variant::Filled, buttons);
  // The width is set by hand, so the busy button stays at least 140 wide whatever its busy state
  // shows.
  busy->setMinimumWidth(140);
  busy->setBusy(true);
  row2->addWidget(busy);
  auto* withIcon = new AppButton("Já tenho uma conta", AppButton::Variant::Text, buttons);
  withIcon->setIcon(theme::icons::kArrowBack);
  row2->addWidget(withIcon);
  auto* disabled = new AppButton("Desativado", AppButton::Variant::Filled, buttons);
  disabled->setEnabled(false);
  row2->addWidget(disabled);
  row2->addStretch();
  bl->addLayout(row2);
  grid->addWidget(buttons, 1, 0);

  // Inputs.
  auto* inputs = new Card(page);
  auto* il = new QVBoxLayout(inputs);
  il->setContentsMargins(22, 20, 22, 22);
  il->setSpacing(6);
  il->addWidget(heading("CAMPOS", inputs));
  auto* empty = new InputField("E-mail", inputs);
  il->addWidget(empty);
  auto* filled = new InputField("Senha", inputs);
  // Offering the toggle also hides the text, as inputFieldValidatesAndTogglesPassword checks, so
  // the password set next is drawn masked.
  filled->setPasswordToggle("Mostrar senha", "Ocultar senha");
  filled->setText("segredo123");
  filled->setHelperText(QString::fromUtf8(brivanta::kPasswordRuleHint));
  il->addWidget(filled);
  auto* error = new InputField("Confirmar senha", inputs);
  error->setText("outra");
  error->setErrorText("As senhas não correspondem.");
  il->addWidget(error);
  // This card is as tall as two rows of the other column; the stretch takes the spare height and
  // keeps the fields together at the top.
  il->addStretch(1);
  grid->addWidget(inputs, 1, 1, 2, 1);

  // Toggles and chips.
  auto* toggles = new Card(page);
  auto* tl = new QVBoxLayout(toggles);
  tl->setContentsMargins(22, 20, 22, 22);
  tl->setSpacing(10);
  tl->addWidget(heading("SELEÇÃO", toggles));
  auto* checks = new QHBoxLayout;
  auto* c1 = new CheckBox("Marcado", toggles);
  c1->setChecked(true);
  checks->addWidget(c1);
  checks->addWidget(new CheckBox("Desmarcado", toggles));
  auto* s1 = new Switch(toggles);
  s1->setChecked(true);
  checks->addWidget(s1);
  checks->addWidget(new Switch(toggles));
  checks->addStretch();
  tl->addLayout(checks);
  auto* chips = new QHBoxLayout;
  auto* chip1 = new Chip("Selecionado", toggles);
  chip1->setCheckable(true);
  chip1->setChecked(true);
  chips->addWidget(chip1);
  auto* chip2 = new Chip("Contato", toggles);
  chip2->setLeadingIcon(theme::icons::kPerson);
  chips->addWidget(chip2);
  auto* chip3 = new Chip("Removível", toggles);
  chip3->setDeletable(true);
  chips->addWidget(chip3);
  chips->addStretch();
  tl->addLayout(chips);
  auto* progress = new LinearProgress(toggles);
  progress->setValue(0.6);
  tl->addWidget(progress);
  auto* spinners = new QHBoxLayout;
  spinners->addWidget(new Spinner(toggles, 28));
  spinners->addStretch();
  tl->addLayout(spinners);
  grid->addWidget(toggles, 2, 0);

  // Icons and text styles.
  auto* type = new Card(page);
  auto* yl = new QVBoxLayout(type);
  yl->setContentsMargins(22, 20, 22, 22);
  yl->addWidget(heading("TIPOGRAFIA E ÍCONES", type));
  auto* d = new QLabel("Gestão inteligente", type);
  d->setFont(AppTheme::textTheme().displaySmall.font());
  d->setProperty(kCheckedText, true);
  yl->addWidget(d);
  auto* b = new QLabel("Corpo em Geist 14 — R$ 1.234,56", type);
  b->setFont(AppTheme::textTheme().bodyMedium.font());
  b->setProperty(kCheckedText, true);
  yl->addWidget(b);
  auto* m = new QLabel("0123456789 Geist Mono", type);
  // The size is given in pixels and not in points, so it does not change with the screen's DPI.
  QFont mono(QString::fromLatin1(theme::kMonoFamily));
  mono.setPixelSize(13);
  m->setFont(mono);
  m->setProperty(kCheckedText, true);
  yl->addWidget(m);
  // This label does not carry kCheckedText, so its glyphs are neither measured nor part of the
  // count of 8 in gallery().
  auto* icons = new QLabel(type);
  QString glyphs;
  // Each icon is a character of the icon font, so one label set in that font can draw them all,
  // with two spaces after each.
  for (char32_t g : {theme::icons::kHome, theme::icons::kPerson, theme::icons::kGroup, theme::icons::kEmail,
                     theme::icons::kLock, theme::icons::kShowChart, theme::icons::kSettings, theme::icons::kCalendar,
                     theme::icons::kWarning, theme::icons::kCheckCircle})
    glyphs += theme::iconText(g) + QStringLiteral("  ");
  icons->setText(glyphs);
  icons->setFont(theme::iconFont(24));
  yl->addWidget(icons);
  grid->addWidget(type, 3, 0);
  // Row 4 is empty and the only one with a stretch, so it takes the height left over and the cards
  // are not pulled apart.
  grid->setRowStretch(4, 1);
  return page;
}

// Relative luminance from 0 for black to 1 for white. Each channel is first turned from its sRGB
// value into linear light, then weighted by how bright the eye finds it; the three weights add up
// to 1.
double luminance(QColor c) {
  // Very dark values follow a straight line, the others a power curve. A channel of 0.5 gives
  // (0.555 / 1.055) to the power 2.4, about 0.21, so half the value is far less than half the
  // light.
  const auto channel = [](double v) { return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
  return 0.2126 * channel(c.redF()) + 0.7152 * channel(c.greenF()) + 0.0722 * channel(c.blueF());
}

// The lighter colour goes on top, so the order of the arguments does not matter. Black and white
// give 1.05 / 0.05 = 21, the highest ratio, and two equal colours give 1, the lowest.
double contrast(QColor a, QColor b) {
  const double la = luminance(a), lb = luminance(b);
  return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// The contrast of a label's text on what lies behind it, read from the pixels: the most
// common colour of its area is the background, the pixel farthest from it the text.
double textContrast(const QImage& shot, const QRect& area) {
  // Counts how many pixels have each exact colour. The area must lie inside the image, which the
  // caller ensures by clipping it.
  QHash<QRgb, int> counts;
  for (int y = area.top(); y <= area.bottom(); ++y)
    for (int x = area.left(); x <= area.right(); ++x) ++counts[shot.pixel(x, y)];
  QRgb background = 0;
  // Starting below zero lets the first colour win whatever its count. Of two equally common
  // colours, the one the hash yields first stays.
  int most = -1;
  for (auto it = counts.cbegin(); it != counts.cend(); ++it)
    if (it.value() > most) std::tie(background, most) = std::pair(it.key(), it.value());
  // Starts at the lowest possible ratio, so an empty area returns 1 and fails the 4.5 check
  // instead of passing it. The blended pixels at the edges of letters lie between text and
  // background; taking the largest ratio leaves them out.
  double best = 1;
  for (auto it = counts.cbegin(); it != counts.cend(); ++it)
    best = std::max(best, contrast(QColor::fromRgb(it.key()), QColor::fromRgb(background)));
  return best;
}

}  // namespace

// Qt Test runs each private slot as a test of its own; a slot ending in _data supplies the rows
// for the slot of the same name. The tests build their own widgets and services, mostly on the
// stack, so children go with their root at the end of the test. What is application-wide, such as
// the palette, outlives a test and has to be put back by the one that changed it.
class ComponentsTest : public QObject {
  Q_OBJECT

 private slots:
  // Runs once before the other tests, so that all of them measure and draw text with the loaded
  // fonts.
  void initTestCase() { shelltest::loadFonts(); }

  void gallery_data() {
    QTest::addColumn<bool>("dark");
    QTest::newRow("light") << false;
    QTest::newRow("dark") << true;
  }

  // Draws the page in one theme, measures its labels on a single grab, then opens the overlays
  // over the same page and saves a screenshot at each stage. The measuring must come first, as an
  // overlay would change the pixels read behind a label.
  void gallery() {
    QFETCH(bool, dark);
    // buildGallery changes the palette of the whole application, which later tests would inherit.
    // The guard also runs when a failing check returns early, and since it is declared before the
    // page it acts after the page is destroyed.
    const auto restore = qScopeGuard([] { QApplication::setPalette(AppTheme::light().palette); });
    std::unique_ptr<QWidget> page(buildGallery(dark));
    page->show();
    QVERIFY(QTest::qWaitForWindowExposed(page.get()));

    // Every text style reads on its card (or the page) in both modes, at least 4.5:1; measured
    // before the overlays below cover any of it.
    const QImage shot = page->grab().toImage();
    // On a high-density screen the grab has more pixels than the page has units, so label
    // positions have to be scaled before pixels are read.
    const qreal scale = shot.devicePixelRatio();
    // Counts the labels really measured, so that the loop cannot pass by finding none.
    int checked = 0;
    for (QLabel* label : page->findChildren<QLabel*>()) {
      if (!label->property(kCheckedText).toBool()) continue;
      // A label's own position is relative to its card, hence mapTo the page. At a scale of 2, a
      // label at (32, 32) sized 400 by 40 is read from (64, 64), 800 by 80 pixels.
      const QRect area(label->mapTo(page.get(), QPoint(0, 0)) * scale, label->size() * scale);
      // Clipped to the image, because scaling and rounding may carry an edge past it and
      // QImage::pixel needs a valid position.
      const double ratio = textContrast(shot, area.intersected(shot.rect()));
      QVERIFY2(ratio >= 4.5,
               qPrintable(QStringLiteral("\"%1\": contrast %2:1").arg(label->text()).arg(ratio, 0, 'f', 2)));
      ++checked;
    }
    QCOMPARE(checked, 8);  // the title, four headings and three text styles

    // A menu, a dialog, a snack bar and toasts, all over the same page.
    NotificationService notifications;
    // The container watches the service, so it is declared after it and destroyed before it; the
    // page, declared earlier still, outlives both.
    NotificationContainer container(&notifications, page.get());
    notifications.showRichToast("Registro salvo", {"Estoque atualizado", "2 itens baixados"});
    notifications.showToast("Registro salvo com sucesso!");
    showErrorSnackBar(page.get(), "E-mail ou senha incorretos.");
    // Waits until both toasts have a view, so that the screenshot shows them.
    QTRY_COMPARE(container.toastViewsInOrder().size(), 2);
    QVERIFY(shelltest::saveShot(page.get(), dark ? "gallery_dark" : "gallery_light"));

    auto* dialog = new AppDialog("Excluir registro?");
    dialog->setMessage("Esta ação não pode ser desfeita. O registro será removido para todos os membros.");
    dialog->addAction("Cancelar", 0);
    dialog->addAction("Excluir", 1, true);
    ModalHost::open(page.get(), dialog);
    QTRY_VERIFY(dialog->isVisible());
    QVERIFY(shelltest::saveShot(page.get(), dark ? "gallery_dialog_dark" : "gallery_dialog_light"));
    // Ends the dialog with 0, the same result that Escape and a press on the scrim give in the
    // tests below.
    dialog->done(0);

    PopupMenu menu(page.get());
    menu.addItem("Editar", {}, theme::icons::kEdit);
    menu.addItem("Configurações", {}, theme::icons::kSettings);
    menu.addSeparator();
    menu.addItem("Excluir", {}, theme::icons::kDelete, true);
    // The menu is drawn by itself without being popped up, so it is given its size by hand.
    menu.resize(menu.sizeHint());
    QVERIFY(shelltest::saveShot(&menu, dark ? "gallery_menu_dark" : "gallery_menu_light"));
  }

  // Toasts are made faster than the clock moves on, so ids taken from the time alone would clash.
  // The test reads the ids as numbers, which must rise in the order the toasts were shown.
  void toastIdsAreUniqueAndOrdered() {
    NotificationService service;
    QSignalSpy changed(&service, &NotificationService::changed);
    for (int i = 0; i < 50; ++i) service.showToast(QStringLiteral("t%1").arg(i));
    service.showRichToast("Rico", {"linha"}, true);
    QCOMPARE(changed.count(), 51);
    QSet<QString> ids;
    // Starting at 0 also rules out an id that is not a number, since toLongLong returns 0 for it
    // and 0 is not greater than 0.
    qint64 last = 0;
    for (const ToastInfo& t : service.toasts()) {
      ids.insert(t.id);
      QVERIFY(t.id.toLongLong() > last);
      last = t.id.toLongLong();
    }
    QCOMPARE(ids.size(), 51);
    QCOMPARE(service.toasts().first().durationMs, 4000);
    // A plain toast has no detail lines set at all, which is different from having an empty list.
    QVERIFY(!service.toasts().first().detailLines);
    QCOMPARE(service.toasts().last().durationMs, 8000);
    QVERIFY(service.toasts().last().warning);
    // Removing one toast leaves the others, even those created in the same millisecond.
    const QString second = service.toasts().at(1).id;
    service.removeToast(second);
    QCOMPARE(service.toasts().size(), 50);
    QCOMPARE(changed.count(), 52);
    service.removeToast(QStringLiteral("no such id"));
    // Removing an unknown id leaves the list at 50 but still emits changed, so whoever listens
    // must cope with a signal that brings no difference.
    QCOMPARE(changed.count(), 53);
    QCOMPARE(service.toasts().size(), 50);
  }

  void toastContainerKeepsViewsByIdAndStacksUpwards() {
    QWidget root;
    root.resize(900, 600);
    AppTheme::applyTo(&root, AppTheme::light());
    NotificationService service;
    NotificationContainer container(&service, &root);
    root.show();
    service.showToast("primeiro");
    service.showToast("segundo");
    service.showToast("terceiro");
    // Lets the container build and place its views before their positions are read.
    QApplication::processEvents();
    auto views = container.toastViewsInOrder();
    QCOMPARE(views.size(), 3);
    // Oldest lowest, each newer one above; all 20 from the right edge.
    QVERIFY(views[0]->mapTo(&root, QPoint()).y() > views[1]->mapTo(&root, QPoint()).y());
    QVERIFY(views[1]->mapTo(&root, QPoint()).y() > views[2]->mapTo(&root, QPoint()).y());
    // The root is 900 by 600 and a toast 350 wide, so the oldest one spans x from 530 to 880 and
    // its lower edge lies at 560, which is 40 above the bottom.
    QCOMPARE(views[0]->mapTo(&root, QPoint()).x() + views[0]->width(), root.width() - 20);
    QCOMPARE(views[0]->mapTo(&root, QPoint()).y() + views[0]->height(), root.height() - 40);
    QCOMPARE(views[0]->width(), 350);
    // The progress must have left 0 before it is noted; otherwise a view whose timer was started
    // afresh would pass the later comparison as 0 >= 0.
    QTRY_VERIFY(views[2]->progress() > 0);
    const qreal progressBefore = views[2]->progress();

    // The close button removes its toast at once; the others keep their views and timers.
    QPointer<CustomToastWidget> first = views[0];
    QTest::mouseClick(views[0]->closeButton(), Qt::LeftButton);
    // The service drops the toast during the click itself, before any events are processed. Its
    // view may go later, which is why the last line of the test waits for it.
    QCOMPARE(service.toasts().size(), 2);
    QApplication::processEvents();
    auto after = container.toastViewsInOrder();
    QCOMPARE(after.size(), 2);
    // These compare pointers: the remaining toasts must keep the very same widgets, not get new
    // ones. The first entry of the old list may already be deleted, so it is not used again.
    QCOMPARE(after[0], views[1]);
    QCOMPARE(after[1], views[2]);
    QVERIFY(after[1]->isTimerActive());
    // A view that had begun its time again would have fallen behind the progress noted before the
    // click.
    QVERIFY(after[1]->progress() >= progressBefore);
    QTRY_VERIFY(first.isNull());
  }

  // The widgets are built directly, without service or container, to pin down what their arguments
  // do to the look.
  void toastLooks() {
    int dismissed = 0;
    CustomToastWidget plain("Tudo certo", 4000, [&] { ++dismissed; });
    QCOMPARE(plain.titleLabel()->font().weight(), QFont::Normal);
    QVERIFY(plain.detailLabels().isEmpty());
    QCOMPARE(plain.messageColor(), QColor(Qt::white));
    QCOMPARE(plain.closeButton()->toolTip(), QStringLiteral("Fechar notificação"));
    CustomToastWidget richEmpty("Título", 8000, {}, QStringList{}, false);
    // An empty list of details looks like no details: the title keeps its normal weight, and only
    // real lines make it DemiBold, as in the warning below.
    QCOMPARE(richEmpty.titleLabel()->font().weight(), QFont::Normal);
    QVERIFY(richEmpty.detailLabels().isEmpty());
    CustomToastWidget warning("Atenção", 8000, {}, QStringList{"a", "b"}, true);
    QCOMPARE(warning.titleLabel()->font().weight(), QFont::DemiBold);
    QCOMPARE(warning.detailLabels().size(), 2);
    // fromRgba reads the top byte as alpha, so the leading FF makes the colour opaque.
    QCOMPARE(warning.messageColor(), QColor::fromRgba(0xFFFFD873));
  }

  void toastDismissesItselfWhenItsTimeRunsOut() {
    int dismissed = 0;
    CustomToastWidget toast("curto", 150, [&] { ++dismissed; });
    // The countdown starts on construction; the toast is not shown here and needs no container to
    // run out.
    QVERIFY(toast.isTimerActive());
    QTRY_COMPARE(dismissed, 1);
    QVERIFY(!toast.isTimerActive());
    // The close button after the fact does not dismiss twice through the timer. Time must
    // pass: longer than the toast's 150 ms, in which a second dismissal would have come.
    QTest::qWait(200);
    QCOMPARE(dismissed, 1);
  }

  void inputFieldValidatesAndTogglesPassword() {
    QWidget root;
    AppTheme::applyTo(&root, AppTheme::light());
    auto* field = new InputField("Senha", &root);
    field->setPasswordToggle("Mostrar senha", "Ocultar senha");
    // The validator answers with the error to show, and an empty string means the text is valid.
    field->setValidator(
        [](const QString& t) { return t.isEmpty() ? QStringLiteral("Informe sua senha.") : QString(); });
    root.show();
    QVERIFY(field->isTextHidden());
    // The tooltip names what the next click will do and not the present state, so it changes with
    // each click.
    QCOMPARE(field->eyeButton()->toolTip(), QStringLiteral("Mostrar senha"));
    QTest::mouseClick(field->eyeButton(), Qt::LeftButton);
    QVERIFY(!field->isTextHidden());
    QCOMPARE(field->eyeButton()->toolTip(), QStringLiteral("Ocultar senha"));
    const int heightBefore = field->sizeHint().height();
    // validate() both returns the verdict and puts the validator's message into the field. Calling
    // it again once the text is valid clears that message.
    QVERIFY(!field->validate());
    QCOMPARE(field->errorText(), QStringLiteral("Informe sua senha."));
    QVERIFY(field->sizeHint().height() > heightBefore);  // room for the error line
    QTest::keyClicks(field->lineEdit(), "x");
    QVERIFY(field->validate());
    QVERIFY(field->errorText().isEmpty());
    QSignalSpy submitted(field, &InputField::submitted);
    QTest::keyClick(field->lineEdit(), Qt::Key_Return);
    QCOMPARE(submitted.count(), 1);
  }

  // The ring stands out from the surface on both themes (the platform's radio button all but
  // vanished on dark cards), the chosen one carries the dot, and a click or an arrow key moves the
  // choice within the group.
  void radioButtonIsLegibleAndExclusive_data() {
    QTest::addColumn<bool>("dark");
    QTest::newRow("light") << false;
    QTest::newRow("dark") << true;
  }
  void radioButtonIsLegibleAndExclusive() {
    QFETCH(bool, dark);
    QWidget root;
    AppTheme::applyTo(&root, AppTheme::of(dark));
    // The root paints its own background in the palette's Window colour, which is the surface the
    // pixels are compared with below.
    root.setAutoFillBackground(true);
    auto* row = new QHBoxLayout(&root);
    auto* first = new RadioButton(&root);
    auto* second = new RadioButton(&root);
    row->addWidget(first);
    row->addWidget(second);
    first->setChecked(true);
    root.show();
    QVERIFY(QTest::qWaitForWindowExposed(&root));

    // The sum of the differences in red, green and blue: 0 for equal colours, 765 between black
    // and white. The 120 asked for below is an average of 40 per channel.
    const auto distance = [](QRgb a, QRgb b) {
      return std::abs(qRed(a) - qRed(b)) + std::abs(qGreen(a) - qGreen(b)) + std::abs(qBlue(a) - qBlue(b));
    };
    const QImage image = root.grab().toImage();
    const QRgb surface = root.palette().color(QPalette::Window).rgb();
    for (RadioButton* radio : {first, second}) {
      // QRect::center rounds down, so in an even-sized button it lies just left of and above the
      // middle: for pixels 0 to 19 it gives 9, and adding one gives 10.
      const QPoint centre = radio->geometry().center() + QPoint(1, 1);
      // A pixel the ring's stroke covers whole, on the row through the centre.
      const QRgb ring = image.pixel(centre.x() - 9, centre.y());
      QVERIFY2(distance(ring, surface) >= 120, qPrintable(QColor(ring).name() + QStringLiteral(" on ") + QColor(surface).name()));
      // Nothing may be painted in the middle of an unchecked button, so its pixel must equal the
      // surface exactly, while a checked one must stand out as clearly as the ring.
      const int dot = distance(image.pixel(centre), surface);
      QVERIFY2(radio->isChecked() ? dot >= 120 : dot == 0, qPrintable(QString::number(dot)));
    }

    // No button group is made here; having the same parent is enough for the two to exclude each
    // other and for the arrow key to move between them.
    QTest::mouseClick(second, Qt::LeftButton);
    QVERIFY(second->isChecked() && !first->isChecked());
    QTest::keyClick(second, Qt::Key_Left);
    QVERIFY(first->isChecked() && !second->isChecked());
  }

  // The same click is sent twice, busy and then not. The second one shows that it was the busy
  // state, and not a click gone astray, that kept the first from counting.
  void busyButtonIgnoresClicks() {
    QWidget root;
    auto* button = new AppButton("Entrar", AppButton::Variant::Filled, &root);
    root.show();
    QSignalSpy clicked(button, &QAbstractButton::clicked);
    button->setBusy(true);
    QTest::mouseClick(button, Qt::LeftButton);
    QCOMPARE(clicked.count(), 0);
    button->setBusy(false);
    QTest::mouseClick(button, Qt::LeftButton);
    QCOMPARE(clicked.count(), 1);
  }

  // A failed load's panel: icon, title, reason and button from top to bottom, and the button asks
  // for the load again. A page with nothing to try again shows the reason alone.
  void retryPanelAsksAgainFromItsButton() {
    QWidget root;
    auto* layout = new QVBoxLayout(&root);
    // Icon and title are optional parts: without a glyph and the title flag, icon() and title()
    // return null, as the second panel below shows.
    RetryPanel::Look look;
    look.glyph = theme::icons::kError;
    look.title = true;
    auto* panel = new RetryPanel(&root, look);
    layout->addWidget(panel);
    panel->title()->setText("Erro ao carregar registros.");
    panel->setMessage("Sem conexão com o servidor.");
    root.resize(420, 320);
    root.show();
    QVERIFY(QTest::qWaitForWindowExposed(&root));
    QVERIFY(panel->icon());
    const QList<QWidget*> order{panel->icon(), panel->title(), panel->message(), panel->button()};
    // Each part must end above the point where the next begins, so this catches overlaps as well
    // as a wrong order.
    for (int i = 1; i < order.size(); ++i) QVERIFY(order[i - 1]->geometry().bottom() < order[i]->geometry().top());
    // A child's geometry is in its parent's coordinates, so it is compared with the panel's rect()
    // and not with its geometry().
    QCOMPARE(panel->button()->geometry().center().x(), panel->rect().center().x());
    QSignalSpy retried(panel, &RetryPanel::retryRequested);
    QTest::mouseClick(panel->button(), Qt::LeftButton);
    QCOMPARE(retried.count(), 1);

    // The label is handed over: the panel becomes its parent, turns on word wrap and deletes it at
    // the end, so the test must not delete it.
    auto* own = new QLabel;
    RetryPanel reasonOnly(nullptr, {}, own);
    QCOMPARE(reasonOnly.message(), own);
    QCOMPARE(own->parentWidget(), &reasonOnly);
    QVERIFY(own->wordWrap());
    QVERIFY(!reasonOnly.icon() && !reasonOnly.title());
    reasonOnly.setButtonVisible(false);
    // isVisible is false for any child of a window not yet shown, so the panel has to be shown
    // before the two checks can tell the label from the hidden button.
    reasonOnly.show();
    QVERIFY(own->isVisible());
    QVERIFY(!reasonOnly.button()->isVisible());
  }

  void timePickerAnswersTheChosenTimeOrNothing_data() {
    QTest::addColumn<bool>("confirm");
    QTest::newRow("OK") << true;
    QTest::newRow("Cancelar") << false;
  }

  void timePickerAnswersTheChosenTimeOrNothing() {
    QFETCH(bool, confirm);
    QWidget root;
    root.resize(800, 600);
    markOverlayHost(&root);
    root.show();
    // The coroutine runs at once up to the point where it waits for the answer, so the dialog can
    // already be found on the next line and worked by hand before the result is awaited.
    auto picked = pickTime(&root, QTime(8, 0));
    auto* dialog = root.findChild<AppDialog*>("timePicker");
    QVERIFY(dialog);
    auto* edit = dialog->findChild<QTimeEdit*>("timePickerEdit");
    QVERIFY(edit);
    QCOMPARE(edit->time(), QTime(8, 0));
    edit->setTime(QTime(9, 5));
    // The buttons are told apart by their text alone, so the test depends on these exact labels.
    const QString answer = confirm ? "OK" : "Cancelar";
    AppButton* button = nullptr;
    for (AppButton* b : dialog->findChildren<AppButton*>())
      if (b->text() == answer) button = b;
    QVERIFY(button);
    QTest::mouseClick(button, Qt::LeftButton);
    const std::optional<QTime> result = QCoro::waitFor(std::move(picked));
    // The time was changed to 9:05 in both rows; cancelling must drop that change and give no time
    // at all, not the initial 8:00.
    QCOMPARE(result, confirm ? std::optional<QTime>(QTime(9, 5)) : std::nullopt);
  }

  void dialogCompletesWithItsResult() {
    QWidget root;
    root.resize(800, 600);
    markOverlayHost(&root);
    root.show();
    auto* dialog = new AppDialog("Sair?");
    // The number is the result the dialog finishes with when this action is pressed; 7 cannot be
    // mistaken for the 0 of a dismissal.
    auto* confirm = dialog->addAction("Sair", 7, true);
    QPointer<AppDialog> guard(dialog);
    // waitFor below blocks in its own event loop, so the click is queued first and fires from
    // inside it. With the button as context, the timer is dropped if the button goes before.
    QTimer::singleShot(0, confirm, [confirm] { confirm->click(); });
    QCOMPARE(QCoro::waitFor(showAppDialog(&root, dialog)), 7);
    // The dialog is deleted once it has given its result, possibly a little later, so callers must
    // not keep a bare pointer to it.
    QTRY_VERIFY(guard.isNull());

    auto* dismissed = new AppDialog("Fechar com Esc");
    auto* host = ModalHost::open(&root, dismissed);
    QVERIFY(host);
    QCOMPARE(host->geometry(), root.rect());
    QSignalSpy finished(dismissed, &AppDialog::finished);
    // The key goes to the host, which closes its dialog with 0 even though it was not opened as
    // dismissible.
    QTest::keyClick(host, Qt::Key_Escape);
    QCOMPARE(finished.count(), 1);
    QCOMPARE(finished.first().first().toInt(), 0);
  }

  // Tab and Shift+Tab go round an in-window dialog's own controls, never to the page below,
  // and Escape closes it from wherever the focus is in it.
  void dialogKeepsTabInsideAndClosesOnEscape_data() {
    QTest::addColumn<bool>("datePicker");
    QTest::newRow("form") << false;
    QTest::newRow("date picker") << true;
  }
  void dialogKeepsTabInsideAndClosesOnEscape() {
    QFETCH(bool, datePicker);
    QWidget root;
    root.resize(800, 600);
    auto* column = new QVBoxLayout(&root);
    auto* below = new QLineEdit(&root);  // the page under the dialog
    column->addWidget(below);
    column->addWidget(new AppButton("Menu", AppButton::Variant::Text, &root));
    markOverlayHost(&root);
    root.show();
    // A widget has the focus only in the active window, so the focus checks below would fail
    // without this wait.
    QVERIFY(QTest::qWaitForWindowActive(&root));
    std::optional<int> result;
    // A coroutine lambda reaches its captures through the lambda object, which therefore has to
    // outlive it; a named variable does, where a temporary called on the spot would not.
    auto open = [&]() -> QCoro::Task<> {
      if (datePicker) {
        const auto initial = QDate(2026, 3, 10);
        const std::optional<QDate> date = co_await finance_launch::pickDate(&root, initial);
        // The date picker answers with a date or nothing, turned here into 1 or 0 so that both
        // rows share the final check for 0.
        result = date ? 1 : 0;
      } else {
        auto* dialog = new AppDialog("Novo cliente");
        auto* body = new QWidget;
        auto* fields = new QVBoxLayout(body);
        fields->addWidget(new QLineEdit(body));
        fields->addWidget(new QLineEdit(body));
        dialog->setBody(body);
        dialog->addAction("Cancelar", 0);
        dialog->addAction("Salvar", 1, true);
        result = co_await showAppDialog(&root, dialog);
      }
    };
    // Runs until the dialog waits for its answer, then returns. The rest of the lambda, which
    // fills result, runs only when the dialog is closed at the end of the test.
    QCoro::Task<> task = open();
    ModalHost* host = nullptr;
    // The host is looked up again on each try, because it or its dialog may not be there or
    // visible at the first.
    QTRY_VERIFY((host = root.findChild<ModalHost*>()) && host->dialog() && host->dialog()->isVisible());
    AppDialog* dialog = host->dialog();
    QWidget* start = nullptr;
    // Takes the first visible child that Tab can reach, in the order findChildren yields them, so
    // the walk does not depend on which control the dialog focuses by itself.
    for (QWidget* w : dialog->findChildren<QWidget*>())
      if (!start && w->isVisible() && (w->focusPolicy() & Qt::TabFocus)) start = w;
    QVERIFY(start);
    start->setFocus(Qt::OtherFocusReason);
    QTRY_VERIFY(start->hasFocus());
    QSet<QWidget*> visited;
    for (const Qt::Key key : {Qt::Key_Tab, Qt::Key_Backtab}) {
      for (int i = 0; i < 24; ++i) {
        QWidget* focus = QApplication::focusWidget();
        QVERIFY(focus);
        // Shift+Tab arrives from the keyboard as Backtab with Shift held, and is sent the same way
        // here.
        QTest::keyClick(focus, key, key == Qt::Key_Backtab ? Qt::ShiftModifier : Qt::NoModifier);
        QWidget* now = QApplication::focusWidget();
        // Checked after each of the 48 key presses, so one step out of the dialog fails even if
        // the next would lead back in.
        QVERIFY2(now && dialog->isAncestorOf(now),
                 qPrintable(QStringLiteral("%1 took the focus").arg(now ? now->metaObject()->className() : "nothing")));
        visited << now;
      }
    }
    QVERIFY(visited.size() >= 2);  // it went round, not stuck on one control
    QVERIFY(!below->hasFocus());
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    // The coroutine may resume only when events are processed, so the result is waited for and not
    // read at once.
    QTRY_VERIFY(result.has_value());
    QCOMPARE(*result, 0);
  }

  // A section shown after the dialog opened (a choice made, rows loaded) makes it taller and
  // centred again, never crushed into the height it opened with.
  void aDialogGrowsWithItsContent() {
    QWidget root;
    root.resize(800, 600);
    markOverlayHost(&root);
    root.show();
    auto* dialog = new AppDialog("Transação");
    auto* body = new QWidget;
    auto* column = new QVBoxLayout(body);
    column->addWidget(new QLabel("Resumo"));
    auto* details = new QWidget;
    details->setMinimumHeight(240);
    // A hidden widget takes no room in a layout, so the dialog opens at a height that leaves this
    // section out.
    details->hide();
    column->addWidget(details);
    dialog->setBody(body);
    auto* host = ModalHost::open(&root, dialog);
    QVERIFY(host);
    QTRY_VERIFY(dialog->isVisible());
    const int before = dialog->height();
    // With the section counted the dialog would be at least 240 tall, so this confirms that it
    // opened without it.
    QVERIFY(before < 240);
    details->show();
    // At least 240 more, since the layout may add spacing around the section. The growth comes
    // with later events, hence the wait.
    QTRY_VERIFY(dialog->height() >= before + 240);
    QTRY_COMPARE(dialog->geometry().center().y(), host->rect().center().y());
    // The section got the whole of its minimum height and was neither squeezed nor stretched.
    QCOMPARE(details->height(), 240);
  }

  void aPressOnTheCardKeepsADismissibleDialogAndTheScrimClosesIt() {
    QWidget root;
    root.resize(800, 600);
    markOverlayHost(&root);
    root.show();
    auto* dialog = new AppDialog("Menu");
    dialog->setMessage("Uma linha de texto sem controles.");
    // The last argument makes the dialog dismissible, so that a press on the scrim closes it.
    auto* host = ModalHost::open(&root, dialog, true);
    QVERIFY(host);
    QSignalSpy finished(dialog, &AppDialog::finished);
    QTest::mouseClick(dialog, Qt::LeftButton, {}, QPoint(8, 8));
    // A label lets mouse presses through to its parent. If the card let them through as well, they
    // could reach the host and count as a press on the scrim.
    QTest::mouseClick(dialog->findChild<QLabel*>(), Qt::LeftButton);
    QCOMPARE(finished.count(), 0);
    // The dialog is centred in the 800 by 600 host, so a point this close to the corner is on the
    // scrim.
    QTest::mouseClick(host, Qt::LeftButton, {}, QPoint(2, 2));
    QCOMPARE(finished.count(), 1);
    QCOMPARE(finished.first().first().toInt(), 0);
  }

  void snackBarsReplaceEachOther() {
    QWidget root;
    root.resize(800, 600);
    AppTheme::applyTo(&root, AppTheme::dark());
    markOverlayHost(&root);
    root.show();
    SnackBar* first = showErrorSnackBar(&root, "E-mail ou senha incorretos.");
    QCOMPARE(first->background(), QColor::fromRgba(0xFF750037));  // fixed, even in dark
    QCOMPARE(first->foreground(), QColor(Qt::white));
    QCOMPARE(first->durationMs(), 4000);
    QPointer<SnackBar> guard(first);
    SnackBar* second = showThemeErrorSnackBar(&root, "Erro ao salvar: x");
    // This variant takes its colour from the theme, unlike the fixed one above, so the expected
    // value is read from the dark scheme.
    QCOMPARE(second->background(), AppTheme::dark().scheme.error);
    // Showing the second bar removes the first, whose pointer is no longer valid from then on.
    QTRY_VERIFY(guard.isNull());
    QCOMPARE(SnackBar::current(&root), second);
  }

  void themeChoiceIsStored() {
    QTemporaryDir dir;
    const QString file = dir.filePath("prefs.ini");
    {
      // The inner block ends the first service before another opens the same file, as a restart of
      // the program would.
      ThemeService service(nullptr, file);
      QCOMPARE(service.mode(), ThemeService::Mode::Light);  // nothing stored
      QSignalSpy changed(&service, &ThemeService::changed);
      // Two toggles lead from light to dark and back, with one signal each; the stored value is
      // then false, which stands for light.
      service.toggleTheme();
      service.toggleTheme();
      QCOMPARE(changed.count(), 2);
      QCOMPARE(service.mode(), ThemeService::Mode::Light);
      QCOMPARE(QSettings(file, QSettings::IniFormat).value("theme_mode").toBool(), false);
      // The third toggle leaves dark behind, which differs from the default, so the new service
      // below can only have it from the file.
      service.toggleTheme();
    }
    ThemeService restarted(nullptr, file);
    QCOMPARE(restarted.mode(), ThemeService::Mode::Dark);
  }
};

// Creates the QApplication the widgets need and runs the slots. The include after it brings in the
// moc output, needed because the Q_OBJECT class is defined in a source file and not in a header.
QTEST_MAIN(ComponentsTest)
#include "components_test.moc"
