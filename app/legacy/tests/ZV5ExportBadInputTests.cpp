/*
 * Sends ZV5DocumentExporter to targets it has to refuse and to one it has to replace. For a
 * refusal, digests of the whole temporary folder before and after the export must be equal, so
 * neither a damaged target nor a leftover temporary file can go unnoticed. For the replacement,
 * the new package is opened with ZV5DocumentImporter, and the folder must hold nothing else.
 */
#include "legacy/ZV5DocumentExporter.h"
#include "legacy/ZV5DocumentImporter.h"

#include "accounts/ZVAccount.h"
#include "accounts/ZVAccountType.h"

#include "ZVModelTestSupport.h"
#include "ZVTestEnvironment.h"

#include <QCryptographicHash>
#include <QDirIterator>

#include <unistd.h>

namespace {

// Every file below the folder with a digest of its bytes.
QMap<QString, QByteArray> contentsOf(const QString& folder)
{
    // Folders are listed too. Opening one as a file fails, so it gets an empty digest, and even an
    // empty folder left behind changes the result.
    QMap<QString, QByteArray> result;
    QDirIterator it(folder, QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        QFile file(path);
        result.insert(path, file.open(QIODevice::ReadOnly) ? QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha256) : QByteArray());
    }
    return result;
}

} // namespace

// Each test exports a document with one checking account into its own temporary folder.
class ZV5ExportBadInputTests : public ZVModelTest {
protected:
    void SetUp() override
    {
        ZVModelTest::SetUp();
        ZVAccount* account = addAccount(QStringLiteral("Checking"));
        account->setType(ZVAccountType::checkingAccount());
    }

    // Page count 0, the default, sets no limit; a small positive value makes saving fail as a full
    // disk would.
    bool exportTo(const QString& path, QBError* error, qint64 maximumPageCount = 0)
    {
        ZV5DocumentExporter exporter(manager.get());
        exporter.setMaximumPageCount(maximumPageCount);
        return exporter.exportManagedObjectContextAtURL(QUrl::fromLocalFile(path), error);
    }

    ZVTestEnvironment::ScopedTimeZone zone{QByteArray("UTC")};
    QTemporaryDir place;
};

TEST_F(ZV5ExportBadInputTests, aFailedExportNamesThePathAndLeavesNothingBehind)
{
    struct Case {
        const char* name;
        // Sets up the obstacle and returns the path to export to. It runs inside the loop, after
        // the permission check, so a skipped case leaves no trace.
        std::function<QString()> prepare; // the target
        qint64 maximumPageCount = 0;
        bool needsPermissions = false;
    };
    // The locked folder can be read and entered but not written. The last case first exports
    // normally and then again with at most 3 pages, too few for the store, so the failure comes
    // while saving and the earlier package must survive it.
    const QList<Case> cases = {
        {"a folder that is not writable", [&] {
             QDir(place.path()).mkdir(QStringLiteral("locked"));
             QFile::setPermissions(place.filePath(QStringLiteral("locked")), QFileDevice::ReadOwner | QFileDevice::ExeOwner);
             return place.filePath(QStringLiteral("locked/Old.zelvadb"));
         }, 0, true},
        {"a target that is a plain file", [&] {
             QFile file(place.filePath(QStringLiteral("Plain.zelvadb")));
             EXPECT_TRUE(file.open(QIODevice::WriteOnly));
             file.write("not a package");
             return file.fileName();
         }},
        {"a missing parent folder", [&] { return place.filePath(QStringLiteral("missing/Old.zelvadb")); }},
        {"a folder of other files at the target", [&] {
             const QString folder = place.filePath(QStringLiteral("Photos.zelvadb"));
             QDir().mkpath(folder);
             QFile photo(folder + QStringLiteral("/holiday.jpg"));
             EXPECT_TRUE(photo.open(QIODevice::WriteOnly));
             photo.write("not to be replaced");
             return folder;
         }},
        {"a full disk while saving, over an existing package", [&] {
             const QString old = place.filePath(QStringLiteral("Kept.zelvadb"));
             EXPECT_TRUE(exportTo(old, nullptr));
             return old;
         }, 3},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        if (test.needsPermissions && geteuid() == 0) {
            // The superuser writes through permissions: nothing to refuse here.
            continue;
        }
        const QString target = test.prepare();
        // Taken after prepare(), whose own files belong to the expected state. It covers the whole
        // folder, including what earlier cases left there.
        const QMap<QString, QByteArray> before = contentsOf(place.path());
        QBError error;
        EXPECT_FALSE(exportTo(target, &error, test.maximumPageCount));
        EXPECT_EQ(error.domain(), ZV5ExportErrorDomain);
        EXPECT_TRUE(error.message().contains(QDir::toNativeSeparators(target))) << error.message().toStdString();
        EXPECT_EQ(contentsOf(place.path()), before);
    }
    // Gives the owner write access back so that QTemporaryDir can clear the folder. If the case
    // was skipped, the folder does not exist and the call merely returns false.
    QFile::setPermissions(place.filePath(QStringLiteral("locked")), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
}

TEST_F(ZV5ExportBadInputTests, anExistingPackageIsReplacedWhole)
{
    const QString target = place.filePath(QStringLiteral("Old.zelvadb"));
    // The target has the layout of a package, unlike the folder with a photo in the test above, so
    // here replacing is allowed although the store inside is not a database.
    QDir().mkpath(target + QStringLiteral("/StoreContent"));
    QFile stray(target + QStringLiteral("/StoreContent/persistentStore"));
    ASSERT_TRUE(stray.open(QIODevice::WriteOnly));
    stray.write("another document");
    // Closing flushes the buffered text, so the old content is on disk before the export starts.
    stray.close();
    QBError error;
    ASSERT_TRUE(exportTo(target, &error)) << error.message().toStdString();
    // The old text could not be opened as a store, so a context with one library proves that the
    // new file took its place.
    const auto context = ZV5DocumentImporter::managedObjectContextAtURL(QUrl::fromLocalFile(target), &error);
    ASSERT_TRUE(context) << error.message().toStdString();
    EXPECT_EQ(context->fetch(QStringLiteral("Library")).size(), 1);
    // Only the package is left in the folder: no temporary or previous copy.
    EXPECT_EQ(QDir(place.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), QStringList{QStringLiteral("Old.zelvadb")});
}
