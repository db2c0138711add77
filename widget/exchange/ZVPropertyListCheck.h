#pragma once

#include <QByteArray>
#include <QString>

// Checks an XML property list before libplist parses it. Other programs of the user
// can write the exchange file, and libplist 2.2 recurses per nesting level, aborts on
// some malformed input and silently turns values it cannot read into defaults (a bad
// integer into 0, a bad date into 1970, a key without value is dropped), which a
// rewrite would then store. A file passing these checks parses and comes back from a
// libplist rewrite with the same values.
class ZVPropertyListCheck {
public:
    static constexpr qsizetype maximumBytes = 16 * 1024 * 1024;
    static constexpr int maximumDepth = 32;

    // True when bytes are a plain XML property list within the bounds; otherwise
    // problem says what is wrong and where.
    static bool isAcceptable(const QByteArray& bytes, QString* problem = nullptr);

    // True when text can be stored in an XML property list as it stands: XML 1.0
    // cannot carry most control characters, and other readers turn CR into LF.
    static bool isStorableText(const QString& text);
};
