#pragma once

#include <QByteArray>
#include <QColor>
#include <QDate>
#include <QDateTime>
#include <QImage>
#include <QString>
#include <QVariant>
#include <cstring>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "platform/QBDecimal.h"
#include "foundation/QBDuration.h"

class QBClass;
class QBConstant;

struct sqlite3_stmt;
class QBSQLiteDatabase;

// A prepared statement with typed binders for its named parameters. A
// parameter is written ":name" in the SQL and named without the colon here.
// Binding none (a null QString, QByteArray, QDateTime, QImage, QColor or
// QVariant) stores NULL. A name the statement lacks is logged and skipped.
// Statements that run many times bind by index instead: the indexes of their
// names are resolved once per statement (indexesForParameters) and index 0,
// a name the statement lacks, is skipped.
class QBDatabaseQuery {
public:
    // Made only by QBSQLiteDatabase::prepareQuery.
    QBDatabaseQuery(QBSQLiteDatabase* database, QString sql, sqlite3_stmt* statement);
    ~QBDatabaseQuery();
    QBDatabaseQuery(const QBDatabaseQuery&) = delete;
    QBDatabaseQuery& operator=(const QBDatabaseQuery&) = delete;

    // The connection that prepared it, or nullptr once that connection is gone.
    QBSQLiteDatabase* database() const;
    const QString& sql() const { return sql_; }
    sqlite3_stmt* statement() const { return statement_; }

    // Resets the statement so that it can run again; bindings are kept.
    void reset();
    // Drops every binding (NULL for all parameters).
    void clearBindings();
    // Binds the statement's next row over its last one, in place of a clear: each
    // parameter keeps its value until bound anew, and endRow binds NULL to every one
    // the row left alone. setNull, setBool, setInt, setInt64 and setUTF8TextInPlace
    // leave a parameter that holds that value already: a row of a long save repeats
    // most of its neighbour's values, and each of SQLite's binders takes the
    // connection's lock.
    void beginRow();
    void endRow();
    // SQLite's index of ":name", or 0 (logged) when the statement has none.
    int indexForParameter(const QString& name) const;
    // The index of each name (0, logged, for one the statement lacks), resolved
    // on the first call for this owner and kept with the statement.
    const std::vector<int>& indexesForParameters(const void* owner, const std::function<QStringList()>& names);

    void setNull(const QString& parameter);
    void setBool(bool value, const QString& parameter);
    void setInt(qint32 value, const QString& parameter);
    void setInt64(qint64 value, const QString& parameter);
    void setDouble(double value, const QString& parameter);
    void setString(const QString& value, const QString& parameter);
    void setData(const QByteArray& value, const QString& parameter);
    // The calendar day of the instant in the current time zone, "yyyy-MM-dd".
    void setDate(const QDateTime& value, const QString& parameter);
    // The instant in GMT, "yyyy-MM-dd HH:mm:ss".
    void setDateTime(const QDateTime& value, const QString& parameter);
    // The value's "en_US" text ("1234.56", "-0.5"); none stores NULL.
    void setDecimalNumber(const std::optional<QBDecimal>& value, const QString& parameter);
    // The number of units under the parameter and the unit code under
    // parameter + "Unit", both 32-bit; none stores NULL in both.
    void setDuration(const std::optional<QBDuration>& value, const QString& parameter);
    // PNG bytes under the parameter and the integer scale under parameter + "Scale".
    void setImage(const QImage& value, const QString& parameter);
    // "%f %f %f %f": red, green, blue, alpha in the RGB space.
    void setColor(const QColor& value, const QString& parameter);
    // Compact JSON text; a value that cannot be written stores NULL.
    void setJSONObject(const QVariant& value, const QString& parameter);
    // "Class.Name" of a named constant; nullptr stores NULL.
    void setConstant(const QBConstant* value, const QString& parameter);
    // A class by name; "QBZV..." is stored without its first two letters.
    void setClass(const QString& className, const QString& parameter);
    void setClass(const QBClass* cls, const QString& parameter);

    // The same binders by parameter index (0: skipped).
    void setNull(int index)
    {
        if (holds(index, Binding::Null))
            return;
        bindNull(index);
    }
    void setBool(bool value, int index);
    void setInt(qint32 value, int index);
    void setInt64(qint64 value, int index)
    {
        if (holds(index, Binding::Integer) && bindings_[size_t(index)].integer == value)
            return;
        bindInt64(value, index);
    }
    void setDouble(double value, int index);
    void setString(const QString& value, int index);
    void setData(const QByteArray& value, int index);
    void setDate(const QDateTime& value, int index);
    void setDateTime(const QDateTime& value, int index);
    void setDecimalNumber(const std::optional<QBDecimal>& value, int index);
    void setColor(const QColor& value, int index);
    void setJSONObject(const QVariant& value, int index);
    void setConstant(const QBConstant* value, int index);
    void setClass(const QString& className, int index);
    // Text already in UTF-8, and bytes (a zero-length blob, never NULL).
    void setUTF8Text(QByteArrayView value, int index);
    void setBlob(QByteArrayView value, int index);
    // The same without a copy: SQLite reads the bytes where they are, so they
    // must stay unchanged until the statement has run. The bindings are
    // dropped before the statement's next use (QBSQLiteDatabase::prepareQuery).
    // A text of the same bytes as the one bound in place at that index before
    // keeps that binding: the earlier bytes must then stay unchanged as long.
    void setUTF8TextInPlace(QByteArrayView value, int index)
    {
        if (holdsTextInPlace(value, index))
            return;
        bindTextInPlace(value, index);
    }
    void setBlobInPlace(QByteArrayView value, int index);
    // Forgets which texts it holds in place, for a caller about to free their bytes: each
    // parameter is bound again before the next step, and SQLite reads bindings only then.
    void forgetTextsInPlace();
    // True while no parameter has been bound since the statement was prepared
    // or its bindings were cleared: every parameter is then NULL already.
    bool hasNoBindings() const { return !bound_; }

    // Encoded forms shared with the readers and the tests.
    static QString dateText(const QDateTime& value);
    static QString dateTimeText(const QDateTime& value);
    static QString colorText(const QColor& value);
    static QString JSONText(const QVariant& value);
    // "Class.Name"; none for nullptr.
    static QString constantText(const QBConstant* value);
    // The name as stored (QBDatabaseResultSet::registerStoredClassName).
    static QString classText(const QString& className);

private:
    // What a parameter holds, as far as the binders that leave equal values know it.
    struct Binding {
        enum Kind : quint8 { Null, Integer, TextInPlace, Other };
        Kind kind = Null;
        int length = 0;
        qint64 integer = 0;
        const char* text = nullptr;
        quint64 row = 0; // the row (beginRow) that bound it last
    };

    void bindText(QByteArrayView value, int index, void (*lifetime)(void*));
    void bindBlob(QByteArrayView value, int index, void (*lifetime)(void*));
    // The parameter's binding, stamped with the current row; nullptr for an index out of range.
    Binding* bindingAt(int index)
    {
        if (index <= 0 || size_t(index) >= bindings_.size())
            return nullptr;
        Binding* binding = &bindings_[size_t(index)];
        if (binding->row != row_) {
            binding->row = row_;
            ++stampedInRow_;
        }
        return binding;
    }
    // True, with the parameter stamped, when it holds a value of that kind.
    bool holds(int index, Binding::Kind kind)
    {
        const Binding* binding = bindingAt(index);
        if (!binding || binding->kind != kind)
            return false;
        bound_ = true;
        return true;
    }
    bool holdsTextInPlace(QByteArrayView value, int index)
    {
        if (!holds(index, Binding::TextInPlace))
            return false;
        const Binding& binding = bindings_[size_t(index)];
        return binding.length == value.size()
            && (binding.length == 0 || binding.text == value.data() || std::memcmp(binding.text, value.data(), size_t(binding.length)) == 0);
    }
    void bindNull(int index);
    void bindInt64(qint64 value, int index);
    void bindTextInPlace(QByteArrayView value, int index);
    // Records a binder's result: on a failure, what the parameter holds is not known.
    static void record(Binding* binding, int result, Binding::Kind kind);

    QBSQLiteDatabase* database_;
    std::weak_ptr<void> databaseToken_;
    QString sql_;
    sqlite3_stmt* statement_;
    bool bound_ = false;
    quint64 row_ = 0;
    size_t stampedInRow_ = 0; // parameters bound since beginRow
    std::vector<Binding> bindings_; // by parameter index, [0] unused
    std::vector<std::pair<const void*, std::vector<int>>> parameterPlans_;
};
