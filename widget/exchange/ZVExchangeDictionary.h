#pragma once

#include "ZVRawUnclassifiedTransaction.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <optional>

using plist_t = void*;

// The exchange file's root dictionary, held as libplist's tree so that every key
// neither side knows comes back as it was, of whatever type. libplist keeps dates
// in 32-bit seconds (1933 to 2069 only), so <date> elements never reach it: each
// stands in the tree as a string holding a marker unique to this dictionary, and
// is read and written here from its ISO 8601 text.
class ZVExchangeDictionary {
public:
    inline static const QString rawUnclassifiedTransactionsKey = QStringLiteral("ZVRawUnclassifiedTransactions");
    inline static const QString unclassifiedTransactionsKey = QStringLiteral("ZVUnclassifiedTransactions");

    ZVExchangeDictionary(); // empty
    ~ZVExchangeDictionary();
    ZVExchangeDictionary(ZVExchangeDictionary&& other) noexcept;
    ZVExchangeDictionary& operator=(ZVExchangeDictionary&& other) noexcept;
    ZVExchangeDictionary(const ZVExchangeDictionary&) = delete;
    ZVExchangeDictionary& operator=(const ZVExchangeDictionary&) = delete;

    // Parses the file's bytes after the checks of ZVPropertyListCheck. Refused: a file
    // failing them, a root that is not a dictionary, a raw key that is not an array.
    static std::optional<ZVExchangeDictionary> fromXml(const QByteArray& bytes, QString* problem = nullptr);
    QByteArray toXml() const;

    QStringList keys() const; // sorted
    bool contains(const QString& key) const;
    void remove(const QString& key);
    // Any value, converted: dates to UTC QDateTime, data to QByteArray, arrays and
    // dictionaries to QVariantList and QVariantMap; a null QVariant when missing.
    QVariant value(const QString& key) const;

    // The archive of the application's records; empty when missing or not data.
    std::optional<QByteArray> data(const QString& key) const;
    void setData(const QString& key, const QByteArray& bytes);

    // The raw entries, oldest first, each converted as value() does. Entries of an
    // unexpected shape come as they are: judging them is the application's task.
    QVariantList rawEntries() const;
    // Appends to the raw array, creating it when missing. The texts must be storable.
    void appendRawEntry(const ZVRawUnclassifiedTransaction& entry);

    struct Dates {
        QString prefix;                // of every marker; random per dictionary
        QHash<QString, QString> texts; // marker -> the date's ISO 8601 text
    };

private:
    explicit ZVExchangeDictionary(plist_t root, Dates dates);
    QString markDate(const QString& text);
    plist_t root_ = nullptr;
    Dates dates_;
};
