/*
 * Shows one account's statement for a month: month arrows, four figures and the list of entries,
 * with a form for editing the initial balance. AccountDetailsState holds the data; when it reports
 * a change, the screen rebuilds its top bar and content from it instead of updating widgets one by
 * one. The window's width picks a narrow or a wide layout, and crossing the limit or a palette
 * change rebuilds too. The list view and its model are the exception: they outlive rebuilds and
 * are refilled. The form runs as a coroutine that waits until its sheet or dialog has gone.
 */
#include "screens/accounts/account_details_screen.h"

#include <QAbstractListModel>
#include <QEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QListView>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QStackedWidget>
#include <QStyledItemDelegate>
#include <QVBoxLayout>

#include <QCoroSignal>

#include <functional>

#include "screens/accounts/accounts_state.h"
#include "screens/placeholder_screen.h"
#include "services/finance/finance_store.h"
#include "services/backend/app_error.h"
#include "services/app_services.h"
#include "services/backend/error_text.h"
#include "theme/app_icons.h"
#include "theme/app_theme.h"
#include "theme/finance_colors.h"
#include "theme/icon_map.h"
#include "theme/icons.h"
#include "utils/money.h"
#include "widgets/figure_label.h"
#include "widgets/load_status_view.h"
#include "widgets/clear_layout.h"
#include "widgets/app_button.h"
#include "widgets/bottom_sheet.h"
#include "widgets/card.h"
#include "widgets/dialog_host.h"
#include "widgets/input_field.h"
#include "widgets/number_field.h"
#include "widgets/page_stack.h"
#include "widgets/snack_bar.h"
#include "widgets/themed_text.h"

namespace brivanta::screens {

using namespace Qt::StringLiterals;
using theme::AppTheme;
using theme::IconMap::iconNameToData;
using widgets::AppButton;

namespace {

const char32_t kClock = iconNameToData(u"schedule"_s);
const char32_t kReceipt = iconNameToData(u"receipt_long"_s);
const char32_t kWallet = iconNameToData(u"account_balance_wallet"_s);
const char32_t kMoney = iconNameToData(u"attach_money"_s);
constexpr char32_t kCheck = theme::icons::kCheck;
constexpr char32_t kLeft = theme::icons::kCaretLeft;
constexpr char32_t kRight = theme::icons::kCaretRight;
constexpr char32_t kDown = theme::icons::kArrowBack;  // arrow back, turned by the card's meaning
constexpr int kNarrowBelow = 700;

// These two are functions and not constants because the colour is fitted to the theme in use,
// which can change while the screen is open.
QColor incomingColour(const theme::ThemeData& th) { return theme::legibleOn(QColor::fromRgba(theme::kIncomingColor), th); }
QColor pendingColour(const theme::ThemeData& th) { return theme::legibleOn(QColor::fromRgba(theme::kPendingColor), th); }

// One figure: icon and label on the first line, the amount under them.
class FigureCard : public QWidget {
 public:
  // Filled by position in addFigureCards, so a change in the order of these fields must be made
  // there as well. An invalid background means the plain card decoration without a tint.
  struct Spec {
    QColor background, accent;
    char32_t icon = 0;
    QString label, amount, subtitle;
    bool isMain = false, isSmall = false;
  };
  FigureCard(Spec spec, QWidget* parent) : QWidget(parent), m_spec(std::move(spec)) {
    // The minimum has to hold the padding, the icon line, the 30 px amount and the 18 px subtitle.
    // For a small card the subtitle ends at 2 + 12 + 16 + 8 + 30 + 18 = 86, inside the box that
    // ends at 92 - 4 = 88.
    setMinimumHeight(m_spec.isSmall ? 92 : 110);
    setProperty("amountText", m_spec.amount);
    setProperty("subtitleText", m_spec.subtitle);
    // The label is painted by hand and has no widget of its own, so the accessible name is what
    // joins it to the amount.
    setAccessibleName(m_spec.label + u": "_s + m_spec.amount);
    m_amount = widgets::themedFigure(m_spec.amount,
                                     AppTheme::textTheme().titleLarge.withWeight(700).withSize(m_spec.isSmall ? 16 : 20),
                                     this, m_spec.accent, widgets::kSmallestFigurePx - (m_spec.isSmall ? 2 : 0));
    m_amount->setObjectName(u"figureCardAmount"_s);
    if (!m_spec.subtitle.isEmpty()) {
      // A forecast under the amount: an amount too, cut only with its whole value said.
      m_subtitle = widgets::themedFigure(m_spec.subtitle, AppTheme::textTheme().bodySmall, this,
                                         AppTheme::current(this).scheme.onSurfaceVariant);
      m_subtitle->setObjectName(u"figureCardSubtitle"_s);
    }
  }

 protected:
  // Paints the box, the icon and the label; the amount and subtitle are child widgets that draw
  // themselves on top. Theme values are read on each paint, but the accent and background come
  // from the spec and stay as they were when the card was built.
  void paintEvent(QPaintEvent*) override {
    const auto& th = AppTheme::current(this);
    const auto& tt = AppTheme::textTheme();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    theme::BoxDecoration deco = AppTheme::cardDecoration(th.scheme);
    if (m_spec.background.isValid()) deco.color = m_spec.background;
    // The main card stands out by a thicker border and a soft shadow, both derived from its
    // accent.
    if (m_spec.isMain) {
      deco.borderColor = AppTheme::withOpacity(m_spec.accent, 0.2);
      deco.borderWidth = 2;
      deco.shadows.append({AppTheme::withOpacity(m_spec.accent, 0.12), 12, QPointF(0, 4)});
    }
    const QRectF box = boxRect();
    if (m_spec.background.isValid()) {
      // A tint over the card: the card's fill first, so the tint reads the same in both themes.
      theme::BoxDecoration base = AppTheme::cardDecoration(th.scheme);
      // The border and shadows worked out above are carried over, so a tinted main card would keep
      // its emphasis.
      base.borderColor = deco.borderColor;
      base.borderWidth = deco.borderWidth;
      base.shadows = deco.shadows;
      base.paint(p, box);
      p.setPen(Qt::NoPen);
      p.setBrush(m_spec.background);
      p.drawRoundedRect(box, base.radius, base.radius);
    } else {
      deco.paint(p, box);
    }
    const QRectF inner = innerRect();
    const qreal iconSize = this->iconSize();
    theme::paintIcon(p, QRectF(inner.left(), inner.top(), iconSize, iconSize), m_spec.icon, m_spec.accent, iconSize);
    QFont labelFont = tt.labelLarge.font();
    p.setFont(labelFont);
    p.setPen(th.scheme.onSurfaceVariant);
    // The text starts 8 px after the icon and is cut with an ellipsis at the same width it is
    // drawn in. The rectangle is 2 px taller than the icon on both sides, which leaves room for
    // the letters while keeping them centred on it.
    p.drawText(QRectF(inner.left() + iconSize + 8, inner.top() - 2, inner.width() - iconSize - 8, iconSize + 4),
               Qt::AlignVCenter | Qt::AlignLeft,
               QFontMetricsF(labelFont).elidedText(m_spec.label, Qt::ElideRight, inner.width() - iconSize - 8));
  }

  void resizeEvent(QResizeEvent*) override {
    // The child labels are placed by hand, as the card has no layout. On a card 200 px wide and
    // not small, the amount gets x = 3 + 16 = 19, y = 2 + 16 + 18 + 12 = 48 and width 200 - 6 - 32
    // = 162, and the subtitle follows at y = 78.
    const QRect amount = amountRect().toAlignedRect();
    m_amount->setGeometry(amount);
    if (m_subtitle) m_subtitle->setGeometry(amount.left(), amount.bottom() + 1, amount.width(), 18);
  }

 private:
  // The box is smaller than the widget because painting is clipped to the widget: the margin,
  // widest at the bottom, leaves space for the border and part of the shadow.
  QRectF boxRect() const { return QRectF(rect()).adjusted(3, 2, -3, -4); }
  QRectF innerRect() const {
    const qreal pad = m_spec.isSmall ? 12 : 16;
    return boxRect().adjusted(pad, pad, -pad, -pad);
  }
  qreal iconSize() const { return m_spec.isSmall ? 16 : 18; }
  // The amount's line, under the icon and label.
  QRectF amountRect() const {
    const QRectF inner = innerRect();
    return QRectF(inner.left(), inner.top() + iconSize() + (m_spec.isSmall ? 8 : 12), inner.width(), 30);
  }

  Spec m_spec;
  widgets::FigureLabel* m_amount = nullptr;
  widgets::FigureLabel* m_subtitle = nullptr;
};

}  // namespace

// The month's rows for the list view.
class StatementRowsModel : public QAbstractListModel {
 public:
  using QAbstractListModel::QAbstractListModel;
  // Rows and account id are swapped together inside one model reset. The delegate judges a row's
  // direction by this id, so rows of one account must not be paired with the id of another.
  void reset(QList<TransactionRow> rows, qint64 accountId) {
    beginResetModel();
    m_rows = std::move(rows);
    m_accountId = accountId;
    endResetModel();
  }
  // A valid parent has no children: the model is a flat list.
  int rowCount(const QModelIndex& parent = {}) const override { return parent.isValid() ? 0 : int(m_rows.size()); }
  QVariant data(const QModelIndex& index, int role) const override {
    if (!index.isValid() || index.row() >= m_rows.size()) return {};
    const TransactionRow& t = m_rows[index.row()];
    // The delegate paints from at() and not from these roles; they give the row's title to
    // assistive tools and to the view's own lookups.
    if (role == Qt::DisplayRole || role == Qt::AccessibleTextRole) return statement::rowTitle(t);
    return {};
  }
  // No range check here: the row must come from a valid index of this model.
  const TransactionRow& at(int row) const { return m_rows[row]; }
  qint64 accountId() const { return m_accountId; }

 private:
  QList<TransactionRow> m_rows;
  qint64 m_accountId = 0;
};

namespace {

// Paints a statement row: the wide table row or the narrow list item.
class StatementRowDelegate : public QStyledItemDelegate {
 public:
  StatementRowDelegate(const StatementRowsModel* model, bool narrow, QObject* parent)
      : QStyledItemDelegate(parent), m_model(model), m_narrow(narrow) {}

  // These heights are repeated in addStatement, which sizes the whole list from them. Change both
  // together, or the last rows are cut off or a gap is left, since the list has no scroll bars.
  QSize sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const override { return QSize(200, m_narrow ? 60 : 56); }

  void paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    const auto* view = option.widget;
    const auto& th = AppTheme::current(view);
    const auto& tt = AppTheme::textTheme();
    const TransactionRow& t = m_model->at(index.row());
    // Incoming or outgoing is relative to the account whose statement this is, hence the id from
    // the model. The result sets the sign, the chip's text and the colour of both.
    const bool incoming = statement::isIncoming(t, m_model->accountId());
    const QColor dir = incoming ? incomingColour(th) : th.scheme.error;
    const QRectF r = QRectF(option.rect).adjusted(12, 0, -12, 0);
    // The painter is shared between rows, so pen, brush, font and render hints are restored at the
    // end.
    p->save();
    p->setRenderHint(QPainter::Antialiasing);
    // A faint rule between rows.
    p->setPen(QPen(th.scheme.outlineVariant, 1));
    // The first row has no line above it. The half pixel puts the 1 px line on the centre of a
    // pixel row, so antialiasing does not blur it over two.
    if (index.row() > 0) p->drawLine(QPointF(r.left(), option.rect.top() + 0.5), QPointF(r.right(), option.rect.top() + 0.5));

    const qreal d = m_narrow ? 30 : 28;
    const QString amount = (incoming ? u"+ "_s : u"- "_s) + money::formatMoney(t.amountCents);
    const QString chip = incoming ? u"Entrada"_s : u"Saída"_s;
    const QString title = statement::rowTitle(t);
    const QDate when = t.effectiveDate();
    QFont titleFont = tt.bodyMedium.withWeight(600).font();
    QFont smallFont = tt.bodySmall.font();
    QFont amountFont = tt.bodyMedium.withWeight(700).font();
    QFont chipFont = tt.labelSmall.withWeight(600).font();

    // A paid entry gets a filled disc with a check, an unpaid one an outlined clock. The outline's
    // radius is reduced by 0.75, half the 1.5 px pen, so both end at the same edge: with d = 28,
    // 13.25 + 0.75 = 14.
    auto paintStatus = [&](const QPointF& c) {
      if (t.isPaid) {
        p->setPen(Qt::NoPen);
        p->setBrush(dir);
        p->drawEllipse(c, d / 2, d / 2);
        theme::paintIcon(*p, QRectF(c.x() - d / 2, c.y() - d / 2, d, d), kCheck, th.scheme.surface, d * 0.55);
      } else {
        p->setPen(QPen(pendingColour(th), 1.5));
        p->setBrush(Qt::NoBrush);
        p->drawEllipse(c, d / 2 - 0.75, d / 2 - 0.75);
        theme::paintIcon(*p, QRectF(c.x() - d / 2, c.y() - d / 2, d, d), kClock, pendingColour(th), d * 0.55);
      }
    };
    auto paintChip = [&](const QPointF& topLeft) {
      QFontMetricsF fm(chipFont);
      // The chip grows with its text: 7 px of padding on the left and right, 2 px above and below.
      const QRectF box(topLeft, QSizeF(fm.horizontalAdvance(chip) + 14, fm.height() + 4));
      p->setPen(Qt::NoPen);
      p->setBrush(AppTheme::withOpacity(dir, 0.12));
      p->drawRoundedRect(box, 6, 6);
      p->setPen(dir);
      p->setFont(chipFont);
      p->drawText(box, Qt::AlignCenter, chip);
      return box.width();
    };

    if (m_narrow) {
      paintStatus(QPointF(r.left() + d / 2, r.center().y()));
      p->setFont(amountFont);
      // The amount is measured first and drawn whole; the title gets what is left.
      const qreal amountWidth = QFontMetricsF(amountFont).horizontalAdvance(amount);
      p->setPen(dir);
      p->drawText(QRectF(r.right() - amountWidth, r.top(), amountWidth, r.height()), Qt::AlignVCenter | Qt::AlignRight,
                  amount);
      const qreal x = r.left() + d + 12;
      // For a row 360 px wide, r runs from 12 to 348. With an amount of 80 px, x = 12 + 30 + 12 =
      // 54 and w = 348 - 80 - 12 - 54 = 202, and a longer title is elided to that.
      const qreal w = r.right() - amountWidth - 12 - x;
      p->setFont(titleFont);
      p->setPen(th.scheme.onSurface);
      p->drawText(QRectF(x, r.top() + 9, w, 20), Qt::AlignLeft | Qt::AlignVCenter,
                  QFontMetricsF(titleFont).elidedText(title, Qt::ElideRight, w));
      p->setFont(smallFont);
      p->setPen(th.scheme.onSurfaceVariant);
      const QString date = when.toString(u"dd/MM/yy"_s);
      // The date's measured width places the chip 8 px after it on the second line.
      const qreal dw = QFontMetricsF(smallFont).horizontalAdvance(date);
      p->drawText(QRectF(x, r.top() + 32, dw, 18), Qt::AlignLeft | Qt::AlignVCenter, date);
      paintChip(QPointF(x + dw + 8, r.top() + 32));
    } else {
      // Columns by flex: 1, 4, 2, 2, 2.
      const qreal unit = r.width() / 11;
      paintStatus(QPointF(r.left() + unit / 2, r.center().y()));
      const QRectF desc(r.left() + unit, r.top(), 4 * unit - 8, r.height());
      // The second line appears when there is a description that the title does not already show.
      // The order of the tests matters: the optional is checked before it is dereferenced.
      const bool second = t.description && !t.description->isEmpty() && *t.description != title;
      p->setFont(titleFont);
      p->setPen(th.scheme.onSurface);
      // Alone, the title is centred over the full height. With a second line in a 56 px row it is
      // centred in 8 to 36 and the description in 28 to 50, which puts their middles at 22 and 39.
      p->drawText(desc.adjusted(0, second ? 8 : 0, 0, second ? -desc.height() / 2 + 8 : 0),
                  Qt::AlignLeft | Qt::AlignVCenter, QFontMetricsF(titleFont).elidedText(title, Qt::ElideRight, desc.width()));
      if (second) {
        p->setFont(smallFont);
        p->setPen(th.scheme.onSurfaceVariant);
        p->drawText(desc.adjusted(0, desc.height() / 2, 0, -6), Qt::AlignLeft | Qt::AlignVCenter,
                    QFontMetricsF(smallFont).elidedText(*t.description, Qt::ElideRight, desc.width()));
      }
      p->setFont(tt.bodyMedium.font());
      p->setPen(th.scheme.onSurfaceVariant);
      p->drawText(QRectF(r.left() + 5 * unit, r.top(), 2 * unit, r.height()), Qt::AlignLeft | Qt::AlignVCenter,
                  when.toString(u"dd/MM/yyyy"_s));
      paintChip(QPointF(r.left() + 7 * unit, r.center().y() - 10));
      p->setFont(amountFont);
      p->setPen(dir);
      p->drawText(QRectF(r.left() + 9 * unit, r.top(), 2 * unit, r.height()), Qt::AlignRight | Qt::AlignVCenter,
                  amount);
    }
    p->restore();
  }

 private:
  const StatementRowsModel* m_model;
  bool m_narrow;
};

// The wide table's header cells.
QWidget* columnHeader(const QString& label, Qt::Alignment alignment, QWidget* parent) {
  const auto& th = AppTheme::current(parent);
  auto* l = widgets::themedLabel(label, AppTheme::textTheme().labelSmall.withWeight(700), parent,
                                 th.scheme.onSurfaceVariant);
  l->setAlignment(alignment | Qt::AlignVCenter);
  return l;
}

}  // namespace

// Builds the fixed frame once: the top bar, and a stack with the spinner and the scrolling
// content. The parts that depend on data, width or theme are left to rebuild, which is called here
// before loading starts so that the screen has something to show at once.
AccountDetailsScreen::AccountDetailsScreen(AppServices* services, AccountRow account, QString workspaceId,
                                           QWidget* parent)
    : QWidget(parent) {
  setObjectName(u"AccountDetailsScreen"_s);
  setAutoFillBackground(true);
  // It takes the focus to close on Escape: a reader hears whose statement it is.
  setFocusPolicy(Qt::StrongFocus);
  // Must come before the account is moved into the state below.
  setAccessibleName(u"Extrato da conta "_s + account.name);
  m_state = new AccountDetailsState(services, std::move(account), std::move(workspaceId), this);
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  outer->setSpacing(0);
  m_topBar = new QWidget(this);
  m_topBar->setObjectName(u"statementTopBar"_s);
  m_topBar->setFixedHeight(64);
  // Created empty; rebuildTopBar fetches this layout back and casts it to QHBoxLayout, so the type
  // has to stay the same.
  new QHBoxLayout(m_topBar);
  outer->addWidget(m_topBar);
  m_stack = new QStackedWidget(this);
  // The order of insertion matters: rebuild selects index 0 for the spinner and index 1 for the
  // content.
  m_stack->addWidget(new SpinnerPage(m_stack));
  auto* scroll = new QScrollArea(m_stack);
  scroll->setObjectName(u"statementScroll"_s);
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setWidgetResizable(true);
  scroll->viewport()->setAutoFillBackground(false);
  m_content = new QWidget(scroll);
  m_contentColumn = new QVBoxLayout(m_content);
  scroll->setWidget(m_content);
  m_stack->addWidget(scroll);
  outer->addWidget(new widgets::LoadStatusView(m_state->loadStatus(), m_stack, this), 1);
  // Needed before the first rebuild, because addStatement hands it to the list view and the
  // delegate.
  m_model = new StatementRowsModel(this);

  // Connected before loadData, so a change reported while the load is starting is not missed.
  connect(m_state, &AccountDetailsState::changed, this, [this] { rebuild(); });
  rebuild();
  // The state gets its store before it is asked to load.
  m_state->setStore(FinanceStore::of(this));
  m_state->loadData();
}

// Measured on the window and not on this widget: 699 px is narrow, 700 px is wide. Anything that
// picks a layout asks here or uses the value rebuild stored from it.
bool AccountDetailsScreen::isNarrow() const { return window()->width() < kNarrowBelow; }

void AccountDetailsScreen::close() { widgets::PageStack::close(this); }

// Escape closes the statement; other keys go to the base class, so a parent can still handle them.
void AccountDetailsScreen::keyPressEvent(QKeyEvent* e) {
  if (e->key() == Qt::Key_Escape) {
    close();
    return;
  }
  QWidget::keyPressEvent(e);
}

void AccountDetailsScreen::resizeEvent(QResizeEvent* e) {
  QWidget::resizeEvent(e);
  // Rebuilding on each resize step would be wasteful, so it happens when the layout kind differs
  // from the one last built. Going from 720 to 710 px does nothing; going from 720 to 690 px
  // rebuilds.
  if (isNarrow() != m_builtNarrow) rebuild();
}

void AccountDetailsScreen::changeEvent(QEvent* e) {
  QWidget::changeEvent(e);
  // Colours are handed to cards and labels when they are built, so a new palette needs new
  // widgets. The check on the stack is there because rebuild cannot run without it.
  if (e->type() == QEvent::PaletteChange && m_stack) rebuild();
}

// Empties the bar and fills it again for the layout in m_builtNarrow, which rebuild must have set
// first. It runs even while loading, so the back button is there before any data is.
void AccountDetailsScreen::rebuildTopBar() {
  const bool narrow = m_builtNarrow;
  const auto& th = AppTheme::current(this);
  const auto& tt = AppTheme::textTheme();
  // The cast relies on the constructor having given the bar a QHBoxLayout.
  auto* row = static_cast<QHBoxLayout*>(m_topBar->layout());
  // The titles sit in a nested column, which goes with the bar's own items.
  widgets::clearLayout(row);
  row->setContentsMargins(narrow ? 8 : 16, 0, narrow ? 8 : 24, 0);
  QPointer<AccountDetailsScreen> self(this);
  auto* back = new widgets::IconButton(theme::icons::kArrowBack, m_topBar);
  back->setObjectName(u"statementBack"_s);
  back->setToolTip(u"Voltar"_s);
  connect(back, &QAbstractButton::clicked, this, [self] {
    if (self) self->close();
  });
  row->addWidget(back);
  auto* titles = new QVBoxLayout;
  titles->setSpacing(0);
  auto* name = widgets::themedLabel(m_state->account().name, tt.titleMedium.withWeight(700).withSize(narrow ? 16 : 18),
                                    m_topBar);
  name->setObjectName(u"statementAccountName"_s);
  titles->addWidget(name);
  titles->addWidget(widgets::themedLabel(u"Detalhes da Conta"_s, tt.bodySmall, m_topBar, th.scheme.onSurfaceVariant));
  // The stretch gives the titles all the spare width and pushes the edit button to the right end.
  row->addLayout(titles, 1);
  // Both layouts end in one pointer, so the object name and the click handler are set in one
  // place. The narrow bar has room for an icon alone and keeps the wording in its tooltip.
  QAbstractButton* edit = nullptr;
  if (narrow) {
    auto* icon = new widgets::IconButton(theme::icons::kEdit, m_topBar);
    icon->setToolTip(u"Editar Saldo Inicial"_s);
    edit = icon;
  } else {
    auto* text = new AppButton(u"Saldo Inicial"_s, AppButton::Variant::Text, m_topBar);
    text->setIcon(theme::icons::kEdit);
    edit = text;
  }
  edit->setObjectName(u"editInitialBalance"_s);
  connect(edit, &QAbstractButton::clicked, this, [self] {
    if (self) self->editInitialBalance();
  });
  row->addWidget(edit);
}

// The one way the screen is refreshed, for data, width and palette changes alike. While loading it
// stops after the top bar and shows the spinner; old content stays behind it and is cleared by the
// next call that has data.
void AccountDetailsScreen::rebuild() {
  const bool narrow = isNarrow();
  // Stored before anything is built: rebuildTopBar reads it, and resizeEvent compares against it
  // to tell whether the layout is out of date.
  m_builtNarrow = narrow;
  rebuildTopBar();
  if (m_state->loading()) {
    m_stack->setCurrentIndex(0);
    return;
  }
  clearContent();
  m_contentColumn->setContentsMargins(narrow ? 12 : 24, 8, narrow ? 12 : 24, 24);
  m_contentColumn->setSpacing(narrow ? 12 : 16);
  addMonthBar(narrow);
  addFigureCards(narrow);
  addStatement(narrow);
  m_contentColumn->addStretch(1);
  m_stack->setCurrentIndex(1);
}

// Empties the content column; the statement's list view is kept (hidden) and reused.
void AccountDetailsScreen::clearContent() {
  // takeAt hands the layout item to the caller, which is why it is deleted at the end of the loop.
  // Deleting the item does not delete its widget, so widgets are dealt with separately.
  while (QLayoutItem* item = m_contentColumn->takeAt(0)) {
    if (QWidget* w = item->widget()) {
      // The list view stays a child of the content widget, so hiding it is enough until
      // addStatement puts it back.
      if (w == m_rows) w->hide();
      else w->deleteLater();
    }
    // Rows added as bare layouts, like the figure cards and the panel title, own no widgets, so
    // their contents are removed here. This goes one level deep; a layout nested deeper would
    // leave its widgets behind.
    if (QLayout* l = item->layout()) {
      while (QLayoutItem* inner = l->takeAt(0)) {
        if (inner->widget()) inner->widget()->deleteLater();
        delete inner;
      }
    }
    delete item;
  }
}

// Adds the previous and next arrows around the month's name. The arrows just move the state by one
// month; the new label arrives with the rebuild that its change signal starts.
void AccountDetailsScreen::addMonthBar(bool narrow) {
  const auto& tt = AppTheme::textTheme();
  QPointer<AccountDetailsScreen> self(this);
  auto* monthBar = new QWidget(m_content);
  monthBar->setObjectName(u"statementMonthBar"_s);
  if (!narrow) monthBar->setMaximumWidth(300);
  auto* monthRow = new QHBoxLayout(monthBar);
  monthRow->setContentsMargins(0, 0, 0, 0);
  auto* prev = new widgets::IconButton(kLeft, monthBar);
  prev->setObjectName(u"previousMonth"_s);
  prev->setToolTip(u"Mês anterior"_s);
  connect(prev, &QAbstractButton::clicked, this, [self] {
    if (self) self->m_state->changeMonth(-1);
  });
  auto* label = widgets::themedLabel(m_state->monthLabel(), tt.titleMedium.withWeight(600), monthBar);
  label->setObjectName(u"statementMonth"_s);
  label->setAlignment(Qt::AlignCenter);
  auto* next = new widgets::IconButton(kRight, monthBar);
  next->setObjectName(u"nextMonth"_s);
  next->setToolTip(u"Próximo mês"_s);
  connect(next, &QAbstractButton::clicked, this, [self] {
    if (self) self->m_state->changeMonth(1);
  });
  monthRow->addWidget(prev);
  monthRow->addWidget(label, 1);
  monthRow->addWidget(next);
  m_contentColumn->addWidget(monthBar, 0, Qt::AlignHCenter);
  // A centred item is kept at its size hint instead of filling the column, so the width is forced
  // here: the screen's width less the two 12 px side margins, for example 360 - 24 = 336. The
  // lower bound of 0 covers a screen not yet laid out.
  if (narrow) monthBar->setMinimumWidth(qMax(0, width() - 24));
}

// The month's four figures: one row of four, or two rows of two on a narrow window.
void AccountDetailsScreen::addFigureCards(bool narrow) {
  const auto& th = AppTheme::current(this);
  const StatementMonth& f = m_state->figures();
  const QColor incoming = incomingColour(th);
  const QColor error = th.scheme.error;
  // A balance of exactly zero counts as good and takes the primary colour; from one cent below it
  // turns to the error colour.
  const QColor finalColour = f.finalBalance >= 0 ? th.scheme.primary : error;
  auto magnitude = [](qint64 c) { return money::formatMoney(c < 0 ? -c : c); };
  // The order is the order on screen, as cards are picked by index. Each entry pairs the object
  // name with a spec, and the last value, narrow, selects the small card.
  const QList<std::pair<QString, FigureCard::Spec>> specs{
      {u"cardPrevious"_s, {QColor(), th.scheme.onSurface, kWallet, u"Saldo Anterior"_s, magnitude(f.previousBalance),
                            QString(), false, narrow}},
      {u"cardIncome"_s, {AppTheme::withOpacity(incoming, 0.12), incoming, theme::icons::kArrowForward, u"Entradas"_s,
                          magnitude(f.income), QString(), false, narrow}},
      {u"cardExpenses"_s, {AppTheme::withOpacity(error, 0.12), error, kDown, u"Saídas"_s,
                            u"- "_s + magnitude(f.expenses), QString(), false, narrow}},
      {u"cardFinal"_s, {QColor(), finalColour, kMoney, u"Saldo Final"_s, magnitude(f.finalBalance),
                         (narrow ? u"Prev: "_s : u"Previsto: "_s) + money::formatMoney(f.forecastBalance), true, narrow}},
  };
  auto makeCard = [&](int i) {
    auto* card = new FigureCard(specs[i].second, m_content);
    card->setObjectName(specs[i].first);
    // On a wide window the four cards are held to one height, whether or not they have a subtitle.
    // Narrow cards keep just their own minimum.
    if (!narrow) card->setFixedHeight(110);
    return card;
  };
  if (narrow) {
    // Row 0 takes cards 0 and 1, row 1 takes cards 2 and 3. The equal stretch makes both halves
    // the same width.
    for (int r = 0; r < 2; ++r) {
      auto* row = new QHBoxLayout;
      row->setSpacing(8);
      row->addWidget(makeCard(2 * r), 1);
      row->addWidget(makeCard(2 * r + 1), 1);
      m_contentColumn->addLayout(row);
    }
  } else {
    auto* row = new QHBoxLayout;
    row->setSpacing(12);
    for (int i = 0; i < 4; ++i) row->addWidget(makeCard(i), 1);
    m_contentColumn->addLayout(row);
  }
}

// The statement panel: its title and count, then the month's rows or a note that there are none.
void AccountDetailsScreen::addStatement(bool narrow) {
  const auto& th = AppTheme::current(this);
  const auto& tt = AppTheme::textTheme();
  const StatementMonth& f = m_state->figures();
  auto* panelTitle = new QHBoxLayout;
  panelTitle->addWidget(widgets::themedLabel(u"Extrato do Mês"_s, tt.titleMedium.withWeight(700), m_content), 1);
  auto* count = widgets::themedLabel(statement::countText(int(f.rows.size())), tt.bodySmall, m_content,
                                     th.scheme.onSurfaceVariant);
  count->setObjectName(u"statementCount"_s);
  panelTitle->addWidget(count);
  m_contentColumn->addLayout(panelTitle);
  // Returns before the list is touched: if a list view exists from an earlier month, clearContent
  // has already hidden it, and it stays so until a month with rows comes.
  if (f.rows.isEmpty()) {
    auto* empty = new QWidget(m_content);
    empty->setObjectName(u"statementEmpty"_s);
    auto* col = new QVBoxLayout(empty);
    auto* icon = theme::decorativeIcon(kReceipt, 44, empty);
    QPalette pal = icon->palette();
    // The faded colour is set through the icon's palette, computed from the current theme; a theme
    // change builds a new icon.
    pal.setColor(QPalette::WindowText, AppTheme::withOpacity(th.scheme.onSurfaceVariant, 0.4));
    icon->setPalette(pal);
    col->addWidget(icon, 0, Qt::AlignHCenter);
    auto* text = widgets::themedLabel(u"Nenhuma movimentação neste mês."_s, tt.bodyMedium, empty,
                                      th.scheme.onSurfaceVariant);
    text->setAlignment(Qt::AlignCenter);
    col->addWidget(text);
    m_contentColumn->addWidget(empty);
    return;
  }
  if (!narrow) {
    auto* header = new QWidget(m_content);
    auto* h = new QHBoxLayout(header);
    h->setContentsMargins(12, 4, 12, 4);
    // The stretch factors 1, 4, 2, 2, 2 repeat the column units the delegate paints with.
    h->addWidget(columnHeader(u"STATUS"_s, Qt::AlignHCenter, header), 1);
    h->addWidget(columnHeader(u"DESCRIÇÃO"_s, Qt::AlignLeft, header), 4);
    h->addWidget(columnHeader(u"DATA"_s, Qt::AlignLeft, header), 2);
    h->addWidget(columnHeader(u"CATEGORIA"_s, Qt::AlignLeft, header), 2);
    h->addWidget(columnHeader(u"VALOR"_s, Qt::AlignRight, header), 2);
    m_contentColumn->addWidget(header);
  }
  // Created the first time a month has rows and reused from then on, so this setup runs once. What
  // varies between rebuilds is set below the block.
  if (!m_rows) {
    m_rows = new QListView(m_content);
    m_rows->setObjectName(u"statementRows"_s);
    m_rows->setAccessibleName(u"Lançamentos do extrato"_s);
    m_rows->setModel(m_model);
    m_rows->setFrameShape(QFrame::NoFrame);
    // The list is made as tall as its rows further down, so it has nothing to scroll itself and
    // the surrounding page does the scrolling.
    m_rows->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_rows->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_rows->setSelectionMode(QAbstractItemView::NoSelection);
    // Allowed because the delegate returns one height for all rows; it spares the view from
    // measuring each of them.
    m_rows->setUniformItemSizes(true);
    m_rows->viewport()->setAutoFillBackground(false);
  }
  // The view does not own its delegate, and setItemDelegate leaves the old one alive. Without this
  // step one more would pile up under the view with each rebuild. The parent test keeps it from
  // deleting a delegate that belongs to something else.
  if (QAbstractItemDelegate* old = m_rows->itemDelegate(); old && old->parent() == m_rows) old->deleteLater();
  m_rows->setItemDelegate(new StatementRowDelegate(m_model, narrow, m_rows));
  m_model->reset(f.rows, m_state->account().id);
  // The page scrolls; the list shows every row of the month at once.
  m_rows->setFixedHeight(int(f.rows.size()) * (narrow ? 60 : 56) + 2);
  m_contentColumn->addWidget(m_rows);
  // Needed on reuse, since clearContent hid the view explicitly and adding it to a layout does not
  // undo that.
  m_rows->show();
}

// Builds one form and puts it in a bottom sheet on a narrow window or in a dialog on a wide one,
// then waits for that surface to go. The layout is decided once at the start and does not follow a
// later resize.
QCoro::Task<void> AccountDetailsScreen::editInitialBalance() {
  QPointer<AccountDetailsScreen> self(this);
  const bool narrow = isNarrow();
  const auto& tt = AppTheme::textTheme();
  const auto& th = AppTheme::current(this);
  // The relay lives in the coroutine's frame, and the raw pointer below is valid as long as the
  // coroutine is waiting on it.
  auto relay = std::make_unique<widgets::DialogResultRelay>();
  widgets::DialogResultRelay* done = relay.get();

  // Has no parent yet: the sheet or the dialog takes it in, and the failed sheet below has to
  // delete it.
  auto* body = new QWidget;
  body->setObjectName(u"initialBalanceForm"_s);
  auto* column = new QVBoxLayout(body);
  column->setSpacing(12);
  column->setContentsMargins(narrow ? 20 : 0, narrow ? 4 : 0, narrow ? 20 : 0, narrow ? 20 : 0);
  if (narrow) column->addWidget(widgets::themedLabel(u"Editar Saldo Inicial"_s, tt.titleLarge.withWeight(700), body));
  auto* text = widgets::themedLabel(narrow ? u"Valor de partida da conta antes dos seus lançamentos."_s
                                           : u"Este valor é o ponto de partida da conta. Todas as transações serão somadas a ele."_s,
                                    tt.bodyMedium, body, th.scheme.onSurfaceVariant);
  text->setWordWrap(true);
  column->addWidget(text);
  auto* field = new widgets::InputField(u"Valor Inicial (R$)"_s, body);
  field->setObjectName(u"initialBalanceField"_s);
  if (narrow) field->setLeadingIcon(kMoney);
  widgets::NumberField::attach(field->lineEdit(), numbers::Kind::Money);
  // Consulted through validate() before a save, so text it refuses never reaches the conversion to
  // cents.
  field->setValidator([](const QString& t) { return statement::initialBalanceError(t); });
  field->setText(accounts::balanceStartText(m_state->account()));
  column->addWidget(field);
  auto* save = new AppButton(u"Salvar"_s, AppButton::Variant::Filled, body);
  save->setObjectName(u"initialBalanceSave"_s);
  auto* cancel = new AppButton(u"Cancelar"_s, AppButton::Variant::Text, body);
  cancel->setObjectName(u"initialBalanceCancel"_s);
  if (narrow) {
    save->setFixedHeight(44);
    column->addWidget(save);
    column->addWidget(cancel);
  } else {
    auto* row = new QHBoxLayout;
    row->addStretch(1);
    row->addWidget(cancel);
    row->addWidget(save);
    column->addLayout(row);
  }

  // Filled in below once the surface is known, so the buttons can close either kind without
  // knowing which. It is shared because several handlers and the running save hold on to it.
  auto closer = std::make_shared<std::function<void()>>();
  if (narrow) {
    widgets::BottomSheet* sheet = widgets::BottomSheet::open(this, body, {0.25, 0.95, 0.5, true});
    if (!sheet) {
      delete body;
      co_return;
    }
    sheet->setObjectName(u"initialBalanceSheet"_s);
    // The closer can outlive the sheet, for instance when a save finishes after the user has
    // closed it; the guard makes that call do nothing.
    QPointer<widgets::BottomSheet> guard(sheet);
    *closer = [guard] {
      if (guard) guard->close();
    };
    connect(sheet, &widgets::BottomSheet::closed, done, [done] { done->settle(0); });
    done->follow(sheet);  // a sheet that goes with its screen, never closed, still ends the wait
  } else {
    auto* dialog = new widgets::AppDialog(u"Editar Saldo Inicial"_s);
    dialog->setObjectName(u"initialBalanceDialog"_s);
    dialog->setPreferredWidth(420);
    dialog->setBody(body);
    QPointer<widgets::AppDialog> guard(dialog);
    *closer = [guard] {
      if (guard) guard->done(1);
    };
    // Attached before the dialog is opened, so its end cannot be missed.
    done->follow(dialog);
    if (!widgets::ModalHost::open(this, dialog)) co_return;
  }
  field->lineEdit()->setFocus();
  // The form is the context object of these connections, so they end together with it.
  connect(cancel, &QAbstractButton::clicked, body, [closer] { (*closer)(); });
  QPointer<widgets::InputField> fieldGuard(field);
  QPointer<AppButton> saveGuard(save);
  connect(save, &QAbstractButton::clicked, body, [self, fieldGuard, saveGuard, closer] {
    if (self) self->submitInitialBalance(fieldGuard, saveGuard, closer);
  });
  // Submitting from the field takes the same path as the button, with the same checks.
  connect(field, &widgets::InputField::submitted, body, [self, fieldGuard, saveGuard, closer] {
    if (self) self->submitInitialBalance(fieldGuard, saveGuard, closer);
  });
  // Keeps the relay alive for as long as the form is open. Returning earlier would destroy it
  // while the surface is still connected to it.
  co_await qCoro(done, &widgets::DialogResultRelay::finished);
}

// Checks the form, saves the amount and closes on success; on failure the form stays open with its
// text for another try. The parameters are taken by value so that the coroutine holds its own
// copies across the wait, during which the form may vanish.
QCoro::Task<void> AccountDetailsScreen::submitInitialBalance(QPointer<widgets::InputField> field,
                                                             QPointer<widgets::AppButton> save,
                                                             std::shared_ptr<std::function<void()>> closer) {
  // The busy test stops a second submit, such as one from the field while the first save is still
  // running. Validation comes last, so it is not run on a form that is gone or saving.
  if (!field || !save || save->isBusy() || !field->validate()) co_return;
  QPointer<AccountDetailsScreen> self(this);
  // Set before the wait so that the test above can see it. It is lowered again after a failure; on
  // success the form closes with it still set.
  save->setBusy(true);
  try {
    // The text is read before the wait, while the field is known to exist.
    const auto cents = statement::initialBalanceCents(field->text());
    co_await m_state->saveInitialBalance(cents);
    // A field that still exists shows that the form is still there to be closed.
    if (field) (*closer)();
  } catch (const AppError& e) {
    if (save) save->setBusy(false);
    // The form and the screen are checked separately: if the user has closed the form meanwhile,
    // the error is still shown as long as the screen remains.
    if (self) widgets::showThemeErrorSnackBar(self, u"Erro ao salvar: "_s + errorText(e));
  }
}

}  // namespace brivanta::screens
