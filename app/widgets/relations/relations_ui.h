#pragma once

#include <QAbstractListModel>
#include <QDialog>
#include <QString>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

#include <QCoroTask>
#include <QPointer>

#include "models/custom_entity.h"
#include "widgets/app_button.h"
#include "widgets/dialog_host.h"
#include "theme/icons.h"

class QAbstractItemDelegate;
class QAbstractItemModel;
class QBoxLayout;
class QHBoxLayout;
class QLabel;
class QLineEdit;
class QListView;

namespace brivanta {
class RelationsService;
}

namespace brivanta::widgets {
class AppButton;
}

namespace brivanta::relations {

// Glyphs of the icon font the relationship controls use.
namespace glyphs {
inline constexpr char32_t kLink = theme::icons::kLink;
inline constexpr char32_t kService = theme::icons::kTools;
inline constexpr char32_t kStock = theme::icons::kPackage;
inline constexpr char32_t kView = theme::icons::kVisibility;
inline constexpr char32_t kSwap = theme::icons::kArrowForward;
inline constexpr char32_t kEmpty = theme::icons::kSearch;
}  // namespace glyphs

// A control that reads through the app's services above it. A form may build it before placing
// it, so its first load waits until the services can be reached (at the latest its first show).
class RelationsControl : public QWidget {
  Q_OBJECT
 public:
  RelationsControl(QWidget* parent, RelationsService* service);

 protected:
  // The given service, else the one of the app's services above this control (or nullptr).
  RelationsService* service();
  void startWhenReachable(std::function<void()> start);
  void showEvent(QShowEvent* event) override;

 private:
  RelationsService* m_service;
  std::function<void()> m_pending;
};

// Opens the dialog and completes with `take` of it, read as it closes (none when it goes
// unfinished).
template <class Dialog, class Result>
QCoro::Task<std::optional<Result>> runDialog(Dialog* opened, std::optional<Result> (Dialog::*take)() const) {
  auto result = std::make_shared<std::optional<Result>>();
  QObject::connect(opened, &QDialog::finished, opened, [opened, take, result] { *result = (opened->*take)(); });
  co_await widgets::showDialog(opened);
  co_return *result;
}

// A picker's list: frameless, transparent, rows painted by `delegate`, not editable.
QListView* pickerList(QWidget* parent, QAbstractItemModel* model, QAbstractItemDelegate* delegate);

// The rounded input box the relationship fields draw themselves in (focus: a thicker primary edge).
void paintInputBox(QWidget* widget);

// "Cancelar" (rejects) and the primary action, added to the end of a dialog's footer row.
widgets::AppButton* addFooterActions(QDialog* dialog, QBoxLayout* row, const QString& primaryText,
                                     std::function<void()> onPrimary);

// A modal dialog of a fixed size with rounded corners on the theme's surface.
class RoundedDialog : public QDialog {
  Q_OBJECT
 public:
  RoundedDialog(QSize size, QWidget* parent);

 protected:
  void paintEvent(QPaintEvent*) override;
};

// The header row of a dialog: a title and a close button ("Fechar") that rejects it.
QWidget* dialogHeader(QDialog* dialog, QLabel** title);
// A rounded search box with a leading search glyph.
QLineEdit* searchBox(QWidget* parent, const QString& hint);

// A picker's search box taking the width, its "Novo" button (in `createLook`) after it.
struct SearchRow {
  QHBoxLayout* row;
  QLineEdit* search;
  widgets::AppButton* create;
};
SearchRow searchRow(QDialog* dialog, const QString& hint, widgets::AppButton::Variant createLook, int topMargin);

// How the record editor opens over a picker or a field.
struct RecordEditorDialogOptions {
  std::optional<qint64> recordId;
  bool dialogMode = true;
  bool embedded = false;
  QSize size{800, 660};
  std::optional<QString> title;  // none: no header or close button of its own
};

// The record editor as a form-only dialog over `parent`; completes with the id of the record
// it saved and closed with (dialog mode), or none.
QCoro::Task<std::optional<qint64>> openRecordEditorDialog(QWidget* parent, CustomEntity type,
                                                          RecordEditorDialogOptions options);

// The record editor is a screen, a layer above these widgets: the screens install the form the
// dialog above shows. The factory builds the form inside `dialog` and calls `closed` with the
// id of the record it saved and closed with, or none.
using RecordFormFactory = std::function<QWidget*(CustomEntity type, const RecordEditorDialogOptions& options,
                                                 QWidget* dialog, std::function<void(std::optional<qint64>)> closed)>;
void setRecordFormFactory(RecordFormFactory factory);

// The rows a picker's state shows, as a list model: `count` says how many, and the model resets
// whenever the state signals `changed`. Each picker adds its rows' roles in data().
class PickerRowsModel : public QAbstractListModel {
 public:
  template <class State, class Signal>
  PickerRowsModel(State* state, Signal changed, std::function<qsizetype()> count, QObject* parent)
      : QAbstractListModel(parent), m_count(std::move(count)) {
    connect(state, changed, this, [this] {
      beginResetModel();
      endResetModel();
    });
  }
  int rowCount(const QModelIndex& parent = {}) const override { return parent.isValid() ? 0 : int(m_count()); }

 protected:
  // The index is one of the rows shown now.
  bool holds(const QModelIndex& index) const { return index.isValid() && index.row() < m_count(); }

 private:
  std::function<qsizetype()> m_count;
};

}  // namespace brivanta::relations
