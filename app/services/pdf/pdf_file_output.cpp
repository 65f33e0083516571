/*
 * Builds the file name of an exported PDF and puts its bytes on disk. Label and client name are
 * each cleaned and cut first, then joined, so the separator between them survives any cut. The
 * writer takes any name, checks for itself that it stays in the target folder, and opens the file
 * only once it is fully saved.
 */
#include "services/pdf/pdf_file_output.h"

#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSaveFile>
#include <QStandardPaths>
#include <QUrl>

#include "engine/native_services.h"
#include "models/record_label.h"
#include "services/backend/app_error.h"

namespace brivanta::pdf {

namespace {

bool isDeviceName(const QString& stem) {
  static const QRegularExpression device(QStringLiteral("^(CON|PRN|AUX|NUL|COM[1-9]|LPT[1-9])$"),
                                         QRegularExpression::CaseInsensitiveOption);
  // Only the part before the first dot counts, since Windows reserves "con.txt" just like "CON".
  return device.match(stem.section(QLatin1Char('.'), 0, 0)).hasMatch();
}

bool allowed(QChar c) {
  const char16_t u = c.unicode();
  return (u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z') || (u >= '0' && u <= '9') || u == '_' || u == '-';
}

}  // namespace

QString cleanFileNamePart(const QString& text, int maxLength) {
  QString kept;
  for (const QChar c : text)
    if (allowed(c) || c.isSpace()) kept += c;
  // Trimming has to come before the replacement, or outer blanks would become underscores. " Ana
  // Lia " gives "Ana_Lia", and "José" gives "Jos" because accented letters are dropped.
  kept = kept.trimmed();
  for (QChar& c : kept)
    if (c.isSpace()) c = QLatin1Char('_');
  return kept.left(maxLength);
}

QString pdfFileName(bool hasType, const std::optional<QString>& prefix, std::optional<qint64> number,
                    const QString& clientName) {
  if (!hasType) return QStringLiteral("documento.pdf");
  QString stem = cleanFileNamePart(documentLabel(prefix.value_or(QString()), number.value_or(0)), kMaxLabelPart);
  const QString client = cleanFileNamePart(clientName);
  if (!client.isEmpty()) stem += QLatin1Char('_') + client;
  while (stem.endsWith(QLatin1Char('.')) || stem.endsWith(QLatin1Char(' '))) stem.chop(1);
  // Tested on the joined stem: "CON" alone is replaced, while "CON_Ana" is an ordinary name and
  // stays.
  if (stem.isEmpty() || isDeviceName(stem)) stem = QStringLiteral("documento");
  return stem + QStringLiteral(".pdf");
}

QCoro::Task<QString> downloadOrOpenPdf(QByteArray bytes, QString fileName, QString documentsDir) {
  if (documentsDir.isEmpty()) documentsDir = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
  const QDir folder(documentsDir);
  // A fresh account may have no documents folder yet: it is made, as a file manager would.
  if (documentsDir.isEmpty() || !QDir().mkpath(folder.absolutePath()))
    throw AppError(AppError::Kind::InvalidInput, QStringLiteral("A pasta de documentos não está disponível."));
  const QString path = QDir::cleanPath(folder.absoluteFilePath(fileName));
  // With ".." resolved by cleanPath, the parent must be the folder itself, so "../x.pdf" and
  // "sub/x.pdf" are both refused.
  if (QFileInfo(path).absolutePath() != QDir::cleanPath(folder.absolutePath()))
    throw AppError(AppError::Kind::InvalidInput, QStringLiteral("Nome de arquivo inválido: ") + fileName);
  QSaveFile file(path);
  // QSaveFile writes to a temporary file and renames it on commit, so a failed write leaves an
  // existing file untouched.
  if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit())
    throw AppError(AppError::Kind::InvalidInput,
                   QStringLiteral("Não foi possível gravar ") + path + QStringLiteral(": ") + file.errorString());
  try {
    const auto url = QUrl::fromLocalFile(path);
    co_await engine::UrlLauncher::launch(url);
  } catch (const std::exception& e) {
    // The PDF is already saved here, so a failed launch is only logged and the path is still
    // returned.
    qWarning().noquote() << "[PdfGeneratorService] Não foi possível abrir o PDF: " << e.what();
  }
  co_return path;
}

}  // namespace brivanta::pdf
