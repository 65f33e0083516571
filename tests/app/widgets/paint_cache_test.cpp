// The shared widgets keep their look at rest in QPixmapCache: a drawing from the cache must be
// the same, pixel for pixel, as one drawn afresh, and a change to what a widget shows must
// never bring back a drawing kept for its former look.
#include <QApplication>
#include <QDir>
#include <QImage>
#include <QLineEdit>
#include <QPixmapCache>
#include <QTest>
#include <QVBoxLayout>

#include <functional>

#include "shell_test_support.h"
#include "theme/app_fonts.h"
#include "theme/app_icons.h"
#include "theme/app_theme.h"
#include "widgets/app_button.h"
#include "widgets/input_field.h"
#include "widgets/network_image.h"
#include "widgets/paint_cache.h"
#include "widgets/shaped_text.h"

using namespace brivanta;
using namespace brivanta::widgets;
using brivanta::theme::AppTheme;

namespace {

// A themed page with an opaque background and one widget on it, so that antialiased edges
// blend over a real colour as they do in a window.
struct Stage {
  QWidget page;
  QWidget* widget = nullptr;

  Stage(bool dark, QWidget* w, QSize size) : widget(w) {
    page.setAutoFillBackground(true);
    AppTheme::applyTo(&page, AppTheme::of(dark));
    auto* box = new QVBoxLayout(&page);
    box->setContentsMargins(12, 12, 12, 12);
    box->addWidget(w);
    box->addStretch();
    w->setFixedWidth(size.width());
    if (size.height() > 0) w->setFixedHeight(size.height());
    page.resize(size.width() + 24, 160);
    page.show();
    QApplication::setActiveWindow(&page);
    if (!QTest::qWaitForWindowExposed(&page)) QTest::qFail("the page never showed", __FILE__, __LINE__);
    // The window gives its first field the focus; rows that want focus take it.
    if (QWidget* focused = QApplication::focusWidget()) focused->clearFocus();
  }

  // A drawing of the page: grabbed into a pixmap (as screenshots are), or rendered into an
  // image of `format` (as a window's backing store is painted, in place).
  QImage draw(QImage::Format format) {
    if (format == QImage::Format_Invalid) return page.grab().toImage();
    QImage image(page.size(), format);
    image.fill(Qt::transparent);
    page.render(&image);
    return image;
  }
  QImage fresh(QImage::Format format) {
    setPaintCacheEnabled(false);
    QImage image = draw(format);
    setPaintCacheEnabled(true);
    return image;
  }
};

// Where the drawings are compared: a pixmap, and images as windows use.
const QList<QImage::Format> kTargets{QImage::Format_Invalid, QImage::Format_RGB32, QImage::Format_ARGB32_Premultiplied};

// Whether two pixels differ by more than rounding: the few pixels a kept hairline blends twice
// (where its curves join) are blended in its pixmap and then over the widget, which rounds them
// by a level or two.
bool differs(QRgb a, QRgb b) {
  constexpr int kRounding = 2;
  return std::abs(qRed(a) - qRed(b)) > kRounding || std::abs(qGreen(a) - qGreen(b)) > kRounding ||
         std::abs(qBlue(a) - qBlue(b)) > kRounding || std::abs(qAlpha(a) - qAlpha(b)) > kRounding;
}

// Where two drawings differ, for the failure message.
QString difference(const QImage& a, const QImage& b) {
  if (a.size() != b.size()) return QStringLiteral("sizes differ");
  const QImage x = a.convertToFormat(QImage::Format_ARGB32), y = b.convertToFormat(QImage::Format_ARGB32);
  int count = 0, firstX = -1, firstY = -1;
  for (int row = 0; row < x.height(); ++row)
    for (int col = 0; col < x.width(); ++col)
      if (differs(x.pixel(col, row), y.pixel(col, row))) {
        if (!count++) firstX = col, firstY = row;
      }
  if (!count) return {};
  return QStringLiteral("%1 pixels differ, first at %2,%3: %4 against %5")
      .arg(count)
      .arg(firstX)
      .arg(firstY)
      .arg(x.pixel(firstX, firstY), 8, 16)
      .arg(y.pixel(firstX, firstY), 8, 16);
}

void expectSame(const QImage& actual, const QImage& expected, const QByteArray& what) {
  const QString diff = difference(actual, expected);
  QVERIFY2(diff.isEmpty(), qPrintable(QString::fromLatin1(what) + QStringLiteral(": ") + diff));
}

using Setup = std::function<void(QWidget*)>;

// Another page colour under the widget, its own look unchanged.
void repaintPage(QWidget* w) {
  QPalette palette = w->window()->palette();
  palette.setColor(QPalette::Window, QColor(0xFFE1E4E9));
  w->window()->setPalette(palette);
}
using Make = std::function<QWidget*()>;

// True once the focus changes already queued have run and, with them, the label's float.
bool settle(const QWidget* page) {
  QCoreApplication::processEvents();
  return QTest::qWaitFor([page] { return shelltest::animationsStopped(page); }, 3000);
}

InputField* field(QWidget* w) { return static_cast<InputField*>(w); }
AppButton* button(QWidget* w) { return static_cast<AppButton*>(w); }

}  // namespace

class PaintCacheTest : public QObject {
  Q_OBJECT

 private:
  // Draws the widget `make` builds, set up by `setup`, afresh and twice from the cache (the
  // first paint fills it, the second reads it), light and dark. Its text lines, drawn from the
  // shared shaped text, must put every pixel where Qt's own text path does.
  void compareDrawings(const Make& make, const Setup& setup, QSize size) {
    for (const bool dark : {false, true}) {
      QPixmapCache::clear();
      Stage stage(dark, make(), size);
      setup(stage.widget);
      QVERIFY(settle(&stage.page));
      for (const QImage::Format target : kTargets) {
        const QImage fresh = stage.fresh(target);
        const QByteArray where = QByteArray(dark ? "dark" : "light") + ", target " + QByteArray::number(int(target));
        setShapedTextEnabled(false);
        const QImage qtText = stage.draw(target);
        setShapedTextEnabled(true);
        const QImage shaped = stage.draw(target);
        QVERIFY2(shaped == qtText, qPrintable(where + ", Qt's text: " + difference(shaped, qtText)));
        expectSame(stage.draw(target), fresh, where + ", first");
        expectSame(stage.draw(target), fresh, where + ", from the cache");
      }
    }
  }

 private slots:
  // The product's fonts, icons among them, as the application draws them.
  void initTestCase() {
    QVERIFY(!theme::registerApplicationFonts(QDir(QStringLiteral(BRIVANTA_SOURCE_DIR)).filePath("assets")).isEmpty());
  }

  void inputFieldDrawsAsFresh_data() {
    QTest::addColumn<Setup>("setup");
    QTest::addColumn<int>("width");
    const auto row = [](const char* name, Setup s, int width = 320) { QTest::newRow(name) << s << width; };
    row("resting", [](QWidget*) {});
    row("floating", [](QWidget* w) { field(w)->setText(QStringLiteral("Oficina Central")); });
    row("focused", [](QWidget* w) { field(w)->lineEdit()->setFocus(); });
    row("error", [](QWidget* w) {
      field(w)->setText(QStringLiteral("x"));
      field(w)->setErrorText(QStringLiteral("Informe um nome com ao menos três letras."));
    });
    row("error focused", [](QWidget* w) {
      field(w)->setErrorText(QStringLiteral("Campo obrigatório."));
      field(w)->lineEdit()->setFocus();
    });
    row(
        "error wrapped",
        [](QWidget* w) {
          field(w)->setErrorText(
              QStringLiteral("Uma mensagem de erro comprida que não cabe em uma linha só do campo."));
        },
        220);
    row("helper", [](QWidget* w) {
      field(w)->setHelperText(QStringLiteral("Use ao menos oito caracteres, com letras e números."));
    });
    row("leading icon", [](QWidget* w) { field(w)->setLeadingIcon(theme::icons::kSearch); });
    row("leading icon floating", [](QWidget* w) {
      field(w)->setLeadingIcon(theme::icons::kEmail);
      field(w)->setText(QStringLiteral("ana@exemplo.com.br"));
    });
    row("password", [](QWidget* w) {
      field(w)->setPasswordToggle(QStringLiteral("Mostrar senha"), QStringLiteral("Ocultar senha"));
      field(w)->setText(QStringLiteral("segredo123"));
    });
    row("disabled", [](QWidget* w) {
      field(w)->setText(QStringLiteral("Somente leitura"));
      w->setEnabled(false);
    });
    row(
        "narrow", [](QWidget* w) { field(w)->setText(QStringLiteral("Texto")); }, 120);
  }
  void inputFieldDrawsAsFresh() {
    QFETCH(Setup, setup);
    QFETCH(int, width);
    compareDrawings([] { return new InputField(QStringLiteral("Nome da Empresa")); }, setup, QSize(width, 0));
  }

  void buttonsDrawAsFresh_data() {
    QTest::addColumn<Make>("make");
    QTest::addColumn<int>("width");
    using V = AppButton::Variant;
    const auto row = [](const char* name, Make make, int width = 200) { QTest::newRow(name) << make << width; };
    const auto make = [](V variant, const std::function<void(AppButton*)>& setup = {}) {
      return [variant, setup] {
        auto* b = new AppButton(QStringLiteral("Salvar Configuração"), variant);
        if (setup) setup(b);
        return static_cast<QWidget*>(b);
      };
    };
    row("filled", make(V::Filled));
    row("outlined", make(V::Outlined));
    row("text", make(V::Text));
    row("compact", make(V::Text, [](AppButton* b) { b->setCompact(true); }));
    row("icons",
        make(V::Outlined,
             [](AppButton* b) {
               b->setIcon(theme::icons::kAdd);
               b->setTrailingIcon(theme::icons::kArrowForward);
             }),
        260);
    row("underlined", make(V::Text, [](AppButton* b) { b->setUnderlined(true); }));
    row("colours", make(V::Filled, [](AppButton* b) {
          b->setColors(QColor::fromRgba(theme::kAuthErrorColor), QColor::fromRgba(0x1F750037));
        }));
    row("disabled", make(V::Filled, [](AppButton* b) { b->setEnabled(false); }));
    row("focused outlined", make(V::Outlined, [](AppButton* b) { b->setFocus(); }));
    row("elided", make(V::Filled), 90);
    row(
        "icon button", [] { return static_cast<QWidget*>(new IconButton(theme::icons::kDelete, nullptr, 18)); }, 30);
    row(
        "icon button coloured",
        [] {
          auto* b = new IconButton(theme::icons::kEdit, nullptr, 20);
          b->setColor(QColor::fromRgba(theme::kConfirmColor));
          return static_cast<QWidget*>(b);
        },
        32);
    row(
        "icon button focused",
        [] {
          auto* b = new IconButton(theme::icons::kLogout, nullptr, 20);
          b->setFocusPolicy(Qt::StrongFocus);
          return static_cast<QWidget*>(b);
        },
        32);
    row(
        "square placeholder picture",
        [] {
          return static_cast<QWidget*>(
              new NetworkImage(40, NetworkImage::Shape::Circle, theme::icons::kPerson, nullptr));
        },
        40);
  }
  void buttonsDrawAsFresh() {
    QFETCH(Make, make);
    QFETCH(int, width);
    const QByteArray tag(QTest::currentDataTag());
    const bool square = tag.startsWith("icon button") || tag.startsWith("square");
    compareDrawings(
        make,
        [](QWidget* w) {
          if (w->focusPolicy() != Qt::NoFocus && QByteArray(QTest::currentDataTag()).contains("focused")) w->setFocus();
        },
        QSize(width, square ? width : 0));
  }

  // Each change to what a widget shows gives new pixels, the same as drawn afresh: a key that
  // missed one of them would bring back the drawing kept for the former look.
  void changesReachThePixels_data() {
    QTest::addColumn<Make>("make");
    QTest::addColumn<QList<Setup>>("changes");
    QTest::newRow("field") << Make([] { return static_cast<QWidget*>(new InputField(QStringLiteral("Nome"))); })
                           << QList<Setup>{
                                  repaintPage,
                                  [](QWidget* w) { field(w)->setErrorText(QStringLiteral("Campo obrigatório.")); },
                                  [](QWidget* w) { field(w)->setErrorText(QString()); },
                                  [](QWidget* w) { field(w)->setLabel(QStringLiteral("Razão Social")); },
                                  [](QWidget* w) { field(w)->setText(QStringLiteral("Oficina")); },
                                  [](QWidget* w) { field(w)->lineEdit()->setFocus(); },
                                  [](QWidget* w) { field(w)->setErrorText(QStringLiteral("Informe outro nome.")); },
                                  [](QWidget* w) { field(w)->setLeadingIcon(theme::icons::kSearch); },
                                  [](QWidget* w) { w->setFixedWidth(250); },
                                  [](QWidget* w) { AppTheme::applyTo(w->window(), AppTheme::dark()); },
                              };
    QTest::newRow("button") << Make([] {
      return static_cast<QWidget*>(new AppButton(QStringLiteral("Salvar"), AppButton::Variant::Outlined));
    })
                            << QList<Setup>{
                                   repaintPage,
                                   [](QWidget* w) { button(w)->setText(QStringLiteral("Salvar Nome")); },
                                   [](QWidget* w) { button(w)->setIcon(theme::icons::kAdd); },
                                   [](QWidget* w) { button(w)->setVariant(AppButton::Variant::Filled); },
                                   [](QWidget* w) { button(w)->setColors(QColor::fromRgba(theme::kConfirmColor)); },
                                   [](QWidget* w) { w->setEnabled(false); },
                                   [](QWidget* w) { button(w)->setCompact(true); },
                                   [](QWidget* w) { AppTheme::applyTo(w->window(), AppTheme::dark()); },
                               };
    QTest::newRow("icon button")
        << Make([] { return static_cast<QWidget*>(new IconButton(theme::icons::kEdit, nullptr, 20)); })
        << QList<Setup>{
               [](QWidget* w) { static_cast<IconButton*>(w)->setGlyph(theme::icons::kDelete); },
               [](QWidget* w) { static_cast<IconButton*>(w)->setColor(QColor::fromRgba(theme::kAuthErrorColor)); },
               [](QWidget* w) { AppTheme::applyTo(w->window(), AppTheme::dark()); },
           };
  }
  void changesReachThePixels() {
    QFETCH(Make, make);
    QFETCH(QList<Setup>, changes);
    QPixmapCache::clear();
    QWidget* widget = make();
    const bool iconButton = qobject_cast<IconButton*>(widget);
    // A fixed height, so that a change of error text leaves the size (part of every key) alone.
    Stage stage(false, widget, iconButton ? QSize(32, 32) : QSize(320, 90));
    QVERIFY(settle(&stage.page));
    QList<QImage> before;
    for (const QImage::Format target : kTargets) before << stage.draw(target);
    for (qsizetype i = 0; i < changes.size(); ++i) {
      changes[i](stage.widget);
      QVERIFY(settle(&stage.page));
      for (qsizetype t = 0; t < kTargets.size(); ++t) {
        const QImage after = stage.draw(kTargets[t]);
        const QByteArray where = "change " + QByteArray::number(i) + ", target " + QByteArray::number(int(kTargets[t]));
        QVERIFY2(after != before[t], (where + " left the pixels as they were").constData());
        expectSame(after, stage.fresh(kTargets[t]), where);
        before[t] = after;
      }
    }
  }
};

QTEST_MAIN(PaintCacheTest)
#include "paint_cache_test.moc"
