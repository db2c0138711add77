/*
 * Exercises the object through which a peer conversation reads, archives and restores a document.
 * One test uses an untitled document and then destroys it; the other carries an archive from one
 * copy of a document into a second copy. Callbacks store their results in optionals, so no answer
 * yet differs from an empty answer.
 */
#include "shell/ZVPeerDocument.h"

#include "PeerDocumentSupport.h"

using ZVTestEnvironment::waitUntil;

namespace {

using ZVPeerDocumentTest = PeerDocumentsTest;

TEST_F(ZVPeerDocumentTest, AnUntitledDocumentHasNoFileAndAClosedOneAnswersWithAnError)
{
    auto document = std::make_unique<ZVDocument>();
    ASSERT_TRUE(document->initializeUntitled(nullptr));
    ZVPeerDocument peer(document.get());
    EXPECT_FALSE(peer.hasFile());
    EXPECT_TRUE(peer.name().isEmpty());
    EXPECT_FALSE(peer.rootObjectID().isEmpty());

    // The peer object outlives its document here and must cope with the loss.
    document.reset();
    EXPECT_TRUE(peer.rootObjectID().isEmpty());
    std::optional<QString> error;
    peer.saveAndZip([&](const QString& path, const QString& message) {
        EXPECT_TRUE(path.isEmpty());
        error = message;
    });
    // There is no wait before this check, so the failure has to be reported before saveAndZip
    // returns.
    ASSERT_TRUE(error.has_value());
    EXPECT_FALSE(error->isEmpty());
}

TEST_F(ZVPeerDocumentTest, ArchivesRestoreAnotherCopyAndEveryChangeMovesTheCount)
{
    ZVDocument a;
    ZVDocument b;
    ASSERT_TRUE(makeTwoCopies(a, b));

    ZVPeerDocument peerA(&a);
    ZVPeerDocument peerB(&b);
    EXPECT_TRUE(peerA.hasFile());
    EXPECT_EQ(peerA.name(), QStringLiteral("Household"));
    EXPECT_EQ(peerA.rootObjectID(), peerB.rootObjectID()) << "two copies of one document";

    const quint64 before = peerA.changeCount();
    // Reading the count twice shows that asking does not raise it.
    EXPECT_EQ(peerA.changeCount(), before) << "nothing changed";
    addPerson(a, QStringLiteral("Alice"));
    const quint64 edited = peerA.changeCount();
    EXPECT_GT(edited, before);

    std::optional<QString> archive;
    peerA.saveAndZip([&](const QString& path, const QString& message) {
        EXPECT_TRUE(message.isEmpty()) << message.toStdString();
        archive = path;
    });
    // The archive may be finished later, hence the wait. An empty path would mean failure.
    ASSERT_TRUE(waitUntil([&] { return archive.has_value(); }));
    ASSERT_FALSE(archive->isEmpty());

    const quint64 beforeRestore = peerB.changeCount();
    std::optional<QString> restored;
    peerB.unzipAndRestore(*archive, [&](const QString& message) { restored = message; });
    ASSERT_TRUE(waitUntil([&] { return restored.has_value(); }));
    EXPECT_TRUE(restored->isEmpty()) << restored->toStdString();
    EXPECT_TRUE(holdsPerson(b, QStringLiteral("Alice"))) << "B now holds what A sent";
    EXPECT_GT(peerB.changeCount(), beforeRestore) << "a restore counts as a change, though its manager starts afresh";
    // Deleted only now, after B has restored from it.
    QFile::remove(*archive);
}

} // namespace
