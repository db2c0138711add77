#include "store/QBDatabaseQuery.h"

#include <QBuffer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonValue>
#include <QTimeZone>
#include <sqlite3.h>

#include "foundation/QBColorExtensions.h"
#include "foundation/QBConstant.h"
#include "platform/QBClass.h"
#include "platform/QBLogging.h"
#include "store/QBSQLiteDatabase.h"

QBDatabaseQuery::QBDatabaseQuery(QBSQLiteDatabase* database, QString sql, sqlite3_stmt* statement)
    : database_(database)
    , databaseToken_(database ? database->lifeToken() : std::weak_ptr<void>())
    , sql_(std::move(sql))
    , statement_(statement)
{
}

QBDatabaseQuery::~QBDatabaseQuery()
{
    // The connection is closed with sqlite3_close_v2, so finalizing after it
    // is still sound.
    sqlite3_finalize(statement_);
}

QBSQLiteDatabase* QBDatabaseQuery::database() const
{
    return databaseToken_.expired() ? nullptr : database_;
}

void QBDatabaseQuery::reset()
{
    sqlite3_reset(statement_);
}

void QBDatabaseQuery::clearBindings()
{
    sqlite3_clear_bindings(statement_);
}

int QBDatabaseQuery::indexForParameter(const QString& name) const
{
    const QByteArray key = ':' + name.toUtf8();
    const int index = sqlite3_bind_parameter_index(statement_, key.constData());
    if (index == 0)
        qCWarning(lcQBStore).noquote() << QStringLiteral("Parameter %1 not found in query : %2").arg(name, sql_);
    return index;
}

void QBDatabaseQuery::setNull(const QString& parameter)
{
    if (const int index = indexForParameter(parameter))
        sqlite3_bind_null(statement_, index);
}

void QBDatabaseQuery::setBool(bool value, const QString& parameter)
{
    if (const int index = indexForParameter(parameter))
        sqlite3_bind_int(statement_, index, value ? 1 : 0);
}

void QBDatabaseQuery::setInt(qint32 value, const QString& parameter)
{
    if (const int index = indexForParameter(parameter))
        sqlite3_bind_int(statement_, index, value);
}

void QBDatabaseQuery::setInt64(qint64 value, const QString& parameter)
{
    if (const int index = indexForParameter(parameter))
        sqlite3_bind_int64(statement_, index, value);
}

void QBDatabaseQuery::setDouble(double value, const QString& parameter)
{
    if (const int index = indexForParameter(parameter))
        sqlite3_bind_double(statement_, index, value);
}

void QBDatabaseQuery::setString(const QString& value, const QString& parameter)
{
    const int index = indexForParameter(parameter);
    if (index == 0)
        return;
    if (value.isNull()) {
        sqlite3_bind_null(statement_, index);
        return;
    }
    const QByteArray bytes = value.toUtf8();
    sqlite3_bind_text(statement_, index, bytes.constData(), int(bytes.size()), SQLITE_TRANSIENT);
}

void QBDatabaseQuery::setData(const QByteArray& value, const QString& parameter)
{
    const int index = indexForParameter(parameter);
    if (index == 0)
        return;
    if (value.isNull()) {
        sqlite3_bind_null(statement_, index);
        return;
    }
    sqlite3_bind_blob(statement_, index, value.constData(), int(value.size()), SQLITE_TRANSIENT);
}

QString QBDatabaseQuery::dateText(const QDateTime& value)
{
    if (!value.isValid())
        return {};
    return value.toLocalTime().date().toString(QStringLiteral("yyyy-MM-dd"));
}

QString QBDatabaseQuery::dateTimeText(const QDateTime& value)
{
    if (!value.isValid())
        return {};
    return value.toUTC().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

QString QBDatabaseQuery::colorText(const QColor& value)
{
    return QB::components(value);
}

QString QBDatabaseQuery::JSONText(const QVariant& value)
{
    if (!value.isValid() || value.isNull())
        return {};
    const QJsonValue json = QJsonValue::fromVariant(value);
    if (json.isUndefined() || (json.isNull() && !value.isNull()))
        return {};
    // A one-element array lets scalars through the document writer; the
    // brackets are cut off again.
    const QByteArray text = QJsonDocument(QJsonArray{json}).toJson(QJsonDocument::Compact);
    return QString::fromUtf8(text.mid(1, text.size() - 2));
}

void QBDatabaseQuery::setDate(const QDateTime& value, const QString& parameter)
{
    setString(dateText(value), parameter);
}

void QBDatabaseQuery::setDateTime(const QDateTime& value, const QString& parameter)
{
    setString(dateTimeText(value), parameter);
}

void QBDatabaseQuery::setDecimalNumber(const std::optional<QBDecimal>& value, const QString& parameter)
{
    if (!value)
        setNull(parameter);
    else
        setString(value->toString(), parameter);
}

void QBDatabaseQuery::setDuration(const std::optional<QBDuration>& value, const QString& parameter)
{
    const QString unitParameter = parameter + QStringLiteral("Unit");
    if (!value) {
        setNull(parameter);
        setNull(unitParameter);
        return;
    }
    setInt(qint32(value->numberOfUnits()), parameter);
    setInt(value->unit(), unitParameter);
}

void QBDatabaseQuery::setImage(const QImage& value, const QString& parameter)
{
    const QString scaleParameter = parameter + QStringLiteral("Scale");
    if (value.isNull()) {
        setNull(parameter);
        setNull(scaleParameter);
        return;
    }
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    if (!value.save(&buffer, "PNG")) {
        setNull(parameter);
        setNull(scaleParameter);
        return;
    }
    setData(png, parameter);
    setInt(qint32(value.devicePixelRatio()), scaleParameter);
}

void QBDatabaseQuery::setColor(const QColor& value, const QString& parameter)
{
    setString(colorText(value), parameter);
}

void QBDatabaseQuery::setJSONObject(const QVariant& value, const QString& parameter)
{
    setString(JSONText(value), parameter);
}

void QBDatabaseQuery::setConstant(const QBConstant* value, const QString& parameter)
{
    if (!value)
        setNull(parameter);
    else
        setString(value->className() + QLatin1Char('.') + value->name(), parameter);
}

void QBDatabaseQuery::setClass(const QString& className, const QString& parameter)
{
    if (className.startsWith(QLatin1String("QBZV")))
        setString(className.mid(2), parameter);
    else
        setString(className, parameter);
}

void QBDatabaseQuery::setClass(const QBClass* cls, const QString& parameter)
{
    setClass(cls ? cls->name() : QString(), parameter);
}
