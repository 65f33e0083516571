/*
 * Shows workspace members as rows drawn by a delegate, with role choice, removal and leaving as
 * row actions. setMembers filters the members and, if something shown has changed, calls build,
 * which makes a Row for each and passes texts and shortcuts to the base view. Painting, button
 * lookup and picture placement all go through rowAt, which lays a row out for its current
 * rectangle. Actions return by name and become signals, except the drop-down, which opens a menu.
 * A picked role is written to m_members and shown before it is signalled. m_members, m_ruled,
 * m_rows and the model share one row order.
 */
#include "screens/workspace_settings/member_list.h"

#include <QBoxLayout>
#include <QKeyEvent>
#include <QMenu>
#include <QPainter>
#include <QStyledItemDelegate>

#include <algorithm>

#include "screens/workspace_settings/drawn_places.h"
#include "screens/workspace_settings/workspace_settings_state.h"
#include "theme/app_icons.h"
#include "widgets/app_button.h"
#include "widgets/choice_dropdown.h"
#include "widgets/network_image.h"
#include "widgets/pricing/pricing_widgets.h"
#include "widgets/text_item.h"

namespace brivanta::screens {

using namespace Qt::StringLiterals;
using widgets::DrawnLayout;
using widgets::TextItem;

namespace {

constexpr int kAvatar = 40;
const QMargins kChipPadding(6, 1, 6, 1);
// The two lists are read by the same index: 0 is the administrator in both, 1 the employee. A role
// added to one must be added to the other at the same position.
const QStringList kRoleTexts{u"Administrador"_s, u"Funcionário"_s};
const QStringList kRoleValues{u"admin"_s, u"employee"_s};

// Compares what a row shows or acts on. A change in another field does not rebuild the list, so a
// field newly shown in a row must be compared here as well.
bool sameMember(const TeamMember& a, const TeamMember& b) {
  return a.role == b.role && a.profileId == b.profileId && a.fullName == b.fullName && a.avatarUrl == b.avatarUrl;
}

}  // namespace

// A row's drawn layout and the places of what it paints apart: the picture, the name (cut at
// its place, as its label was), the chip, the role's drop-down and the button.
struct MemberList::Row {
  DrawnLayout layout;
  TextItem* avatar = nullptr;
  // Not handed to the layout for drawing; the delegate paints it so that it can clip it.
  TextItem* name = nullptr;
  LinePlace* chipPlace = nullptr;
  std::unique_ptr<DrawnChip> chip;
  QList<QLayoutItem*> actionPlaces;  // the drop-down first when there is one
  // The viewport is its parent and may delete it first; the pointer then reads null and the
  // destructor deletes nothing.
  QPointer<widgets::NetworkImage> picture;
  Row(QLayout* root, const QFont& base) : layout(root, base) {}
  // The picture takes no events, so no handler of its own can be running.
  ~Row() { delete picture; }
};

// Draws a row in layers: the laid-out texts and rule, then the parts that need their own clip,
// colours or control painting. It reads m_rows by the model's row, so the two must match whenever
// the view paints or measures.
class MemberList::Delegate : public QStyledItemDelegate {
 public:
  explicit Delegate(MemberList* list) : QStyledItemDelegate(list), m_list(list) {}
  QSize sizeHint(const QStyleOptionViewItem&, const QModelIndex& index) const override {
    // The height comes from the layout's own hint, so no row has to be placed to be measured.
    // build adds up the same hints for the list's height.
    return QSize(m_list->viewport()->width(), m_list->m_rows[index.row()]->layout.root()->sizeHint().height());
  }
  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    const int i = index.row();
    // The rectangle starts at 0 and spans the viewport, as in actionRects and updateGeometries, so
    // all three ask rowAt for the same place and don't lay the row out afresh in turn.
    const QRect rect(0, option.rect.top(), m_list->viewport()->width(), option.rect.height());
    const Row& row = m_list->rowAt(i, rect);
    const theme::ColorScheme& s = theme::AppTheme::current(m_list).scheme;
    const QColor text = m_list->palette().color(QPalette::WindowText);
    row.layout.paint(*painter, text);
    painter->save();
    // Intersecting keeps the clip the view has already set, and the name is cut at its place
    // instead of running into the chip. The restore below lifts the clip for what follows.
    painter->setClipRect(row.name->geometry(), Qt::IntersectClip);
    painter->setPen(text);
    row.name->paint(*painter);
    painter->restore();
    if (!row.picture)
      widgets::NetworkImage::paintFallback(*painter, *m_list, row.avatar->geometry(),
                                           widgets::NetworkImage::Shape::Circle, theme::icons::kPerson,
                                           s.primaryContainer, s.onPrimaryContainer);
    if (row.chip) row.chip->paint(*painter);
    // build adds the drop-down's place first under this same test, so the first action place
    // exists and is the drop-down.
    if (m_list->choosesRole(i)) {
      QFont font = m_list->roleFont();
      widgets::ChoiceDropdown::paintControl(*painter, *m_list, row.actionPlaces[0]->geometry(), font,
                                            m_list->roleText(i), s.primary, s.primary, false, false);
    }
    m_list->paintActions(*painter, i, rect);
  }

 private:
  MemberList* m_list;
};

MemberList::MemberList(QWidget* parent) : ActionRowView(parent) {
  setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
  setItemDelegate(new Delegate(this));
  setUniformItemSizes(false);
  connect(this, &ActionRowView::actionTriggered, this, [this](int row, const QString& name) {
    // A copy, so the id stays valid if the receiver of the signal replaces the members.
    const QString id = m_members[row].profileId;
    if (name == u"roleDropdown") showRoleChoices(row);
    else if (name == u"removeButton") emit removeRequested(id);
    else if (name == u"leaveButton") emit leaveRequested();
  });
}

// Defined here because Row is complete only in this file, and destroying the vector of unique_ptr
// needs the complete type.
MemberList::~MemberList() = default;

QFont MemberList::roleFont() const {
  QFont font;  // the rest comes from the row
  font.setPixelSize(13);
  font.setWeight(QFont::Bold);
  // Size and weight were set above and win; the family and the rest come from the list's font.
  // build measures with this font and the delegate paints with it, so the texts fit.
  return font.resolve(this->font());
}

QString MemberList::roleText(int row) const {
  if (row < 0 || row >= m_members.size()) return {};
  // Any role other than admin reads as the second choice here, so "employee" gives index 1,
  // "Funcionário". Rows without a drop-down take their text from roleLabel.
  if (choosesRole(row)) return kRoleTexts[m_members[row].role == u"admin" ? 0 : 1];
  return roleLabel(m_members[row].role);
}

// The single test for an editable role, used by build, the delegate, rowActions and the menu.
// Keeping them on it is what keeps places, actions and painting in step. A row out of range, such
// as -1, gives false.
bool MemberList::choosesRole(int row) const {
  if (!m_editing || row < 0 || row >= m_members.size()) return false;
  const TeamMember& m = m_members[row];
  return m.profileId != m_userId && m.role != u"owner";
}

QList<widgets::RowAction> MemberList::rowActions(int row) const {
  if (row < 0 || row >= m_members.size()) return {};
  const TeamMember& m = m_members[row];
  const bool own = m.profileId == m_userId;
  const bool owner = m.role == u"owner";
  // Leaving doesn't depend on editing: any member but the owner gets it on their own row.
  if (own && !owner)
    return {{u"leaveButton"_s, u"Sair do Workspace"_s, theme::icons::kLogout, 20, QColor::fromRgb(theme::kLeaveColor),
             true}};
  if (!choosesRole(row)) return {};
  // The drop-down comes before the remove button, the order in which build appends their places.
  return {{u"roleDropdown"_s, u"Cargo de "_s + m.fullName.value_or(u"Usuário"_s), 0, 0, QColor(), true},
          {u"removeButton"_s, u"Remover Usuário"_s, theme::icons::kDelete, 20, QColor::fromRgb(theme::kAuthErrorColor),
           true}};
}

QList<QRect> MemberList::actionRects(int row, const QRect& itemRect) const {
  if (row < 0 || row >= int(m_rows.size())) return {};
  // Only the top and height are taken from the item's rectangle; the rest is made the same as in
  // paint.
  const QRect rect(0, itemRect.top(), viewport()->width(), itemRect.height());
  return widgets::geometriesOf(rowAt(row, rect).actionPlaces);
}

MemberList::Row& MemberList::rowAt(int row, const QRect& rect) const {
  Row& r = *m_rows[row];
  // The chip is drawn apart from the layout, so it is moved after each new layout. A row laid out
  // again in the same place needs no second move.
  if (r.layout.layOut(rect) && r.chip) r.chip->place(r.chipPlace->geometry());
  return r;
}

void MemberList::showRoleChoices(int row) {
  // Does nothing while a menu is open, so a second trigger can't stack another one over it.
  if (!choosesRole(row) || (m_menu && m_menu->isVisible())) return;
  const QRect control = actionRect(row, u"roleDropdown"_s);
  // The menu's callback keeps the id and not the row number, because the list may be replaced
  // while the menu is open.
  const QString id = m_members[row].profileId;
  const int current = m_members[row].role == u"admin" ? 0 : 1;
  m_menu = widgets::ChoiceDropdown::popupChoices(
      this, kRoleTexts, current, viewport()->mapToGlobal(QPoint(control.left(), control.top() + control.height())),
      control.width(), [this, id](int picked) {
        // The row is looked up again when a role is picked; a member gone by then gives a negative
        // row and the choice is dropped.
        const int at = indexOf(id);
        if (at < 0) return;
        // Taken before the role is overwritten below, since the signal carries both the old and
        // the new one.
        const QString from = m_members[at].role;
        // The choice shows at once, as the drop-down showed it; the reloaded list follows.
        m_members[at].role = kRoleValues[picked];
        build();
        emit roleChangeRequested(id, from, kRoleValues[picked]);
      });
}

// Null before a menu is first opened and again once the last one has been deleted.
QMenu* MemberList::roleMenu() const { return m_menu; }

void MemberList::keyPressEvent(QKeyEvent* event) {
  // Space with a modifier goes to the base view as it is. Rows without a drop-down are turned away
  // at the latest in showRoleChoices.
  if (event->key() == Qt::Key_Space && event->modifiers() == Qt::NoModifier) {
    ActionRowView::keyPressEvent(event);  // marks the keyboard's row
    trigger(currentIndex().row(), u"roleDropdown"_s);
    return;
  }
  ActionRowView::keyPressEvent(event);
}

void MemberList::updateGeometries() {
  QListView::updateGeometries();
  // The pictures sit over their rows' avatars.
  for (int i = 0; i < int(m_rows.size()); ++i) {
    Row& row = *m_rows[i];
    if (!row.picture) continue;
    // Row i of the model must be m_rows[i], which holds once setRows has run.
    const QRect item = visualRect(rowModel()->index(i));
    row.picture->setGeometry(rowAt(i, QRect(0, item.top(), viewport()->width(), item.height())).avatar->geometry());
    // A child widget created after its parent was shown stays hidden until it is shown explicitly.
    row.picture->show();
  }
}

void MemberList::setMembers(const QList<TeamMember>& members, const QString& userId, bool editing,
                            const theme::ColorScheme& s) {
  // Members without a profile take no room; a rule goes above every row but the list's first.
  QList<TeamMember> shown;
  QList<bool> ruled;
  for (int i = 0; i < members.size(); ++i) {
    if (!members[i].hasProfile) continue;
    shown.append(members[i]);
    // The index counts skipped members too: if the first has no profile, the first row shown gets
    // a rule. That can't be told from the rows shown, so it is stored for build.
    ruled.append(i > 0);
  }
  // The colours that build puts into the rows; comparing them makes a change of theme rebuild the
  // list.
  const QList<QColor> colours{s.outlineVariant, s.secondaryContainer, s.onSecondaryContainer, s.primary,
                              s.onSurfaceVariant};
  // The sizes are compared first because std::equal reads as many members from the second list as
  // the first has.
  const bool same = shown.size() == m_members.size() &&
                    std::equal(shown.cbegin(), shown.cend(), m_members.cbegin(), sameMember) && ruled == m_ruled &&
                    userId == m_userId && editing == m_editing && colours == m_colours;
  if (same) return;
  m_members = shown;
  m_ruled = ruled;
  m_userId = userId;
  m_editing = editing;
  m_colours = colours;
  build();
}

void MemberList::build() {
  // The scheme is read afresh because a picked role also leads here, without one at hand.
  const theme::ColorScheme& s = theme::AppTheme::current(this).scheme;
  // Deletes the old rows with their pictures. Until setRows the model still has the old rows, so
  // nothing in between may paint or ask for a row.
  m_rows.clear();
  QList<widgets::RowTextModel::Row> texts;
  texts.reserve(m_members.size());
  const int side = widgets::iconButtonSide(20);
  // Wide enough that "Administrador" shows whole in the drop-down's text room.
  QSize dropdown = widgets::ChoiceDropdown::sizeFor(roleFont(), kRoleTexts);
  const QFontMetrics roleMetrics(roleFont());
  // Widens the control by what each text lacks: a text of 95 px in a room of 88 adds 7, and the
  // next one is measured against the widened control.
  for (const QString& text : kRoleTexts)
    dropdown.rwidth() += qMax(0, roleMetrics.horizontalAdvance(text) -
                                     widgets::ChoiceDropdown::textRect(QRect(QPoint(0, 0), dropdown)).width());
  bool removes = false, leaves = false;
  for (int i = 0; i < m_members.size(); ++i) {
    const TeamMember& m = m_members[i];
    const bool own = m.profileId == m_userId;
    const bool owner = m.role == u"owner";
    auto* col = new QVBoxLayout;
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(0);
    auto row = std::make_unique<Row>(col, font());
    DrawnLayout& l = row->layout;
    if (m_ruled[i]) col->addItem(l.drawn(widgets::ruleItem(s.outlineVariant)));
    auto* h = new QHBoxLayout;
    h->setContentsMargins(12, 10, 8, 10);
    h->setSpacing(12);
    col->addLayout(h);
    row->avatar = DrawnLayout::place(kAvatar, kAvatar);
    h->addItem(row->avatar);
    if (!m.avatarUrl.isEmpty()) {
      row->picture =
          new widgets::NetworkImage(kAvatar, widgets::NetworkImage::Shape::Circle, theme::icons::kPerson, viewport());
      row->picture->setAttribute(Qt::WA_TransparentForMouseEvents);
      row->picture->setUrl(m.avatarUrl);
    }
    auto* column = new QVBoxLayout;
    column->setSpacing(2);
    auto* nameLine = new QHBoxLayout;
    const QString fullName = m.fullName.value_or(u"Usuário"_s);
    row->name = (new TextItem(fullName, pricing::labelFont(14, 700), QColor()))->ignoringWidth();
    // The font is resolved by hand here, as this item is not passed through the layout's drawn().
    row->name->resolveFont(font());
    nameLine->addItem(row->name);
    nameLine->setStretch(0, 1);
    if (own) {
      row->chip = std::make_unique<DrawnChip>(u"Você"_s, pricing::labelFont(10, 600), font(), s.onSecondaryContainer,
                                              s.secondaryContainer, kChipPadding);
      row->chipPlace = new LinePlace(row->chip->size());
      nameLine->addItem(row->chipPlace);
    }
    column->addLayout(nameLine);
    if (choosesRole(i)) {
      TextItem* place = DrawnLayout::place(dropdown.width(), dropdown.height(), Qt::AlignLeft);
      column->addItem(place);
      row->actionPlaces.append(place);
    } else {
      column->addItem(l.drawn(new TextItem(roleLabel(m.role), pricing::labelFont(13, 400),
                                           owner ? s.primary : s.onSurfaceVariant)));
    }
    h->addLayout(column, 1);
    // The user's own row never passes choosesRole, so a row gets either the leave or the remove
    // button in this one place, and the flag set tells which shortcuts are needed.
    if ((own && !owner) || choosesRole(i)) {
      TextItem* place = DrawnLayout::place(side, side);
      h->addItem(place);
      row->actionPlaces.append(place);
      (own ? leaves : removes) = true;
    }
    m_rows.push_back(std::move(row));
    // The profile id identifies the row; showRoleChoices finds the member again by it.
    texts.append({m.profileId, fullName, roleText(i)});
  }
  // With no members this stays 0 and the list takes no height.
  int height = 0;
  for (const auto& row : m_rows) height += row->layout.root()->sizeHint().height();
  QList<std::pair<widgets::RowAction, QKeySequence>> kinds;
  // Delete serves both removing and leaving. No row offers both actions, so the current row
  // settles which one is meant.
  if (removes) {
    kinds.append({{u"roleDropdown"_s, u"Alterar cargo"_s, 0, 0, QColor(), true}, QKeySequence(Qt::Key_Return)});
    kinds.append({{u"removeButton"_s, u"Remover Usuário"_s, theme::icons::kDelete, 20, QColor(), true},
                  QKeySequence(QKeySequence::Delete)});
  }
  if (leaves)
    kinds.append({{u"leaveButton"_s, u"Sair do Workspace"_s, theme::icons::kLogout, 20, QColor(), true},
                  QKeySequence(QKeySequence::Delete)});
  setRows(std::move(texts), kinds);
  scheduleDelayedItemsLayout();
  // The parent layout is asked again only when the total height differs; a changed name or role of
  // the same height needs no more than the view's own layout above.
  if (height != m_height) {
    m_height = height;
    updateGeometry();
  }
}

}  // namespace brivanta::screens
