/*
 * Describes the BenchItem table to the store and to SQLite, and writes and reads documents made of
 * it. generate builds a file without the model: the framework's tables, the item table, a metadata
 * row, then the items through prepareInsert and insertItem within one SQL transaction.
 * BenchManager loads such a file, the base class reading the first item and a scan the others. The
 * column names in the class definition, in schema() and in the INSERT have to agree.
 */
#include "StoreDocumentGenerator.h"

#include <QDir>
#include <QFile>
#include <QUuid>
#include <sqlite3.h>

#include "foundation/QBStringExtensions.h"
#include "store/QBStoredClassBuilder.h"

// Pairs each column with its encoding, getter and setter. The table's sqlID, ID and
// lastModificationDate are not listed here, though schema() has to create them.
QB_DEFINE_STORED_CLASS(BenchItem, QBDatabaseObject, [](QBStoredClassBuilder<BenchItem>& c) {
    c.table(QStringLiteral("BenchItem"));
    c.flags(QBStoredClassFlag::Stored);
    c.field({QStringLiteral("index"), QBColumnEncoding::Int64}, &BenchItem::index, &BenchItem::setIndex);
    c.field({QStringLiteral("name"), QBColumnEncoding::String}, &BenchItem::name, &BenchItem::setName)
        .synchronizedAs(QStringLiteral("BenchItem.name"));
    c.field({QStringLiteral("amount"), QBColumnEncoding::Decimal}, &BenchItem::amount, &BenchItem::setAmount)
        .synchronizedAs(QStringLiteral("BenchItem.amount"));
    c.field({QStringLiteral("day"), QBColumnEncoding::Date}, &BenchItem::day, &BenchItem::setDay)
        .synchronizedAs(QStringLiteral("BenchItem.day"));
    c.field({QStringLiteral("stamp"), QBColumnEncoding::DateTime}, &BenchItem::stamp, &BenchItem::setStamp);
    c.field({QStringLiteral("flag"), QBColumnEncoding::Bool}, &BenchItem::flag, &BenchItem::setFlag);
    c.field({QStringLiteral("note"), QBColumnEncoding::String}, &BenchItem::note, &BenchItem::setNote)
        .synchronizedAs(QStringLiteral("BenchItem.note"));
    c.field({QStringLiteral("rate"), QBColumnEncoding::Double}, &BenchItem::rate, &BenchItem::setRate);
    c.field({QStringLiteral("count"), QBColumnEncoding::Int}, &BenchItem::count, &BenchItem::setCount);
    c.field({QStringLiteral("ref"), QBColumnEncoding::Reference}, &BenchItem::ref, &BenchItem::setRef);
    c.creatable();
})

QString StoreDocumentGenerator::schema()
{
    // As an INTEGER PRIMARY KEY that no insert sets, sqlID is numbered by SQLite from 1 in the
    // order of writing. The scan in loadData counts on this when it skips the first item with
    // sqlID > 1.
    return QStringLiteral(
        "CREATE TABLE BenchItem (sqlID INTEGER PRIMARY KEY, ID TEXT, lastModificationDate TEXT, \"index\" INTEGER, "
        "name TEXT, amount TEXT, day TEXT, stamp TEXT, flag INTEGER, note TEXT, rate REAL, count INTEGER, ref TEXT);");
}

QString BenchManager::createStatementsFile() const
{
    // The override answers with a path, not text, so the schema is written out on each call, over
    // the previous copy.
    const QString path = QDir::temp().filePath(QStringLiteral("BenchSchema.sql"));
    QFile file(path);
    if (file.open(QIODevice::WriteOnly))
        file.write(StoreDocumentGenerator::schema().toUtf8());
    return path;
}

bool BenchManager::loadData(QBError* error)
{
    // The root query reads the first item; the scan below reads every other one.
    if (!QBDatabaseManager::loadData(error))
        return false;
    auto rows = executeQuery(prepareQuery(QStringLiteral("SELECT * FROM BenchItem WHERE sqlID > 1"), error), error);
    if (!rows)
        return false;
    QBError failure;
    // next() answers false at the end of the rows as well as on an error, and failure tells the
    // two apart once the loop is over.
    while (rows->next(&failure))
        QBDatabaseObject::createFromRow<BenchItem>(this, *rows);
    return failure.isNull();
}

bool StoreDocumentGenerator::generate(const QString& path, qint64 rows)
{
    // SQLite would open an existing file with its tables, and the CREATE TABLE statement would
    // then fail.
    QFile::remove(path);
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(path.toUtf8().constData(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) != SQLITE_OK)
        return false;
    QFile frameworkSchema(QBDatabaseManager::FrameworkSchemaResource);
    if (!frameworkSchema.open(QIODevice::ReadOnly))
        return false;
    // Made as the program makes a new document.
    const QByteArray statements = "PRAGMA page_size = " + QByteArray::number(QBDatabaseManager::NewDocumentPageSize) + ";"
        + frameworkSchema.readAll() + schema().toUtf8()
        + "INSERT INTO QBMetadata (version) VALUES ('1.0'); BEGIN;";
    // The page size leads the text because SQLite applies it only while the database is still
    // empty. The closing BEGIN leaves a transaction open around all the inserts, which spares a
    // commit per row, until the COMMIT below.
    bool ok = sqlite3_exec(db, statements.constData(), nullptr, nullptr, nullptr) == SQLITE_OK;
    sqlite3_stmt* insert = nullptr;
    ok = ok && prepareInsert(db, &insert);
    // ID of the row written last. It is empty for the first row, which therefore refers to
    // nothing; the others form a chain back to it.
    QByteArray previous;
    for (qint64 i = 0; ok && i < rows; ++i) {
        const QByteArray ID = QB::uniqueID().toUtf8();
        const QByteArray name = "Item " + QByteArray::number(i);
        // Adding 10 keeps the decimals at two digits, from 10 to 99: i = 123 gives 123.43.
        const QByteArray amount = QByteArray::number(i % 100000) + "." + QByteArray::number(10 + i % 90);
        const QByteArray day = QDate(2020, 1, 1).addDays(i % 2000).toString(Qt::ISODate).toUtf8();
        ok = insertItem(insert, ID, i, name, amount, day, previous.isEmpty() ? nullptr : &previous);
        previous = ID;
    }
    // Finalized ahead of the close, since sqlite3_close refuses a connection that still has a
    // statement. When preparing failed the pointer is null, and finalizing it does nothing. After
    // a failed insert the COMMIT is skipped and closing rolls the rows back.
    sqlite3_finalize(insert);
    ok = ok && sqlite3_exec(db, "COMMIT;", nullptr, nullptr, nullptr) == SQLITE_OK;
    sqlite3_close(db);
    return ok;
}

// The caller owns the statement and has to finalize it before closing the connection.
bool StoreDocumentGenerator::prepareInsert(sqlite3* db, sqlite3_stmt** insert)
{
    return sqlite3_prepare_v2(db,
                              "INSERT INTO BenchItem (ID, lastModificationDate, \"index\", name, amount, day, stamp, flag, "
                              "note, rate, count, ref) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12)",
                              -1, insert, nullptr)
           == SQLITE_OK;
}

bool StoreDocumentGenerator::insertItem(sqlite3_stmt* insert, const QByteArray& ID, qint64 index,
                                        const QByteArray& name, const QByteArray& amount, const QByteArray& day,
                                        const QByteArray* previousID)
{
    // SQLITE_TRANSIENT makes SQLite copy the bytes, so the array may go away after the call. The
    // literals below live as long as the program and are bound as SQLITE_STATIC, without a copy.
    const auto bindText = [insert](int column, const QByteArray& text) {
        sqlite3_bind_text(insert, column, text.constData(), int(text.size()), SQLITE_TRANSIENT);
    };
    bindText(1, ID);
    sqlite3_bind_text(insert, 2, "2024-01-02 03:04:05", -1, SQLITE_STATIC);
    sqlite3_bind_int64(insert, 3, index);
    bindText(4, name);
    bindText(5, amount);
    bindText(6, day);
    sqlite3_bind_text(insert, 7, "2024-05-06 07:08:09", -1, SQLITE_STATIC);
    sqlite3_bind_int(insert, 8, int(index % 2));
    sqlite3_bind_text(insert, 9, "a note of moderate length", -1, SQLITE_STATIC);
    sqlite3_bind_double(insert, 10, double(index) / 7.0);
    sqlite3_bind_int(insert, 11, int(index % 1000));
    if (previousID)
        bindText(12, *previousID);
    else
        sqlite3_bind_null(insert, 12);
    // An INSERT that returns no rows is done after one step. The reset makes the statement ready
    // for the next item but keeps its bound values, which is why each call binds all twelve
    // columns, the NULL reference included.
    const bool stepped = sqlite3_step(insert) == SQLITE_DONE;
    sqlite3_reset(insert);
    return stepped;
}
