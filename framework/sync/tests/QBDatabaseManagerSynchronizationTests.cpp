/*
 * Tests the queue that runs synchronizations with other database files one after another, and the
 * split of objects into steps. A request has its file checked and access asked for, then the
 * document starts a session; the session's completion answers the request and starts the next one.
 * The fake document keeps each completion until the test calls end(), so the state between two
 * sessions can be examined without an event loop. Access can be denied by file name or held back
 * in the same way.
 */
#include "LibraryTestSupport.h"

#include "sync/QBDatabaseManagerSynchronization.h"

#include "platform/QBLocalizedString.h"

#include <gtest/gtest.h>

#include <QFile>

namespace {

// A document that shows sessions and lets the test end them.
class FakeDocument : public QBDatabaseManagerDocumentSynchronization {
public:
    // Counts cancel() calls without ending the session, because a real session answers later
    // through its completion.
    struct Controller : QBDatabaseSynchronizationSessionControllerProtocol {
        void cancel() override { ++cancels; }
        int cancels = 0;
    };
    // The controller is held by pointer so that its address stays the same when the vector grows;
    // the queue keeps that address.
    struct Started {
        bool inBackground;
        Completion completion;
        std::unique_ptr<Controller> controller;
    };

    // The returned pointer remains owned by started, which keeps finished sessions too, so indexes
    // count sessions in the order they began.
    QBDatabaseSynchronizationSessionControllerProtocol*
    startSynchronizationSessionController(const std::shared_ptr<QBDatabaseSynchronizationSession>&, bool inBackground,
                                          Completion completion) override
    {
        started.push_back(Started{inBackground, std::move(completion), std::make_unique<Controller>()});
        return started.back().controller.get();
    }

    // Ends the n-th started session.
    void end(size_t index, bool cancelled = false, const QString& message = QString())
    {
        started.at(index).completion(cancelled, message);
    }

    std::vector<Started> started;
};

// Denies access to files whose name starts with "denied".
class Synchronization : public QBDatabaseManagerSynchronization {
public:
    using QBDatabaseManagerSynchronization::QBDatabaseManagerSynchronization;
    // The settings below are changed by the tests directly. By default there is one step without a
    // bound, and access is answered at once.
    int steps = 1;
    bool deferAccess = false;
    std::function<void()> pendingAccess;
    quint64 firstStepBound = NoPriorityBound;
    int numberOfSynchronizationSteps() const override { return steps; }
    quint64 maximumSynchronizationPriorityForStep(int step) const override
    {
        // The bound applies to the steps before the last; the last one takes whatever remains.
        // With steps at 1 there is no bounded step.
        return step < steps ? firstStepBound : NoPriorityBound;
    }

protected:
    void accessFileAtPath(const QString& path, const QString& message, std::function<void()> success,
                          std::function<void()> failure) override
    {
        EXPECT_FALSE(message.isEmpty());
        // Keeps the grant for the test to call later, as if the user had not answered yet. The
        // failure callback is dropped.
        if (deferAccess) {
            pendingAccess = std::move(success);
            return;
        }
        if (QFileInfo(path).fileName().startsWith(QStringLiteral("denied")))
            failure();
        else
            QBDatabaseManagerSynchronization::accessFileAtPath(path, message, std::move(success), std::move(failure));
    }
};

// A null message without cancelled means success, and a message without cancelled means failure.
struct Answer {
    bool answered = false;
    bool cancelled = false;
    QString message;
};

class SynchronizationTest : public ::testing::Test {
protected:
    // document and fakeDocument are declared before synchronization, so they exist when it
    // receives them and outlive it.
    SynchronizationTest() : synchronization(*document.manager, &fakeDocument) {}

    // Creates an empty file, because a request for a missing one is refused before a session
    // starts. The content does not matter: the fake session never reads it.
    QUrl otherFile(const QString& name)
    {
        const QString path = document.folder.filePath(name);
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        return QUrl::fromLocalFile(path);
    }

    void request(const QString& name, bool inBackground, Answer& answer)
    {
        synchronization.synchronizeWithDatabaseAtURL(otherFile(name), inBackground, QImage(), {},
                                                     [&answer](bool cancelled, const QString& message) {
                                                         // Each request must be answered exactly once; a
                                                         // second answer would overwrite the first unnoticed
                                                         // without this check.
                                                         EXPECT_FALSE(answer.answered) << "answered twice";
                                                         answer = Answer{true, cancelled, message};
                                                     });
    }

    TestDocument document;
    FakeDocument fakeDocument;
    Synchronization synchronization;
};

TEST_F(SynchronizationTest, RequestsRunOneAtATimeInArrivalOrder)
{
    Answer first;
    Answer second;
    request(QStringLiteral("first.zdb"), true, first);
    request(QStringLiteral("second.zdb"), true, second);
    // The second request is accepted but starts nothing while the first session runs.
    ASSERT_EQ(fakeDocument.started.size(), 1u);
    EXPECT_TRUE(fakeDocument.started.at(0).inBackground);
    EXPECT_EQ(synchronization.synchronizationSessionController(), fakeDocument.started.at(0).controller.get());

    // Ending a session starts the next one within the same call, so the second is already there in
    // the checks below.
    fakeDocument.end(0);
    EXPECT_TRUE(first.answered);
    EXPECT_FALSE(first.cancelled);
    EXPECT_TRUE(first.message.isNull());
    ASSERT_EQ(fakeDocument.started.size(), 2u);
    EXPECT_FALSE(second.answered);

    fakeDocument.end(1, false, QStringLiteral("Could not read the other copy"));
    EXPECT_EQ(second.message, QStringLiteral("Could not read the other copy"));
    // With the queue empty no controller may remain, since it belonged to a session that has
    // ended.
    EXPECT_EQ(synchronization.synchronizationSessionController(), nullptr);
    EXPECT_EQ(synchronization.pendingSynchronizationsCount(), 0);
}

TEST_F(SynchronizationTest, ForegroundRequestDuringASessionIsRefused)
{
    Answer running;
    Answer refused;
    Answer queued;
    request(QStringLiteral("a.zdb"), true, running);
    request(QStringLiteral("b.zdb"), false, refused);
    // A foreground request does not wait behind a running session: it is answered at once with a
    // message and not as cancelled, so the user learns why.
    EXPECT_TRUE(refused.answered);
    EXPECT_FALSE(refused.cancelled);
    EXPECT_FALSE(refused.message.isEmpty());
    // The running session counts as pending. The refused request does not, so the count is 1 and
    // rises to 2 with the queued one.
    EXPECT_EQ(synchronization.pendingSynchronizationsCount(), 1);
    request(QStringLiteral("c.zdb"), true, queued);
    EXPECT_EQ(synchronization.pendingSynchronizationsCount(), 2);
    fakeDocument.end(0);
    EXPECT_EQ(fakeDocument.started.size(), 2u);
}

TEST_F(SynchronizationTest, DeniedAccessIsAnsweredWithTheFileAndTheReasonAndTheQueueMovesOn)
{
    Answer running;
    Answer denied;
    Answer next;
    request(QStringLiteral("a.zdb"), true, running);
    request(QStringLiteral("denied.zdb"), true, denied);
    request(QStringLiteral("c.zdb"), true, next);
    // This one call ends the first session, answers the denied request and starts c.zdb, so the
    // denied file does not block those behind it.
    fakeDocument.end(0);
    EXPECT_TRUE(denied.answered);
    EXPECT_FALSE(denied.cancelled) << "a failure the user is told of, not a silent cancel";
    EXPECT_TRUE(denied.message.contains(QStringLiteral("denied.zdb"))) << denied.message.toStdString();
    EXPECT_TRUE(denied.message.contains(QBFrameworkLocalizedString(QStringLiteral("SynchronizationCopyRefused"))))
        << denied.message.toStdString();
    ASSERT_EQ(fakeDocument.started.size(), 2u); // the denied one never reached the document
    fakeDocument.end(1);
    EXPECT_TRUE(next.answered);

    // A missing file is not accessible either, for its own reason.
    Answer missing;
    // This file was never created. The message must name that reason and not the refusal used for
    // the denied file.
    synchronization.synchronizeWithDatabaseAtURL(QUrl::fromLocalFile(document.folder.filePath(QStringLiteral("no"))),
                                                 true, QImage(), {}, [&](bool cancelled, const QString& message) {
                                                     missing = Answer{true, cancelled, message};
                                                 });
    EXPECT_TRUE(missing.answered);
    EXPECT_FALSE(missing.cancelled);
    EXPECT_TRUE(missing.message.contains(QBFrameworkLocalizedString(QStringLiteral("SynchronizationCopyMissing"))))
        << missing.message.toStdString();
}

TEST_F(SynchronizationTest, CancellingAnswersEveryDroppedRequest)
{
    Answer running;
    Answer dropped1;
    Answer dropped2;
    request(QStringLiteral("a.zdb"), true, running);
    request(QStringLiteral("b.zdb"), true, dropped1);
    request(QStringLiteral("c.zdb"), true, dropped2);
    // Queued requests are answered as cancelled within this call. The running one just has
    // cancel() called on its controller and stays unanswered until its session ends.
    synchronization.cancelPendingSynchronizations();
    EXPECT_TRUE(dropped1.answered && dropped1.cancelled);
    EXPECT_TRUE(dropped2.answered && dropped2.cancelled);
    EXPECT_EQ(fakeDocument.started.at(0).controller->cancels, 1);
    EXPECT_FALSE(running.answered);

    // The running session ends through its controller; a later request then starts.
    fakeDocument.end(0, true);
    EXPECT_TRUE(running.cancelled);
    Answer later;
    // Cancelling empties the queue but does not close it, so a new request starts a session at
    // once.
    request(QStringLiteral("d.zdb"), true, later);
    EXPECT_EQ(fakeDocument.started.size(), 2u);
}

TEST_F(SynchronizationTest, CancellingWhileAccessIsAskedForStartsNothing)
{
    synchronization.deferAccess = true;
    Answer waiting;
    // The request is now between queue and session: access has been asked for, but no session
    // exists that could be cancelled.
    request(QStringLiteral("a.zdb"), true, waiting);
    ASSERT_TRUE(bool(synchronization.pendingAccess));
    synchronization.cancelPendingSynchronizations();
    // The grant belongs to a request that is already answered, so it must neither start a session
    // nor answer again.
    synchronization.pendingAccess(); // the user grants access after the document closed
    EXPECT_TRUE(waiting.answered);
    EXPECT_TRUE(waiting.cancelled);
    EXPECT_TRUE(fakeDocument.started.empty());
    EXPECT_EQ(synchronization.pendingSynchronizationsCount(), 0);
}

TEST_F(SynchronizationTest, StepsTakeObjectsByClassPriority)
{
    // The document's own root row (of the largest priority) comes last.
    QStringList existing;
    // Taken before the test creates its objects, so that the rows already in the document can be
    // expected at the end.
    for (QBDatabaseObject* object : document.manager->objects())
        existing.append(object->ID());
    auto* account = document.create<TestAccount>();     // 20
    auto* note = document.create<TestNote>();           // 15
    auto* currency = document.create<TestCurrency>();   // 10
    auto* deleted = document.create<TestCurrency>();
    // A deleted object appears in no step, although its class priority is the lowest here.
    deleted->deleteObject();

    // The order follows priority and not creation: 10, 15, 20, then the existing rows. The single
    // step has no bound and takes everything.
    EXPECT_EQ(synchronization.synchronizingObjectIDsForStep(*document.manager, 1),
              (QStringList{currency->ID(), note->ID(), account->ID()} + existing));

    synchronization.steps = 2;
    // The bound is exclusive: with 15, step 1 takes the currency (10) alone, and the note (15)
    // goes to step 2 with the rest. No object is in both steps.
    synchronization.firstStepBound = 15;
    EXPECT_EQ(synchronization.synchronizingObjectIDsForStep(*document.manager, 1), QStringList{currency->ID()});
    EXPECT_EQ(synchronization.synchronizingObjectIDsForStep(*document.manager, 2),
              (QStringList{note->ID(), account->ID()} + existing));
}

} // namespace
