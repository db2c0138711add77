#pragma once

#include <QString>

// A stored object, as ZVPayee is one.
/* Subclasses such as ZVTax
   declare their columns. */
inline const QString home = QStringLiteral("https://example.com/a//b"); // not ZVHome
inline const char* quoteInRaw = R"(")"; // ZVRaw
inline const char quote = '"'; // ZVQuote
inline const char* escaped = "\" /*"; // ZVEscaped
inline const int large = 1'000; // ZVSeparator
