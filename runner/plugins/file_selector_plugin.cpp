/*
 * Turns openFile and saveFile calls into file dialogs and answers with the chosen path.
 * HandleMethodCall sets the dialog up from the JSON arguments, with NameFilter shaping the
 * accepted types, and returns once it is open. The dialog's finished handler keeps the result
 * until then, and a cancelled dialog counts as a success with null.
 */
#include "plugins/file_selector_plugin.h"

#include <QFileDialog>
#include <QJsonArray>
#include <QPointer>

namespace brivanta::host {

FileSelectorPlugin::FileSelectorPlugin(std::function<QWidget*()> window) : m_window(std::move(window)) {}

QString FileSelectorPlugin::NameFilter(const QList<engine::channels::FileTypeGroup>& groups) {
  QStringList filters;
  for (const auto& group : groups) {
    QStringList patterns;
    for (QString extension : group.extensions) {
      extension = extension.trimmed();
      if (extension.startsWith(QLatin1Char('.'))) extension.remove(0, 1);
      if (!extension.isEmpty()) patterns << QStringLiteral("*.") + extension;
    }
    if (patterns.isEmpty()) patterns << QStringLiteral("*");
    const QString label = group.label.isEmpty() ? QStringLiteral("Arquivos") : group.label;
    // Both values go in through one arg call, so a %2 inside a label stays literal text.
    filters << QStringLiteral("%1 (%2)").arg(label, patterns.join(QLatin1Char(' ')));
  }
  return filters.join(QStringLiteral(";;"));
}

void FileSelectorPlugin::HandleMethodCall(const QString& method, const QJsonValue& args, MethodResult result) {
  const bool save = method == QLatin1String("saveFile");
  if (method != QLatin1String("openFile") && !save) {
    UnknownMethod(method, result);
    return;
  }
  QList<engine::channels::FileTypeGroup> groups;
  for (const QJsonValue& g : args[QStringLiteral("acceptedTypeGroups")].toArray())
    groups << engine::channels::FileTypeGroup::fromJson(g);
  auto* dialog = new QFileDialog(m_window ? m_window() : nullptr, args[QStringLiteral("title")].toString(),
                                 args[QStringLiteral("initialDirectory")].toString(), NameFilter(groups));
  // Nothing else keeps the dialog, so it deletes itself on closing. If its parent window destroys
  // it earlier, the last copy of the result goes with it and the call fails.
  dialog->setAttribute(Qt::WA_DeleteOnClose);
  if (save) {
    dialog->setFileMode(QFileDialog::AnyFile);
    dialog->setAcceptMode(QFileDialog::AcceptSave);
    dialog->selectFile(args[QStringLiteral("suggestedName")].toString());
    // Completes a typed name that has no suffix: with pdf as the first extension, report becomes
    // report.pdf.
    if (!groups.isEmpty() && !groups.first().extensions.isEmpty())
      dialog->setDefaultSuffix(groups.first().extensions.first());
  } else {
    dialog->setFileMode(QFileDialog::ExistingFile);
    dialog->setAcceptMode(QFileDialog::AcceptOpen);
  }
  // Answered when the dialog closes; the call does not hold up the event loop meanwhile.
  QObject::connect(dialog, &QFileDialog::finished, dialog, [dialog, result](int code) {
    const QStringList files = dialog->selectedFiles();
    if (code == QDialog::Accepted && !files.isEmpty()) result.Success(files.first());
    else result.Success(QJsonValue());
  });
  dialog->open();
}

}  // namespace brivanta::host
