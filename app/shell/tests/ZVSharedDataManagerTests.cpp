/*
 * Checks how the shell's data manager turns an exchange file into transaction records and keeps
 * both in step. The fixture points XDG_DATA_HOME at a temporary directory, so the default path
 * resolves there and the tests share no file with the user or with one another. Tests put raw
 * notes, or whole property lists, into that file, call the manager, and then look at the returned
 * records and the bytes left on disk. A second manager on the same path serves as a view free of
 * the first one's cache. The last test skips the file and sends records straight through the
 * coder.
 */
#include "shell/ZVLTransactionCoder.h"
#include "shell/ZVSharedDataManager.h"

#include "ZVExchangeDictionary.h"
#include "ZVExchangeFile.h"
#include "ZVTestEnvironment.h"
#include "foundation/QBClock.h"
#include "foundation/QBDateExtensions.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

using namespace ZVTestEnvironment;
using namespace QB;

namespace {

class ZVSharedDataManagerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // GoogleTest builds a new fixture for each test, so this directory starts empty every
        // time. The variable must be set before a test calls path(), which is evaluated afresh at
        // each call.
        ASSERT_TRUE(home.isValid());
        previousDataHome = qgetenv("XDG_DATA_HOME");
        qputenv("XDG_DATA_HOME", home.path().toLocal8Bit());
    }
    void TearDown() override { qputenv("XDG_DATA_HOME", previousDataHome); }

    QString path() const { return ZVExchangeFile::defaultPath(); }

    void appendRaw(const QDateTime& date, const QString& name, const QString& amount)
    {
        // A failed ASSERT returns from this helper alone; the calling test carries on and fails
        // later on its own expectations.
        ASSERT_TRUE(ZVExchangeFile(path()).appendRawEntry({date, name, amount}));
    }

    QByteArray contents() const
    {
        QFile file(path());
        // A file that can't be opened gives the same empty array as an empty one, so tests that
        // must tell them apart use QFile::exists.
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    void writeContents(const QByteArray& bytes)
    {
        // The container directory may not exist yet, because a test can call this before anything
        // has been written through the exchange file.
        QDir().mkpath(ZVExchangeFile::containerPath());
        QFile file(path());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(bytes);
    }

    // The result is unwrapped without a check, so call this where the file is expected to parse,
    // not after writing damaged bytes.
    ZVExchangeDictionary dictionary() const { return ZVExchangeFile(path()).read().value(); }

    static QStringList names(const QList<ZVLTransaction>& records)
    {
        QStringList list;
        for (const ZVLTransaction& record : records)
            list.append(record.name());
        return list;
    }

    // Fixed zone and locale keep day boundaries and number handling the same on every machine.
    ScopedTimeZone zone{"Europe/Paris"};
    ScopedLocale locale{"en_US"};
    QTemporaryDir home;
    QByteArray previousDataHome;
};

} // namespace

TEST_F(ZVSharedDataManagerTest, RawNotesBecomeRecordsOnceAndTheFileIsRewritten)
{
    // 12.345 lies exactly between two cents and must come back as 12.35; rounding half to even
    // would give 12.34. The time of day is dropped too, so 14:35 becomes the bare date of 4 March.
    appendRaw(dateWithYear(2026, 3, 4, 14, 35, 0), QStringLiteral("Bakery"), QStringLiteral("12.345"));
    // One minute before midnight must still land on 4 March, and an unreadable amount must yield a
    // record with a NaN amount rather than lose the note.
    appendRaw(dateWithYear(2026, 3, 4, 23, 59, 0), QStringLiteral("Fuel"), QStringLiteral("not a number"));
    appendRaw(dateWithYear(2026, 3, 5, 9, 0, 0), QStringLiteral("Cinema"), QStringLiteral("-8"));

    ZVSharedDataManager manager(path());
    const QList<ZVLTransaction> first = manager.unclassifiedTransactions();
    ASSERT_EQ(names(first), (QStringList{QStringLiteral("Bakery"), QStringLiteral("Fuel"), QStringLiteral("Cinema")}));
    EXPECT_EQ(first[0].date(), dateWithYear(2026, 3, 4));
    EXPECT_EQ(first[0].amount(), QBDecimal::fromString(u"12.35"));
    EXPECT_EQ(first[1].date(), dateWithYear(2026, 3, 4));
    EXPECT_TRUE(first[1].amount().isNaN());
    EXPECT_EQ(first[2].amount(), QBDecimal::fromString(u"-8"));

    // Reading has a side effect: the raw key is gone and the archive key has taken its place, so a
    // later read can't convert the same notes twice.
    const ZVExchangeDictionary rewritten = dictionary();
    EXPECT_FALSE(rewritten.contains(ZVExchangeDictionary::rawUnclassifiedTransactionsKey));
    ASSERT_TRUE(rewritten.contains(ZVExchangeDictionary::unclassifiedTransactionsKey));

    // A new manager has to load from disk. Equal IDs therefore prove that the IDs were stored with
    // the first conversion and not generated again on reading.
    ZVSharedDataManager again(path());
    const QList<ZVLTransaction> second = again.unclassifiedTransactions();
    ASSERT_EQ(second.size(), 3);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(second[i].ID(), first[i].ID());
}

TEST_F(ZVSharedDataManagerTest, ReadsWriteOnlyWhenNeeded)
{
    ZVSharedDataManager manager(path());
    EXPECT_TRUE(manager.unclassifiedTransactions().isEmpty());
    EXPECT_FALSE(QFile::exists(path())); // a missing file stays missing

    ZVExchangeDictionary empty;
    empty.appendRawEntry({QDateTime::currentDateTimeUtc(), QStringLiteral("x"), QStringLiteral("1")});
    writeContents(QByteArrayLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                                    "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" "
                                    "\"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n"
                                    "<plist version=\"1.0\"><dict><key>ZVRawUnclassifiedTransactions</key>"
                                    "<array/></dict></plist>\n"));
    // An empty raw list has nothing to convert, yet its key is still removed. The second update
    // finds no raw key and must leave the bytes identical.
    EXPECT_TRUE(manager.updateUnclassifiedTransactions());
    EXPECT_FALSE(dictionary().contains(ZVExchangeDictionary::rawUnclassifiedTransactionsKey));
    const QByteArray once = contents();
    EXPECT_TRUE(manager.updateUnclassifiedTransactions());
    EXPECT_EQ(contents(), once);
}

TEST_F(ZVSharedDataManagerTest, AddAndRemoveByID)
{
    ZVSharedDataManager manager(path());
    ZVLTransaction record = ZVLTransactionCoder::newRecord();
    record.setName(QStringLiteral("Lunch"));
    record.setAmount(QBDecimal::fromString(u"9.50"));
    ASSERT_TRUE(manager.addUnclassifiedTransaction(record));
    EXPECT_EQ(names(ZVSharedDataManager(path()).unclassifiedTransactions()), QStringList{QStringLiteral("Lunch")});

    // This record shares nothing with the stored one but its ID, so its removal shows that name
    // and amount play no part in the match.
    ZVLTransaction sameID;
    sameID.setID(record.ID());
    ASSERT_TRUE(manager.removeUnclassifiedTransactions({sameID}));
    EXPECT_TRUE(manager.unclassifiedTransactions().isEmpty());
    EXPECT_TRUE(dictionary().contains(ZVExchangeDictionary::unclassifiedTransactionsKey)); // an empty archive
    // Removing a record that is already gone counts as success, so callers may repeat a removal.
    EXPECT_TRUE(manager.removeUnclassifiedTransactions({sameID}));
}

TEST_F(ZVSharedDataManagerTest, DamagedFileIsLeftUntouchedAndChangesFail)
{
    ZVSharedDataManager manager(path());
    ZVLTransaction record = ZVLTransactionCoder::newRecord();
    record.setName(QStringLiteral("Kept"));
    ASSERT_TRUE(manager.addUnclassifiedTransaction(record));

    const QByteArray good = contents();
    const QByteArray damaged[] = {
        good.left(good.size() / 2),                                            // truncated
        QByteArray(good).replace("<data>", "<data>AAAA"),                      // archive does not decode
        QByteArrayLiteral("not a property list"),
    };
    for (const QByteArray& bytes : damaged) {
        writeContents(bytes);
        // Both changes must report failure and write nothing, since saving over a file that can't
        // be read would destroy whatever could still be recovered from it.
        EXPECT_FALSE(manager.addUnclassifiedTransaction(ZVLTransactionCoder::newRecord()));
        EXPECT_FALSE(manager.removeUnclassifiedTransactions({record}));
        EXPECT_EQ(contents(), bytes);
        EXPECT_EQ(names(manager.unclassifiedTransactions()), QStringList{QStringLiteral("Kept")}); // cache kept
    }
}

TEST_F(ZVSharedDataManagerTest, MalformedNotesAreSkipped)
{
    // The first entry is not a dictionary and the second has a number for its name. Both are
    // dropped without costing the valid third entry.
    writeContents(QByteArrayLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                                    "<plist version=\"1.0\"><dict><key>ZVRawUnclassifiedTransactions</key><array>"
                                    "<string>not a note</string>"
                                    "<dict><key>name</key><integer>3</integer></dict>"
                                    "<dict><key>name</key><string>Good</string><key>amount</key><string>1.5</string></dict>"
                                    "</array></dict></plist>\n"));
    ZVSharedDataManager manager(path());
    const QList<ZVLTransaction> records = manager.unclassifiedTransactions();
    ASSERT_EQ(names(records), QStringList{QStringLiteral("Good")});
    EXPECT_FALSE(records[0].date().isValid()); // no date: a record without one
    EXPECT_EQ(records[0].amount(), QBDecimal::fromString(u"1.5"));
}

TEST_F(ZVSharedDataManagerTest, ANoteOfTheQuickEntryProgramAppearsAfterTheOldRecords)
{
    ZVSharedDataManager manager(path());
    ZVLTransaction record = ZVLTransactionCoder::newRecord();
    record.setName(QStringLiteral("Old"));
    ASSERT_TRUE(manager.addUnclassifiedTransaction(record));
    QSignalSpy changed(&manager, &ZVSharedDataManager::unclassifiedTransactionsChanged);
    // Waiting runs the event loop, which gives a late file notification from the add above the
    // chance to reach the spy.
    QTest::qWait(50);
    EXPECT_EQ(changed.count(), 0); // our own rewrite is not a change

    QProcess helper;
    // A separate process does the writing, so the manager can learn of it from the file alone. The
    // count of 2 yields the notes new-0 and new-1.
    helper.start(QStringLiteral(ZV_EXCHANGE_TEST_HELPER), {QStringLiteral("append"), QStringLiteral("new"), QStringLiteral("2")});
    ASSERT_TRUE(helper.waitForFinished(20000));
    ASSERT_EQ(helper.exitCode(), 0);
    // The dropped cache is the sign that the outside change was noticed; the next read then loads
    // the file again and puts converted notes behind archived records.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !manager.hasCachedTransactions(); }, 5000));
    EXPECT_EQ(names(manager.unclassifiedTransactions()),
              (QStringList{QStringLiteral("Old"), QStringLiteral("new-0"), QStringLiteral("new-1")}));
}

TEST_F(ZVSharedDataManagerTest, RecordsKeepEveryFieldThroughTheArchive)
{
    ZVLTransaction record = ZVLTransactionCoder::newRecord();
    record.setName(QStringLiteral("Market"));
    record.setComment(QStringLiteral("weekly"));
    record.setPayee(QStringLiteral("Farmer"));
    record.setType(QStringLiteral("card"));
    record.setAmount(QBDecimal::fromString(u"-23.10"));
    record.setCategoryID(QStringLiteral("C1"));
    record.setCategoryColor(QColor(10, 20, 30));
    record.setLatitude(48.85);
    record.setLongitude(2.35);
    // The second, default-built record checks that an empty ID and a NaN amount survive as they
    // are.
    const auto back = ZVLTransactionCoder::recordsFromArchive(ZVLTransactionCoder::archivedRecords({record, {}}));
    ASSERT_TRUE(back.has_value());
    ASSERT_EQ(back->size(), 2);
    const ZVLTransaction& r = back->first();
    EXPECT_EQ(r.ID(), record.ID());
    EXPECT_EQ(r.date(), record.date());
    EXPECT_EQ(r.comment(), QStringLiteral("weekly"));
    EXPECT_EQ(r.payee(), QStringLiteral("Farmer"));
    EXPECT_EQ(r.type(), QStringLiteral("card"));
    EXPECT_EQ(r.amount(), record.amount());
    EXPECT_EQ(r.categoryID(), QStringLiteral("C1"));
    EXPECT_EQ(r.categoryColor(), QColor(10, 20, 30));
    EXPECT_EQ(r.latitude().toDouble(), 48.85);
    EXPECT_TRUE(back->at(1).ID().isEmpty());
    EXPECT_TRUE(back->at(1).amount().isNaN());
    // Undecodable bytes give no value at all, which callers can tell apart from an archive holding
    // zero records.
    EXPECT_FALSE(ZVLTransactionCoder::recordsFromArchive(QByteArrayLiteral("garbage")).has_value());
}
