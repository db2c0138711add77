#include "shell/ZVPeerDocument.h"

#include "accounts/ZVPerson.h"
#include "library/ZVDatabaseManager.h"
#include "library/ZVLibrary.h"
#include "shell/ZVDocument.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <optional>

namespace {

bool waitUntil(const std::function<bool()>& condition, int milliseconds = 20000)
{
    QElapsedTimer timer;
    timer.start();
    while (!condition()) {
        if (timer.elapsed() > milliseconds)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 20);
    }
    return true;
}

bool holdsPerson(QBDocument& document, const QString& name)
{
    for (ZVPerson* person : document.databaseManager()->objectsOfClass<ZVPerson>())
        if (!person->isDeleted() && person->name() == name)
            return true;
    return false;
}

class ZVPeerDocumentTest : public testing::Test {
protected:
    void SetUp() override
    {
        previousDataHome = qgetenv("XDG_DATA_HOME");
        qputenv("XDG_DATA_HOME", dataHome.path().toUtf8());
    }
    void TearDown() override { qputenv("XDG_DATA_HOME", previousDataHome); }

    static void addPerson(ZVDocument& document, const QString& name)
    {
        auto* person = QBDatabaseObject::create<ZVPerson>(document.databaseManager());
        person->setName(name);
        static_cast<ZVDatabaseManager*>(document.databaseManager())->library()->addAccounts({person});
    }
    static bool saveAs(ZVDocument& document, const QUrl& url)
    {
        std::optional<QBError> outcome;
        document.saveDocumentAs(url, [&outcome](const QBError& error) { outcome = error; });
        return waitUntil([&] { return outcome.has_value(); }) && outcome->isNull();
    }

    QTemporaryDir dataHome;
    QTemporaryDir folder;
    QByteArray previousDataHome;
};

TEST_F(ZVPeerDocumentTest, AnUntitledDocumentHasNoFileAndAClosedOneAnswersWithAnError)
{
    auto document = std::make_unique<ZVDocument>();
    ASSERT_TRUE(document->initializeUntitled(nullptr));
    ZVPeerDocument peer(document.get());
    EXPECT_FALSE(peer.hasFile());
    EXPECT_TRUE(peer.name().isEmpty());
    EXPECT_FALSE(peer.rootObjectID().isEmpty());

    document.reset();
    EXPECT_TRUE(peer.rootObjectID().isEmpty());
    std::optional<QString> error;
    peer.saveAndZip([&](const QString& path, const QString& message) {
        EXPECT_TRUE(path.isEmpty());
        error = message;
    });
    ASSERT_TRUE(error.has_value());
    EXPECT_FALSE(error->isEmpty());
}

TEST_F(ZVPeerDocumentTest, ArchivesRestoreAnotherCopyAndEveryChangeMovesTheCount)
{
    const QUrl urlA = QUrl::fromLocalFile(folder.filePath("Household.zdb"));
    const QUrl urlB = QUrl::fromLocalFile(folder.filePath("Copy.zdb"));
    ZVDocument a;
    ASSERT_TRUE(a.initializeUntitled(nullptr));
    ASSERT_TRUE(saveAs(a, urlA));
    ASSERT_TRUE(QFile::copy(urlA.toLocalFile(), urlB.toLocalFile()));
    ZVDocument b;
    QBError error;
    ASSERT_TRUE(b.readFromURL(urlB, &error)) << error.message().toStdString();

    ZVPeerDocument peerA(&a);
    ZVPeerDocument peerB(&b);
    EXPECT_TRUE(peerA.hasFile());
    EXPECT_EQ(peerA.name(), QStringLiteral("Household"));
    EXPECT_EQ(peerA.rootObjectID(), peerB.rootObjectID()) << "two copies of one document";

    const quint64 before = peerA.changeCount();
    EXPECT_EQ(peerA.changeCount(), before) << "nothing changed";
    addPerson(a, QStringLiteral("Alice"));
    const quint64 edited = peerA.changeCount();
    EXPECT_GT(edited, before);

    std::optional<QString> archive;
    peerA.saveAndZip([&](const QString& path, const QString& message) {
        EXPECT_TRUE(message.isEmpty()) << message.toStdString();
        archive = path;
    });
    ASSERT_TRUE(waitUntil([&] { return archive.has_value(); }));
    ASSERT_FALSE(archive->isEmpty());

    const quint64 beforeRestore = peerB.changeCount();
    std::optional<QString> restored;
    peerB.unzipAndRestore(*archive, [&](const QString& message) { restored = message; });
    ASSERT_TRUE(waitUntil([&] { return restored.has_value(); }));
    EXPECT_TRUE(restored->isEmpty()) << restored->toStdString();
    EXPECT_TRUE(holdsPerson(b, QStringLiteral("Alice"))) << "B now holds what A sent";
    EXPECT_GT(peerB.changeCount(), beforeRestore) << "a restore counts as a change, though its manager starts afresh";
    QFile::remove(*archive);
}

} // namespace
