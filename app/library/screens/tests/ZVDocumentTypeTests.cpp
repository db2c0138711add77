/*
 * Checks how a path is sorted into a document kind, and that the desktop integration names the
 * same types. The first two tests write small files into a temporary folder and compare the kind
 * that comes back. The third loads the MIME package into a private data folder and asks xdg-mime
 * about similar samples, and the last reads the desktop file. Where the command-line tools are
 * missing, the checks that need them are skipped.
 */
#include "library/screens/ZVDocumentType.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>


namespace {

// Makes the missing parent folders first, so one call can also build a package folder around a
// file. It returns void because ASSERT_TRUE leaves the function with a bare return.
void write(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

// The length is given because a plain C string would end at the zero byte: 15 characters, the zero
// and 10 more make 26.
const QByteArray sqlite("SQLite format 3\0 and pages", 26);

} // namespace

TEST(ZVDocumentType, ContentDecidesAndTheExtensionIsAHint)
{
    QTemporaryDir folder;
    // The first four rows pair both contents with both extensions. The result follows the bytes,
    // so SQLite bytes named .zelva are still Current.
    struct Case {
        QString name;
        QByteArray bytes;
        ZVDocumentType::Kind expected;
    } cases[] = {
        {QStringLiteral("a.zdb"), sqlite, ZVDocumentType::Current},
        {QStringLiteral("renamed.zelva"), sqlite, ZVDocumentType::Current},
        {QStringLiteral("old.zelva"), QByteArrayLiteral("bplist00\xd4\x01"), ZVDocumentType::ArchiveV4},
        {QStringLiteral("old.zdb"), QByteArrayLiteral("bplist00\xd4\x01"), ZVDocumentType::ArchiveV4},
        {QStringLiteral("text.zdb"), QByteArrayLiteral("not a database"), ZVDocumentType::Unknown},
        {QStringLiteral("empty.zdb"), QByteArray(), ZVDocumentType::Unknown},
    };
    for (const Case& c : cases) {
        write(folder.filePath(c.name), c.bytes);
        EXPECT_EQ(ZVDocumentType::kindOfFile(folder.filePath(c.name)), c.expected) << c.name.toStdString();
    }
    // Neither path has been written, so there is no content to read and the extension alone
    // answers, in upper case too. An existing but empty .zdb, as in the table, stays Unknown.
    EXPECT_EQ(ZVDocumentType::kindOfFile(folder.filePath(QStringLiteral("new.ZDB"))), ZVDocumentType::Current);
    EXPECT_EQ(ZVDocumentType::kindOfFile(folder.filePath(QStringLiteral("new.txt"))), ZVDocumentType::Unknown);
}

TEST(ZVDocumentType, APackageHoldsAStore)
{
    QTemporaryDir folder;
    // The inner path marks the package: Ledger has StoreContent/persistentStore, while Other is a
    // folder with the same extension but without it.
    write(folder.filePath(QStringLiteral("Ledger.zelvadb/StoreContent/persistentStore")), sqlite);
    write(folder.filePath(QStringLiteral("Other.zelvadb/notes.txt")), QByteArrayLiteral("text"));
    EXPECT_EQ(ZVDocumentType::kindOfFile(folder.filePath(QStringLiteral("Ledger.zelvadb"))), ZVDocumentType::PackageV5);
    EXPECT_EQ(ZVDocumentType::kindOfFile(folder.filePath(QStringLiteral("Other.zelvadb"))), ZVDocumentType::Unknown);
    EXPECT_EQ(ZVDocumentType::typeIdentifier(ZVDocumentType::PackageV5), QStringLiteral("com.quillbeck.zelvano.zelvadb"));
}

// The installed MIME package names the same types by glob and by magic.
TEST(ZVDocumentType, TheMimePackageTellsTheTypesApart)
{
    if (QStandardPaths::findExecutable(QStringLiteral("xdg-mime")).isEmpty()
        || QStandardPaths::findExecutable(QStringLiteral("update-mime-database")).isEmpty())
        GTEST_SKIP() << "xdg-utils or shared-mime-info missing (scripts/deps.sh installs them)";
    QTemporaryDir home;
    // update-mime-database reads the XML files in the packages folder below the directory it is
    // given, so the copy has to be in place before it runs.
    const QString packages = home.filePath(QStringLiteral("mime/packages"));
    QDir().mkpath(packages);
    ASSERT_TRUE(QFile::copy(QStringLiteral(ZV_XDG_MIME_PACKAGE), packages + QStringLiteral("/zelvano.xml")));
    ASSERT_EQ(QProcess::execute(QStringLiteral("update-mime-database"), {home.filePath(QStringLiteral("mime"))}), 0);

    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("XDG_DATA_HOME"), home.path());
    // xdg-mime chooses its way of asking by the desktop session it detects; removing these keeps
    // the tester's own session out of that choice.
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "XDG_CURRENT_DESKTOP", "DESKTOP_SESSION", "KDE_FULL_SESSION"})
        environment.remove(QString::fromLatin1(name));
    const auto query = [&](const QString& path) {
        QProcess process;
        process.setProcessEnvironment(environment);
        process.start(QStringLiteral("xdg-mime"), {QStringLiteral("query"), QStringLiteral("filetype"), path});
        process.waitForFinished(30000);
        return QString::fromUtf8(process.readAllStandardOutput()).trimmed();
    };
    write(home.filePath(QStringLiteral("Ledger.zdb")), sqlite);
    write(home.filePath(QStringLiteral("Old.zelva")), QByteArrayLiteral("bplist00\xd4\x01"));
    // Without an extension no glob for one can match, so this answer has to come from the magic
    // bytes.
    write(home.filePath(QStringLiteral("no extension")), sqlite);
    EXPECT_EQ(query(home.filePath(QStringLiteral("Ledger.zdb"))), QStringLiteral("application/x-zelvano-zdb"));
    EXPECT_EQ(query(home.filePath(QStringLiteral("Old.zelva"))), QStringLiteral("application/x-zelvano-zelva"));
    EXPECT_EQ(query(home.filePath(QStringLiteral("no extension"))), QStringLiteral("application/x-zelvano-zdb"));
}

TEST(ZVDocumentType, TheDesktopFileIsValidAndNamesTheDocumentTypes)
{
    const QString path = QStringLiteral(ZV_SOURCE_DIR "/resources/shell/zelvano.desktop");
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray text = file.readAll();
    EXPECT_TRUE(text.contains("application/x-zelvano-zdb;application/x-zelvano-zelva;"));
    // The line breaks on both sides make this match the whole line; %F lets the launcher pass
    // several files at once.
    EXPECT_TRUE(text.contains("\nExec=zelvano %F\n"));
    if (QStandardPaths::findExecutable(QStringLiteral("desktop-file-validate")).isEmpty())
        GTEST_SKIP() << "desktop-file-utils missing (scripts/deps.sh installs it)";
    QProcess validate;
    validate.setProcessChannelMode(QProcess::MergedChannels);
    validate.start(QStringLiteral("desktop-file-validate"), {path});
    ASSERT_TRUE(validate.waitForFinished(30000));
    EXPECT_EQ(validate.exitCode(), 0) << validate.readAll().toStdString();
}
