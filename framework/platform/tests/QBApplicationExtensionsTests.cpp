/*
 * Checks the QB helpers that list document extensions, quote program paths for desktop entries,
 * switch an autostart entry on and off, and build the arguments of a mail command. The cases share
 * no state. The login case works in a temporary folder and its steps build on each other, while
 * the mail case compares argument lists without starting a program.
 */
#include "platform/QBApplicationExtensions.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

TEST(QBApplicationExtensionsTest, DocumentExtensionsSkipTheImportTypeAndKeepTheOrder)
{
    const QList<QBDocumentType> types{
        {QStringLiteral("Document"), {QStringLiteral("zdb")}},
        {QStringLiteral("Older Document"), {QStringLiteral("zvdb"), QStringLiteral("zv")}},
        {QStringLiteral("Import"), {QStringLiteral("qif"), QStringLiteral("ofx")}},
    };
    EXPECT_EQ(QB::documentExtensions(types), (QStringList{QStringLiteral("zdb"), QStringLiteral("zvdb"), QStringLiteral("zv")}));
    // Without arguments the helper uses its own list, which must lead with zdb. value(0) turns an
    // empty list into a failed comparison instead of an out-of-range access.
    EXPECT_EQ(QB::documentExtensions().value(0), QStringLiteral("zdb"));
}

TEST(QBApplicationExtensionsTest, ExecArgumentsAreQuotedByTheDesktopEntryRulesAndReadBack)
{
    // The C++ literals double each backslash once more. In the file itself a quote or dollar sign
    // gets two backslashes before it and a backslash becomes four, because quoting and the
    // escaping of string values both apply. A percent sign is doubled without needing quotes; a
    // space or semicolon needs quotes alone.
    const struct {
        const char* path;
        const char* exec;
    } cases[] = {
        {"/usr/bin/zelvano", "/usr/bin/zelvano"},
        {"/opt/My Apps/zelvano", "\"/opt/My Apps/zelvano\""},
        {"/opt/a\"b/zelvano", "\"/opt/a\\\\\"b/zelvano\""},
        {"/opt/$HOME/zelvano", "\"/opt/\\\\$HOME/zelvano\""},
        {"/opt/100%/zelvano", "/opt/100%%/zelvano"},
        {"/opt/back\\slash/z", "\"/opt/back\\\\\\\\slash/z\""},
        {"/opt/semi;colon/z", "\"/opt/semi;colon/z\""},
    };
    for (const auto& c : cases) {
        const QString path = QString::fromUtf8(c.path);
        const QString exec = QB::desktopEntryExecArgument(path);
        EXPECT_EQ(exec, QString::fromUtf8(c.exec)) << c.path;
        // The added option proves that reading stops at the end of the first argument, even when
        // the quoted path has a space in it.
        EXPECT_EQ(QB::desktopEntryExecProgram(exec + QStringLiteral(" --hidden")), path) << c.path;
    }
    EXPECT_TRUE(QB::desktopEntryExecProgram(QStringLiteral("\"/unterminated")).isEmpty());
}

TEST(QBApplicationExtensionsTest, LoginItemIsAnAutostartEntryWrittenAndRemovedOnce)
{
    QTemporaryDir dir;
    const QString folder = dir.filePath(QStringLiteral("autostart"));
    // The space in the folder name forces the quoted form of Exec checked below. The autostart
    // folder is not created here, so asking must cope with its absence and switching on must
    // create it.
    const QString program = dir.filePath(QStringLiteral("My Programs/zelvano"));
    QDir().mkpath(QFileInfo(program).absolutePath());
    QFile(program).open(QIODevice::WriteOnly);

    EXPECT_FALSE(QB::isLaunchedAtLogin(folder, program));
    ASSERT_TRUE(QB::setLaunchedAtLogin(true, folder, program, QStringLiteral("zelvano.desktop")));
    EXPECT_TRUE(QB::isLaunchedAtLogin(folder, program));
    QFile entry(QDir(folder).filePath(QStringLiteral("zelvano.desktop")));
    ASSERT_TRUE(entry.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(entry.readAll());
    EXPECT_TRUE(text.startsWith(QStringLiteral("[Desktop Entry]\nType=Application\n")));
    EXPECT_TRUE(text.contains(QStringLiteral("Exec=\"") + program + u'"'));
    entry.close();

    // Another program's entry stays; a second "on" writes nothing new.
    QFile other(QDir(folder).filePath(QStringLiteral("other.desktop")));
    other.open(QIODevice::WriteOnly);
    other.write("[Desktop Entry]\nExec=/usr/bin/other\n");
    other.close();
    // The program already has an entry under another file name, so the call succeeds without
    // creating again.desktop.
    EXPECT_TRUE(QB::setLaunchedAtLogin(true, folder, program, QStringLiteral("again.desktop")));
    EXPECT_FALSE(QFile::exists(QDir(folder).filePath(QStringLiteral("again.desktop"))));

    ASSERT_TRUE(QB::setLaunchedAtLogin(false, folder, program, QStringLiteral("zelvano.desktop")));
    EXPECT_FALSE(QB::isLaunchedAtLogin(folder, program));
    EXPECT_TRUE(QFile::exists(other.fileName()));
    // Switching off what is already off counts as success.
    EXPECT_TRUE(QB::setLaunchedAtLogin(false, folder, program, QStringLiteral("zelvano.desktop")));
}

TEST(QBApplicationExtensionsTest, MailGoesToXdgEmailAsArgumentsWithRecipientsInOneMailto)
{
    // Shell characters in subject and body must arrive unchanged, each text being one argument.
    // Inside the mailto the comma separates recipients, so the one within "x,y" becomes %2C, and
    // "&" and "=" become %26 and %3D so that the third entry stays one recipient and adds no cc
    // field.
    const QStringList arguments = QB::mailArguments(
        QStringLiteral("Invoice; rm -rf ~"), QStringLiteral("Hello $USER"),
        {QStringLiteral("anna@example.com"), QStringLiteral("bob smith@example.com"), QStringLiteral("x,y@example.com&cc=evil@example.com")},
        {QStringLiteral("/tmp/invoice 1.pdf")});
    EXPECT_EQ(arguments, (QStringList{
                             QStringLiteral("--utf8"),
                             QStringLiteral("--subject"), QStringLiteral("Invoice; rm -rf ~"),
                             QStringLiteral("--body"), QStringLiteral("Hello $USER"),
                             QStringLiteral("--attach"), QStringLiteral("/tmp/invoice 1.pdf"),
                             QStringLiteral("mailto:anna@example.com,bob%20smith@example.com,x%2Cy@example.com%26cc%3Devil@example.com"),
                         }));
    // Empty fields drop their options altogether, but the bare mailto remains.
    EXPECT_EQ(QB::mailArguments({}, {}, {}, {}), (QStringList{QStringLiteral("--utf8"), QStringLiteral("mailto:")}));
}

} // namespace
