/*
 * Builds the ledger screen with its wide and narrow header and cards side by side, and shows one
 * set by the screen's own width. The data lives in TransactionsScreenState: widgets call into it,
 * it answers by signals, and the sync methods copy its values into the widgets. The table and the
 * card list share one LedgerModel, and the painted row buttons, the keyboard and the row menu all
 * end in onRowAction. Dialogs and sheets answer long after the click that opened them, so their
 * handlers hold the screen by QPointer. The constructor has to build the widgets before it runs
 * the sync methods, which use them unchecked, and it loads the data last.
 */
#include "screens/transactions/transactions_screen.h"

#include <algorithm>

#include <QAbstractButton>
#include <QEasingCurve>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QPointer>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedWidget>
#include <QTableView>
#include <QToolTip>
#include <QVBoxLayout>
#include <QVariantAnimation>

#include "screens/transactions/ledger_list.h"
#include "screens/transactions/workspace_history_widget.h"
#include "services/app_services.h"
#include "services/backend/app_error.h"
#include "services/backend/error_text.h"
#include "services/backend/realtime_refresh_mixin.h"
#include "services/finance/finance_service.h"
#include "services/finance/finance_store.h"
#include "services/records/records_gateway.h"
#include "theme/app_icons.h"
#include "theme/app_theme.h"
#include "theme/icon_map.h"
#include "theme/legible_pairs.h"
#include "theme/luminance.h"
#include "utils/money.h"
#include "widgets/accessibility.h"
#include "widgets/app_button.h"
#include "widgets/bottom_sheet.h"
#include "widgets/choice_dropdown.h"
#include "widgets/dialog_host.h"
#include "widgets/figure_label.h"
#include "widgets/finance/field_report_modal.h"
#include "widgets/flow_layout.h"
#include "widgets/input_field.h"
#include "widgets/load_status_view.h"
#include "widgets/number_field.h"
#include "widgets/outline_shapes.h"
#include "widgets/popup_menu.h"
#include "widgets/snack_bar.h"
#include "widgets/spinner.h"
#include "widgets/themed_text.h"
#include "widgets/time_picker.h"
#include "widgets/toggles.h"

namespace brivanta::screens {

using namespace Qt::StringLiterals;
using theme::AppTheme;
using theme::ThemeData;
using widgets::AppButton;
using widgets::AppDialog;
using widgets::IconButton;

namespace {

char32_t glyph(const char* name) { return theme::IconMap::iconNameToData(QString::fromLatin1(name)); }

// The pixel size replaces whatever size the style's font had. A fraction is cut off, not rounded,
// so 12.9 would give 12.
QFont pxFont(const theme::TextStyle& style, qreal px, int weight) {
  QFont f = style.font();
  f.setPixelSize(int(px));
  f.setWeight(QFont::Weight(weight));
  return f;
}

// Takes cents and splits three ways: the income colour above zero, the error colour below, and the
// plain text colour at exactly zero.
QColor balanceColour(qint64 cents, const ThemeData& theme) {
  if (cents > 0) return theme::legibleOn(QColor::fromRgba(kIncomeColor), theme);
  if (cents < 0) return theme.scheme.error;
  return theme.scheme.onSurface;
}

// A theme may leave tertiary unset. The fallback matters because TabCard reads an invalid colour
// as "faded text", which would make the pending lines look like the ordinary ones.
QColor pendingColour(const ThemeData& theme) {
  return theme.scheme.tertiary.isValid() ? theme.scheme.tertiary : theme.scheme.secondary;
}

// Shows a help text under the cursor for 4 s on a click, as well as on hover.
void showHelp(QWidget* owner, const QRect& area, const QString& text) {
  // The position is in global coordinates but the area stays in the owner's own: Qt hides the tip
  // once the cursor leaves that area, even before the 4000 ms are over.
  QToolTip::showText(owner->mapToGlobal(area.bottomLeft()), text, owner, area, 4000);
}

// The ledger's rows by keyboard: arrows move between rows, Enter edits the current one, the
// menu key (or Shift+F10) offers the actions its painted buttons give a mouse.
class LedgerKeys : public QObject {
 public:
  // The filter is a child of the view it watches and goes away with it, so m_view stays valid for
  // as long as events arrive here.
  LedgerKeys(QAbstractItemView* view, std::function<void(qint64, RowAction)> act)
      : QObject(view), m_view(view), m_act(std::move(act)) {
    // Replaces the NoFocus that buildLedgerViews gives both views. Without focus no key press
    // would reach the filter, so this object has to be made after the views are set up.
    view->setFocusPolicy(Qt::StrongFocus);
    view->installEventFilter(this);
  }

 protected:
  // Returning true swallows the event, returning false hands it on. The arrow keys take the second
  // way, so moving between rows stays the view's own work.
  bool eventFilter(QObject*, QEvent* event) override {
    // Keys act on the current row, and a view that has just been filled or reset has none. On
    // focus the first row becomes current, in the Description column because syncColumns never
    // hides that one. An empty model is left without a current row.
    if (event->type() == QEvent::FocusIn && !m_view->currentIndex().isValid() && m_view->model()->rowCount() > 0)
      m_view->setCurrentIndex(m_view->model()->index(0, LedgerModel::Description));
    if (event->type() != QEvent::KeyPress) return false;
    auto* key = static_cast<QKeyEvent*>(event);
    const QModelIndex current = m_view->currentIndex();
    // With no current row, as in an empty ledger, keys are passed on untouched.
    if (!current.isValid()) return false;
    // The row's id is read from column 0 whichever column is current, so moving sideways in the
    // table does not change which transaction is meant.
    const qint64 id = current.siblingAtColumn(0).data(LedgerModel::kIdRole).toLongLong();
    // The modifiers must be Shift alone: Ctrl+Shift+F10 is not taken for the menu key.
    const bool menuKey = key->key() == Qt::Key_Menu || (key->key() == Qt::Key_F10 && key->modifiers() == Qt::ShiftModifier);
    // Key_Return is the main keyboard's key and Key_Enter the keypad's; both have to be tested.
    if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
      m_act(id, RowAction::Edit);
      return true;
    }
    if (!menuKey) return false;
    // The state is read back from the text of the Status column, so this word has to match the one
    // LedgerModel gives for a paid row. It picks the wording of the first entry only; the action
    // sent is ToggleStatus either way.
    const bool paid = current.siblingAtColumn(LedgerModel::Status).data().toString() == u"Efetivado"_s;
    auto* menu = new widgets::PopupMenu(m_view);
    menu->setObjectName(u"ledgerRowMenu"_s);
    // Each press of the menu key makes a new menu, which deletes itself when it closes.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    // The entries run when the user picks one, and the view with this filter may be gone by then.
    QPointer<LedgerKeys> self(this);
    // The entries hold the id, not the model index: a re-filter while the menu is open resets the
    // model and makes indexes stale, while the id still names the same transaction.
    const auto add = [&](const QString& text, RowAction action, char32_t icon, bool destructive = false) {
      menu->addItem(text, [self, id, action] {
        if (self) self->m_act(id, action);
      }, icon, destructive);
    };
    add(paid ? u"Marcar como pendente"_s : u"Marcar como efetivado"_s, RowAction::ToggleStatus, glyph("check_circle"));
    add(u"Duplicar"_s, RowAction::Duplicate, glyph("copy"));
    add(u"Editar"_s, RowAction::Edit, glyph("edit"));
    add(u"Excluir"_s, RowAction::Delete, glyph("delete"), true);
    // visualRect answers in the viewport's coordinates, so the viewport does the mapping. Mapped
    // by the view itself, the menu would be off by the height of the table's heading.
    const QRect cell = m_view->visualRect(current);
    menu->popup(m_view->viewport()->mapToGlobal(cell.center()));
    return true;
  }

 private:
  QAbstractItemView* m_view;
  std::function<void(qint64, RowAction)> m_act;
};

}  // namespace

// The round "+" of a summary card: a button of its own, so that the keyboard and assistive
// technology reach the ledger's add dialog as a click does.
class CardAddButton : public QAbstractButton {
 public:
  CardAddButton(const QString& name, QWidget* parent) : QAbstractButton(parent) {
    setObjectName(u"tabCardAdd"_s);
    setAccessibleName(name);
    setToolTip(name);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    const ThemeData& theme = AppTheme::current(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The ring is the only sign of keyboard focus, so it must stay visible against the filled
    // circle: it takes the text colour and is 2 px wide.
    p.setPen(hasFocus() ? QPen(theme.scheme.onSurface, 2) : Qt::NoPen);
    p.setBrush(theme.scheme.primary);
    // The circle is drawn 1 px inside the button because half of the 2 px ring falls outside the
    // ellipse and would be clipped at the edge.
    p.drawEllipse(QRectF(rect()).adjusted(1, 1, -1, -1));
    theme::paintIcon(p, rect(), glyph("add"), theme.scheme.onPrimary, height() * 0.6);
  }
};

// One summary card that doubles as a tab: the figure, its detail lines and an add button.
class TabCard : public QWidget {
 public:
  // One detail line of a card. The amount stays in cents until it is shown. Callers write {} for
  // the colour and the help to get the faded text and no icon.
  struct Line {
    QString label;
    qint64 cents;
    QColor colour;  // invalid: faded text
    QString help;   // a help icon after the line when set
  };

  // `tab` is the number handed back through onSelect and onAdd, so the card needs no knowledge of
  // what the tabs mean. Without `withAdd`, m_add stays null.
  TabCard(int tab, QString title, bool narrow, bool withAdd, QWidget* parent)
      : QWidget(parent), m_tab(tab), m_title(std::move(title)), m_narrow(narrow), m_withAdd(withAdd) {
    setObjectName((narrow ? u"tabCardNarrow%1"_s : u"tabCard%1"_s).arg(tab));
    setCursor(Qt::PointingHandCursor);
    setMouseTracking(true);
    // The heights hold two detail lines. Wide: the second line starts at 82 + 20 = 102 and ends at
    // 120, inside 138. Narrow: it starts at 86 and ends at 104, inside 112. A third line would
    // need more room.
    setMinimumHeight(narrow ? 112 : 138);
    setAccessibleName(m_title);
    // Chosen by Enter or Space like a tab; its "+" is the next stop.
    widgets::makePressable(this, [this] {
      // The callbacks are assigned after construction, so each use checks that one is set.
      if (onSelect) onSelect(m_tab);
    }, QAccessible::PageTab);
    if (m_withAdd) {
      static const QString kAddNames[] = {u"Nova transação"_s, u"Nova entrada"_s, u"Nova saída"_s,
                                          u"Nova transferência"_s};
      // The clamp keeps the index inside the four names, whatever tab number is given.
      m_add = new CardAddButton(kAddNames[std::clamp(tab, 0, 3)], this);
      connect(m_add, &QAbstractButton::clicked, this, [this] {
        if (onAdd) onAdd(m_tab);
      });
    }
  }

  std::function<void(int)> onSelect;
  std::function<void(int)> onAdd;

  // Replaces all the card shows in one go. Painting, click tests and tool tips read these members
  // and work out their rectangles afresh, so nothing else needs refreshing. The colours are stored
  // as given, so a theme switch needs a new call.
  void setContent(qint64 main, const QColor& mainColour, QList<Line> lines, bool selected) {
    m_main = main;
    m_mainColour = mainColour;
    m_lines = std::move(lines);
    m_selected = selected;
    // What the card says, for assistive technology and tests.
    QStringList texts;
    for (const Line& l : m_lines) texts << l.label + u": "_s + money::formatMoney(l.cents);
    setProperty("mainText", money::formatMoney(main));
    setProperty("lineTexts", texts);
    setProperty("selected", selected);
    setAccessibleDescription(money::formatMoney(main) + u"; "_s + texts.join(u"; "_s));
    widgets::setAccessibleValue(this, money::formatMoney(main));
    widgets::setAccessibleChecked(this, selected);
    update();
  }
  QString title() const { return m_title; }
  // In cents, as given to setContent.
  qint64 mainFigure() const { return m_main; }
  const QList<Line>& lines() const { return m_lines; }
  bool selected() const { return m_selected; }
  // The one place that fixes the round button's position, used for its geometry and for the click
  // test. On a wide card 300 px across it runs from x = 256 to 288, 12 px short of the right edge;
  // on a narrow card the gap is 10 px.
  QRect addRect() const { return m_narrow ? QRect(width() - 38, 8, 28, 28) : QRect(width() - 44, 10, 32, 32); }
  // The icon follows the text as drawn, so it moves left when the figure is fitted to a smaller
  // size. It starts 16 px of inset, the text's width and 6 px of gap from the card's left edge.
  QRect helpRect(int line) const {
    const widgets::FittedFigure shown = lineFit(line);
    const int x = 16 + QFontMetrics(shown.font).horizontalAdvance(shown.shown) + 6;
    return QRect(x, lineTop(line), 16, 18);
  }

 protected:
  QFont lineFont() const { return pxFont(AppTheme::textTheme().bodySmall, m_narrow ? 11 : 12, QFont::Normal); }
  // Lines are 20 px apart: a wide card has them at 82 and 102, a narrow one at 66 and 86.
  int lineTop(int line) const { return (m_narrow ? 66 : 82) + line * 20; }

  // Order matters here: the card's fill comes first and the texts on top. The add button is a
  // child widget that paints itself afterwards.
  void paintEvent(QPaintEvent*) override {
    const ThemeData& theme = AppTheme::current(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The 1 px inset keeps the 2 px outline of the selected card inside the widget.
    const QRectF box = QRectF(rect()).adjusted(1, 1, -1, -1);
    p.setPen(QPen(m_selected ? theme.scheme.primary : theme.scheme.outlineVariant, m_selected ? 2 : 1));
    p.setBrush(theme.components.cardFill);
    p.drawRoundedRect(box, 14, 14);
    // Dot and title in capitals.
    p.setPen(Qt::NoPen);
    p.setBrush(m_mainColour);
    p.drawEllipse(QRectF(16, 20, 8, 8));
    p.setPen(theme.scheme.onSurfaceVariant);
    p.setFont(pxFont(AppTheme::textTheme().labelSmall, 11, QFont::Bold));
    // The title starts at 30 and stops 50 px before the right edge, which leaves the add button
    // clear: on a wide card the button begins 44 px before it.
    p.drawText(QRect(30, 14, width() - 80, 20), Qt::AlignLeft | Qt::AlignVCenter, m_title.toUpper());
    // The main figure on one line.
    const widgets::FittedFigure main = mainFit();
    p.setFont(main.font);
    p.setPen(m_mainColour);
    p.drawText(mainRect(), Qt::AlignLeft | Qt::AlignVCenter, main.shown);
    // Detail lines.
    for (int i = 0; i < m_lines.size(); ++i) {
      const Line& l = m_lines.at(i);
      p.setPen(l.colour.isValid() ? l.colour : theme.scheme.onSurfaceVariant);
      const QRect r = lineRect(i);
      // A narrow card draws the label and the amount as two texts at opposite ends of the line; a
      // wide card draws them as one.
      if (m_narrow) {
        // The label gives way to the amount: the amount keeps what it needs, up to the whole line.
        const widgets::FittedFigure amount = lineFit(i);
        p.setFont(amount.font);
        const int amountWidth = QFontMetrics(amount.font).horizontalAdvance(amount.shown);
        p.drawText(r, Qt::AlignRight | Qt::AlignVCenter, amount.shown);
        // On a card 180 px wide the line has 148 px; an amount of 90 px leaves 148 - 90 - 6 = 52
        // px for the label, which is elided to that. When the amount needs the whole line the room
        // is zero or less and no label is drawn.
        const int labelRoom = r.width() - amountWidth - 6;
        if (labelRoom > 0)
          p.drawText(QRect(r.left(), r.top(), labelRoom, r.height()), Qt::AlignLeft | Qt::AlignVCenter,
                     QFontMetrics(amount.font).elidedText(l.label, Qt::ElideRight, labelRoom));
      } else {
        // Label and amount are fitted as one text here, so they shrink or get cut together.
        const widgets::FittedFigure line = lineFit(i);
        p.setFont(line.font);
        p.drawText(r, Qt::AlignLeft | Qt::AlignVCenter, line.shown);
        if (!l.help.isEmpty())
          theme::paintIcon(p, helpRect(i), glyph("help"), theme.scheme.onSurfaceVariant, 14);
      }
    }
  }

  // Where the main figure and each line are drawn, and how each fits there: a figure too wide
  // takes a smaller size, then is cut with its whole text in the tool tip.
  QRect mainRect() const { return QRect(16, 38, width() - 32, 34); }
  QRect lineRect(int line) const { return QRect(16, lineTop(line), width() - 32, 18); }
  // Worked out on each call from the current width, for painting as for the tool tip. Nothing is
  // kept, so a resize cannot leave an old fit behind.
  widgets::FittedFigure mainFit() const {
    const QFont big = pxFont(AppTheme::textTheme().headlineSmall, m_narrow ? 20 : 24, QFont::Bold);
    return widgets::fitFigure(money::formatMoney(m_main), big, mainRect().width(), widgets::kSmallestFigurePx);
  }
  // What lineFit measures: the amount alone on a narrow card, where the label only gets the room
  // left over, and the whole text on a wide one.
  QString lineText(int line) const {
    const Line& l = m_lines.at(line);
    return m_narrow ? money::formatMoney(l.cents) : l.label + u": "_s + money::formatMoney(l.cents);
  }
  widgets::FittedFigure lineFit(int line) const {
    // The help icon after a line takes its room from the text.
    const int room = lineRect(line).width() - (!m_narrow && !m_lines.at(line).help.isEmpty() ? 22 : 0);
    return widgets::fitFigure(lineText(line), lineFont(), room, m_narrow ? 9 : 10);
  }

  void resizeEvent(QResizeEvent*) override {
    // The button is in no layout, so it is moved here to follow the card's right edge.
    if (m_add) m_add->setGeometry(addRect());
  }

  // Acts on the release, and only when it falls inside the card, so dragging off the card calls
  // the click off. The areas are tested from the smallest meaning outwards: add, then help, then
  // the card as a tab.
  void mouseReleaseEvent(QMouseEvent* e) override {
    if (e->button() != Qt::LeftButton || !rect().contains(e->position().toPoint())) return;
    const QPoint pos = e->position().toPoint();
    // A release in the button's area that reaches the card itself also adds, instead of switching
    // the tab.
    if (m_withAdd && addRect().contains(pos)) {
      if (onAdd) onAdd(m_tab);
      return;
    }
    // Narrow cards paint no help icons, so there is nothing to hit on them.
    if (!m_narrow)
      for (int i = 0; i < m_lines.size(); ++i)
        if (!m_lines.at(i).help.isEmpty() && helpRect(i).contains(pos)) {
          showHelp(this, helpRect(i), m_lines.at(i).help);
          return;
        }
    if (onSelect) onSelect(m_tab);
  }

  // Tool tips are answered here by position and never reach QWidget, so a text given to the card
  // with setToolTip would not be shown. Help icons are asked first, then cut figures.
  bool event(QEvent* e) override {
    if (e->type() == QEvent::ToolTip) {
      const QPoint pos = static_cast<QHelpEvent*>(e)->pos();
      for (int i = 0; i < m_lines.size() && !m_narrow; ++i)
        if (!m_lines.at(i).help.isEmpty() && helpRect(i).contains(pos)) {
          showHelp(this, helpRect(i), m_lines.at(i).help);
          return true;
        }
      // A figure shown cut gives its whole text where it stands.
      if (const QString whole = cutTextAt(pos); !whole.isEmpty()) {
        QToolTip::showText(static_cast<QHelpEvent*>(e)->globalPos(), whole, this);
        return true;
      }
      // Over any other spot the tip must be taken down, or the one from the last spot would stay.
      QToolTip::hideText();
      return true;
    }
    return QWidget::event(e);
  }

  // The whole text of the figure cut at `pos`, "" when none is.
  QString cutTextAt(const QPoint& pos) const {
    if (mainRect().contains(pos) && mainFit().cut) return money::formatMoney(m_main);
    // On a narrow card `cut` speaks of the amount alone, but the tip gives the label as well, so
    // the figure can be read without its line.
    for (int i = 0; i < m_lines.size(); ++i)
      if (lineRect(i).contains(pos) && lineFit(i).cut)
        return m_lines.at(i).label + u": "_s + money::formatMoney(m_lines.at(i).cents);
    return {};
  }

 private:
  // The tab's number from 0 to 3, the same for the wide and the narrow card of one tab.
  int m_tab;
  QString m_title;
  bool m_narrow;
  bool m_withAdd;
  qint64 m_main = 0;
  // Used for the dot and for the main figure, so the two always match.
  QColor m_mainColour;
  QList<Line> m_lines;
  bool m_selected = false;
  // Null on a card made without an add button; otherwise owned by the card as its child.
  CardAddButton* m_add = nullptr;
};

// The banner under the cards: the expected balance as a surplus or a deficit.
class ExpectedBanner : public QWidget {
 public:
  explicit ExpectedBanner(QWidget* parent) : QWidget(parent) {
    setObjectName(u"expectedBanner"_s);
    setMinimumHeight(64);
  }
  // The width class comes in with the figure because the wording, the chip, the height and the
  // font sizes all depend on it.
  void setValue(qint64 cents, bool narrow) {
    m_cents = cents;
    m_narrow = narrow;
    setMinimumHeight(narrow ? 54 : 64);
    // label() and chipText() read m_cents and m_narrow, so these properties have to be set after
    // the two members.
    setProperty("label", label());
    setProperty("chip", chipText());
    setAccessibleName(label() + u" "_s + money::formatMoney(cents));
    update();
  }
  QString label() const {
    // Zero counts as a surplus here, so an even balance reads as positive. The chip, the icons and
    // the colour split at the same point and must stay in step.
    if (m_cents >= 0) return m_narrow ? u"Balanço esperado"_s : u"Balanço esperado para o período"_s;
    return m_narrow ? u"Déficit previsto"_s : u"Déficit previsto para o período"_s;
  }
  QString chipText() const {
    if (m_cents >= 0) return m_narrow ? u"POS"_s : u"POSITIVO"_s;
    return m_narrow ? u"NEG"_s : u"NEGATIVO"_s;
  }
  qint64 value() const { return m_cents; }
  QColor colour() const {
    const ThemeData& theme = AppTheme::current(this);
    // The bare colour for the figure and the badge. The chip's text needs a further step in
    // paintEvent because it lies on two tints.
    return m_cents >= 0 ? theme::legibleOn(QColor::fromRgba(kIncomeColor), theme) : theme.scheme.error;
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor c = colour();
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    p.setPen(QPen(AppTheme::withOpacity(c, 0.5), 1));
    p.setBrush(AppTheme::withOpacity(c, 0.08));
    p.drawRoundedRect(box, 12, 12);
    // The badge's size and the 14 px before it return in figureRect, which has to follow any
    // change here.
    const int d = m_narrow ? 30 : 38;
    const QRectF badge(14, (height() - d) / 2.0, d, d);
    p.setPen(Qt::NoPen);
    p.setBrush(AppTheme::withOpacity(c, 0.18));
    p.drawEllipse(badge);
    theme::paintIcon(p, badge, glyph(m_cents >= 0 ? "show_chart" : "warning"), c, d * 0.55);
    // On a wide banner this is 14 + 38 + 12 = 64, the same x that figureRect gives, so the label
    // and the figure share a left edge.
    const int x = int(badge.right()) + 12;
    const ThemeData& theme = AppTheme::current(this);
    p.setPen(theme.scheme.onSurfaceVariant);
    p.setFont(pxFont(AppTheme::textTheme().bodySmall, m_narrow ? 11 : 12, QFont::Normal));
    // The 120 px kept free on the right are for the chip. In a banner 64 px high the label fills
    // 12 to 30 and the figure starts at 31.
    p.drawText(QRect(x, height() / 2 - 20, width() - x - 120, 18), Qt::AlignLeft | Qt::AlignVCenter, label());
    p.setPen(c);
    const widgets::FittedFigure figure = figureFit();
    p.setFont(figure.font);
    p.drawText(figureRect(), Qt::AlignLeft | Qt::AlignVCenter, figure.shown);
    const QFont chipFont = pxFont(AppTheme::textTheme().labelSmall, 11, QFont::Bold);
    // The 34 px are the 24 px before the text that hold the icon, 6 px after it and 4 px to spare.
    const int cw = QFontMetrics(chipFont).horizontalAdvance(chipText()) + 34;
    const QRectF chip(width() - cw - 14, height() / 2.0 - 13, cw, 26);
    p.setPen(QPen(AppTheme::withOpacity(c, 0.5), 1));
    p.setBrush(AppTheme::withOpacity(c, 0.12));
    p.drawRoundedRect(chip, 13, 13);
    // The chip's tint lies on the banner's: its text takes the nearest tone of the colour that
    // reads at 4.5:1 on both over the page or a card (the colour's own tone is aimed at those).
    QColor ink = c;
    // The two opacities have to be the ones painted above: 0.08 for the banner and 0.12 for the
    // chip on top of it. Each round starts from the tone the last one found, and the target of 4.6
    // keeps a little over the 4.5 that is needed.
    for (const QColor& ground : {theme.scheme.surface, theme.components.cardFill})
      ink = theme::toneAgainst(
          ink, theme::composited(AppTheme::withOpacity(c, 0.12), theme::composited(AppTheme::withOpacity(c, 0.08), ground)),
          4.6);
    theme::paintIcon(p, QRectF(chip.left() + 8, chip.top() + 5, 16, 16),
                     glyph(m_cents >= 0 ? "thumb_up" : "thumb_down"), ink, 13);
    p.setPen(ink);
    p.setFont(chipFont);
    p.drawText(chip.adjusted(24, 0, -6, 0), Qt::AlignCenter, chipText());
  }

  bool event(QEvent* e) override {
    if (e->type() == QEvent::ToolTip) {
      auto* help = static_cast<QHelpEvent*>(e);
      // A figure that fits needs no tip: its whole text is already on the banner.
      if (figureRect().contains(help->pos()) && figureFit().cut)
        QToolTip::showText(help->globalPos(), money::formatMoney(m_cents), this);
      else QToolTip::hideText();
      return true;
    }
    return QWidget::event(e);
  }

  // Where the figure is drawn (beside the badge, clear of the chip) and how it fits there.
  QRect figureRect() const {
    // Repeats the sums of paintEvent from m_narrow alone: 64 on a wide banner, 14 + 30 + 12 = 56
    // on a narrow one.
    const int x = 14 + (m_narrow ? 30 : 38) + 12;
    return QRect(x, height() / 2 - 1, width() - x - 120, 22);
  }
  // Shared by painting and the tool tip, so the tip appears exactly when the painted figure was
  // cut. The smallest size it may shrink to is 12 px.
  widgets::FittedFigure figureFit() const {
    return widgets::fitFigure(money::formatMoney(m_cents),
                              pxFont(AppTheme::textTheme().titleMedium, m_narrow ? 15 : 18, QFont::Bold),
                              figureRect().width(), 12);
  }

 private:
  qint64 m_cents = 0;
  bool m_narrow = false;
};

namespace {

// A round floating button in the primary-container colours.
class Fab : public QAbstractButton {
 public:
  // The fixed side lets placeFabs work with the button's size directly, since no layout handles
  // it.
  Fab(char32_t glyph, int side, QWidget* parent) : QAbstractButton(parent), m_glyph(glyph) {
    setFixedSize(side, side);
    setCursor(Qt::PointingHandCursor);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    const ThemeData& theme = AppTheme::current(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(AppTheme::withOpacity(theme.scheme.shadow, 0.18));
    // The shadow is the same circle 3 px lower. It is drawn first so that the button covers all
    // but its lower rim.
    p.drawEllipse(QRectF(rect()).adjusted(2, 4, -2, 0));
    p.setBrush(theme.scheme.primaryContainer);
    p.drawEllipse(QRectF(rect()).adjusted(2, 1, -2, -3));
    theme::paintIcon(p, QRectF(rect()).adjusted(0, 0, 0, -2), m_glyph, theme.scheme.onPrimaryContainer,
                     height() * 0.45);
  }

 private:
  char32_t m_glyph;
};

// One choice row of a sheet: a label, bold with a check mark at its end when current.
class ChoiceRow : public QAbstractButton {
 public:
  ChoiceRow(const QString& text, bool current, QWidget* parent) : QAbstractButton(parent), m_current(current) {
    setText(text);
    setCursor(Qt::PointingHandCursor);
    // Makes Qt repaint the row when the cursor enters or leaves; the hover fill below depends on
    // underMouse() and would otherwise lag behind.
    setAttribute(Qt::WA_Hover);
    setMinimumHeight(48);
  }
  // As high as the minimum height set above, so the rows of a sheet come out equal.
  QSize sizeHint() const override { return QSize(240, 48); }
  bool current() const { return m_current; }

 protected:
  void paintEvent(QPaintEvent*) override {
    const ThemeData& theme = AppTheme::current(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    if (underMouse()) {
      p.setPen(Qt::NoPen);
      p.setBrush(theme.components.hover);
      p.drawRoundedRect(rect(), 8, 8);
    }
    p.setPen(theme.scheme.onSurface);
    p.setFont(pxFont(AppTheme::textTheme().bodyLarge, 15, m_current ? QFont::Bold : QFont::Normal));
    // The 48 px on the right are kept free in each row, current or not, so a label never runs
    // under the check mark.
    p.drawText(rect().adjusted(16, 0, -48, 0), Qt::AlignLeft | Qt::AlignVCenter, text());
    if (m_current) theme::paintIcon(p, QRectF(width() - 40, 12, 24, 24), glyph("check_circle"), theme.scheme.primary, 20);
  }

 private:
  bool m_current;
};

// The label belongs to `parent`; the caller only has to put it into a layout.
QWidget* sheetTitle(const QString& text, QWidget* parent) {
  auto* l = widgets::themedLabel(text, AppTheme::textTheme().titleMedium.withWeight(700), parent);
  l->setAlignment(Qt::AlignCenter);
  return l;
}

}  // namespace

// --- construction ------------------------------------------------------------------------------

TransactionsScreen::TransactionsScreen(AppServices* services, Args args, QWidget* parent, QDate today)
    : QWidget(parent), m_args(std::move(args)), m_services(services) {
  setObjectName(u"TransactionsScreen"_s);
  setAutoFillBackground(true);
  m_state = new TransactionsScreenState(services, m_args.workspaceId, today, this);
  // The store and the dialogs' parent and navigation are given before any loading starts, because
  // the state may need them from then on.
  m_state->setStore(FinanceStore::of(this));
  m_state->dialogSide()->setDialogParent(this);
  m_state->dialogSide()->setNavigation(m_args.onOpenDocument, m_args.onOpenWorkflow);
  // One model serves both views, so a single reset brings both up to date. It has to exist before
  // buildLedgerViews hands it to them.
  m_model = new LedgerModel(m_state, this);

  auto* outer = new QVBoxLayout(this);
  // The bottom margin starts at 0 and is managed by syncFabs, which opens a band there while the
  // add button is shown.
  outer->setContentsMargins(16, 16, 16, 0);
  outer->setSpacing(12);
  // Both headers stay in the layout for good; applyNarrow shows one and hides the other, and a
  // hidden widget takes no room.
  m_wideHeader = buildWideHeader();
  m_narrowHeader = buildNarrowHeader();
  outer->addWidget(m_wideHeader);
  outer->addWidget(m_narrowHeader);

  // What the ledger read: replaced by the failure while nothing could be read.
  auto* ledgerPart = new QWidget(this);
  auto* ledgerColumn = new QVBoxLayout(ledgerPart);
  ledgerColumn->setContentsMargins(0, 0, 0, 0);
  ledgerColumn->setSpacing(12);
  // Fills m_wideTabs and m_narrowTabs, so it must run before the two are added below.
  buildCards();
  ledgerColumn->addWidget(m_wideTabs);
  ledgerColumn->addWidget(m_narrowTabs);
  m_banner = new ExpectedBanner(this);
  ledgerColumn->addWidget(m_banner);
  ledgerColumn->addWidget(buildControls());
  ledgerColumn->addWidget(buildSelectionBar());
  ledgerColumn->addWidget(buildLedgerViews(), 1);
  outer->addWidget(new widgets::LoadStatusView(m_state->loads().status(), ledgerPart, this), 1);

  // Table and cards have a delegate each, but both report to the same handler, so a row button
  // does the same in either layout.
  for (LedgerDelegate* d : {m_tableDelegate, m_cardDelegate})
    connect(d, &LedgerDelegate::action, this, &TransactionsScreen::onRowAction);
  for (QAbstractItemView* v : {static_cast<QAbstractItemView*>(m_table), static_cast<QAbstractItemView*>(m_list)})
    new LedgerKeys(v, [this](qint64 id, RowAction action) { onRowAction(id, action); });
  // Each view has its own scroll bar, so both are followed, whichever view is shown now.
  for (QAbstractScrollArea* v : {static_cast<QAbstractScrollArea*>(m_table), static_cast<QAbstractScrollArea*>(m_list)})
    connect(v->verticalScrollBar(), &QScrollBar::valueChanged, this, &TransactionsScreen::onScroll);

  // The two floating buttons are children of the screen and are in no layout: placeFabs moves them
  // and syncFabs shows or hides them.
  m_addFab = new Fab(glyph("add"), 56, this);
  m_addFab->setObjectName(u"btnAddTransaction"_s);
  m_addFab->setToolTip(u"Nova Transação"_s);
  connect(m_addFab, &QAbstractButton::clicked, this, &TransactionsScreen::showTransactionTypeSelectorDialog);
  m_topFab = new Fab(glyph("arrow_back"), 40, this);
  m_topFab->setObjectName(u"btnScrollTop"_s);
  m_topFab->setToolTip(u"Voltar ao topo"_s);
  connect(m_topFab, &QAbstractButton::clicked, this, &TransactionsScreen::scrollToTop);
  m_scrollAnimation = new QVariantAnimation(this);
  m_scrollAnimation->setDuration(600);
  m_scrollAnimation->setEasingCurve(QEasingCurve::InOutCubic);
  // The view is looked up at each step, so a switch of layout in the middle of the animation goes
  // on with the view now in use.
  connect(m_scrollAnimation, &QVariantAnimation::valueChanged, this,
          [this](const QVariant& v) { activeView()->verticalScrollBar()->setValue(v.toInt()); });

  connect(m_state, &TransactionsScreenState::dataChanged, this, &TransactionsScreen::syncFigures);
  connect(m_state, &TransactionsScreenState::monthChanged, this, &TransactionsScreen::syncMonth);
  connect(m_state, &TransactionsScreenState::filteredChanged, this, &TransactionsScreen::refilterView);
  connect(m_state, &TransactionsScreenState::selectionChanged, this, &TransactionsScreen::syncSelection);
  connect(m_state, &TransactionsScreenState::errorMessage, this,
          [this](const QString& message) { widgets::showThemeErrorSnackBar(this, message); });
  connect(m_state, &TransactionsScreenState::infoMessage, this,
          [this](const QString& message) { widgets::showSnackBar(this, message, 2000); });
  connect(m_state, &TransactionsScreenState::bulkProgress, this, [this](int done, int total) {
    // The cast comes before the division: 3 of 12 gives 0.25, where whole numbers would give 0. A
    // total of zero passes no value, which also avoids dividing by it.
    m_bulkProgress->setValue(total > 0 ? std::optional<qreal>(qreal(done) / total) : std::nullopt);
  });

  // Called without a test for change: resizeEvent acts only when the width class changes, so
  // without this first call both headers and both card sets would stay visible.
  applyNarrow(width() < kNarrowWidth);
  syncMonth();
  syncFigures();
  syncSelection();
  refilterView();
  // Last, so that whatever the load reports finds the connections made and the widgets in place.
  m_state->loadData();
}

// The figure cards: the wide row of four and the narrow two-by-two.
void TransactionsScreen::buildCards() {
  m_wideTabs = new QWidget(this);
  auto* wideRow = new QHBoxLayout(m_wideTabs);
  wideRow->setContentsMargins(0, 0, 0, 0);
  wideRow->setSpacing(12);
  m_narrowTabs = new QWidget(this);
  auto* grid = new QGridLayout(m_narrowTabs);
  grid->setContentsMargins(0, 0, 0, 0);
  grid->setSpacing(8);
  const QStringList titles{u"Saldo Atual"_s, u"Entradas"_s, u"Saídas"_s, u"Transferências"_s};
  // The order of appending is a contract with syncFigures: cards 0 to 3 are the wide ones and 4 to
  // 7 the narrow ones, each four in tab order.
  for (int narrow = 0; narrow < 2; ++narrow) {
    for (int tab = 0; tab < 4; ++tab) {
      // Each wide card gets an add button; of the narrow ones only the first does.
      auto* card = new TabCard(tab, titles.at(tab), narrow, narrow ? tab == 0 : true,
                               narrow ? m_narrowTabs : m_wideTabs);
      card->onSelect = [this](int t) { m_state->filtered().setTab(t); };
      // Tab 0 stands for no single type, so the user is asked for one. The others pass their title
      // on as the type's name, which means these strings are more than captions: they have to
      // agree with the typeTitle values of the type selector.
      card->onAdd = [this, titles](int t) {
        if (t == 0) showTransactionTypeSelectorDialog();
        else m_state->showAddEditTransactionDialog(titles.at(t));
      };
      // Two cards to a row: tab 3 lands in row 1, column 1.
      if (narrow) grid->addWidget(card, tab / 2, tab % 2);
      else wideRow->addWidget(card, 1);
      m_cards.append(card);
    }
  }
}

// The month's rows as a table (wide), as cards (narrow), or the empty text.
QStackedWidget* TransactionsScreen::buildLedgerViews() {
  // All three pages live in one stack; refilterView picks the page, so nothing is chosen here.
  m_stack = new QStackedWidget(this);
  m_table = new QTableView(m_stack);
  m_table->setObjectName(u"ledgerTable"_s);
  m_table->setAccessibleName(u"Transações do mês"_s);
  m_table->setModel(m_model);
  m_tableDelegate = new LedgerDelegate(m_state, false, m_table);
  m_table->setItemDelegate(m_tableDelegate);
  m_table->setShowGrid(false);
  m_table->setFrameShape(QFrame::NoFrame);
  m_table->verticalHeader()->hide();
  m_table->verticalHeader()->setDefaultSectionSize(LedgerDelegate::kRowHeight);
  // Rows have one height and cannot be dragged, which the delegate's fixed layout relies on.
  m_table->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
  m_table->horizontalHeader()->setHighlightSections(false);
  m_table->horizontalHeader()->setSectionResizeMode(QHeaderView::Fixed);
  m_table->horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  // Ticked rows are kept as ids in the state's selection and survive a model reset; the view's own
  // selection would not, so it is off.
  m_table->setSelectionMode(QAbstractItemView::NoSelection);
  m_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
  m_table->setFocusPolicy(Qt::NoFocus);
  m_table->setMouseTracking(true);
  m_table->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
  // The columns are sized to fill the width, so sideways scrolling is not offered.
  m_table->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  // The columns share out the viewport's own width: it changes apart from the screen's (a
  // scroll bar coming with the rows, a pending resize delivered once the screen shows).
  m_table->viewport()->installEventFilter(this);
  // Of the headings only the check column's reacts to a click. It does the same as the box in the
  // selection bar.
  connect(m_table->horizontalHeader(), &QHeaderView::sectionClicked, this, [this](int section) {
    if (section == LedgerModel::Check) m_state->selection().toggleSelectAll();
  });
  m_list = new QListView(m_stack);
  m_list->setObjectName(u"ledgerCards"_s);
  m_list->setModel(m_model);
  m_cardDelegate = new LedgerDelegate(m_state, true, m_list);
  m_list->setItemDelegate(m_cardDelegate);
  m_list->setFrameShape(QFrame::NoFrame);
  m_list->setSelectionMode(QAbstractItemView::NoSelection);
  m_list->setEditTriggers(QAbstractItemView::NoEditTriggers);
  m_list->setFocusPolicy(Qt::NoFocus);
  // The list then measures one card and takes the rest to be the same, which keeps long months
  // quick but demands that all cards have one height.
  m_list->setUniformItemSizes(true);
  m_list->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
  m_list->setMouseTracking(true);
  m_empty = widgets::themedLabel(u"Nenhuma transação para este período."_s, AppTheme::textTheme().bodyMedium, m_stack);
  m_empty->setObjectName(u"ledgerEmpty"_s);
  m_empty->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
  m_empty->setContentsMargins(0, 32, 0, 0);
  m_stack->addWidget(m_table);
  m_stack->addWidget(m_list);
  m_stack->addWidget(m_empty);
  return m_stack;
}

// Goes by the layout alone: while the empty text is shown it still gives the view that would hold
// the rows.
QAbstractScrollArea* TransactionsScreen::activeView() const {
  return m_narrow ? static_cast<QAbstractScrollArea*>(m_list) : m_table;
}

// The boxes and the filled button take their colours from the theme of this moment. Any colour
// given here has to be renewed in syncHeaderColours as well, or it stays behind after a theme
// switch.
QWidget* TransactionsScreen::buildWideHeader() {
  const ThemeData& theme = AppTheme::current(this);
  const auto& text = AppTheme::textTheme();
  auto* card = new widgets::OutlinedBox(theme.components.cardFill, theme.scheme.outlineVariant, 14, this);
  card->setObjectName(u"ledgerHeader"_s);
  auto* row = new QHBoxLayout(card);
  row->setContentsMargins(20, 14, 20, 14);
  row->setSpacing(10);
  auto* titles = new QVBoxLayout;
  titles->setSpacing(2);
  titles->addWidget(widgets::themedLabel(u"Transações"_s, text.headlineSmall.withWeight(700), card));
  titles->addWidget(
      widgets::themedLabel(u"Home › Transações"_s, text.bodySmall, card, theme.scheme.onSurfaceVariant));
  row->addLayout(titles);
  row->addStretch(1);

  auto* nav = new widgets::OutlinedBox(Qt::transparent, theme.scheme.outlineVariant, 10, card);
  auto* navRow = new QHBoxLayout(nav);
  navRow->setContentsMargins(4, 2, 4, 2);
  navRow->setSpacing(2);
  auto* prev = new IconButton(glyph("arrow_back"), nav, 18);
  prev->setObjectName(u"prevMonth"_s);
  prev->setToolTip(u"Mês anterior"_s);
  connect(prev, &QAbstractButton::clicked, this, [this] { m_state->changeMonth(-1); });
  // The button has no text until syncMonth writes the month's name.
  auto* month = new AppButton(QString(), AppButton::Variant::Text, nav);
  month->setObjectName(u"monthButton"_s);
  month->setCompact(true);
  connect(month, &QAbstractButton::clicked, this, &TransactionsScreen::showMonthPicker);
  auto* next = new IconButton(glyph("arrow_forward"), nav, 18);
  next->setObjectName(u"nextMonth"_s);
  next->setToolTip(u"Próximo mês"_s);
  connect(next, &QAbstractButton::clicked, this, [this] { m_state->changeMonth(1); });
  navRow->addWidget(prev);
  navRow->addWidget(month);
  navRow->addWidget(next);
  row->addWidget(nav);
  // Both headers put their month and year buttons into these lists, so syncMonth can update them
  // without knowing which header is shown.
  m_monthButtons.append(month);

  auto* year = new AppButton(QString(), AppButton::Variant::Outlined, card);
  year->setObjectName(u"yearButton"_s);
  year->setIcon(glyph("calendar_month"));
  year->setTrailingIcon(glyph("arrow_forward"));
  connect(year, &QAbstractButton::clicked, this, &TransactionsScreen::showYearPicker);
  row->addWidget(year);
  m_yearButtons.append(year);

  auto* history = new AppButton(u"Histórico"_s, AppButton::Variant::Outlined, card);
  history->setObjectName(u"historyButton"_s);
  history->setIcon(glyph("schedule"));
  connect(history, &QAbstractButton::clicked, this, &TransactionsScreen::showWorkspaceHistorySheet);
  row->addWidget(history);
  auto* fieldReport = new AppButton(u"Relatório por Campo"_s, AppButton::Variant::Outlined, card);
  fieldReport->setObjectName(u"fieldReportButton"_s);
  fieldReport->setIcon(glyph("analytics"));
  connect(fieldReport, &QAbstractButton::clicked, this, &TransactionsScreen::openFieldReport);
  row->addWidget(fieldReport);
  auto* pdf = new AppButton(u"Relatório PDF"_s, AppButton::Variant::Filled, card);
  // syncHeaderColours finds the button by this name, so the two must change together.
  pdf->setObjectName(u"pdfReportButton"_s);
  pdf->setIcon(glyph("print"));
  pdf->setColors(theme.scheme.onPrimaryContainer, theme.scheme.primaryContainer);
  connect(pdf, &QAbstractButton::clicked, this, [this] {
    // The callback is optional; without one the button does nothing.
    if (m_args.onOpenReport) m_args.onOpenReport();
  });
  row->addWidget(pdf);
  return card;
}

// Offers the actions of the wide header in less room: the reports and the history become icons
// whose names move into tool tips, and the month and the year get a second row.
QWidget* TransactionsScreen::buildNarrowHeader() {
  const ThemeData& theme = AppTheme::current(this);
  auto* box = new QWidget(this);
  box->setObjectName(u"ledgerHeaderNarrow"_s);
  auto* col = new QVBoxLayout(box);
  col->setContentsMargins(0, 0, 0, 0);
  col->setSpacing(8);
  auto* first = new QHBoxLayout;
  first->addWidget(
      widgets::themedLabel(u"Transações"_s, AppTheme::textTheme().titleLarge.withWeight(700), box), 1);
  // Each entry pairs an icon with a tip and the method to run. The method pointer goes straight
  // into connect, so another action takes one more line here.
  const struct {
    const char* icon;
    const char* tip;
    void (TransactionsScreen::*run)();
  } actions[] = {{"schedule", "Histórico", &TransactionsScreen::showWorkspaceHistorySheet},
                 {"analytics", "Relatório por Campo", &TransactionsScreen::openFieldReport}};
  for (const auto& a : actions) {
    auto* b = new IconButton(glyph(a.icon), box, 20);
    // The tips are plain char literals with accented letters, so they are read as UTF-8; Latin-1
    // would garble them.
    b->setToolTip(QString::fromUtf8(a.tip));
    connect(b, &QAbstractButton::clicked, this, a.run);
    first->addWidget(b);
  }
  auto* pdf = new IconButton(glyph("print"), box, 20);
  pdf->setToolTip(u"Relatório PDF"_s);
  pdf->setObjectName(u"pdfReportButton"_s);
  connect(pdf, &QAbstractButton::clicked, this, [this] {
    if (m_args.onOpenReport) m_args.onOpenReport();
  });
  first->addWidget(pdf);
  col->addLayout(first);

  auto* second = new QHBoxLayout;
  auto* nav = new widgets::OutlinedBox(Qt::transparent, theme.scheme.outlineVariant, 10, box);
  auto* navRow = new QHBoxLayout(nav);
  navRow->setContentsMargins(4, 2, 4, 2);
  auto* prev = new IconButton(glyph("arrow_back"), nav, 18);
  prev->setToolTip(u"Mês anterior"_s);
  connect(prev, &QAbstractButton::clicked, this, [this] { m_state->changeMonth(-1); });
  auto* month = new AppButton(QString(), AppButton::Variant::Text, nav);
  month->setCompact(true);
  connect(month, &QAbstractButton::clicked, this, &TransactionsScreen::showMonthPicker);
  auto* next = new IconButton(glyph("arrow_forward"), nav, 18);
  next->setToolTip(u"Próximo mês"_s);
  connect(next, &QAbstractButton::clicked, this, [this] { m_state->changeMonth(1); });
  navRow->addWidget(prev);
  // The month takes the free width, so the arrows stay at the two ends whatever the length of the
  // name.
  navRow->addWidget(month, 1);
  navRow->addWidget(next);
  second->addWidget(nav, 1);
  auto* year = new AppButton(QString(), AppButton::Variant::Outlined, box);
  year->setCompact(true);
  connect(year, &QAbstractButton::clicked, this, &TransactionsScreen::showYearPicker);
  second->addWidget(year);
  col->addLayout(second);
  m_monthButtons.append(month);
  m_yearButtons.append(year);
  return box;
}

// Builds the row in its wide wording. applyNarrow and syncControls later set the texts, tool tips
// and colours that depend on the width and on the state.
QWidget* TransactionsScreen::buildControls() {
  auto* row = new QWidget(this);
  row->setObjectName(u"ledgerControls"_s);
  auto* h = new QHBoxLayout(row);
  h->setContentsMargins(0, 0, 0, 0);
  h->setSpacing(8);
  m_search = new QLineEdit(row);
  m_search->setObjectName(u"ledgerSearch"_s);
  m_search->setClearButtonEnabled(true);
  m_search->setMinimumHeight(40);
  m_search->setMinimumWidth(160);
  m_search->addAction(theme::glyphIcon(glyph("search"), AppTheme::current(this).scheme.onSurfaceVariant, 18),
                      QLineEdit::LeadingPosition);
  // Each change of the text goes to the filter at once; there is no separate search button.
  connect(m_search, &QLineEdit::textChanged, m_state,
          [this](const QString& query) { m_state->filtered().setSearchQuery(query); });
  h->addWidget(m_search, 2);
  h->addStretch(1);
  m_filterButton = new AppButton(u"Filtros"_s, AppButton::Variant::Outlined, row);
  m_filterButton->setObjectName(u"filterButton"_s);
  m_filterButton->setIcon(glyph("tag"));
  connect(m_filterButton, &QAbstractButton::clicked, this, &TransactionsScreen::showFilterOptions);
  m_sortButton = new AppButton(u"Ordem"_s, AppButton::Variant::Outlined, row);
  m_sortButton->setObjectName(u"sortButton"_s);
  m_sortButton->setIcon(glyph("bar_chart"));
  connect(m_sortButton, &QAbstractButton::clicked, this, &TransactionsScreen::showSortOptions);
  m_selectButton = new AppButton(u"Selecionar"_s, AppButton::Variant::Outlined, row);
  m_selectButton->setObjectName(u"selectButton"_s);
  // The same button starts and ends the selection mode; syncControls changes its text and icon to
  // match.
  connect(m_selectButton, &QAbstractButton::clicked, m_state, [this] { m_state->selection().toggleSelectionMode(); });
  h->addWidget(m_filterButton);
  h->addWidget(m_sortButton);
  h->addWidget(m_selectButton);
  return row;
}

// The bar is built once and shown by syncSelection only while the selection mode is on. Its count,
// colours and delete button are set there too.
QWidget* TransactionsScreen::buildSelectionBar() {
  const ThemeData& theme = AppTheme::current(this);
  m_selectionBar = new widgets::OutlinedBox(theme.scheme.surfaceContainerLow, theme.scheme.outlineVariant, 10, this);
  m_selectionBar->setObjectName(u"selectionBar"_s);
  auto* col = new QVBoxLayout(m_selectionBar);
  col->setContentsMargins(10, 6, 10, 6);
  col->setSpacing(4);
  auto* h = new QHBoxLayout;
  m_selectAll = new widgets::CheckBox(QString(), m_selectionBar);
  m_selectAll->setObjectName(u"selectAll"_s);
  // Connected to clicked, not toggled: syncSelection sets the box by setChecked, which emits
  // toggled but not clicked. With toggled, that update would change the selection again.
  connect(m_selectAll, &QAbstractButton::clicked, this, [this] { m_state->selection().toggleSelectAll(); });
  h->addWidget(m_selectAll);
  m_selectionText = widgets::themedLabel(QString(), AppTheme::textTheme().bodyMedium, m_selectionBar);
  m_selectionText->setObjectName(u"selectionText"_s);
  h->addWidget(m_selectionText, 1);
  m_bulkDelete = new AppButton(QString(), AppButton::Variant::Filled, m_selectionBar);
  m_bulkDelete->setObjectName(u"bulkDelete"_s);
  m_bulkDelete->setIcon(glyph("delete"));
  m_bulkDelete->setColors(theme.scheme.onError, theme.scheme.error);
  connect(m_bulkDelete, &QAbstractButton::clicked, this, &TransactionsScreen::showBulkDeleteDialog);
  h->addWidget(m_bulkDelete);
  auto* cancel = new AppButton(u"Cancelar"_s, AppButton::Variant::Text, m_selectionBar);
  cancel->setObjectName(u"selectionCancel"_s);
  // A toggle is enough to cancel, since the bar can be seen only while the selection mode is on.
  connect(cancel, &QAbstractButton::clicked, m_state, [this] { m_state->selection().toggleSelectionMode(); });
  h->addWidget(cancel);
  col->addLayout(h);
  m_bulkProgress = new widgets::LinearProgress(m_selectionBar);
  m_bulkProgress->setObjectName(u"bulkProgress"_s);
  // Shown by syncSelection during a bulk delete and filled by the bulkProgress handler.
  m_bulkProgress->hide();
  col->addWidget(m_bulkProgress);
  return m_selectionBar;
}

// --- syncing -----------------------------------------------------------------------------------

void TransactionsScreen::applyNarrow(bool narrow) {
  // Set before anything else: the sync methods called below read m_narrow.
  m_narrow = narrow;
  m_wideHeader->setVisible(!narrow);
  m_narrowHeader->setVisible(narrow);
  m_wideTabs->setVisible(!narrow);
  m_narrowTabs->setVisible(narrow);
  m_search->setPlaceholderText(narrow ? u"Buscar..."_s : u"Busca"_s);
  // The narrow row keeps the buttons as squares with tooltips.
  m_filterButton->setText(narrow ? QString() : u"Filtros"_s);
  m_sortButton->setText(narrow ? QString() : u"Ordem"_s);
  m_filterButton->setToolTip(u"Filtros"_s);
  m_sortButton->setToolTip(u"Ordenar"_s);
  // The banner's wording depends on the width, so the figures are written again although none has
  // changed.
  syncFigures();
  syncControls();
  syncSelection();
  // The narrow layout uses the list and the wide one the table, so the stack has to choose its
  // page anew.
  refilterView();
  // The add button is always there on a narrow screen but not on a wide one, and the bottom band
  // follows it.
  syncFabs();
}

void TransactionsScreen::syncMonth() {
  // Months count from 1 and the list from 0: month 3 reads entry 2.
  const QString month = LedgerPeriod::names().at(m_state->period().month() - 1);
  for (QAbstractButton* b : m_monthButtons) b->setText(month);
  for (QAbstractButton* b : m_yearButtons) b->setText(QString::number(m_state->period().year()));
}

// Rewrites all eight cards, hidden ones included, so a switch of layout never shows old figures.
// It runs after new data, a new filter, a new width and a palette change; the last matters because
// the cards keep the colours given here.
void TransactionsScreen::syncFigures() {
  const ThemeData& theme = AppTheme::current(this);
  const QColor pending = pendingColour(theme);
  const QColor income = theme::legibleOn(QColor::fromRgba(kIncomeColor), theme);
  const QColor transfer = theme::legibleOn(QColor::fromRgba(kTransferColor), theme);
  const int tab = m_state->filtered().filters().tab;
  const LedgerFigures& s = m_state->rows().figures();
  // Wide cards.
  m_cards[0]->setContent(
      s.currentBalance(), balanceColour(s.currentBalance(), theme),
      {{u"Saldo Anterior"_s, s.openingBalance(), {}, {}},
       {u"Saldo Esperado"_s, s.expectedBalance(), {},
        u"Saldo efetivado atual acrescido de todos os lançamentos a pagar e a receber."_s}},
      tab == 0);
  // The state gives what is paid and what is expected, paid included; the pending part is the
  // difference. With 150000 cents expected and 100000 received, "A Receber" shows 50000 cents.
  m_cards[1]->setContent(s.paidIncome(), income,
                         {{u"A Receber"_s, s.expectedIncome() - s.paidIncome(), pending, {}},
                          {u"Total Esperado"_s, s.expectedIncome(), {},
                           u"Soma dos valores já recebidos com os que ainda estão pendentes (a receber)."_s}},
                         tab == 1);
  m_cards[2]->setContent(s.paidExpense(), theme.scheme.error,
                         {{u"A Pagar"_s, s.expectedExpense() - s.paidExpense(), pending, {}},
                          {u"Total Esperado"_s, s.expectedExpense(), {},
                           u"Soma dos valores já pagos com os que ainda estão pendentes (a pagar)."_s}},
                         tab == 2);
  m_cards[3]->setContent(s.paidTransfers(), transfer,
                         {{u"Agendadas"_s, s.expectedTransfers() - s.paidTransfers(), pending, {}},
                          {u"Total Esperado"_s, s.expectedTransfers(), {},
                           u"Soma das transferências já realizadas e das agendadas."_s}},
                         tab == 3);
  // Narrow cards.
  m_cards[4]->setContent(s.currentBalance(), balanceColour(s.currentBalance(), theme),
                         {{u"Anterior"_s, s.openingBalance(), {}, {}}, {u"Esperado"_s, s.expectedBalance(), {}, {}}},
                         tab == 0);
  // The narrow card of a tab sits four places after the wide one. It takes shorter labels and no
  // help texts, as it draws no help icons.
  m_cards[5]->setContent(
      s.paidIncome(), income,
      {{u"A Receber"_s, s.expectedIncome() - s.paidIncome(), pending, {}}, {u"Total Esp."_s, s.expectedIncome(), {}, {}}},
      tab == 1);
  m_cards[6]->setContent(s.paidExpense(), theme.scheme.error,
                         {{u"A Pagar"_s, s.expectedExpense() - s.paidExpense(), pending, {}},
                          {u"Total Esp."_s, s.expectedExpense(), {}, {}}},
                         tab == 2);
  m_cards[7]->setContent(s.paidTransfers(), transfer,
                         {{u"Agendadas"_s, s.expectedTransfers() - s.paidTransfers(), pending, {}},
                          {u"Total Esp."_s, s.expectedTransfers(), {}, {}}},
                         tab == 3);
  // The banner exists once for both layouts, so it is told which one is in use.
  m_banner->setValue(s.expectedBalance(), m_narrow);
}

// The header's boxes and its filled button are painted in colours given when they were built:
// after a theme switch they take the new theme's, or the texts over them (which follow the
// palette) would stand on the old fill.
void TransactionsScreen::syncHeaderColours() {
  const ThemeData& theme = AppTheme::current(this);
  // findChildren below looks only at what is inside the header, so the card that is the header
  // itself is coloured on its own.
  if (auto* card = qobject_cast<widgets::OutlinedBox*>(m_wideHeader))
    card->setColors(theme.components.cardFill, theme.scheme.outlineVariant);
  // The boxes found here are the frames around the month buttons. They have no fill of their own
  // and let the header's show through.
  for (QWidget* header : {m_wideHeader, m_narrowHeader})
    for (auto* box : header->findChildren<widgets::OutlinedBox*>()) box->setColors(Qt::transparent, theme.scheme.outlineVariant);
  // Only the wide header's button is looked for: the narrow one bears the same name but is an
  // IconButton and has no fill to renew.
  if (auto* pdf = m_wideHeader->findChild<AppButton*>(u"pdfReportButton"_s))
    pdf->setColors(theme.scheme.onPrimaryContainer, theme.scheme.primaryContainer);
}

void TransactionsScreen::syncControls() {
  const ThemeData& theme = AppTheme::current(this);
  const QColor tertiary = pendingColour(theme);
  if (m_state->filtered().filters().active())
    m_filterButton->setColors(theme.scheme.onSurface, theme.scheme.tertiaryContainer);
  // At rest they read in the secondary text role: the text at 60 % fell under 4.5:1.
  else m_filterButton->setColors(theme.scheme.onSurfaceVariant, Qt::transparent);
  m_filterButton->setProperty("active", m_state->filtered().filters().active());
  Q_UNUSED(tertiary);
  m_sortButton->setColors(theme.scheme.onSurfaceVariant, Qt::transparent);
  const bool selecting = m_state->selection().selectionMode();
  // The narrow row shows the icon alone, so the words move to the tool tip set below.
  m_selectButton->setText(m_narrow ? QString() : selecting ? u"Cancelar"_s : u"Selecionar"_s);
  m_selectButton->setToolTip(selecting ? u"Cancelar"_s : u"Selecionar"_s);
  m_selectButton->setIcon(glyph(selecting ? "close" : "checklist"));
  // While selecting, the narrow button gets a faint red ground because it has no text to say so.
  // On a wide screen the opacity of 0 leaves the ground clear.
  if (selecting) m_selectButton->setColors(theme.scheme.error, AppTheme::withOpacity(theme.scheme.error, m_narrow ? 0.12 : 0));
  else m_selectButton->setColors(theme.scheme.onSurface, theme.scheme.surface);
}

// Brings all that depends on the selection into line: the bar, the delete button, the progress,
// the controls, the columns and the ticks in the rows. Safe to repeat, as it only reads the state
// and writes to widgets.
void TransactionsScreen::syncSelection() {
  const ThemeData& theme = AppTheme::current(this);
  const bool selecting = m_state->selection().selectionMode();
  const int n = int(m_state->selection().selectedIds().size());
  m_selectionBar->setVisible(selecting);
  m_selectAll->setChecked(m_state->selection().allVisibleSelected());
  m_selectionText->setText(m_state->selection().selectionText());
  // With nothing ticked the delete button is hidden, so it never reads "Excluir 0".
  m_bulkDelete->setVisible(n > 0);
  m_bulkDelete->setText(u"Excluir %1"_s.arg(n));
  // Stays visible but cannot be pressed while a bulk delete runs, so a second one is not started.
  m_bulkDelete->setEnabled(!m_state->selection().bulkDeleting());
  m_bulkProgress->setVisible(m_state->selection().bulkDeleting());
  if (n > 0)
    m_selectionBar->setColors(AppTheme::withOpacity(theme.scheme.error, 0.08), AppTheme::withOpacity(theme.scheme.error, 0.4));
  else m_selectionBar->setColors(theme.scheme.surfaceContainerLow, theme.scheme.outlineVariant);
  syncControls();
  // The check column replaces the actions column while selecting, which changes the width left for
  // the others.
  syncColumns();
  // No model reset takes place here, so the views are asked to repaint the ticks. Both are, since
  // either may be shown next.
  m_table->viewport()->update();
  m_list->viewport()->update();
}

void TransactionsScreen::syncColumns() {
  const bool selecting = m_state->selection().selectionMode();
  // The two columns take turns: ticks while selecting, row buttons otherwise. Only the visible one
  // is taken off the width below.
  m_table->setColumnHidden(LedgerModel::Check, !selecting);
  m_table->setColumnHidden(LedgerModel::Actions, selecting);
  m_table->setColumnWidth(LedgerModel::Check, 48);
  m_table->setColumnWidth(LedgerModel::Actions, LedgerDelegate::kActionsWidth);
  // Not laid out yet: its own resize comes later and shares the width out then.
  const int viewport = m_table->viewport()->width();
  if (viewport <= 0 || !m_table->viewport()->testAttribute(Qt::WA_Resized)) return;
  // Column widths by weight: STATUS 1, DESCRIÇÃO 4, DATA 2, CONTA 2, CATEGORIA 3, VALOR 2,
  // none narrower than its heading, the dates never narrower than the widest date.
  const int fixed = (selecting ? 48 : LedgerDelegate::kActionsWidth);
  // Never negative, even when the viewport is narrower than the fixed column.
  const int available = qMax(0, viewport - fixed);
  // Indexed by LedgerModel's column numbers, so a new or moved column has to be entered here in
  // the same place. The zeros belong to the fixed columns, and the rest add up to the 14 used as
  // the divisor below.
  const int weights[] = {0, 1, 4, 2, 2, 3, 2, 0};
  const QFontMetrics heading(m_table->horizontalHeader()->font());
  int used = 0;
  for (int c = LedgerModel::Status; c <= LedgerModel::Amount; ++c) {
    // The 24 px are room around the heading's text.
    int least = heading.horizontalAdvance(m_model->headerData(c, Qt::Horizontal, Qt::DisplayRole).toString()) + 24;
    if (c == LedgerModel::Date) least = qMax(least, ledger::dateColumnWidth());
    // The last column takes what is left, so whole-number division loses no pixels. With 1000 px
    // the first five get 71, 285, 142, 142 and 214, together 854, and Amount gets 146 instead of
    // 142. If the minimum widths have used up more than there was, the rest is negative and the
    // next line falls back to the heading's width.
    const int w = c == LedgerModel::Amount ? available - used : available * weights[c] / 14;
    m_table->setColumnWidth(c, qMax(least, w));
    used += qMax(least, w);
  }
}

void TransactionsScreen::refilterView() {
  // One reset per re-filter, keeping the scroll position.
  QScrollBar* bar = activeView()->verticalScrollBar();
  // Read before the reset, which would otherwise send the reader back to the top at each change of
  // data.
  const int value = bar->value();
  m_model->reset();
  // The scroll bar limits the value to its own range, so an old position beyond a shorter list
  // does no harm.
  bar->setValue(value);
  // Counts the rows after filtering: a month with rows that are all filtered out shows the empty
  // text too.
  const bool empty = m_state->filtered().count() == 0;
  m_stack->setCurrentWidget(empty ? static_cast<QWidget*>(m_empty) : m_narrow ? static_cast<QWidget*>(m_list) : m_table);
  syncFigures();  // the selected tab's outline
  syncSelection();
}

void TransactionsScreen::onScroll(int value) {
  const bool show = value > kScrollTopThreshold;
  // This runs for each step of scrolling. Going on only when the threshold is crossed spares a new
  // layout each time, since syncFabs may change the margins.
  if (show == m_showScrollToTop) return;
  m_showScrollToTop = show;
  syncFabs();
}

// Decides which floating buttons show. The way back to the top needs a scrolled view; the add
// button shows then as well, and always on a narrow screen. So the top button never appears
// without the add button it is placed beside.
void TransactionsScreen::syncFabs() {
  m_topFab->setVisible(m_showScrollToTop);
  m_addFab->setVisible(m_showScrollToTop || m_narrow);
  // The floating buttons keep a band of their own below the rows: over the table they would
  // cover the rows' own buttons.
  const QMargins margins = layout()->contentsMargins();
  // isVisibleTo asks whether the button would show if the screen did. isVisible would be false
  // before the screen is first shown, and the band would be missing.
  const int band = m_addFab->isVisibleTo(this) ? m_addFab->height() + 2 * kFabMargin : 0;
  // Setting margins starts a new layout, so it is done only when the band really changes.
  if (margins.bottom() != band) layout()->setContentsMargins(margins.left(), margins.top(), margins.right(), band);
  placeFabs();
}

void TransactionsScreen::placeFabs() {
  // The add button is moved first because the other takes its place from it: 16 px to its left
  // and, with sides of 56 and 40, 8 px lower, which centres the two on one line.
  m_addFab->move(width() - m_addFab->width() - kFabMargin, height() - m_addFab->height() - kFabMargin);
  m_topFab->move(m_addFab->x() - 16 - m_topFab->width(), m_addFab->y() + (m_addFab->height() - m_topFab->height()) / 2);
  // Raised above the widgets in the layout, which would otherwise cover the buttons where they
  // overlap.
  m_addFab->raise();
  m_topFab->raise();
}

void TransactionsScreen::scrollToTop() {
  QScrollBar* bar = activeView()->verticalScrollBar();
  // A second click while the animation runs starts it afresh from the present position instead of
  // jumping back to the old start.
  m_scrollAnimation->stop();
  m_scrollAnimation->setStartValue(bar->value());
  m_scrollAnimation->setEndValue(0);
  m_scrollAnimation->start();
}

void TransactionsScreen::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  const bool narrow = width() < kNarrowWidth;
  // Switching the layout rewrites most of the screen, so it is done only when the width crosses
  // the limit and not at each pixel.
  if (narrow != m_narrow) applyNarrow(narrow);
  syncColumns();
  // The buttons are in no layout, so each new size has to move them.
  placeFabs();
}

bool TransactionsScreen::eventFilter(QObject* watched, QEvent* event) {
  // The event is only observed, not swallowed: the table still handles its own resize afterwards.
  if (watched == m_table->viewport() && event->type() == QEvent::Resize) syncColumns();
  return QWidget::eventFilter(watched, event);
}

void TransactionsScreen::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  // These widgets hold colours they were given earlier, which do not follow the palette by
  // themselves. Widgets that read the theme while painting need no step here.
  if (event->type() == QEvent::PaletteChange) {
    syncFigures();
    syncControls();
    syncSelection();
    syncHeaderColours();
  }
}

// --- rows --------------------------------------------------------------------------------------

void TransactionsScreen::onRowAction(qint64 id, RowAction action) {
  // Looked up anew from the id, since the rows may have changed since the click. It is null when
  // the month no longer holds the row, and then editing does nothing; the other actions work from
  // the id.
  const TransactionRow* row = m_state->rows().findMonthRow(id);
  switch (action) {
    case RowAction::ToggleStatus:
      // The coroutine is not awaited: it runs to its first wait and finishes later on its own. The
      // same holds for the delete question.
      togglePaid(id);
      break;
    case RowAction::Duplicate:
      m_state->duplicateTransaction(id);
      break;
    case RowAction::Edit:
    case RowAction::Open:
      if (row) m_state->showAddEditTransactionDialog(QString(), *row);
      break;
    case RowAction::Delete:
      showDeleteConfirmationDialog(id);
      break;
    case RowAction::ToggleSelect:
      m_state->selection().toggleSelectItem(id);
      break;
    // A long press turns the selection mode on with this row in it; ToggleSelect only changes one
    // row's tick.
    case RowAction::LongPress:
      m_state->selection().enterSelectionWith(id);
      break;
    case RowAction::None:
      break;
  }
}

QCoro::Task<> TransactionsScreen::togglePaid(qint64 id) {
  const TransactionRow* row = m_state->rows().findMonthRow(id);
  // Leaves a row alone that has left the month or that the selection marks as busy.
  if (!row || m_state->selection().isBusy(id)) co_return;
  // Going back to pending needs no date, so it happens without a question; no value stands for
  // "not paid".
  if (row->isPaid) {
    co_await m_state->setPaid(id, std::nullopt);
    co_return;
  }
  QPointer<TransactionsScreen> self(this);
  widgets::DatePick pick;
  pick.title = u"Efetivado em"_s;
  pick.objectName = u"paidDatePicker"_s;
  pick.calendarName = u"paidCalendar"_s;
  pick.first = kPickerFirstDate;
  pick.last = kPickerLastDate;
  // A due date outside the picker's range starts the picker at its nearest end; the row's
  // due date itself is not touched.
  pick.initial = paidPickerInitialDate(row->dueDate);
  pick.grid = false;
  pick.weekNumbers = false;
  // `row` points into the state's rows, which may be reloaded while the picker is open. Its due
  // date was read before this wait, and after it only the id is used.
  const std::optional<QDate> picked = co_await widgets::pickDate(this, pick);
  // A picker closed without a date leaves the row as it was.
  if (!self || !picked) co_return;
  co_await m_state->setPaid(id, *picked);
}

QCoro::Task<> TransactionsScreen::showDeleteConfirmationDialog(qint64 id) {
  const TransactionRow* row = m_state->rows().findMonthRow(id);
  if (!row || m_state->selection().isBusy(id)) co_return;
  QPointer<TransactionsScreen> self(this);
  // The first text that is not empty names the row: client, then description, then a fixed
  // wording. Each is tested for a value and for being empty, because a present but blank name
  // would leave the brackets in the question empty. The result is a copy, so it outlives the row.
  const QString name = row->clientName && !row->clientName->isEmpty()   ? *row->clientName
                       : row->description && !row->description->isEmpty() ? *row->description
                                                                           : u"Sem descrição"_s;
  auto* dialog = new AppDialog(u"Confirmar Exclusão"_s);
  dialog->setObjectName(u"deleteDialog"_s);
  dialog->setMessage(u"Tem certeza que deseja excluir esta transação (%1)?"_s.arg(name));
  // The number is the dialog's result when the button is pressed: 0 here and 1 for the deletion.
  dialog->addAction(u"Cancelar"_s, 0);
  AppButton* confirm = dialog->addAction(u"Excluir"_s, 1, true);
  const ThemeData& theme = AppTheme::current(this);
  confirm->setColors(theme.scheme.onError, theme.scheme.error);
  const int result = co_await widgets::showAppDialog(this, dialog, false);
  // Anything but an explicit 1 deletes nothing. The screen is tested first because the next line
  // uses its state.
  if (!self || result != 1) co_return;
  co_await m_state->deleteTransaction(id);
}

QCoro::Task<> TransactionsScreen::showBulkDeleteDialog() {
  const int n = int(m_state->selection().selectedIds().size());
  // Nothing ticked or a deletion already going: no question is asked.
  if (n == 0 || m_state->selection().bulkDeleting()) co_return;
  QPointer<TransactionsScreen> self(this);
  const ThemeData& theme = AppTheme::current(this);
  auto* dialog = new AppDialog(QString());
  dialog->setObjectName(u"bulkDeleteDialog"_s);
  auto* body = new QWidget;
  auto* col = new QVBoxLayout(body);
  col->setContentsMargins(0, 0, 0, 0);
  col->setSpacing(12);
  auto* head = new QHBoxLayout;
  head->addWidget(theme::decorativeIcon(glyph("delete"), 22, body));
  head->addWidget(widgets::themedLabel(u"Confirmar Exclusão"_s, AppTheme::textTheme().titleLarge.withWeight(700), body),
                  1);
  col->addLayout(head);
  // One row gets a singular sentence of its own.
  auto* text = widgets::themedLabel(n == 1 ? u"Você está prestes a excluir 1 transação."_s
                                           : u"Você está prestes a excluir %1 transações."_s.arg(n),
                                    AppTheme::textTheme().bodyMedium, body);
  text->setObjectName(u"bulkDeleteText"_s);
  text->setWordWrap(true);
  col->addWidget(text);
  auto* warning = new widgets::OutlinedBox(AppTheme::withOpacity(theme.scheme.error, 0.08),
                                           AppTheme::withOpacity(theme.scheme.error, 0.4), 8, body);
  auto* wl = new QHBoxLayout(warning);
  wl->setContentsMargins(10, 8, 10, 8);
  wl->addWidget(widgets::themedLabel(u"Esta ação não pode ser desfeita."_s, AppTheme::textTheme().bodySmall, warning,
                                     theme.scheme.error));
  col->addWidget(warning);
  dialog->setBody(body);
  dialog->addAction(u"Cancelar"_s, 0);
  AppButton* confirm = dialog->addAction(u"Excluir %1"_s.arg(n), 1, true);
  confirm->setIcon(glyph("delete"));
  confirm->setColors(theme.scheme.onError, theme.scheme.error);
  const int result = co_await widgets::showAppDialog(this, dialog, false);
  if (!self || result != 1) co_return;
  // deleteSelected takes the selection from the state itself; `n` serves only the texts of the
  // dialog.
  co_await m_state->deleteSelected();
}

// --- sheets and dialogs ------------------------------------------------------------------------

void TransactionsScreen::showTransactionTypeSelectorDialog() {
  const ThemeData& theme = AppTheme::current(this);
  auto* content = new QWidget;
  content->setObjectName(u"typeSelector"_s);
  auto* col = new QVBoxLayout(content);
  col->setContentsMargins(24, 8, 24, 24);
  col->setSpacing(16);
  col->addWidget(sheetTitle(u"Nova Transação"_s, content));
  auto* row = new QHBoxLayout;
  const struct {
    QString label;
    // The plural names the add dialog is given, the same strings as the titles of cards 1 to 3.
    // The label above is only what the button shows.
    QString typeTitle;
    QColor colour;
    const char* icon;
  } options[] = {
      {u"Entrada"_s, u"Entradas"_s, theme::legibleOn(QColor::fromRgba(kIncomeColor), theme), "arrow_forward"},
      {u"Saída"_s, u"Saídas"_s, theme.scheme.error, "arrow_back"},
      {u"Transferência"_s, u"Transferências"_s, theme::legibleOn(QColor::fromRgba(kTransferColor), theme), "hub"},
  };
  QPointer<TransactionsScreen> self(this);
  for (const auto& o : options) {
    auto* option = new AppButton(o.label, AppButton::Variant::Text, content);
    option->setObjectName(u"typeOption"_s);
    option->setIcon(glyph(o.icon));
    option->setColors(o.colour, AppTheme::withOpacity(o.colour, 0.12));
    // `options` is a local array that is gone by the time of the click, so the text is copied.
    const QString typeTitle = o.typeTitle;
    // `content` is the connection's context, so the handler goes away with the sheet. The sheet is
    // closed before the dialog opens, so the two do not lie on top of each other.
    connect(option, &QAbstractButton::clicked, content, [self, content, typeTitle] {
      if (auto* sheet = widgets::BottomSheet::current(self)) sheet->close();
      if (self) self->m_state->showAddEditTransactionDialog(typeTitle);
    });
    row->addWidget(option, 1);
  }
  col->addLayout(row);
  widgets::BottomSheet::open(this, content, {0.2, 0.6, 0.3, true});
}

void TransactionsScreen::showSortOptions() {
  auto* content = new QWidget;
  content->setObjectName(u"sortSheet"_s);
  auto* col = new QVBoxLayout(content);
  col->setContentsMargins(16, 8, 16, 16);
  col->setSpacing(2);
  col->addWidget(sheetTitle(u"Ordenar por"_s, content));
  const std::pair<QString, SortOption> options[] = {
      {u"Data (Mais recentes)"_s, SortOption::dateDesc}, {u"Data (Mais antigos)"_s, SortOption::dateAsc},
      {u"Valor (Maior -> Menor)"_s, SortOption::amountDesc}, {u"Valor (Menor -> Maior)"_s, SortOption::amountAsc},
      {u"Nome (A-Z)"_s, SortOption::nameAsc}};
  QPointer<TransactionsScreen> self(this);
  for (const auto& [label, option] : options) {
    // The row of the order now in use is marked; exactly one row matches, as each order appears
    // once in the list.
    auto* row = new ChoiceRow(label, m_state->filtered().filters().sort == option, content);
    row->setObjectName(u"sortOption"_s);
    // A plain copy for the handler: the structured binding refers to the local array, which does
    // not last until the click.
    const SortOption chosen = option;
    connect(row, &QAbstractButton::clicked, content, [self, chosen] {
      if (!self) return;
      // The choice takes effect at once and the sheet closes; there is no button to apply it.
      self->m_state->filtered().setSort(chosen);
      if (auto* sheet = widgets::BottomSheet::current(self)) sheet->close();
    });
    col->addWidget(row);
  }
  widgets::BottomSheet::open(this, content, {0.2, 0.8, 0.45, true});
}

// The fields write into editFilters() as the user changes them, and applyFilters() is called only
// when the dialog ends with 1. Each group of fields is added by a method of its own, in the order
// shown.
void TransactionsScreen::showFilterOptions() {
  const ThemeData& theme = AppTheme::current(this);
  QPointer<TransactionsScreen> self(this);
  auto* dialog = new AppDialog(QString());
  dialog->setObjectName(u"filterDialog"_s);
  dialog->setPreferredWidth(460);
  dialog->setMaxHeightFraction(0.9);
  auto* body = new QWidget;
  auto* col = new QVBoxLayout(body);
  col->setContentsMargins(0, 0, 0, 0);
  col->setSpacing(10);
  auto* titleRow = new QHBoxLayout;
  titleRow->addWidget(
      widgets::themedLabel(u"Filtrar Transações"_s, AppTheme::textTheme().titleLarge.withWeight(700), body), 1);
  auto* clear = new AppButton(u"Limpar"_s, AppButton::Variant::Text, body);
  clear->setObjectName(u"filterClear"_s);
  titleRow->addWidget(clear);
  col->addLayout(titleRow);

  auto* content = new QWidget;
  auto* inner = new QVBoxLayout(content);
  inner->setContentsMargins(0, 0, 0, 0);
  inner->setSpacing(10);
  addStatusFilters(content, inner);
  addAccountFilters(content, inner);
  addMethodFilter(content, inner);
  addAmountFilters(content, inner);
  col->addWidget(new widgets::DialogScrollArea(content, body), 1);
  dialog->setBody(body);
  AppButton* apply = dialog->addAction(u"Aplicar Filtros"_s, 1, true);
  apply->setObjectName(u"filterApply"_s);
  apply->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  connect(clear, &QAbstractButton::clicked, dialog, [self, dialog] {
    if (!self) return;
    // Clearing acts at once and ends the dialog with 2, so the handler below does not apply the
    // filters again.
    self->m_state->filtered().clearFilters();
    dialog->done(2);
  });
  connect(dialog, &AppDialog::finished, this, [self](int result) {
    if (!self) return;
    if (result == 1) self->m_state->filtered().applyFilters();
    // Runs however the dialog was closed, so the filter button's colour matches the filters.
    self->syncControls();
  });
  Q_UNUSED(theme);
  widgets::ModalHost::open(this, dialog);
}

void TransactionsScreen::addStatusFilters(QWidget* content, QVBoxLayout* inner) {
  QPointer<TransactionsScreen> self(this);
  // The reference is read only while the fields are built. The handlers fetch the filters again
  // through `self`, since they run later. The other filter groups work in the same way.
  const LedgerFilters& f = m_state->filtered().editFilters();
  inner->addWidget(widgets::themedLabel(u"Status"_s, AppTheme::textTheme().titleSmall.withWeight(700), content));
  auto* statusRow = new QHBoxLayout;
  auto* paid = new widgets::Chip(u"Pago / Realizado"_s, content);
  paid->setObjectName(u"chipPaid"_s);
  paid->setCheckable(true);
  // Set before the handlers are connected, so filling in the chips does not count as a change by
  // the user.
  paid->setChecked(f.showPaid);
  auto* pending = new widgets::Chip(u"Pendente"_s, content);
  pending->setObjectName(u"chipPending"_s);
  pending->setCheckable(true);
  pending->setChecked(f.showPending);
  connect(paid, &QAbstractButton::toggled, content, [self](bool on) {
    if (self) self->m_state->filtered().editFilters().showPaid = on;
  });
  connect(pending, &QAbstractButton::toggled, content, [self](bool on) {
    if (self) self->m_state->filtered().editFilters().showPending = on;
  });
  statusRow->addWidget(paid);
  statusRow->addWidget(pending);
  statusRow->addStretch(1);
  inner->addLayout(statusRow);
}

void TransactionsScreen::addAccountFilters(QWidget* content, QVBoxLayout* inner) {
  // Without accounts the whole group is left out, its heading included.
  if (m_state->accounts().all().isEmpty()) return;
  QPointer<TransactionsScreen> self(this);
  const LedgerFilters& f = m_state->filtered().editFilters();
  inner->addWidget(widgets::themedLabel(u"Contas"_s, AppTheme::textTheme().titleSmall.withWeight(700), content));
  auto* accounts = new QWidget(content);
  auto* flow = new widgets::FlowLayout(accounts, 8, 8);
  for (const AccountRow& a : m_state->accounts().all()) {
    auto* chip = new widgets::Chip(a.name, accounts);
    chip->setObjectName(u"chipAccount"_s);
    chip->setProperty("accountId", a.id);
    chip->setCheckable(true);
    chip->setChecked(f.accountIds.contains(a.id));
    // The handler keeps the id by value, as the account row belongs to the state's list and may be
    // replaced.
    const qint64 id = a.id;
    connect(chip, &QAbstractButton::toggled, content, [self, id](bool on) {
      if (!self) return;
      QList<qint64>& ids = self->m_state->filtered().editFilters().accountIds;
      // The test keeps an id from being entered twice, and removeAll clears it whole, so ticking
      // and unticking a chip ends where it began.
      if (on && !ids.contains(id)) ids.append(id);
      if (!on) ids.removeAll(id);
    });
    flow->addWidget(chip);
  }
  inner->addWidget(accounts);
}

void TransactionsScreen::addMethodFilter(QWidget* content, QVBoxLayout* inner) {
  QPointer<TransactionsScreen> self(this);
  const LedgerFilters& f = m_state->filtered().editFilters();
  inner->addWidget(
      widgets::themedLabel(u"Meio de Pagamento"_s, AppTheme::textTheme().titleSmall.withWeight(700), content));
  auto* method = new widgets::ChoiceDropdown(content);
  method->setObjectName(u"methodDropdown"_s);
  method->setAccessibleName(u"Meio de Pagamento"_s);
  // The empty value stands for "no filter" and is turned into no value by the handler below.
  method->addChoice(u"Todos"_s, QString());
  for (const QString& m : paymentMethods()) method->addChoice(m, m);
  method->setCurrentIndex(f.paymentMethod ? int(paymentMethods().indexOf(*f.paymentMethod)) + 1 : 0);
  connect(method, &widgets::ChoiceDropdown::activated, content, [self, method](int) {
    if (!self) return;
    const QString v = method->currentValue();
    self->m_state->filtered().editFilters().paymentMethod = v.isEmpty() ? std::nullopt : std::optional<QString>(v);
  });
  inner->addWidget(method);
}

void TransactionsScreen::addAmountFilters(QWidget* content, QVBoxLayout* inner) {
  QPointer<TransactionsScreen> self(this);
  const LedgerFilters& f = m_state->filtered().editFilters();
  inner->addWidget(
      widgets::themedLabel(u"Intervalo de Valor (R$)"_s, AppTheme::textTheme().titleSmall.withWeight(700), content));
  auto* range = new QHBoxLayout;
  auto* min = new widgets::InputField(u"Mínimo"_s, content);
  min->setObjectName(u"minAmount"_s);
  auto* max = new widgets::InputField(u"Máximo"_s, content);
  max->setObjectName(u"maxAmount"_s);
  // The stored bounds are written before the rule and the handlers are attached, so showing them
  // changes no filter.
  min->setText(amountBoundText(f.minCents));
  max->setText(amountBoundText(f.maxCents));
  // Attached before the handlers below: Qt calls slots in the order they were connected, so the
  // money rule has to come first for the handlers to find the corrected text.
  widgets::NumberField::attach(min->lineEdit(), numbers::Kind::Money);
  widgets::NumberField::attach(max->lineEdit(), numbers::Kind::Money);
  // Read the field as shown: a text the money rule refuses is already undone when this runs.
  QLineEdit* minEdit = min->lineEdit();
  QLineEdit* maxEdit = max->lineEdit();
  connect(minEdit, &QLineEdit::textChanged, content, [self, minEdit] {
    if (self) self->m_state->filtered().editFilters().minCents = amountBoundFromText(minEdit->text());
  });
  connect(maxEdit, &QLineEdit::textChanged, content, [self, maxEdit] {
    if (self) self->m_state->filtered().editFilters().maxCents = amountBoundFromText(maxEdit->text());
  });
  range->addWidget(min, 1);
  range->addWidget(widgets::themedLabel(u"até"_s, AppTheme::textTheme().bodyMedium, content));
  range->addWidget(max, 1);
  inner->addLayout(range);
}

void TransactionsScreen::showMonthPicker() {
  QPointer<TransactionsScreen> self(this);
  auto* dialog = new AppDialog(u"Selecione o Mês"_s);
  dialog->setObjectName(u"monthPicker"_s);
  auto* body = new QWidget;
  auto* grid = new QGridLayout(body);
  grid->setContentsMargins(0, 0, 0, 0);
  for (int m = 1; m <= 12; ++m) {
    auto* b = new AppButton(LedgerPeriod::names().at(m - 1), AppButton::Variant::Text, body);
    b->setObjectName(u"monthOption"_s);
    // The month's number is the dialog's result, which saves any other way of passing the choice
    // on.
    connect(b, &QAbstractButton::clicked, dialog, [dialog, m] { dialog->done(m); });
    // Three months to a row: month 5 lands in row 1, column 1.
    grid->addWidget(b, (m - 1) / 3, (m - 1) % 3);
  }
  dialog->setBody(body);
  connect(dialog, &AppDialog::finished, this, [self](int month) {
    // A result outside 1 to 12 is no month, so closing the dialog in another way keeps the month
    // shown.
    if (self && month >= 1 && month <= 12) self->m_state->setMonth(month);
  });
  widgets::ModalHost::open(this, dialog);
}

void TransactionsScreen::showYearPicker() {
  QPointer<TransactionsScreen> self(this);
  auto* dialog = new AppDialog(u"Selecione o Ano"_s);
  dialog->setObjectName(u"yearPicker"_s);
  auto* body = new QWidget;
  auto* grid = new QGridLayout(body);
  grid->setContentsMargins(0, 0, 0, 0);
  // The current calendar year and five on either side, whatever year is shown.
  const int current = QDate::currentDate().year();
  int i = 0;
  // Eleven years in rows of three, so the fourth row holds two.
  for (int y = current - 5; y <= current + 5; ++y, ++i) {
    // The filled button marks the year the ledger shows. When that lies outside these eleven, none
    // is filled.
    auto* b =
        new AppButton(QString::number(y),
                      y == m_state->period().year() ? AppButton::Variant::Filled : AppButton::Variant::Text, body);
    b->setObjectName(u"yearOption"_s);
    connect(b, &QAbstractButton::clicked, dialog, [dialog, y] { dialog->done(y); });
    grid->addWidget(b, i / 3, i % 3);
  }
  dialog->setBody(body);
  connect(dialog, &AppDialog::finished, this, [self](int year) {
    // The year itself is the result, so zero or less means that none was chosen.
    if (self && year > 0) self->m_state->setYear(year);
  });
  widgets::ModalHost::open(this, dialog);
}

// Builds the sheet anew at each opening, so the history widget in it is made afresh and never
// shows the state of an earlier visit.
void TransactionsScreen::showWorkspaceHistorySheet() {
  const ThemeData& theme = AppTheme::current(this);
  auto* content = new QWidget;
  content->setObjectName(u"historySheet"_s);
  auto* col = new QVBoxLayout(content);
  col->setContentsMargins(0, 0, 0, 0);
  col->setSpacing(8);
  auto* head = new QHBoxLayout;
  head->setContentsMargins(20, 4, 20, 0);
  auto* icon = theme::decorativeIcon(glyph("schedule"), 24, content);
  QPalette pal = icon->palette();
  pal.setColor(QPalette::WindowText, theme.scheme.primary);
  icon->setPalette(pal);
  head->addWidget(icon);
  auto* titles = new QVBoxLayout;
  titles->setSpacing(0);
  titles->addWidget(
      widgets::themedLabel(u"Histórico de Transações"_s, AppTheme::textTheme().titleMedium.withWeight(700), content));
  titles->addWidget(widgets::themedLabel(u"Registro de todas as movimentações"_s, AppTheme::textTheme().bodySmall,
                                         content, theme.scheme.onSurfaceVariant));
  head->addLayout(titles, 1);
  col->addLayout(head);
  auto* divider = new QFrame(content);
  divider->setFrameShape(QFrame::HLine);
  // The name includes the alpha part, which style sheets read as #AARRGGBB. The default form would
  // drop it and turn a translucent outline solid.
  divider->setStyleSheet(u"color: %1;"_s.arg(theme.scheme.outlineVariant.name(QColor::HexArgb)));
  col->addWidget(divider);
  auto* scroll = new QScrollArea(content);
  scroll->setFrameShape(QFrame::NoFrame);
  // Lets the history widget take the width of the sheet; otherwise it would keep its own size.
  scroll->setWidgetResizable(true);
  scroll->setWidget(
      new WorkspaceHistoryWidget(m_services, m_args.workspaceId, FinanceService::kHistoryFeedLimit, scroll));
  col->addWidget(scroll, 1);
  widgets::BottomSheet::open(this, content, {0.5, 0.95, 0.72, false});
}

void TransactionsScreen::openFieldReport() {
  // Sent before the loading begins, so listeners hear of the request even when the ledger cannot
  // be read.
  emit fieldReportRequested();
  openFieldReportOverLedger();
}

// Reads the whole ledger first, not just the month shown, and opens the report over it. Until the
// reading is done nothing of the report is on screen.
QCoro::Task<> TransactionsScreen::openFieldReportOverLedger() {
  QPointer<TransactionsScreen> self(this);
  QList<TransactionRow> ledger;
  try {
    ledger = co_await m_state->readWholeLedger();
  } catch (const AppError& e) {
    // The screen may have been closed during the read. It is tested before m_state is touched, on
    // the failed path as on the good one.
    if (!self) co_return;
    m_state->dialogSide()->showError(u"Erro ao carregar transações: "_s + errorText(e));
    co_return;
  }
  if (!self) co_return;
  // The gateway is made for this one report. The modal needs it as an argument and becomes its
  // parent right after opening, so it lives exactly as long as the report does.
  auto* records = AppServices::create<RecordsGateway>(m_services);
  records->setParent(widgets::FieldReportModal::open(this, std::move(ledger), m_args.companyName.value_or(QString()),
                                                     m_args.companyLogoUrl, records));
}

}  // namespace brivanta::screens
