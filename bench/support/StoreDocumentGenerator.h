#pragma once

#include <QDateTime>
#include <QString>
#include <optional>

#include "platform/QBDecimal.h"
#include "store/QBDatabaseManager.h"
#include "store/QBDatabaseObject.h"

struct sqlite3;
struct sqlite3_stmt;

// A stored class of ten columns, one of them a reference, for measuring the store.
class BenchItem : public QBDatabaseObject {
    QB_RUNTIME_CLASS(BenchItem)
public:
    qint64 index() const { return index_; }
    void setIndex(qint64 v) { setStoredValue<&BenchItem::setIndex>(index_, v); }
    const QString& name() const { return name_; }
    void setName(const QString& v) { setStoredValue<&BenchItem::setName>(name_, v); }
    const std::optional<QBDecimal>& amount() const { return amount_; }
    void setAmount(const std::optional<QBDecimal>& v) { setStoredValue<&BenchItem::setAmount>(amount_, v); }
    const QDateTime& day() const { return day_; }
    void setDay(const QDateTime& v) { setStoredValue<&BenchItem::setDay>(day_, v); }
    const QDateTime& stamp() const { return stamp_; }
    void setStamp(const QDateTime& v) { setStoredValue<&BenchItem::setStamp>(stamp_, v); }
    bool flag() const { return flag_; }
    void setFlag(bool v) { setStoredValue<&BenchItem::setFlag>(flag_, v); }
    const QString& note() const { return note_; }
    void setNote(const QString& v) { setStoredValue<&BenchItem::setNote>(note_, v); }
    double rate() const { return rate_; }
    void setRate(double v) { setStoredValue<&BenchItem::setRate>(rate_, v); }
    qint32 count() const { return count_; }
    void setCount(qint32 v) { setStoredValue<&BenchItem::setCount>(count_, v); }
    BenchItem* ref() const { return ref_; }
    void setRef(BenchItem* v) { setStoredValue<&BenchItem::setRef>(ref_, v); }

private:
    qint64 index_ = 0;
    QString name_;
    std::optional<QBDecimal> amount_;
    QDateTime day_;
    QDateTime stamp_;
    bool flag_ = false;
    QString note_;
    double rate_ = 0;
    qint32 count_ = 0;
    BenchItem* ref_ = nullptr;
};

// A document whose items are loaded with the default loading plus one scan.
class BenchManager : public QBDatabaseManager {
public:
    QString createStatementsFile() const override;
    const QBClass& rootObjectClass() const override { return BenchItem::staticClass(); }
    bool loadData(QBError* error) override;
};

namespace StoreDocumentGenerator {
// The text of the BenchItem table.
QString schema();
// Writes a new document of rows items at path (replacing any file there);
// each item refers to the one written before it.
bool generate(const QString& path, qint64 rows);

// The statement that writes one item as generate writes it, and one row through it:
// the given texts, the generator's constants in the other columns, and a reference to
// previousID (none for nullptr). False when preparing or stepping fails.
bool prepareInsert(sqlite3* db, sqlite3_stmt** insert);
bool insertItem(sqlite3_stmt* insert, const QByteArray& ID, qint64 index, const QByteArray& name,
                const QByteArray& amount, const QByteArray& day, const QByteArray* previousID);
} // namespace StoreDocumentGenerator
