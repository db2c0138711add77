/*
 * Brings a document from its stored schema version to a loaded library ready for use. Update files
 * and rewritten action rows come first, then loadData fills the library's collections, and
 * dataDidLoad computes what depends on them. Loading may run on a worker thread, so costly
 * balances are read there, while the usage event is queued for the main thread. Managers that are
 * read-only or have no document skip the usage event and the computations after loading. The usage
 * reporter is shared by the whole process.
 */
#include "library/ZVDatabaseManager.h"

#include <QCoreApplication>
#include <QThread>

#include "accounts/ZVAbstractAccount.h"
#include "accounts/ZVCurrency.h"
#include "foundation/QBStringExtensions.h"
#include "library/ZVApplicationResources.h"
#include "library/ZVDocumentUsage.h"
#include "library/ZVInitialData.h"
#include "library/ZVLibrary.h"
#include "library/ZVModelSupport.h"
#include "platform/QBError.h"
#include "store/QBDatabaseManagerCopy.h"
#include "sync/http/QBAnalytics.h"

namespace {

bool isOnWorker()
{
    // Without an application object there is no main thread to compare with, and the answer is
    // false.
    const QCoreApplication* application = QCoreApplication::instance();
    return application && QThread::currentThread() != application->thread();
}

// The window's first read of the balances walks every transaction: a load on a worker
// does it there, before the main thread takes the document. Leaves only: a group converts
// its children's figures at the change rates the main thread updates after the load.
void computeLeafBalances(const ZVLibrary& library)
{
    for (const ZVAbstractAccount* node : library.flatAccounts(false))
        node->balance();
}

ZVDatabaseManager::UsageReporter& usageReporter()
{
    // Built on first use, so a reporter can be set even while other static objects are still being
    // initialized.
    static ZVDatabaseManager::UsageReporter reporter;
    return reporter;
}

void setMigrationFailure(QBError* error, const QString& sql, const QString& message)
{
    // The statement's text only: the bound values are the user's data.
    QBError::set(error, QBDatabaseErrorDomain, 1,
                 QStringLiteral("Error while migrating the database : %1\n%2").arg(sql, message));
}

// One action row to migrate: its row id and its parameters 2 to 5 (null for NULL).
struct ActionRow {
    // The list starts at parameter2: index 0 holds parameter2, index 2 holds parameter4.
    qint64 sqlID = 0;
    QStringList parameters;
};

} // namespace

const QStringList& ZVDatabaseManager::updateVersions()
{
    // 1.0.3 is absent because it has no update file; its change to the action rows is made in
    // executeCustomUpdateStatementsForVersion.
    static const QStringList versions{QStringLiteral("1.0.1"), QStringLiteral("1.0.2"), QStringLiteral("1.0.4"),
                                      QStringLiteral("1.0.5")};
    return versions;
}

void ZVDatabaseManager::setUsageReporter(UsageReporter reporter)
{
    usageReporter() = std::move(reporter);
}

void ZVDatabaseManager::report(const QString& event, const QVariantMap& properties, const QVariant& document)
{
    // A reporter that has been set replaces the shared analytics instead of adding to it. With
    // neither present the event is dropped.
    if (usageReporter()) {
        usageReporter()(event, properties, document);
        return;
    }
    if (QBAnalytics* analytics = QBAnalytics::sharedInstance())
        analytics->track(event, properties, document);
}

ZVDatabaseManager::ZVDatabaseManager()
{
    // Background work and imports copy the document's manager as this class.
    QB::registerDatabaseManagerClassForCopies<ZVDatabaseManager>();
}

ZVDatabaseManager::~ZVDatabaseManager() = default;

QString ZVDatabaseManager::createStatementsFile() const
{
    return ZVSchemaResource;
}

QStringList ZVDatabaseManager::updateStatementsFilesForVersion(const QString& storedVersion) const
{
    QStringList files = QBDatabaseManager::updateStatementsFilesForVersion(storedVersion);
    for (const QString& version : updateVersions()) {
        // A document stored at 1.0.2 gets the files for 1.0.4 and 1.0.5. They are appended in the
        // order of updateVersions, so that list must stay sorted.
        if (QB::compareToVersion(storedVersion, version) < 0)
            files.append(ZVUpdateStatementsResource.arg(version));
    }
    return files;
}

bool ZVDatabaseManager::executeCustomUpdateStatementsForVersion(const QString& storedVersion, QBError* error)
{
    if (!QBDatabaseManager::executeCustomUpdateStatementsForVersion(storedVersion, error))
        return false;
    // "extractCategory" took a variable name in second place in 1.0.1, "setVar"
    // an extraction pattern in 1.0.3; the other parameters move one place right.
    if (QB::compareToVersion(storedVersion, QStringLiteral("1.0.1")) < 0
        && !migrateActions(QStringLiteral("extractCategory"), QStringLiteral("var"), 1, error))
        return false;
    // The two checks are independent: a document at 1.0.0 goes through both migrations, one at
    // 1.0.2 through this one alone. The version is the sole guard, as a second pass over the same
    // rows would move their parameters again.
    if (QB::compareToVersion(storedVersion, QStringLiteral("1.0.3")) < 0
        && !migrateActions(QStringLiteral("setVar"), QStringLiteral("extract"), 3, error))
        return false;
    return true;
}

// Makes room for a new second parameter in each action of the given name. A QBStringParameter
// holding newParameterText is inserted and its ID put in parameter2, while the old values move one
// column right. With movedParameters 1, the old parameter2 goes to parameter3; with 3, parameters
// 2, 3 and 4 go to 3, 4 and 5. Three is the highest usable count, since no more columns are read.
// Finding no such action is a success.
bool ZVDatabaseManager::migrateActions(const QString& actionName, const QString& newParameterText,
                                       int movedParameters, QBError* error)
{
    const QString select = QStringLiteral("SELECT * FROM QBAction WHERE \"name\" = :name");
    QBError stepError;
    QBDatabaseQueryPtr query = prepareQuery(select, &stepError);
    if (query)
        query->setString(actionName, QStringLiteral("name"));
    std::unique_ptr<QBDatabaseResultSet> rows = query ? executeQuery(query, &stepError) : nullptr;
    if (!rows) {
        setMigrationFailure(error, select, stepError.message());
        return false;
    }
    // Read them all first: the rows are rewritten below.
    QList<ActionRow> actions;
    while (rows->next(&stepError)) {
        ActionRow action;
        action.sqlID = rows->int64ForColumn(QStringLiteral("sqlID"));
        for (int n = 2; n <= 4; ++n) {
            const QString column = QStringLiteral("parameter%1").arg(n);
            action.parameters.append(rows->isNullForColumn(column) ? QString() : rows->stringForColumn(column));
        }
        actions.append(action);
    }
    // next() returns false at the end of the rows and on an error alike; stepError tells the two
    // apart.
    if (!stepError.isNull()) {
        setMigrationFailure(error, select, stepError.message());
        return false;
    }
    // Ends the read of QBAction before its rows are updated.
    rows.reset();

    const QString insert = QStringLiteral("INSERT INTO QBParameter (\"ID\", \"class\", \"string\") VALUES (:ID, :class, :string)");
    QString update = QStringLiteral("UPDATE QBAction SET \"parameter2\" = :parameter2");
    // One arg() call fills both %1 marks. For movedParameters 1 the statement sets parameter2 and
    // parameter3 and leaves the later columns alone.
    for (int n = 3; n < 3 + movedParameters; ++n)
        update += QStringLiteral(", \"parameter%1\" = :parameter%1").arg(n);
    update += QStringLiteral(" WHERE \"sqlID\" = :sqlID");

    for (const ActionRow& action : std::as_const(actions)) {
        // Each action gets a parameter row of its own, inserted before the update that refers to
        // its ID.
        const QString parameterID = QB::uniqueID();
        QBDatabaseQueryPtr insertQuery = prepareQuery(insert, &stepError);
        if (insertQuery) {
            insertQuery->setString(parameterID, QStringLiteral("ID"));
            insertQuery->setString(QStringLiteral("QBStringParameter"), QStringLiteral("class"));
            insertQuery->setString(newParameterText, QStringLiteral("string"));
        }
        if (!insertQuery || !executeUpdate(insertQuery, &stepError)) {
            setMigrationFailure(error, insert, stepError.message());
            return false;
        }
        QBDatabaseQueryPtr updateQuery = prepareQuery(update, &stepError);
        if (updateQuery) {
            updateQuery->setString(parameterID, QStringLiteral("parameter2"));
            for (int k = 0; k < movedParameters; ++k)
                updateQuery->setString(action.parameters.value(k), QStringLiteral("parameter%1").arg(k + 3));
            updateQuery->setInt64(action.sqlID, QStringLiteral("sqlID"));
        }
        if (!updateQuery || !executeUpdate(updateQuery, &stepError)) {
            setMigrationFailure(error, update, stepError.message());
            return false;
        }
    }
    return true;
}

const QBClass& ZVDatabaseManager::rootObjectClass() const
{
    return ZVLibrary::staticClass();
}

void ZVDatabaseManager::addInitialData()
{
    QBDatabaseManager::addInitialData();
    ZVInitialData::addInitialData(*this);
}

void ZVDatabaseManager::addSampleData()
{
    QBDatabaseManager::addSampleData();
    ZVInitialData::addSampleData(*this);
}

bool ZVDatabaseManager::loadData(QBError* error)
{
    if (!QBDatabaseManager::loadData(error))
        return false;
    ZVLibrary* root = library();
    if (!root) {
        QBError::set(error, QBDatabaseErrorDomain, 1,
                     QStringLiteral("No library in database at URL : %1").arg(URL().toString()));
        return false;
    }
    // Needed before the balances and the usage counts, which both read the library's contents.
    root->loadCollections();
    // Never for copies, the other side of a synchronization or a read-only view.
    if (document() && !isReadOnly()) {
        if (isOnWorker())
            computeLeafBalances(*root);
        const QVariantMap properties = ZVDocumentUsage::properties(*this);
        const QVariant documentID = root->ID();
        // The lambda carries copied values and touches no document object, so it does not matter
        // whether the document is still open when it runs. Being queued, it waits for the event
        // loop even if the load itself ran on the main thread.
        QMetaObject::invokeMethod(
            QCoreApplication::instance(), [properties, documentID] { report(DocumentUsageEvent, properties, documentID); },
            Qt::QueuedConnection);
    }
    return true;
}

void ZVDatabaseManager::dataDidLoad()
{
    QBDatabaseManager::dataDidLoad();
    ZVLibrary* root = library();
    if (!root || !document() || isReadOnly())
        return;
    root->computeScheduledTransactions();
    root->computeRemainingTransactions();
    // Loops over a list of its own, so a change to the library's currencies during an update does
    // not disturb the iteration.
    for (ZVCurrency* currency : QList<ZVCurrency*>(root->currencies()))
        currency->updateChangeRate();
    // The features come last, when the scheduled and remaining transactions have been computed and
    // each currency has been asked to update its rate.
    root->forEachFeature([](ZVLibraryFeature& part) { part.documentDidLoad(); });
}

ZVLibrary* ZVDatabaseManager::library() const
{
    return ZVLibrary::libraryOf(this);
}
