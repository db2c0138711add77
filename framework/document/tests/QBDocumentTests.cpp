/*
 * Tests the life of a document against real files: loading into a private working copy, saving
 * back, undo and the edited marker, autosave, conflicts with other programs, closing, and the
 * purge of old copies. The fixture gives each test a temporary folder; savedDocument fills a file
 * in it and open reads one back, so what a save wrote can be checked through a second document.
 * Saves finish asynchronously, so tests wait for a completion or hold the saving thread to act in
 * the middle of one. Some failures are provoked through the system itself, with folder permissions
 * and a file size limit, and a counting SQLite layer shows which files are flushed.
 */
#include "DocumentTestSupport.h"

#include "document/QBDocumentController.h"
#include "document/QBDocumentRecovery.h"
#include "document/QBDocumentWorkingCopy.h"
#include "foundation/QBClock.h"
#include "platform/QBUndoManager.h"
#include "platform/QBUserDefaults.h"
#include "store/QBDatabaseOperation.h"
#include "store/QBDocumentSynchronizationHandler.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QTimeZone>
#include <QLockFile>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <map>
#include <mutex>
#include <optional>
#include <string>

#include <sqlite3.h>

#include <linux/capability.h>
#include <csignal>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace {

// As root, permissions bind only without the override capabilities; threads
// made afterwards inherit the setting.
bool setPermissionOverride(bool enabled) {
    // Version 3 of the interface spreads the capability bits over two 32-bit structs, and pid 0
    // means the calling thread.
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct data[2]{};
    if (syscall(SYS_capget, &header, data) != 0)
        return false;
    for (int capability : {CAP_DAC_OVERRIDE, CAP_DAC_READ_SEARCH}) {
        // Dividing by 32 gives the struct and the remainder gives the bit: CAP_DAC_READ_SEARCH is
        // 2, so it is bit 2 of data[0]. Just the effective set changes. The permitted set is
        // written back as it was read, which lets a later call raise the bits again.
        if (enabled)
            data[capability / 32].effective |= 1u << (capability % 32);
        else
            data[capability / 32].effective &= ~(1u << (capability % 32));
    }
    return syscall(SYS_capset, &header, data) == 0;
}

QStringList workingCopies() {
    // The names come back sorted, so lists taken before and after a step can be compared directly.
    return QDir(QBDocumentWorkingCopy::supportDirectory()).entryList({QStringLiteral("*.zdb")}, QDir::Files);
}

// One undo step, closed as the event loop would close it.
void edit(const std::function<void()>& change) {
    change();
    QCoreApplication::processEvents();
}

// While one lives, the files SQLite opens go through a VFS that counts, per file, the
// syncs asked of them (the save runs on the saving thread). The VFS itself stays
// registered for good: a connection opened meanwhile keeps using it after.
class SyncCounter {
public:
    SyncCounter() {
        // Built once per process, since SQLite keeps a pointer to the structure. It starts as a
        // copy of the default VFS, so the entries not replaced here stay those of the base.
        std::call_once(installed(), [] {
            sqlite3_vfs* base = sqlite3_vfs_find(nullptr);
            static sqlite3_vfs vfs = *base;
            vfs.zName = "syncCounting";
            // SQLite allocates szOsFile bytes for each open file. This asks for room for our File
            // and, right behind it, for the base VFS's own file object.
            vfs.szOsFile = int(sizeof(File)) + base->szOsFile;
            // The way back to the base VFS, used by openFile and by the destructor.
            vfs.pAppData = base;
            vfs.xOpen = &openFile;
            counting() = &vfs;
        });
        // The 1 makes it the default, so connections opened from here on without naming a VFS are
        // counted. For a later counter, registering the same structure again just makes it the
        // default once more.
        sqlite3_vfs_register(counting(), 1);
    }
    ~SyncCounter() {
        // Registering the base again moves the default back to it. The counts are cleared so that
        // the next counter does not start with old ones.
        sqlite3_vfs_register(static_cast<sqlite3_vfs*>(counting()->pAppData), 1);
        std::lock_guard<std::mutex> lock(mutex());
        counts().clear();
    }
    // The syncs of the database file at the path and of its journal.
    static int syncsOf(const QString& path) {
        std::lock_guard<std::mutex> lock(mutex());
        const std::string name = path.toStdString();
        int syncs = 0;
        // A prefix match takes in the journal, whose name is the database path with a suffix: 1
        // sync of x.zdb and 2 of x.zdb-journal give 3.
        for (const auto& [file, count] : counts())
            if (file.rfind(name, 0) == 0)
                syncs += count;
        return syncs;
    }

private:
    struct File {
        // Has to come first: SQLite holds a pointer to this member, and the callbacks cast it back
        // to the whole File.
        sqlite3_file base;
        sqlite3_file* real;
        // Not a copy. SQLite keeps the name valid until the file is closed, and passes null for a
        // temporary file.
        const char* name;
    };
    // The shared state sits in function-local statics, made on first use and kept to the end of
    // the process, because the VFS can still be called after a counter is gone.
    static std::once_flag& installed() { static std::once_flag flag; return flag; }
    static sqlite3_vfs*& counting() { static sqlite3_vfs* vfs = nullptr; return vfs; }
    static std::mutex& mutex() { static std::mutex m; return m; }
    static std::map<std::string, int>& counts() { static std::map<std::string, int> c; return c; }
    static sqlite3_file* real(sqlite3_file* file) { return reinterpret_cast<File*>(file)->real; }

    static int openFile(sqlite3_vfs* vfs, sqlite3_filename name, sqlite3_file* file, int flags, int* outFlags) {
        auto* base = static_cast<sqlite3_vfs*>(vfs->pAppData);
        auto* counted = reinterpret_cast<File*>(file);
        // The base's file object begins right behind ours, in the extra space that szOsFile asked
        // for.
        counted->real = reinterpret_cast<sqlite3_file*>(counted + 1);
        counted->name = name;
        const int result = base->xOpen(base, name, counted->real, flags, outFlags);
        // SQLite calls xClose on a file whose pMethods is set, even if the open failed. So our
        // table is set just when the base has set its own; a null here tells SQLite that there is
        // nothing to close.
        counted->base.pMethods = counted->real->pMethods ? &methods : nullptr;
        return result;
    }
    // Counts the call and then passes it on, so files are still flushed as usual. A file without a
    // name is flushed but not counted. The lock ends with the inner block and is not held during
    // the real sync, which can be slow.
    static int sync(sqlite3_file* file, int flags) {
        if (const char* name = reinterpret_cast<File*>(file)->name) {
            std::lock_guard<std::mutex> lock(mutex());
            ++counts()[name];
        }
        return real(file)->pMethods->xSync(real(file), flags);
    }
    // The entries follow the order in which sqlite3_io_methods declares them. Version 3 tells
    // SQLite that the shared-memory and fetch calls are present, so they are forwarded too, and
    // the base's files must offer them. Apart from sync, an entry does nothing but pass its call
    // to the real file.
    static inline const sqlite3_io_methods methods = {
        3,
        [](sqlite3_file* f) { return real(f)->pMethods->xClose(real(f)); },
        [](sqlite3_file* f, void* b, int n, sqlite3_int64 o) { return real(f)->pMethods->xRead(real(f), b, n, o); },
        [](sqlite3_file* f, const void* b, int n, sqlite3_int64 o) { return real(f)->pMethods->xWrite(real(f), b, n, o); },
        [](sqlite3_file* f, sqlite3_int64 n) { return real(f)->pMethods->xTruncate(real(f), n); },
        &sync,
        [](sqlite3_file* f, sqlite3_int64* n) { return real(f)->pMethods->xFileSize(real(f), n); },
        [](sqlite3_file* f, int l) { return real(f)->pMethods->xLock(real(f), l); },
        [](sqlite3_file* f, int l) { return real(f)->pMethods->xUnlock(real(f), l); },
        [](sqlite3_file* f, int* r) { return real(f)->pMethods->xCheckReservedLock(real(f), r); },
        [](sqlite3_file* f, int o, void* a) { return real(f)->pMethods->xFileControl(real(f), o, a); },
        [](sqlite3_file* f) { return real(f)->pMethods->xSectorSize(real(f)); },
        [](sqlite3_file* f) { return real(f)->pMethods->xDeviceCharacteristics(real(f)); },
        [](sqlite3_file* f, int r, int s, int e, void volatile** p) { return real(f)->pMethods->xShmMap(real(f), r, s, e, p); },
        [](sqlite3_file* f, int o, int n, int l) { return real(f)->pMethods->xShmLock(real(f), o, n, l); },
        [](sqlite3_file* f) { real(f)->pMethods->xShmBarrier(real(f)); },
        [](sqlite3_file* f, int d) { return real(f)->pMethods->xShmUnmap(real(f), d); },
        [](sqlite3_file* f, sqlite3_int64 o, int n, void** p) { return real(f)->pMethods->xFetch(real(f), o, n, p); },
        [](sqlite3_file* f, sqlite3_int64 o, void* p) { return real(f)->pMethods->xUnfetch(real(f), o, p); },
    };
};

class QBDocumentTest : public ::testing::Test {
protected:
    QUrl url(const QString& name) const { return QUrl::fromLocalFile(dir.filePath(name)); }

    // A saved document holding the named items, closed again.
    QUrl savedDocument(const QString& name, const QStringList& items) {
        // Lives to the end of this method, so its working copy is gone again by the time the
        // caller goes on.
        TestDocument document;
        // EXPECT and not ASSERT, because a fatal assertion returns without a value and does not
        // compile in a method that returns one.
        EXPECT_TRUE(document.initializeUntitled(nullptr));
        for (const QString& item : items)
            document.manager()->addItem(item);
        EXPECT_TRUE(saveAndWait(document, url(name), QBDocument::SaveOperation::SaveAs).isNull());
        return url(name);
    }

    std::unique_ptr<TestDocument> open(const QUrl& file) {
        auto document = std::make_unique<TestDocument>();
        QBError error;
        // A failed read is recorded with its message, but the document is returned all the same,
        // so the caller goes on with it.
        EXPECT_TRUE(document->readFromURL(file, &error)) << error.message().toStdString();
        return document;
    }

    // Removed with the fixture, so the files of one test are not seen by the next.
    QTemporaryDir dir;
};

TEST_F(QBDocumentTest, SavesThroughAWorkingCopyAndOpensAgain) {
    const QUrl file = savedDocument(QStringLiteral("a.zdb"), {QStringLiteral("rent"), QStringLiteral("food")});
    auto document = open(file);
    // The names are sorted, not in the order of adding: rent went in first.
    EXPECT_EQ(document->manager()->itemNames(), (QStringList{QStringLiteral("food"), QStringLiteral("rent")}));
    EXPECT_EQ(document->fileURL(), file);
    EXPECT_FALSE(document->isDocumentEdited());

    const QString copy = document->databaseManager()->URL().toLocalFile();
    EXPECT_NE(copy, file.toLocalFile());
    EXPECT_EQ(QFileInfo(copy).absolutePath(), QFileInfo(QBDocumentWorkingCopy::supportDirectory()).absoluteFilePath());
    // 36 characters of name and 4 for the suffix .zdb.
    EXPECT_EQ(QFileInfo(copy).fileName().size(), 36 + 4);
    // 0x0077 covers the permission bits of group and others, so neither may have any access to the
    // copy. The directory is held to the same rule on the next line.
    EXPECT_EQ(QFileInfo(copy).permissions() & 0x0077, QFileDevice::Permissions());
    EXPECT_EQ(QFileInfo(QBDocumentWorkingCopy::supportDirectory()).permissions() & 0x0077, QFileDevice::Permissions());
    EXPECT_TRUE(QFileInfo::exists(QBDocumentWorkingCopy::lockPath(copy)));
}

TEST_F(QBDocumentTest, EveryLoadIsANewWorkingCopyAndTheOldOneGoes) {
    auto document = open(savedDocument(QStringLiteral("a.zdb"), {QStringLiteral("rent")}));
    const QString first = document->databaseManager()->URL().toLocalFile();
    // Reverting loads the file anew and so takes a fresh working copy. The first one has to vanish
    // together with its lock and its recovery record.
    ASSERT_TRUE(document->revertDocumentToSaved(nullptr));
    const QString second = document->databaseManager()->URL().toLocalFile();
    EXPECT_NE(first, second);
    EXPECT_FALSE(QFileInfo::exists(first));
    EXPECT_FALSE(QFileInfo::exists(QBDocumentWorkingCopy::lockPath(first)));
    EXPECT_FALSE(QFileInfo::exists(QBDocumentRecovery::recordPath(first)));
    // Destroying the document has to clear away the second copy as well.
    document.reset();
    EXPECT_FALSE(QFileInfo::exists(second));
    EXPECT_FALSE(QFileInfo::exists(QBDocumentRecovery::recordPath(second)));
}

TEST_F(QBDocumentTest, TheEditedMarkerFollowsUndo) {
    auto document = open(savedDocument(QStringLiteral("a.zdb"), {}));
    QBUndoManager* undo = document->undoManager();
    ASSERT_NE(undo, nullptr);
    edit([&] { document->manager()->addItem(QStringLiteral("one")); });
    EXPECT_TRUE(document->isDocumentEdited());
    undo->undo();
    EXPECT_FALSE(document->isDocumentEdited());
    undo->redo();
    EXPECT_TRUE(document->isDocumentEdited());

    // Saving moves the clean point: from here on the state with the item is the unedited one, and
    // undoing the item counts as a change.
    ASSERT_TRUE(saveAndWait(*document, document->fileURL(), QBDocument::SaveOperation::Save).isNull());
    EXPECT_FALSE(document->isDocumentEdited());
    undo->undo();
    EXPECT_TRUE(document->isDocumentEdited());
    undo->redo();
    EXPECT_FALSE(document->isDocumentEdited());

    // Undoing past the save and changing something else: the saved state is gone.
    undo->undo();
    // This new step drops the redo step that led back to the saved state. The undo after it
    // returns to the empty document, which is no longer what the file holds, so the document stays
    // edited.
    edit([&] { document->manager()->addItem(QStringLiteral("two")); });
    undo->undo();
    EXPECT_TRUE(document->isDocumentEdited());
}

TEST_F(QBDocumentTest, BadFilesFailClearlyAndLeaveDocumentAndFileUntouched) {
    const QUrl good = savedDocument(QStringLiteral("good.zdb"), {QStringLiteral("kept")});
    const QByteArray valid = fileBytes(good.toLocalFile());
    auto write = [&](const QString& name, const QByteArray& bytes) {
        QFile file(dir.filePath(name));
        file.open(QIODevice::WriteOnly);
        file.write(bytes);
        return url(name);
    };
    QDir(dir.path()).mkdir(QStringLiteral("folder.zdb"));
    // A code of 0 means that the exact code is not checked, just that there is an error with a
    // message. The truncated and the damaged file keep the start of a valid one, so SQLite's
    // 100-byte header is intact and the damage lies behind it.
    const struct {
        const char* label;
        QUrl file;
        int code;
    } cases[] = {
        {"missing", url(QStringLiteral("gone.zdb")), QBDocumentErrorNoFile},
        {"folder", url(QStringLiteral("folder.zdb")), QBDocumentErrorNotADocument},
        {"zero bytes", write(QStringLiteral("empty.zdb"), {}), QBDocumentErrorNotADocument},
        {"not SQLite", write(QStringLiteral("text.zdb"), QByteArray(4096, 'x')), QBDocumentErrorNotADocument},
        {"truncated", write(QStringLiteral("cut.zdb"), valid.left(valid.size() / 2)), 0},
        {"damaged pages", write(QStringLiteral("bad.zdb"), valid.left(100) + QByteArray(valid.size() - 100, '\x5a')), 0},
    };
    auto document = open(good);
    const QString copy = document->databaseManager()->URL().toLocalFile();
    const QStringList copiesBefore = workingCopies();
    // One document goes through all the cases, so a refusal must also leave it fit for the next
    // one.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        const QByteArray before = fileBytes(c.file.toLocalFile());
        QBError error;
        EXPECT_FALSE(document->revertToContentsOfURL(c.file, &error));
        EXPECT_FALSE(error.message().isEmpty());
        if (c.code)
            EXPECT_EQ(error.code(), c.code);
        // The document keeps its manager, its data and its file.
        ASSERT_NE(document->databaseManager(), nullptr);
        EXPECT_EQ(document->databaseManager()->URL().toLocalFile(), copy);
        EXPECT_EQ(document->manager()->itemNames(), QStringList{QStringLiteral("kept")});
        EXPECT_EQ(document->fileURL(), good);
        EXPECT_EQ(fileBytes(c.file.toLocalFile()), before);
        // A refused file must not leave a half-made working copy in the directory either.
        EXPECT_EQ(workingCopies(), copiesBefore);
    }
}

TEST_F(QBDocumentTest, AFullDiskWhileWritingTheWorkingCopyLeavesNothingBehind) {
    const QUrl file = savedDocument(QStringLiteral("a.zdb"), {QStringLiteral("kept")});
    auto document = open(file);
    const QString copy = document->databaseManager()->URL().toLocalFile();
    const QStringList before = workingCopies();
    // Files may grow no further than a page: the copy's write fails as on a full disk.
    struct sigaction ignore {};
    struct sigaction previous {};
    ignore.sa_handler = SIG_IGN;
    // Writing past the limit raises SIGXFSZ, which by default ends the process. When it is
    // ignored, the write fails with an error instead, so this has to come before the limit is
    // lowered.
    sigaction(SIGXFSZ, &ignore, &previous);
    rlimit limit{};
    getrlimit(RLIMIT_FSIZE, &limit);
    // The soft limit goes down while the hard limit stays, so the old value can be set again
    // afterwards.
    const rlimit small{4096, limit.rlim_max};
    setrlimit(RLIMIT_FSIZE, &small);
    QBError error;
    const bool reverted = document->revertToContentsOfURL(file, &error);
    // Limit and signal handling hold for the whole process, so both are restored before the first
    // check. The limit goes first, so that no signal can strike while the old handling is already
    // back.
    setrlimit(RLIMIT_FSIZE, &limit);
    sigaction(SIGXFSZ, &previous, nullptr);
    EXPECT_FALSE(reverted);
    EXPECT_EQ(error.code(), QBDocumentErrorWriteFailed);
    EXPECT_EQ(workingCopies(), before);
    EXPECT_EQ(document->databaseManager()->URL().toLocalFile(), copy);
    EXPECT_EQ(document->manager()->itemNames(), QStringList{QStringLiteral("kept")});
}

TEST_F(QBDocumentTest, AFailedSaveKeepsTheEditsAndTheOldFileAndTheNextSaveWritesAll) {
    QDir(dir.path()).mkdir(QStringLiteral("folder"));
    const QUrl file = QUrl::fromLocalFile(dir.filePath(QStringLiteral("folder/a.zdb")));
    {
        // In a block of its own, so this document is closed before the file is opened again below.
        TestDocument first;
        ASSERT_TRUE(first.initializeUntitled(nullptr));
        first.manager()->addItem(QStringLiteral("old"));
        ASSERT_TRUE(saveAndWait(first, file, QBDocument::SaveOperation::SaveAs).isNull());
    }
    // Dropped before the document is opened, so that a saving thread started later lacks the
    // override too.
    ASSERT_TRUE(setPermissionOverride(false));
    auto document = open(file);
    const QByteArray before = fileBytes(file.toLocalFile());
    edit([&] { document->manager()->addItem(QStringLiteral("new")); });
    // Without write permission on the folder no file can be created or replaced in it, while the
    // document there can still be read.
    QFile::setPermissions(dir.filePath(QStringLiteral("folder")), QFile::ReadOwner | QFile::ExeOwner);

    bool finished = false;
    // saveDocument presents the error itself, which the count of presented errors below picks up.
    document->saveDocument([&](const QBError&) { finished = true; });
    QTest::qWaitFor([&] { return finished; }, 10000);
    EXPECT_EQ(document->presented.size(), 1);
    EXPECT_TRUE(document->isDocumentEdited());
    EXPECT_EQ(fileBytes(file.toLocalFile()), before);

    QFile::setPermissions(dir.filePath(QStringLiteral("folder")), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    // The edit from before the failure is still pending, so this save writes new next to old
    // without any further change.
    EXPECT_TRUE(saveAndWait(*document, file, QBDocument::SaveOperation::Save).isNull());
    EXPECT_FALSE(document->isDocumentEdited());
    ASSERT_TRUE(setPermissionOverride(true));
    EXPECT_EQ(open(file)->manager()->itemNames(), (QStringList{QStringLiteral("new"), QStringLiteral("old")}));
}

// A save into the document's own file flushes that file as it copies the working copy
// into it: the working copy's transaction does not wait for the disk first. A save that
// leaves its changes in the working copy alone (an autosave the file cannot take, a copy
// saved elsewhere, a file that could not be written) makes them reach the disk there.
TEST_F(QBDocumentTest, OnlyTheDocumentsOwnFileIsFlushedWhenASaveCopiesIntoIt) {
    QDir(dir.path()).mkdir(QStringLiteral("folder"));
    const QUrl file = QUrl::fromLocalFile(dir.filePath(QStringLiteral("folder/a.zdb")));
    {
        TestDocument first;
        ASSERT_TRUE(first.initializeUntitled(nullptr));
        ASSERT_TRUE(saveAndWait(first, file, QBDocument::SaveOperation::SaveAs).isNull());
    }
    ASSERT_TRUE(setPermissionOverride(false));
    // Has to exist before the document is opened, since a connection stays with the VFS it was
    // opened through.
    const SyncCounter counter;
    auto document = open(file);
    const QString copy = document->databaseManager()->URL().toLocalFile();
    // The count after loading is the baseline, so syncs made by the load do not matter to the
    // checks below.
    int syncs = SyncCounter::syncsOf(copy);

    edit([&] { document->manager()->addItem(QStringLiteral("saved")); });
    ASSERT_TRUE(saveAndWait(*document, file, QBDocument::SaveOperation::Save).isNull());
    EXPECT_EQ(SyncCounter::syncsOf(copy), syncs);
    // The second document has a working copy under another name, so opening it adds nothing to the
    // count for this copy.
    EXPECT_EQ(open(file)->manager()->itemNames(), QStringList{QStringLiteral("saved")});
    // Leaving out the flush lasts for that one save; afterwards the manager has to be back to
    // flushing.
    EXPECT_TRUE(document->databaseManager()->flushesSaves());

    edit([&] { document->manager()->addItem(QStringLiteral("elsewhere")); });
    ASSERT_TRUE(saveAndWait(*document, url(QStringLiteral("copy.zdb")), QBDocument::SaveOperation::SaveTo).isNull());
    // A save elsewhere does not bring the document's own file up to date, so the edit must reach
    // the disk in the working copy.
    EXPECT_GT(SyncCounter::syncsOf(copy), syncs);
    // Taken again, so that the last check cannot pass on the syncs of this save.
    syncs = SyncCounter::syncsOf(copy);

    edit([&] { document->manager()->addItem(QStringLiteral("unwritten")); });
    QFile::setPermissions(dir.filePath(QStringLiteral("folder")), QFile::ReadOwner | QFile::ExeOwner);
    EXPECT_FALSE(saveAndWait(*document, file, QBDocument::SaveOperation::Save).isNull());
    QFile::setPermissions(dir.filePath(QStringLiteral("folder")), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    ASSERT_TRUE(setPermissionOverride(true));
    EXPECT_GT(SyncCounter::syncsOf(copy), syncs);
}

TEST_F(QBDocumentTest, AFailedStatementRestoresTheObjectsOnTheMainThread) {
    auto document = open(savedDocument(QStringLiteral("a.zdb"), {}));
    DocumentTestItem* item = document->manager()->addItem(QStringLiteral("refused"));
    const QByteArray before = fileBytes(document->fileURL().toLocalFile());
    // An item with the name refused makes the save fail with code 4, and the file must stay as it
    // was.
    EXPECT_EQ(saveAndWait(*document, document->fileURL(), QBDocument::SaveOperation::Save).code(), 4);
    EXPECT_EQ(fileBytes(document->fileURL().toLocalFile()), before);
    // The same object is used again: once renamed, it has to save as if the first try had not
    // happened, and it must end up with a row ID above 0.
    item->setName(QStringLiteral("accepted"));
    EXPECT_TRUE(saveAndWait(*document, document->fileURL(), QBDocument::SaveOperation::Save).isNull());
    EXPECT_GT(item->sqlID(), 0);
    EXPECT_EQ(open(document->fileURL())->manager()->itemNames(), QStringList{QStringLiteral("accepted")});
}

TEST_F(QBDocumentTest, EditsDuringASlowedSaveAreKeptForTheNextSave) {
    auto document = open(savedDocument(QStringLiteral("a.zdb"), {}));
    DocumentTestItem* first = document->manager()->addItem(QStringLiteral("first"));
    // Keeps the first save unfinished while the edits below are made.
    document->holdSavingThread = true;
    bool done = false;
    document->saveToURL(document->fileURL(), QBDocument::SaveOperation::Save, [&](const QBError& error) {
        EXPECT_TRUE(error.isNull());
        done = true;
    });
    // The main thread is free while the saving thread runs.
    EXPECT_TRUE(document->isSaving());
    // Changes an object that the running save already includes. The new name has to reach the file
    // through the second save.
    first->setName(QStringLiteral("renamed"));
    edit([&] { document->manager()->addItem(QStringLiteral("second")); });
    // A second save waits its turn.
    bool secondDone = false;
    document->saveToURL(document->fileURL(), QBDocument::SaveOperation::Save, [&](const QBError&) { secondDone = true; });
    // Released after the second save was requested, so that one really had to wait for the first.
    document->holdSavingThread = false;
    QTest::qWaitFor([&] { return done && secondDone; }, 10000);
    EXPECT_GT(first->sqlID(), 0);
    EXPECT_FALSE(document->isDocumentEdited());
    EXPECT_EQ(open(document->fileURL())->manager()->itemNames(),
              (QStringList{QStringLiteral("renamed"), QStringLiteral("second")}));
}

TEST_F(QBDocumentTest, AFileChangedOnDiskIsNotOverwrittenWithoutAsking) {
    const QUrl file = savedDocument(QStringLiteral("a.zdb"), {QStringLiteral("mine")});
    auto document = open(file);
    edit([&] { document->manager()->addItem(QStringLiteral("edit")); });
    // Another program replaces the file.
    const QUrl other = savedDocument(QStringLiteral("b.zdb"), {QStringLiteral("theirs")});
    // QFile::copy does not overwrite an existing file, so the old one is removed first.
    QFile::remove(file.toLocalFile());
    QFile::copy(other.toLocalFile(), file.toLocalFile());
    const QByteArray theirs = fileBytes(file.toLocalFile());

    // An autosave keeps the edits in the working copy only.
    EXPECT_TRUE(saveAndWait(*document, file, QBDocument::SaveOperation::Autosave).isNull());
    EXPECT_EQ(document->conflictQuestions, 0);
    EXPECT_EQ(fileBytes(file.toLocalFile()), theirs);
    EXPECT_TRUE(document->isDocumentEdited());

    document->conflictAnswer = QBDocument::ConflictChoice::Cancel;
    // The first question: cancelling ends the save with an error code of its own and leaves the
    // other program's file in place.
    EXPECT_EQ(saveAndWait(*document, file, QBDocument::SaveOperation::Save).code(), QBDocumentErrorCancelled);
    EXPECT_EQ(fileBytes(file.toLocalFile()), theirs);

    document->conflictAnswer = QBDocument::ConflictChoice::Overwrite;
    EXPECT_TRUE(saveAndWait(*document, file, QBDocument::SaveOperation::Save).isNull());
    // One question for the cancelled save and one for the overwriting one; the autosave asked
    // none.
    EXPECT_EQ(document->conflictQuestions, 2);
    EXPECT_EQ(open(file)->manager()->itemNames(), (QStringList{QStringLiteral("edit"), QStringLiteral("mine")}));

    // Revert takes the other program's file.
    QFile::remove(file.toLocalFile());
    QFile::copy(other.toLocalFile(), file.toLocalFile());
    edit([&] { document->manager()->addItem(QStringLiteral("later")); });
    document->conflictAnswer = QBDocument::ConflictChoice::Revert;
    saveAndWait(*document, file, QBDocument::SaveOperation::Save);
    // What counts is the state after the revert: the item named later is gone and the document is
    // unedited again.
    EXPECT_EQ(document->manager()->itemNames(), QStringList{QStringLiteral("theirs")});
    EXPECT_FALSE(document->isDocumentEdited());
}

TEST_F(QBDocumentTest, AnUntitledDocumentAutosavesIntoItsWorkingCopyOnly) {
    TestDocument document;
    ASSERT_TRUE(document.initializeUntitled(nullptr));
    edit([&] { document.manager()->addItem(QStringLiteral("draft")); });
    // An empty URL goes with a document that has no file yet. Success here still leaves it edited,
    // and nothing may appear in the test's folder.
    EXPECT_TRUE(saveAndWait(document, QUrl(), QBDocument::SaveOperation::Autosave).isNull());
    EXPECT_TRUE(document.fileURL().isEmpty());
    EXPECT_TRUE(document.isDocumentEdited());
    EXPECT_TRUE(QDir(dir.path()).isEmpty());
}

TEST_F(QBDocumentTest, AutosaveFollowsTheFirstUnsavedChange) {
    auto document = open(savedDocument(QStringLiteral("a.zdb"), {}));
    // A delay of 50 ms keeps the waits short. The second edit below checks that the delay starts
    // again once an autosave has gone through.
    document->setAutosaveDelay(50);
    edit([&] { document->manager()->addItem(QStringLiteral("one")); });
    EXPECT_TRUE(QTest::qWaitFor([&] { return !document->isDocumentEdited(); }, 5000));
    edit([&] { document->manager()->addItem(QStringLiteral("two")); });
    EXPECT_TRUE(QTest::qWaitFor([&] { return !document->isDocumentEdited(); }, 5000));
    EXPECT_EQ(open(document->fileURL())->manager()->itemNames(), (QStringList{QStringLiteral("one"), QStringLiteral("two")}));
}

TEST_F(QBDocumentTest, ClosingAsksOnlyForAnEditedUntitledDocument) {
    const struct {
        QBDocument::CloseChoice answer;
        bool closes;
        bool saved;
    } cases[] = {
        {QBDocument::CloseChoice::Cancel, false, false},
        {QBDocument::CloseChoice::DontSave, true, false},
        {QBDocument::CloseChoice::Save, true, true},
    };
    for (const auto& c : cases) {
        TestDocument document;
        ASSERT_TRUE(document.initializeUntitled(nullptr));
        edit([&] { document.manager()->addItem(QStringLiteral("draft")); });
        document.closeAnswer = c.answer;
        document.saveURL = url(QStringLiteral("closed.zdb"));
        // A round starts without the file, so finding it afterwards shows that this very round
        // saved it.
        QFile::remove(document.saveURL.toLocalFile());
        // An empty optional equals neither true nor false, so a callback that never comes fails
        // the check below.
        std::optional<bool> closes;
        document.canCloseDocument([&](bool answer) { closes = answer; });
        QTest::qWaitFor([&] { return closes.has_value(); }, 10000);
        EXPECT_EQ(document.closeQuestions, 1);
        EXPECT_EQ(closes, c.closes);
        EXPECT_EQ(QFileInfo::exists(document.saveURL.toLocalFile()), c.saved);
    }

    // A document with a file saves in place without asking.
    auto document = open(savedDocument(QStringLiteral("a.zdb"), {}));
    edit([&] { document->manager()->addItem(QStringLiteral("kept")); });
    std::optional<bool> closes;
    document->canCloseDocument([&](bool answer) { closes = answer; });
    QTest::qWaitFor([&] { return closes.has_value(); }, 10000);
    EXPECT_EQ(closes, true);
    // The default answer plays no part here: the save in place has to happen without the question
    // being put.
    EXPECT_EQ(document->closeQuestions, 0);
    EXPECT_EQ(open(document->fileURL())->manager()->itemNames(), QStringList{QStringLiteral("kept")});
}

TEST_F(QBDocumentTest, NewOpenDuplicateAndQuitThroughTheController) {
    QTemporaryDir settings;
    QBUserDefaults defaults(settings.filePath(QStringLiteral("settings.ini")));
    QBDocumentController controller(&defaults);
    controller.setDocumentFactory([] { return std::make_unique<TestDocument>(); });

    auto* untitled = static_cast<TestDocument*>(controller.openUntitledDocumentAndDisplay(false, nullptr));
    ASSERT_NE(untitled, nullptr);
    untitled->manager()->addItem(QStringLiteral("first"));
    QBError error;
    auto* copy = static_cast<TestDocument*>(controller.duplicateDocument(untitled, false, &error));
    ASSERT_NE(copy, nullptr) << error.message().toStdString();
    EXPECT_EQ(copy->manager()->itemNames(), QStringList{QStringLiteral("first")});
    // The duplicate is a document in its own right, with the same items but another root ID, and
    // it counts as edited from the start.
    EXPECT_NE(copy->databaseManager()->rootObject()->ID(), untitled->databaseManager()->rootObject()->ID());
    EXPECT_TRUE(copy->isDocumentEdited());

    copy->saveURL = url(QStringLiteral("copy.zdb"));
    copy->closeAnswer = QBDocument::CloseChoice::Save;
    // One cancel stops the quit as a whole: both documents must still be open afterwards, although
    // the copy's answer was to save.
    untitled->closeAnswer = QBDocument::CloseChoice::Cancel;
    edit([&] { untitled->manager()->addItem(QStringLiteral("second")); });
    std::optional<bool> quits;
    controller.closeAllDocuments([&](bool all) { quits = all; });
    QTest::qWaitFor([&] { return quits.has_value(); }, 10000);
    EXPECT_EQ(quits, false);
    EXPECT_EQ(controller.documents().size(), 2);

    untitled->closeAnswer = QBDocument::CloseChoice::DontSave;
    quits.reset();
    controller.closeAllDocuments([&](bool all) { quits = all; });
    QTest::qWaitFor([&] { return quits.has_value(); }, 10000);
    EXPECT_EQ(quits, true);
    // Runs deferred deletions now; they would otherwise wait for an event loop that the test does
    // not return to.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(controller.documents().isEmpty());
    // The copy got this file through its answer to save, so it leads the recent documents; the
    // other document was dropped without ever having a file.
    EXPECT_EQ(controller.recentDocumentURLs().value(0), url(QStringLiteral("copy.zdb")));

    bool opened = false;
    controller.openDocumentWithContentsOfURL(url(QStringLiteral("copy.zdb")), false, [&](QBDocument* d, bool, const QBError& e) {
        opened = d && e.isNull();
    });
    // Checked without waiting, so the callback has to run before the call to open returns.
    EXPECT_TRUE(opened);
}

// Remembers a selection across closing and opening.
class RestoringDocument : public TestDocument {
public:
    // Writing and reading use the same key; a state without that key gives an empty selection.
    QVariantMap encodeRestorableState() const override { return {{QStringLiteral("selection"), selection}}; }
    void restoreState(const QVariantMap& state) override { selection = state.value(QStringLiteral("selection")).toString(); }
    QString selection;
};

TEST_F(QBDocumentTest, RestorableStateIsKeptPerFile) {
    QTemporaryDir settings;
    QBUserDefaults defaults(settings.filePath(QStringLiteral("settings.ini")));
    QBDocumentController controller(&defaults);
    controller.setDocumentFactory([] { return std::make_unique<RestoringDocument>(); });
    const QUrl first = savedDocument(QStringLiteral("a.zdb"), {});
    const QUrl second = savedDocument(QStringLiteral("b.zdb"), {});
    auto openAndSelect = [&](const QUrl& file, const QString& selection) {
        RestoringDocument* document = nullptr;
        controller.openDocumentWithContentsOfURL(file, true, [&](QBDocument* d, bool, const QBError&) {
            document = static_cast<RestoringDocument*>(d);
        });
        // Read before it is overwritten, so the result is what the last close of this file left
        // behind. The marker text keeps a failed open apart from an empty selection.
        const QString restored = document ? document->selection : QStringLiteral("<not open>");
        if (document) {
            document->selection = selection;
            bool closed = false;
            controller.closeDocument(document, [&](bool) { closed = true; });
            QTest::qWaitFor([&] { return closed; }, 5000);
            // Carries out pending deletions before the next open, so that a selection found there
            // comes from the kept state and not from a document still alive.
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
        return restored;
    };
    EXPECT_EQ(openAndSelect(first, QStringLiteral("Checking")), QString());
    EXPECT_EQ(openAndSelect(second, QStringLiteral("Savings")), QString());
    // A call returns what the previous call for the same file set: Checking and then Cash for the
    // first file, Savings for the second. Opening the other file in between must not mix them up.
    EXPECT_EQ(openAndSelect(first, QStringLiteral("Cash")), QStringLiteral("Checking"));
    EXPECT_EQ(openAndSelect(second, QString()), QStringLiteral("Savings"));
    EXPECT_EQ(openAndSelect(first, QString()), QStringLiteral("Cash"));
}

TEST_F(QBDocumentTest, ThePurgeRemovesOldCopiesButNotThoseInUse) {
    ASSERT_TRUE(QBDocumentWorkingCopy::prepareDirectory(nullptr));
    const QString old = QBDocumentWorkingCopy::newPath(QStringLiteral("zdb"));
    const QString young = QBDocumentWorkingCopy::newPath(QStringLiteral("zdb"));
    const QString inUse = QBDocumentWorkingCopy::newPath(QStringLiteral("zdb"));
    for (const QString& path : {old, young, inUse})
        ASSERT_TRUE(QBDocumentWorkingCopy::writeBytes("x", path, nullptr));
    const QDateTime now = QDateTime::currentDateTimeUtc();
    // setFileTime needs an open file, and ReadWrite opens it without cutting its content.
    auto age = [](const QString& path, const QDateTime& when) {
        QFile file(path);
        file.open(QIODevice::ReadWrite);
        file.setFileTime(when, QFileDevice::FileModificationTime);
    };
    // A day is 86400 seconds: old is one second past it and young one second short of it. The
    // third file is about three days old, so its lock is the one thing that keeps it.
    age(old, now.addSecs(-86401));
    age(young, now.addSecs(-86399));
    age(inUse, now.addSecs(-86401 * 3));
    std::unique_ptr<QLockFile> held = QBDocumentWorkingCopy::lock(inUse);
    ASSERT_TRUE(held);

    QBDocumentWorkingCopy::purge(now);
    EXPECT_FALSE(QFileInfo::exists(old));
    EXPECT_TRUE(QFileInfo::exists(young));
    EXPECT_TRUE(QFileInfo::exists(inUse));
    // The lock is released and the files are removed by hand, since the support directory is not
    // part of the test's temporary folder.
    held.reset();
    QFile::remove(young);
    QFile::remove(inUse);
}

TEST_F(QBDocumentTest, MinutesInBackgroundRoundHalvesAway) {
    // The clock's setting is shared, so it is kept here and put back at the end of the test.
    const QBClock::Setting clock = QBClock::setting();
    const QDateTime start = QDateTime(QDate(2026, 3, 1), QTime(10, 0), Qt::UTC);
    QBClock::setFixedNow(start);
    TestDocument document;
    // Before the application has gone to the background the answer is -1, which keeps that state
    // apart from 0 minutes.
    EXPECT_EQ(document.numberOfMinutesInBackground(), -1);
    // Sent by hand in place of a real switch to another program. The document takes the current
    // time as the start, so it has to exist and the clock has to be fixed before this.
    emit qGuiApp->applicationStateChanged(Qt::ApplicationInactive);
    // 89 seconds are about 1.48 minutes and give 1; 90 seconds are exactly 1.5 and go up to 2.
    for (const auto& [seconds, minutes] : {std::pair{89, 1}, std::pair{90, 2}, std::pair{0, 0}}) {
        QBClock::setFixedNow(start.addSecs(seconds));
        EXPECT_EQ(document.numberOfMinutesInBackground(), minutes) << seconds;
    }
    QBClock::restore(clock);
}

TEST_F(QBDocumentTest, ALargeSaveIsTakenBetweenEventsAndWritesTheDocumentAsItIsWhenTheSnapshotEnds) {
    // Slices of a few objects each, as a large document's would be of many.
    struct SmallSlices {
        // Initialized before the constructor's body lowers the budget, so the destructor can
        // restore the old value even when an assertion leaves the test early.
        const std::chrono::nanoseconds kept = QBDatabaseOperation::copySliceBudget();
        // One nanosecond is used up almost at once, so the copying is cut into many slices with
        // events in between.
        SmallSlices() { QBDatabaseOperation::setCopySliceBudget(std::chrono::nanoseconds(1)); }
        ~SmallSlices() { QBDatabaseOperation::setCopySliceBudget(kept); }
    } slices;
    QStringList items;
    for (int i = 0; i < 400; ++i)
        items.append(QStringLiteral("item %1").arg(i));
    const QUrl file = savedDocument(QStringLiteral("large.zdb"), items);
    // The save ends on its own, or the document closes while it is being taken.
    for (const bool closeDuringTheSave : {false, true}) {
        SCOPED_TRACE(closeDuringTheSave ? "closed during the save" : "save ran out");
        auto document = open(file);
        // Renames every item in a single undo step, so the save has all the objects to copy and
        // not just a few.
        edit([&] {
            for (DocumentTestItem* item : document->manager()->objectsOfClass<DocumentTestItem>())
                item->setName(item->name() + QStringLiteral(" paid"));
        });
        std::optional<QBError> result;
        document->saveToURL(file, QBDocument::SaveOperation::Save, [&](const QBError& error) { result = error; });
        // The call returns with the save still under way, so the edit that follows falls inside
        // it.
        EXPECT_FALSE(result.has_value());
        // Made while the save's snapshot is taken: the save starts over and holds it too.
        const QString late = QStringLiteral("late %1").arg(closeDuringTheSave);
        document->manager()->addItem(late);
        if (closeDuringTheSave) {
            // Destroying the document must complete the pending save, late edit included; the file
            // is then held to the same checks as in the other round.
            document.reset();
        } else {
            ASSERT_TRUE(QTest::qWaitFor([&] { return result.has_value(); }, 10000));
            EXPECT_TRUE(result->isNull()) << result->message().toStdString();
        }
        const QStringList saved = open(file)->manager()->itemNames();
        EXPECT_TRUE(saved.contains(late));
        // In the first round 400 items and late 0 make 401, of which 400 are paid. The second
        // round opens that file, so late 0 is renamed as well: with late 1 there are 402 items,
        // 401 of them paid.
        EXPECT_EQ(saved.size(), items.size() + 1 + (closeDuringTheSave ? 1 : 0));
        EXPECT_EQ(saved.filter(QStringLiteral(" paid")).size(), items.size() + (closeDuringTheSave ? 1 : 0));
    }
}

} // namespace
