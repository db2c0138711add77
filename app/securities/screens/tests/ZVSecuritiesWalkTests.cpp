/*
 * Drives the securities screen in a shown window through one long story: add a security, import
 * quotes, choose a period, open the security from the positions of an account, save, reopen and
 * undo. The fixture builds the document, a local server for the quote download addresses, a fixed
 * clock and the window around the screen. Each stage uses what the one before it left behind, such
 * as the selected security, its two imported quotes or the undo history, so the stages cannot be
 * reordered freely. The event loop runs after actions whose results arrive later, such as alerts.
 */
#include "securities/screens/ZVQuotesDataSource.h"
#include "securities/screens/ZVSecuritiesController.h"
#include "securities/screens/ZVSecuritiesDataSource.h"
#include "securities/screens/ZVSecuritiesGraphView.h"
#include "securities/screens/ZVSecurityInfoRow.h"
#include "securities/screens/ZVSecurityInfosController.h"
#include "securities/screens/ZVSecurityInfosDataSource.h"

#include "ZVModelTestSupport.h"
#include "ZVTestHTTPServer.h"

#include "accounts/ZVAccount.h"
#include "accounts/ZVAccountType.h"
#include "accounts/ZVCurrency.h"
#include "controls/QBAlert.h"
#include "controls/QBButton.h"
#include "controls/QBPopUpButton.h"
#include "controls/QBTextField.h"
#include "editors/QBCSVImportController.h"
#include "foundation/QBCharacterSeparator.h"
#include "foundation/QBClock.h"
#include "foundation/QBCurrencyFormatter.h"
#include "platform/QBUndoManager.h"
#include "platform/QBUserDefaults.h"
#include "securities/ZVLibrarySecurities.h"
#include "securities/ZVQuote.h"
#include "securities/ZVQuoteDownload.h"
#include "securities/ZVSecurity.h"
#include "securities/ZVSecurityInfo.h"
#include "transactions/ZVInvestmentTransactionInfo.h"
#include "transactions/ZVInvestmentTransactionType.h"
#include "transactions/ZVTransaction.h"
#include "transactions/ZVTransactionSplit.h"
#include "window/QBMainViewControllerButton.h"
#include "window/QBMenuItem.h"

#include <QApplication>
#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFile>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>

namespace {

// The securities screen as a user meets it: a security added with its symbol and
// currency, quotes imported through the panel, a period chosen in the graph, and the
// positions of an investment account opening the security again.
class ZVSecuritiesWalkTest : public ZVModelTest {
protected:
    void SetUp() override
    {
        ZVModelTest::SetUp();
        // The period buttons count back from this day, so the clock is fixed before the screen is
        // built.
        clock = std::make_unique<QBScopedClock>(QDateTime(QDate(2026, 6, 15), QTime(12, 0)));
        server = std::make_unique<ZVTestHTTPServer>();
        // The download addresses are pointed at the local test server, so a request using them
        // does not leave the machine.
        for (const QString& key : endpointKeys())
            defaults()->setObject(server->url(QStringLiteral("/")).toString(), key);
        // This address gets a local https URL instead of the test server's. It is therefore not
        // part of endpointKeys and has to be set here and cleared in TearDown separately.
        defaults()->setObject(QStringLiteral("https://localhost:1/"), ZVQuoteDownload::BoursoramaAPIURLDefaultsKey);
        euro = addCurrency(QStringLiteral("EUR"));
        dollar = addCurrency(QStringLiteral("USD"), QStringLiteral("0.5"));
        screen = std::make_unique<ZVSecuritiesController>();
        screen->setDatabaseManager(manager.get());
        window = std::make_unique<QWidget>();
        auto* layout = new QVBoxLayout(window.get());
        // Adding the views to the layout makes the window their parent widget, which decides the
        // order of destruction in TearDown.
        layout->addWidget(screen->view(), 1);
        layout->addWidget(screen->barView());
        window->resize(1000, 700);
        window->show();
        QApplication::setActiveWindow(window.get());
        // Mouse clicks and the graph's size need a window that is really on screen. If it never
        // appears, this fatal failure keeps the test body from running.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    }
    void TearDown() override
    {
        // The screen goes before the window. The window is the parent of the screen's views and
        // would delete them while the controller still exists.
        screen.reset();
        window.reset();
        // The defaults are shared by the whole process, so the test addresses are cleared while
        // the list of keys is at hand.
        for (const QString& key : endpointKeys())
            defaults()->setObject(QVariant(), key);
        defaults()->setObject(QVariant(), ZVQuoteDownload::BoursoramaAPIURLDefaultsKey);
        ZVModelTest::TearDown();
        // The server and the fixed clock are kept until the document is torn down, so work done
        // during that time still finds both.
        server.reset();
        clock.reset();
    }
    static QStringList endpointKeys()
    {
        return {ZVQuoteDownload::GoogleURLDefaultsKey, ZVQuoteDownload::YahooPageURLDefaultsKey,
                ZVQuoteDownload::YahooDownloadURLDefaultsKey, ZVQuoteDownload::BoursoramaURLDefaultsKey};
    }
    static QBUserDefaults* defaults() { return QBUserDefaults::standardUserDefaults(); }
    // Picks an item by the constant stored in its data, not by its visible title, which may be
    // translated. The menu's signal is sent directly, so no pop-up opens and waits for input. An
    // unknown name records a failure and lets the test go on.
    static void choose(QBPopUpButton* button, const QString& constantName)
    {
        for (qsizetype index = 0; index < button->numberOfItems(); ++index)
            if (button->itemAtIndex(index)->data().toString() == constantName) {
                button->itemsMenu()->triggered(button->itemAtIndex(index));
                return;
            }
        ADD_FAILURE() << "no item " << constantName.toStdString();
    }
    // Records a purchase with one split. The amount is the cash movement, negative for money
    // spent, while the shares are positive: "-100" and "10" buy ten shares for 100.
    void trade(ZVAccount* account, ZVSecurity* security, const char* amount, const char* shares)
    {
        auto* row = QBDatabaseObject::create<ZVTransaction>(manager.get());
        account->addTransactions({row});
        row->addSplit()->setAmount(decimal(QString::fromLatin1(amount)));
        // The trade lies two weeks before the fixed day, and the value date is copied from the
        // date, so the date has to be set first.
        row->setDate(QDateTime(QDate(2026, 6, 1), QTime(0, 0)));
        row->setValueDate(row->date());
        ZVInvestmentTransactionInfo* info = row->investmentTransactionInfo();
        info->setType(ZVInvestmentTransactionType::buyTransaction());
        info->setSecurity(security);
        info->setShares(decimal(QString::fromLatin1(shares)));
    }

    std::unique_ptr<QBScopedClock> clock;
    std::unique_ptr<ZVTestHTTPServer> server;
    ZVCurrency* euro = nullptr;
    ZVCurrency* dollar = nullptr;
    // Declared before the window, so plain member destruction would delete the window first.
    // TearDown resets both explicitly for that reason.
    std::unique_ptr<ZVSecuritiesController> screen;
    std::unique_ptr<QWidget> window;
};

TEST_F(ZVSecuritiesWalkTest, AddImportChoosePeriodOpenFromPositionsSaveAndUndo)
{
    ZVSecuritiesDataSource* list = screen->securitiesDataSource();
    // Add: a "New Security" in the first currency, selected; then its symbol and currency.
    step([&] { list->add(); });
    ASSERT_EQ(list->selectedObjects().size(), 1);
    auto* security = dynamic_cast<ZVSecurity*>(list->selectedObjects().first());
    ASSERT_TRUE(security);
    EXPECT_EQ(security->name(), QStringLiteral("New Security"));
    EXPECT_EQ(security->currency(), library->firstCurrency());
    // Symbol and currency change in one step of their own, before the import, which is why they
    // survive when the import is undone at the end.
    step([&] {
        security->setValueForKey(QStringLiteral("ACME"), QStringLiteral("symbol"));
        security->setCurrency(dollar);
    });

    // The quotes pane: the bar's button carries the quotes list.
    QBMainViewControllerButton* quotesButton = screen->quotesButton();
    ASSERT_TRUE(quotesButton);
    EXPECT_EQ(quotesButton->view(), list->quotesController()->view());
    QTest::mouseClick(quotesButton, Qt::LeftButton);

    // The CSV import through the panel: a repeated day keeps its first row, one row is skipped.
    const QString path = folder.filePath(QStringLiteral("quotes.csv"));
    {
        // The inner block closes the file, so its text is completely written before the panel
        // reads it.
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        // Four data rows: two are stored, the second row for 10 June repeats a day and the last
        // has no price. That makes the "2 rows" counted by the alert below.
        file.write("Date,Price\n2026-05-20,10\n2026-06-10,12\n2026-06-10,13\n2026-06-12,\n");
    }
    auto* importButton = screen->barView()->findChild<QPushButton*>(QStringLiteral("importQuotes:"));
    ASSERT_TRUE(importButton);
    QTest::mouseClick(importButton, Qt::LeftButton);
    QBCSVImportController* panel = list->quotesDataSource()->importController();
    ASSERT_TRUE(panel && panel->openPanel());
    // Separators, header and date format are all set explicitly, so the result does not depend on
    // what the panel suggests for this system.
    choose(panel->separatorButton(), QBCharacterSeparator::commaSeparator()->name());
    choose(panel->decimalSeparatorButton(), QBCharacterSeparator::dotSeparator()->name());
    panel->hasHeaderButton()->setChecked(true);
    panel->dateFormatField()->setStringValue(QStringLiteral("yyyy-MM-dd"));
    // The path is written into the panel's field, so no file dialog has to be operated.
    panel->openPanel()->findChild<QLineEdit*>(QStringLiteral("QBCSVImportControllerPath"))->setText(path);
    panel->openPanel()->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok)->click();
    // The mapping alert is looked up only after the events that follow the OK click have been
    // handled.
    QCoreApplication::processEvents();
    auto* mapping = qobject_cast<QBAlert*>(panel->mappingAlert());
    ASSERT_TRUE(mapping);
    const QList<QBPopUpButton*> fields = mapping->accessoryView()->findChildren<QBPopUpButton*>();
    ASSERT_EQ(fields.size(), 4); // name, symbol, date, value
    // The file's columns Date and Price are chosen as items 1 and 2. Name and symbol stay
    // unmapped, so the rows go to the selected security.
    fields[2]->itemAtIndex(1)->trigger();
    fields[3]->itemAtIndex(2)->trigger();
    mapping->buttons().first()->click();
    QCoreApplication::processEvents();
    QStringList imported;
    for (const ZVQuote* quote : security->quotes())
        imported << quote->date().date().toString(Qt::ISODate) + QLatin1Char('=') + quote->value().toString();
    imported.sort();
    EXPECT_EQ(imported, (QStringList{"2026-05-20=10", "2026-06-10=12"}));
    auto* skipped = window->findChild<QBAlert*>(QStringLiteral("ZVQuotesImportAlert"));
    ASSERT_TRUE(skipped) << "one alert counts the skipped rows";
    EXPECT_TRUE((skipped->messageText() + skipped->informativeText()).contains(QStringLiteral("2 rows")));
    // The alert is closed before the test goes on clicking in the same window.
    skipped->dismiss();

    // One month: from 2026-05-15 on, both quotes; the legend shows +2 USD and 20 %.
    ZVSecuritiesGraphView* graph = screen->graphView();
    QBButton* month = graph->filterButton(QStringLiteral("1MonthFilter"));
    QTest::mouseClick(month, Qt::LeftButton);
    EXPECT_TRUE(month->isChecked());
    EXPECT_FALSE(graph->filterButton(QStringLiteral("MaxFilter"))->isChecked());
    QCoreApplication::processEvents();
    // An image needs a size that is not empty, so a graph without a layout is reported here rather
    // than as a painting error.
    ASSERT_FALSE(graph->size().isEmpty());
    QImage image(graph->size(), QImage::Format_ARGB32);
    {
        QPainter painter(&image);
        // The graph is drawn once into an image before its legend texts are read.
        graph->drawPass(&painter);
    }
    ASSERT_EQ(graph->legendTexts().size(), 1);
    // From 10 to 12 the change is 2, and 2/10 is 20%. The amount is in the security's own dollars
    // although the euro was added first.
    EXPECT_EQ(graph->legendTexts().first(),
              QStringLiteral("New Security + %1 (20%)").arg(QBCurrencyFormatter::formatValue(decimal("2"), dollar)));
    QTest::mouseClick(graph->filterButton(QStringLiteral("1WeekFilter")), Qt::LeftButton);
    // One week back from 15 June leaves only the quote of 10 June.
    EXPECT_EQ(graph->series().first().dates.size(), 1);

    // Two purchases in an investment account; its positions pane opens the security.
    ZVAccount* broker = addAccount(QStringLiteral("Broker"));
    step([&] {
        broker->setType(ZVAccountType::investmentAccount());
        broker->setCurrency(dollar);
        trade(broker, security, "-100", "10");
        trade(broker, security, "-60", "5");
    });
    ZVSecurityInfosController pane;
    pane.setDatabaseManager(manager.get());
    // The handler selects the security in the list, so a double click in the positions can be
    // observed as a selection.
    pane.securityInfosDataSource()->setOpenSecurityHandler(
        [list](ZVSecurity* opened) { list->setSelectedObjects({opened}); });
    pane.setAccounts({broker});
    pane.view()->show();
    QBObserver* positions = pane.securityInfosDataSource()->observer();
    positions->makeUpdates();
    const QList<QBRuntimeObject*> rows = positions->objects();
    // Two purchases of one security merge into a single row, which together with the total makes
    // two.
    ASSERT_EQ(rows.size(), 2);
    auto* total = static_cast<ZVSecurityInfoRow*>(rows.at(0));
    auto* held = static_cast<ZVSecurityInfoRow*>(rows.at(1));
    EXPECT_EQ(total->figure(QStringLiteral("name")).toString(), QStringLiteral("Total"));
    const QList<ZVAbstractAccount::SecurityInfo> infos = broker->securityInfos();
    ASSERT_EQ(infos.size(), 1);
    EXPECT_EQ(held->figure(QStringLiteral("shares")).value<QBDecimal>(), *infos.first()->sharesAmount());
    // 10 and 5 shares add up to 15. The fixed number is checked as well as the model's figure, so
    // an error common to row and model would still show.
    EXPECT_EQ(held->figure(QStringLiteral("shares")).value<QBDecimal>(), decimal("15"));
    EXPECT_EQ(held->figure(QStringLiteral("value")).value<QBDecimal>(), infos.first()->value());
    // With only one position held, the total's value must equal that position's value.
    EXPECT_EQ(total->figure(QStringLiteral("value")).value<QBDecimal>(), infos.first()->value());

    // The selection is emptied first. Otherwise the security would still be selected and the next
    // check would pass without the double click doing anything.
    list->setSelectedObjects({});
    pane.securityInfosDataSource()->doubleClickHandler()(pane.securityInfosDataSource(), nullptr, held);
    EXPECT_EQ(list->selectedObjects(), (QList<QBRuntimeObject*>{security}));
    pane.securityInfosDataSource()->doubleClickHandler()(pane.securityInfosDataSource(), nullptr, total);
    EXPECT_EQ(list->selectedObjects(), (QList<QBRuntimeObject*>{security})) << "Total opens nothing";

    // Saved and opened again, the security keeps its symbol, currency and quotes.
    QBError error;
    ASSERT_TRUE(manager->saveChanges(manager->computeChanges(), &error)) << error.message().toStdString();
    {
        // A second manager reads the saved file, so these checks see stored data and not objects
        // still in memory. It is gone at the end of the block, before the undo starts.
        std::unique_ptr<ZVDatabaseManager> reopened = openDocument(QStringLiteral("test.zdb"), true);
        ASSERT_TRUE(reopened);
        const QList<ZVSecurity*> stored = reopened->objectsOfClass<ZVSecurity>();
        ASSERT_EQ(stored.size(), 1);
        EXPECT_EQ(stored.first()->symbol(), QStringLiteral("ACME"));
        ASSERT_TRUE(stored.first()->currency());
        EXPECT_EQ(stored.first()->currency()->code(), QStringLiteral("USD"));
        EXPECT_EQ(stored.first()->quotes().size(), 2);
    }

    // Undo back to the import: one step takes its quotes away.
    QBUndoManager* undo = manager->undoManager();
    // Takes back the steps made after the import until that step is next. If it is missing,
    // canUndo ends the loop and the assertion below fails.
    while (undo->canUndo() && undo->undoActionName() != QStringLiteral("Import Quotes"))
        undo->undo();
    ASSERT_EQ(undo->undoActionName(), QStringLiteral("Import Quotes"));
    undo->undo();
    EXPECT_TRUE(security->quotes().isEmpty());
    // The symbol was set before the import, so undoing the import must leave it alone.
    EXPECT_EQ(security->symbol(), QStringLiteral("ACME"));
}

} // namespace
