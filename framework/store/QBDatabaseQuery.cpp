/*
 * Binds typed values to one prepared SQLite statement and remembers what each parameter holds.
 * Binders that take a name resolve it with indexForParameter and pass on to a binder by index;
 * dates, colours, decimals, JSON, constants and classes become text and end in setString. SQLite's
 * answer to a bind goes through record, so that the shared bindings_ list matches the statement
 * and an equal null, integer or in-place text can be skipped. For a series of rows beginRow comes
 * first, then the binders, then endRow, which nulls what the row left out.
 */
#include "store/QBDatabaseQuery.h"

#include <QBuffer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonValue>
#include <QTimeZone>
#include <cstring>
#include <sqlite3.h>

#include "foundation/QBCalendar.h"
#include "foundation/QBColorExtensions.h"
#include "foundation/QBConstant.h"
#include "foundation/QBLocalZoneCache.h"
#include "platform/QBClass.h"
#include "platform/QBLogging.h"
#include "store/QBDatabaseResultSet.h"
#include "store/QBSQLiteDatabase.h"

// Takes over the statement, which the destructor finalizes. SQLite numbers parameters from 1, so
// bindings_ gets one slot more than there are: three parameters make four slots.
QBDatabaseQuery::QBDatabaseQuery(QBSQLiteDatabase* database, QString sql, sqlite3_stmt* statement)
    : database_(database)
    , databaseToken_(database ? database->lifeToken() : std::weak_ptr<void>())
    , sql_(std::move(sql))
    , statement_(statement)
    , bindings_(size_t(sqlite3_bind_parameter_count(statement)) + 1)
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
    bound_ = false;
    // The records must follow SQLite here. If one still said Integer 7, the next setInt64 of 7
    // would be skipped and the parameter would stay NULL. The row stamps are left alone, so a
    // clear does not change which parameters count as bound in this row.
    for (Binding& binding : bindings_)
        binding.kind = Binding::Null;
}

void QBDatabaseQuery::beginRow()
{
    ++row_;
    stampedInRow_ = 0;
}

void QBDatabaseQuery::endRow()
{
    // Slot 0 is never stamped, hence the 1: with five parameters bindings_ has six slots, and five
    // stamps mean that the row bound them all.
    if (stampedInRow_ + 1 == bindings_.size())
        return;
    // Overwrites what is left from an earlier row. If row 1 bound 5 to a parameter and row 2 did
    // not touch it, row 2 would otherwise store that 5 again.
    for (size_t index = 1; index < bindings_.size(); ++index) {
        Binding& binding = bindings_[index];
        if (binding.row != row_ && binding.kind != Binding::Null)
            record(&binding, sqlite3_bind_null(statement_, int(index)), Binding::Null);
    }
}

// The binding is null for an index outside the list, and then there is nothing to note. After a
// failure the kind becomes Other, which no skip test accepts, so the next value goes to SQLite
// whatever it is.
void QBDatabaseQuery::record(Binding* binding, int result, Binding::Kind kind)
{
    if (binding)
        binding->kind = result == SQLITE_OK ? kind : Binding::Other;
}

int QBDatabaseQuery::indexForParameter(const QString& name) const
{
    const QByteArray key = ':' + name.toUtf8();
    const int index = sqlite3_bind_parameter_index(statement_, key.constData());
    if (index == 0)
        qCWarning(lcQBStore).noquote() << QStringLiteral("Parameter %1 not found in query : %2").arg(name, sql_);
    return index;
}

// Plans are found by the owner's address alone, so an owner has to stand for the same names each
// time; names is not called again for it. The returned reference lasts until another owner's plan
// is added, which may move the list's elements.
const std::vector<int>& QBDatabaseQuery::indexesForParameters(const void* owner,
                                                              const std::function<QStringList()>& names)
{
    for (const auto& [planned, indexes] : parameterPlans_) {
        if (planned == owner)
            return indexes;
    }
    std::vector<int> indexes;
    for (const QString& name : names())
        indexes.push_back(indexForParameter(name));
    parameterPlans_.emplace_back(owner, std::move(indexes));
    return parameterPlans_.back().second;
}

void QBDatabaseQuery::setNull(const QString& parameter)
{
    setNull(indexForParameter(parameter));
}

void QBDatabaseQuery::setBool(bool value, const QString& parameter)
{
    setBool(value, indexForParameter(parameter));
}

void QBDatabaseQuery::setInt(qint32 value, const QString& parameter)
{
    setInt(value, indexForParameter(parameter));
}

void QBDatabaseQuery::setInt64(qint64 value, const QString& parameter)
{
    setInt64(value, indexForParameter(parameter));
}

void QBDatabaseQuery::setDouble(double value, const QString& parameter)
{
    setDouble(value, indexForParameter(parameter));
}

void QBDatabaseQuery::setString(const QString& value, const QString& parameter)
{
    setString(value, indexForParameter(parameter));
}

void QBDatabaseQuery::setData(const QByteArray& value, const QString& parameter)
{
    setData(value, indexForParameter(parameter));
}

// Reached from setNull when the parameter is not known to be NULL. For a valid index holds has
// stamped it for this row already, so bindingAt does not count it twice.
void QBDatabaseQuery::bindNull(int index)
{
    if (index == 0)
        return;
    bound_ = true;
    Binding* binding = bindingAt(index);
    record(binding, sqlite3_bind_null(statement_, index), Binding::Null);
}

void QBDatabaseQuery::setBool(bool value, int index)
{
    setInt64(value ? 1 : 0, index);
}

// SQLite keeps a 32-bit integer as a 64-bit one: both bind alike.
void QBDatabaseQuery::setInt(qint32 value, int index)
{
    setInt64(value, index);
}

void QBDatabaseQuery::bindInt64(qint64 value, int index)
{
    if (index == 0)
        return;
    bound_ = true;
    Binding* binding = bindingAt(index);
    record(binding, sqlite3_bind_int64(statement_, index, value), Binding::Integer);
    // Kept even if the bind failed; setInt64 compares it only while the kind is Integer.
    if (binding)
        binding->integer = value;
}

void QBDatabaseQuery::setDouble(double value, int index)
{
    if (index == 0)
        return;
    bound_ = true;
    record(bindingAt(index), sqlite3_bind_double(statement_, index, value), Binding::Other);
}

void QBDatabaseQuery::setString(const QString& value, int index)
{
    // Null and empty differ: a null string stores NULL, while an empty one goes on and stores a
    // text of length 0.
    if (value.isNull()) {
        setNull(index);
        return;
    }
    if (index == 0)
        return;
    bound_ = true;
    Binding* binding = bindingAt(index);
    // Most stored texts are ASCII: their bytes are the UTF-16 units, copied
    // without a heap allocation (SQLite copies them again).
    constexpr qsizetype ShortText = 256;
    if (value.size() <= ShortText) {
        char bytes[ShortText];
        const QChar* units = value.constData();
        bool ascii = true;
        // Stops at the first unit outside ASCII. For "né" the n is copied, é (0xE9) clears the
        // flag, and the half-filled buffer is given up for toUtf8 below.
        for (qsizetype i = 0; i < value.size() && ascii; ++i) {
            ascii = units[i].unicode() < 0x80;
            bytes[i] = char(units[i].unicode());
        }
        if (ascii) {
            record(binding, sqlite3_bind_text(statement_, index, bytes, int(value.size()), SQLITE_TRANSIENT),
                   Binding::Other);
            return;
        }
    }
    const QByteArray bytes = value.toUtf8();
    record(binding, sqlite3_bind_text(statement_, index, bytes.constData(), int(bytes.size()), SQLITE_TRANSIENT),
           Binding::Other);
}

void QBDatabaseQuery::setData(const QByteArray& value, int index)
{
    // QByteArray() stores NULL, QByteArray("") a zero-length blob.
    if (value.isNull()) {
        setNull(index);
        return;
    }
    setBlob(value, index);
}

void QBDatabaseQuery::setDate(const QDateTime& value, int index)
{
    // An invalid date comes back from dateText as a null string, which setString turns into NULL;
    // setDateTime and setJSONObject rely on the same step.
    setString(dateText(value), index);
}

void QBDatabaseQuery::setDateTime(const QDateTime& value, int index)
{
    setString(dateTimeText(value), index);
}

void QBDatabaseQuery::setDecimalNumber(const std::optional<QBDecimal>& value, int index)
{
    if (!value)
        setNull(index);
    else
        setString(value->toString(), index);
}

void QBDatabaseQuery::setColor(const QColor& value, int index)
{
    setString(colorText(value), index);
}

void QBDatabaseQuery::setJSONObject(const QVariant& value, int index)
{
    setString(JSONText(value), index);
}

void QBDatabaseQuery::setConstant(const QBConstant* value, int index)
{
    setString(constantText(value), index);
}

void QBDatabaseQuery::setClass(const QString& className, int index)
{
    setString(classText(className), index);
}

void QBDatabaseQuery::setUTF8Text(QByteArrayView value, int index)
{
    bindText(value, index, SQLITE_TRANSIENT);
}

void QBDatabaseQuery::setBlob(QByteArrayView value, int index)
{
    bindBlob(value, index, SQLITE_TRANSIENT);
}

void QBDatabaseQuery::bindTextInPlace(QByteArrayView value, int index)
{
    bindText(value, index, SQLITE_STATIC);
}

void QBDatabaseQuery::setBlobInPlace(QByteArrayView value, int index)
{
    bindBlob(value, index, SQLITE_STATIC);
}

void QBDatabaseQuery::forgetTextsInPlace()
{
    // holdsTextInPlace compares new bytes with those behind the remembered pointer, so the pointer
    // must not outlive them. Blobs in place need no such step: they are recorded as Other and no
    // pointer to them is kept.
    for (Binding& binding : bindings_) {
        if (binding.kind == Binding::TextInPlace) {
            binding.kind = Binding::Other;
            binding.text = nullptr;
        }
    }
}

void QBDatabaseQuery::bindText(QByteArrayView value, int index, void (*lifetime)(void*))
{
    if (index == 0)
        return;
    bound_ = true;
    Binding* binding = bindingAt(index);
    // SQLite binds NULL when given a null pointer, so a view without data is given the address of
    // an empty literal.
    const char* text = value.data() ? value.data() : "";
    const int length = int(value.size());
    const bool inPlace = lifetime == SQLITE_STATIC;
    record(binding, sqlite3_bind_text(statement_, index, text, length, lifetime),
           inPlace ? Binding::TextInPlace : Binding::Other);
    if (binding) {
        binding->text = text;
        binding->length = length;
    }
}

void QBDatabaseQuery::bindBlob(QByteArrayView value, int index, void (*lifetime)(void*))
{
    if (index == 0)
        return;
    bound_ = true;
    record(bindingAt(index),
           sqlite3_bind_blob(statement_, index, value.data() ? value.data() : "", int(value.size()), lifetime),
           Binding::Other);
}

QString QBDatabaseQuery::constantText(const QBConstant* value)
{
    return value ? value->className() + QLatin1Char('.') + value->name() : QString();
}

QString QBDatabaseQuery::classText(const QString& className)
{
    return QBDatabaseResultSet::storedNameOfClass(className);
}

namespace {

// Writes the number, 0 to 9999, in exactly `width` digits.
char16_t* writeDigits(char16_t* out, int value, int width)
{
    // Fills from the right, which gives the leading zeros: 7 in width 2 writes '7' at place 1,
    // then '0' at place 0.
    for (int place = width - 1; place >= 0; --place) {
        out[place] = char16_t(u'0' + value % 10);
        value /= 10;
    }
    return out + width;
}

// "yyyy-MM-dd", then " HH:mm:ss" with a time, for years 0-9999 (the pattern
// writer handles the others); none otherwise. The day is split into its
// fields once, and the digits go straight into the text.
std::optional<QString> ISOText(const QDate& day, const QTime* time)
{
    int year = 0, month = 0, dayOfMonth = 0;
    day.getDate(&year, &month, &dayOfMonth);
    if (year < 0 || year > 9999)
        return std::nullopt;
    // Ten units for the day and nine more for the time. The text starts uninitialized, so the
    // writes below have to fill each unit.
    QString text(time ? 19 : 10, Qt::Uninitialized);
    char16_t* out = reinterpret_cast<char16_t*>(text.data());
    out = writeDigits(out, year, 4);
    *out++ = u'-';
    out = writeDigits(out, month, 2);
    *out++ = u'-';
    out = writeDigits(out, dayOfMonth, 2);
    if (time) {
        *out++ = u' ';
        out = writeDigits(out, time->hour(), 2);
        *out++ = u':';
        out = writeDigits(out, time->minute(), 2);
        *out++ = u':';
        writeDigits(out, time->second(), 2);
    }
    return text;
}

QString localDayText(const QDateTime& value)
{
    // From the days' first instants, which reading or importing days has mostly found already.
    const QDate day = QDate::fromJulianDay(QBCalendar::localJulianDay(value.toMSecsSinceEpoch()));
    if (std::optional<QString> text = ISOText(day, nullptr))
        return *std::move(text);
    return day.toString(QStringLiteral("yyyy-MM-dd"));
}

} // namespace

QString QBDatabaseQuery::dateText(const QDateTime& value)
{
    if (!value.isValid())
        return {};
    // One cache per thread, so that no lock is needed. The key is the exact millisecond: two
    // instants of one day are looked up separately.
    thread_local QBLocalZoneCache<qint64, QString> cache;
    return cache.value(value.toMSecsSinceEpoch(), [&] { return localDayText(value); });
}

QString QBDatabaseQuery::dateTimeText(const QDateTime& value)
{
    if (!value.isValid())
        return {};
    // Stored in UTC and in whole seconds: 09:30:15.750 at UTC+9 becomes 00:30:15. storedInstant
    // reads the text back as UTC.
    const QDateTime utc = value.toUTC();
    const QTime time = utc.time();
    if (std::optional<QString> text = ISOText(utc.date(), &time))
        return *std::move(text);
    return utc.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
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
    // A value that is not null but turns into JSON null has no JSON form; it is stored as NULL,
    // not as the text "null".
    if (json.isUndefined() || (json.isNull() && !value.isNull()))
        return {};
    // A one-element array lets scalars through the document writer; the
    // brackets are cut off again.
    const QByteArray text = QJsonDocument(QJsonArray{json}).toJson(QJsonDocument::Compact);
    // For true the writer gives the six bytes "[true]", and mid(1, 4) leaves "true".
    return QString::fromUtf8(text.mid(1, text.size() - 2));
}

void QBDatabaseQuery::setDate(const QDateTime& value, const QString& parameter)
{
    setDate(value, indexForParameter(parameter));
}

void QBDatabaseQuery::setDateTime(const QDateTime& value, const QString& parameter)
{
    setDateTime(value, indexForParameter(parameter));
}

void QBDatabaseQuery::setDecimalNumber(const std::optional<QBDecimal>& value, const QString& parameter)
{
    setDecimalNumber(value, indexForParameter(parameter));
}

void QBDatabaseQuery::setDuration(const std::optional<QBDuration>& value, const QString& parameter)
{
    // For "Period" the second parameter is "PeriodUnit". The two are set or nulled together, so a
    // number is not left with the unit of another row.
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
    // The ratio loses its fraction: 1.5 is stored as 1.
    setInt(qint32(value.devicePixelRatio()), scaleParameter);
}

void QBDatabaseQuery::setColor(const QColor& value, const QString& parameter)
{
    setColor(value, indexForParameter(parameter));
}

void QBDatabaseQuery::setJSONObject(const QVariant& value, const QString& parameter)
{
    setJSONObject(value, indexForParameter(parameter));
}

void QBDatabaseQuery::setConstant(const QBConstant* value, const QString& parameter)
{
    setConstant(value, indexForParameter(parameter));
}

void QBDatabaseQuery::setClass(const QString& className, const QString& parameter)
{
    setClass(className, indexForParameter(parameter));
}

void QBDatabaseQuery::setClass(const QBClass* cls, const QString& parameter)
{
    // Without a class the null name goes through classText and, unless a stored name is registered
    // for it, is bound as NULL.
    setClass(cls ? cls->name() : QString(), parameter);
}
