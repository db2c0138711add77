#include "store/QBDatabaseManager.h"

#include "store/QBApplicationThread.h"
#include "store/QBFileReplacement.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QSaveFile>
#include <QSet>
#include <QThread>
#include <algorithm>
#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <sqlite3.h>
#include <typeinfo>
#include <utility>

#include "foundation/QBClock.h"
#include "foundation/QBFileManagerExtensions.h"
#include "foundation/QBLocalZonePass.h"
#include "foundation/QBObjectSlab.h"
#include "foundation/QBPagePrefaulter.h"
#include "foundation/QBStringExtensions.h"
#include "platform/QBKeyedArchiver.h"
#include "platform/QBKeyedUnarchiver.h"
#include "platform/QBLogging.h"
#include "platform/QBNotificationQueue.h"
#include "platform/QBUndoManager.h"
#include "store/QBDatabaseChangesSnapshot.h"
#include "store/QBDatabaseSchema.h"
#include "store/QBDeferredIndexes.h"
#include "store/QBKeyKeepingUpdates.h"
#include "store/QBSaveCacheRoom.h"
#include "store/QBUnflushedSave.h"
#include "store/QBDocumentSynchronizationHandler.h"
#include "store/QBPluginsManager.h"

namespace {

// Opens the handlers' rows: a save holding it rewrites them.
const QString& clearHandlersStatement()
{
    static const QString statement = QStringLiteral("DELETE FROM QBSynchronizationHandler");
    return statement;
}

// Password verifiers: "pbkdf2-sha256$<iterations>$<salt>$<key>" (Base64).
const QString VerifierPrefix = QStringLiteral("pbkdf2-sha256$");
constexpr int VerifierIterations = 600000;
constexpr int VerifierSaltBytes = 16;
constexpr int VerifierKeyBytes = 32;
// Bounds on what a stored verifier may ask for, since the file comes from outside.
constexpr qint64 MaximumVerifierIterations = 5000000;

QByteArray derivePasswordKey(const QString& password, const QByteArray& salt, int iterations, int length)
{
    const QByteArray secret = password.toUtf8();
    QByteArray key(length, '\0');
    if (PKCS5_PBKDF2_HMAC(secret.constData(), int(secret.size()), reinterpret_cast<const unsigned char*>(salt.constData()),
                          int(salt.size()), iterations, EVP_sha256(), length,
                          reinterpret_cast<unsigned char*>(key.data()))
        != 1)
        return {};
    return key;
}

QString makePasswordVerifier(const QString& password)
{
    QByteArray salt(VerifierSaltBytes, '\0');
    QRandomGenerator::system()->fillRange(reinterpret_cast<quint32*>(salt.data()), VerifierSaltBytes / 4);
    const QByteArray key = derivePasswordKey(password, salt, VerifierIterations, VerifierKeyBytes);
    return VerifierPrefix + QString::number(VerifierIterations) + QLatin1Char('$') + QString::fromLatin1(salt.toBase64())
        + QLatin1Char('$') + QString::fromLatin1(key.toBase64());
}

bool sameBytes(const QByteArray& a, const QByteArray& b)
{
    return a.size() == b.size() && !a.isEmpty() && CRYPTO_memcmp(a.constData(), b.constData(), size_t(a.size())) == 0;
}

bool passwordMatchesVerifier(const QString& password, const QString& stored)
{
    if (stored.startsWith(VerifierPrefix)) {
        const QStringList parts = stored.mid(VerifierPrefix.size()).split(QLatin1Char('$'));
        if (parts.size() != 3)
            return false;
        bool ok = false;
        const qint64 iterations = parts.at(0).toLongLong(&ok);
        const QByteArray salt = QByteArray::fromBase64(parts.at(1).toLatin1());
        const QByteArray expected = QByteArray::fromBase64(parts.at(2).toLatin1());
        if (!ok || iterations < 1 || iterations > MaximumVerifierIterations || salt.isEmpty()
            || expected.size() < 16 || expected.size() > 64)
            return false;
        return sameBytes(derivePasswordKey(password, salt, int(iterations), int(expected.size())), expected);
    }
    // Older documents: the unsalted SHA-1 digest as 40 lower-case hexadecimal digits.
    const QByteArray digest = QCryptographicHash::hash(password.toUtf8(), QCryptographicHash::Sha1).toHex();
    return sameBytes(digest, stored.toLatin1());
}


QBError queryFailure(const QString& lastQuery, const QString& message)
{
    return QBError(QBDatabaseErrorDomain, 3, QStringLiteral("Error while executing query : %1\n%2").arg(lastQuery, message));
}

} // namespace

QBDatabaseManager::QBDatabaseManager() = default;

QBDatabaseManager::~QBDatabaseManager()
{
    if (!tearingDown_) {
        QBNotificationQueue::defaultQueue().dequeueNotificationsMatching(
            QBNotification{QBDatabaseManagerObjectsDidChangeNotification, this, {}},
            QBNotificationQueue::CoalesceOnName | QBNotificationQueue::CoalesceOnSender);
        if (undoManager_)
            undoManager_->removeAllActions();
    }
    closeAndRemoveFile();
}

void QBDatabaseManager::closeAndRemoveFile()
{
    // Made by new, through the global allocator or a class's slab (QBObjectSlab): each goes back where it came from.
    for (void* storage : freedStorage_)
        QBObjectSlab::deallocateStorage(storage);
    freedStorage_.clear();
    freedStorage_.shrink_to_fit();
    closeDatabase();
    if (deleteOnDealloc_ && url_.isLocalFile())
        QFile::remove(url_.toLocalFile());
    deleteOnDealloc_ = false;
}

void QBDatabaseManager::beginTeardown()
{
    if (tearingDown_)
        return;
    tearingDown_ = true;
    QBNotificationQueue::defaultQueue().dequeueNotificationsMatching(
        QBNotification{QBDatabaseManagerObjectsDidChangeNotification, this, {}},
        QBNotificationQueue::CoalesceOnName | QBNotificationQueue::CoalesceOnSender);
    // A copy being taken in slices stops at its next slice.
    lifetime_.reset();
    if (undoManager_)
        undoManager_->removeAllActions();
    // The lists a destructor drops before the objects forget them now. The registry keeps
    // its slots until the destructor: the manager is no one's any more, so no one looks.
    saveCandidates_.clear();
    objectsByClass_.clear();
    forgetIndexedClasses();
}

bool QBDatabaseManager::freeObjects(std::chrono::nanoseconds budget)
{
    beginTeardown();
    // In the order the destructor would free them, reading the clock every few objects.
    constexpr size_t objectsBetweenClockReadings = 64;
    QElapsedTimer clock;
    clock.start();
    while (freedObjectsCount_ < owned_.size()) {
        // Ended here, where their observers live; their storage is given back with the file
        // (closeAndRemoveFile), since one free can hand the system hundreds of megabytes.
        QBDatabaseObject* object = owned_[freedObjectsCount_++].release();
        void* storage = dynamic_cast<void*>(object);
        object->~QBDatabaseObject();
        freedStorage_.push_back(storage);
        if (freedObjectsCount_ % objectsBetweenClockReadings == 0 && clock.nsecsElapsed() >= budget.count())
            break;
    }
    return freedObjectsCount_ == owned_.size();
}

QStringList QBDatabaseManager::updateStatementsFilesForVersion(const QString&) const
{
    return {};
}

bool QBDatabaseManager::executeCustomUpdateStatementsForVersion(const QString&, QBError*)
{
    return true;
}

const QBClass& QBDatabaseManager::rootObjectClass() const
{
    return QBDatabaseObject::staticClass();
}

void QBDatabaseManager::createSynchronizationHandlers()
{
    const auto classes = QBPluginsManager::sharedManager().pluginsOfType(QBDocumentSynchronizationHandler::staticClass());
    if (!classes)
        return;
    for (const QBClass* cls : *classes) {
        std::unique_ptr<QBRuntimeObject> made = cls->create();
        auto* handler = dynamic_cast<QBDocumentSynchronizationHandler*>(made.get());
        if (!handler)
            continue;
        made.release();
        handler->setDatabaseManager(this);
        handlers_.emplace_back(handler);
        handlerPointers_.append(handler);
    }
}

bool QBDatabaseManager::openWithURL(const QUrl& url, QBDatabaseManagerDocument* document, bool readOnly,
                                    bool deleteOnDealloc, QBError* error)
{
    url_ = url;
    document_ = document;
    readOnly_ = readOnly;
    deleteOnDealloc_ = deleteOnDealloc;
    if (!readOnly_)
        undoManager_ = std::make_unique<QBUndoManager>();
    createSynchronizationHandlers();

    const QString path = url.isLocalFile() ? url.toLocalFile() : QString();
    const bool existed = !path.isEmpty() && QFileInfo::exists(path);
    if (path.isEmpty() || !openDatabase(path, readOnly_)) {
        QBError::set(error, QBDatabaseErrorDomain, 1, QStringLiteral("Could not open database at URL : %1").arg(fileDisplayURL()));
        return false;
    }
    if (existed)
        return openExisting(error);
    if (!createNew(error)) {
        // The file was made by this open: take it away again rather than
        // leave a half-built document behind.
        closeDatabase();
        QFile::remove(path);
        return false;
    }
    return true;
}

namespace {

// Reading an open document is bounded: a query the document's schema makes
// endless (a recursive view, a runaway loader) fails the open instead of
// freezing it. In calls of the progress handler, each every ProgressStep
// virtual-machine instructions: a base plus an allowance per kibibyte of the
// file, whatever its page size.
constexpr int ProgressStep = 1000;
constexpr qint64 OpenBudgetBase = 50000;
constexpr qint64 OpenBudgetPerKiB = 50;

// The bytes of the open file, by its pages: 0 when SQLite cannot say.
qint64 fileBytesOf(sqlite3* database)
{
    const auto pragma = [database](const char* sql) {
        return std::max<qint64>(0, QBDatabaseSchema::integerOf(database, sql).value_or(0));
    };
    return pragma("PRAGMA page_count") * pragma("PRAGMA page_size");
}

bool isDamageCode(int code)
{
    const int primary = code & 0xff;
    return primary == SQLITE_CORRUPT || primary == SQLITE_NOTADB;
}

} // namespace

int QBDatabaseManager::openProgressHook(void* context)
{
    auto* self = static_cast<QBDatabaseManager*>(context);
    if (--self->openBudget_ > 0)
        return 0;
    self->openBudgetExhausted_ = true;
    return 1;
}

void QBDatabaseManager::startBoundedReading()
{
    openBudget_ = OpenBudgetBase + fileBytesOf(database()) / 1024 * OpenBudgetPerKiB;
    openBudgetExhausted_ = false;
    sqlite3_progress_handler(database(), ProgressStep, &QBDatabaseManager::openProgressHook, this);
}

void QBDatabaseManager::stopBoundedReading()
{
    if (database())
        sqlite3_progress_handler(database(), 0, nullptr, nullptr);
}

QBError QBDatabaseManager::damagedFileError(const QString& problem) const
{
    return QBError(QBDatabaseErrorDomain, 1,
                   QStringLiteral("The database at URL : %1 is damaged: %2").arg(fileDisplayURL(), problem));
}

QBError QBDatabaseManager::openFailure(const QBError& failure) const
{
    // The budget ran out or SQLite found the file malformed: whatever query
    // was running, the user needs to hear that this file is damaged.
    if (openBudgetExhausted_)
        return damagedFileError(QStringLiteral("reading it does not come to an end"));
    if (database() && isDamageCode(sqlite3_extended_errcode(database())))
        return damagedFileError(QString::fromUtf8(sqlite3_errmsg(database())));
    if (!failure.isNull())
        return failure;
    return QBError(QBDatabaseErrorDomain, 1, QStringLiteral("Could not open database at URL : %1").arg(fileDisplayURL()));
}

std::shared_ptr<const QBDatabaseSchema> QBDatabaseManager::ownSchema(QBError* error) const
{
    QStringList files{FrameworkSchemaResource};
    if (const QString own = createStatementsFile(); !own.isEmpty())
        files.append(own);
    QString problem;
    std::shared_ptr<const QBDatabaseSchema> schema = QBDatabaseSchema::fromStatementsFiles(files, &problem);
    if (!schema)
        QBError::set(error, QBDatabaseErrorDomain, 1,
                     QStringLiteral("Could not open database at URL : %1\n%2").arg(fileDisplayURL(), problem));
    return schema;
}

bool QBDatabaseManager::openExisting(QBError* error)
{
    startBoundedReading();
    QBError failure;
    const bool opened = readExisting(&failure);
    if (!opened && error)
        *error = openFailure(failure);
    stopBoundedReading();
    if (!opened)
        return false;
    // Every row now lives in its object: the pages the load read would sit in
    // SQLite's cache (some 2 MB) until a save, which reads back the few it needs.
    // The load's statements (one per table and per kind of child) are not run
    // again: cached, they would hold some 300 KB whatever the document's size.
    // Dropped before the memory is released, so their pages go with the rest.
    clearQueryCache();
    sqlite3_db_release_memory(database());
    // The lists of each class grew by doubling while the rows came: up to half
    // of each is room that only later additions would use.
    for (std::vector<QBDatabaseObject*>& list : objectsByClass_) {
        if (list.capacity() - list.size() > list.size() / 16)
            list.shrink_to_fit();
    }

    if (QCoreApplication* application = QCoreApplication::instance()) {
        std::weak_ptr<void> alive = lifeToken();
        QMetaObject::invokeMethod(
            application,
            [this, alive]() {
                if (!alive.expired())
                    dataDidLoad();
            },
            Qt::QueuedConnection);
    }
    return true;
}

bool QBDatabaseManager::readExisting(QBError* error)
{
    const std::shared_ptr<const QBDatabaseSchema> schema = ownSchema(error);
    if (!schema)
        return false;
    // Before anything reads a table: each must be one, not a view that
    // invents rows or never ends.
    if (const QString problem = schema->checkTableTypes(database()); !problem.isEmpty()) {
        *error = damagedFileError(problem);
        return false;
    }

    QString storedVersion;
    {
        QBError readError;
        std::unique_ptr<QBDatabaseResultSet> row
            = executeQuery(prepareQuery(QStringLiteral("SELECT * FROM QBMetadata LIMIT 1"), &readError), &readError);
        if (row && row->next()) {
            storedVersion = row->stringForColumn(QStringLiteral("version"));
            password_ = row->stringForColumn(QStringLiteral("password"));
            const QVariantMap parameters = row->JSONObjectForColumn(QStringLiteral("localParameters")).toMap();
            for (auto it = parameters.cbegin(); it != parameters.cend(); ++it)
                localParameters_.insert(it.key(), it.value());
        }
    }
    if (storedVersion.isNull()) {
        if (openBudgetExhausted_ || isDamageCode(sqlite3_extended_errcode(database())))
            return false;
        QBError::set(error, QBDatabaseErrorDomain, 1, QStringLiteral("No metadata in database at URL : %1").arg(fileDisplayURL()));
        return false;
    }
    const int comparison = QB::compareToVersion(storedVersion, version());
    if (comparison > 0 && typeid(*this) != typeid(QBDatabaseManager)) {
        QBError::set(error, QBDatabaseErrorDomain, 1,
                     QStringLiteral("The version of the database (%1) is newer than the one supported by the app (%2), "
                                    "please check for an update.")
                         .arg(storedVersion, version()));
        return false;
    }
    if (readOnly_)
        return loadExisting(error);

    // One transaction from the upgrade to the end of the load: a file that
    // cannot be loaded keeps its old version and rows.
    const bool upgrading = comparison < 0;
    QBError failure;
    if (!executeStatements(upgrading ? QStringLiteral("BEGIN IMMEDIATE TRANSACTION") : QStringLiteral("BEGIN TRANSACTION"),
                           &failure)) {
        QBError::set(error, QBDatabaseErrorDomain, 1,
                     QStringLiteral("Could not open database at URL : %1\n%2").arg(fileDisplayURL(), failure.message()));
        return false;
    }
    auto rollBack = [this]() {
        if (!sqlite3_get_autocommit(database()))
            executeStatements(QStringLiteral("ROLLBACK TRANSACTION"), nullptr);
    };
    if (upgrading && !upgradeFromVersion(storedVersion, error)) {
        rollBack();
        return false;
    }
    // A document that opens for editing must be one that can be saved, and
    // only by our statements: its own triggers would run inside every save.
    // (Checked after the upgrade, which may replace an older version's
    // triggers; whatever a foreign trigger did until now is rolled back.)
    QString problem = schema->checkTriggersAndViews(database());
    if (problem.isEmpty())
        problem = schema->checkColumns(database());
    if (problem.isEmpty() && !schema->renumberRowsWithoutRowID(database(), &problem))
        problem = QStringLiteral("its rows cannot be numbered (%1)").arg(problem);
    if (!problem.isEmpty()) {
        rollBack();
        QBError::set(error, QBDatabaseErrorDomain, 1,
                     QStringLiteral("The database at URL : %1 cannot be opened for editing: %2").arg(fileDisplayURL(), problem));
        return false;
    }
    if (!loadExisting(error)) {
        // The load's own error code says what happened; keep it before the rollback.
        if (openBudgetExhausted_ || isDamageCode(sqlite3_extended_errcode(database()))) {
            *error = openFailure(*error);
        }
        rollBack();
        return false;
    }
    if (!executeStatements(QStringLiteral("COMMIT TRANSACTION"), &failure)) {
        rollBack();
        QBError::set(error, QBDatabaseErrorDomain, 1,
                     QStringLiteral("Could not open database at URL : %1\n%2").arg(fileDisplayURL(), failure.message()));
        return false;
    }
    return true;
}

bool QBDatabaseManager::loadExisting(QBError* error)
{
    loadingFailure_ = QBError();
    disableUndoRegistration();
    QBError loadError;
    bool loadedData = loadData(&loadError);
    loadPrefaulter_.reset();
    removeAllObjectRequests();
    enableUndoRegistration();
    // Tables read deep inside the loading (rules, conditions) report here.
    if (loadedData && !loadingFailure_.isNull()) {
        loadedData = false;
        loadError = loadingFailure_;
    }
    loadingFailure_ = QBError();
    if (!loadedData) {
        *error = loadError;
        return false;
    }
    loaded_ = true;
    return true;
}

void QBDatabaseManager::noteLoadingFailure(const QBError& error)
{
    if (loaded_ || !loadingFailure_.isNull())
        return;
    loadingFailure_ = error.isNull() ? QBError(QBDatabaseErrorDomain, 3, QStringLiteral("A stored table could not be read"))
                                     : error;
}

bool QBDatabaseManager::upgradeFromVersion(const QString& storedVersion, QBError* error)
{
    // Runs inside the open's transaction; the caller rolls back on failure.
    for (const QString& path : updateStatementsFilesForVersion(storedVersion)) {
        if (!executeStatementsFile(path, false, error))
            return false;
    }
    QBError hookError;
    if (!executeCustomUpdateStatementsForVersion(storedVersion, &hookError)) {
        if (error)
            *error = hookError.isNull() ? QBError(QBDatabaseErrorDomain, 1,
                                                  QStringLiteral("Could not upgrade database at URL : %1").arg(fileDisplayURL()))
                                        : hookError;
        return false;
    }
    QBError stepError;
    QBDatabaseQueryPtr update = prepareQuery(QStringLiteral("UPDATE QBMetadata SET version = :version"), &stepError);
    if (update)
        update->setString(version(), QStringLiteral("version"));
    if (!update || !executeUpdate(update, &stepError)) {
        QBError::set(error, QBDatabaseErrorDomain, 1, stepError.message());
        return false;
    }
    return true;
}

bool QBDatabaseManager::executeStatementsFile(const QString& path, bool creating, QBError* error)
{
    const QString name = QFileInfo(path).fileName();
    QFile file(path);
    if (path.isEmpty() || !file.open(QIODevice::ReadOnly)) {
        QBError::set(error, QBDatabaseErrorDomain, 1,
                     creating ? QStringLiteral("Couldn't read create statements from %1").arg(name)
                              : QStringLiteral("Couldn't read update statements at path : %1").arg(name));
        return false;
    }
    const QString text = QString::fromUtf8(file.readAll());
    QBError failure;
    if (!executeStatements(text, &failure)) {
        QBError::set(error, QBDatabaseErrorDomain, 1,
                     QStringLiteral("Error while executing statements from %1 : %2\n%3").arg(name, lastExecutedQuery(), failure.message()));
        return false;
    }
    return true;
}

bool QBDatabaseManager::createNew(QBError* error)
{
    QBError failure;
    // Taken only while the file has no table yet. Should it fail, the
    // document is made with SQLite's default size, which opens all the same.
    executeStatements(QStringLiteral("PRAGMA page_size = %1").arg(NewDocumentPageSize), nullptr);
    if (!executeStatements(QStringLiteral("BEGIN IMMEDIATE TRANSACTION"), &failure)) {
        QBError::set(error, QBDatabaseErrorDomain, 1, QStringLiteral("Could not open database at URL : %1").arg(fileDisplayURL()));
        return false;
    }
    auto rollBack = [this]() { executeStatements(QStringLiteral("ROLLBACK TRANSACTION"), nullptr); };
    if (!executeStatementsFile(FrameworkSchemaResource, true, error)) {
        rollBack();
        return false;
    }
    const QString ownStatements = createStatementsFile();
    if (!ownStatements.isEmpty() && !executeStatementsFile(ownStatements, true, error)) {
        rollBack();
        return false;
    }
    QBDatabaseQueryPtr insert = prepareQuery(QStringLiteral("INSERT INTO QBMetadata (version) VALUES (:version)"), error);
    if (insert)
        insert->setString(version(), QStringLiteral("version"));
    if (!insert || !executeUpdate(insert, error)) {
        rollBack();
        return false;
    }
    if (!executeStatements(QStringLiteral("COMMIT TRANSACTION"), &failure)) {
        rollBack();
        QBError::set(error, QBDatabaseErrorDomain, 1, QStringLiteral("Could not open database at URL : %1").arg(fileDisplayURL()));
        return false;
    }

    disableUndoRegistration();
    rootObject_ = QBDatabaseObject::create(rootObjectClass(), this);
    addInitialData();
    enableUndoRegistration();
    loaded_ = true;
    return true;
}

// The registry takes every stored row without growing step by step: the row
// counts of the tables our own create statements make (checked to be plain
// tables before any read; one the file lacks counts none). The rows' objects
// and texts then land on heap pages a helper thread makes resident meanwhile.
void QBDatabaseManager::reserveForStoredRows()
{
    const std::shared_ptr<const QBDatabaseSchema> schema = ownSchema(nullptr);
    if (!schema)
        return;
    qint64 rows = 0;
    for (const QBDatabaseSchema::Table& table : schema->tables())
        rows += QBDatabaseSchema::rowCount(database(), table.name).value_or(0);
    objects_.reserve(objects_.count() + qsizetype(rows));
    // With room beyond the rows (a word an eighth of them): the first object made after the
    // load, a new transaction or an export's handler, would otherwise copy the whole list.
    owned_.reserve(owned_.size() + size_t(rows) + size_t(rows) / 8);

    // A loaded row takes some 100 bytes or more of the heap (its ID and texts; the
    // objects a document holds by the million live in their slabs' regions, mapped
    // apart, so heap prefaulted for them would stay resident unused), and about
    // twice its bytes in the file (texts become UTF-16): the smaller of the two
    // bounds what is surely used.
    constexpr qint64 LoadedRowBytes = 100;
    const qint64 loadBytes = std::min(rows * LoadedRowBytes, fileBytesOf(database()) * 2);
    loadPrefaulter_ = QBPagePrefaulter::forHeapGrowth(size_t(loadBytes));
}

bool QBDatabaseManager::loadData(QBError* error)
{
    reserveForStoredRows();

    // Root object: its class loads everything beneath it.
    const QBClass& rootClass = rootObjectClass();
    const QBStoredClass* rootStored = QBStoredClass::of(rootClass);
    if (rootStored && !rootStored->table().isEmpty()) {
        QBDatabaseQueryPtr query = prepareQuery(QStringLiteral("SELECT * FROM %1 LIMIT 1").arg(rootStored->table()), error);
        std::unique_ptr<QBDatabaseResultSet> row = query ? executeQuery(query, error) : nullptr;
        if (!row)
            return false;
        QBError failure;
        if (row->next(&failure))
            rootObject_ = QBDatabaseObject::createFromRow(rootClass, this, *row);
        else if (!failure.isNull()) {
            QBError::set(error, QBDatabaseErrorDomain, 3, queryFailure(lastExecutedQuery(), failure.message()).message());
            return false;
        }
    }

    // Tombstones younger than six months. Every save rewrites the table from
    // memory, so a read that fails must stop the open.
    {
        QBDatabaseQueryPtr query = prepareQuery(QStringLiteral("SELECT * FROM QBDeletedID WHERE date > :date"), error);
        if (!query)
            return false;
        query->setDateTime(QBClock::now().addMonths(-6), QStringLiteral("date"));
        std::unique_ptr<QBDatabaseResultSet> rows = executeQuery(query, error);
        if (!rows)
            return false;
        QBError failure;
        while (rows->next(&failure))
            deletedIDs_.insert(rows->stringForColumn(QStringLiteral("ID")), rows->dateTimeForColumn(QStringLiteral("date")));
        if (!failure.isNull()) {
            QBError::set(error, QBDatabaseErrorDomain, 3, queryFailure(lastExecutedQuery(), failure.message()).message());
            return false;
        }
    }

    // Filters-bar records, when their class is part of this program.
    // One record per name. Synchronization can leave two rows of one name; the kept
    // one is picked deterministically (latest modification, then smallest sqlID) and
    // the other stays untouched in the file.
    if (const QBClass* filtersBarClass = QBClass::classNamed(QStringLiteral("QBFiltersBarData"))) {
        QBDatabaseQueryPtr query = prepareQuery(QStringLiteral("SELECT * FROM QBFiltersBarData ORDER BY sqlID"), error);
        if (!query)
            return false;
        QHash<QString, QPair<qint64, QDateTime>> chosen; // name -> sqlID, lastModificationDate
        for (int pass = 0; pass < 2; ++pass) {
            query->reset();
            std::unique_ptr<QBDatabaseResultSet> rows = executeQuery(query, error);
            if (!rows)
                return false;
            QBError failure;
            while (rows->next(&failure)) {
                const qint64 sqlID = rows->int64ForColumn(QStringLiteral("sqlID"));
                if (pass == 1) {
                    const QString name = rows->stringForColumn(QStringLiteral("name"));
                    if (chosen.value(name).first != sqlID)
                        continue;
                    if (QBDatabaseObject* record = QBDatabaseObject::createFromRow(*filtersBarClass, this, *rows))
                        filtersBarDatas_.insert(record->valueForKey(QStringLiteral("name")).toString(), record);
                    continue;
                }
                const QString name = rows->stringForColumn(QStringLiteral("name"));
                const QDateTime modified = rows->dateTimeForColumn(QStringLiteral("lastModificationDate"));
                auto found = chosen.find(name);
                if (found == chosen.end()) {
                    chosen.insert(name, {sqlID, modified});
                    continue;
                }
                qCWarning(lcQBStore) << "filters-bar rows" << found->first << "and" << sqlID
                                     << "share a name; the latest modified is kept";
                // Rows come by ascending sqlID: an equal date keeps the smaller one.
                if (modified > found->second)
                    *found = {sqlID, modified};
            }
            if (!failure.isNull()) {
                QBError::set(error, QBDatabaseErrorDomain, 3, queryFailure(lastExecutedQuery(), failure.message()).message());
                return false;
            }
        }
    }

    // Handler state.
    if (!handlerPointers_.isEmpty()) {
        QBDatabaseQueryPtr query = prepareQuery(
            QStringLiteral("SELECT active, lastSynchronizationDate FROM QBSynchronizationHandler WHERE \"description\" = :description"),
            error);
        if (!query)
            return false;
        // What the file holds, whatever the handlers make of it (one may refuse to be active).
        QList<HandlerRow> stored;
        for (QBDocumentSynchronizationHandler* handler : std::as_const(handlerPointers_)) {
            query->reset();
            query->setString(handler->description(), QStringLiteral("description"));
            std::unique_ptr<QBDatabaseResultSet> row = executeQuery(query, error);
            if (!row)
                return false;
            QBError failure;
            HandlerRow held;
            if (row->next(&failure)) {
                held = {row->boolForColumn(QStringLiteral("active")),
                        row->dateTimeForColumn(QStringLiteral("lastSynchronizationDate"))};
                handler->setLastSynchronizationDate(held.lastSynchronizationDate);
                handler->setActive(held.active);
            } else if (!failure.isNull()) {
                QBError::set(error, QBDatabaseErrorDomain, 3, queryFailure(lastExecutedQuery(), failure.message()).message());
                return false;
            }
            stored.append(held);
            query->reset();
        }
        storedHandlerRows_ = std::move(stored);
    }
    return true;
}

QBDocumentSynchronizationHandler* QBDatabaseManager::synchronizationHandler(const QString& shortName) const
{
    for (QBDocumentSynchronizationHandler* handler : handlerPointers_) {
        if (handler->description() == shortName)
            return handler;
    }
    return nullptr;
}

void QBDatabaseManager::protectWithPassword(const QString& password)
{
    password_ = password.isEmpty() ? QString() : makePasswordVerifier(password);
}

bool QBDatabaseManager::checkPassword(const QString& password) const
{
    if (password_.isEmpty())
        return true;
    if (password.isNull())
        return false;
    return passwordMatchesVerifier(password, password_);
}

void QBDatabaseManager::setValueForLocalParameter(const QVariant& value, const QString& key)
{
    if (!value.isValid() || value.isNull())
        localParameters_.remove(key);
    else
        localParameters_.insert(key, value);
}

QBCountedSet* QBDatabaseManager::completionsSet(const QString& key)
{
    if (!document_ || readOnly_)
        return nullptr;
    std::unique_ptr<QBCountedSet>& set = completionsSets_[key];
    if (!set)
        set = std::make_unique<QBCountedSet>();
    return set.get();
}

QByteArray QBDatabaseManager::archivedDataWithRootObject(const QBRuntimeObject* object, QBError* error)
{
    return archivedDataWithRootObject(object, nullptr, error);
}

QByteArray QBDatabaseManager::archivedDataWithRootObject(const QBRuntimeObject* object,
                                                         QList<const QBClass*>* encodedClasses, QBError* error)
{
    encodedClasses_.clear();
    QBKeyedArchiver archiver;
    archiver.setDatabaseManager(this);
    archiver.encodeObject(object, QBKeyedArchiveRootObjectKey);
    QByteArray data = archiver.encodedData(error);
    if (encodedClasses)
        *encodedClasses = std::move(encodedClasses_);
    encodedClasses_.clear();
    return data;
}

QBRuntimeObject* QBDatabaseManager::unarchiveObjectWithData(const QByteArray& data,
                                                            const QList<const QBClass*>& allowedClasses, QBError* error)
{
    decodedObjects_.clear();
    QBRuntimeObject* object = nullptr;
    QBDatabaseObject* stored = nullptr;
    QBError failure;
    const bool succeeded = QBKeyedUnarchiver::decodeArchive(
        data, allowedClasses,
        [&](QBKeyedUnarchiver& unarchiver) {
            unarchiver.setDatabaseManager(this);
            object = qbUnwrap(unarchiver.decodeObject(QBKeyedArchiveRootObjectKey));
            // Objects that are not stored live only as long as the unarchiver.
            stored = dynamic_cast<QBDatabaseObject*>(object);
            removeAllObjectRequests();
        },
        &failure);
    const QList<QBDatabaseObject*> made = std::move(decodedObjects_);
    decodedObjects_.clear();
    if (!succeeded || !object) {
        // Half-decoded objects must never reach the file.
        disableUndoRegistration();
        for (QBDatabaseObject* decoded : made)
            decoded->deleteObject(false);
        enableUndoRegistration();
        QBError::set(error, failure.isNull() ? QBKeyedArchiveErrorDomain : failure.domain(),
                     failure.isNull() ? int(QBKeyedArchiveErrorCorrupt) : failure.code(),
                     failure.isNull() ? QStringLiteral("The archive holds no object") : failure.message());
        return nullptr;
    }
    if (!stored) {
        qCWarning(lcQBStore) << "An archive decoded into a manager holds no stored object at its root";
        return nullptr;
    }
    return object;
}

QBDatabaseObject* QBDatabaseManager::filtersBarData(const QString& name)
{
    if (QBDatabaseObject* found = filtersBarDatas_.value(name, nullptr))
        return found;
    const QBClass* cls = QBClass::classNamed(QStringLiteral("QBFiltersBarData"));
    if (!cls)
        return nullptr;
    // A copy holds the original's records already: it finds them by name.
    if (originalDatabaseManager()) {
        for (QBDatabaseObject* object : allObjects()) {
            if (object->isDeleted() || !object->isKindOfClass(*cls) || objects().objectForKey(object->ID()) != object
                || object->valueForKey(QStringLiteral("name")).toString() != name)
                continue;
            filtersBarDatas_.insert(name, object);
            return object;
        }
    }
    disableUndoRegistration();
    QBDatabaseObject* record = QBDatabaseObject::create(*cls, this);
    if (record)
        record->setValueForKey(name, QStringLiteral("name"));
    enableUndoRegistration();
    if (record)
        filtersBarDatas_.insert(name, record);
    return record;
}

void QBDatabaseManager::performBlockWithoutModifyingLastModificationDates(const std::function<void()>& block)
{
    ++disableModifyLastModificationDatesCount_;
    if (block)
        block();
    --disableModifyLastModificationDatesCount_;
}

void QBDatabaseManager::finishImportingOldData(bool callDataDidLoad)
{
    loaded_ = true;
    if (!callDataDidLoad)
        return;
    QCoreApplication* application = QCoreApplication::instance();
    if (!application || QBApplicationThread::isCurrent(*application)) {
        dataDidLoad();
        return;
    }
    std::weak_ptr<void> alive = lifeToken();
    QMetaObject::invokeMethod(
        application,
        [this, alive]() {
            if (!alive.expired())
                dataDidLoad();
        },
        Qt::BlockingQueuedConnection);
}

void QBDatabaseManager::addDeletedID(const QString& ID)
{
    addDeletedID(ID, QBClock::nowToTheSecond());
}

void QBDatabaseManager::addDeletedID(const QString& ID, const QDateTime& date)
{
    registerUndo(this, [this, ID]() { removeDeletedID(ID); });
    deletedIDs_.insert(ID, date);
}

void QBDatabaseManager::removeDeletedID(const QString& ID)
{
    const auto found = deletedIDs_.constFind(ID);
    if (found == deletedIDs_.cend())
        return;
    const QDateTime date = found.value();
    registerUndo(this, [this, ID, date]() { addDeletedID(ID, date); });
    deletedIDs_.remove(ID);
}

QBDatabaseObject* QBDatabaseManager::objectWithID(const QString& ID) const
{
    QBDatabaseObject* object = objects_.objectForKey(QStringView(ID));
    return object && !object->isDeleted() ? object : nullptr;
}

QBDatabaseObject* QBDatabaseManager::objectWithUtf8ID(QUtf8StringView ID) const
{
    QBDatabaseObject* object = objects_.objectForKey(ID);
    return object && !object->isDeleted() ? object : nullptr;
}

QList<QBDatabaseObject*> QBDatabaseManager::objectsWithIDs(const QStringList& IDs) const
{
    QList<QBDatabaseObject*> found;
    for (const QString& ID : IDs) {
        if (QBDatabaseObject* object = objectWithID(ID))
            found.append(object);
    }
    return found;
}

void QBDatabaseManager::registerObject(QBDatabaseObject* object)
{
    if (object && !object->ID().isEmpty())
        registerObject(object, objects_.prefetch(object->ID()));
}

void QBDatabaseManager::registerObject(QBDatabaseObject* object, const QBObjectRegistry::Place& place)
{
    if (!object || object->ID().isEmpty())
        return;
    ++mutationCount_;
    // A live object under a deleted ID (rebuilt rows keep their derived IDs)
    // must not be deleted by the other copy applying the tombstone.
    if (!deletedIDs_.isEmpty() && !object->isDeleted() && loaded_)
        removeDeletedID(object->ID());
    if (objects_.addObject(object, place)) {
        addToClassIndex(object);
        return; // the usual case: a key no object holds
    }
    QBDatabaseObject* held = objects_.objectForKey(QStringView(object->ID()));
    if (held && held != object) {
        const bool replaying = isUndoing() || isRedoing();
        if (replaying)
            disableUndoRegistration();
        held->setID(QB::uniqueID());
        if (replaying)
            enableUndoRegistration();
    }
    objects_.setObject(object);
    addToClassIndex(object);
}

void QBDatabaseManager::unregisterObject(QBDatabaseObject* object)
{
    if (object && objects_.objectForKey(QStringView(object->ID())) == object) {
        ++mutationCount_;
        objects_.removeObject(object);
        removeFromClassIndex(object);
    }
}

void QBDatabaseManager::addToClassIndex(QBDatabaseObject* object)
{
    if (object->classIndexPosition_ >= 0)
        return;
    std::vector<QBDatabaseObject*>& list = classIndexOf(object->objectClass());
    object->classIndexPosition_ = qint32(list.size());
    list.push_back(object);
}

// Rows of one class are loaded together, and a copy alternates between a holder's class
// and its members': the two lists found last are asked for again. Their addresses hold
// while no class is added (no class ever leaves the index).
std::vector<QBDatabaseObject*>& QBDatabaseManager::classIndexOf(const QBClass& cls)
{
    forgetIndexedClassesIfAdded();
    if (&cls == lastIndexedClasses_[0])
        return *lastIndexedLists_[0];
    if (&cls == lastIndexedClasses_[1]) {
        std::swap(lastIndexedClasses_[0], lastIndexedClasses_[1]);
        std::swap(lastIndexedLists_[0], lastIndexedLists_[1]);
        return *lastIndexedLists_[0];
    }
    std::vector<QBDatabaseObject*>* list = &objectsByClass_[&cls];
    forgetIndexedClassesIfAdded();
    lastIndexedClasses_[1] = lastIndexedClasses_[0];
    lastIndexedLists_[1] = lastIndexedLists_[0];
    lastIndexedClasses_[0] = &cls;
    lastIndexedLists_[0] = list;
    return *list;
}

// A class added may have moved the other classes' lists.
void QBDatabaseManager::forgetIndexedClassesIfAdded()
{
    if (objectsByClass_.size() == indexedClassesCount_)
        return;
    forgetIndexedClasses();
    indexedClassesCount_ = objectsByClass_.size();
}

void QBDatabaseManager::forgetIndexedClasses()
{
    lastIndexedClasses_[0] = lastIndexedClasses_[1] = nullptr;
    lastIndexedLists_[0] = lastIndexedLists_[1] = nullptr;
}

// The last object of the list takes the place of the one that leaves.
void QBDatabaseManager::removeFromClassIndex(QBDatabaseObject* object)
{
    const qint32 position = object->classIndexPosition_;
    const auto found = objectsByClass_.find(&object->objectClass());
    if (position < 0 || found == objectsByClass_.end())
        return;
    std::vector<QBDatabaseObject*>& list = found.value();
    QBDatabaseObject* last = list.back();
    list[size_t(position)] = last;
    last->classIndexPosition_ = position;
    list.pop_back();
    object->classIndexPosition_ = -1;
}

QList<QBDatabaseObject*> QBDatabaseManager::objectsOfClass(const QBClass& cls, bool includeDeleted) const
{
    QList<QBDatabaseObject*> found;
    for (auto it = objectsByClass_.cbegin(); it != objectsByClass_.cend(); ++it) {
        if (!it.key()->isSubclassOf(cls))
            continue;
        for (QBDatabaseObject* object : it.value()) {
            if (includeDeleted || !object->isDeleted())
                found.append(object);
        }
    }
    return found;
}

void QBDatabaseManager::requestObjectWithID(const QString& ID, std::function<void(QBDatabaseObject*)> block)
{
    objects_.requestObjectForKey(ID, std::move(block));
}

void QBDatabaseManager::requestParentPresenceForObject(QBDatabaseObject* child, const QString& parentKeyPath)
{
    if (!child)
        return;
    QBRuntimeObject* parent = qbUnwrap(child->valueForKeyPath(parentKeyPath));
    parentPresenceRequests_.append([child, parentKeyPath, parent]() {
        if (qbUnwrap(child->valueForKeyPath(parentKeyPath)) == parent)
            child->deleteObject();
    });
}

void QBDatabaseManager::removeAllObjectRequests()
{
    objects_.removeAllRequests();
    const QList<std::function<void()>> checks = std::move(parentPresenceRequests_);
    parentPresenceRequests_.clear();
    for (const auto& check : checks)
        check();
}

QList<QBDatabaseObject*> QBDatabaseManager::allObjects() const
{
    QList<QBDatabaseObject*> list;
    list.reserve(qsizetype(owned_.size()));
    for (const auto& object : owned_)
        list.append(object.get());
    return list;
}

void QBDatabaseManager::reserveObjects(qsizetype count)
{
    if (count <= 0)
        return;
    objects_.reserve(objects_.count() + count);
    owned_.reserve(owned_.size() + size_t(count));
}

QBDatabaseObject* QBDatabaseManager::adoptObject(std::unique_ptr<QBDatabaseObject> object)
{
    QBDatabaseObject* raw = object.get();
    owned_.push_back(std::move(object));
    raw->adopted_ = true;
    if (raw->hasPendingSave())
        addSaveCandidate(raw);
    return raw;
}

QList<QBDatabaseManager::HandlerRow> QBDatabaseManager::handlerRows() const
{
    QList<HandlerRow> rows;
    rows.reserve(handlerPointers_.size());
    for (const QBDocumentSynchronizationHandler* handler : handlerPointers_)
        rows.append({handler->isActive(), handler->lastSynchronizationDate()});
    return rows;
}

QList<QBDatabaseChange> QBDatabaseManager::synchronizationHandlerChanges() const
{
    QList<QBDatabaseChange> changes;
    changes.append(QBDatabaseChange(clearHandlersStatement(), nullptr));
    for (QBDocumentSynchronizationHandler* handler : handlerPointers_) {
        // Read when bound: a save that processes handlers sets their dates first.
        changes.append(QBDatabaseChange(
            QStringLiteral("INSERT INTO QBSynchronizationHandler VALUES (:description, :identifier, :active, :lastSynchronizationDate)"),
            [handler](QBDatabaseQuery& query) {
                query.setString(handler->description(), QStringLiteral("description"));
                query.setString(handler->identifier(), QStringLiteral("identifier"));
                query.setBool(handler->isActive(), QStringLiteral("active"));
                query.setDateTime(handler->lastSynchronizationDate(), QStringLiteral("lastSynchronizationDate"));
            }));
    }
    return changes;
}

bool QBDatabaseManager::containsSynchronizationHandlerChanges(const QList<QBDatabaseChange>& changes)
{
    return std::any_of(changes.cbegin(), changes.cend(),
                       [](const QBDatabaseChange& change) { return change.sql() == clearHandlersStatement(); });
}

void QBDatabaseManager::noteSynchronizationHandlersSaved()
{
    storedHandlerRows_ = handlerRows();
}

void QBDatabaseManager::addSaveCandidate(QBDatabaseObject* object)
{
    if (object->saveCandidate_ || object->databaseManager() != this)
        return;
    object->saveCandidate_ = true;
    saveCandidates_.push_back(object);
}

QList<QBDatabaseChange> QBDatabaseManager::computeChanges()
{
    QBDatabaseChangesSnapshot snapshot(*this);
    snapshot.advance(std::chrono::nanoseconds::zero());
    return snapshot.takeChanges();
}

QList<QBDatabaseChange> QBDatabaseManager::headChanges()
{
    QList<QBDatabaseChange> changes;

    const QString password = password_;
    const QVariantMap parameters = localParameters_;
    changes.append(QBDatabaseChange(QStringLiteral("UPDATE QBMetadata SET password = :password, localParameters = :localParameters"),
                                    [password, parameters](QBDatabaseQuery& query) {
                                        query.setString(password, QStringLiteral("password"));
                                        query.setJSONObject(parameters, QStringLiteral("localParameters"));
                                    }));

    changes.append(QBDatabaseChange(QStringLiteral("DELETE FROM QBDeletedID"), nullptr));
    for (auto it = deletedIDs_.cbegin(); it != deletedIDs_.cend(); ++it) {
        const QString ID = it.key();
        const QDateTime date = it.value();
        changes.append(QBDatabaseChange(QStringLiteral("INSERT INTO QBDeletedID VALUES (:ID, :date)"),
                                        [ID, date](QBDatabaseQuery& query) {
                                            query.setString(ID, QStringLiteral("ID"));
                                            query.setDateTime(date, QStringLiteral("date"));
                                        }));
    }

    // Rewritten only when a handler changed: a save of objects alone leaves the table be.
    if (QList<HandlerRow> rows = handlerRows(); storedHandlerRows_ != rows) {
        changes.append(synchronizationHandlerChanges());
        // Taken as written; a failed save forgets it (applySaveOutcome).
        storedHandlerRows_ = std::move(rows);
    }
    return changes;
}

std::vector<QBDatabaseObject*> QBDatabaseManager::takeSaveCandidates()
{
    // Only objects that will write something (or hold a count to clear) need
    // visiting; the others would produce nothing. They are the listed ones (in
    // the order they were listed: a new object when it was adopted), so a save
    // after a few changes costs those, not the document.
    std::vector<QBDatabaseObject*> candidates;
    candidates.swap(saveCandidates_);
    return candidates;
}

bool QBDatabaseManager::sortSaveCandidate(QBDatabaseObject* object)
{
    object->saveCandidate_ = false;
    if (!object->hasPendingSave())
        return false;
    // Registered under its ID exactly while in its class's list (both change together in
    // registerObject and unregisterObject): no lookup of the ID.
    const bool registered = object->classIndexPosition_ >= 0;
    Q_ASSERT(registered == (objects_.objectForKey(QStringView(object->ID())) == object));
    if (registered)
        return true;
    addSaveCandidate(object); // not registered under its ID: looked at again next time
    return false;
}

void QBDatabaseManager::appendObjectChanges(QBDatabaseObject* object, QList<QBDatabaseChange>& changes)
{
    if (object->table().isEmpty()) {
        // A class without a table is never stored by itself.
        object->setModificationsCount(0);
        return;
    }
    const qint64 previousCount = object->modificationsCount();
    const qint64 previousSqlID = object->sqlID();
    const qsizetype first = changes.size();
    object->appendChanges(changes);
    for (qsizetype i = first; i < changes.size(); ++i)
        changes[i].setRestoreState(object, previousCount, previousSqlID);
    if (object->hasPendingSave())
        addSaveCandidate(object);
}

void QBDatabaseManager::giveBackChanges(const QList<QBDatabaseChange>& changes,
                                        const std::vector<QBDatabaseObject*>& taken, size_t unsortedFrom)
{
    // The taken objects come first again, in their order, then those listed since.
    for (size_t i = unsortedFrom; i < taken.size(); ++i)
        taken[i]->saveCandidate_ = false;
    std::vector<QBDatabaseObject*> listedSince;
    listedSince.swap(saveCandidates_);
    for (QBDatabaseObject* object : listedSince)
        object->saveCandidate_ = false;
    for (QBDatabaseObject* object : taken)
        addSaveCandidate(object);
    for (QBDatabaseObject* object : listedSince)
        addSaveCandidate(object);
    // What a failed save gives back: the next computation writes these objects again.
    for (const QBDatabaseChange& change : changes) {
        QBDatabaseObject* object = change.restoreObject();
        if (!object)
            continue;
        object->setModificationsCount(object->modificationsCount() + change.previousModificationsCount());
        if (object->sqlID() == -1 && change.previousSqlID() > 0)
            object->setSqlID(change.previousSqlID());
    }
}

namespace {

// The statements of one save, each prepared once and stepped for all its rows.
// The changes of one class share one SQL text in memory, so after its first
// use a statement is found by the text's address; the connection's cache gets
// the statements back when the save ends.
class QBSaveStatements {
public:
    struct Statement {
        QBDatabaseQueryPtr query;
        bool inserts = false;
        bool stepped = false;
    };

    explicit QBSaveStatements(QBSQLiteDatabase& connection)
        : connection_(connection)
    {
    }
    ~QBSaveStatements()
    {
        for (const Statement& statement : statements_) {
            if (statement.query)
                connection_.addQueryToCache(statement.query);
        }
    }
    QBSaveStatements(const QBSaveStatements&) = delete;
    QBSaveStatements& operator=(const QBSaveStatements&) = delete;

    // The statement of that text, ready for a row's bindings; nullptr (with
    // *error) when SQLite refuses the text.
    Statement* statementFor(const QString& sql, QBError* error)
    {
        Statement& statement = statements_[indexFor(sql)];
        if (!statement.query) {
            statement.query = connection_.prepareQuery(sql, error);
            statement.stepped = false;
            if (!statement.query)
                return nullptr;
        } else if (statement.stepped) {
            // The next row binds over this one's values (step ends it with endRow).
            statement.query->reset();
            statement.query->beginRow();
            statement.stepped = false;
        }
        return &statement;
    }

    // A statement whose step failed is not used again (as executeUpdate does).
    static void discard(Statement& statement) { statement.query.reset(); }

    // Before the rows bound so far are freed: no statement keeps their texts as its own.
    void forgetTextsInPlace()
    {
        for (const Statement& statement : statements_) {
            if (statement.query)
                statement.query->forgetTextsInPlace();
        }
    }

private:
    size_t indexFor(const QString& sql)
    {
        const auto address = std::make_pair(static_cast<const void*>(sql.constData()), sql.size());
        auto known = byAddress_.constFind(address);
        if (known != byAddress_.cend())
            return known.value();
        auto byText = byText_.constFind(sql);
        size_t index = 0;
        if (byText != byText_.cend()) {
            index = byText.value();
        } else {
            index = statements_.size();
            statements_.push_back({nullptr, sql.startsWith(QLatin1String("INSERT INTO")), false});
            byText_.insert(sql, index);
        }
        byAddress_.insert(address, index);
        texts_.push_back(sql);
        return index;
    }

    QBSQLiteDatabase& connection_;
    std::vector<Statement> statements_;
    // Every text found by its address is kept here for the whole save (a written
    // change may go before it ends), so an address cannot come back with another text.
    QHash<std::pair<const void*, qsizetype>, size_t> byAddress_;
    QHash<QString, size_t> byText_;
    std::vector<QString> texts_;
};

// The rows that the save inserts into each table. The inserts of one class share
// one text, so each class's table is read once, from its first object.
QHash<QString, qint64> insertedRowsByTable(const QList<QBDatabaseChange>& changes)
{
    QHash<const void*, std::pair<const QBDatabaseObject*, qint64>> byText;
    for (const QBDatabaseChange& change : changes) {
        // Only an insert carries its object, for the row id it receives.
        if (!change.object())
            continue;
        auto& entry = byText[change.sql().constData()];
        if (!entry.first)
            entry.first = change.object();
        ++entry.second;
    }
    QHash<QString, qint64> byTable;
    for (const auto& [object, rows] : std::as_const(byText))
        byTable[object->storedClass().table()] += rows;
    return byTable;
}

} // namespace

bool QBDatabaseManager::saveChanges(QList<QBDatabaseChange> changes, QBError* error)
{
    QBDatabaseSaveOutcome outcome;
    const bool saved = executeChanges(std::move(changes), &outcome, error);
    applySaveOutcome(outcome);
    return saved;
}

bool QBDatabaseManager::executeChanges(QList<QBDatabaseChange> changes, QBDatabaseSaveOutcome* outcome,
                                       QBError* error)
{
    // A list no one else holds lets go of each row once written: the pages the save
    // keeps in its cache then take the room the rows leave, instead of adding to it.
    // What a failure must give back to the written rows' objects stays.
    const bool releasesWritten = changes.isDetached();
    constexpr qsizetype rowsReleasedTogether = 1024;
    std::vector<QBDatabaseSaveOutcome::Restore> releasedRestores;
    if (releasesWritten)
        releasedRestores.reserve(size_t(changes.size()));
    const auto keepRestore = [](std::vector<QBDatabaseSaveOutcome::Restore>& restores, const QBDatabaseChange& change) {
        if (change.restoreObject())
            restores.push_back({change.restoreObject(), change.previousModificationsCount(), change.previousSqlID()});
    };
    qsizetype released = 0;
    const auto releaseWritten = [&](QBSaveStatements& statements, qsizetype end) {
        if (!releasesWritten || end == released)
            return;
        statements.forgetTextsInPlace();
        for (; released < end; ++released) {
            QBDatabaseChange& change = changes[released];
            keepRestore(releasedRestores, change);
            change.release();
        }
    };
    QStringList messages;
    QBError failure;
    std::vector<std::pair<QBDatabaseObject*, qint64>> inserted;
    const QBSaveCacheRoom cacheRoom(database());
    const QBUnflushedSave unflushed(database(), !flushesSaves_);
    const QBLocalZonePass zonePass;
    if (!executeStatements(QStringLiteral("BEGIN TRANSACTION"), &failure)) {
        messages.append(failure.message());
    } else {
        QBDeferredIndexes indexes(*this, ownSchema(nullptr));
        const QHash<QString, qint64> insertsByTable = insertedRowsByTable(changes);
        for (auto it = insertsByTable.cbegin(); it != insertsByTable.cend(); ++it)
            indexes.deferFor(it.key(), it.value());
        // A drop that failed on I/O may have ended the transaction: nothing more may run on its own.
        if (sqlite3_get_autocommit(database()))
            messages.append(QStringLiteral("The save's transaction ended before its first statement"));
        QBSaveStatements statements(*this);
        QBKeyKeepingUpdates keyKeepingUpdates(database());
        auto step = [&](QBSaveStatements::Statement& statement, const QBDatabaseChange& change) {
            QBError stepError;
            QBDatabaseQuery& query = *statement.query;
            if (change.prepareBlock())
                change.prepareBlock()(query);
            query.endRow();
            const bool executed = stepUpdate(query, &stepError);
            statement.stepped = true;
            if (!executed) {
                messages.append(stepError.message());
                QBSaveStatements::discard(statement);
            }
            return executed;
        };
        for (qsizetype at = 0; at < changes.size(); ++at) {
            if (at - released == rowsReleasedTogether)
                releaseWritten(statements, at);
            const QBDatabaseChange& change = std::as_const(changes)[at];
            if (!messages.isEmpty() && sqlite3_get_autocommit(database()))
                break;
            // An updated row that keeps its index keys is written without them; the
            // key-keeping update leaves a row whose keys changed to the full one.
            const QString* keyKeeping = change.updatedClass() ? &keyKeepingUpdates.textFor(*change.updatedClass()) : nullptr;
            QBSaveStatements::Statement* keeping
                = keyKeeping && !keyKeeping->isEmpty() ? statements.statementFor(*keyKeeping, nullptr) : nullptr;
            bool executed = false;
            QBSaveStatements::Statement* statement = nullptr;
            if (keeping)
                executed = step(*keeping, change);
            if (!keeping || (executed && sqlite3_changes(database()) == 0)) {
                QBError prepareError;
                statement = statements.statementFor(change.sql(), &prepareError);
                if (!statement) {
                    if (!messages.contains(prepareError.message()))
                        messages.append(prepareError.message());
                    continue;
                }
                executed = step(*statement, change);
            }
            // SQLite ends the transaction itself on some failures (a
            // ROLLBACK raised by a trigger or conflict clause, I/O, memory,
            // interrupts): every later statement would then commit on its own.
            if (sqlite3_get_autocommit(database())) {
                if (executed)
                    messages.append(QStringLiteral("The save's transaction ended before its last statement"));
                break;
            }
            if (executed && statement && change.object() && statement->inserts)
                inserted.emplace_back(change.object(), sqlite3_last_insert_rowid(database()));
        }
        releaseWritten(statements, changes.size());
        if (messages.isEmpty() && !indexes.rebuild(&failure))
            messages.append(failure.message());
        if (messages.isEmpty() && !executeStatements(QStringLiteral("COMMIT TRANSACTION"), &failure))
            messages.append(failure.message());
        if (!messages.isEmpty() && !sqlite3_get_autocommit(database()))
            executeStatements(QStringLiteral("ROLLBACK TRANSACTION"), nullptr);
    }

    outcome->restores.clear();
    outcome->insertedRowIDs.clear();
    outcome->handlerRowsUnknown = !messages.isEmpty();
    if (!messages.isEmpty()) {
        // Nothing of this save reached the file: every object gets back the
        // state that makes the next save write it again.
        outcome->restores = std::move(releasedRestores);
        for (qsizetype at = released; at < changes.size(); ++at)
            keepRestore(outcome->restores, std::as_const(changes)[at]);
        QBError::set(error, QBDatabaseErrorDomain, 4, messages.join(QLatin1Char('\n')));
        return false;
    }
    outcome->insertedRowIDs = std::move(inserted);
    return true;
}

bool QBDatabaseManager::flushFile()
{
    sqlite3_file* file = nullptr;
    if (!database() || sqlite3_file_control(database(), "main", SQLITE_FCNTL_FILE_POINTER, &file) != SQLITE_OK || !file
        || !file->pMethods)
        return false;
    return file->pMethods->xSync(file, SQLITE_SYNC_NORMAL) == SQLITE_OK;
}

void QBDatabaseManager::applySaveOutcome(const QBDatabaseSaveOutcome& outcome)
{
    if (outcome.handlerRowsUnknown)
        storedHandlerRows_.reset();
    for (const QBDatabaseSaveOutcome::Restore& restore : outcome.restores) {
        QBDatabaseObject* object = restore.object;
        object->setModificationsCount(object->modificationsCount() + restore.previousModificationsCount);
        if (object->sqlID() == -1 && restore.previousSqlID > 0)
            object->setSqlID(restore.previousSqlID);
    }
    for (const auto& [object, rowID] : outcome.insertedRowIDs)
        object->setSqlID(rowID);
}

QList<QBDocumentSynchronizationHandler*> QBDatabaseManager::stampHandlersToProcess(bool processSynchronizationHandlers)
{
    QList<QBDocumentSynchronizationHandler*> remembered;
    if (!processSynchronizationHandlers)
        return remembered;
    const QDateTime now = QBClock::nowToTheSecond();
    for (QBDocumentSynchronizationHandler* handler : std::as_const(handlerPointers_)) {
        if (handler->shouldProcess()) {
            handler->setLastSynchronizationDate(now);
            remembered.append(handler);
        }
    }
    return remembered;
}

bool QBDatabaseManager::saveChangesWithHandlers(QList<QBDatabaseChange> changes,
                                                const QList<QBDocumentSynchronizationHandler*>& stamped, QBError* error)
{
    // Handed the archive, a handler has a new date to store even when nothing else changed.
    if (!stamped.isEmpty() && !containsSynchronizationHandlerChanges(changes))
        changes.append(synchronizationHandlerChanges());
    if (!saveChanges(std::move(changes), error))
        return false;
    if (!stamped.isEmpty())
        noteSynchronizationHandlersSaved();
    return true;
}

void QBDatabaseManager::handArchiveToHandlers(const QList<QBDocumentSynchronizationHandler*>& handlers,
                                              const QString& displayName, QBError* error)
{
    if (handlers.isEmpty())
        return;
    const QString path = url_.toLocalFile();
    const QString archive = path + QStringLiteral(".zip");
    const bool cleared = !QFileInfo::exists(archive) || QFile::remove(archive);
    if (cleared && QBFileManager::zipFiles({path}, archive, QString(), displayName, error)) {
        for (QBDocumentSynchronizationHandler* handler : handlers) {
            if (!handler->handleArchiveURL(QUrl::fromLocalFile(archive), error))
                break;
        }
    }
    QFile::remove(archive);
}

std::optional<QByteArray> QBDatabaseManager::saveChanges(QList<QBDatabaseChange> changes,
                                                         bool processSynchronizationHandlers, const QString& displayName,
                                                         QBError* error)
{
    const QList<QBDocumentSynchronizationHandler*> remembered = stampHandlersToProcess(processSynchronizationHandlers);
    if (!saveChangesWithHandlers(std::move(changes), remembered, error))
        return std::nullopt;

    QFile file(url_.toLocalFile());
    if (!file.open(QIODevice::ReadOnly | QIODevice::Unbuffered)) {
        QBError::set(error, QBDatabaseErrorDomain, 1, QStringLiteral("Could not read database at URL : %1").arg(fileDisplayURL()));
        return std::nullopt;
    }
    const QByteArray bytes = file.readAll();
    file.close();
    handArchiveToHandlers(remembered, displayName, error);
    return bytes;
}

bool QBDatabaseManager::saveChangesAndCopyToURL(QList<QBDatabaseChange> changes, const QUrl& destination,
                                                bool processSynchronizationHandlers, QBError* error)
{
    const QList<QBDocumentSynchronizationHandler*> remembered = stampHandlersToProcess(processSynchronizationHandlers);
    if (!saveChangesWithHandlers(std::move(changes), remembered, error))
        return false;
    handArchiveToHandlers(remembered, QFileInfo(destination.toLocalFile()).fileName(), error);
    // Straight from the file: the document's bytes never pass through memory.
    QBFileReplacement file(destination.toLocalFile());
    if (!file.copyFrom(url_.toLocalFile())) {
        if (file.sourceFailed())
            QBError::set(error, QBDatabaseErrorDomain, 1, QStringLiteral("Could not read database at URL : %1").arg(fileDisplayURL()));
        else
            QBError::set(error, QBDatabaseErrorDomain, 1,
                         QStringLiteral("Could not write database to URL : %1\n%2").arg(destination.toString(), file.errorString()));
        return false;
    }
    return true;
}

bool QBDatabaseManager::countMutationKeepingUndo()
{
    ++mutationCount_;
    return undoManager_ && undoManager_->isUndoRegistrationEnabled();
}

void QBDatabaseManager::keepUndo(const void* target, std::function<void()> action)
{
    undoManager_->registerUndo(target, std::move(action));
}

bool QBDatabaseManager::isUndoing() const
{
    return undoManager_ && undoManager_->isUndoing();
}

bool QBDatabaseManager::isRedoing() const
{
    return undoManager_ && undoManager_->isRedoing();
}

void QBDatabaseManager::disableUndoRegistration()
{
    if (undoManager_)
        undoManager_->disableUndoRegistration();
}

void QBDatabaseManager::enableUndoRegistration()
{
    if (undoManager_)
        undoManager_->enableUndoRegistration();
}

void QBDatabaseManager::postObjectsDidChange()
{
    contentChangeCount_.fetch_add(1, std::memory_order_relaxed);
    ++mutationCount_;
    // Each setter of a burst lands here: the notice is queued once, not searched for each time.
    // While it waits, nothing more is queued from any thread, so the thread need not be asked.
    if (noticeQueue_ && noticeQueue_->departures() == noticeDepartures_)
        return;
    // Only the main thread announces changes. A copy edited by a background
    // operation is private to it: a notification posted from there would reach
    // the main thread after the copy may be gone, naming a dead sender.
    const QCoreApplication* application = QCoreApplication::instance();
    if (!application || !QBApplicationThread::isCurrent(*application))
        return;
    QBNotificationQueue& queue = QBNotificationQueue::defaultQueue();
    queue.enqueue(QBNotification{QBDatabaseManagerObjectsDidChangeNotification, this, {}}, QBNotificationQueue::PostWhenIdle,
                  QBNotificationQueue::CoalesceOnName | QBNotificationQueue::CoalesceOnSender);
    noticeQueue_ = &queue;
    noticeDepartures_ = queue.departures();
}
