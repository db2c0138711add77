/*
 * Runs whole conversations between document copies in one process over loopback sockets, from
 * dialling through pairing and the choice of a mode to the replaced or merged document. A test
 * prepares the answers a user would give in a copy's presenter, starts the conversation through
 * the controller, and then reads what the presenter, the document and the settings recorded. Those
 * records add up over several conversations, so a test that runs more than one either clears them
 * or counts on the sum. Work goes on only while the event loop runs, hence the waits between the
 * steps.
 */
#include "PeerControllerSupport.h"
#include "sync/peer/QBNetServicesModel.h"
#include <QHostAddress>

namespace {

using Mode = QBTCPClientControllerPresenter::Mode;

class QBTCPClientControllerTest : public ::testing::Test {
protected:
    // The documents' schema file is made once per process, outside the tests' own
    // temporary folders.
    static void SetUpTestSuite() { SessionTestManager().createStatementsFile(); }

    void SetUp() override
    {
        environment.makeTwoCopies();
        // A fatal assertion inside makeTwoCopies only returns from that function. Without this
        // check the copies would be built on documents that may not exist.
        ASSERT_FALSE(HasFatalFailure());
        a = std::make_unique<PeerCopy>(environment.a, settings.filePath(QStringLiteral("a.ini")));
        b = std::make_unique<PeerCopy>(environment.b, settings.filePath(QStringLiteral("b.ini")));
    }
    void TearDown() override
    {
        // The copies end first and the loop runs afterwards, while the environment and the
        // settings folder, destroyed only with the fixture, still exist.
        a.reset();
        b.reset();
        settleNetwork();
    }

    // A starts a conversation with B by host and port and waits until both are idle again.
    bool converse(PeerCopy& from, PeerCopy& to)
    {
        // Idle alone would not do as a sign of the end, since the answering copy is idle until the
        // call reaches it; so the first wait looks for a mode question or an error on the calling
        // side. Both lists are kept between conversations: once modeTitles has an entry, the first
        // wait passes at once and the idle wait decides. True means only that the conversation
        // ended, perhaps with an error, so callers check the errors themselves.
        from.controller->connectToHost(QStringLiteral("127.0.0.1"), to.port());
        return waitForNetwork([&] { return !from.presenter.modeTitles.isEmpty() || !from.presenter.errors.isEmpty(); },
                              20000)
            && waitForNetwork([&] { return from.idle() && to.idle(); }, 20000);
    }

    ScopedTemporaryFolder temporary; // archives and their extraction, apart from other processes
    CloudTestEnvironment environment;
    QTemporaryDir settings;
    // Held by pointer so that a test can take one copy away midway and TearDown can end both
    // before the folders go.
    std::unique_ptr<PeerCopy> a, b;
};

} // namespace

TEST_F(QBTCPClientControllerTest, FirstConversationPairsByMatchingCodesThenSynchronizesBothCopies)
{
    a->document.edit(QStringLiteral("fromA"));
    environment.advance(2);
    b->document.edit(QStringLiteral("fromB"));
    ASSERT_TRUE(converse(*a, *b));

    EXPECT_EQ(a->presenter.errors, QStringList());
    EXPECT_EQ(b->presenter.errors, QStringList());
    ASSERT_EQ(a->presenter.codes.size(), 1);
    ASSERT_EQ(b->presenter.codes.size(), 1);
    EXPECT_EQ(a->presenter.codes[0], b->presenter.codes[0]);
    EXPECT_EQ(a->presenter.codes[0].size(), 6);
    EXPECT_EQ(a->paired(), QStringList{b->identity->fingerprint()});
    EXPECT_EQ(b->paired(), QStringList{a->identity->fingerprint()});
    // One entry, because the mode was asked once, and true, because both files are copies of one
    // document. The presenter's answer is left at its default, which leads to the merge checked
    // below.
    EXPECT_EQ(a->presenter.synchronizeOffered, std::vector<bool>{true});
    EXPECT_EQ(a->defaults.integerForKey(QBTCPClient::CreatedConnectionsCountKey), 1);

    const QStringList expected{QStringLiteral("fromA"), QStringLiteral("fromB"), QStringLiteral("root"),
                               QStringLiteral("shared")};
    EXPECT_EQ(a->document.itemNames(), expected);
    EXPECT_EQ(b->document.itemNames(), expected);
    // A merges B's copy into its own and sends the result back, so the answering document is
    // replaced once.
    EXPECT_EQ(b->document.restores, 1);

    // Paired for good: the next conversation asks no code.
    b->presenter.progressTexts.clear();
    b->presenter.progressReports = 0;
    ASSERT_TRUE(converse(*a, *b));
    // Still the one code from the first conversation, as this list was not cleared.
    EXPECT_EQ(a->presenter.codes.size(), 1);
    EXPECT_EQ(a->presenter.errors, QStringList());
    // The answering side shows this conversation too, with its transfers' progress.
    EXPECT_FALSE(b->presenter.progressTexts.isEmpty());
    EXPECT_GT(b->presenter.progressReports, 0);
    EXPECT_EQ(b->presenter.lastProgress, 1.0F);
}

TEST_F(QBTCPClientControllerTest, TheKeyIsReadAtTheFirstConversationOnlyAndARefusalTalksToNoOne)
{
    EXPECT_EQ(a->identityRequests, 0) << "listening and browsing need no key";
    EXPECT_EQ(b->identityRequests, 0);

    // Refused on the initiating side: nothing is dialled, least of all in the clear.
    a->refuseIdentity = true;
    a->controller->connectToHost(QStringLiteral("127.0.0.1"), b->port());
    // Checked without running the event loop: the key is asked for, and the refusal dealt with,
    // before connectToHost returns.
    EXPECT_EQ(a->identityRequests, 1);
    EXPECT_TRUE(a->idle());
    // The counter shows that no connection was even created, which an idle controller alone would
    // not prove.
    EXPECT_EQ(a->defaults.integerForKey(QBTCPClient::CreatedConnectionsCountKey), 0);
    a->refuseIdentity = false;

    // Refused on the answering side: the peer is turned away before any handshake.
    b->refuseIdentity = true;
    a->controller->connectToHost(QStringLiteral("127.0.0.1"), b->port());
    // B's request count is part of the condition because it shows that the call arrived; A being
    // idle could also mean that it never got through.
    ASSERT_TRUE(waitForNetwork([&] { return b->identityRequests == 1 && a->idle(); }, 20000));
    EXPECT_EQ(a->identityRequests, 2);
    EXPECT_TRUE(b->presenter.codes.isEmpty());
    EXPECT_TRUE(b->idle());

    // Asked again once the user lets the keychain answer; then kept.
    b->refuseIdentity = false;
    // converse takes any recorded error as the sign of an end, so one left over from the call that
    // was turned away would satisfy its first wait too early.
    a->presenter.errors.clear();
    ASSERT_TRUE(converse(*a, *b));
    EXPECT_EQ(a->presenter.errors, QStringList());
    EXPECT_EQ(b->paired(), QStringList{a->identity->fingerprint()});
    ASSERT_TRUE(converse(*a, *b));
    // A was asked at the refused call and at the one after it, B at its refusal and at the first
    // conversation that worked. That makes two each, and the last conversation adds none, since a
    // granted key is kept.
    EXPECT_EQ(a->identityRequests, 2);
    EXPECT_EQ(b->identityRequests, 2);
}

TEST_F(QBTCPClientControllerTest, SendAndGetReplaceOneCopyWithTheOther)
{
    struct Case {
        Mode mode;
        bool answeringReplaced;
    };
    for (const Case& c : {Case{Mode::Send, true}, Case{Mode::Get, false}}) {
        // The mode's number in the names keeps this round's items apart from those that the round
        // before has already carried over.
        a->document.edit(QStringLiteral("onlyA%1").arg(int(c.mode)));
        b->document.edit(QStringLiteral("onlyB%1").arg(int(c.mode)));
        a->presenter.modeAnswer = c.mode;
        ASSERT_TRUE(converse(*a, *b));
        EXPECT_EQ(a->presenter.errors, QStringList());
        EXPECT_EQ(a->document.itemNames(), b->document.itemNames()) << int(c.mode);
        // After Send, A's new item must have reached B; after Get, B's own item must still be
        // there. Together with the equal name lists this tells which copy won, which equality
        // alone would not.
        const QString kept = c.answeringReplaced ? QStringLiteral("onlyA%1") : QStringLiteral("onlyB%1");
        EXPECT_TRUE(b->document.itemNames().contains(kept.arg(int(c.mode)))) << int(c.mode);
    }
    // One replacement each: B's in the Send round, A's in the Get round.
    EXPECT_EQ(b->document.restores, 1);
    EXPECT_EQ(a->document.restores, 1);
}

TEST_F(QBTCPClientControllerTest, SynchronizeIsOfferedOnlyBetweenCopiesOfOneDocument)
{
    // A document opened under a new file name, not one of the two copies, so there is no common
    // origin to merge from.
    std::unique_ptr<CloudDocument> otherDocument
        = CloudDocument::open(environment.folder.filePath(QStringLiteral("Other.zdb")));
    ASSERT_TRUE(otherDocument);
    otherDocument->save();
    PeerCopy other(otherDocument, settings.filePath(QStringLiteral("c.ini")));
    const QStringList before = other.document.itemNames();
    ASSERT_TRUE(converse(*a, other));
    EXPECT_EQ(a->presenter.synchronizeOffered, std::vector<bool>{false});
    // The conversation ends with a beep instead of an error, and the other document keeps its
    // items.
    EXPECT_EQ(a->presenter.beeps, 1);
    EXPECT_EQ(other.document.itemNames(), before);
    EXPECT_EQ(other.document.restores, 0);
    EXPECT_EQ(a->presenter.errors, QStringList());
}

TEST_F(QBTCPClientControllerTest, RefusedPairingStoresNothingAndTellsTheInitiator)
{
    b->presenter.agreePairing = false;
    // Here converse gets past its first wait through the error, as no mode question is ever asked.
    ASSERT_TRUE(converse(*a, *b));
    ASSERT_EQ(a->presenter.errors.size(), 1);
    EXPECT_TRUE(a->presenter.errors[0].startsWith(QStringLiteral("The other device refused")))
        << a->presenter.errors[0].toStdString();
    EXPECT_TRUE(b->paired().isEmpty());
    EXPECT_TRUE(a->presenter.modeTitles.isEmpty());
    EXPECT_EQ(b->document.restores, 0);
}

TEST_F(QBTCPClientControllerTest, BusyCopyAnswersServerUnavailableAndGoesOn)
{
    // With holdMode the presenter keeps the mode question open and stores its callback in
    // pendingMode. The conversation stays alive for as long as the test does not call it, and B
    // stays busy.
    a->presenter.holdMode = true;
    a->controller->connectToHost(QStringLiteral("127.0.0.1"), b->port());
    ASSERT_TRUE(waitForNetwork([&] { return bool(a->presenter.pendingMode); }, 20000));

    std::unique_ptr<CloudDocument> thirdDocument
        = CloudDocument::open(environment.folder.filePath(QStringLiteral("Third.zdb")));
    PeerCopy third(thirdDocument, settings.filePath(QStringLiteral("c.ini")));
    third.controller->connectToHost(QStringLiteral("127.0.0.1"), b->port());
    ASSERT_TRUE(waitForNetwork([&] { return !third.presenter.errors.isEmpty() && third.idle(); }, 20000));
    EXPECT_TRUE(third.presenter.errors[0].startsWith(QStringLiteral("The other device is busy")));
    // No code was shown, so the third copy was turned away before pairing began.
    EXPECT_TRUE(third.presenter.codes.isEmpty());

    // Edited after the conversation opened but before the mode is chosen. It still reaches B, so
    // Send must take the document as it is when the answer is given.
    a->document.edit(QStringLiteral("late"));
    a->presenter.pendingMode(Mode::Send);
    ASSERT_TRUE(waitForNetwork([&] { return a->idle() && b->idle(); }, 20000));
    EXPECT_TRUE(b->document.itemNames().contains(QStringLiteral("late")));
    EXPECT_EQ(a->presenter.errors, QStringList());
}

TEST_F(QBTCPClientControllerTest, CancelOnTheAnsweringCopyEndsBothSidesWithoutAnError)
{
    a->presenter.holdMode = true;
    a->controller->connectToHost(QStringLiteral("127.0.0.1"), b->port());
    ASSERT_TRUE(waitForNetwork([&] { return bool(a->presenter.pendingMode); }, 20000));
    // The callback exists only once B shows its progress, and an empty one must not be called.
    ASSERT_TRUE(b->presenter.cancelProgress);
    b->presenter.cancelProgress();
    ASSERT_TRUE(waitForNetwork([&] { return a->idle() && b->idle(); }, 20000));
    EXPECT_EQ(a->presenter.errors, QStringList());
    EXPECT_EQ(b->presenter.errors, QStringList());
    // A's mode question was still open, so it has to be taken away when the other side ends the
    // conversation.
    EXPECT_GE(a->presenter.dismissals, 1);
    a->presenter.pendingMode(Mode::Send); // answered too late: nothing happens
    // That nothing happens cannot be waited for, so the loop runs for a fixed time to give a late
    // transfer the chance to show.
    runNetworkLoop(200);
    EXPECT_EQ(b->document.restores, 0);
}

TEST_F(QBTCPClientControllerTest, VanishedPeerShowsConnectionClosed)
{
    a->presenter.holdMode = true;
    a->controller->connectToHost(QStringLiteral("127.0.0.1"), b->port());
    ASSERT_TRUE(waitForNetwork([&] { return bool(a->presenter.pendingMode); }, 20000));
    b->controller->activeConnection()->invalidate(); // gone without a terminate frame
    ASSERT_TRUE(waitForNetwork([&] { return a->idle(); }, 20000));
    // A lost connection is reported, while an announced end, as in the test of the cancel button,
    // leaves the errors empty.
    EXPECT_EQ(a->presenter.errors, QStringList{QStringLiteral("The connection to the other device was lost.")});
}

TEST_F(QBTCPClientControllerTest, AnsweringCopyEditedDuringSynchronizeRefusesTheResult)
{
    // Pair first, so that the second conversation is only the synchronization.
    a->presenter.modeAnswer = std::nullopt;
    ASSERT_TRUE(converse(*a, *b));
    a->presenter.modeAnswer = Mode::Synchronize;
    // B's user edits right after B zipped its copy for A's merge.
    b->document.afterSaveAndZip = [&] { b->document.edit(QStringLiteral("meanwhile")); };
    ASSERT_TRUE(converse(*a, *b));
    ASSERT_EQ(a->presenter.errors.size(), 1);
    EXPECT_TRUE(a->presenter.errors[0].contains(QStringLiteral("changed during the synchronization")))
        << a->presenter.errors[0].toStdString();
    // The merge was computed from B's state before the edit. Restoring it would have dropped the
    // new item, so B refuses and A shows the reason.
    EXPECT_EQ(b->document.restores, 0);
    EXPECT_TRUE(b->document.itemNames().contains(QStringLiteral("meanwhile")));
}

TEST_F(QBTCPClientControllerTest, GetFromAnUnsavedDocumentSendsNothing)
{
    a->presenter.modeAnswer = Mode::Get;
    // Get replaces the document of the asking side, which is why the missing file matters on A and
    // not on B.
    a->document.hasFile_ = false;
    ASSERT_TRUE(converse(*a, *b));
    EXPECT_EQ(a->presenter.errors, QStringList{QStringLiteral("The document has never been saved.")});
    EXPECT_EQ(a->document.restores, 0);
}

TEST_F(QBTCPClientControllerTest, PeersFoundThroughDiscoveryExcludeTheOwnService)
{
    QBTCPClient* client = a->controller->client();
    // Both services are registered by now, so a single entry means that A has left out its own.
    ASSERT_EQ(client->netServices().size(), 1);
    EXPECT_EQ(client->netServices()[0].name, b->controller->client()->server()->name());
    EXPECT_EQ(a->controller->peerList()->rowCount(), 1);
    EXPECT_TRUE(b->controller->client()->server()->name().startsWith(QStringLiteral("B (")));

    // The registry is shared by all copies in the process. Addresses are withheld only while the
    // third copy starts, so that it finds services it cannot dial yet, and are given again before
    // one is chosen.
    FakeDiscovery::registry().withAddresses = false;
    const int resolvesBefore = FakeDiscovery::resolves;
    std::unique_ptr<CloudDocument> thirdDocument
        = CloudDocument::open(environment.folder.filePath(QStringLiteral("Third.zdb")));
    PeerCopy third(thirdDocument, settings.filePath(QStringLiteral("c.ini")));
    FakeDiscovery::registry().withAddresses = true;
    // Three services are registered, less the third copy's own.
    ASSERT_EQ(third.controller->client()->netServices().size(), 2);
    third.presenter.modeAnswer = std::nullopt;
    third.controller->handleDoubleClick(0);
    ASSERT_TRUE(waitForNetwork([&] { return !third.presenter.modeTitles.isEmpty(); }, 20000));
    // The chosen row had no address, so the double click had to resolve the service before it
    // could connect, and did so once.
    EXPECT_EQ(FakeDiscovery::resolves, resolvesBefore + 1);

    b.reset(); // B's service goes away
    // A's list goes from two entries, B and the third copy, back to one. TearDown resets b again,
    // which does nothing on an empty pointer.
    EXPECT_EQ(a->controller->peerList()->rowCount(), 1);
    EXPECT_EQ(client->netServices()[0].name, third.controller->client()->server()->name());
}

TEST_F(QBTCPClientControllerTest, GarbageInsteadOfTLSEndsTheConnectionBeforeItOpens)
{
    auto raw = rawSocketTo(b->port());
    writeRaw(*raw, QByteArray(300, 'G'));
    // Waiting for data also lets the raw socket notice that the far end has closed. The second
    // half accepts a socket that is still closing, once nothing more arrives within 50 ms.
    ASSERT_TRUE(waitForNetwork([&] { return raw->state() == QAbstractSocket::UnconnectedState || !raw->waitForReadyRead(50) && raw->state() != QAbstractSocket::ConnectedState; }, 10000));
    runNetworkLoop(200);
    EXPECT_TRUE(b->idle());
    // Progress is shown for a conversation, and a connection that fails its handshake never
    // becomes one.
    EXPECT_TRUE(b->presenter.progressTexts.isEmpty());
}

TEST_F(QBTCPClientControllerTest, ChoosingAnotherPeerTerminatesTheRunningConversationFirst)
{
    a->presenter.holdMode = true;
    a->controller->connectToHost(QStringLiteral("127.0.0.1"), b->port());
    ASSERT_TRUE(waitForNetwork([&] { return bool(a->presenter.pendingMode); }, 20000));
    // Kept so that the old connection can be examined after the controller has gone on to the next
    // one.
    auto former = a->controller->activeConnection();

    std::unique_ptr<CloudDocument> thirdDocument
        = CloudDocument::open(environment.folder.filePath(QStringLiteral("Third.zdb")));
    PeerCopy third(thirdDocument, settings.filePath(QStringLiteral("c.ini")));
    // From here on the question is answered at once with no mode, so the conversation with the
    // third copy ends by itself.
    a->presenter.holdMode = false;
    a->presenter.modeAnswer = std::nullopt;
    a->controller->connectToHost(QStringLiteral("127.0.0.1"), third.port());
    // True before the loop has run again, so the old conversation is terminated within
    // connectToHost.
    EXPECT_TRUE(former->wasTerminated());
    ASSERT_TRUE(waitForNetwork([&] { return b->idle(); }, 20000));
    EXPECT_EQ(b->presenter.errors, QStringList()); // a terminate frame, not a lost connection
    // Two questions in all: the held one from the conversation with B and the one with the third
    // copy.
    ASSERT_TRUE(waitForNetwork([&] { return a->presenter.modeTitles.size() == 2 && a->idle() && third.idle(); }, 20000));
    EXPECT_EQ(a->presenter.errors, QStringList());
}

TEST_F(QBTCPClientControllerTest, PairingRefusedOnTheInitiatingSideLeavesBothUnpaired)
{
    a->presenter.agreePairing = false;
    a->controller->connectToHost(QStringLiteral("127.0.0.1"), b->port());
    // The code on B's side proves that the call got as far as pairing. Both copies are idle before
    // that too, so waiting for idle alone could end too early.
    ASSERT_TRUE(waitForNetwork([&] { return b->presenter.codes.size() == 1 && a->idle() && b->idle(); }, 20000));
    EXPECT_TRUE(a->paired().isEmpty());
    EXPECT_TRUE(b->paired().isEmpty());
    EXPECT_TRUE(a->presenter.modeTitles.isEmpty());
    EXPECT_EQ(b->presenter.errors, QStringList());
}

// Outsiders: four sockets that never start TLS, then a device with a certificate that
// never starts pairing. Neither keeps a real peer out for long, a paired peer goes
// before the second, and the answering copy shows nothing for them.
TEST_F(QBTCPClientControllerTest, SilentSocketsAndAnOutsiderNeitherLockOutNorAlert)
{
    QBTCPConnectionOptions shortWaits;
    // Short, yet long enough for a real peer's handshake and pairing under the sanitizers.
    shortWaits.acceptedHandshakeTimeoutMs = 1500;
    shortWaits.pairingRequestTimeoutMs = 1500;
    b->controller->setConnectionOptions(shortWaits);
    QBTCPServer* server = b->controller->client()->server();

    std::vector<std::unique_ptr<QTcpSocket>> silent;
    // Four different loopback addresses, because one address may hold only one place while its
    // handshake is pending.
    for (const char* from : {"127.0.0.2", "127.0.0.3", "127.0.0.4", "127.0.0.5"})
        silent.push_back(rawSocketTo(b->port(), QHostAddress(QString::fromLatin1(from))));
    ASSERT_TRUE(waitForNetwork([&] { return server->connections().size() == 4; }, 2000));
    ASSERT_TRUE(waitForNetwork([&] { return server->connections().empty(); }, 5000));

    // The connection reports to its recorder through a plain pointer, so the recorder is declared
    // first and destroyed last.
    PeerRecorder outsider;
    QBTCPConnectionOptions outsiderOptions;
    outsiderOptions.identity = QBPeerIdentity::create(QStringLiteral("outsider"));
    auto intruder = std::make_shared<QBDataConnection>();
    intruder->initWithRemoteHostName(QStringLiteral("127.0.0.1"), b->port(), &outsider, outsiderOptions);
    // The outsider completes TLS with its own certificate and occupies B's conversation, but sends
    // no pairing request. The wait after this one covers the 1500 ms until B ends it.
    ASSERT_TRUE(waitForNetwork([&] { return outsider.opened == 1 && !b->idle(); }, 5000));
    ASSERT_TRUE(waitForNetwork([&] { return outsider.closed == 1 && b->idle(); }, 5000));
    EXPECT_TRUE(intruder->wasTerminated());
    EXPECT_EQ(b->presenter.progressTexts, QStringList());
    EXPECT_EQ(b->presenter.errors, QStringList());
    EXPECT_EQ(b->presenter.dismissals, 0);

    ASSERT_TRUE(converse(*a, *b));
    EXPECT_EQ(a->presenter.errors, QStringList());
    EXPECT_EQ(b->paired(), QStringList{a->identity->fingerprint()});
    EXPECT_EQ(b->presenter.errors, QStringList());

    // An outsider that holds the conversation gives way to a paired peer.
    shortWaits.pairingRequestTimeoutMs = 20000;
    b->controller->setConnectionOptions(shortWaits);
    PeerRecorder holder;
    auto holding = std::make_shared<QBDataConnection>();
    holding->initWithRemoteHostName(QStringLiteral("127.0.0.1"), b->port(), &holder, outsiderOptions);
    ASSERT_TRUE(waitForNetwork([&] { return holder.opened == 1 && !b->idle(); }, 5000));
    ASSERT_TRUE(converse(*a, *b));
    EXPECT_EQ(a->presenter.errors, QStringList());
    // One question from each of A's two conversations, so the second one also got past the holder.
    EXPECT_EQ(a->presenter.modeTitles.size(), 2);
    EXPECT_TRUE(waitForNetwork([&] { return holder.closed == 1; }));
    EXPECT_TRUE(holding->wasTerminated());
    EXPECT_EQ(b->presenter.errors, QStringList());
}

namespace {

TEST(QBNetServicesModelTest, APeerRowShowsWhereItAnswersOnceKnown)
{
    const struct {
        QString host;
        QList<QHostAddress> addresses;
        quint16 port;
        QString expected;
    } cases[] = {
        {QStringLiteral("laptop.local"), {}, 5000, QStringLiteral("laptop.local:5000")},
        {QString(), {QHostAddress(QStringLiteral("192.168.1.2"))}, 0, QStringLiteral("192.168.1.2")},
        {QString(), {}, 5000, QString()},
    };
    // The host name is shown with its port, a port of 0 is left out, and a port without any host
    // or address gives an empty text instead of ":5000".
    for (const auto& c : cases) {
        QBNetService service;
        service.name = QStringLiteral("Household");
        service.hostName = c.host;
        service.addresses = c.addresses;
        service.port = c.port;
        EXPECT_EQ(QBNetServicesModel::addressOf(service), c.expected) << c.expected.toStdString();
    }
}

} // namespace
