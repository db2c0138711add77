/*
 * Steps a query and turns the columns of its current row into typed values. next moves to a row
 * and marks the captured cells as stale; captureRow notes a row's types, numbers and text
 * addresses in one pass. Readers that take a column name look up its index first; several readers
 * by index answer from a cell or else ask SQLite. Text, dates and decimals start from textViewAt,
 * a view into memory that is good only until the next step. Caches per column and per day avoid
 * building the same value twice. A malformed date or JSON text gives an empty value, not an error.
 */
#include "store/QBDatabaseResultSet.h"

#include <QBuffer>
#include <QGuiApplication>
#include <QImageReader>
#include <QJsonArray>
#include <QJsonDocument>
#include <QReadWriteLock>
#include <algorithm>
#include <cstring>
#include <sqlite3.h>

#include "foundation/QBCalendar.h"
#include "foundation/QBColorExtensions.h"
#include "foundation/QBConstant.h"
#include "platform/QBClass.h"
#include "platform/QBLogging.h"
#include "store/QBDatabaseQuery.h"

QBDatabaseResultSet::QBDatabaseResultSet(QBDatabaseQueryPtr query)
    : query_(std::move(query))
{
}

bool QBDatabaseResultSet::next(QBError* error)
{
    if (!query_)
        return false;
    // The cells point into the row being left, and sqlite3_step invalidates those texts, so the
    // capture is dropped before the step.
    captured_ = false;
    const int result = sqlite3_step(query_->statement());
    if (result == SQLITE_ROW) {
        ++rowsStepped_;
        return true;
    }
    // False means the end as well as a failure; only a failure sets the error. At the end the
    // query goes to its connection's cache, if that connection still exists.
    if (result == SQLITE_DONE) {
        if (QBSQLiteDatabase* database = query_->database())
            database->addQueryToCache(query_);
        return false;
    }
    // sqlite3_errmsg describes this failure in detail but needs the open connection; without it
    // the general text for the result code has to do.
    QBSQLiteDatabase* database = query_->database();
    QBError::set(error, QBDatabaseErrorDomain, QBDatabaseStatementFailedError,
                 database && database->database() ? QString::fromUtf8(sqlite3_errmsg(database->database()))
                                                  : QString::fromUtf8(sqlite3_errstr(result)));
    return false;
}

void QBDatabaseResultSet::buildColumnIndexes()
{
    if (indexesBuilt_)
        return;
    sqlite3_stmt* statement = query_->statement();
    const int count = sqlite3_column_count(statement);
    // When two columns have the same name the last one answers: for id, name, id the name id leads
    // to 2.
    for (int i = 0; i < count; ++i)
        columnIndexes_.insert(QString::fromUtf8(sqlite3_column_name(statement, i)), i);
    indexesBuilt_ = true;
}

int QBDatabaseResultSet::indexForColumn(const QString& name)
{
    buildColumnIndexes();
    const auto found = columnIndexes_.constFind(name);
    if (found == columnIndexes_.constEnd()) {
        qCWarning(lcQBStore).noquote()
            << QStringLiteral("Column %1 not found in result set from query : %2").arg(name, query_->sql());
        return -1;
    }
    return found.value();
}

bool QBDatabaseResultSet::isNullForColumn(const QString& column)
{
    const int index = indexForColumn(column);
    return index < 0 || sqlite3_column_type(query_->statement(), index) == SQLITE_NULL;
}

bool QBDatabaseResultSet::boolForColumn(const QString& column)
{
    // Tested in 64 bits: 4294967296 has only zeros in its low 32 bits and would read as false
    // through intForColumn.
    return int64ForColumn(column) != 0;
}

qint32 QBDatabaseResultSet::intForColumn(const QString& column)
{
    const int index = indexForColumn(column);
    return index < 0 ? 0 : intAt(index);
}

namespace {

// Whether the connection holds its texts as UTF-8 (a file from elsewhere may
// hold UTF-16, whose texts SQLite converts in place when they are read).
bool holdsUTF8Text(sqlite3* database)
{
    sqlite3_stmt* pragma = nullptr;
    bool utf8 = false;
    // Any failure leaves utf8 false. captureRow then keeps no texts, and they are read through
    // SQLite's converting functions. sqlite3_finalize does nothing for a statement that was not
    // made.
    if (sqlite3_prepare_v2(database, "PRAGMA encoding", -1, &pragma, nullptr) == SQLITE_OK
        && sqlite3_step(pragma) == SQLITE_ROW) {
        const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(pragma, 0));
        utf8 = text && std::strcmp(text, "UTF-8") == 0;
    }
    sqlite3_finalize(pragma);
    return utf8;
}

} // namespace

void QBDatabaseResultSet::captureRow()
{
    sqlite3_stmt* statement = query_->statement();
    if (!textIsUTF8_) {
        // Asked once per result set; the pragma must not become the connection's
        // last query, which error messages name.
        QBSQLiteDatabase* database = query_->database();
        const QString last = database ? database->lastExecutedQuery() : QString();
        textIsUTF8_ = holdsUTF8Text(sqlite3_db_handle(statement));
        if (database)
            database->setLastExecutedQuery(last);
    }
    const int count = sqlite3_data_count(statement);
    cells_.resize(size_t(std::max(count, 0)));
    // The values sqlite3_column_value gives are safe to read only while the
    // connection's mutex is held (null for a connection without one). Nothing
    // but SQLite runs while it is held.
    sqlite3_mutex* mutex = sqlite3_db_mutex(sqlite3_db_handle(statement));
    sqlite3_mutex_enter(mutex);
    for (int i = 0; i < count; ++i) {
        Cell& cell = cells_[size_t(i)];
        sqlite3_value* value = sqlite3_column_value(statement, i);
        // SQLite's type codes start at 1, so 0 is free to mean that the cell does not hold the
        // value and SQLite has to be asked.
        cell.type = sqlite3_value_type(value);
        switch (cell.type) {
        case SQLITE_INTEGER:
            cell.integer = sqlite3_value_int64(value);
            break;
        case SQLITE_FLOAT:
            cell.real = sqlite3_value_double(value);
            break;
        case SQLITE_TEXT:
            // UTF-16 texts are converted only when a reader asks for text.
            if (!*textIsUTF8_) {
                cell.type = 0;
                break;
            }
            // The bytes as they stand: asking for text could copy a value to end
            // it with a zero byte.
            cell.size = sqlite3_value_bytes(value);
            // An empty text gets a pointer that is not null, because textViewAt's callers tell it
            // from NULL by that. Other texts stay in SQLite's memory and are not copied.
            cell.text = cell.size > 0 ? static_cast<const char*>(sqlite3_value_blob(value)) : "";
            if (!cell.text) // out of memory: SQLite's own readers answer
                cell.type = 0;
            break;
        case SQLITE_NULL:
            break;
        default: // blobs are read only when asked for
            cell.type = 0;
            break;
        }
    }
    sqlite3_mutex_leave(mutex);
    captured_ = true;
}

qint32 QBDatabaseResultSet::intAt(int index)
{
    if (const Cell* cell = cellAt(index)) {
        // Keeps the low 32 bits, as sqlite3_column_int does: 4294967297 gives 1. Reals and texts
        // go on to SQLite, which converts them, so 2.9 reads as 2 and "12" as 12.
        if (cell->type == SQLITE_INTEGER)
            return qint32(cell->integer);
        if (cell->type == SQLITE_NULL)
            return 0;
    }
    return sqlite3_column_int(query_->statement(), index);
}

qint64 QBDatabaseResultSet::int64ForColumn(const QString& column)
{
    const int index = indexForColumn(column);
    return index < 0 ? 0 : int64At(index);
}

qint64 QBDatabaseResultSet::int64At(int index)
{
    if (const Cell* cell = cellAt(index)) {
        if (cell->type == SQLITE_INTEGER)
            return cell->integer;
        if (cell->type == SQLITE_NULL)
            return 0;
    }
    return sqlite3_column_int64(query_->statement(), index);
}

double QBDatabaseResultSet::doubleForColumn(const QString& column)
{
    const int index = indexForColumn(column);
    return index < 0 ? 0.0 : doubleAt(index);
}

bool QBDatabaseResultSet::isNullAt(int index)
{
    if (const Cell* cell = cellAt(index); cell && cell->type != 0)
        return cell->type == SQLITE_NULL;
    return sqlite3_column_type(query_->statement(), index) == SQLITE_NULL;
}

double QBDatabaseResultSet::doubleAt(int index)
{
    if (const Cell* cell = cellAt(index)) {
        if (cell->type == SQLITE_FLOAT)
            return cell->real;
        if (cell->type == SQLITE_NULL)
            return 0.0;
    }
    return sqlite3_column_double(query_->statement(), index);
}

QString QBDatabaseResultSet::stringForColumn(const QString& column)
{
    const int index = indexForColumn(column);
    if (index < 0)
        return {};
    return stringAt(index);
}

QString QBDatabaseResultSet::stringAt(int index)
{
    return textAt(index, false);
}

QString QBDatabaseResultSet::stringToKeepAt(int index)
{
    return textAt(index, true);
}

QString QBDatabaseResultSet::textAt(int index, bool kept)
{
    const QUtf8StringView text = textViewAt(index);
    // NULL gives a null QString and an empty text an empty one that is not null, the same
    // difference that setString stores.
    if (text.isNull())
        return {};
    if (text.isEmpty())
        return QString(QLatin1String(""));
    if (text.size() <= QBSharedTexts::MaximumSize && index >= 0)
        return sharedText(index, text, kept);
    return newText(text, kept);
}

// A small query keeps no block: one text kept from it would hold a whole block.
QString QBDatabaseResultSet::newText(QUtf8StringView bytes, bool kept)
{
    // The flag alone is not enough: until RowsBeforeCapture rows have been stepped, a kept text is
    // made like any other.
    if (kept && rowsStepped_ >= RowsBeforeCapture)
        return keptTexts_.fromUtf8(bytes);
    return QString::fromUtf8(bytes.data(), bytes.size());
}

QString QBDatabaseResultSet::sharedText(int index, QUtf8StringView bytes, bool kept)
{
    if (size_t(index) >= textColumns_.size())
        textColumns_.resize(size_t(index) + 1);
    TextColumn& column = textColumns_[size_t(index)];
    if (!column.texts) {
        // A column builds its table only at read number RowsBeforeSharing: with a limit of 4,
        // three reads make plain texts and the fourth creates the table. A short result pays for
        // none.
        if (++column.reads < RowsBeforeSharing)
            return newText(bytes, kept);
        column.texts = std::make_unique<QBSharedTexts>();
    }
    QBSharedTexts& texts = *column.texts;
    if (!texts.isSharing())
        return newText(bytes, kept);
    QBSharedTexts::Place place;
    // The two calls belong together: find fills place, and remember uses it for the new text. A
    // null answer means not found; empty texts do not get this far, because textAt deals with them
    // first.
    if (QString found = texts.find(bytes, place); !found.isNull())
        return found;
    QString made = newText(bytes, kept);
    texts.remember(place, made);
    return made;
}

QByteArray QBDatabaseResultSet::dataForColumn(const QString& column)
{
    const int index = indexForColumn(column);
    if (index < 0)
        return {};
    return dataAt(index);
}

QByteArray QBDatabaseResultSet::dataAt(int index)
{
    sqlite3_stmt* statement = query_->statement();
    // The blob is asked for before its size, as the first call may convert the value. A
    // zero-length blob reads as a null array, just like NULL. The bytes are copied, so the result
    // outlives the row.
    const void* bytes = sqlite3_column_blob(statement, index);
    const int size = sqlite3_column_bytes(statement, index);
    if (!bytes || size <= 0)
        return {};
    return QByteArray(static_cast<const char*>(bytes), size);
}

namespace {

// Reads count decimal digits at position (of UTF-16 units or UTF-8 bytes); false on anything else.
template <class Unit>
bool readDigits(const Unit* text, int position, int count, int* value)
{
    // The caller has to check the length, as there is no test of it here. Callers ask for at most
    // four digits, so result cannot overflow.
    int result = 0;
    for (int i = position; i < position + count; ++i) {
        // A negative char becomes a very large number here, so bytes above 0x7F are refused like
        // any other character that is not a digit.
        const auto c = static_cast<char32_t>(text[i]);
        if (c < U'0' || c > U'9')
            return false;
        result = result * 10 + int(c - U'0');
    }
    *value = result;
    return true;
}

int correctedYear(int year, bool japaneseYearCorrection)
{
    // With the correction on, 30 becomes 2018, 5 becomes 2023 and 1999 stays. Years of 100 and
    // more are taken as written.
    if (!japaneseYearCorrection || year >= 100)
        return year;
    return year >= 10 ? year + 1988 : year + 2018;
}

// "yyyy-MM-dd"; an invalid date for anything else.
template <class Unit>
QDate storedDay(const Unit* text, qsizetype size, bool japaneseYearCorrection)
{
    // The size is tested first: a null view has size 0 and no characters to look at. One-digit
    // months fail too, as "2024-3-05" has nine characters.
    if (size != 10 || text[4] != Unit('-') || text[7] != Unit('-'))
        return {};
    int year = 0, month = 0, day = 0;
    if (!readDigits(text, 0, 4, &year) || !readDigits(text, 5, 2, &month) || !readDigits(text, 8, 2, &day))
        return {};
    // Digits alone do not make a date: for month 13 QDate comes out invalid, and callers test for
    // that.
    return QDate(correctedYear(year, japaneseYearCorrection), month, day);
}

// "yyyy-MM-dd HH:mm:ss" in UTC; invalid for anything else.
template <class Unit>
QDateTime storedInstant(const Unit* text, qsizetype size, bool japaneseYearCorrection)
{
    if (size != 19 || text[4] != Unit('-') || text[7] != Unit('-') || text[10] != Unit(' ') || text[13] != Unit(':')
        || text[16] != Unit(':'))
        return {};
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
    if (!readDigits(text, 0, 4, &year) || !readDigits(text, 5, 2, &month) || !readDigits(text, 8, 2, &day)
        || !readDigits(text, 11, 2, &hour) || !readDigits(text, 14, 2, &minute) || !readDigits(text, 17, 2, &second))
        return {};
    const QDate date(correctedYear(year, japaneseYearCorrection), month, day);
    const QTime time(hour, minute, second);
    // Catches fields that are digits but out of range, such as "2024-02-30 10:00:00" or second 60.
    if (!date.isValid() || !time.isValid())
        return {};
    return QDateTime(date, time, Qt::UTC);
}

QDateTime startOfCalendarDay(const QDate& day)
{
    if (!day.isValid())
        return {};
    return QBCalendar::threadSafeCalendar().fromCalendarTime(day, QTime(0, 0));
}

} // namespace

QDateTime QBDatabaseResultSet::dateFromText(const QString& text, bool japaneseYearCorrection)
{
    return startOfCalendarDay(storedDay(text.utf16(), text.size(), japaneseYearCorrection));
}

QDateTime QBDatabaseResultSet::dateTimeFromText(const QString& text, bool japaneseYearCorrection)
{
    return storedInstant(text.utf16(), text.size(), japaneseYearCorrection);
}

QColor QBDatabaseResultSet::colorFromText(const QString& text)
{
    return QB::colorWithComponents(text);
}

QVariant QBDatabaseResultSet::JSONObjectFromText(const QString& text)
{
    if (text.isEmpty())
        return {};
    QJsonParseError parseError;
    // The brackets let a bare scalar be parsed, as JSONText wrote it: 5 is read as [5].
    const QJsonDocument document
        = QJsonDocument::fromJson('[' + text.toUtf8() + ']', &parseError);
    // The size test refuses text that only the brackets made valid: "1,2" would be an array of
    // two, and blanks an array of none.
    if (parseError.error != QJsonParseError::NoError || !document.isArray() || document.array().size() != 1)
        return {};
    return document.array().at(0).toVariant();
}

namespace {

// The two maps are filled together and share one lock, so that a reader sees both sides of a
// registration or neither.
struct StoredClassNames {
    QReadWriteLock lock;
    QHash<QString, QString> classNames;
    QHash<QString, QString> storedNames;
};

StoredClassNames& storedClassNames()
{
    static StoredClassNames names;
    return names;
}

} // namespace

QString QBDatabaseResultSet::classNameFromText(const QString& text)
{
    StoredClassNames& names = storedClassNames();
    const QReadLocker lock(&names.lock);
    return names.classNames.value(text, text);
}

void QBDatabaseResultSet::registerStoredClassName(const QString& storedName, const QString& className)
{
    StoredClassNames& names = storedClassNames();
    const QWriteLocker lock(&names.lock);
    // Two stored names may lead to one class. Both are then read, while storedNames keeps the one
    // registered last for writing.
    names.classNames.insert(storedName, className);
    names.storedNames.insert(className, storedName);
}

QString QBDatabaseResultSet::storedNameOfClass(const QString& className)
{
    StoredClassNames& names = storedClassNames();
    const QReadLocker lock(&names.lock);
    return names.storedNames.value(className, className);
}

const QBClass* QBDatabaseResultSet::classForColumn(const QString& column)
{
    const QString text = stringForColumn(column);
    if (text.isEmpty())
        return nullptr;
    return QBClass::classNamed(classNameFromText(text));
}

bool QBDatabaseResultSet::japaneseYearCorrection()
{
    // Decided once per result set, at the first call; a later change of the setting does not reach
    // it. Without its connection the answer is false.
    if (!japaneseYearCorrection_) {
        QBSQLiteDatabase* database = query_->database();
        japaneseYearCorrection_ = database && database->appliesJapaneseYearCorrection()
                                  && QBSQLiteDatabase::userCalendarIsJapanese();
    }
    return *japaneseYearCorrection_;
}

const std::vector<int>& QBDatabaseResultSet::indexesForColumns(const void* owner,
                                                               const std::function<QStringList()>& names)
{
    for (const auto& [planned, indexes] : columnPlans_) {
        if (planned == owner)
            return indexes;
    }
    buildColumnIndexes();
    std::vector<int> indexes;
    for (const QString& name : names()) {
        const auto found = columnIndexes_.constFind(name);
        // A missing column is noted as -1 without the warning that indexForColumn logs.
        indexes.push_back(found == columnIndexes_.cend() ? -1 : found.value());
    }
    columnPlans_.emplace_back(owner, std::move(indexes));
    return columnPlans_.back().second;
}

// SQLite answers no text only for NULL (or when out of memory, read as empty):
// the value's type is asked only then.
QUtf8StringView QBDatabaseResultSet::textViewAt(int index)
{
    if (const Cell* cell = cellAt(index)) {
        if (cell->type == SQLITE_TEXT)
            return QUtf8StringView(cell->text, cell->size);
        if (cell->type == SQLITE_NULL)
            return QUtf8StringView();
    }
    sqlite3_stmt* statement = query_->statement();
    // SQLite converts numbers to text here, so the integer 42 reads as "42". The size has to be
    // asked for afterwards, when it counts the UTF-8 bytes.
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(statement, index));
    if (!text)
        return sqlite3_column_type(statement, index) == SQLITE_NULL ? QUtf8StringView() : QUtf8StringView("", 0);
    return QUtf8StringView(text, sqlite3_column_bytes(statement, index));
}

QDateTime QBDatabaseResultSet::startOfDay(const QDate& day)
{
    if (!day.isValid())
        return {};
    const qint64 julianDay = day.toJulianDay();
    if (startsOfDays_.empty())
        startsOfDays_.resize(DayCacheSize);
    // A day has one possible slot. Two days that lie DayCacheSize apart share it and replace each
    // other, which costs time but not correctness, since the whole day number is compared.
    DayStart& cached = startsOfDays_[size_t(julianDay) % DayCacheSize];
    // The validity test keeps an unfilled slot from answering for the day number it starts with.
    if (cached.julianDay != julianDay || !cached.start.isValid()) {
        cached.julianDay = julianDay;
        cached.start = startOfCalendarDay(day);
    }
    return cached.start;
}

QDateTime QBDatabaseResultSet::dateForColumn(const QString& column)
{
    return dateFromText(stringForColumn(column), japaneseYearCorrection());
}

QDateTime QBDatabaseResultSet::dateAt(int index)
{
    const QUtf8StringView text = textViewAt(index);
    // Reads the bytes where they are, without a QString. NULL arrives as size 0 and gives a null
    // QDateTime.
    return startOfDay(storedDay(text.data(), text.size(), japaneseYearCorrection()));
}

QDateTime QBDatabaseResultSet::dateTimeForColumn(const QString& column)
{
    return dateTimeFromText(stringForColumn(column), japaneseYearCorrection());
}

QDateTime QBDatabaseResultSet::dateTimeAt(int index)
{
    const QUtf8StringView text = textViewAt(index);
    constexpr qsizetype storedSize = sizeof(LastInstant::bytes);
    // Only texts of exactly the array's length may be compared with it or copied into it.
    if (text.size() != storedSize || index < 0)
        return storedInstant(text.data(), text.size(), japaneseYearCorrection());
    if (size_t(index) >= lastInstants_.size())
        lastInstants_.resize(size_t(index) + 1);
    LastInstant& last = lastInstants_[size_t(index)];
    // One entry per column: a text repeated from the last read takes the stored value. The set
    // flag tells a new entry from a filled one, and invalid results are remembered as well.
    if (!last.set || std::memcmp(last.bytes, text.data(), storedSize) != 0) {
        last.value = storedInstant(text.data(), text.size(), japaneseYearCorrection());
        std::memcpy(last.bytes, text.data(), storedSize);
        last.set = true;
    }
    return last.value;
}

std::optional<QBDecimal> QBDatabaseResultSet::decimalNumberForColumn(const QString& column)
{
    const QString text = stringForColumn(column);
    if (text.isNull())
        return std::nullopt;
    return QBDecimal::fromString(text);
}

QBDecimal QBDatabaseResultSet::decimalFromText(QUtf8StringView text)
{
    // The common stored form, an optional sign, digits and an optional point
    // with at most 19 significant digits, is read into one 64-bit mantissa;
    // the digits are taken exactly as QBDecimal::fromString takes them.
    const char* at = text.data();
    const char* const end = at + text.size();
    bool negative = false;
    if (at != end && (*at == '-' || *at == '+'))
        negative = *at++ == '-';
    quint64 mantissa = 0;
    int kept = 0, exponent = 0;
    bool anyDigit = false, seenPoint = false;
    for (; at != end; ++at) {
        const unsigned digit = unsigned(static_cast<unsigned char>(*at)) - unsigned('0');
        // Characters below '0' wrap round to large numbers, so one comparison finds everything
        // that is not a digit. A second point ends the loop early.
        if (digit > 9) {
            if (*at != '.' || seenPoint)
                break;
            seenPoint = true;
            continue;
        }
        // Nineteen digits fit, as 9999999999999999999 is below 2^64 (about 1.8 * 10^19); a
        // twentieth might not, so the loop stops with at short of the end.
        if (kept == 19)
            break;
        anyDigit = true;
        // Leading zeros are no significant digits: the mantissa stays 0 through them.
        kept += mantissa != 0 || digit != 0;
        // For "-12.50" the mantissa ends as 1250 with exponent -2; for "0.05" it is 5 with
        // exponent -2 and one kept digit.
        mantissa = mantissa * 10 + digit;
        exponent -= int(seenPoint);
    }
    if (at != end || !anyDigit) {
        // Anything else (exponents, long or foreign texts, failures): the general reader.
        constexpr qsizetype shortText = 80;
        if (text.size() <= shortText) {
            char16_t wide[shortText];
            unsigned char all = 0; // or-ed together, so that the loop vectorizes
            for (qsizetype i = 0; i < text.size(); ++i) {
                const auto byte = static_cast<unsigned char>(text.data()[i]);
                all |= byte;
                wide[i] = byte;
            }
            // ASCII bytes equal their UTF-16 units, so the widened copy is the text; with a byte
            // of 0x80 or more it has to be decoded.
            if (all < 0x80)
                return QBDecimal::fromString(QStringView(wide, text.size()));
        }
        return QBDecimal::fromString(text.toString());
    }
    // "-0.00" becomes a default QBDecimal, without sign or exponent.
    if (mantissa == 0)
        return {};
    return QBDecimal::fromParts(mantissa, exponent, negative);
}

std::optional<QBDecimal> QBDatabaseResultSet::decimalNumberAt(int index)
{
    const QUtf8StringView text = textViewAt(index);
    if (text.isNull())
        return std::nullopt;
    return decimalFromText(text);
}

const QBConstant* QBDatabaseResultSet::constantFromText(const QString& text)
{
    // The first dot divides: "Shape.Round.Small" means the name "Round.Small" in Shape. Without a
    // dot, or with nothing before it, there is no class to ask.
    const qsizetype dot = text.indexOf(QLatin1Char('.'));
    if (dot <= 0)
        return nullptr;
    const QString className = text.left(dot);
    const QString name = text.mid(dot + 1);
    // Decoding by class name makes the class build its table of constants; an
    // unknown class answers nothing.
    if (!QBConstant::decodeArchived(className, {{QStringLiteral("name"), name}}))
        return nullptr;
    return QBConstant::sharedManager(className).names().value(name, nullptr);
}

const QBConstant* QBDatabaseResultSet::constantForColumn(const QString& column)
{
    return constantFromText(stringForColumn(column));
}

std::optional<QBDuration> QBDatabaseResultSet::durationForColumn(const QString& column)
{
    // The number column alone decides; a NULL unit then reads as 0. QBDuration takes the unit
    // first.
    if (isNullForColumn(column))
        return std::nullopt;
    return QBDuration(intForColumn(column + QStringLiteral("Unit")), intForColumn(column));
}

QImage QBDatabaseResultSet::imageForColumn(const QString& column)
{
    QImage image = imageFromData(dataForColumn(column));
    if (image.isNull())
        return {};
    int scale = intForColumn(column + QStringLiteral("Scale"));
    // A NULL or missing scale reads as 0. The application's ratio then stands in, cut to a whole
    // number and at least 1.
    if (scale <= 0)
        scale = qGuiApp ? qMax(1, int(qGuiApp->devicePixelRatio())) : 1;
    image.setDevicePixelRatio(scale);
    return image;
}

namespace {
// At four bytes a pixel 64 MB holds 16777216 pixels, or 4096 by 4096.
constexpr int AllocationLimitMegabytes = 64;
} // namespace

QImage QBDatabaseResultSet::imageFromData(const QByteArray& bytes, const char* format)
{
    if (bytes.isEmpty())
        return {};
    QBuffer buffer;
    // Set before open, because an open QBuffer refuses new data.
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer, format);
    if (format)
        reader.setAutoDetectImageFormat(false);
    // Well above what MaximumImageSide squared takes: a bound for a decoder that misjudges.
    reader.setAllocationLimit(AllocationLimitMegabytes);
    // The size is asked for before decoding, so an oversized picture is refused before its pixels
    // are read. A format that cannot tell its size is refused as well.
    const QSize declared = reader.size();
    if (!declared.isValid() || declared.width() > MaximumImageSide || declared.height() > MaximumImageSide)
        return {};
    return reader.read();
}

QColor QBDatabaseResultSet::colorForColumn(const QString& column)
{
    return colorFromText(stringForColumn(column));
}

QVariant QBDatabaseResultSet::JSONObjectForColumn(const QString& column)
{
    // NULL, a missing column and an empty text give an invalid QVariant.
    return JSONObjectFromText(stringForColumn(column));
}
