#pragma once

#include <QByteArray>
#include <QList>
#include <QVariantMap>

#include <optional>

// Reads the bank list's reply, an array of institution records, as outside input: at most
// MaximumBytes and MaximumRecords; the binary form through QBBinaryPropertyListReader, the
// XML form through a bounded reader of its own (no DTD, no entities beyond the predefined
// ones, no nesting below a record's values). Each known key keeps only a value of its type
// (a wrong type reads as missing); "serverURL" and "iconURL" only as https addresses and
// "webURL" as http(s), so no settings ever send a password in the clear.
class ZVBankListReader {
public:
    static constexpr qsizetype MaximumBytes = 1024 * 1024;
    static constexpr int MaximumRecords = 200;

    // The records, or none when the bytes are no property list array.
    static std::optional<QList<QVariantMap>> read(const QByteArray& bytes);
    // The record with only its well-typed, allowed values.
    static QVariantMap checked(const QVariantMap& record);

private:
    static std::optional<QList<QVariantMap>> readBinary(const QByteArray& bytes);
    static std::optional<QList<QVariantMap>> readXML(const QByteArray& bytes);
};
