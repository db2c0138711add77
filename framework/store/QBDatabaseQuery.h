#pragma once

#include <QByteArray>
#include <QColor>
#include <QDate>
#include <QDateTime>
#include <QImage>
#include <QString>
#include <QVariant>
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
    void setNull(int index);
    void setBool(bool value, int index);
    void setInt(qint32 value, int index);
    void setInt64(qint64 value, int index);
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
    void setUTF8TextInPlace(QByteArrayView value, int index);
    void setBlobInPlace(QByteArrayView value, int index);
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
    void bindText(QByteArrayView value, int index, void (*lifetime)(void*));
    void bindBlob(QByteArrayView value, int index, void (*lifetime)(void*));

    QBSQLiteDatabase* database_;
    std::weak_ptr<void> databaseToken_;
    QString sql_;
    sqlite3_stmt* statement_;
    bool bound_ = false;
    std::vector<std::pair<const void*, std::vector<int>>> parameterPlans_;
};
