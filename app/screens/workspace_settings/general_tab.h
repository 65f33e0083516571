#pragma once

#include <QAccessible>
#include <QList>
#include <QString>
#include <QWidget>

#include <array>
#include <functional>

#include "screens/workspace_settings/settings_dialogs.h"
#include "screens/workspace_settings/workspace_settings_state.h"
#include "theme/app_theme.h"
#include "widgets/filled_shapes.h"

class QBoxLayout;
class QLabel;
class QPainter;
class QVBoxLayout;

namespace brivanta::widgets {
class AppButton;
class InputField;
}  // namespace brivanta::widgets

namespace brivanta::screens {

class FeeList;
class HeaderGrid;
class MemberList;
class StrategyList;

// A box with a rounded outline it draws itself: an outline style sheet would restyle every
// widget inside the box, which costs more than building it.
class OutlineBox : public QWidget {
 public:
  explicit OutlineBox(QWidget* parent = nullptr) : QWidget(parent) {}
  void setOutline(const QColor& colour, int width = 1, int radius = 12);
  const QColor& outlineColour() const { return m_colour; }
  int outlineWidth() const { return m_width; }
  // The outline of a box of `rect`'s size drawn at `rect` of `owner`, from the same cache.
  static void paintOutline(QPainter& painter, const QWidget& owner, const QRect& rect, const QColor& colour, int width,
                           int radius);

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QColor m_colour;
  int m_width = 1;
  int m_radius = 12;
};

// An outlined tile that reports a left click (its children let the clicks through), Enter,
// Space and the accessible press alike, read with `role`.
class ClickableCard : public OutlineBox {
  Q_OBJECT
 public:
  explicit ClickableCard(QWidget* parent = nullptr, QAccessible::Role role = QAccessible::Button);

 signals:
  void clicked();
};

// Lays its tiles out in as many columns as fit tiles of at most `maxTileWidth`, recomputed
// on resize; its height follows.
class TileGrid : public QWidget {
 public:
  TileGrid(int maxTileWidth, int tileHeight, int spacing, QWidget* parent = nullptr);
  void clear();
  void addTile(QWidget* tile);
  const QList<QWidget*>& tiles() const { return m_tiles; }
  int columnsFor(int width) const { return columnsFor(width, m_maxTile, m_spacing); }
  static int columnsFor(int width, int maxTileWidth, int spacing);
  // The height of `count` tiles in `columns`.
  static int heightFor(int count, int columns, int tileHeight, int spacing);
  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override;
  QSize sizeHint() const override;
  QSize minimumSizeHint() const override { return QSize(0, heightForWidth(width())); }

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  void place();
  void placeTile(int index, int columns, int tileWidth);
  int m_maxTile, m_tileHeight, m_spacing;
  QList<QWidget*> m_tiles;
};

// The general tab: the user's workspaces, the workspace's identity, document headers, team,
// fees, cost strategy and hourly rate. It draws the state's lists as they arrive; drawing
// never asks the backend for anything.
class GeneralTab : public QWidget {
  Q_OBJECT
 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 public:
  GeneralTab(WorkspaceSettingsState* state, std::function<void(QString)> switchWorkspace, ImageFilePicker picker,
             QWidget* parent = nullptr);

  widgets::InputField* nameField() const { return m_name; }
  // The editors' buttons; none for a reader.
  widgets::AppButton* saveNameButton() const;
  LogoPicker* logo() const { return m_logo; }
  widgets::AppButton* joinButton() const { return m_join; }
  widgets::AppButton* createButton() const { return m_create; }
  widgets::AppButton* newHeaderButton() const;
  widgets::AppButton* inviteButton() const;
  widgets::AppButton* newFeeButton() const;
  widgets::AppButton* saveHourlyButton() const;
  QLabel* identitySubtitle() const { return m_identitySubtitle; }
  widgets::ChipLabel* memberBadge() const { return m_badge; }
  QLabel* teamSubtitle() const { return m_teamSubtitle; }
  TileGrid* workspaceGrid() const { return m_workspaceGrid; }
  HeaderGrid* headerGrid() const { return m_headerGrid; }
  // The team's box (its progress or error) and the list of its rows.
  QWidget* teamList() const { return m_teamBox; }
  MemberList* memberList() const { return m_members; }
  // The fees' section (its progress, error or empty state) and the list of its rows.
  QWidget* feeSection() const { return m_feeBox; }
  FeeList* feeList() const { return m_fees; }
  StrategyList* strategyList() const { return m_strategies; }
  widgets::InputField* hourlyField(HourlyField f) const { return m_hourly[f]; }
  // The result panel's value labels: salary, overhead, cost, profit, suggested price.
  QLabel* resultValue(int row) const { return m_results[row]; }
  QWidget* hourlyResultPanel() const { return m_hourlyPanel; }

  // Shows or hides the editors' controls for the state's role and redraws the lists that carry
  // them; the page is built before the role is read, its lists wait for it.
  void applyRole(bool force = false);

  // The flows behind the buttons, public so tests can run them to their end.
  QCoro::Task<void> changeLogo();
  QCoro::Task<void> openHeaderForm(std::optional<CompanyProfile> profile);
  QCoro::Task<void> confirmDeleteHeader(QString id, QString name);
  QCoro::Task<void> openFeeForm(std::optional<WorkspaceFee> fee);
  QCoro::Task<void> confirmDeleteFee(WorkspaceFee fee);
  QCoro::Task<void> leave();
  QCoro::Task<void> invite();
  QCoro::Task<void> showJoinForm();
  void showNewWorkspaceForm();

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  bool roleKnown() const;
  // Whether a loading section's progress indicator is built now: only on a shown page, else
  // when it shows.
  bool placeholderNow();
  void syncIdentity();
  void syncWorkspaces();
  void syncHeaders();
  void syncTeam();
  void syncFees();
  void syncStrategy();
  void syncHourly();
  void buildWorkspacesSection(QVBoxLayout* page, const theme::ThemeData& t);
  void buildIdentitySection(QVBoxLayout* page, const theme::ThemeData& t);
  void buildHeadersSection(QVBoxLayout* page, const theme::ThemeData& t);
  void buildTeamSection(QVBoxLayout* page, const theme::ThemeData& t);
  void buildFeesSection(QVBoxLayout* page, const theme::ThemeData& t);
  void buildCostSection(QVBoxLayout* page, const theme::ThemeData& t);
  QWidget* buildHourlySection(const theme::ColorScheme& s);

  WorkspaceSettingsState* m_state;
  std::function<void(QString)> m_switch;
  ImageFilePicker m_picker;
  widgets::InputField* m_name = nullptr;
  widgets::AppButton* m_saveName = nullptr;
  LogoPicker* m_logo = nullptr;
  widgets::AppButton* m_join = nullptr;
  widgets::AppButton* m_create = nullptr;
  widgets::AppButton* m_newHeader = nullptr;
  widgets::AppButton* m_invite = nullptr;
  widgets::AppButton* m_newFee = nullptr;
  widgets::AppButton* m_saveHourly = nullptr;
  QLabel* m_identitySubtitle = nullptr;
  widgets::ChipLabel* m_badge = nullptr;
  QLabel* m_teamSubtitle = nullptr;
  TileGrid* m_workspaceGrid = nullptr;
  QLabel* m_workspaceStatus = nullptr;
  HeaderGrid* m_headerGrid = nullptr;
  TileGrid* m_headerLoading = nullptr;
  QLabel* m_headerStatus = nullptr;
  QLabel* m_headerEmpty = nullptr;
  QWidget* m_teamBox = nullptr;
  QVBoxLayout* m_teamLayout = nullptr;
  MemberList* m_members = nullptr;
  QWidget* m_feeBox = nullptr;
  QVBoxLayout* m_feeLayout = nullptr;
  FeeList* m_fees = nullptr;
  StrategyList* m_strategies = nullptr;
  // The result panel goes under the boxes once beside them they would be too narrow for
  // their labels.
  void placeHourlyResult();
  std::array<widgets::InputField*, HourlyFieldCount> m_hourly{};
  std::array<QLabel*, 5> m_results{};
  QWidget* m_hourlySection = nullptr;
  QBoxLayout* m_hourlyRow = nullptr;
  QWidget* m_hourlyPanel = nullptr;
  QVBoxLayout* m_page = nullptr;
  bool m_editing = false;
  bool m_roleKnown = false;
  // A section still loading while the page is hidden gets its progress indicator when the page
  // shows: the page waits hidden for its sections, so most indicators built then would only be
  // polished and thrown away.
  bool m_placeholdersPending = false;
};

}  // namespace brivanta::screens
