// The fee list, the header grid and the member list are item views whose delegates paint their
// rows and cards. They must come out as the widget rows and cards they stand for (outlined boxes
// of text items, labels, icon buttons, a picture widget, chip labels and a drop-down) did, pixel
// for pixel, in both themes, editable or read-only, and reach their buttons by keyboard and by name.
#include <QAccessible>
#include <QApplication>
#include <QDir>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QRegularExpression>
#include <QTest>
#include <QVBoxLayout>

#include "screens/workspace_settings/fee_list.h"
#include "screens/workspace_settings/general_tab.h"
#include "screens/workspace_settings/header_grid.h"
#include "screens/workspace_settings/member_list.h"
#include "screens/workspace_settings/settings_dialogs.h"
#include "screens/workspace_settings/strategy_list.h"
#include "screens/workspace_settings/workspace_settings_state.h"
#include "theme/app_fonts.h"
#include "theme/app_icons.h"
#include "theme/icon_map.h"
#include "widgets/app_button.h"
#include "widgets/choice_dropdown.h"
#include "widgets/filled_shapes.h"
#include "widgets/network_image.h"
#include "widgets/paint_cache.h"
#include "widgets/pricing/pricing_widgets.h"
#include "widgets/text_item.h"
#include "widgets/text_label.h"
#include "widgets/themed_text.h"
#include "widgets/toggles.h"
#include "widgets/wrapping_label.h"

using namespace brivanta;
using namespace brivanta::screens;
using theme::IconMap::iconNameToData;
using widgets::TextItem;

namespace {

// Saved for a look: build/screenshots/workspace_settings_<what>_<row of the table>.png.
void save(QWidget* w, const QString& what) {
  // Runs of anything but small letters become one underscore, so the row "light, reader, narrow"
  // ends its file name in "light_reader_narrow". The rows of one table must still differ after
  // this, or one picture overwrites another.
  QString tag = QString::fromLatin1(QTest::currentDataTag());
  tag.replace(QRegularExpression("[^a-z]+"), "_");
  // QVERIFY here leaves just this helper: a picture that can't be written marks the test as
  // failed, but the caller goes on. Saving doesn't create the directory, so it has to exist
  // beforehand.
  QVERIFY(w->grab().save(QStringLiteral(BRIVANTA_SCREENSHOT_DIR "/workspace_settings_") + what + "_" + tag + ".png"));
}

// What the paint cache keeps must draw as drawing afresh does.
void drawsAsFresh(QWidget* w) {
  // Grabbed with the cache on, after the caller has already painted the widget, so this picture
  // can come from what was kept then.
  const QImage cached = w->grab().toImage();
  widgets::setPaintCacheEnabled(false);
  const QImage fresh = w->grab().toImage();
  // Switched back on before the comparison, since a failing QCOMPARE returns at once and would
  // leave the cache off for the tests that follow.
  widgets::setPaintCacheEnabled(true);
  QCOMPARE(cached, fresh);
}

// An outlined box that also paints the text items of its layout: how a row or card was built
// from widgets before the lists painted them.
class TextBox : public OutlineBox {
 public:
  using OutlineBox::OutlineBox;
  // Registers the item for painting and hands it back, so the call can sit inside addItem(). The
  // font is resolved here, once, from the box's font at this moment, so the box must already have
  // its parent. The item must also go into a layout of this box: that gives it its place and its
  // owner.
  TextItem* drawn(TextItem* item) {
    item->resolveFont(font());
    m_items.append(item);
    return item;
  }

 protected:
  // The outline goes down first and the items over it. The painter starts with the palette's text
  // colour because text() passes an invalid colour for names and plain lines.
  void paintEvent(QPaintEvent* event) override {
    OutlineBox::paintEvent(event);
    QPainter painter(this);
    painter.setPen(palette().color(QPalette::WindowText));
    widgets::paintTextItems(painter, m_items);
  }

 private:
  QList<TextItem*> m_items;  // owned by the layout
};

// Makes an item and registers it with the box, but places it nowhere: the caller has to add the
// result to one of the box's layouts, or nothing owns it.
TextItem* text(TextBox* box, const QString& s, int size, int weight, const QColor& colour = QColor()) {
  return box->drawn(new TextItem(s, pricing::labelFont(size, weight), colour));
}

// Edit comes before delete, both with the same size argument. The delete colour is a parameter
// because fee rows take it from the theme's scheme while header cards use a fixed colour.
void addButtons(QBoxLayout* layout, QWidget* parent, const QColor& deleteColour) {
  layout->addWidget(new widgets::IconButton(theme::icons::kEdit, parent, 18));
  auto* del = new widgets::IconButton(theme::icons::kDelete, parent, 18);
  del->setColor(deleteColour);
  layout->addWidget(del);
}

// Fee rows built from widgets, in `box`.
void widgetFeeRows(QWidget* box, const QList<WorkspaceFee>& fees, bool editing, const theme::ColorScheme& s) {
  // Margins and spacing are zeroed because a layout otherwise takes them from the style, and the
  // list's height must match the sum of the rows exactly.
  auto* rows = new QVBoxLayout(box);
  rows->setContentsMargins(0, 0, 0, 0);
  rows->setSpacing(0);
  for (int i = 0; i < fees.size(); ++i) {
    auto* row = new TextBox(box);
    auto* col = new QVBoxLayout(row);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(0);
    // The rule is part of the row below it, outside the padded line, so it runs the full width and
    // row 0 is shorter than the others by its height.
    if (i > 0) col->addItem(row->drawn(widgets::ruleItem(s.outlineVariant)));
    auto* h = new QHBoxLayout;
    h->setContentsMargins(8, 8, 8, 8);
    h->setSpacing(12);
    col->addLayout(h);
    // A 32 by 32 box with corner radius 16 is a full circle, centred on "R$" for a fixed fee and
    // "%" for the rest.
    h->addItem(row->drawn((new TextItem(fees[i].feeType == FeeType::fixo ? "R$" : "%", pricing::labelFont(12, 700),
                                        s.onPrimaryContainer, Qt::AlignCenter))
                              ->fixedSize(32, 32)
                              ->filled(s.primaryContainer, 16)));
    auto* texts = new QVBoxLayout;
    texts->setSpacing(0);
    texts->addItem(text(row, fees[i].name, 14, 600));
    texts->addItem(text(row, feeSubtitle(fees[i]), 12, 400, s.onSurfaceVariant));
    // The stretch gives the texts the spare width, which keeps the buttons at the right edge and,
    // without buttons, lets the texts run up to the padding.
    h->addLayout(texts, 1);
    if (editing) addButtons(h, row, s.error);
    rows->addWidget(row);
  }
}

// A header card built from widgets.
QWidget* widgetHeaderCard(const CompanyProfile& p, bool editing, const theme::ColorScheme& s, QWidget* parent) {
  // Builds the card from top to bottom: picture, names and star, then the detail lines, then the
  // actions. The caller gets a card owned by `parent` and still has to place it.
  auto* card = new TextBox(parent);
  // The default header has a thicker outline, 2 against 1, while the layout margins set below are
  // the same for both.
  card->setOutline(p.isDefault ? s.primary : s.outline, p.isDefault ? 2 : 1);
  auto* col = new QVBoxLayout(card);
  col->setContentsMargins(14, 12, 14, 8);
  col->setSpacing(6);
  auto* top = new QHBoxLayout;
  top->addWidget(new widgets::NetworkImage(40, widgets::NetworkImage::Shape::Circle, theme::icons::kPerson, card), 0,
                 Qt::AlignTop);
  auto* names = new QVBoxLayout;
  names->setSpacing(2);
  // Ignoring the width keeps a long name from widening the card beyond its tile. The fallback
  // covers an absent name, not an empty one: the second sample has none and shows "Sem Nome".
  names->addItem(text(card, p.headerName.value_or("Sem Nome"), 14, 700)->ignoringWidth());
  names->addItem(text(card, p.companyName.value_or(""), 11, 400, s.onSurfaceVariant)->ignoringWidth()->eliding());
  // Left alignment keeps the chip at its own width instead of stretching it over the column.
  if (p.isDefault)
    names->addWidget(pricing::makeChip("PADRÃO", card, 10, 700, s.onPrimary, s.primary, 6, QMargins(6, 1, 6, 1)), 0,
                     Qt::AlignLeft);
  top->addLayout(names, 1);
  if (editing) {
    auto* star = new widgets::IconButton(iconNameToData("star"), card, 20);
    // The default header can't be made default again, so its star is disabled, yet it takes the
    // primary colour to show the state.
    star->setEnabled(!p.isDefault);
    if (p.isDefault) star->setColor(s.primary);
    top->addWidget(star, 0, Qt::AlignTop);
  }
  col->addLayout(top);
  // Adds one detail line, a glyph and its text, at the current end of the column, so the order of
  // the calls is the order on the card.
  auto info = [&](const QString& icon, const QString& line) {
    auto* h = new QHBoxLayout;
    h->addItem(card->drawn(
        new TextItem(theme::iconText(iconNameToData(icon)), theme::iconFont(14), s.onSurfaceVariant, Qt::AlignCenter)));
    h->addItem(text(card, line, 12, 400)->ignoringWidth()->eliding());
    // addItem() takes no stretch factor, so it is set afterwards: item 1, the text, gets the spare
    // width and the glyph keeps its own.
    h->setStretch(1, 1);
    col->addLayout(h);
  };
  // Turns an absent value into an empty string, so absent and empty details alike add no line.
  const auto line = [](const std::optional<QString>& t) { return t.value_or(""); };
  if (!line(p.cnpj).isEmpty()) info("description", line(p.cnpj));
  // The city alone decides whether this line appears. The first sample gives "Recife - PE".
  if (!line(p.city).isEmpty()) info("location_on", line(p.city) + " - " + line(p.state));
  if (!line(p.email).isEmpty()) info("email", line(p.email));
  // Takes up the spare height, so the rule and the buttons sit at the bottom of the tile however
  // few detail lines the card has.
  col->addStretch(1);
  if (editing) {
    col->addItem(card->drawn(widgets::ruleItem(s.outlineVariant)));
    auto* actions = new QHBoxLayout;
    actions->addStretch(1);
    addButtons(actions, card, QColor::fromRgb(theme::kAuthErrorColor));
    col->addLayout(actions);
  }
  return card;
}

// The team's rows as they were built from widgets, in `box`: a row per member with a profile,
// a divider above each but the list's first.
void widgetMemberRows(QWidget* box, const QList<TeamMember>& members, const QString& userId, bool editing,
                      const theme::ColorScheme& s) {
  // The rows carry their own padding, so the column adds none; the dividers are widgets of their
  // own between the rows, unlike the rules inside the fee rows.
  auto* rows = new QVBoxLayout(box);
  rows->setContentsMargins(0, 0, 0, 0);
  rows->setSpacing(0);
  for (int i = 0; i < members.size(); ++i) {
    const TeamMember& m = members[i];
    // The test is on the index among all members, not among the visible ones. In the sample,
    // dividers go above "me", "a2" and "e"; "ghost" gets none, so there is no double line where it
    // is skipped.
    if (i > 0 && m.hasProfile) rows->addWidget(widgets::themedDivider(box));
    auto* row = new QWidget(box);
    rows->addWidget(row);
    // A member without a profile leaves an empty row of height 0, which adds nothing to the
    // picture. The painted list has no such row at all, so row numbers differ from member indexes
    // after it.
    if (!m.hasProfile) {
      row->setFixedHeight(0);
      continue;
    }
    const bool own = m.profileId == userId;
    const bool owner = m.role == "owner";
    auto* h = new QHBoxLayout(row);
    h->setContentsMargins(12, 10, 8, 10);
    h->setSpacing(12);
    auto* avatar = new widgets::NetworkImage(40, widgets::NetworkImage::Shape::Circle, theme::icons::kPerson, row);
    avatar->setUrl(m.avatarUrl);
    h->addWidget(avatar);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    auto* nameLine = new QHBoxLayout;
    const QString fullName = m.fullName.value_or("Usuário");
    auto* name = pricing::makeTextLabel(fullName, row, 14, 700);
    // With an ignored width the long name can't push the row beyond the fixed page width; the
    // label takes what the chip leaves.
    name->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    nameLine->addWidget(name, 1);
    if (own)
      nameLine->addWidget(
          pricing::makeChip("Você", row, 10, 600, s.onSecondaryContainer, s.secondaryContainer, 6, QMargins(6, 1, 6, 1)));
    texts->addLayout(nameLine);
    // An editor may change anyone's role but the own one and the owner's. The remaining rows show
    // the role as text.
    if (editing && !own && !owner) {
      auto* roles = new widgets::ChoiceDropdown(row);
      QFont font;
      // The font is set before the size hint is read further down, because the width of the
      // control is worked out from it.
      font.setPixelSize(13);
      font.setWeight(QFont::Bold);
      roles->setFont(font);
      roles->setTextColour(s.primary);
      roles->addChoice("Administrador", "admin");
      roles->addChoice("Funcionário", "employee");
      // Whatever isn't "admin" selects the second choice.
      roles->setCurrentIndex(m.role == "admin" ? 0 : 1);
      // Wide enough to show "Administrador" whole, as the list draws it.
      const int room = widgets::ChoiceDropdown::textRect(QRect(QPoint(0, 0), roles->sizeHint())).width();
      // Adds just what the text lacks: if it measured 100 and the room were 90, the control would
      // grow by 10. qMax keeps a text that fits from shrinking it.
      roles->setFixedWidth(roles->sizeHint().width() +
                           qMax(0, QFontMetrics(roles->font()).horizontalAdvance("Administrador") - room));
      texts->addWidget(roles, 0, Qt::AlignLeft);
    } else {
      // The plain text stands for the owner, the reader's own row, and all rows when nothing can
      // be edited; the owner's is set apart by the primary colour.
      auto* role = pricing::makeTextLabel(roleLabel(m.role), row, 13);
      pricing::setTextColour(role, owner ? s.primary : s.onSurfaceVariant);
      texts->addWidget(role);
    }
    h->addLayout(texts, 1);
    // Leaving doesn't depend on editing, so a reader has it too. Removing needs an editor and
    // someone else's row. The owner's row falls through both conditions and gets no button.
    if (own && !owner) {
      auto* leave = new widgets::IconButton(theme::icons::kLogout, row, 20);
      leave->setColor(QColor::fromRgb(theme::kLeaveColor));
      h->addWidget(leave);
    } else if (editing && !own && !owner) {
      auto* remove = new widgets::IconButton(theme::icons::kDelete, row, 20);
      remove->setColor(QColor::fromRgb(theme::kAuthErrorColor));
      h->addWidget(remove);
    }
  }
}

// An empty name leaves fullName unset, which is how the samples reach the "Usuário" fallback.
TeamMember member(const QString& id, const QString& role, const QString& name, bool profile = true) {
  TeamMember m;
  m.profileId = id;
  m.role = role;
  m.hasProfile = profile;
  if (!name.isEmpty()) m.fullName = name;
  return m;
}

// The owner, the reader ("me", an admin), one member without a profile, another admin with a
// long name, an employee without a name.
QList<TeamMember> sampleMembers() {
  return {member("o", "owner", "Ana Proprietária"), member("me", "admin", "Bruno Leitor"),
          member("ghost", "employee", "", false),
          member("a2", "admin", "Carolina de Albuquerque Cavalcanti Wanderley e Souza Leão"),
          member("e", "employee", "")};
}

// The cost strategy cards as they were built from widgets, one under the other in `box`.
void widgetStrategyCards(QWidget* box, const QString& chosen, bool editing, const theme::ColorScheme& s) {
  // The spacing comes from the list's own constant, so the two can't drift apart when it changes.
  auto* cards = new QVBoxLayout(box);
  cards->setContentsMargins(0, 0, 0, 0);
  cards->setSpacing(StrategyList::kSpacing);
  // Matched to the strategies by position, so this must hold an icon for each entry of
  // costStrategies(), in the same order; the loop below indexes it unchecked.
  const char* icons[] = {"attach_money", "sell", "edit"};
  const QStringList& strategies = WorkspaceSettingsService::costStrategies();
  for (int i = 0; i < strategies.size(); ++i) {
    const bool selected = strategies[i] == chosen;
    auto* card = new OutlineBox(box);
    // The chosen card differs in outline, radio, icon and title colour, all taken from the one
    // comparison above.
    card->setOutline(selected ? s.primary : s.outlineVariant, selected ? 2 : 1);
    auto* h = new QHBoxLayout(card);
    h->setContentsMargins(12, 12, 16, 12);
    h->setSpacing(12);
    auto* radio = new widgets::RadioButton(card);
    radio->setChecked(selected);
    radio->setEnabled(editing);
    h->addWidget(radio, 0, Qt::AlignTop);
    auto* icon = theme::decorativeIcon(iconNameToData(QString::fromLatin1(icons[i])), 28, card);
    pricing::setTextColour(icon, selected ? s.primary : s.onSurfaceVariant);
    h->addWidget(icon, 0, Qt::AlignTop);
    auto* texts = new QVBoxLayout;
    auto* titleRow = new QHBoxLayout;
    auto* title = pricing::makeTextLabel(StrategyList::title(strategies[i]), card, 15, 700);
    pricing::setTextColour(title, selected ? s.primary : s.onSurface);
    titleRow->addWidget(title);
    // The badge belongs to the first strategy, not to the chosen one. With "last_price" chosen the
    // badge and the checked radio are on different cards, so the comparison covers both states.
    if (i == 0)
      titleRow->addWidget(pricing::makeChip("PADRÃO", card, 10, 700, s.onSecondaryContainer, s.secondaryContainer, 6,
                                            QMargins(6, 1, 6, 1)));
    titleRow->addStretch(1);
    texts->addLayout(titleRow);
    // The description wraps, so the height of a card depends on its width; this is what the narrow
    // row of the strategy table exercises.
    auto* sub = new widgets::WrappingLabel(StrategyList::description(strategies[i]), card);
    sub->setFont(pricing::labelFont(12));
    pricing::setTextColour(sub, s.onSurfaceVariant);
    texts->addWidget(sub);
    h->addLayout(texts, 1);
    cards->addWidget(card);
  }
}

// The ids equal the row numbers, so a recorded "edit 2" in the keyboard test names both the fee
// and the row it came from.
QList<WorkspaceFee> sampleFees() {
  QList<WorkspaceFee> fees;
  for (int i = 0; i < 3; ++i) {
    WorkspaceFee fee;
    fee.id = QString::number(i);
    fee.name = i == 1 ? "Taxa de cartão de crédito parcelado" : "ISS";
    // Gives 2.5 percent for row 0, 350 cents for row 1 (250 + 100 * 1) and 4.5 percent for row 2,
    // so both kinds of fee are painted.
    if (i % 2) fee.setFixed(money::Money::fromCents(250 + 100 * i));
    else fee.setPercent(2.5 + i);
    fees.append(fee);
  }
  return fees;
}

// Covers the cases of a card: one with all details and the default mark, one without a header name
// and with the city as its sole detail, and one in between.
QList<CompanyProfile> sampleHeaders() {
  CompanyProfile first;
  first.id = "a";
  first.headerName = "Matriz Centro";
  first.companyName = "Oficina Aurora Comércio e Serviços Automotivos Ltda";
  first.cnpj = "12.ABC.345/01DE-35";
  first.city = "Recife";
  first.state = "PE";
  first.email = "contato@aurora.example";
  first.isDefault = true;
  CompanyProfile second;
  second.id = "b";
  second.companyName = "Aurora Filial";
  second.city = "Olinda";
  second.state = "PE";
  // Copied before its own fields are set, so it keeps the company name and city of the second but
  // not its id.
  CompanyProfile third = second;
  third.id = "c";
  third.headerName = "Loja Norte";
  third.cnpj = "11.222.333/0001-81";
  return {first, second, third};
}

// One over the other on a themed page, at one width, drawn with the page's background.
struct Compared {
  // Owns both widgets once they are reparented to it, which is why the tests create them with
  // plain new and delete nothing. Construct it before filling them: TextBox::drawn() reads the
  // font at once, and a child inherits it from its page.
  QWidget page;
  Compared(bool dark, QWidget* reference, QWidget* painted, int width) {
    page.setAutoFillBackground(true);
    theme::AppTheme::applyTo(&page, theme::AppTheme::of(dark), true);
    auto* box = new QVBoxLayout(&page);
    box->setContentsMargins(10, 10, 10, 10);
    for (QWidget* w : {reference, painted}) {
      w->setParent(&page);
      w->setFixedWidth(width);
      box->addWidget(w);
    }
    // Takes the spare height of the page, so neither widget is stretched beyond the height it asks
    // for.
    box->addStretch(1);
    // The extra 20 is the two side margins of 10: a width of 900 makes a page of 920. The height
    // leaves room for both widgets, one above the other.
    page.resize(width + 20, 1400);
  }
  // Shown once both are filled, so each lays out as it would on the screen.
  bool show() {
    page.show();
    // False when the window isn't shown in time, so the tests wrap the call in QVERIFY rather than
    // grab widgets that were not laid out.
    return QTest::qWaitForWindowExposed(&page);
  }
};

}  // namespace

// QtTest runs the private slots: a test with a matching "_data" slot runs once per row of that
// table, and a slot ending in "_data" is not run as a test itself. The "look" tests build a
// reference from widgets and compare pictures; the keyboard tests send real key and mouse events
// and compare the recorded signals as one ordered list, so a request too many fails like a missing
// one.
class WorkspaceSettingsListsTest : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase() {
    // A failure here makes QtTest skip all the tests, as text and icons drawn in fallback fonts
    // would say nothing about the real look.
    QVERIFY(!theme::registerApplicationFonts(QDir(QStringLiteral(BRIVANTA_SOURCE_DIR)).filePath("assets")).isEmpty());
  }

  // The table shared by the "look" tests; each one's own "_data" slot calls it. It pairs both
  // themes with editing and reading, at different widths.
  void looks_data() {
    QTest::addColumn<bool>("dark");
    QTest::addColumn<bool>("editing");
    QTest::addColumn<int>("width");
    QTest::newRow("light, editor") << false << true << 900;
    QTest::newRow("dark, editor") << true << true << 900;
    QTest::newRow("light, reader, narrow") << false << false << 500;
    QTest::newRow("dark, reader") << true << false << 1184;
  }

  void feesLookAsTheirWidgets_data() { looks_data(); }
  void feesLookAsTheirWidgets() {
    QFETCH(bool, dark);
    QFETCH(bool, editing);
    QFETCH(int, width);
    const theme::ColorScheme& s = theme::AppTheme::of(dark).scheme;
    auto* reference = new QWidget;
    auto* list = new FeeList;
    Compared page(dark, reference, list, width);
    // Both sides get equal data and the same colour scheme, so a difference in the pictures can
    // come just from how they are drawn.
    widgetFeeRows(reference, sampleFees(), editing, s);
    list->setFees(sampleFees(), editing, s);
    QVERIFY(page.show());
    // Retried while events are processed, since the list may settle its height after the window is
    // shown. The heights come first because pictures of different sizes can't be equal.
    QTRY_COMPARE(list->height(), reference->height());
    // Guards against two empty widgets matching. Three rows of at least 48 (the 32 disc plus 8
    // above and below) make 144 or more.
    QVERIFY(list->height() > 100);
    QCOMPARE(list->grab().toImage(), reference->grab().toImage());
    save(list, "fee_list");
    drawsAsFresh(list);
  }

  // The tab hands its lists over on every change of its state: the same rows stay as they are
  // (their accessible children and the keyboard's row with them), any change shows.
  void rowsFollowOnlyChanges() {
    const theme::ColorScheme& s = theme::AppTheme::of(false).scheme;
    FeeList list;
    list.resize(600, 200);
    QList<WorkspaceFee> fees = sampleFees();
    list.setFees(fees, true, s);
    // Row 2 is made current so that a rebuild of the rows, which would lose it, shows up below.
    list.setCurrentIndex(list.model()->index(2, 0));
    // Kept across the next call: the same pointer, still valid, proves that equal fees left the
    // rows in place.
    QAccessibleInterface* row = QAccessible::queryAccessibleInterface(&list)->child(1);
    QVERIFY(row);
    list.setFees(fees, true, s);
    QVERIFY(row->isValid());
    QCOMPARE(QAccessible::queryAccessibleInterface(&list)->child(1), row);
    QCOMPARE(list.currentIndex().row(), 2);
    fees[1].name = "Taxa de entrega";
    // One changed name has to reach the accessible row without moving the current one, so the
    // change can't be handled by starting over from row 0.
    list.setFees(fees, true, s);
    QCOMPARE(QAccessible::queryAccessibleInterface(&list)->child(1)->text(QAccessible::Name),
             QStringLiteral("Taxa de entrega"));
    QCOMPARE(list.currentIndex().row(), 2);
    list.setFees(fees, false, s);
    // Read-only takes away the actions of the row and of the list, and with them the reason to
    // stop at the list with Tab.
    QVERIFY(list.rowActions(1).isEmpty() && list.actions().isEmpty());
    QCOMPARE(list.focusPolicy(), Qt::NoFocus);
    fees.removeLast();
    list.setFees(fees, false, s);
    QCOMPARE(QAccessible::queryAccessibleInterface(&list)->childCount(), 2);

    HeaderGrid grid;
    grid.resize(900, 300);
    QList<CompanyProfile> headers = sampleHeaders();
    grid.setHeaders(headers, false, s);
    QVERIFY(grid.rowActions(0).isEmpty());
    grid.setHeaders(headers, true, s);
    QCOMPARE(grid.rowActions(0).size(), 3);
    // Moves the default from the first header to the second. The badge and the star have to swap
    // together: the star, action 0, is enabled exactly where the badge is not.
    headers[0].isDefault = false;
    headers[1].isDefault = true;
    grid.setHeaders(headers, true, s);
    QVERIFY(!grid.showsBadge(0) && grid.showsBadge(1));
    QVERIFY(grid.rowActions(0).value(0).enabled && !grid.rowActions(1).value(0).enabled);
  }

  // Rows and their actions are read by name, and the keyboard runs an action on its row: Tab
  // reaches the list, the arrows move the row, the action's key runs it there; a disabled one
  // (the default header's star) does nothing.
  void keyboardAndNames() {
    const theme::ColorScheme& s = theme::AppTheme::of(false).scheme;
    QWidget page;
    auto* box = new QVBoxLayout(&page);
    // Gives Tab a place to start from. Tab order follows creation, so the field, the list and the
    // grid must be created in this order.
    auto* before = new QLineEdit(&page);
    auto* list = new FeeList(&page);
    auto* grid = new HeaderGrid(&page);
    // The casts give the braces a single element type; the three pointer types differ, and the
    // list couldn't be deduced without them.
    for (QWidget* w : {static_cast<QWidget*>(before), static_cast<QWidget*>(list), static_cast<QWidget*>(grid)})
      box->addWidget(w);
    list->setFees(sampleFees(), true, s);
    grid->setHeaders(sampleHeaders(), true, s);
    page.resize(900, 900);
    page.show();
    // Waits for the window to be active, not just visible, because keyboard focus and shortcuts
    // depend on it.
    QVERIFY(QTest::qWaitForWindowActive(&page));

    QAccessibleInterface* rows = QAccessible::queryAccessibleInterface(list);
    QCOMPARE(rows->childCount(), 3);
    QCOMPARE(rows->child(1)->text(QAccessible::Name), QStringLiteral("Taxa de cartão de crédito parcelado"));
    QCOMPARE(rows->child(1)->text(QAccessible::Description), feeSubtitle(sampleFees()[1]));
    QCOMPARE(QAccessible::queryAccessibleInterface(grid)->child(0)->text(QAccessible::Name),
             QStringLiteral("Matriz Centro"));
    QStringList named;
    // toString() gives the portable form of a shortcut by default, so "Return" and "Del" don't
    // change with the system's language.
    for (QAction* a : list->actions()) named << a->text() + " " + a->shortcut().toString();
    QCOMPARE(named, QStringList({"Editar Return", "Excluir Del"}));
    named.clear();
    for (QAction* a : grid->actions()) named << a->text();
    QCOMPARE(named, QStringList({"Definir como Padrão", "Editar", "Excluir"}));

    QStringList asked;
    // The handlers just record. No fees or headers are set in reply, so the rows stay as they were
    // and the later steps can count on the same row numbers.
    QObject::connect(list, &FeeList::editRequested, [&](const WorkspaceFee& f) { asked << "edit " + f.id; });
    QObject::connect(list, &FeeList::deleteRequested, [&](const WorkspaceFee& f) { asked << "delete " + f.id; });
    QObject::connect(grid, &HeaderGrid::setDefaultRequested, [&](const QString& id) { asked << "default " + id; });
    before->setFocus();
    QTest::keyClick(before, Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), list);
    // Two steps down end on row 2, where Return asks to edit; one step up, Delete asks to remove
    // row 1. The next Tab must leave the list, not move to another row.
    QTest::keyClick(list, Qt::Key_Down);
    QTest::keyClick(list, Qt::Key_Down);
    QTest::keyClick(list, Qt::Key_Return);
    QTest::keyClick(list, Qt::Key_Up);
    QTest::keyClick(list, Qt::Key_Delete);
    QTest::keyClick(list, Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), grid);
    QTest::keyClick(grid, Qt::Key_D, Qt::ControlModifier);  // the default already
    QTest::keyClick(grid, Qt::Key_Right);
    QTest::keyClick(grid, Qt::Key_D, Qt::ControlModifier);
    // The first Ctrl+D, on the default header, is missing here; the second, after Right, gives
    // "default b".
    QCOMPARE(asked, QStringList({"edit 2", "delete 1", "default b"}));

    // A click runs only an enabled button.
    asked.clear();
    // Sent to the viewport, since that is the child that receives an item view's mouse events and
    // whose coordinates actionRect() uses. Header "a" is still the default, so this click must
    // leave no trace.
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, grid->actionRect(0, "defaultButton").center());
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, grid->actionRect(2, "defaultButton").center());
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->actionRect(0, "deleteFee").center());
    QCOMPARE(asked, QStringList({"default c", "delete 0"}));
  }

  void membersLookAsTheirWidgets_data() { looks_data(); }
  void membersLookAsTheirWidgets() {
    QFETCH(bool, dark);
    QFETCH(bool, editing);
    QFETCH(int, width);
    const theme::ColorScheme& s = theme::AppTheme::of(dark).scheme;
    auto* reference = new QWidget;
    auto* list = new MemberList;
    Compared page(dark, reference, list, width);
    // "me" is an admin in the sample, so one picture holds an owner's row, the reader's own and
    // those of others.
    widgetMemberRows(reference, sampleMembers(), "me", editing, s);
    list->setMembers(sampleMembers(), "me", editing, s);
    QVERIFY(page.show());
    QTRY_COMPARE(list->height(), reference->height());
    // Five members go in and four rows come out, as the one without a profile is dropped.
    QCOMPARE(list->rowCount(), 4);
    // Both pictures are saved before the comparison, which leaves the test on a mismatch: they are
    // then there to look at side by side.
    save(list, "member_list");
    save(reference, "member_rows");
    QCOMPARE(list->grab().toImage(), reference->grab().toImage());
  }

  // Each row is read by the member's name with the role as its description; the keyboard opens
  // the role choices of the current row (Enter or Space) and picks one, Delete removes another
  // member or leaves from the reader's own row; the owner's row has nothing to do. A reader
  // reaches only the leave of the own row.
  void memberKeyboardAndNames() {
    const theme::ColorScheme& s = theme::AppTheme::of(false).scheme;
    QWidget page;
    auto* box = new QVBoxLayout(&page);
    auto* before = new QLineEdit(&page);
    auto* list = new MemberList(&page);
    box->addWidget(before);
    box->addWidget(list);
    box->addStretch(1);
    list->setMembers(sampleMembers(), "me", true, s);
    page.resize(700, 500);
    page.show();
    QVERIFY(QTest::qWaitForWindowActive(&page));

    QAccessibleInterface* rows = QAccessible::queryAccessibleInterface(list);
    QCOMPARE(rows->childCount(), 4);
    QStringList read;
    for (int i = 0; i < rows->childCount(); ++i)
      read << rows->child(i)->text(QAccessible::Name) + ": " + rows->child(i)->text(QAccessible::Description);
    // These are the row numbers used from here on: 0 the owner, 1 the reader, 2 "a2", 3 "e". The
    // member without a profile has no number.
    QCOMPARE(read, QStringList({"Ana Proprietária: Dono", "Bruno Leitor: Administrador",
                                "Carolina de Albuquerque Cavalcanti Wanderley e Souza Leão: Administrador",
                                "Usuário: Funcionário"}));
    QStringList named;
    for (QAction* a : list->actions()) named << a->text() + " " + a->shortcut().toString();
    // Two actions share Del, so the current row has to decide which one runs: leaving on row 1,
    // removing on row 3, and neither on the owner's.
    QCOMPARE(named, QStringList({"Alterar cargo Return", "Remover Usuário Del", "Sair do Workspace Del"}));
    QVERIFY(!list->choosesRole(0) && !list->choosesRole(1) && list->choosesRole(2) && list->choosesRole(3));

    QStringList asked;
    // Records the old role along with the new one. Nothing is written back to the list, so it
    // keeps the members it was given.
    QObject::connect(list, &MemberList::roleChangeRequested, [&](const QString& id, const QString& from,
                                                                 const QString& to) { asked << id + " " + from + ">" + to; });
    QObject::connect(list, &MemberList::removeRequested, [&](const QString& id) { asked << "remove " + id; });
    QObject::connect(list, &MemberList::leaveRequested, [&] { asked << "leave"; });
    before->setFocus();
    QTest::keyClick(before, Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), list);
    QCOMPARE(list->currentIndex().row(), 0);
    // The owner's row: no choices, no removal.
    QTest::keyClick(list, Qt::Key_Return);
    QTest::keyClick(list, Qt::Key_Delete);
    QVERIFY(!list->roleMenu());
    QTest::keyClick(list, Qt::Key_Down);
    QTest::keyClick(list, Qt::Key_Delete);  // the own row: leaves
    QTest::keyClick(list, Qt::Key_Down);
    QTest::keyClick(list, Qt::Key_Return);
    // Retried because the menu may open after the key event. roleMenu() is null while no menu is
    // open, hence the check before isVisible().
    QTRY_VERIFY(list->roleMenu() && list->roleMenu()->isVisible());
    QMenu* menu = list->roleMenu();
    // The menu opens on the member's present role, so one step down from "Administrador" reaches
    // "Funcionário" and Return yields "a2 admin>employee".
    QCOMPARE(menu->activeAction()->text(), QStringLiteral("Administrador"));
    QTest::keyClick(menu, Qt::Key_Down);
    QTest::keyClick(menu, Qt::Key_Return);
    QTRY_VERIFY(!list->roleMenu());
    // The list shows the pick although setMembers() has not been called again, and the accessible
    // description follows it.
    QCOMPARE(list->roleText(2), QStringLiteral("Funcionário"));  // shown at once
    QCOMPARE(rows->child(2)->text(QAccessible::Description), QStringLiteral("Funcionário"));
    QTest::keyClick(list, Qt::Key_Down);
    QTest::keyClick(list, Qt::Key_Space);
    QTRY_VERIFY(list->roleMenu() && list->roleMenu()->isVisible());
    QCOMPARE(list->roleMenu()->activeAction()->text(), QStringLiteral("Funcionário"));
    // Closing with Escape asks for nothing: the recorded list below has no entry for it.
    QTest::keyClick(list->roleMenu(), Qt::Key_Escape);
    QTRY_VERIFY(!list->roleMenu());
    // The off-screen platform leaves no window active once a popup closes.
    page.activateWindow();
    // The next key needs the list focused again, and the focus returns some time after the window
    // is activated.
    QTRY_COMPARE(QApplication::focusWidget(), list);
    QTest::keyClick(list, Qt::Key_Delete);
    QCOMPARE(asked, QStringList({"leave", "a2 admin>employee", "remove e"}));

    // The mouse: the drop-down opens under itself at its width, the buttons act on their row.
    asked.clear();
    const QRect control = list->actionRect(3, "roleDropdown");
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, control.center());
    QTRY_VERIFY(list->roleMenu() && list->roleMenu()->isVisible());
    // QRect::bottomLeft() is the last row inside the rectangle, so one more pixel puts the menu
    // right below: a control from 10 with height 30 ends at 39 and the menu starts at 40.
    QCOMPARE(list->roleMenu()->pos(), list->viewport()->mapToGlobal(control.bottomLeft() + QPoint(0, 1)));
    QVERIFY(list->roleMenu()->width() >= control.width());
    list->roleMenu()->actions().value(0)->trigger();
    // Triggering an action from code doesn't close its menu, as a click would, so it is closed by
    // hand.
    list->roleMenu()->close();
    QTRY_VERIFY(!list->roleMenu());
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->actionRect(2, "removeButton").center());
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->actionRect(1, "leaveButton").center());
    QCOMPARE(asked, QStringList({"e employee>admin", "remove a2", "leave"}));

    // A reader: role texts, and only the leave.
    list->setMembers(sampleMembers(), "me", false, s);
    // A null rectangle stands for a control the row doesn't have.
    QVERIFY(!list->choosesRole(2) && list->actionRect(2, "roleDropdown").isNull());
    named.clear();
    for (QAction* a : list->actions()) named << a->text();
    QCOMPARE(named, QStringList({"Sair do Workspace"}));
    // Tab still stops here because one action is left, the leave of the own row.
    QCOMPARE(list->focusPolicy(), Qt::TabFocus);
    // An owner reading alone has nothing to do: Tab passes the list by.
    list->setMembers({member("o", "owner", "Ana")}, "o", false, s);
    QCOMPARE(list->focusPolicy(), Qt::NoFocus);
  }

  void strategiesLookAsTheirWidgets_data() {
    // Called first because it adds the columns, which must exist before the row below can be
    // filled.
    looks_data();
    QTest::newRow("light, editor, narrow") << false << true << 420;
  }
  void strategiesLookAsTheirWidgets() {
    QFETCH(bool, dark);
    QFETCH(bool, editing);
    QFETCH(int, width);
    const theme::ColorScheme& s = theme::AppTheme::of(dark).scheme;
    auto* reference = new QWidget;
    auto* list = new StrategyList;
    Compared page(dark, reference, list, width);
    // "last_price" is the middle card, so the picture has unchosen cards on both sides of the
    // chosen one.
    widgetStrategyCards(reference, "last_price", editing, s);
    list->setStrategies(WorkspaceSettingsService::costStrategies(), "last_price", editing, s);
    QVERIFY(page.show());
    QTRY_COMPARE(list->height(), reference->height());
    // Checked apart from the actual height: this is what a layout asks for when the text wraps,
    // and a wrong answer would leave a gap or cut off a card.
    QCOMPARE(list->heightForWidth(width), reference->heightForWidth(width));
    save(list, "strategy_list");
    save(reference, "strategy_cards");
    QCOMPARE(list->grab().toImage(), reference->grab().toImage());
  }

  // Each card is read by its title and what it does, the chosen one checked; an editor chooses
  // with a click anywhere on a card, or moves with the arrows and chooses with Space or Enter;
  // Tab lands on the chosen card. A reader's cards take neither the keyboard nor clicks.
  void strategyKeyboardAndNames() {
    const theme::ColorScheme& s = theme::AppTheme::of(false).scheme;
    const QStringList& strategies = WorkspaceSettingsService::costStrategies();
    QWidget page;
    auto* box = new QVBoxLayout(&page);
    auto* before = new QLineEdit(&page);
    auto* list = new StrategyList(&page);
    box->addWidget(before);
    box->addWidget(list);
    box->addStretch(1);
    list->setStrategies(strategies, "last_price", true, s);
    page.resize(800, 700);
    page.show();
    QVERIFY(QTest::qWaitForWindowActive(&page));

    QAccessibleInterface* cards = QAccessible::queryAccessibleInterface(list);
    QCOMPARE(cards->childCount(), 3);
    for (int i = 0; i < 3; ++i) {
      QAccessibleInterface* card = cards->child(i);
      QCOMPARE(card->text(QAccessible::Name), StrategyList::title(strategies[i]));
      QCOMPARE(card->text(QAccessible::Description), StrategyList::description(strategies[i]));
      // The checked state is the only place where a screen reader can learn the choice; row 1 is
      // "last_price".
      QCOMPARE(card->state().checked, i == 1);
    }
    QCOMPARE(StrategyList::title("weighted_average"), QStringLiteral("Custo Médio Ponderado"));

    QStringList chosen;
    QObject::connect(list, &StrategyList::chooseRequested, [&](const QString& value) {
      chosen << value;
      // Hands the choice back to the list, as it doesn't count as made until it is set. This runs
      // while the signal is still being emitted, so the list has to cope with new data at that
      // point.
      list->setStrategies(strategies, value, true, s);
    });
    before->setFocus();
    QTest::keyClick(before, Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), list);
    // Focus enters at the chosen card, row 1, not at the top.
    QCOMPARE(list->currentIndex().row(), 1);
    // As in a group of radio buttons, an arrow chooses the card it moves to; Space and Enter
    // choose the current one; an arrow past the last card chooses nothing.
    QTest::keyClick(list, Qt::Key_Down);
    QCOMPARE(chosen, QStringList({"manual"}));
    QCOMPARE(cards->child(2)->state().checked, true);
    QCOMPARE(cards->child(1)->state().checked, false);
    // Already on the last card: the arrow moves nowhere, and the count stays at 1.
    QTest::keyClick(list, Qt::Key_Down);
    QCOMPARE(chosen.size(), 1);
    QTest::keyClick(list, Qt::Key_Space);
    QTest::keyClick(list, Qt::Key_Up);
    QTest::keyClick(list, Qt::Key_Up);
    QTest::keyClick(list, Qt::Key_Return);
    QCOMPARE(list->currentIndex().row(), 0);
    // In order: Down, Space, Up, Up, Return. Space and Return repeat the value just chosen, so
    // choosing the current card again is reported too, while the Down at the end added nothing.
    QCOMPARE(chosen, QStringList({"manual", "manual", "last_price", "weighted_average", "weighted_average"}));
    chosen.clear();
    // A click anywhere on a card, its description included; none between the cards.
    const QRect third = list->visualRect(list->model()->index(2, 0));
    // Close to the lower right corner, far from the radio and the title.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, QPoint(third.right() - 20, third.bottom() - 10));
    const QRect first = list->visualRect(list->model()->index(0, 0));
    // The row's rectangle includes the spacing below its card, so 4 above its bottom is in the gap
    // and chooses nothing. The next click is higher by the spacing and 2 more, which puts it just
    // inside the card.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, QPoint(first.center().x(), first.bottom() - 4));
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
                      QPoint(first.center().x(), first.bottom() - StrategyList::kSpacing - 6));
    QCOMPARE(chosen, QStringList({"manual", "weighted_average"}));
    QCOMPARE(list->chosenRow(), 0);

    // The same card stays checked for a reader, but Tab passes by and the click below must not add
    // to the two values recorded so far.
    list->setStrategies(strategies, "manual", false, s);
    QCOMPARE(list->focusPolicy(), Qt::NoFocus);
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, first.center());
    QCOMPARE(chosen.size(), 2);
    QCOMPARE(cards->child(2)->state().checked, true);
  }

  void headersLookAsTheirWidgets_data() { looks_data(); }
  void headersLookAsTheirWidgets() {
    QFETCH(bool, dark);
    QFETCH(bool, editing);
    QFETCH(int, width);
    const theme::ColorScheme& s = theme::AppTheme::of(dark).scheme;
    // Takes its tile sizes from the grid under test, so both break into columns by the same
    // numbers.
    auto* tiles = new TileGrid(HeaderGrid::kMaxCardWidth, HeaderGrid::kCardHeight, HeaderGrid::kSpacing);
    auto* grid = new HeaderGrid;
    Compared page(dark, tiles, grid, width);
    // Done after the page has adopted the tiles, so that the cards inherit its font while their
    // text items are made.
    for (const CompanyProfile& p : sampleHeaders()) tiles->addTile(widgetHeaderCard(p, editing, s, tiles));
    grid->setHeaders(sampleHeaders(), editing, s);
    QVERIFY(page.show());
    QTRY_COMPARE(grid->height(), tiles->height());
    // At least one card tall, so two empty grids can't pass as equal.
    QVERIFY(grid->height() >= HeaderGrid::kCardHeight);
    QCOMPARE(grid->heightForWidth(width), tiles->heightForWidth(width));
    save(grid, "header_grid");
    QCOMPARE(grid->grab().toImage(), tiles->grab().toImage());
  }

  // The logo's edit pencil shows over the logo, a picture or the placeholder alike: its badge's
  // fill is what the window shows there, and it goes with the editing.
  void logoPencilOverItsPicture_data() {
    // The two columns are independent: the pencil has to show over a picture as well as over the
    // placeholder, and in the dark theme.
    QTest::addColumn<bool>("dark");
    QTest::addColumn<bool>("picture");
    QTest::newRow("light, placeholder") << false << false;
    QTest::newRow("light, picture") << false << true;
    QTest::newRow("dark, picture") << true << true;
  }
  void logoPencilOverItsPicture() {
    QFETCH(bool, dark);
    QFETCH(bool, picture);
    QWidget page;
    page.setAutoFillBackground(true);
    theme::AppTheme::applyTo(&page, theme::AppTheme::of(dark), true);
    auto* logo = new LogoPicker(96, true, &page);
    logo->move(10, 10);
    if (picture) {
      // One flat colour, so the point looked at below has the same picture behind it wherever the
      // image is cropped or scaled.
      QImage image(200, 200, QImage::Format_RGB32);
      image.fill(QColor::fromRgb(0x3366AA));
      logo->setImage(image);
    }
    page.resize(120, 120);
    page.show();
    QVERIFY(QTest::qWaitForWindowExposed(&page));
    const theme::ColorScheme& s = theme::AppTheme::of(dark).scheme;
    // A point of the badge's ring, away from the pencil glyph in its middle.
    const int d = qRound(96 * 0.32);
    // 96 * 0.32 is 30.72, so d is 31 and the point lies 15 left of and 4 above the corner. For a
    // picker 96 square at (10, 10) the corner is (105, 105) and the point (90, 101).
    const QPoint ring = logo->geometry().bottomRight() - QPoint(d / 2, 4);
    // The page is grabbed rather than the picker, so that the pixel is what ends up on top once
    // all is drawn. name() compares the colour without its alpha.
    QCOMPARE(QColor(page.grab().toImage().pixel(ring)).name(), s.primary.name());
    // The same point must lose the badge's colour, which also proves that the first check didn't
    // just hit a picture of that colour.
    logo->setEditable(false);
    QVERIFY(QColor(page.grab().toImage().pixel(ring)).name() != s.primary.name());
  }
};

// Makes the application object and runs the slots above. The class is declared in a .cpp file, so
// its generated meta-object code has to be included at the end.
QTEST_MAIN(WorkspaceSettingsListsTest)
#include "lists_test.moc"
