/*
 * Exercises password storage through QBKeychainManager: the synchronous calls, the callback-based
 * pair, and the failure when no session bus can be reached. Tests that need a working store first
 * write and delete a probe item, and skip themselves when that write fails. The last test starts
 * its own executable again as a child with a changed environment, then searches the folder given
 * to that child for the secret.
 */
#include "platform/QBKeychainManager.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDirIterator>
#include <QEventLoop>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>
#include <QUuid>

namespace {

const QString service = QStringLiteral("org.zelvano.tests");

// A fresh account per test run, so that runs never see each other's items.
QString freshAccount()
{
    // Gives the plain 36-character form, 8-4-4-4-12 hexadecimal digits joined by hyphens.
    return QUuid::createUuid().toString(QUuid::WithoutBraces);
}

// Skips the test when this environment has no working secret service.
#define REQUIRE_SECRET_SERVICE()                                                                   \
    do {                                                                                           \
        QBError probeError;                                                                        \
        const QString probe = freshAccount();                                                      \
        if (!QBKeychainManager::setPassword("probe", service, probe, &probeError))                 \
            GTEST_SKIP() << "no secret service here: " << probeError.message().toStdString() << " (" \
                         << probeError.userInfo().value("reason").toString().toStdString() << ")"; \
        QBKeychainManager::deletePassword(service, probe);                                         \
    } while (0)

TEST(KeychainManager, StoresReplacesAndDeletesPasswords)
{
    // This has to be a macro used directly in the test body: GTEST_SKIP returns from the function
    // it stands in, so from a helper it would leave only the helper and the test would go on.
    REQUIRE_SECRET_SERVICE();
    const QString account = freshAccount();
    QBError error;

    // A null result alone could also mean a failed lookup, so the error is checked along with it.
    EXPECT_TRUE(QBKeychainManager::password(service, account, &error).isNull());
    EXPECT_TRUE(error.isNull()) << "a missing item is not an error";

    // The accented letter takes two bytes in UTF-8 and the key symbol two code units in UTF-16, so
    // a lossy text conversion on the way in or out would show.
    ASSERT_TRUE(QBKeychainManager::setPassword(u"s\u00e9cret \U0001F511"_qs, service, account, &error))
        << error.message().toStdString();
    EXPECT_EQ(QBKeychainManager::password(service, account), u"s\u00e9cret \U0001F511"_qs);

    // Service and account are the same as before, so this write has to replace the item rather
    // than add a second one or fail.
    ASSERT_TRUE(QBKeychainManager::setPassword("second", service, account));
    EXPECT_EQ(QBKeychainManager::password(service, account), "second");

    // An empty password deletes the item; deleting again is no failure.
    ASSERT_TRUE(QBKeychainManager::setPassword(QString(), service, account, &error));
    EXPECT_TRUE(QBKeychainManager::password(service, account).isNull());
    EXPECT_TRUE(QBKeychainManager::deletePassword(service, account, &error)) << error.message().toStdString();
}

TEST(KeychainManager, EmptyServiceOrAccountDoesNothing)
{
    REQUIRE_SECRET_SERVICE();
    // Success here means only that nothing went wrong: with an empty account nothing is stored, so
    // a true result does not prove that an item exists.
    EXPECT_TRUE(QBKeychainManager::setPassword("x", service, QString()));
    EXPECT_TRUE(QBKeychainManager::password(service, QString()).isNull());
    EXPECT_TRUE(QBKeychainManager::password(QString(), "someone").isNull());
}

TEST(KeychainManager, AsynchronousRoundTrip)
{
    REQUIRE_SECRET_SERVICE();
    const QString account = freshAccount();
    QObject context;
    QEventLoop loop;
    // Bounds the wait to 20 seconds. If a callback never comes, the loop still ends and the
    // expectations after it fail instead of the test hanging.
    QTimer::singleShot(20000, &loop, &QEventLoop::quit);

    bool written = false;
    QString read;
    // The read starts inside the write's callback so that it cannot overtake the write, and the
    // loop is left only from the inner callback, when both results are in.
    QBKeychainManager::writePassword("async", service, account, &context, [&](bool ok, const QBError&) {
        written = ok;
        QBKeychainManager::readPassword(service, account, &context, [&](const QString& password, const QBError&) {
            read = password;
            loop.quit();
        });
    });
    loop.exec();
    EXPECT_TRUE(written);
    EXPECT_EQ(read, "async");
    QBKeychainManager::deletePassword(service, account);
}

// Run in a child process without any session bus: storing must fail with an error and
// leave no trace of the secret in the child's home or settings folders.
TEST(KeychainManager, WithoutSecretServiceStoringFailsAndWritesNothing)
{
    // The same test body plays both roles, told apart by this variable. The child has to return
    // before the code that starts a process, or each child would start another.
    if (qEnvironmentVariableIsSet("ZV_KEYCHAIN_CHILD")) {
        QBError error;
        EXPECT_FALSE(QBKeychainManager::setPassword("never-on-disk-4711", service, "someone", &error));
        EXPECT_EQ(error.domain(), QBKeychainErrorDomain);
        EXPECT_FALSE(error.message().isEmpty());
        // Error messages get displayed, as the skip text of the probe does, so the password must
        // not be part of one.
        EXPECT_FALSE(error.message().contains("never-on-disk-4711"));
        return;
    }
    QTemporaryDir home;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("ZV_KEYCHAIN_CHILD", "1");
    // Points at a socket that does not exist in the new, empty folder. With the variable merely
    // removed, a D-Bus library could still find a bus through its default lookup.
    env.insert("DBUS_SESSION_BUS_ADDRESS", "unix:path=" + home.filePath("no-bus"));
    env.remove("GNOME_KEYRING_CONTROL");
    // One folder serves for all of these, so whatever the child writes below them falls within the
    // search at the end.
    for (const char* name : {"HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_RUNTIME_DIR"})
        env.insert(name, home.path());
    QProcess child;
    child.setProcessEnvironment(env);
    // The filter must be kept in step with the name of this test: one that matches nothing
    // normally runs no test and still exits with 0, which would look like success.
    child.start(QCoreApplication::applicationFilePath(),
                {"--gtest_filter=KeychainManager.WithoutSecretServiceStoringFailsAndWritesNothing"});
    ASSERT_TRUE(child.waitForFinished(120000));
    const QByteArray output = child.readAllStandardOutput() + child.readAllStandardError();
    // The exit code carries the child's failed expectations over to this process; its output is
    // shown to tell which one failed.
    EXPECT_EQ(child.exitCode(), 0) << output.toStdString();

    // Hidden is needed for dot files and for descending into dot folders such as .config.
    QDirIterator files(home.path(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (files.hasNext()) {
        QFile file(files.next());
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        EXPECT_FALSE(file.readAll().contains("never-on-disk-4711")) << file.fileName().toStdString();
    }
}

} // namespace
