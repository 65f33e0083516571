#pragma once

#include "utils/money_ops.h"

namespace brivanta::money {

// A document's surcharge (its rate field): `percent` % of its total, to the cent. The editor's
// summary, the PDF, the launch dialog and the reports all take it this way, and a surcharge typed
// as an amount is stored as its share of that same total, so the two forms read back alike.
inline qint64 surchargeCents(qint64 totalCents, double percent) { return percentOfCents(totalCents, percent); }

}  // namespace brivanta::money
