#pragma once

#include "legacy/ZV5ManagedObjectModel.h"

#include "platform/QBError.h"

#include <QByteArray>
#include <QMetaType>
#include <QVariant>

// A constant of the v5 format as its archives hold it: an object of the
// constant's class with its "name" and "value".
struct ZV5Constant {
    QString className;
    QString name;
    qint64 value = 0;
    friend bool operator==(const ZV5Constant&, const ZV5Constant&) = default;
};
Q_DECLARE_METATYPE(ZV5Constant)

// The transformable attributes' archives. Constants (ZV5Constant) and durations
// (QBDuration, "unit" and "numberOfUnits") are written as objects of their v5
// class names ("ZVTransactionStatus", "QBDuration", ...), never as the current
// model's constants; other values (texts, numbers, dates, arrays, dictionaries,
// URLs) through the keyed archiver. Reading decodes only what the attribute's
// kind admits, within the unarchiver's bounds.
class ZV5ValueTransformer {
public:
    static QByteArray transformedValue(const QVariant& value, QBError* error = nullptr);
    static QVariant reverseTransformedValue(const QByteArray& data, ZV5ArchivedKind kind, QBError* error = nullptr);

    // The archived class names of a kind's constants.
    static QStringList constantClassNames(ZV5ArchivedKind kind);
    // The v5 status of a name, with the legacy names: "ComputedStatus" reads as
    // "PlannedStatus", "ImportedStatus" as "CreatedStatus".
    static QString transactionStatusName(const QString& name);
};
