#pragma once

#include <QAbstractButton>
#include <QColor>
#include <QList>
#include <QPointer>
#include <QVariantAnimation>
#include <QWidget>

#include <functional>

#include "theme/screen_colors.h"

class QLabel;
class QScrollArea;
class QVBoxLayout;

namespace brivanta::widgets {
class IconButton;
class NetworkImage;
class Switch;
}  // namespace brivanta::widgets

namespace brivanta::screens {

class MainLayoutState;
class OnboardingMenuTile;

inline constexpr QRgb kMenuColor = theme::menu::kBackground;

// One entry of a rail pop-up menu.
struct RailItem {
  std::function<void()> action;
  char32_t icon = 0;
  QString label;
  bool selected = false;
};

// What the side menu asks of the layout around it.
struct SideMenuActions {
  std::function<void()> openUserMenu;
  std::function<void()> openWorkspaceSwitcher;
  std::function<void(const QString& sectionTitle, const QList<RailItem>& items, const QString& emptyMessage)>
      showRailMenu;
  std::function<void()> toggleTheme;
  std::function<bool()> isDark;
};

// A dense menu row: glyph and text on a rounded background that fades in when selected.
class MenuEntry : public QAbstractButton {
  Q_OBJECT
 public:
  MenuEntry(char32_t glyph, const QString& text, QColor accent, QWidget* parent = nullptr);
  void setSelected(bool selected);
  bool isSelected() const { return m_selected; }
  // "Início": selected as the menu colour on white.
  void setInverted(bool inverted) { m_inverted = inverted; }
  QSize sizeHint() const override { return QSize(200, 36); }

 protected:
  void paintEvent(QPaintEvent*) override;
  void enterEvent(QEnterEvent*) override;
  void leaveEvent(QEvent*) override;

 private:
  char32_t m_glyph;
  QColor m_accent;
  bool m_selected = false;
  bool m_inverted = false;
  bool m_hovered = false;
  QVariantAnimation m_fade;
};

// A section of the menu body: a header that folds it and, below, its entries or a line
// saying there are none.
class MenuSection : public QWidget {
  Q_OBJECT
 public:
  MenuSection(const QString& title, QColor accent, std::function<void()> onAdd, QWidget* parent = nullptr);
  QString title() const { return m_title; }
  QColor accent() const { return m_accent; }
  void setExpanded(bool expanded);
  bool isExpanded() const { return m_expanded; }
  // Replaces the entries; an empty list shows `emptyLine`.
  // `note` (when set) stands above the entries: why they are not the section's types.
  void setEntries(const QList<MenuEntry*>& entries, const QString& emptyLine, const QString& note = QString());
  const QList<MenuEntry*>& entries() const { return m_entries; }
  QWidget* addButton() const;
  QWidget* header() const { return m_header; }
  QWidget* body() const { return m_body; }

 signals:
  void toggleRequested();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  QString m_title;
  QColor m_accent;
  bool m_expanded = true;
  QWidget* m_header = nullptr;
  QWidget* m_caret = nullptr;
  qreal m_caretTurn = 1.0;
  QVariantAnimation m_turn;
  widgets::IconButton* m_add = nullptr;
  QWidget* m_body = nullptr;
  QVBoxLayout* m_bodyLayout = nullptr;
  QList<MenuEntry*> m_entries;
};

// The 40 x 36 button of the collapsed rail.
class RailIcon : public QAbstractButton {
  Q_OBJECT
 public:
  RailIcon(char32_t glyph, const QString& title, QWidget* parent = nullptr);
  void setSelected(bool selected);
  bool isSelected() const { return m_selected; }
  QSize sizeHint() const override { return QSize(40, 36); }

 protected:
  void paintEvent(QPaintEvent*) override;

 private:
  char32_t m_glyph;
  bool m_selected = false;
};

// The side menu, always in the dark theme. As the layout's column it shows the header and,
// by the state's flags, the rail or the body, animating its width; on narrow windows the
// column is the rail alone and a second menu, the panel, slides over the content.
class SideMenu : public QWidget {
  Q_OBJECT
 public:
  enum class Mode { Column, Panel };
  SideMenu(MainLayoutState* state, SideMenuActions actions, Mode mode, QWidget* parent = nullptr);

  // Follows the state: highlights, labels, lists, flags.
  void sync();
  // Column only: the rail alone at 40 pixels.
  void setRailOnly(bool railOnly);

  QWidget* body() const { return m_body; }
  QWidget* rail() const { return m_rail; }
  QWidget* footer() const { return m_footer; }
  QWidget* expandedHeader() const { return m_expandedHeader; }
  QWidget* collapsedHeader() const { return m_collapsedHeader; }
  QList<MenuSection*> sections() const { return m_sections; }
  MenuSection* section(const QString& title) const;
  QList<MenuEntry*> allEntries() const;
  MenuEntry* entry(const QString& text) const;
  RailIcon* railIcon(const QString& title) const;
  OnboardingMenuTile* onboardingTile() const { return m_onboardingTile; }
  // "Bloquear Sistema", shown while the lock is enabled.
  MenuEntry* lockEntry() const { return m_lockEntry; }
  QWidget* userCard() const { return m_userCard; }
  QWidget* workspaceCard() const { return m_workspaceCard; }
  QWidget* settingsButton() const;
  QLabel* workspaceLabel() const { return m_workspaceName; }
  QLabel* userNameLabel() const { return m_userName; }
  int targetWidth() const;

  // The rail's pop-up for a section (the rail's tap does this after storing the anchor).
  void openRailSection(const QString& title);

 protected:
  void paintEvent(QPaintEvent*) override;
  void resizeEvent(QResizeEvent*) override;

 private:
  QWidget* buildExpandedHeader();
  QWidget* buildCollapsedHeader();
  QWidget* toggleButton(char32_t glyph, const QString& tip, const QString& name, QWidget* parent);
  QWidget* buildRail();
  QWidget* buildBody();
  QWidget* buildFooter();
  QWidget* card(QWidget* parent);
  void rebuildRecordSections();
  void syncHighlights();
  void syncFooter();
  void syncLock();
  void place();
  void fade(QWidget* widget, bool visible);
  QList<RailItem> railItems(const QString& title);

  QPointer<MainLayoutState> m_state;
  SideMenuActions m_actions;
  Mode m_mode;
  bool m_railOnly = false;
  int m_listsVersion = -1;

  QWidget* m_expandedHeader = nullptr;
  QWidget* m_collapsedHeader = nullptr;
  QWidget* m_rail = nullptr;
  QWidget* m_body = nullptr;
  QWidget* m_footer = nullptr;
  QScrollArea* m_scroll = nullptr;
  MenuEntry* m_home = nullptr;
  OnboardingMenuTile* m_onboardingTile = nullptr;
  MenuEntry* m_lockEntry = nullptr;
  QList<std::pair<MenuEntry*, int>> m_fixedEntries;  // entry, view index
  QList<MenuSection*> m_sections;
  QList<RailIcon*> m_railIcons;
  QWidget* m_userCard = nullptr;
  QWidget* m_workspaceCard = nullptr;
  widgets::NetworkImage* m_avatar = nullptr;
  widgets::NetworkImage* m_logo = nullptr;
  QLabel* m_userName = nullptr;
  QLabel* m_userEmail = nullptr;
  QLabel* m_workspaceName = nullptr;
  QLabel* m_themeGlyph = nullptr;
  widgets::Switch* m_themeSwitch = nullptr;
  QVariantAnimation m_width;
};

// A glyph of the icon font as an icon for menus.
QIcon glyphIcon(char32_t glyph, const QColor& colour, int size = 18);
// A thin line of one colour; a zero in `size` leaves that side to the layout.
QWidget* lineWidget(QWidget* parent, QSize size, const QColor& colour);

}  // namespace brivanta::screens
