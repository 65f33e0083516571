#pragma once

#include <QString>
#include <QStringList>

#include <optional>

namespace brivanta {

// A record's texts at chosen slots of its values, with its number, as a date source lists it;
// the rest of its values is not read.
struct RecordDateTexts {
  qint64 id = 0;
  std::optional<QString> documentNumber;
  QStringList dateTexts;  // in the order the slots were asked
};

}  // namespace brivanta
