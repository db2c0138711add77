#pragma once

#include <QByteArrayView>
#include <QString>
#include <QStringView>

#include "platform/QBError.h"

// The bound every reader puts on a single field, so that reading a statement
// takes a few times its size in memory: no bank writes a field of a megabyte,
// and the copies a huge one costs on its way (decoded text, parsed tree, raw
// values) are what made hostile files take gigabytes. The scans are one pass
// over what the reader holds anyway.
class ZVStatementLimits {
public:
    static constexpr qsizetype MaximumFieldLength = 1024 * 1024;
    inline static const QString ErrorDomain = QStringLiteral("ZVStatementLimits");
    enum ErrorCode { FieldTooLongError = 1 };

    // The 1-based line on which a run of more than MaximumFieldLength bytes
    // without the stop starts; 0 when there is none.
    static qsizetype lineOfLongRun(QByteArrayView data, char stop);
    // The same for a line (ended by a line feed or a carriage return) of more
    // than MaximumFieldLength characters.
    static qsizetype lineOfLongLine(QStringView text);
    // The line on which a JSON string (a key or a value, escapes included)
    // longer than MaximumFieldLength bytes starts; 0 when there is none.
    static qsizetype lineOfLongString(QByteArrayView json);
    // The 1-based line of the unit at position.
    static qsizetype lineAt(QStringView text, qsizetype position);

    // Logs the refusal and, with error, says which line holds the field.
    static void refuseLongField(const char* format, qsizetype line, QBError* error);
};
