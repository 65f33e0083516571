#pragma once

#include <QByteArray>
#include <QString>

#include <QCoroTask>

#include <optional>

// Naming and writing exported document PDFs. Names carry member-written text (the type's
// sigla, the client's name), so every part is cut down to characters any file system takes.
namespace brivanta::pdf {

// Longest client part of a file name; the stem as a whole stays under 120 characters.
inline constexpr int kMaxClientPart = 80;
inline constexpr int kMaxLabelPart = 40;

// Keeps ASCII letters, digits, "_" and "-"; white space becomes "_" once the ends are trimmed.
QString cleanFileNamePart(const QString& text, int maxLength = kMaxClientPart);
// "<document label>[_<client>].pdf", the label as every screen shows it ("ORC-0001", see
// documentLabel; "DOC" without a prefix); "documento.pdf" when the document carries no type. A
// stem that is a Windows device name, or that cleaning emptied, becomes "documento".
QString pdfFileName(bool hasType, const std::optional<QString>& prefix, std::optional<qint64> number,
                    const QString& clientName);

// Writes the bytes to `documentsDir`/`fileName` in one step (a file of that name is replaced)
// and asks the system to open it; the opening's outcome is not examined. `documentsDir` empty:
// the user's documents folder. Returns the written path; throws AppError when the folder is
// missing, the name leaves it or the file cannot be written.
QCoro::Task<QString> downloadOrOpenPdf(QByteArray bytes, QString fileName, QString documentsDir = {});

}  // namespace brivanta::pdf
