/*
 * Tests the application delegate against a temporary defaults file, a fixed clock and a fixed time
 * zone: the registered defaults, the horizon of planned transactions, the interface metrics, the
 * preference panes, and how files reach the program. Statement files become launch blocks that
 * wait in a queue for a usable document, while document paths are opened directly. A recording
 * subclass stands in for alerts and started programs, so the tests read what would have been shown
 * or run. The delegate registers its defaults while it is constructed, so clock and zone must be
 * in place before it.
 */
#include "shell/ZVAppDelegate.h"

#include "bank/ZVUser.h"
#include "securities/ZVQuoteDownload.h"

#include "ZVTestEnvironment.h"
#include "document/QBDocument.h"
#include "document/QBDocumentController.h"
#include "foundation/QBClock.h"
#include "foundation/QBDateExtensions.h"
#include "foundation/QBDuration.h"
#include "platform/QBKeyedArchiver.h"
#include "platform/QBUserDefaults.h"

#include <QCheckBox>
#include <QTemporaryDir>
#include <QWidget>

#include <gtest/gtest.h>

using namespace ZVTestEnvironment;
using namespace QB;

namespace {

// Replaces the delegate's outward effects with lists the tests can read.
class RecordingAppDelegate : public ZVAppDelegate {
public:
    using ZVAppDelegate::ZVAppDelegate;
    // Answering 0 at once keeps a modal loop from blocking the test; only the title is kept.
    qint64 runModalAlert(const QString& title, const QString&, const QString&, const QStringList&) override
    {
        alerts.append(title);
        return 0;
    }
    QUrl updatesURL() const override { return {}; }
    void trackLaunch() override {}
    // Every request is recorded, including those that fail, and one program name alone counts as
    // startable. That gives the calculator test both outcomes without running a process.
    bool startProgram(const QString& program) override
    {
        started.append(program);
        return program == QLatin1String("gnome-calculator");
    }
    QStringList alerts;
    QStringList started;
};

// Takes a duration through its coder map to archive bytes, the form in which the defaults hold it,
// so that settings can be compared byte for byte.
QByteArray archivedDuration(const QBDuration& duration)
{
    QVariantMap coder;
    duration.encodeWithCoder(coder);
    return QBKeyedArchiver::archivedData(coder);
}

// The order of the members matters. They are constructed from top to bottom, so the delegate
// computes its dates under the fixed zone and clock, and destroyed in reverse, so it goes before
// the defaults and the controller it points to.
class ZVAppDelegateTest : public ::testing::Test {
protected:
    ScopedTimeZone zone{"Europe/Paris"};
    QBScopedClock clock{dateWithYear(2026, 1, 31, 10, 0, 0)};
    QTemporaryDir folder;
    QBUserDefaults defaults{folder.filePath(QStringLiteral("defaults.ini"))};
    QBDocumentController controller{&defaults};
    RecordingAppDelegate delegate{&defaults, &controller};
};

} // namespace

// Nothing is called on the delegate here: constructing it in the fixture has to be enough to
// register these values.
TEST_F(ZVAppDelegateTest, RegistersTheApplicationDefaults)
{
    for (const QString& key : {ZVAppDelegate::ZVPreviousTransactionsSameAccountOnly,
                               ZVAppDelegate::ZVFilterSimilarPreviousTransactions, ZVAppDelegate::ZVShowPlannedTransactions,
                               ZVAppDelegate::ZVSetPlannedTransactionsMaxDate, ZVAppDelegate::ZVChangePlannedTransactionsStatus,
                               ZVAppDelegate::ZVUpdateChangeRates, ZVAppDelegate::ZVEnableSecurities,
                               ZVAppDelegate::ZVDownloadQuotes})
        EXPECT_TRUE(defaults.boolForKey(key)) << key.toStdString();
    EXPECT_EQ(defaults.integerForKey(ZVAppDelegate::ZVSetPlannedTransactionsMaxDateMode), 2);
    // Mode 2 goes to the start of the next month and the registered duration is zero months, so 31
    // January 2026 gives 1 February.
    EXPECT_EQ(defaults.dateForKey(ZVAppDelegate::ZVPlannedTransactionsMaxDate), dateWithYear(2026, 2, 1));
    EXPECT_EQ(defaults.stringForKey(ZVAppDelegate::ZVUserAgent), ZVAppDelegate::userAgentText);
    EXPECT_EQ(defaults.stringForKey(ZVAppDelegate::UserAgent), ZVAppDelegate::userAgentText);
    EXPECT_TRUE(ZVAppDelegate::userAgentText.startsWith(QLatin1String("Mozilla/5.0 (Macintosh; Intel Mac OS X 10_15_6)")));
    EXPECT_EQ(defaults.dataForKey(ZVAppDelegate::ZVSetPlannedTransactionsMaxDateDuration),
              archivedDuration(QBDuration::durationWithMonths(0)));
    // No secret ships: the deployment sets them.
    EXPECT_TRUE(defaults.stringForKey(ZVAppDelegate::ZVDropboxAppKey).isEmpty());
    EXPECT_FALSE(defaults.registeredDefaults().contains(ZVAppDelegate::ZVDropboxSecret));
    // The quote sources and the account service are configured by the program's start too.
    EXPECT_FALSE(defaults.stringForKey(ZVQuoteDownload::GoogleURLDefaultsKey).isEmpty());
    EXPECT_EQ(defaults.stringForKey(ZVUser::ClientIDDefaultsKey), QStringLiteral("Zelvano6"));
    // This date is really stored, not just registered as a fallback, and it is the day of the
    // fixed clock.
    EXPECT_TRUE(defaults.hasStoredValue(ZVAppDelegate::ZVLastEnteredDate));
    EXPECT_EQ(defaults.dateForKey(ZVAppDelegate::ZVLastEnteredDate), dateWithYear(2026, 1, 31));
}

// The horizon is the start of the next period plus a duration. From 31 January, mode 2 with two
// months gives 1 February and then 1 April; mode 0 with three days gives 1 February and then 4
// February. Since the 31st ends its month, modes 0, 2 and 4 agree when the duration is zero. Mode
// 1 ends one second after the week's end. Bytes that are no archive count as a zero duration.
TEST_F(ZVAppDelegateTest, HorizonRoundsByModeAndAddsTheDuration)
{
    const QDateTime now = dateWithYear(2026, 1, 31, 10, 0, 0); // a Saturday
    const QByteArray none = archivedDuration(QBDuration::durationWithMonths(0));
    struct Case {
        qint64 mode;
        QByteArray duration;
        QDateTime expected;
    } cases[] = {
        {0, none, dateWithYear(2026, 2, 1)},
        {4, none, dateWithYear(2026, 2, 1)},
        {2, none, dateWithYear(2026, 2, 1)},
        {3, none, dateWithYear(2027, 1, 1)},
        {1, none, endOfWeek(now).addSecs(1)},
        {2, archivedDuration(QBDuration::durationWithMonths(2)), dateWithYear(2026, 4, 1)},
        {0, archivedDuration(QBDuration::durationWithDays(3)), dateWithYear(2026, 2, 4)},
        {2, QByteArray("not an archive"), dateWithYear(2026, 2, 1)},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ZVAppDelegate::plannedTransactionsMaxDate(now, c.mode, c.duration), c.expected) << c.mode;
}

TEST_F(ZVAppDelegateTest, HorizonFollowsItsSettingsAndWritesOnlyChanges)
{
    int writes = 0;
    // Counts the writes to the horizon, so a needless rewrite of an equal date shows up as well as
    // a wrong date.
    defaults.addObserver(ZVAppDelegate::ZVPlannedTransactionsMaxDate, [&](const QVariant&) { ++writes; });
    delegate.updatePlannedTransactionsMaxDateIfNeeded();
    EXPECT_EQ(writes, 0); // the registered value is already the first instant of next month

    // Changing the mode is enough: the delegate watches its settings and computes the horizon
    // again with no call from here. Mode 3 moves it to the start of the next year.
    defaults.setInteger(3, ZVAppDelegate::ZVSetPlannedTransactionsMaxDateMode);
    EXPECT_EQ(defaults.dateForKey(ZVAppDelegate::ZVPlannedTransactionsMaxDate), dateWithYear(2027, 1, 1));
    EXPECT_EQ(writes, 1);

    // The switch goes off before the mode changes. Mode 0 would give 1 February 2026, so a horizon
    // still at 2027 shows that the settings no longer move it.
    defaults.setBool(false, ZVAppDelegate::ZVSetPlannedTransactionsMaxDate);
    defaults.setInteger(0, ZVAppDelegate::ZVSetPlannedTransactionsMaxDateMode);
    EXPECT_EQ(defaults.dateForKey(ZVAppDelegate::ZVPlannedTransactionsMaxDate), dateWithYear(2027, 1, 1));
}

TEST_F(ZVAppDelegateTest, MetricsAreAddedForTheThreeSizesOnly)
{
    EXPECT_EQ(delegate.defaultsForUserInterfaceSize(1).value(QStringLiteral("ZVTransactionHeight")).toInt(), 52);
    EXPECT_EQ(delegate.defaultsForUserInterfaceSize(2).value(QStringLiteral("ZVUnclassifiedTransactionAmountFontSize")).toInt(), 14);
    EXPECT_EQ(delegate.defaultsForUserInterfaceSize(3).value(QStringLiteral("ZVBudgetPeriodCellTitleFontSize")).toInt(), 16);
    // For sizes outside 1 to 3 the result must equal that of the base class, which the qualified
    // call reaches past the override.
    for (qint64 size : {0, 4})
        EXPECT_EQ(delegate.defaultsForUserInterfaceSize(size), delegate.QBAppDelegate::defaultsForUserInterfaceSize(size));
}

// A file is accepted when the matcher knows its extension; it then adds one launch block instead
// of being imported at once. Refused files must leave the queue empty.
TEST_F(ZVAppDelegateTest, StatementFilesNeedAnImportFormatAndWaitForADocument)
{
    EXPECT_FALSE(delegate.applicationOpenFile(QStringLiteral("/tmp/statement.qif"))); // no format registered
    delegate.setImportFormatMatcher([](const QString& extension) { return extension == QLatin1String("qif"); });
    EXPECT_FALSE(delegate.applicationOpenFile(QStringLiteral("/tmp/statement")));
    EXPECT_FALSE(delegate.applicationOpenFile(QStringLiteral("/tmp/statement.ofx")));
    EXPECT_TRUE(delegate.launchBlocks().isEmpty());
    // The matcher above compares with lower-case "qif" only, so the delegate has to lower the
    // extension before asking it.
    EXPECT_TRUE(delegate.applicationOpenFile(QStringLiteral("/tmp/STATEMENT.QIF")));
    EXPECT_TRUE(delegate.applicationOpenFile(QStringLiteral("/tmp/second.qif")));
    EXPECT_EQ(delegate.launchBlocks().size(), 2);
    // A locked document waits to be unlocked as well.
    QBDocument locked;
    locked.setProtected(true);
    delegate.setCurrentUsableDocument(&locked);
    EXPECT_TRUE(delegate.applicationOpenFile(QStringLiteral("/tmp/third.qif")));
    EXPECT_EQ(delegate.launchBlocks().size(), 3);
    // The document is a local variable and dies before the fixture's delegate, so the pointer to
    // it is taken back first.
    delegate.setCurrentUsableDocument(nullptr);
}

TEST_F(ZVAppDelegateTest, TheReadersDeclareTheStatementExtensions)
{
    const ZVAppDelegate::ImportFormatMatcher matcher = ZVAppDelegate::readersImportFormatMatcher();
    for (const char* extension : {"qif", "ofx", "csv", "json", "xml"})
        EXPECT_TRUE(matcher(QString::fromLatin1(extension))) << extension;
    EXPECT_FALSE(matcher(QStringLiteral("pdf")));
    // Launching installs it when nothing else was set.
    delegate.launch({folder.filePath(QStringLiteral("bank.ofx"))});
    EXPECT_EQ(delegate.launchBlocks().size(), 1);
}

TEST_F(ZVAppDelegateTest, LaunchBlocksRunOnceInOrder)
{
    QStringList ran;
    delegate.addLaunchBlock([&](QBDocument*) { ran.append(QStringLiteral("first")); });
    // This block adds another one while the queue is being run. The new block must wait for the
    // next run, so the list grows to two entries, then to three, and a third run adds nothing.
    // Running blocks from the live queue would call "later" in the first pass.
    delegate.addLaunchBlock([&](QBDocument*) {
        ran.append(QStringLiteral("second"));
        delegate.addLaunchBlock([&](QBDocument*) { ran.append(QStringLiteral("later")); });
    });
    delegate.runLaunchBlocksWithDocument(nullptr);
    EXPECT_EQ(ran, (QStringList{QStringLiteral("first"), QStringLiteral("second")}));
    delegate.runLaunchBlocksWithDocument(nullptr);
    EXPECT_EQ(ran.size(), 3);
    delegate.runLaunchBlocksWithDocument(nullptr);
    EXPECT_EQ(ran.size(), 3);
}

TEST_F(ZVAppDelegateTest, PreferencePanesEditTheirDefaults)
{
    EXPECT_EQ(delegate.preferencesPanes(), (QStringList{QStringLiteral("GeneralPreferences"),
                                                        QStringLiteral("TransactionsPreferences"),
                                                        QStringLiteral("ProPreferences")}));
    for (const QString& pane : delegate.preferencesPanes())
        EXPECT_NE(delegate.viewForPreferencesPane(pane), nullptr) << pane.toStdString();
    // The check box carries its defaults key as its object name, which is how it is found here.
    // Renaming one without the other breaks the lookup.
    auto* box = delegate.transactionsPreferencesView()->findChild<QCheckBox*>(ZVAppDelegate::ZVShowPlannedTransactions);
    ASSERT_NE(box, nullptr);
    EXPECT_TRUE(box->isChecked());
    // Changing the box must write through to the defaults, with no separate step to apply it.
    box->setChecked(false);
    EXPECT_FALSE(defaults.boolForKey(ZVAppDelegate::ZVShowPlannedTransactions));
}

TEST_F(ZVAppDelegateTest, CalculatorIsTheConfiguredProgramAndAMissingOneSaysSo)
{
    // No program has been set yet, so the default one is asked for, which the recording delegate
    // accepts.
    EXPECT_TRUE(delegate.openCalculator());
    defaults.setObject(QStringLiteral("no-such-calculator"), ZVAppDelegate::ZVCalculatorProgram);
    EXPECT_FALSE(delegate.openCalculator());
    EXPECT_EQ(delegate.started, (QStringList{QStringLiteral("gnome-calculator"), QStringLiteral("no-such-calculator")}));
    // Two attempts but one alert: the successful start stays silent.
    EXPECT_EQ(delegate.alerts.size(), 1);
}

// At launch a statement file is queued, not opened as a document, and the welcome window appears
// because no document is open.
TEST_F(ZVAppDelegateTest, LaunchShowsTheWelcomeWindowAndRoutesFiles)
{
    delegate.setImportFormatMatcher([](const QString& extension) { return extension == QLatin1String("qif"); });
    delegate.launch({QStringLiteral("/tmp/statement.qif")});
    EXPECT_NE(delegate.welcomeWindow(), nullptr);
    EXPECT_EQ(delegate.launchBlocks().size(), 1);
    EXPECT_TRUE(controller.documents().isEmpty());
}

// Arguments may be plain paths or file URLs. The upper-case path and the URL both end as queued
// statements, which makes two blocks; the document path leads to an alert because no such file
// exists.
TEST_F(ZVAppDelegateTest, HandedOverStatementsQueueAndDocumentsOpen)
{
    delegate.setImportFormatMatcher([](const QString& extension) { return extension == QLatin1String("ofx"); });
    const QString missing = folder.filePath(QStringLiteral("Gone.zdb"));
    delegate.handOverArguments({folder.filePath(QStringLiteral("bank.OFX")), missing,
                                QUrl::fromLocalFile(folder.filePath(QStringLiteral("other.ofx"))).toString()});
    EXPECT_EQ(delegate.launchBlocks().size(), 2);
    EXPECT_EQ(delegate.alerts.size(), 1); // the missing document says so
    EXPECT_TRUE(controller.documents().isEmpty());
    // Document extensions are matched whatever their case, as "b.ZELVA" shows.
    for (const char* name : {"a.zdb", "b.ZELVA", "c.zelvadb"})
        EXPECT_TRUE(ZVAppDelegate::isDocumentPath(QString::fromLatin1(name))) << name;
    EXPECT_FALSE(ZVAppDelegate::isDocumentPath(QStringLiteral("statement.qif")));
}
