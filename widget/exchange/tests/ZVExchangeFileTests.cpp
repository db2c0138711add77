/*
 * Tests the exchange file within one process: its location, the append, the refusal of bad
 * content, failures around the file, and update. Most tests put bytes in place, call
 * appendRawEntry or update, and then compare the error code and the file's bytes, because a failed
 * call must leave the old file as it was. The append cases are also checked by a Python script, so
 * that a mistake shared by this program's writer and reader does not go unnoticed. Folder tests
 * build on ZVExchangeFolderTest, which supplies the data home and the file helpers.
 */
#include "ZVExchangeFile.h"
#include "ZVExchangeFileLock.h"
#include "ZVExchangeTestSupport.h"
#include "ZVPropertyListCheck.h"

#include <QDir>
#include <QFileInfo>
#include <QTimeZone>

#include <sys/stat.h>

namespace {

// Gives the permission bits without the file type, or -1 when stat fails, which equals no mode a
// test expects.
int modeOf(const QString& path)
{
    struct stat status {};
    if (::stat(QFile::encodeName(path).constData(), &status) != 0)
        return -1;
    return int(status.st_mode & 07777);
}

// The date is the moment of the call, so a test can bracket it with clock readings before and
// after.
ZVRawUnclassifiedTransaction note(const QString& name, const QString& amount)
{
    return {QDateTime::currentDateTimeUtc(), name, amount};
}

} // namespace

// The expected paths are written out in full, so a change of the group identifier or of the file
// name shows up here; both programs have to agree on them.
TEST(ZVExchangeFileLocation, FolderIsTheDataHomeAndTheBuiltInGroupIdentifier)
{
    EXPECT_EQ(ZVExchangeFile::groupIdentifier(), QStringLiteral("zelvano"));
    const QByteArray previous = qgetenv("XDG_DATA_HOME");
    qputenv("XDG_DATA_HOME", "/somewhere/share");
    EXPECT_EQ(ZVExchangeFile::defaultPath(), QStringLiteral("/somewhere/share/zelvano/ZVUnclassifiedTransactions.plist"));
    // The XDG base directory rules accept only absolute paths, so a relative one has to fall back
    // to the folder under the home directory.
    qputenv("XDG_DATA_HOME", "relative/is/ignored");
    EXPECT_EQ(ZVExchangeFile::containerPath(), QDir::homePath() + QStringLiteral("/.local/share/zelvano"));
    qputenv("XDG_DATA_HOME", previous);
}

// ---- The append, read back by Python's plistlib ------------------------------------

struct AppendCase {
    const char* state; // a state of exchange_check.py
    QString name;
    QString amount;
};

// GoogleTest finds this function by its name and uses it to print a parameter. The name is cut to
// 20 characters because one case is 10000 long.
void PrintTo(const AppendCase& c, std::ostream* os) { *os << c.state << " / " << c.name.left(20).toStdString(); }

class ZVExchangeFileAppendTest : public ZVExchangeFolderTest, public testing::WithParamInterface<AppendCase> {};

// Python writes the starting state, the append changes it, and Python verifies the result against
// the same state name, so the other keys are judged by an independent reader.
TEST_P(ZVExchangeFileAppendTest, AppendsTheNoteLastAndKeepsEveryOtherKey)
{
    const AppendCase& c = GetParam();
    ZVExchangeFile file;
    // In the state none nothing is prepared, so the append has to create the folder and the file
    // itself.
    if (QByteArray(c.state) != "none") {
        ASSERT_TRUE(QDir().mkpath(QFileInfo(file.path()).absolutePath()));
        ASSERT_EQ(runPython({QStringLiteral("write"), QString::fromLatin1(c.state), file.path()}), QString());
    }
    // The two readings are whole seconds, as the stored date is, and enclose the moment at which
    // note() takes the time.
    const qint64 before = QDateTime::currentSecsSinceEpoch();
    ZVExchangeError error;
    ASSERT_TRUE(file.appendRawEntry(note(c.name, c.amount), &error)) << error.message.toStdString();
    const qint64 after = QDateTime::currentSecsSinceEpoch();

    // The typed texts go through a file, with a zero byte between name and amount. That byte
    // cannot occur in a storable text, so the split is unambiguous even with tabs and newlines.
    const QString texts = dataHome() + QStringLiteral("/typed");
    writeContents(texts, c.name.toUtf8() + '\0' + c.amount.toUtf8());
    EXPECT_EQ(runPython({QStringLiteral("verify"), QString::fromLatin1(c.state), file.path(), texts,
                         QString::number(before), QString::number(after)}),
              QString());
    // The file must stay XML after the rewrite, since a binary property list is refused on the
    // next read.
    EXPECT_TRUE(contents(file.path()).startsWith("<?xml"));
    // Only the user may read the notes: 0600 for the file and 0700 for its folder.
    EXPECT_EQ(modeOf(file.path()), 0600);
    EXPECT_EQ(modeOf(ZVExchangeFile::containerPath()), 0700);
}

const QString longText(10000, QLatin1Char('7'));

// The texts cover what a writer can get wrong: characters that XML must escape, a character
// outside the 16-bit range, tab and newline, empty texts and very long ones.
INSTANTIATE_TEST_SUITE_P(States, ZVExchangeFileAppendTest, testing::Values(
    AppendCase{"none", QStringLiteral("Coffee"), QStringLiteral("3,50")},
    AppendCase{"withoutRawKey", QStringLiteral("Coffee"), QStringLiteral("3,50")},
    AppendCase{"earlierNotes", QString(), QString()},
    AppendCase{"everything", QStringLiteral("Café ☕ 𝄞 & <b>"), QStringLiteral("-1 234,56 €")},
    AppendCase{"everything", QStringLiteral("tab\tand\nnewline"), longText},
    AppendCase{"none", longText, QString()}));

// ---- Files that are not read, and are never rewritten --------------------------------

class ZVExchangeFileRefusalTest : public ZVExchangeFolderTest,
                                  public testing::WithParamInterface<std::pair<const char*, QByteArray>> {};

// This document type names only an external definition and has no internal subset, so the check
// accepts it and a refused case fails for its body.
const QByteArray plistHead = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                             "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" "
                             "\"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n<plist version=\"1.0\">";

QByteArray plist(const QByteArray& body) { return plistHead + body + "</plist>\n"; }

// The plist element and the dict add two levels, so nested(30) has 32 and is the deepest accepted;
// nested(32) has 34.
QByteArray nested(int depth)
{
    return plist("<dict><key>k</key>" + QByteArray("<array>").repeated(depth) + QByteArray("</array>").repeated(depth)
                 + "</dict>");
}

// Puts the subset in square brackets inside the document type, which is what the check looks for.
QByteArray withDtd(const QByteArray& subset, const QByteArray& body)
{
    return "<?xml version=\"1.0\"?>\n<!DOCTYPE plist [" + subset + "]>\n<plist version=\"1.0\">" + body + "</plist>";
}

// Append reads before it writes, so unreadable content must stop it with the bytes unchanged. A
// plain read must refuse the same content.
TEST_P(ZVExchangeFileRefusalTest, LeavesTheFileUntouchedAndFails)
{
    ZVExchangeFile file;
    ASSERT_TRUE(QDir().mkpath(ZVExchangeFile::containerPath()));
    writeContents(file.path(), GetParam().second);
    ZVExchangeError error;
    EXPECT_FALSE(file.appendRawEntry(note(QStringLiteral("Lost?"), QStringLiteral("1")), &error));
    EXPECT_EQ(error.code, ZVExchangeErrorCode::Unreadable);
    EXPECT_TRUE(error.message.contains(QStringLiteral("cannot be read"))) << error.message.toStdString();
    // Compared as a truth value, since one case is over 16 MiB and would be printed on failure.
    EXPECT_TRUE(contents(file.path()) == GetParam().second);
    EXPECT_FALSE(file.read().has_value());
}

// The first of each pair becomes the test's name, so it must be unique and made of letters and
// digits. truncated is cut at 150 bytes, inside the opening plist tag. arrayRoot, stringRoot and
// rawKeyDictionary are well-formed property lists that ZVPropertyListCheck accepts; they have to
// be refused for their shape afterwards. binary gives its length because it contains zero bytes.
// tooLarge has a string that fills the bound alone, so the markup around it goes over.
INSTANTIATE_TEST_SUITE_P(BadFiles, ZVExchangeFileRefusalTest, testing::Values(
    std::pair{"empty", QByteArray()},
    std::pair{"garbage", QByteArray("\x01\x02 not a property list at all \xff")},
    std::pair{"truncated", plist("<dict><key>ZVRawUnclassifiedTransactions</key><array><dict>").left(150)},
    std::pair{"arrayRoot", plist("<array><string>a</string></array>")},
    std::pair{"stringRoot", plist("<string>hello</string>")},
    std::pair{"rawKeyDictionary", plist("<dict><key>ZVRawUnclassifiedTransactions</key><dict/></dict>")},
    std::pair{"binary", QByteArray("bplist00\xd0\x08\x00\x00\x00\x00\x00\x00\x01\x01\x00\x00\x00\x00\x00\x00\x00\x01"
                                   "\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x09", 42)},
    std::pair{"tooLarge", plist("<dict><key>k</key><string>" + QByteArray(16 * 1024 * 1024, 'x') + "</string></dict>")},
    std::pair{"tooDeep", nested(32)},
    std::pair{"entityDeclaration", withDtd("<!ENTITY a \"aaaaaaaaaa\"><!ENTITY b \"&a;&a;&a;&a;\">",
                                           "<dict><key>k</key><string>&b;</string></dict>")},
    std::pair{"internalSubset", withDtd("<!ELEMENT plist ANY>", "<dict/>")},
    std::pair{"undeclaredEntity", plist("<dict><key>k</key><string>&nbsp;</string></dict>")},
    std::pair{"utf16", QByteArray("<?xml version=\"1.0\" encoding=\"UTF-16\"?><plist version=\"1.0\"><dict/></plist>")},
    std::pair{"noPlistElement", QByteArray("<?xml version=\"1.0\"?><dict/>")},
    std::pair{"keyWithoutValue", plist("<dict><key>k</key></dict>")},
    std::pair{"valueWithoutKey", plist("<dict><string>v</string></dict>")},
    std::pair{"duplicateKey", plist("<dict><key>k</key><true/><key>k</key><false/></dict>")},
    std::pair{"unknownElement", plist("<dict><key>k</key><set/></dict>")},
    std::pair{"badInteger", plist("<dict><key>k</key><integer>12abc</integer></dict>")},
    std::pair{"hugeInteger", plist("<dict><key>k</key><integer>99999999999999999999999</integer></dict>")},
    std::pair{"badReal", plist("<dict><key>k</key><real>one</real></dict>")},
    std::pair{"badDate", plist("<dict><key>k</key><date>yesterday</date></dict>")},
    std::pair{"earlyYear", plist("<dict><key>k</key><date>0999-01-01T00:00:00Z</date></dict>")},
    std::pair{"badData", plist("<dict><key>k</key><data>!!!!</data></dict>")},
    std::pair{"dataPaddingInside", plist("<dict><key>k</key><data>AA=A</data></dict>")},
    std::pair{"dataShort", plist("<dict><key>k</key><data>AAA</data></dict>")},
    std::pair{"textInBoolean", plist("<dict><key>k</key><true>yes</true></dict>")},
    std::pair{"twoValues", plist("<dict/><dict/>")},
    std::pair{"controlCharacter", plist("<dict><key>k</key><string>a\x01z</string></dict>")}),
    [](const auto& info) { return std::string(info.param.first); });

TEST_F(ZVExchangeFolderTest, NestingUpToTheBoundIsRead)
{
    ZVExchangeFile file;
    ASSERT_TRUE(QDir().mkpath(ZVExchangeFile::containerPath()));
    // The innermost array is at level 31, one short of the limit. The read after the append shows
    // that the rewritten file passes the check as well.
    writeContents(file.path(), nested(29)); // plist, dict and 29 arrays: 31 levels, then the note's dict
    ASSERT_TRUE(file.appendRawEntry(note(QStringLiteral("n"), QStringLiteral("1"))));
    ASSERT_TRUE(file.read().has_value());
}

TEST_F(ZVExchangeFolderTest, RawEntriesOfAnyShapeAreKeptAsTheyAre)
{
    ZVExchangeFile file;
    ASSERT_TRUE(QDir().mkpath(ZVExchangeFile::containerPath()));
    // None of the three entries has the shape of a note: a text, a number, and a dictionary whose
    // name is a boolean.
    writeContents(file.path(), plist("<dict><key>ZVRawUnclassifiedTransactions</key><array>"
                                     "<string>odd</string><integer>3</integer><dict><key>name</key><true/></dict>"
                                     "</array></dict>"));
    ASSERT_TRUE(file.appendRawEntry(note(QStringLiteral("Taxi"), QStringLiteral("12"))));
    const QVariantList entries = file.read()->rawEntries();
    // The three foreign entries keep their places and the new note comes fourth.
    ASSERT_EQ(entries.size(), 4);
    EXPECT_EQ(entries[0], QVariant(QStringLiteral("odd")));
    EXPECT_EQ(entries[1], QVariant(qint64(3)));
    EXPECT_EQ(entries[2].toMap(), (QVariantMap{{QStringLiteral("name"), true}}));
    EXPECT_EQ(entries[3].toMap().value(QStringLiteral("name")), QVariant(QStringLiteral("Taxi")));
}

TEST_F(ZVExchangeFolderTest, NotesReadBackInOrderWithTheirDateInUtc)
{
    ZVExchangeFile file;
    // The time zone is given as UTC, so the result does not depend on the machine's own zone.
    const QDateTime first = QDateTime(QDate(2026, 5, 4), QTime(14, 35, 10), QTimeZone::utc());
    ASSERT_TRUE(file.appendRawEntry({first, QStringLiteral("One"), QStringLiteral("1,5")}));
    ASSERT_TRUE(file.appendRawEntry({first.addSecs(60), QStringLiteral("Two"), QStringLiteral("2")}));
    const QVariantList entries = file.read()->rawEntries();
    ASSERT_EQ(entries.size(), 2);
    // The whole map is compared, so an additional key in the entry would fail too.
    EXPECT_EQ(entries[0].toMap(), (QVariantMap{{QStringLiteral("date"), first},
                                               {QStringLiteral("name"), QStringLiteral("One")},
                                               {QStringLiteral("amount"), QStringLiteral("1,5")}}));
    EXPECT_EQ(entries[1].toMap().value(QStringLiteral("date")).toDateTime(), first.addSecs(60));
    // The stored text is checked besides the value read back, because other programs read the file
    // too.
    EXPECT_TRUE(contents(file.path()).contains("<date>2026-05-04T14:35:10Z</date>"));
}

// Dates travel as their ISO 8601 text, so those outside the 32-bit seconds
// around 2001 (before 1933, after 2069) come back as they were, ours and others'.
TEST_F(ZVExchangeFolderTest, DatesFarFromTodayReadAndWriteExactly)
{
    ZVExchangeFile file;
    ASSERT_TRUE(QDir().mkpath(ZVExchangeFile::containerPath()));
    // The date and the text stand under a key this program does not use, so they test what a
    // rewrite does to another program's values.
    writeContents(file.path(), plist("<dict><key>Other</key><array><string>Caf\xc3\xa9 \xf0\x9f\x8d\x95</string>"
                                     "<date>1850-07-14T08:00:00Z</date></array></dict>"));
    const QDateTime early(QDate(1900, 1, 1), QTime(0, 0), QTimeZone::utc());
    const QDateTime late(QDate(2100, 12, 31), QTime(23, 59, 59), QTimeZone::utc());
    // Each append rewrites the whole file, so the foreign values go through two rewrites before
    // they are compared.
    ASSERT_TRUE(file.appendRawEntry({early, QStringLiteral("Early"), QStringLiteral("1")}));
    ASSERT_TRUE(file.appendRawEntry({late, QStringLiteral("Late"), QStringLiteral("2")}));
    const std::optional<ZVExchangeDictionary> read = file.read();
    ASSERT_TRUE(read.has_value());
    const QVariantList entries = read->rawEntries();
    ASSERT_EQ(entries.size(), 2);
    EXPECT_EQ(entries[0].toMap().value(QStringLiteral("date")).toDateTime(), early);
    EXPECT_EQ(entries[1].toMap().value(QStringLiteral("date")).toDateTime(), late);
    EXPECT_EQ(read->value(QStringLiteral("Other")).toList().value(1).toDateTime(),
              QDateTime(QDate(1850, 7, 14), QTime(8, 0), QTimeZone::utc()));
    EXPECT_EQ(read->value(QStringLiteral("Other")).toList().value(0).toString(), QStringLiteral("Café 🍕"));
    // Reading back could hide an error made the same way in both directions, so the dates are also
    // looked for in the raw bytes.
    const QByteArray written = contents(file.path());
    EXPECT_TRUE(written.contains("<date>1850-07-14T08:00:00Z</date>"));
    EXPECT_TRUE(written.contains("<date>1900-01-01T00:00:00Z</date>"));
    EXPECT_TRUE(written.contains("<date>2100-12-31T23:59:59Z</date>"));
    EXPECT_FALSE(written.contains("zvdate"));
}

// ---- Errors that are not about the file's content ----------------------------------------

TEST_F(ZVExchangeFolderTest, AFolderThatCannotBeCreatedFailsClearly)
{
    // A plain file stands where a folder is needed, so creating the folder below it fails even for
    // the superuser.
    writeContents(dataHome(), "a file where the data folder should be");
    ZVExchangeFile file;
    ZVExchangeError error;
    EXPECT_FALSE(file.appendRawEntry(note(QStringLiteral("n"), QStringLiteral("1")), &error));
    EXPECT_EQ(error.code, ZVExchangeErrorCode::FolderUnavailable);
    EXPECT_TRUE(error.message.contains(QStringLiteral("cannot be created"))) << error.message.toStdString();
}

TEST_F(ZVExchangeFolderTest, AReadOnlyFolderFailsAndKeepsTheFile)
{
    if (::geteuid() == 0)
        GTEST_SKIP() << "permissions do not bind the superuser";
    ZVExchangeFile file;
    // This first append also creates the folder and the lock file. The lock can then still be
    // opened in the read-only folder, so the second append fails at the write, not at the lock.
    ASSERT_TRUE(file.appendRawEntry(note(QStringLiteral("kept"), QStringLiteral("1"))));
    const QByteArray before = contents(file.path());
    // 0500 allows entering and listing the folder but not creating a file in it, which a
    // replacement by a new file needs.
    ASSERT_EQ(::chmod(QFile::encodeName(ZVExchangeFile::containerPath()).constData(), 0500), 0);
    ZVExchangeError error;
    EXPECT_FALSE(file.appendRawEntry(note(QStringLiteral("n"), QStringLiteral("2")), &error));
    ::chmod(QFile::encodeName(ZVExchangeFile::containerPath()).constData(), 0700);
    EXPECT_EQ(error.code, ZVExchangeErrorCode::WriteFailed);
    EXPECT_TRUE(contents(file.path()) == before);
}

TEST_F(ZVExchangeFolderTest, AWriteThatCannotBeDoneFailsAndKeepsTheOldFile)
{
    // A note that would take the file past the bound both sides read.
    ZVExchangeFile file;
    ASSERT_TRUE(QDir().mkpath(ZVExchangeFile::containerPath()));
    // With the tags around it the file ends a little under 5000 bytes below the bound: it can be
    // read, but a name of 10000 characters no longer fits.
    const QByteArray nearlyFull = plist("<dict><key>k</key><string>"
                                        + QByteArray(ZVPropertyListCheck::maximumBytes - 5000, 'x') + "</string></dict>");
    writeContents(file.path(), nearlyFull);
    ZVExchangeError error;
    EXPECT_FALSE(file.appendRawEntry(note(QString(10000, QLatin1Char('n')), QStringLiteral("1")), &error));
    EXPECT_EQ(error.code, ZVExchangeErrorCode::WriteFailed);
    EXPECT_TRUE(error.message.contains(QStringLiteral("cannot be written"))) << error.message.toStdString();
    EXPECT_TRUE(contents(file.path()) == nearlyFull);
    // A short note still fits, which shows that the size was the reason and that the failed write
    // left nothing in the way.
    EXPECT_TRUE(file.appendRawEntry(note(QStringLiteral("short"), QStringLiteral("1")), &error)) << error.message.toStdString();
}

TEST_F(ZVExchangeFolderTest, ALockHeldPastTheBoundAnswersBusyAndWritesNothing)
{
    ZVExchangeFile file;
    ASSERT_TRUE(file.appendRawEntry(note(QStringLiteral("kept"), QStringLiteral("1"))));
    const QByteArray before = contents(file.path());
    // flock belongs to the open file description and acquire opens the file anew each time, so a
    // second acquire in the same process is shut out just as another program would be.
    auto held = ZVExchangeFileLock::acquire(file.lockPath(), std::chrono::milliseconds(0));
    ASSERT_TRUE(held);
    file.setLockTimeout(std::chrono::milliseconds(150));
    ZVExchangeError error;
    EXPECT_FALSE(file.appendRawEntry(note(QStringLiteral("n"), QStringLiteral("2")), &error));
    EXPECT_EQ(error.code, ZVExchangeErrorCode::Busy);
    EXPECT_TRUE(error.message.contains(QStringLiteral("busy, try again"))) << error.message.toStdString();
    EXPECT_TRUE(contents(file.path()) == before);
    // Dropping the object closes its descriptor and frees the lock, so the same append now
    // succeeds.
    held.reset();
    EXPECT_TRUE(file.appendRawEntry(note(QStringLiteral("n"), QStringLiteral("2"))));
}

TEST_F(ZVExchangeFolderTest, TextsXmlCannotCarryAreRefusedBeforeAnythingIsWritten)
{
    ZVExchangeFile file;
    // One text for each kind of refusal: a control character, a carriage return, and a high
    // surrogate without its low half.
    for (const QString& name : {QStringLiteral("a\x01z"), QStringLiteral("cr\rlf"), QString(QChar(0xD800))}) {
        ZVExchangeError error;
        EXPECT_FALSE(file.appendRawEntry(note(name, QStringLiteral("1")), &error));
        EXPECT_EQ(error.code, ZVExchangeErrorCode::InvalidEntry);
        // The same text is tried as the amount, since both fields have to be checked.
        EXPECT_FALSE(file.appendRawEntry(note(QStringLiteral("n"), name), &error));
    }
    EXPECT_FALSE(QFileInfo::exists(file.path()));
}

// ---- The take side: read, change, rewrite under the lock -----------------------------------

TEST_F(ZVExchangeFolderTest, UpdateWritesOnlyWhenTheChangeAsks)
{
    ZVExchangeFile file;
    // A change that answers false without setting an error counts as success: update returns true
    // and writes nothing.
    ASSERT_TRUE(file.update([](ZVExchangeDictionary& dictionary, ZVExchangeError*) {
        EXPECT_TRUE(dictionary.keys().isEmpty());
        return false;
    }));
    EXPECT_FALSE(QFileInfo::exists(file.path())); // a read of a missing file writes nothing

    ASSERT_TRUE(file.appendRawEntry(note(QStringLiteral("Taxi"), QStringLiteral("12"))));
    const QByteArray before = contents(file.path());
    ZVExchangeError error;
    EXPECT_FALSE(file.update([](ZVExchangeDictionary& dictionary, ZVExchangeError* changeError) {
        // The removal touches only the dictionary in memory. As the change then sets an error and
        // answers false, update fails with that error and the note stays in the file.
        dictionary.remove(ZVExchangeDictionary::rawUnclassifiedTransactionsKey);
        *changeError = {ZVExchangeErrorCode::WriteFailed, QStringLiteral("the archive failed")};
        return false;
    }, &error));
    EXPECT_EQ(error.message, QStringLiteral("the archive failed"));
    EXPECT_TRUE(contents(file.path()) == before);

    // This is the take in small: the records are stored and the raw entries removed in one change,
    // so no reader finds the notes in both places or in neither.
    ASSERT_TRUE(file.update([](ZVExchangeDictionary& dictionary, ZVExchangeError*) {
        EXPECT_EQ(dictionary.rawEntries().size(), 1);
        dictionary.setData(ZVExchangeDictionary::unclassifiedTransactionsKey, QByteArray("records", 7));
        dictionary.remove(ZVExchangeDictionary::rawUnclassifiedTransactionsKey);
        return true;
    }));
    const std::optional<ZVExchangeDictionary> after = file.read();
    ASSERT_TRUE(after);
    EXPECT_EQ(after->keys(), QStringList{ZVExchangeDictionary::unclassifiedTransactionsKey});
    EXPECT_EQ(after->data(ZVExchangeDictionary::unclassifiedTransactionsKey), QByteArray("records", 7));
}
