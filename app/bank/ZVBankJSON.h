#pragma once

#include <QVariant>

// Reading the account service's JSON answers.
namespace ZVBankJSON {

// The integer of a JSON number or of a text of digits; 0 for anything else.
qint64 integerValue(const QVariant& value);

} // namespace ZVBankJSON
