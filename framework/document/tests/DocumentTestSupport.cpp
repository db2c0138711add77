/*
 * Gives the document tests their two stored classes, a manager that loads named items, and helpers
 * that read a file or wait for a save. The class definitions tie each table's name column to the
 * getter and setter of its class. A process-wide environment renames the application before the
 * first test and removes the support folder after the last.
 */
#include "DocumentTestSupport.h"

#include "store/QBStoredClassBuilder.h"

#include "foundation/QBFileManagerExtensions.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// Each test process gets its own data folder, so that parallel runs never
// see each other's working copies, versions and records.
class PrivateDataFolder : public ::testing::Environment {
public:
    void SetUp() override {
        // The process number in the name is what differs between test programs running at the same
        // time.
        QCoreApplication::setApplicationName(QStringLiteral("ZelvanoTests-%1").arg(QCoreApplication::applicationPid()));
    }
    void TearDown() override { QDir(QBFileManager::supportDirectory().toLocalFile()).removeRecursively(); }
};

// Registered during static initialisation, before the tests run; GoogleTest takes ownership of the
// environment and deletes it.
[[maybe_unused]] ::testing::Environment* const privateDataFolder = ::testing::AddGlobalTestEnvironment(new PrivateDataFolder);

} // namespace

QB_DEFINE_STORED_CLASS(DocumentTestRoot, QBDatabaseObject, [](QBStoredClassBuilder<DocumentTestRoot>& c) {
    c.table(QStringLiteral("DocumentTestRoot"));
    c.flags(QBStoredClassFlag::Stored);
    c.field({QStringLiteral("name"), QBColumnEncoding::String}, &DocumentTestRoot::name, &DocumentTestRoot::setName);
    c.creatable();
})

QB_DEFINE_STORED_CLASS(DocumentTestItem, QBDatabaseObject, [](QBStoredClassBuilder<DocumentTestItem>& c) {
    c.table(QStringLiteral("DocumentTestItem"));
    c.flags(QBStoredClassFlag::Stored);
    c.field({QStringLiteral("name"), QBColumnEncoding::String}, &DocumentTestItem::name, &DocumentTestItem::setName);
    c.creatable();
})

QString DocumentTestManager::createStatementsFile() const {
    return QStringLiteral(ZV_TEST_DATA_DIR "/DocumentTestSchema.sql");
}

bool DocumentTestManager::loadData(QBError* error) {
    if (!QBDatabaseManager::loadData(error))
        return false;
    auto rows = executeQuery(prepareQuery(QStringLiteral("SELECT * FROM DocumentTestItem ORDER BY sqlID"), error), error);
    if (!rows)
        return false;
    // next() returns false both after the last row and on an error, so this local value tells the
    // two apart even when the caller passed no error pointer.
    QBError failure;
    while (rows->next(&failure))
        QBDatabaseObject::createFromRow<DocumentTestItem>(this, *rows);
    if (error && !failure.isNull())
        *error = failure;
    return failure.isNull();
}

QStringList DocumentTestManager::itemNames() const {
    QStringList names;
    for (DocumentTestItem* item : objectsOfClass<DocumentTestItem>())
        names.append(item->name());
    // Sorted by name, so tests can compare the list without depending on the order in which the
    // manager holds its objects.
    names.sort();
    return names;
}

DocumentTestItem* DocumentTestManager::addItem(const QString& name) {
    auto* item = QBDatabaseObject::create<DocumentTestItem>(this);
    item->setName(name);
    return item;
}

QByteArray fileBytes(const QString& path) {
    QFile file(path);
    // A file that cannot be opened gives empty bytes, the same result as an empty file.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QBError saveAndWait(QBDocument& document, const QUrl& url, QBDocument::SaveOperation operation) {
    bool done = false;
    QBError result;
    document.saveToURL(url, operation, [&](const QBError& error) {
        result = error;
        done = true;
    });
    QTest::qWaitFor([&] { return done; }, 10000);
    return result;
}
