#pragma once

#include <QList>
#include <QString>

class QWidget;

namespace brivanta {
class AppServices;
}

namespace brivanta::screens {

class LayoutNavigation;
class MainLayoutState;

// The content views of the main layout, by id. The ids are plain names for the rows of
// mainViews(): what a view is, shows and does is read from its row, never decided by its id.
// 3 is unused. In a namespace of their own: the names are those of the screens' types.
namespace view {
enum Id : int {
  EntityDesigner = 0,
  RecordEditor = 1,
  DocumentDesigner = 2,
  Transactions = 4,
  Accounts = 5,
  AnnualSummary = 6,
  Workflows = 7,
  Calendar = 8,
  Team = 9,
  Dashboard = 10,
  Settings = 11,
  FinancialReport = 12,
  Wiki = 13,
  Support = 14,
  RecordsHub = 15,
  Checklist = 16,
  TemplateExplorer = 17,
};
}  // namespace view

// Where the side menu offers a view.
enum class MenuPlace {
  none,        // reached from other views only
  home,        // "Início", above the sections
  onboarding,  // the checklist's tile below it
  finance,     // the "Financeiro" section and its rail pop-up
  tools,       // the "Ferramentas" section and its rail pop-up
};

// What a view's factory is built over.
struct ViewContext {
  MainLayoutState* state = nullptr;
  AppServices* services = nullptr;  // none outside the app's window: views that need them wait
  QWidget* parent = nullptr;
};

// One content view: everything the layout, its state and the side menu decide about it.
struct ViewRow {
  int id = -1;
  // Names the view in content keys and messages.
  QString name = QString();
  MenuPlace place = MenuPlace::none;
  // The menu entry's text and icon name (places other than none).
  QString label = QString();
  QString icon = QString();
  // Without a workspace the view waits behind a spinner.
  bool needsWorkspace = true;
  // Shows the record type chosen in the menu; without one the content asks for a choice.
  bool needsRecordType = false;
  // Choosing it from the menu completes the checklist's "explore the help" task.
  bool marksHelpExplored = false;
  QWidget* (*build)(const ViewContext&) = nullptr;
  // What else tells one showing from another: a change builds the view anew. Without it the
  // view is rebuilt only for another workspace.
  QString (*keyPart)(const LayoutNavigation&) = nullptr;
  // Hands a view that stays the state's newer arguments.
  void (*refresh)(QWidget* view, MainLayoutState* state) = nullptr;
  // Saves pending edits as the selection leaves the view.
  void (*flushOnLeave)(QWidget* view) = nullptr;
};

// Every view, in the order the menu lists those of one place.
const QList<ViewRow>& mainViews();
// The row of `id`; null for an id no view has.
const ViewRow* findView(int id);
// The views the menu offers at `place`, in order.
QList<const ViewRow*> viewsAt(MenuPlace place);

}  // namespace brivanta::screens
