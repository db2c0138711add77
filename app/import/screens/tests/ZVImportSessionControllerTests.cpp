/*
 * Runs the import sheet from a statement file to the transactions in the document, page by page
 * and without a window. A provider with its reader is made in the sheet's own copy of the database
 * and handed over; turning the event loop then makes the sheet read, ask what it must and create
 * the transactions, and validating on the results page carries them to the real manager. Hooks and
 * semaphores hold worker threads at chosen points, so that cancelling or destroying the sheet can
 * be tested there. Many tests run several cases against one document, so they compare with a count
 * taken at the start of the case.
 */
#include "import/screens/ZVImportSessionController.h"

#include "ZVModelTestSupport.h"

#include "accounts/ZVAccount.h"
#include "foundation/QBClock.h"
#include "import/providers/ZVURLImportDataProvider.h"
#include "accounts/ZVCategory.h"
#include "foundation/QBCharacterSeparator.h"
#include "import/plugins/ZVUnmappedImportedValue.h"
#include "import/readers/ZVCSVImportPlugin.h"
#include "import/readers/ZVQIFImportPlugin.h"
#include "import/screens/ZVImportPluginSettingsController.h"
#include "import/screens/ZVImportDataProviderStatusCell.h"
#include "import/screens/ZVUnmappedImportedValueCell.h"
#include "import/ZVLibraryImport.h"
#include "import/plugins/ZVImportPluginsList.h"
#include "library/screens/ZVSessionLogView.h"
#include "import/session/ZVImportSession.h"
#include "transactions/ZVTransaction.h"

#include <QCoreApplication>
#include <QFile>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QLabel>
#include <QRadioButton>
#include <QTextDocument>
#include <QTextDocumentFragment>
#include <QProgressBar>
#include <QPushButton>
#include <QTextBrowser>
#include <QSemaphore>
#include <QTest>
#include <QWheelEvent>
#include <QThreadPool>

#include <algorithm>

namespace {

// The sheet alone, as the screens folder builds it: a manager and nothing of a
// document or a window.
class ZVImportSessionControllerTest : public ZVModelTest {
protected:
    // Writes a statement with one record, Rent for -5.00, in the account Checking. Its date
    // 01/02/2024 is valid with the day or the month first, so callers need not set a date format.
    // The file is closed when the QFile goes out of scope, before anyone reads the path.
    QString statement(const QString& name)
    {
        const QString path = folder.filePath(name);
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("!Account\nNChecking\nTBank\n^\n!Type:Bank\nD01/02/2024\nT-5.00\nPRent\n^\n");
        return path;
    }
    // Hands a QIF file to the sheet; without bytes it is the one-record statement above. The
    // provider is made in the manager the sheet gives out, not in the test's own. The reader class
    // must be set before createPlugin(), and the reader exists before its options are changed.
    ZVURLImportDataProvider* addStatement(ZVImportSessionController& controller, const QString& name,
                                          const QByteArray& bytes = {})
    {
        auto* provider = QBDatabaseObject::create<ZVURLImportDataProvider>(controller.databaseManager());
        provider->setName(name);
        provider->setPluginClass(&ZVQIFImportPlugin::staticClass());
        provider->createPlugin();
        // These cases walk the pages that always come; the asked ones have their own.
        provider->plugin()->setShowSettings(false);
        provider->plugin()->setShowMapping(false);
        provider->setDataURL(QUrl::fromLocalFile(bytes.isEmpty() ? statement(name) : file(name, bytes)));
        controller.addDataProvider(provider);
        return provider;
    }
    // The name returned is the full path, and the bytes are on disk by the time the caller has it,
    // since the QFile closes on the way out.
    QString file(const QString& name, const QByteArray& bytes)
    {
        QFile written(folder.filePath(name));
        EXPECT_TRUE(written.open(QIODevice::WriteOnly));
        written.write(bytes);
        return written.fileName();
    }
    // Unlike addStatement, this takes a reader of any format and leaves its page options as they
    // start, so the settings and mapping pages are free to come.
    ZVImportDataProvider* addProvider(ZVImportSessionController& controller, const QBClass& pluginClass,
                                      const QString& name, const QByteArray& bytes)
    {
        auto* provider = QBDatabaseObject::create<ZVURLImportDataProvider>(controller.databaseManager());
        provider->setName(name);
        provider->setPluginClass(&pluginClass);
        provider->createPlugin();
        provider->setDataURL(QUrl::fromLocalFile(file(name, bytes)));
        controller.addDataProvider(provider);
        return provider;
    }
    // A failed assertion leaves only this helper, not the test that called it, so the checks after
    // a call still run. The title has to match an entry exactly, including any leading spaces,
    // because findText compares whole strings by default.
    static void choose(QComboBox* button, const QString& title)
    {
        ASSERT_NE(button, nullptr);
        const int at = button->findText(title);
        ASSERT_GE(at, 0) << title.toStdString();
        button->setCurrentIndex(at);
        emit button->activated(at);
    }
    // The wheel over a control without the focus, as when scrolling the page past it.
    static void scrollOver(QWidget* control)
    {
        // An angle of -120 is one notch of an ordinary wheel, turned down. A plain combo box would
        // move to its next entry on it, even without the focus. sendEvent delivers at once, so the
        // index can be checked on the next line.
        QWheelEvent wheel(QPointF(5, 5), control->mapToGlobal(QPointF(5, 5)), QPoint(), QPoint(0, -120), Qt::NoButton,
                          Qt::NoModifier, Qt::NoScrollPhase, false);
        QCoreApplication::sendEvent(control, &wheel);
    }
    static QStringList titles(const QComboBox* button)
    {
        QStringList out;
        // Leading spaces are trimmed away, so that entries can be compared by their words alone.
        for (int at = 0; at < button->count(); ++at)
            out.append(button->itemText(at).trimmed());
        return out;
    }
    // One queued action may queue the next, so several passes are made. processEvents leaves
    // deferred deletions alone, hence the separate call for them. This does not wait for other
    // threads; tests with a worker use a semaphore, qWaitFor or the thread pool as well.
    static void settle()
    {
        for (int pass = 0; pass < 4; ++pass) {
            QCoreApplication::processEvents();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
    }
};

// Ends the sheet in three ways and counts what reaches the account: nothing on cancel or when
// closed from outside, one transaction on validation. Each case has a new sheet over the same
// document.
TEST_F(ZVImportSessionControllerTest, TheSheetWorksOnACopyOfItsManagerAndOnlyValidationReachesTheManager)
{
    ZVAccount* checking = addAccount(QStringLiteral("Checking"));
    enum class End { Validate, Cancel, CloseFromOutside };
    const struct {
        End end;
        qsizetype imported;
        const char* name;
    } cases[] = {{End::Cancel, 0, "cancel"}, {End::CloseFromOutside, 0, "closed"}, {End::Validate, 1, "validate"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const qsizetype before = checking->transactions().size();
        ZVImportSessionController controller;
        controller.setDatabaseManager(manager.get());
        ASSERT_NE(controller.databaseManager(), nullptr);
        ASSERT_NE(controller.databaseManager(), manager.get()) << "the session never writes the manager itself";
        addStatement(controller, QStringLiteral("%1.qif").arg(QString::fromLatin1(c.name)));
        // Adding a provider only schedules the work. Nothing has been read until settle() turns
        // the event loop, which is also why tests can still change the reader's options after
        // adding it.
        EXPECT_EQ(controller.page(), ZVImportSessionController::Page::Loading) << "the run waits for the pass to end";
        settle();
        ASSERT_EQ(controller.page(), ZVImportSessionController::Page::Results);
        ASSERT_EQ(controller.providersList()->count(), 1);
        // The item's user data is true when its provider failed.
        EXPECT_FALSE(controller.providersList()->item(0)->data(Qt::UserRole).toBool()) << "read without failure";
        // The transaction exists by now in the sheet's copy, but the document's account has not
        // changed.
        EXPECT_EQ(checking->transactions().size(), before);

        switch (c.end) {
        case End::Validate:
            controller.validateButton()->click();
            break;
        case End::Cancel:
            controller.cancelButton()->click();
            break;
        case End::CloseFromOutside:
            // Stands for whatever closes the sheet without going through its buttons. It has to
            // count as a cancel.
            controller.sheetDidEnd();
            break;
        }
        settle();
        EXPECT_TRUE(controller.hasEnded());
        EXPECT_EQ(checking->transactions().size(), before + c.imported);
        // An ended sheet takes no more work.
        addStatement(controller, QStringLiteral("late.qif"));
        settle();
        EXPECT_EQ(checking->transactions().size(), before + c.imported);
    }
}

// A date the reader cannot read fails its provider, named with its line and text in the
// sheet's log; the other provider's lines come in.
TEST_F(ZVImportSessionControllerTest, AnUnreadableDateFailsItsProviderAloneAndTheLogNamesItsLine)
{
    ZVAccount* checking = addAccount(QStringLiteral("Checking"));
    ZVImportSessionController controller;
    controller.setDatabaseManager(manager.get());
    ZVURLImportDataProvider* bad = addStatement(
        controller, QStringLiteral("bad.qif"),
        "!Account\nNChecking\nTBank\n^\n!Type:Bank\nD03/05/2024\nT-20.00\n^\nD<b>7\nT5.00\n^\n");
    // Set after the provider was added, which is in time because reading starts with the event
    // loop in settle(). With this format the first date is fine, so the failure comes from the
    // second record.
    bad->plugin()->setDateFormat(QStringLiteral("MM/dd/yyyy"));
    addStatement(controller, QStringLiteral("good.qif"));
    settle();
    ASSERT_EQ(controller.page(), ZVImportSessionController::Page::Results);
    ASSERT_EQ(controller.providersList()->count(), 2);
    EXPECT_TRUE(controller.providersList()->item(0)->data(Qt::UserRole).toBool()) << "the bad dates fail";
    EXPECT_FALSE(controller.providersList()->item(1)->data(Qt::UserRole).toBool());
    // The log view follows the current row of the provider list.
    controller.providersList()->setCurrentRow(0);
    const QString shown = controller.logView()->toPlainText();
    EXPECT_TRUE(shown.contains(QStringLiteral("The date “<b>7” on line 9 cannot be read"))) << shown.toStdString();
    EXPECT_TRUE(shown.contains(QStringLiteral("The statement could not be read."))) << shown.toStdString();
    controller.validateButton()->click();
    settle();
    QStringList names;
    for (const ZVTransaction* transaction : checking->transactions())
        names << transaction->name();
    // The first record of the bad statement had a readable date, yet it does not come in either. A
    // provider that fails contributes nothing.
    EXPECT_EQ(names, QStringList{QStringLiteral("Rent")});
}

// A statement past the inline limit reads on a worker behind the getting-data page;
// Cancel while it reads commits nothing, even when the sheet goes before the worker.
TEST_F(ZVImportSessionControllerTest, ALargeStatementReadsOnAWorkerAndCancelWhileReadingCommitsNothing)
{
    ZVAccount* checking = addAccount(QStringLiteral("Checking"));
    for (const bool cancel : {false, true}) {
        SCOPED_TRACE(cancel ? "cancel" : "read");
        const qsizetype before = checking->transactions().size();
        // Declared outside the block that holds the sheet, because the worker waits on it through
        // a reference and may still do so after the sheet is destroyed.
        QSemaphore gate;
        {
            ZVImportSessionController controller;
            controller.setDatabaseManager(manager.get());
            // A limit of 0 sends even the tiny statement to a worker, so no large file is needed.
            controller.setInlineReadingLimit(0);
            // The worker stops here until the test releases a permit, which makes the state of
            // reading last as long as the checks need.
            controller.setWorkerWillReadHook([&gate] { gate.acquire(); });
            addStatement(controller, QStringLiteral("large-%1.qif").arg(int(cancel)));
            settle();
            ASSERT_TRUE(controller.isReadingStatements());
            EXPECT_EQ(controller.page(), ZVImportSessionController::Page::Loading);
            // A widget in a window that is not shown is never visible, so the button is only
            // required to be visible when the view is.
            EXPECT_TRUE(controller.cancelButton()->isVisible() || !controller.view()->isVisible());
            if (cancel) {
                controller.cancelButton()->click();
                EXPECT_TRUE(controller.hasEnded());
            } else {
                gate.release();
                // qWaitFor keeps the event loop turning until the page changes or its time is up.
                // The fixed passes of settle() could be over before the worker is.
                ASSERT_TRUE(QTest::qWaitFor([&] { return controller.page() == ZVImportSessionController::Page::Results; }));
                EXPECT_FALSE(controller.isReadingStatements());
                EXPECT_FALSE(controller.providersList()->item(0)->data(Qt::UserRole).toBool()) << "read without failure";
                controller.validateButton()->click();
                settle();
            }
        }
        // The worker outlived the sheet: what it read goes nowhere, what it held is freed.
        gate.release();
        // In the cancelled case the worker has only just been let go and has to finish before the
        // count means anything. In the other case it was done long ago and the extra permit has no
        // effect. settle() comes last, to deliver what the worker posted.
        QThreadPool::globalInstance()->waitForDone();
        settle();
        EXPECT_EQ(checking->transactions().size(), before + (cancel ? 0 : 1));
    }
}

// An import past the inline limit creates and matches on a worker while the getting-data
// page counts its lines; the copy is out of reach meanwhile. Cancel, or the sheet going,
// while the worker creates commits nothing, and the providers hear of a cancel only once
// the worker has let go of the session.
TEST_F(ZVImportSessionControllerTest, ALargeImportCreatesOnAWorkerCountingLinesAndCancelWhileCreatingCommitsNothing)
{
    ZVAccount* checking = addAccount(QStringLiteral("Checking"));
    // Three records, one more than the creation limit set below. Read with the month first, they
    // fall on 2, 3 and 4 January.
    const QByteArray threeLines = "!Account\nNChecking\nTBank\n^\n!Type:Bank\nD01/02/2024\nT-5.00\nPRent\n^\n"
                                  "D01/03/2024\nT-6.00\nPFood\n^\nD01/04/2024\nT7.00\nPPay\n^\n";
    enum class End { Created, Cancelled, SheetGone };
    const struct {
        End end;
        const char* name;
    } cases[] = {{End::Created, "created"}, {End::Cancelled, "cancelled"}, {End::SheetGone, "sheet gone"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const qsizetype before = checking->transactions().size();
        QSemaphore gate;
        // Collects the cancelled flag of each call to the finalization handler. It outlives the
        // sheet because the handler may run after the sheet is destroyed.
        QList<bool> finalizations;
        {
            ZVImportSessionController controller;
            controller.setDatabaseManager(manager.get());
            controller.setInlineCreationLimit(2);
            // Holds the worker before it creates the first transaction, so the progress checked
            // below has to stand at zero.
            controller.setWorkerWillCreateHook([&gate] { gate.acquire(); });
            ZVURLImportDataProvider* provider = addStatement(controller, QStringLiteral("%1.qif").arg(int(c.end)), threeLines);
            provider->plugin()->setDateFormat(QStringLiteral("MM/dd/yyyy"));
            provider->setFinalizationHandler([&finalizations](ZVImportDataProvider*, bool cancelled) { finalizations.append(cancelled); });
            settle();
            ASSERT_TRUE(controller.isCreatingTransactions());
            EXPECT_EQ(controller.page(), ZVImportSessionController::Page::Loading);
            ASSERT_NE(controller.progressBar(), nullptr);
            // The bar counts two passes over the lines: 3 created and 3 matched give 6. The title
            // above it counts the 3 lines alone.
            EXPECT_EQ(controller.progressBar()->maximum(), 6) << "each line created, then matched";
            EXPECT_EQ(controller.progressBar()->value(), 0);
            EXPECT_EQ(controller.titleLabel()->text(), QStringLiteral("Creating the transactions : 0 / 3"));
            EXPECT_EQ(controller.databaseManager(), nullptr) << "no one makes objects in the copy beside the worker";
            switch (c.end) {
            case End::Created:
                gate.release();
                ASSERT_TRUE(QTest::qWaitFor([&] { return controller.page() == ZVImportSessionController::Page::Results; }));
                EXPECT_FALSE(controller.isCreatingTransactions());
                // The copy is handed out again once the worker is done with it.
                EXPECT_NE(controller.databaseManager(), nullptr);
                ASSERT_EQ(controller.statusCells().size(), 1);
                EXPECT_EQ(controller.statusCells().first()->countsLabel()->text(), QStringLiteral("3 new, 0 matched, 0 ignored"));
                controller.validateButton()->click();
                settle();
                EXPECT_EQ(finalizations, QList<bool>({false}));
                break;
            case End::Cancelled:
                // The sheet counts as ended at once, while the handler stays silent until the gate
                // opens below. A provider told earlier could let go of things that the worker is
                // still using.
                controller.cancelButton()->click();
                EXPECT_TRUE(controller.hasEnded());
                EXPECT_TRUE(finalizations.isEmpty()) << "the worker still holds the session";
                break;
            // Nothing is clicked: the closing brace below destroys the controller while the worker
            // still waits at the gate.
            case End::SheetGone:
                break;
            }
        }
        // The worker outlived the sheet: what it made goes nowhere, what it held is freed.
        gate.release();
        // The order counts: open the gate, wait for the worker to return, then turn the event loop
        // so that its last messages arrive. Checked earlier, the lists could still be incomplete.
        QThreadPool::globalInstance()->waitForDone();
        settle();
        EXPECT_EQ(checking->transactions().size(), before + (c.end == End::Created ? 3 : 0));
        // The handler hears true after a cancel and false after a validation, once in either case.
        // When the sheet is simply destroyed, it hears nothing.
        EXPECT_EQ(finalizations, c.end == End::Cancelled ? QList<bool>({true}) : c.end == End::Created ? QList<bool>({false}) : QList<bool>());
    }
}

// A large statement's log would hold the window while laid out whole: beside the results
// its head and its tail show (the last lines say how the import went), and the cell's
// "Log…" shows it whole.
TEST_F(ZVImportSessionControllerTest, ALongLogShowsItsHeadAndTailBesideTheResultsAndWholeBehindTheLogButton)
{
    addAccount(QStringLiteral("Checking"));
    // Each record is a little over 270 bytes, mostly its 240-letter memo, so the 600 together come
    // to about 164,000 bytes. The number in the payee tells which part of the log a piece of shown
    // text comes from.
    QByteArray bytes = "!Account\nNChecking\nTBank\n^\n!Type:Bank\n";
    for (int line = 0; line < 600; ++line)
        bytes += "D01/02/2024\nT-5.00\nPLine " + QByteArray::number(line) + "\nM" + QByteArray(240, 'x') + "\n^\n";
    ZVImportSessionController controller;
    controller.setDatabaseManager(manager.get());
    // 600 lines stay under a limit of 1000, so the transactions are created without a worker and
    // settle() is enough to reach the results.
    controller.setInlineCreationLimit(1000);
    QString presented;
    // Takes the place of the window that would show the log, keeping the HTML it is given for
    // comparison.
    controller.setLogPresenter([&presented](const QString&, const QString&, const QString& html) { presented = html; });
    ZVURLImportDataProvider* provider = addStatement(controller, QStringLiteral("long.qif"), bytes);
    provider->plugin()->setDateFormat(QStringLiteral("MM/dd/yyyy"));
    settle();
    ASSERT_EQ(controller.page(), ZVImportSessionController::Page::Results);
    const QString log = provider->log();
    // The head and the tail take one half-length each. A log no longer than the two together would
    // have no middle to leave out, and the checks below would prove nothing.
    ASSERT_GT(log.size(), 2 * ZVImportSessionController::ShownLogHalf);
    const QString shown = controller.logView()->toPlainText();
    // Both sides are compared as plain text, since the log itself is HTML and its markup would
    // inflate the length.
    EXPECT_LT(shown.size(), QTextDocumentFragment::fromHtml(log).toPlainText().size() / 2);
    EXPECT_TRUE(shown.contains(QStringLiteral("PLine 0"))) << "the head";
    EXPECT_FALSE(shown.contains(QStringLiteral("PLine 300"))) << "the middle is left out";
    EXPECT_TRUE(shown.contains(QStringLiteral("PLine 599"))) << "the tail";
    EXPECT_TRUE(shown.contains(QStringLiteral("“Log…” shows it whole"))) << shown.right(300).toStdString();
    EXPECT_TRUE(shown.trimmed().endsWith(QStringLiteral("Creating the transactions…"))) << "what follows the statement: "
                                                                              << shown.right(100).toStdString();
    ASSERT_EQ(controller.statusCells().size(), 1);
    controller.statusCells().first()->logButton()->click();
    // The button passes on the provider's log unchanged, not the shortened text of the view.
    EXPECT_EQ(presented, log);
}

// The document's manager replaced under an open sheet (revert, restore, a peer's copy):
// the copy must never commit into the old manager, nor into the new one.
TEST_F(ZVImportSessionControllerTest, AReplacedManagerCancelsTheSheetCommitsNothingAndSaysSo)
{
    ZVAccount* checking = addAccount(QStringLiteral("Checking"));
    ZVImportSessionController controller;
    QStringList alerts;
    // Messages are collected instead of shown, so the test needs no one to dismiss them and can
    // count them.
    controller.setAlertPresenter([&alerts](const QString&, const QString& message) { alerts.append(message); });
    controller.setDatabaseManager(manager.get());
    EXPECT_EQ(controller.originalDatabaseManager(), manager.get());
    addStatement(controller, QStringLiteral("replaced.qif"));
    settle();
    ASSERT_EQ(controller.page(), ZVImportSessionController::Page::Results);

    // Called while the results are on show, when a commit is one click away. That is the moment at
    // which an old copy could do most harm.
    controller.databaseManagerWillBeReplaced();
    EXPECT_TRUE(controller.hasEnded());
    ASSERT_EQ(alerts.size(), 1);
    EXPECT_TRUE(alerts.first().contains(QStringLiteral("nothing was changed"))) << alerts.first().toStdString();
    EXPECT_EQ(controller.originalDatabaseManager(), nullptr) << "the copy lets go of the old manager";
    // The button is clicked on purpose after the sheet has ended: the click must not commit
    // anything.
    controller.validateButton()->click();
    settle();
    EXPECT_TRUE(checking->transactions().isEmpty());
    controller.databaseManagerWillBeReplaced();
    EXPECT_EQ(alerts.size(), 1) << "said once";
}

// A document copied in several slices: the sheet waits on its busy page with Cancel, what
// needs the copy waits for it, and the copy is of the document as last changed. Given up
// or its manager replaced meanwhile, the sheet ends and nothing waiting runs.
TEST_F(ZVImportSessionControllerTest, ACopyTakenInSlicesWaitsOnTheBusyPageAndCanBeGivenUp)
{
    // Shrinks the time allowed for one slice of copying to a nanosecond and puts the old value
    // back on destruction. The budget is static and so shared by later sheets; the destructor
    // restores it even when a failed assertion leaves the test early. The member is initialised
    // before the constructor body runs, so it keeps the old value.
    struct SliceBudget {
        std::chrono::nanoseconds kept = ZVSessionSheetController::copySliceBudget();
        SliceBudget() { ZVSessionSheetController::setCopySliceBudget(std::chrono::nanoseconds(1)); }
        ~SliceBudget() { ZVSessionSheetController::setCopySliceBudget(kept); }
    } smallest;
    ZVAccount* checking = addAccount(QStringLiteral("Checking"));
    // Gives the copy enough objects to need more than the one turn of the event loop made below.
    for (int at = 0; at < 40; ++at)
        addCategory(QStringLiteral("Category %1").arg(at));
    enum class End { Validate, Cancel, Replace };
    const struct {
        End end;
        const char* name;
    } cases[] = {{End::Validate, "validated"}, {End::Cancel, "cancelled while copying"}, {End::Replace, "replaced while copying"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const qsizetype before = checking->transactions().size();
        ZVImportSessionController controller;
        QStringList alerts;
        controller.setAlertPresenter([&alerts](const QString&, const QString& message) { alerts.append(message); });
        controller.setDatabaseManager(manager.get());
        ASSERT_TRUE(controller.isCopyingDocument());
        EXPECT_EQ(controller.databaseManager(), nullptr);
        EXPECT_EQ(controller.originalDatabaseManager(), manager.get());
        EXPECT_EQ(controller.page(), ZVImportSessionController::Page::Loading);
        // isVisibleTo asks whether the button would show if the view did, so it works without a
        // window.
        EXPECT_TRUE(controller.cancelButton()->isVisibleTo(controller.view()));
        bool joined = false;
        // The copy does not exist yet, so a provider cannot be made in it. The work is handed over
        // to run once the copy is complete, and the flag records whether it ran.
        controller.performWhenCopied([&] {
            joined = true;
            addStatement(controller, QStringLiteral("%1.qif").arg(QString::fromLatin1(c.name)));
        });
        // A single turn lets the copy advance without finishing, as the next line makes sure. The
        // account added after it therefore falls between two slices.
        QCoreApplication::processEvents();
        ASSERT_TRUE(controller.isCopyingDocument());
        ZVAccount* late = addAccount(QStringLiteral("Late"));
        if (c.end == End::Cancel)
            controller.cancelButton()->click();
        if (c.end == End::Replace)
            controller.databaseManagerWillBeReplaced();
        // Either way of giving up drops the waiting work and leaves no copy behind. They differ in
        // the alert: the user who cancels needs none, while a replaced manager is reported once.
        if (c.end != End::Validate) {
            EXPECT_TRUE(controller.hasEnded());
            EXPECT_FALSE(controller.isCopyingDocument());
            settle();
            EXPECT_FALSE(joined);
            EXPECT_EQ(controller.databaseManager(), nullptr);
            EXPECT_EQ(alerts.size(), c.end == End::Replace ? 1 : 0);
            EXPECT_EQ(checking->transactions().size(), before);
            continue;
        }
        // The copy goes on only while the event loop turns, which qWaitFor sees to for at most
        // five seconds.
        ASSERT_TRUE(QTest::qWaitFor([&] { return !controller.isCopyingDocument(); }, 5000));
        EXPECT_TRUE(joined);
        ASSERT_NE(controller.databaseManager(), nullptr);
        // An object has the same ID in the copy as in the document, so the late account can be
        // looked up by it.
        EXPECT_NE(controller.databaseManager()->objectWithID<ZVAccount>(late->ID()), nullptr)
            << "a change between two slices is in the copy";
        settle();
        ASSERT_EQ(controller.page(), ZVImportSessionController::Page::Results);
        controller.validateButton()->click();
        settle();
        // The provider added by the waiting work goes through the usual run, so a sliced copy
        // commits just as a copy made in one go.
        EXPECT_EQ(checking->transactions().size(), before + 1);
        EXPECT_TRUE(alerts.isEmpty());
    }
}

// A new CSV configuration maps no column: every page that asks comes, in order, and what
// is chosen on each reaches the document.
TEST_F(ZVImportSessionControllerTest, ANewCSVConfigurationWalksSettingsAccountsFieldsAndValuesPages)
{
    ZVAccount* checking = addAccount(QStringLiteral("Checking"));
    ZVCategory* food = addCategory(QStringLiteral("Food"));
    ZVImportSessionController controller;
    // Answers for the keyboard, so that an Alt key held while the tests run cannot bring up extra
    // pages.
    controller.setOptionKeyQuery([] { return false; });
    controller.setDatabaseManager(manager.get());
    // The amounts use a decimal comma, which is why the columns are separated by semicolons. The
    // two category paths are spelled differently, with and without spaces around the colon, and
    // come in the reverse of alphabetical order.
    ZVImportDataProvider* provider = addProvider(controller, ZVCSVImportPlugin::staticClass(), QStringLiteral("bank.csv"),
                                                 "Date;Label;Value;Kind\n01/02/2024;Rent;-500,00;Housing : Rent\n"
                                                 "03/02/2024;Shop;-12,50;Food:Groceries\n");
    auto* csv = static_cast<ZVCSVImportPlugin*>(provider->plugin());
    // Set before settle() starts the reading, so the columns are split correctly from the start.
    csv->setSeparator(QBCharacterSeparator::semicolonSeparator());
    settle();

    ASSERT_EQ(controller.page(), ZVImportSessionController::Page::Settings);
    ZVImportPluginSettingsController* pane = controller.settingsController();
    ASSERT_NE(pane, nullptr);
    // The index is noted before the wheel event, as the test has no need to know which entry the
    // pane starts on.
    const int grouping = pane->groupingSeparatorButton()->currentIndex();
    scrollOver(pane->groupingSeparatorButton());
    EXPECT_EQ(pane->groupingSeparatorButton()->currentIndex(), grouping) << "scrolling the page changes no setting";
    pane->dateFormatField()->setText(QStringLiteral("dd/MM/yyyy"));
    emit pane->dateFormatField()->editingFinished();
    choose(pane->decimalSeparatorButton(), QBCharacterSeparator::commaSeparator()->description());
    EXPECT_EQ(csv->decimalSeparator(), QBCharacterSeparator::commaSeparator());
    EXPECT_EQ(csv->dateFormat(), QStringLiteral("dd/MM/yyyy"));
    controller.validateButton()->click();
    settle();

    ASSERT_EQ(controller.page(), ZVImportSessionController::Page::AccountsMapping);
    ASSERT_EQ(controller.accountButtons().size(), 1);
    EXPECT_EQ(controller.accountButtons().first()->itemText(0), QStringLiteral("Create a New Account")) << "offered first";
    choose(controller.accountButtons().first(), QStringLiteral("Checking"));
    controller.validateButton()->click();
    settle();

    ASSERT_EQ(controller.page(), ZVImportSessionController::Page::FieldMapping);
    ASSERT_NE(controller.mappingButton(QStringLiteral("T.date")), nullptr);
    // The entries after the empty one are the names from the header line of the file, in the
    // file's order.
    EXPECT_EQ(titles(controller.mappingButton(QStringLiteral("T.date"))),
              (QStringList{QString(), QStringLiteral("Date"), QStringLiteral("Label"), QStringLiteral("Value"), QStringLiteral("Kind")}))
        << "the empty entry unmaps";
    // Index 0 is the empty entry. Had the wheel moved it, the column below would have been mapped
    // to the comment without anyone choosing it.
    scrollOver(controller.mappingButton(QStringLiteral("T.comment")));
    EXPECT_EQ(controller.mappingButton(QStringLiteral("T.comment"))->currentIndex(), 0) << "scrolling the page maps nothing";
    EXPECT_TRUE(csv->transactionsField(QStringLiteral("comment")).isEmpty());
    // Buttons are found by a key such as T.date, and the entries chosen are the file's own column
    // names.
    choose(controller.mappingButton(QStringLiteral("T.date")), QStringLiteral("Date"));
    choose(controller.mappingButton(QStringLiteral("T.name")), QStringLiteral("Label"));
    choose(controller.mappingButton(QStringLiteral("T.amount")), QStringLiteral("Value"));
    choose(controller.mappingButton(QStringLiteral("T.category")), QStringLiteral("Kind"));
    // Ticking the box turns showMapping off in the configuration at once, but the walk goes on
    // from the page that is open.
    controller.skipMappingButton()->setChecked(true);
    EXPECT_FALSE(csv->showMapping());
    controller.validateButton()->click();
    settle();

    ASSERT_EQ(controller.page(), ZVImportSessionController::Page::UnmappedValues);
    QStringList listed;
    for (ZVUnmappedImportedValueCell* cell : controller.unmappedValueCells()) {
        listed.append(cell->objectValue()->value());
        EXPECT_TRUE(cell->createButton()->isChecked()) << "a missing category is created unless told otherwise";
    }
    // The list is sorted and its paths are written in one style: Food:Groceries from the second
    // row is listed first, as Food : Groceries.
    EXPECT_EQ(listed, (QStringList{QStringLiteral("Food : Groceries"), QStringLiteral("Housing : Rent")}));
    controller.validateButton()->click();
    settle();

    ASSERT_EQ(controller.page(), ZVImportSessionController::Page::Results);
    controller.validateButton()->click();
    settle();
    ASSERT_TRUE(controller.hasEnded());
    // Keyed by name, so the checks do not depend on the order in which the account gives its
    // transactions. A missing category is kept as an empty string.
    QMap<QString, QPair<QBDecimal, QString>> rows;
    for (const ZVTransaction* transaction : checking->transactions())
        rows.insert(transaction->name(), {transaction->amount(), transaction->category() ? transaction->category()->fullName() : QString()});
    ASSERT_EQ(rows.size(), 2);
    // With the comma as decimal separator, -500,00 is read as -500 and -12,50 as -12.5.
    EXPECT_EQ(rows.value(QStringLiteral("Rent")).first, decimal(QStringLiteral("-500")));
    EXPECT_EQ(rows.value(QStringLiteral("Shop")).first, decimal(QStringLiteral("-12.5")));
    // Food was in the document beforehand, so only Groceries is new and is placed beneath it. For
    // Rent it is enough that some category was set.
    EXPECT_EQ(rows.value(QStringLiteral("Shop")).second, food->fullName() + QStringLiteral(" : Groceries")) << "under Food";
    EXPECT_FALSE(rows.value(QStringLiteral("Rent")).second.isEmpty());
}

// The pages a configuration skips come back with Alt held when their step is reached, once
// per sheet; without Alt everything mapped goes straight to the results.
TEST_F(ZVImportSessionControllerTest, AltShowsTheSkippedPagesOncePerSheet)
{
    addAccount(QStringLiteral("Checking"));
    // The expected lists hold the pages in the order they are met. Without Alt the first settled
    // page is already the results.
    const struct {
        bool alt;
        QList<ZVImportSessionController::Page> pages;
    } cases[] = {
        {false, {ZVImportSessionController::Page::Results}},
        {true,
         {ZVImportSessionController::Page::Settings, ZVImportSessionController::Page::AccountsMapping,
          ZVImportSessionController::Page::FieldMapping, ZVImportSessionController::Page::Results}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.alt ? "alt" : "no alt");
        ZVImportSessionController controller;
        bool alt = c.alt;
        controller.setOptionKeyQuery([&alt] { return alt; });
        controller.setDatabaseManager(manager.get());
        addStatement(controller, QStringLiteral("skip.qif"));
        QList<ZVImportSessionController::Page> seen;
        settle();
        // Each turn notes the page, validates it and lets the sheet move on. The limit of eight
        // ends the loop if a page keeps coming back, and the comparison below then fails with the
        // list of pages seen.
        while (!controller.hasEnded() && seen.size() < 8) {
            seen.append(controller.page());
            if (controller.page() == ZVImportSessionController::Page::Results)
                break;
            if (controller.page() == ZVImportSessionController::Page::AccountsMapping)
                EXPECT_EQ(controller.accountButtons().first()->currentText().trimmed(), QStringLiteral("Checking"))
                    << "starts on the remembered account";
            controller.validateButton()->click();
            settle();
        }
        EXPECT_EQ(seen, c.pages);
        // The sheet has been through several pages by then, yet the session holds one transaction
        // for the one record of the file.
        EXPECT_EQ(controller.session()->transactions().size(), 1) << "created once";
    }
}

// A provider that has its bytes already completes inside the fetch: the next step still runs
// once, after the fetch returns, and shows its page.
TEST_F(ZVImportSessionControllerTest, AProviderCompletingInsideTheFetchShowsEachPageOnceAndCreatesOnce)
{
    addAccount(QStringLiteral("Checking"));
    ZVImportSessionController controller;
    controller.setOptionKeyQuery([] { return false; });
    controller.setDatabaseManager(manager.get());
    // The general provider class is used here with its bytes set directly, so there is no file to
    // load and the fetch can finish before it returns.
    auto* provider = QBDatabaseObject::create<ZVImportDataProvider>(controller.databaseManager());
    provider->setPluginClass(&ZVQIFImportPlugin::staticClass());
    provider->createPlugin();
    // The settings page stays on and is expected first. Turning the mapping off does not keep the
    // account page away here, because the statement names an account that the document lacks.
    provider->plugin()->setShowMapping(false);
    provider->setData("!Account\nNSavings\nTBank\n^\n!Type:Bank\nD01/02/2024\nT-5.00\nPRent\n^\n");
    controller.addDataProvider(provider);
    settle();
    ASSERT_EQ(controller.page(), ZVImportSessionController::Page::Settings);
    controller.validateButton()->click();
    settle();
    ASSERT_EQ(controller.page(), ZVImportSessionController::Page::AccountsMapping) << "Savings is no account of the document";
    controller.validateButton()->click();
    settle();
    ASSERT_EQ(controller.page(), ZVImportSessionController::Page::Results);
    // A next step run both inside and after the fetch would have created the one record twice.
    EXPECT_EQ(controller.session()->transactions().size(), 1);
}

// Walks every page that asks, validating each as it stands (the first account chosen on
// the account mapping when given).
void walkToResults(ZVImportSessionController& controller, const QString& account = {})
{
    // The limit of ten pages keeps a sheet that never advances from hanging the test; the caller's
    // own checks then find it on the wrong page.
    for (int page = 0; page < 10 && !controller.hasEnded(); ++page) {
        if (controller.page() == ZVImportSessionController::Page::Results)
            return;
        if (controller.page() == ZVImportSessionController::Page::AccountsMapping && !account.isEmpty())
            for (QComboBox* button : controller.accountButtons())
                button->setCurrentIndex(button->findText(account));
        controller.validateButton()->click();
        // This is a free function and cannot reach the fixture's protected settle(), so it turns
        // the event loop itself. Deferred deletions are left for a later settle().
        for (int pass = 0; pass < 4; ++pass)
            QCoreApplication::processEvents();
    }
}

// A comma-quoted CSV read by a new configuration: mapped, its four rows come right; left
// unmapped, the provider fails with its log line instead of making today's zeros.
TEST_F(ZVImportSessionControllerTest, ACSVWhoseDateAndAmountAreNotMappedFailsWithItsLogLine)
{
    ZVAccount* checking = addAccount(QStringLiteral("Checking"));
    // The mapped pass comes first, against an empty account. Each pass makes a new configuration,
    // so the columns mapped in the first are not there in the second.
    for (const bool mapped : {true, false}) {
        SCOPED_TRACE(mapped ? "mapped" : "unmapped");
        const qsizetype before = checking->transactions().size();
        ZVImportSessionController controller;
        controller.setOptionKeyQuery([] { return false; });
        controller.setDatabaseManager(manager.get());
        // The name in the first row contains the separator inside quotes. It has to stay one
        // field, or the amount would slip into another column.
        ZVImportDataProvider* provider = addProvider(
            controller, ZVCSVImportPlugin::staticClass(), QStringLiteral("quoted.csv"),
            "\"Date\",\"Name\",\"Amount\"\n\"2024-02-01\",\"Rent, flat\",\"-500.00\"\n\"2024-02-03\",\"Shop\",\"-12.50\"\n"
            "\"2024-02-05\",\"Pay\",\"2000.00\"\n\"2024-02-07\",\"Gas\",\"-40.25\"\n");
        provider->plugin()->setDateFormat(QStringLiteral("yyyy-MM-dd"));
        static_cast<ZVCSVImportPlugin*>(provider->plugin())->setSeparator(QBCharacterSeparator::commaSeparator());
        settle();
        for (int page = 0; page < 6 && controller.page() != ZVImportSessionController::Page::Results; ++page) {
            if (controller.page() == ZVImportSessionController::Page::AccountsMapping)
                choose(controller.accountButtons().first(), QStringLiteral("Checking"));
            // In the unmapped pass this page is validated as it stands, with the columns left
            // unchosen.
            if (controller.page() == ZVImportSessionController::Page::FieldMapping && mapped) {
                choose(controller.mappingButton(QStringLiteral("T.date")), QStringLiteral("Date"));
                choose(controller.mappingButton(QStringLiteral("T.name")), QStringLiteral("Name"));
                choose(controller.mappingButton(QStringLiteral("T.amount")), QStringLiteral("Amount"));
            }
            controller.validateButton()->click();
            settle();
        }
        ASSERT_EQ(controller.page(), ZVImportSessionController::Page::Results);
        ASSERT_EQ(controller.statusCells().size(), 1);
        // A failed provider does not hold up the sheet: both passes reach the results page, and
        // the cell tells them apart.
        EXPECT_EQ(controller.statusCells().first()->isFailed(), !mapped);
        controller.providersList()->setCurrentRow(0);
        EXPECT_EQ(controller.logView()->toPlainText().contains(QStringLiteral("does not say which field holds the date")), !mapped);
        controller.validateButton()->click();
        settle();
        QStringList rows;
        // Each row becomes one string that begins with the ISO date, so sorting the strings puts
        // them in order of date.
        for (const ZVTransaction* transaction : checking->transactions())
            rows << transaction->date().date().toString(Qt::ISODate) + u' ' + transaction->name() + u' '
                        + transaction->amount().toString();
        rows.sort();
        // The first pass goes from 0 to 4 rows. The second starts at 4 and must stay there even
        // though its results are validated too.
        EXPECT_EQ(rows.size(), before + (mapped ? 4 : 0));
        if (mapped)
            EXPECT_EQ(rows, (QStringList{QStringLiteral("2024-02-01 Rent, flat -500"), QStringLiteral("2024-02-03 Shop -12.5"),
                                         QStringLiteral("2024-02-05 Pay 2000"), QStringLiteral("2024-02-07 Gas -40.25")}));
    }
}

// A QIF file's categories are listed, each to be created, and created where their paths
// say; the same file again matches every line and says so.
TEST_F(ZVImportSessionControllerTest, QIFCategoriesAreCreatedAndTheSameFileAgainReadsAllMatched)
{
    ZVAccount* checking = addAccount(QStringLiteral("Checking"));
    // Five records with four different categories, as Food:Groceries occurs twice. Housing : Rent
    // is written with spaces, and Entertainment has no parent.
    const QByteArray qif = "!Account\nNChecking\nTBank\n^\n!Type:Bank\n"
                           "D02/01/2024\nT-42.00\nPGrocer\nLFood:Groceries\n^\n"
                           "D02/02/2024\nT2000.00\nPEmployer\nLIncome:Salary\n^\n"
                           "D02/03/2024\nT-700.00\nPLandlord\nLHousing : Rent\n^\n"
                           "D02/04/2024\nT-15.00\nPCinema\nLEntertainment\n^\n"
                           "D02/05/2024\nT-8.00\nPBakery\nLFood:Groceries\n^\n";
    // The second run depends on the first having been committed: it finds the five transactions
    // and the four categories in the document, so nothing is listed and the five lines match.
    const struct {
        QStringList listed;
        QString counts;
    } runs[] = {
        {{QStringLiteral("Entertainment"), QStringLiteral("Food : Groceries"), QStringLiteral("Housing : Rent"),
          QStringLiteral("Income : Salary")},
         QStringLiteral("5 new, 0 matched, 0 ignored")},
        {{}, QStringLiteral("0 new, 5 matched, 0 ignored")},
    };
    for (const auto& run : runs) {
        SCOPED_TRACE(run.counts.toStdString());
        ZVImportSessionController controller;
        controller.setOptionKeyQuery([] { return false; });
        controller.setDatabaseManager(manager.get());
        ZVImportDataProvider* provider = addStatement(controller, QStringLiteral("cats.qif"), qif);
        provider->plugin()->setDateFormat(QStringLiteral("MM/dd/yyyy"));
        settle();
        QStringList listed;
        // When no value is unmapped this page does not come, and the list stays empty as the
        // second run expects.
        if (controller.page() == ZVImportSessionController::Page::UnmappedValues)
            for (ZVUnmappedImportedValueCell* cell : controller.unmappedValueCells()) {
                listed << cell->objectValue()->value();
                EXPECT_TRUE(cell->createButton()->isChecked());
            }
        EXPECT_EQ(listed, run.listed);
        // Validating the page of unmapped values as it stands accepts the ticked create buttons.
        walkToResults(controller);
        ASSERT_EQ(controller.statusCells().size(), 1);
        EXPECT_EQ(controller.statusCells().first()->countsLabel()->text(), run.counts);
        controller.validateButton()->click();
        settle();
    }
    // Still five after two imports of five lines, so the matched lines added nothing.
    ASSERT_EQ(checking->transactions().size(), 5);
    QStringList categories;
    for (const ZVTransaction* transaction : checking->transactions())
        categories << (transaction->category() ? transaction->category()->fullName() : QString());
    categories.sort();
    // Food : Groceries appears twice because two transactions carry it, though it was listed once
    // to be created.
    EXPECT_EQ(categories, (QStringList{QStringLiteral("Entertainment"), QStringLiteral("Food : Groceries"),
                                       QStringLiteral("Food : Groceries"), QStringLiteral("Housing : Rent"),
                                       QStringLiteral("Income : Salary")}));
}

// Keeping a configuration: the typed name, or the default unique one for an empty name;
// it outlives the import in the document's list of its format.
TEST_F(ZVImportSessionControllerTest, SavingTheConfigurationKeepsItUnderTheTypedOrTheDefaultName)
{
    addAccount(QStringLiteral("Checking"));
    const struct {
        QString typed;
        QString kept;
    } cases[] = {{QStringLiteral("Bank QIF"), QStringLiteral("Bank QIF")}, {QStringLiteral("  "), QString()}};
    for (const auto& c : cases) {
        ZVImportSessionController controller;
        controller.setOptionKeyQuery([] { return false; });
        // Stands in for the dialog and answers with the typed name at once, through the callback
        // it is given.
        controller.setConfigurationNamePrompt(
            [&c](const QString&, const QString&, const QString&, const std::function<void(const std::optional<QString>&)>& answer) {
                answer(c.typed);
            });
        controller.setDatabaseManager(manager.get());
        addStatement(controller, QStringLiteral("keep.qif"));
        settle();
        walkToResults(controller);
        ASSERT_EQ(controller.statusCells().size(), 1);
        EXPECT_TRUE(controller.statusCells().first()->saveButton()->isVisibleTo(controller.statusCells().first()));
        // Saving comes before validation. The configuration lives in the sheet's copy like
        // everything else, so it takes the commit to bring it into the document.
        controller.statusCells().first()->saveButton()->click();
        controller.validateButton()->click();
        settle();
    }
    QStringList names;
    // Read from the document's library after both sheets are gone, which shows that the
    // configurations do not depend on the sheets that kept them.
    for (ZVImportPlugin* plugin : ZVLibraryImport::of(library).importPluginsList(ZVQIFImportPlugin::staticClass())->plugins())
        names << plugin->name();
    names.sort();
    // Two sheets saved one configuration each. The default name is not written out; it only has to
    // be something other than blanks.
    ASSERT_EQ(names.size(), 2);
    EXPECT_EQ(names.first(), QStringLiteral("Bank QIF"));
    EXPECT_FALSE(names.last().trimmed().isEmpty()) << "an empty name takes the default one";
}

// The log is outside text in HTML: the view it shows in fetches nothing it names.
TEST_F(ZVImportSessionControllerTest, TheLogViewLoadsNoResource)
{
    ZVSessionLogView view;
    // One address each for the network, a local file, a built-in resource and inline data. An
    // invalid variant means that nothing was loaded for it.
    for (const char* address : {"https://example.com/x.png", "file:///etc/passwd", "qrc:/icon.png", "data:text/plain,x"})
        EXPECT_FALSE(view.loadResource(QTextDocument::ImageResource, QUrl(QString::fromLatin1(address))).isValid()) << address;
    // With both off, a click on a link neither moves the view to another document nor hands the
    // address to the system.
    EXPECT_FALSE(view.openLinks());
    EXPECT_FALSE(view.openExternalLinks());
}

// A statement that is no text in its configuration's encoding fails with its log line;
// the other statement of the sheet goes on and is imported.
TEST_F(ZVImportSessionControllerTest, AStatementInTheWrongEncodingFailsAloneWithItsLogLine)
{
    ZVAccount* checking = addAccount(QStringLiteral("Checking"));
    ZVImportSessionController controller;
    controller.setOptionKeyQuery([] { return false; });
    controller.setDatabaseManager(manager.get());
    // The byte ff occurs nowhere in valid UTF-8, and the array is built with an explicit length
    // instead of being measured as a C string.
    addStatement(controller, QStringLiteral("broken.qif"), QByteArray("!Account\nNChecking\n\xff\xfe\xc3\x28\n^\n", 22));
    addStatement(controller, QStringLiteral("fine.qif"));
    settle();
    walkToResults(controller);
    ASSERT_EQ(controller.statusCells().size(), 2);
    // The cells stand in the order in which the statements were added: the broken one first, then
    // the readable one.
    EXPECT_TRUE(controller.statusCells()[0]->isFailed());
    EXPECT_FALSE(controller.statusCells()[1]->isFailed());
    // The log view shows the provider of the current row, so the failed one is selected before its
    // text is read.
    controller.providersList()->setCurrentRow(0);
    EXPECT_TRUE(controller.logView()->toPlainText().contains(QStringLiteral("is not text in"))) << controller.logView()->toPlainText().toStdString();
    controller.validateButton()->click();
    settle();
    EXPECT_EQ(checking->transactions().size(), 1) << "the readable statement came in";
}

} // namespace
