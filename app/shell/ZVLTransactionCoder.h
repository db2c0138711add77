#pragma once

#include "platform/QBError.h"
#include "platform/QBKeyedArchiver.h"
#include "platform/QBRuntimeObject.h"
#include "transactions/ZVLTransaction.h"

#include <QByteArray>
#include <QList>

#include <optional>

// The archived form of a quick-entry record: the exchange file and card drags keep an
// array of them as one keyed archive, each archived under the class name
// "ZVLTransaction" with its fields under their own keys. Decoding admits this class and
// plain values only, since other programs of the user can write the file.
class ZVLTransactionCoder : public QBRuntimeObject, public QBCoding {
public:
    static const QBClass& staticClass();
    const QBClass& objectClass() const override { return staticClass(); }

    ZVLTransactionCoder() = default;
    explicit ZVLTransactionCoder(ZVLTransaction record) : record_(std::move(record)) {}

    const ZVLTransaction& record() const { return record_; }

    // Keys in coding order: ID, date, name, comment, payee, type, amount, currency,
    // categoryID, categoryColor, latitude, longitude. Missing keys decode as empty.
    void encodeWithCoder(QBKeyedArchiver& coder) const override;
    void initWithCoder(QBKeyedUnarchiver& coder) override;

    // A new record: a new UUID and the start of today.
    static ZVLTransaction newRecord();

    static QByteArray archivedRecords(const QList<ZVLTransaction>& records, QBError* error = nullptr);
    // Nothing (with the error) for an archive that is not an array of records.
    static std::optional<QList<ZVLTransaction>> recordsFromArchive(const QByteArray& archive, QBError* error = nullptr);

private:
    ZVLTransaction record_;
};
