#pragma once

#include <QCoroTask>
#include <QHash>
#include <QList>
#include <QPointer>
#include <QUrl>
#include <QWidget>

#include <functional>
#include <variant>

#include "models/stock_info.h"

#include "screens/record_editor/record_form_kinds.h"
#include "screens/record_editor/record_type_info.h"
#include "widgets/mask_binder.h"

class QLabel;
class QLineEdit;
class QScrollArea;
class QVBoxLayout;

namespace brivanta {
class RecordImageService;
class RecordInstanceScreenState;
}  // namespace brivanta

namespace brivanta::record_editor {

class CheckoutSummary;
class FloatingActionBar;
class MobileActionBar;
class StockBlock;

// One entry of the record form, in display order.
struct FormEntry {
  enum class Kind { TagSelector, Field, AddressBlock, StockBlock };
  Kind kind = Kind::Field;
  qint64 fieldId = 0;             // Field
  QList<qint64> addressFieldIds;  // AddressBlock
};

// The form's entries: the tag selector first (with tags), then the type's field order with
// the address block (-2) and the stock block (-1, not on documents), then whatever the order
// does not place.
QList<FormEntry> formEntries(const RecordTypeInfo& info);

// The form of the record being edited. Made per selection; its inputs follow the form model
// in place, so typing never rebuilds it.
class RecordFormPanel : public QWidget {
  Q_OBJECT
 public:
  explicit RecordFormPanel(RecordInstanceScreenState* state, QWidget* parent = nullptr);

  // Builds the inputs of the record now in the state.
  void rebuild();
  QLineEdit* inputFor(qint64 key) const { return m_inputs.value(key); }
  // The entry widget of a field (its input or the borrowed control), by field id.
  QWidget* entryFor(qint64 fieldId) const { return m_entries.value(fieldId); }
  // The save button on show: the dialog's, or that of the bar the window's width calls for.
  QWidget* saveButton() const;
  // The action bars (none in a dialog or when embedded in another screen).
  FloatingActionBar* floatingBar() const { return m_floatingBar; }
  MobileActionBar* mobileBar() const { return m_mobileBar; }
  CheckoutSummary* summary() const { return m_summary; }
  StockBlock* stockBlock() const { return m_stock; }

  // Hands a value to the form as the borrowed control of the field would report it (an id or
  // none, an id list, stock items).
  void reportFromControl(qint64 fieldId,
                         const std::variant<std::monostate, qint64, QList<qint64>, QList<RelatedItemWithValue>>& value);

  // Opens a `url` field's text: only web addresses, through the platform's launcher.
  QCoro::Task<void> openLink(QString text);
  // Replaced by tests; completes with whether the address was opened.
  static std::function<QCoro::Task<bool>(QUrl)>& linkLauncher();

  // Dialogs the inputs open, also reached by tests.
  void showManageOptionsDialog(qint64 fieldId);
  void showFeePickerForValor(qint64 fieldId);
  void showTaxPresetPicker(qint64 fieldId);
  QCoro::Task<void> showHourlyRateCalculator(qint64 fieldId);

 protected:
  void resizeEvent(QResizeEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;
  void changeEvent(QEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void addField(QVBoxLayout* layout, QWidget* parent, qint64 fieldId);
  // The inputs of the field kinds, named in the kinds' table (record_form_kinds.cpp).
  friend const FormKind& formKind(FieldType type);
  QLineEdit* bindText(QLineEdit* edit, qint64 key);
  QLineEdit* textInput(QWidget* parent, qint64 key, const QString& accessibleName);
  QLineEdit* maskedInput(QWidget* parent, const CustomField& field, widgets::MaskFn mask);
  QWidget* moneyInput(QWidget* parent, qint64 key, const QString& accessibleName);
  QWidget* valueInput(QWidget* parent, const CustomField& field);
  QWidget* rateInput(QWidget* parent, const CustomField& field);
  QWidget* discountInput(QWidget* parent, const CustomField& field);
  QWidget* choiceInput(QWidget* parent, const CustomField& field);
  QWidget* relationshipInput(QWidget* parent, const CustomField& field);
  QWidget* pickerInput(QWidget* parent, const CustomField& field, bool date);
  QWidget* dateInput(QWidget* parent, const CustomField& field) { return pickerInput(parent, field, true); }
  QWidget* timeInput(QWidget* parent, const CustomField& field) { return pickerInput(parent, field, false); }
  QWidget* textFieldInput(QWidget* parent, const CustomField& field);
  QWidget* phoneInput(QWidget* parent, const CustomField& field);
  QWidget* cpfCnpjInput(QWidget* parent, const CustomField& field);
  QWidget* storedTextInput(QWidget* parent, const CustomField& field);
  QWidget* numberInput(QWidget* parent, const CustomField& field);
  QWidget* emailInput(QWidget* parent, const CustomField& field);
  QWidget* urlInput(QWidget* parent, const CustomField& field);
  QWidget* switchInput(QWidget* parent, const CustomField& field);
  QWidget* imageInput(QWidget* parent, const CustomField& field);
  QWidget* longTextInput(QWidget* parent, const CustomField& field);
  QWidget* addressBlock(QWidget* parent, const QList<qint64>& fieldIds);
  QWidget* tagSelector(QWidget* parent);
  void openTagSheet();
  void openPicker(qint64 fieldId, bool date);
  void refreshTagSelector();
  void refreshFieldExtras(qint64 fieldId);
  void showErrors();
  // The summary's mode, the form's width cap and the action bars follow the window's width.
  void placeSummary();
  // Whether the open side panel leaves the form its narrowest width beside it.
  bool roomBesideForm() const;
  void placeActionBars();
  // Scrolls the form so that `w` shows whole above the floating bar.
  void revealAboveBar(QWidget* w);
  bool wideWindow() const;
  void capColumn();
  void refreshActionBars();

  QPointer<RecordInstanceScreenState> m_state;
  QScrollArea* m_scroll;
  QWidget* m_content = nullptr;
  QHash<qint64, QLineEdit*> m_inputs;
  QHash<qint64, QLabel*> m_errors;
  QHash<qint64, QWidget*> m_entries;
  // Per-field refreshers of what lies around an input (fee preview, mode toggles, buttons).
  QHash<qint64, std::function<void()>> m_extras;
  using ControlReport = std::variant<std::monostate, qint64, QList<qint64>, QList<RelatedItemWithValue>>;
  QHash<qint64, std::function<void(const ControlReport&)>> m_reporters;
  QWidget* m_tagBox = nullptr;
  QWidget* m_save = nullptr;
  FloatingActionBar* m_floatingBar = nullptr;
  MobileActionBar* m_mobileBar = nullptr;
  QWidget* m_openSummaryRow = nullptr;
  CheckoutSummary* m_summary = nullptr;
  StockBlock* m_stock = nullptr;
  QWidget* m_column = nullptr;  // the form's column, capped in a wide window
  QPointer<QWidget> m_watchedWindow;
  RecordImageService* m_images = nullptr;
  bool m_placedRoomBeside = true;
  QList<bool> m_barsOffer;  // what the action bars were last made for
  bool m_builtDark = false;  // the theme the inputs and bars were made in
  bool m_themeRebuildPending = false;
};

}  // namespace brivanta::record_editor
