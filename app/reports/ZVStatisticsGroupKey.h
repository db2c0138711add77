#pragma once

#include <QDateTime>
#include <QHash>
#include <QString>

#include "platform/QBDecimal.h"

class QBDatabaseObject;

// The key of one group of the statistics: no object (the null key), a period
// start, a stored object, a text or a decimal, or one of the two sentinels that
// place Total and Average among the first-level groups without replacing a
// group whose text reads "Total".
//
// An object key is identified by the address the computation met (its copy's
// object), which is compared and hashed, never dereferenced after the
// computation; object() is the copy's object during the computation and the
// document's own object (none when deleted meanwhile) once handed over.
class ZVStatisticsGroupKey {
public:
    enum class Kind : quint8 { Null, Date, Object, Text, Decimal, Sentinel };

    ZVStatisticsGroupKey() = default;
    static ZVStatisticsGroupKey nullKey() { return {}; }
    static ZVStatisticsGroupKey dateKey(const QDateTime& date);
    static ZVStatisticsGroupKey objectKey(QBDatabaseObject* object);
    static ZVStatisticsGroupKey textKey(const QString& text);
    static ZVStatisticsGroupKey decimalKey(const QBDecimal& decimal);
    static ZVStatisticsGroupKey totalKey();
    static ZVStatisticsGroupKey averageKey();

    Kind kind() const { return kind_; }
    bool isNull() const { return kind_ == Kind::Null; }
    QDateTime date() const;
    qint64 dateMilliseconds() const { return number_; }
    QBDatabaseObject* object() const { return object_; }
    // The document's object the copy stands for, read from the copy when the key was made.
    QBDatabaseObject* originalObject() const { return original_; }
    const QString& text() const { return text_; }
    const QBDecimal& decimal() const { return decimal_; }

    // After the hand-over: the document's object, or none when it was deleted.
    void adoptDocumentObject();

    friend bool operator==(const ZVStatisticsGroupKey& a, const ZVStatisticsGroupKey& b)
    {
        return a.kind_ == b.kind_ && a.number_ == b.number_ && a.identity_ == b.identity_ && a.text_ == b.text_;
    }
    friend size_t qHash(const ZVStatisticsGroupKey& key, size_t seed = 0)
    {
        return qHashMulti(seed, static_cast<int>(key.kind_), key.number_, key.identity_, key.text_);
    }

private:
    Kind kind_ = Kind::Null;
    qint64 number_ = 0;
    const void* identity_ = nullptr;
    QBDatabaseObject* object_ = nullptr;
    QBDatabaseObject* original_ = nullptr;
    QString text_; // the text, the decimal's text, or the sentinel's name
    QBDecimal decimal_;
};
