// Installs the record editor as the form that relation pickers and fields open in a dialog:
// those widgets sit below the screens and cannot name this screen themselves.
#include <memory>

#include "screens/record_editor/record_instance_screen.h"
#include "widgets/relations/relations_ui.h"

using namespace Qt::StringLiterals;

namespace brivanta::relations {
namespace {

QWidget* recordForm(CustomEntity type, const RecordEditorDialogOptions& options, QWidget* dialog,
                    std::function<void(std::optional<qint64>)> closed) {
  RecordEditorArgs args;
  args.recordType = std::make_shared<CustomEntity>(std::move(type));
  args.recordId = options.recordId;
  args.formOnly = true;
  args.header = false;
  args.dialog = options.dialogMode;
  args.embedded = options.embedded;
  RecordInstanceScreen* screen = RecordInstanceScreen::create(std::move(args), dialog);
  screen->setObjectName(u"RecordInstanceDialogForm"_s);
  QObject::connect(screen->state(), &RecordInstanceScreenState::closeRequested, dialog, std::move(closed));
  return screen;
}

[[maybe_unused]] const bool installed = (setRecordFormFactory(recordForm), true);

}  // namespace
}  // namespace brivanta::relations
