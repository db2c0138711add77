/*
 * Tests the panel that lists the copies waiting to be synchronized and the status cell that sums
 * them up over several handlers. Fake handlers and versions supply the state, and the views follow
 * it, partly through the event loop, so many checks wait for a condition. In the panel, row 0
 * holds information and the copies start at row 1. Picking a copy goes to a block that records it,
 * so nothing is really merged.
 */
#include "controls/QBAlert.h"
#include "document/QBDocumentSynchronizationHandlerController.h"
#include "document/QBDocumentVersionCell.h"
#include "document/QBSynchronizationStatusCell.h"
#include "controls/QBBadgeView.h"
#include "store/QBDocumentSynchronizationHandler.h"
#include "sync/QBDatabaseManagerSynchronization.h"

#include <QCoreApplication>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

namespace {

class FakeHandler : public QBDocumentSynchronizationHandler {
public:
    QString description() const override { return QStringLiteral("Folder"); }
    bool canSynchronize() const override { return true; }
};

class FakeVersion : public QBDocumentVersion {
public:
    // The date is the same for each version, and the removal test compares against it. The status
    // is set in the body because the base constructor does not take it.
    explicit FakeVersion(const QString& title, int status = Waiting, double progress = 0)
        : QBDocumentVersion(title, QDateTime(QDate(2026, 3, 4), QTime(10, 0)), false), progress_(progress)
    {
        setStatus(status);
    }
    bool isDownloading() const override { return status() == GettingData; }
    double downloadProgress() const override { return progress_; }

private:
    double progress_;
};

class RecordingSession : public QBDatabaseSynchronizationSessionControllerProtocol {
public:
    // Only counts the calls; the status of the version stays as the test set it.
    void cancel() override { ++cancels; }
    int cancels = 0;
};

QBDocumentVersionPtr version(const QString& title, int status = QBDocumentVersion::Waiting, double progress = 0)
{
    return std::make_shared<FakeVersion>(title, status, progress);
}

template <class Condition>
bool eventually(Condition condition)
{
    // Runs the event loop while waiting, so queued updates can arrive, and returns false after two
    // seconds.
    return QTest::qWaitFor(condition, 2000);
}

class QBDocumentSynchronizationHandlerViewsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        panel.setSynchronizationHandler(&handler);
        panel.setBlock([this](QBDocumentSynchronizationHandler& chosen, const QBDocumentVersionPtr& picked) {
            EXPECT_EQ(&chosen, &handler);
            merged << picked;
        });
        panel.view()->resize(400, 300);
        panel.view()->show();
    }

    // Declared before the panel and so destroyed after it, because the panel is given its address.
    FakeHandler handler;
    QBDocumentSynchronizationHandlerController panel;
    QList<QBDocumentVersionPtr> merged;
};

TEST_F(QBDocumentSynchronizationHandlerViewsTest, TheInformationRowFollowsTheHandler)
{
    EXPECT_EQ(panel.infos(), QStringList{QStringLiteral("Last synchronization: never")});
    EXPECT_EQ(panel.versionsToSynchronizeView()->topLevelItemCount(), 1);

    handler.setLastSynchronizationDate(QDateTime(QDate(2026, 1, 2), QTime(9, 30)));
    handler.setVersionsToSynchronize({version(QStringLiteral("Laptop"))});
    // No refresh is asked for here: the panel must notice the handler's change by itself.
    ASSERT_TRUE(eventually([&] { return panel.versionsToSynchronizeView()->topLevelItemCount() == 2; }));
    ASSERT_EQ(panel.infos().size(), 2);
    EXPECT_TRUE(panel.infos().first().contains(QStringLiteral("2026"))) << panel.infos().first().toStdString();
    EXPECT_FALSE(panel.infos().first().contains(QStringLiteral("never")));
}

TEST_F(QBDocumentSynchronizationHandlerViewsTest, ADoubleClickMergesOnlyAWaitingOrFailedCopy)
{
    // A failed copy may be tried again, but one that is being fetched or merged must not be
    // started a second time.
    const struct {
        int status;
        bool merges;
    } cases[] = {
        {QBDocumentVersion::Waiting, true},
        {QBDocumentVersion::GettingData, false},
        {QBDocumentVersion::Synchronizing, false},
        {QBDocumentVersion::Failed, true},
    };
    for (const auto& c : cases) {
        merged.clear();
        const QBDocumentVersionPtr listed = version(QStringLiteral("Copy"), c.status);
        handler.setVersionsToSynchronize({listed});
        // Refreshes the rows at once, so the checks below need no wait.
        panel.updateInfos();
        panel.handleDoubleClick(0); // the information row
        EXPECT_TRUE(merged.isEmpty());
        panel.handleDoubleClick(1);
        EXPECT_EQ(merged.size(), c.merges ? 1 : 0) << c.status;
        // A busy copy shows it in two ways, an animation and a tool tip, and an idle one has
        // neither.
        const bool busy = c.status == QBDocumentVersion::GettingData || c.status == QBDocumentVersion::Synchronizing;
        EXPECT_EQ(panel.cellForRow(1)->isAnimating(), busy) << c.status;
        EXPECT_EQ(panel.cellForRow(1)->toolTip().isEmpty(), !busy) << c.status;
    }
}

TEST_F(QBDocumentSynchronizationHandlerViewsTest, RemovingACopyAsksCancelsItsMergeAndTakesItAsMerged)
{
    const QBDocumentVersionPtr listed = version(QStringLiteral("Copy"), QBDocumentVersion::Synchronizing);
    RecordingSession session;
    listed->setSynchronizationSessionController(&session);
    handler.setVersionsToSynchronize({listed});
    panel.updateInfos();
    // With no row selected the call returns false and puts up no question.
    EXPECT_FALSE(panel.deleteSelected()); // nothing selected
    QTreeWidget* list = panel.versionsToSynchronizeView();
    list->setCurrentItem(list->topLevelItem(1));

    // Declines first and confirms second, so the same copy must survive the refusal to be there
    // for the next round. A true result from deleteSelected() means that the question was asked,
    // not that the copy is gone.
    for (const bool confirm : {false, true}) {
        ASSERT_TRUE(panel.deleteSelected());
        QBAlert* alert = nullptr;
        ASSERT_TRUE(eventually([&] { return (alert = panel.view()->window()->findChild<QBAlert*>()) && alert->isVisible(); }));
        // The first button confirms; the other choice is found by the alert's own cancel index.
        alert->buttons().at(confirm ? 0 : int(alert->cancelButtonIndex()))->click();
        // Waits until the alert is gone, or the next round could find and click the old one.
        EXPECT_TRUE(eventually([&] { return !panel.view()->window()->findChild<QBAlert*>(); }));
        EXPECT_EQ(session.cancels, confirm ? 1 : 0);
        // The date is invalid until a removal is confirmed, so declining must leave the handler
        // untouched.
        EXPECT_EQ(handler.lastSynchronizationDate().isValid(), confirm);
    }
    // A removed copy counts as merged: its modification date, 4 March 2026 at 10:00, becomes the
    // last synchronization.
    EXPECT_EQ(handler.lastSynchronizationDate(), listed->modificationDate());
    // Lets queued work finish while the handler still exists.
    handler.waitForQueue();
}

TEST(QBSynchronizationStatusCellTest, TheBadgeCountsWaitingCopiesAndTheBarTheirTransfers)
{
    FakeHandler first;
    FakeHandler second;
    QBSynchronizationStatusCell cell;
    cell.setSynchronizationHandlers({&first, &second});
    // The cell is never shown, so isVisible() would be false in any case; isVisibleTo() tells
    // whether the badge would show if the cell did.
    EXPECT_FALSE(cell.badge()->isVisibleTo(&cell)) << "no badge while nothing waits";
    EXPECT_FALSE(cell.progressIndicator()->isVisibleTo(&cell));

    first.setActive(true);
    first.setVersionsToSynchronize({version(QStringLiteral("A"), QBDocumentVersion::GettingData, 0.4)});
    second.setVersionsToSynchronize({version(QStringLiteral("B"), QBDocumentVersion::GettingData, 0.6),
                                     version(QStringLiteral("C"))});
    // One copy from the first handler and two from the second make three, whatever their status.
    ASSERT_TRUE(eventually([&] { return cell.waitingCount() == 3; }));
    EXPECT_EQ(cell.badge()->text(), QStringLiteral("3"));
    EXPECT_TRUE(cell.badge()->isVisibleTo(&cell));
    EXPECT_TRUE(cell.progressIndicator()->isVisibleTo(&cell));
    EXPECT_FALSE(cell.isIndeterminate());
    // The bar shows the mean of the running transfers in thousandths: 0.4 and 0.6 give 0.5, so
    // 500. C is not downloading and is left out; counted as zero, it would pull the value down to
    // 333.
    EXPECT_EQ(cell.progressIndicator()->value(), 500);

    // A merge makes the whole bar indeterminate.
    second.versionsToSynchronize().last()->setStatus(QBDocumentVersion::Synchronizing);
    // The status was changed on the version itself, so the handler is told by hand to pass the
    // change on.
    second.versionsDidChange();
    ASSERT_TRUE(eventually([&] { return cell.isIndeterminate(); }));

    // An inactive handler no longer counts: A drops out, and B and C leave two.
    first.setActive(false);
    ASSERT_TRUE(eventually([&] { return cell.waitingCount() == 2; }));
    EXPECT_EQ(cell.badge()->text(), QStringLiteral("2"));
}

} // namespace
