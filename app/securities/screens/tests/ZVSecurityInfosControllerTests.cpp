/*
 * Checks the positions pane: the cash balance of investment accounts, the merged rows under their
 * total, and the text of printed cells. The fixture provides a euro and a dollar worth half a
 * euro, and helpers that build broker accounts and trades. Each pane gets the document first and
 * its accounts second, and its rows are then read through the list's observer. The two filter
 * settings live in the shared defaults, so they are cleared before each test and changed there to
 * see that the pane follows.
 */
#include "securities/screens/ZVSecurityInfoRow.h"
#include "securities/screens/ZVSecurityInfosController.h"
#include "securities/screens/ZVSecurityInfosDataSource.h"

#include "ZVModelTestSupport.h"

#include "accounts/ZVAccount.h"
#include "accounts/ZVAccountType.h"
#include "accounts/ZVAccountsGroup.h"
#include "accounts/ZVCurrency.h"
#include "foundation/QBClock.h"
#include "foundation/QBCurrencyFormatter.h"
#include "foundation/QBNumberFormatter.h"
#include "foundation/QBPercentageFormatter.h"
#include "platform/QBUserDefaults.h"
#include "securities/ZVLibrarySecurities.h"
#include "securities/ZVSecurity.h"
#include "transactions/ZVInvestmentTransactionInfo.h"
#include "transactions/ZVInvestmentTransactionType.h"
#include "transactions/ZVTransaction.h"
#include "transactions/ZVTransactionSplit.h"

#include <QCoreApplication>

namespace {

using Type = ZVInvestmentTransactionType;

class ZVSecurityInfosControllerTest : public ZVModelTest {
protected:
    void SetUp() override
    {
        ZVModelTest::SetUp();
        // The trades below are dated 2 January, before this fixed day, so they are past on every
        // run and figures over a period do not shift.
        clock = std::make_unique<QBScopedClock>(QDateTime(QDate(2026, 6, 15), QTime(12, 0)));
        euro = addCurrency("EUR", "1");
        dollar = addCurrency("USD", "0.5");
        // Both settings are removed, since a value left by another test would hide or add rows.
        for (const QString& key : {ZVSecurityInfosDataSource::HideNettedPositionsKey,
                                   ZVSecurityInfosDataSource::ShowsHiddenItemsKey})
            QBUserDefaults::standardUserDefaults()->removeObjectForKey(key);
    }
    void TearDown() override
    {
        clock.reset();
        ZVModelTest::TearDown();
    }
    // Gives each security the euro, so that a difference between currencies comes only from the
    // account.
    ZVSecurity* addSecurity(const QString& name)
    {
        auto* security = QBDatabaseObject::create<ZVSecurity>(manager.get());
        security->setName(name);
        security->setCurrency(euro);
        ZVLibrarySecurities::of(library).addSecurities({security});
        return security;
    }
    // Creates an investment account in the given currency. The type matters: the cash balance
    // below leaves out an account made without it.
    ZVAccount* addBroker(const QString& name, ZVCurrency* currency, ZVAbstractAccountParent* parent = nullptr)
    {
        ZVAccount* broker = addAccount(name, parent);
        broker->setType(ZVAccountType::investmentAccount());
        broker->setCurrency(currency);
        return broker;
    }
    // The signs follow the cash and the holding: a purchase has a negative amount and positive
    // shares, a sale the reverse. Nothing is corrected here, so callers must pass matching signs
    // and type.
    void trade(ZVAccount* account, ZVSecurity* security, const Type* type, const char* amount, const char* shares)
    {
        auto* row = QBDatabaseObject::create<ZVTransaction>(manager.get());
        account->addTransactions({row});
        row->addSplit()->setAmount(decimal(QString::fromLatin1(amount)));
        row->setDate(QDateTime(QDate(2026, 1, 2), QTime(0, 0)));
        row->setValueDate(row->date());
        ZVInvestmentTransactionInfo* info = row->investmentTransactionInfo();
        info->setType(type);
        info->setSecurity(security);
        info->setShares(decimal(QString::fromLatin1(shares)));
    }
    // Applies pending updates and writes each row as "name=shares" in list order. The cast relies
    // on every object being a position row, the total included.
    QStringList rows(ZVSecurityInfosController& pane)
    {
        QBObserver* observer = pane.securityInfosDataSource()->observer();
        observer->makeUpdates();
        QStringList out;
        for (QBRuntimeObject* object : observer->objects()) {
            auto* row = static_cast<ZVSecurityInfoRow*>(object);
            out << row->figure("name").toString() + QLatin1Char('=') + row->figure("shares").value<QBDecimal>().toString();
        }
        return out;
    }

    std::unique_ptr<QBScopedClock> clock;
    ZVCurrency* euro = nullptr;
    ZVCurrency* dollar = nullptr;
};

TEST_F(ZVSecurityInfosControllerTest, LiquidAssetsConvertEachInvestmentBalance)
{
    ZVSecurity* fund = addSecurity("Fund");
    ZVAccount* euros = addBroker("Broker EUR", euro);
    ZVAccount* dollars = addBroker("Broker USD", dollar);
    ZVAccount* checking = addAccount("Checking");
    trade(euros, fund, Type::buyTransaction(), "-100", "1");
    trade(dollars, fund, Type::buyTransaction(), "-40", "1");
    auto* cash = QBDatabaseObject::create<ZVTransaction>(manager.get());
    // An ordinary account with 500, which has to stay out of the balance because it is not an
    // investment account.
    checking->addTransactions({cash});
    cash->addSplit()->setAmount(decimal("500"));

    // -100 EUR and -40 USD (worth -20 EUR): -120 EUR, not -140.
    EXPECT_EQ(ZVSecurityInfosController::liquidAssets({euros, dollars, checking}, euro), decimal("-120"));
    // Asked for in dollars, the dollar account's balance needs no conversion and stays -40.
    EXPECT_EQ(ZVSecurityInfosController::liquidAssets({dollars}, dollar), decimal("-40"));
    EXPECT_EQ(ZVSecurityInfosController::liquidAssets({checking}, euro), decimal("0"));

    ZVSecurityInfosController pane;
    pane.setDatabaseManager(manager.get());
    pane.setAccounts({euros, dollars});
    EXPECT_EQ(pane.liquidAssetsCurrency(), library->firstCurrency());
    // Only the end of the label is compared, because other text stands before the amount.
    EXPECT_TRUE(pane.liquidAssetsLabel()->text().endsWith(QBCurrencyFormatter::formatValue(decimal("-120"), euro)));
    // A negative balance is recognised by a strong red component, without fixing the exact color.
    EXPECT_EQ(pane.liquidAssetsLabel()->palette().color(QPalette::WindowText).redF() > 0.8, true);
    pane.setAccounts({checking});
    // With a balance of 0 the red must go away again, so the color is set on each change and not
    // just when the balance turns negative.
    EXPECT_LT(pane.liquidAssetsLabel()->palette().color(QPalette::WindowText).redF(), 0.5);
    // Without any positions the list is empty; not even the total row remains.
    EXPECT_TRUE(rows(pane).isEmpty());
}

TEST_F(ZVSecurityInfosControllerTest, MergesPositionsUnderTotalAndFiltersLive)
{
    ZVSecurity* fund = addSecurity("Fund 10");
    ZVSecurity* sold = addSecurity("Fund 9");
    ZVSecurity* hidden = addSecurity("Hidden");
    ZVAccount* first = addBroker("First", euro);
    ZVAccount* second = addBroker("Second", euro);
    trade(first, fund, Type::buyTransaction(), "-100", "2");
    trade(second, fund, Type::buyTransaction(), "-50", "1");
    trade(first, sold, Type::buyTransaction(), "-10", "1");
    // Buying one share and selling it again leaves 0 shares, which makes this the netted position
    // that the setting hides.
    trade(first, sold, Type::sellTransaction(), "12", "-1");
    trade(second, hidden, Type::buyTransaction(), "-5", "1");
    hidden->setHidden(true);

    ZVSecurityInfosController pane;
    pane.setDatabaseManager(manager.get());
    pane.setAccounts({first, second});
    // The 2 and 1 shares held in two accounts merge into 3. "Fund 9" sorts before "Fund 10" by
    // number, the hidden security is missing, and the total has no share count, which reads as a
    // default decimal.
    EXPECT_EQ(rows(pane), (QStringList{"Total=" + QBDecimal().toString(), "Fund 9=0", "Fund 10=3"}));
    // The list shows its figures as printed: the total's ratio is a percentage, its value an amount.
    pane.view();
    QAbstractItemModel* model = pane.treeView()->model();
    const QBTableColumnList& columns = pane.tableColumns();
    const auto* row = static_cast<ZVSecurityInfoRow*>(pane.securityInfosDataSource()->observer()->objects().first());
    // Starts at 1, so the first column is not compared; the others must show exactly what printing
    // would.
    for (int column = 1; column < columns.size(); ++column) {
        const QString identifier = columns.at(column)->identifier();
        EXPECT_EQ(model->index(0, column).data().toString(),
                  ZVSecurityInfosDataSource::printedText(row->figure(identifier), identifier, euro))
            << identifier.toStdString();
    }

    QBUserDefaults* defaults = QBUserDefaults::standardUserDefaults();
    defaults->setBool(true, ZVSecurityInfosDataSource::HideNettedPositionsKey);
    // Only the default was changed, so the button must have followed it without being clicked.
    EXPECT_TRUE(pane.hideNettedPositionsButton()->isChecked());
    // The netted "Fund 9" drops out, which leaves the total and "Fund 10".
    EXPECT_EQ(rows(pane).size(), 2);
    defaults->setBool(true, ZVSecurityInfosDataSource::ShowsHiddenItemsKey);
    defaults->setBool(false, ZVSecurityInfosDataSource::HideNettedPositionsKey);
    // With hidden items shown and netted positions back, the rows are the total, both funds and
    // the hidden security.
    EXPECT_EQ(rows(pane).size(), 4);

    // A double click opens a security's row, never the total's.
    QList<ZVSecurity*> opened;
    ZVSecurityInfosDataSource* list = pane.securityInfosDataSource();
    list->setOpenSecurityHandler([&](ZVSecurity* security) { opened << security; });
    // Every row is double clicked, the total included: four clicks must open three securities, and
    // the total must not pass on a null one.
    for (QBRuntimeObject* object : list->observer()->objects())
        list->doubleClickHandler()(list, nullptr, object);
    EXPECT_EQ(opened.size(), 3);
    EXPECT_FALSE(opened.contains(nullptr));
}

TEST_F(ZVSecurityInfosControllerTest, PrintedCellsFormatByColumn)
{
    const QVariant value = QVariant::fromValue(decimal("0.1234"));
    // A ratio is stored as a fraction and printed as a percentage with two decimals.
    EXPECT_EQ(ZVSecurityInfosDataSource::printedText(value, "ratio", euro), QBPercentageFormatter::formatValue(decimal("0.1234"), 2));
    EXPECT_EQ(ZVSecurityInfosDataSource::printedText(value, "ROI3Months", euro),
              QBPercentageFormatter::formatValue(decimal("0.1234"), 2));
    // Shares are printed as a plain number with up to eight places and no currency.
    EXPECT_EQ(ZVSecurityInfosDataSource::printedText(value, "shares", euro), QBNumberFormatter::formatValue(decimal("0.1234"), 8));
    EXPECT_EQ(ZVSecurityInfosDataSource::printedText(value, "value", euro), QBCurrencyFormatter::formatValue(decimal("0.1234"), euro));
    // A value that is text and not a decimal passes through unchanged, as the name column needs.
    EXPECT_EQ(ZVSecurityInfosDataSource::printedText(QStringLiteral("Total"), "name", euro), QStringLiteral("Total"));
}

} // namespace
