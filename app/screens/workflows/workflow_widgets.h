#pragma once

#include <QAbstractButton>
#include <QAbstractListModel>
#include <QColor>
#include <QPointer>
#include <QStyledItemDelegate>
#include <QVariantAnimation>

#include <functional>
#include <utility>

#include "screens/workflows/workflows_screen_state.h"
#include "theme/icons.h"

class QLabel;

namespace brivanta::theme {
struct ThemeData;
}

namespace brivanta::workflows {

// Glyphs of the outline icon font the workflow screens share.
namespace glyphs {
inline constexpr char32_t kSearch = theme::icons::kSearch;
inline constexpr char32_t kClear = theme::icons::kClose;
inline constexpr char32_t kFilter = theme::icons::kFunnel;
inline constexpr char32_t kCaretDown = theme::icons::kCaretDown;
inline constexpr char32_t kCaretRight = theme::icons::kCaretRight;
inline constexpr char32_t kCheck = theme::icons::kCheck;
inline constexpr char32_t kCheckCircle = theme::icons::kCheckCircle;
inline constexpr char32_t kArchive = theme::icons::kPackage;
inline constexpr char32_t kReopen = theme::icons::kRefresh;  // arrows turning back
inline constexpr char32_t kDate = theme::icons::kCalendar;
inline constexpr char32_t kClient = theme::icons::kPerson;
inline constexpr char32_t kSelection = theme::icons::kLabel;
inline constexpr char32_t kRelation = theme::icons::kLink;
inline constexpr char32_t kBack = theme::icons::kArrowBack;
inline constexpr char32_t kSettings = theme::icons::kSettings;
inline constexpr char32_t kAdd = theme::icons::kAdd;
inline constexpr char32_t kFinish = theme::icons::kFlag;
inline constexpr char32_t kForward = theme::icons::kArrowForward;
inline constexpr char32_t kLink = theme::icons::kLink;  // linked steps and fields
inline constexpr char32_t kDocument = theme::icons::kDescription;
inline constexpr char32_t kDelete = theme::icons::kDelete;
inline constexpr char32_t kMore = theme::icons::kMenu;
char32_t workflow();     // the workflow glyph
char32_t workflowAlt();  // the second glyph of the neutral full trigger
char32_t list();
char32_t kanban();
char32_t empty();
}  // namespace glyphs

// The fixed colours of this screen, from the theme's roles and meaning colours.
struct ScreenColors {
  QColor dark;          // selected rows and chevrons
  QColor darkArchived;  // the chevrons' dark while the archive is shown
  QColor light;         // text on the dark fill
  QColor success;       // "Concluído", success snack bars
  QColor successOnDark;
  QColor failure;  // failure snack bars
  static ScreenColors get();
};

// The screens' snack bar over `host`: the success and failure kinds in their colours; nothing
// once `host` is gone.
std::function<void(const QString& text, SnackKind kind)> snackOver(QWidget* host);

// A label in `font` whose text is drawn in `colour`.
QLabel* colouredLabel(const QString& text, const QFont& font, const QColor& colour, QWidget* parent);

// A page of a stack that shows only a spinner of `diameter`, centred between two stretches.
QWidget* loadingPage(QWidget* parent, int diameter);

// What marks linked steps and fields in the template editor: the confirmation colour, lifted
// to a light tone of its hue on a dark theme.
QColor linkedColour(const QWidget* widget);

// One arrow-shaped box of the pipeline: taps anywhere in its rectangle, its corners included.
class ChevronButton : public QAbstractButton {
  Q_OBJECT
 public:
  explicit ChevronButton(QWidget* parent = nullptr);
  void setShape(bool notched, bool pointed, qreal depth);
  void setLook(const QColor& fill, const QColor& border, qreal borderWidth, const QColor& text, const QColor& subText);
  void setLines(const QString& big, const QString& label, char32_t icon = 0);
  QString bigText() const { return m_big; }
  QString label() const { return m_label; }
  QColor fill() const { return m_fill; }
  qreal borderWidth() const { return m_borderWidth; }
  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent*) override;
  bool hitButton(const QPoint& pos) const override { return rect().contains(pos); }

 private:
  bool m_notched = true, m_pointed = true;
  qreal m_depth = 13;
  QColor m_fill, m_border, m_text, m_subText;
  qreal m_borderWidth = 0;
  QString m_big, m_label;
  char32_t m_icon = 0;
};

// The square filter button: neutral, or highlighted with the count of active filters; the
// colour change takes 200 ms.
class FilterButton : public QAbstractButton {
  Q_OBJECT
 public:
  explicit FilterButton(QWidget* parent = nullptr);
  void setCount(int count);
  int count() const { return m_count; }
  QSize sizeHint() const override { return QSize(44, 44); }
  bool isAnimating() const { return m_fade.state() == QAbstractAnimation::Running; }

 protected:
  void paintEvent(QPaintEvent*) override;

 private:
  int m_count = 0;
  qreal m_highlight = 0;  // 0 neutral .. 1 highlighted
  QVariantAnimation m_fade;
};

// The listed runs (the state's filtered list) for the list view.
class ExecutionListModel : public QAbstractListModel {
  Q_OBJECT
 public:
  enum Role { IdRole = Qt::UserRole + 1, TitleRole, StartedRole, WorkflowRole, ArchivedRole };
  explicit ExecutionListModel(WorkflowsScreenState* state, QObject* parent = nullptr);
  int rowCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
  const WorkflowExecutionRow* runAt(int row) const;
  // Re-reads the state: a reset when the rows changed, else a repaint of the titles.
  void sync();

 private:
  QPointer<WorkflowsScreenState> m_state;
  QList<qint64> m_ids;
};

// Paints one run per row: title, start, template and status; the reopen button of archived
// rows, whose taps go to `onReopen` (the list's row activation opens the run).
class ExecutionRowDelegate : public QStyledItemDelegate {
  Q_OBJECT
 public:
  static constexpr int kRowHeight = 88;
  ExecutionRowDelegate(WorkflowsScreenState* state, QObject* parent = nullptr);
  std::function<void(qint64)> onReopen;
  // Whether the click the list is about to report was the reopen button's (asked once).
  bool takeReopenClick() { return std::exchange(m_reopenClicked, false); }
  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
  bool editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                   const QModelIndex& index) override;
  bool helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                 const QModelIndex& index) override;
  // Where the reopen button of a row drawn in `rowRect` lies.
  static QRect reopenRect(const QRect& rowRect);

 private:
  QPointer<WorkflowsScreenState> m_state;
  bool m_reopenClicked = false;
};

}  // namespace brivanta::workflows
