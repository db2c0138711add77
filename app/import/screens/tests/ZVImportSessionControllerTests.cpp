#include "import/screens/ZVImportSessionController.h"

#include "ZVModelTestSupport.h"

#include "accounts/ZVAccount.h"
#include "foundation/QBClock.h"
#include "import/providers/ZVURLImportDataProvider.h"
#include "import/readers/ZVQIFImportPlugin.h"
#include "import/session/ZVImportSession.h"
#include "transactions/ZVTransaction.h"

#include <QCoreApplication>
#include <QFile>
#include <QListWidget>
#include <QPushButton>
#include <QTextBrowser>

#include <algorithm>

namespace {

// The sheet alone, as the screens folder builds it: a manager and nothing of a
// document or a window.
class ZVImportSessionControllerTest : public ZVModelTest {
protected:
    QString statement(const QString& name)
    {
        const QString path = folder.filePath(name);
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("!Account\nNChecking\nTBank\n^\n!Type:Bank\nD01/02/2024\nT-5.00\nPRent\n^\n");
        return path;
    }
    ZVURLImportDataProvider* addStatement(ZVImportSessionController& controller, const QString& name,
                                          const QByteArray& bytes = {})
    {
        auto* provider = QBDatabaseObject::create<ZVURLImportDataProvider>(controller.databaseManager());
        provider->setName(name);
        provider->setPluginClass(&ZVQIFImportPlugin::staticClass());
        provider->createPlugin();
        provider->setDataURL(QUrl::fromLocalFile(bytes.isEmpty() ? statement(name) : file(name, bytes)));
        controller.addDataProvider(provider);
        return provider;
    }
    QString file(const QString& name, const QByteArray& bytes)
    {
        QFile written(folder.filePath(name));
        EXPECT_TRUE(written.open(QIODevice::WriteOnly));
        written.write(bytes);
        return written.fileName();
    }
    static void settle()
    {
        for (int pass = 0; pass < 4; ++pass) {
            QCoreApplication::processEvents();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
    }
};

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
        EXPECT_EQ(controller.page(), ZVImportSessionController::Page::Loading) << "the run waits for the pass to end";
        settle();
        ASSERT_EQ(controller.page(), ZVImportSessionController::Page::Results);
        ASSERT_EQ(controller.providersList()->count(), 1);
        EXPECT_FALSE(controller.providersList()->item(0)->data(Qt::UserRole).toBool()) << "read without failure";
        EXPECT_EQ(checking->transactions().size(), before);

        switch (c.end) {
        case End::Validate:
            controller.validateButton()->click();
            break;
        case End::Cancel:
            controller.cancelButton()->click();
            break;
        case End::CloseFromOutside:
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

// A date the reader cannot read never drops the statement: every line comes in,
// that one dated today, and the sheet's log names its line and text.
TEST_F(ZVImportSessionControllerTest, TheLogNamesEachLineWhoseDateDidNotReadAndEveryLineComesIn)
{
    QBScopedClock clock(QDateTime(QDate(2026, 6, 1), QTime(12, 0)));
    ZVAccount* checking = addAccount(QStringLiteral("Checking"));
    ZVImportSessionController controller;
    controller.setDatabaseManager(manager.get());
    ZVURLImportDataProvider* provider = addStatement(
        controller, QStringLiteral("bad.qif"),
        "!Account\nNChecking\nTBank\n^\n!Type:Bank\nD03/05/2024\nT-20.00\n^\nD<b>7\nT5.00\n^\n");
    provider->plugin()->setDateFormat(QStringLiteral("MM/dd/yyyy"));
    settle();
    ASSERT_EQ(controller.page(), ZVImportSessionController::Page::Results);
    ASSERT_EQ(controller.providersList()->count(), 1);
    EXPECT_FALSE(controller.providersList()->item(0)->data(Qt::UserRole).toBool()) << "read without failure";
    controller.providersList()->setCurrentRow(0);
    const QString shown = controller.logView()->toPlainText();
    EXPECT_FALSE(shown.contains(QStringLiteral("The statement could not be read."))) << shown.toStdString();
    EXPECT_TRUE(shown.contains(QStringLiteral("The date “<b>7” on line 9 cannot be read"))) << shown.toStdString();
    controller.validateButton()->click();
    settle();
    QList<QDate> dates;
    for (const ZVTransaction* transaction : checking->transactions())
        dates.append(transaction->date().date());
    std::sort(dates.begin(), dates.end());
    EXPECT_EQ(dates, (QList<QDate>{QDate(2024, 3, 5), QDate(2026, 6, 1)}));
}

// The document's manager replaced under an open sheet (revert, restore, a peer's copy):
// the copy must never commit into the old manager, nor into the new one.
TEST_F(ZVImportSessionControllerTest, AReplacedManagerCancelsTheSheetCommitsNothingAndSaysSo)
{
    ZVAccount* checking = addAccount(QStringLiteral("Checking"));
    ZVImportSessionController controller;
    QStringList alerts;
    controller.setAlertPresenter([&alerts](const QString&, const QString& message) { alerts.append(message); });
    controller.setDatabaseManager(manager.get());
    EXPECT_EQ(controller.originalDatabaseManager(), manager.get());
    addStatement(controller, QStringLiteral("replaced.qif"));
    settle();
    ASSERT_EQ(controller.page(), ZVImportSessionController::Page::Results);

    controller.databaseManagerWillBeReplaced();
    EXPECT_TRUE(controller.hasEnded());
    ASSERT_EQ(alerts.size(), 1);
    EXPECT_TRUE(alerts.first().contains(QStringLiteral("nothing was changed"))) << alerts.first().toStdString();
    EXPECT_EQ(controller.originalDatabaseManager(), nullptr) << "the copy lets go of the old manager";
    controller.validateButton()->click();
    settle();
    EXPECT_TRUE(checking->transactions().isEmpty());
    controller.databaseManagerWillBeReplaced();
    EXPECT_EQ(alerts.size(), 1) << "said once";
}

} // namespace
