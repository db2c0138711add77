#include "legacy/ZV4DocumentExporter.h"
#include "budgets/ZVLibraryBudgets.h"
#include "legacy/ZV4DocumentImporter.h"
#include "legacy/ZV4Manager.h"

#include "accounts/ZVAccount.h"
#include "accounts/ZVAccountType.h"
#include "accounts/ZVAccountsGroup.h"
#include "accounts/ZVCard.h"
#include "accounts/ZVCategory.h"
#include "accounts/ZVCheckbook.h"
#include "accounts/ZVCheckingAccountInfo.h"
#include "accounts/ZVCreditCardAccountInfo.h"
#include "accounts/ZVCurrency.h"
#include "accounts/ZVPerson.h"
#include "budgets/ZVBudget.h"
#include "budgets/ZVBudgetItem.h"
#include "budgets/ZVBudgetsGroup.h"
#include "library/ZVLibrary.h"
#include "transactions/ZVAbstractTransactionSplit.h"
#include "transactions/ZVScheduledTransaction.h"
#include "transactions/ZVTransaction.h"
#include "transactions/ZVTransactionStatus.h"

#include "foundation/QBClock.h"
#include "foundation/QBDuration.h"
#include "foundation/QBFileLink.h"
#include "ZVModelTestSupport.h"
#include "ZVTestEnvironment.h"

#include <QFile>
#include <QImage>

#include <gtest/gtest.h>

namespace {

QDateTime day(int year, int month, int dayOfMonth)
{
    return QDateTime(QDate(year, month, dayOfMonth), QTime(0, 0), Qt::UTC);
}

QString text(const QVariant& value)
{
    return value.toString();
}

QString text(const QBDecimal& value)
{
    return value.isNaN() ? QStringLiteral("none") : value.toString();
}

QString text(const QDateTime& value)
{
    return value.isValid() ? value.toString(Qt::ISODate) : QStringLiteral("none");
}

QString text(const std::optional<QBDuration>& value)
{
    return value ? QStringLiteral("%1x%2").arg(value->unit()).arg(value->numberOfUnits()) : QStringLiteral("none");
}

QString text(const QSet<ZVAbstractAccount*>& accounts)
{
    QStringList IDs;
    for (const ZVAbstractAccount* account : accounts)
        IDs << account->ID();
    IDs.sort();
    return IDs.join(QLatin1Char(','));
}

QString idOf(const QBDatabaseObject* object)
{
    return object ? object->ID() : QStringLiteral("none");
}

// One document with every kind the format holds; each object keeps the identifier it is found by.
class ZV4RoundTripTests : public ZVModelTest {
protected:
    void SetUp() override
    {
        ZVModelTest::SetUp();
        QBClock::setFixedNow(QDateTime(QDate(2021, 6, 15), QTime(12, 0), Qt::UTC));
        step([this] { buildDocument(); });
    }
    void TearDown() override
    {
        QBClock::setFixedNow({});
        ZVModelTest::TearDown();
    }

    template <class T>
    T* make(const QString& ID)
    {
        auto* object = QBDatabaseObject::create<T>(manager.get());
        object->setID(ID);
        return object;
    }

    void buildDocument()
    {
        ZVCurrency* euro = addCurrency(QStringLiteral("EUR"));
        euro->setID(QStringLiteral("EURO"));
        ZVCurrency* dollar = addCurrency(QStringLiteral("USD"), QStringLiteral("1.25"));
        dollar->setID(QStringLiteral("DOLLAR"));

        ZVCategory* food = addCategory(QStringLiteral("Food"));
        food->setID(QStringLiteral("FOOD"));
        food->setColor(QColor(200, 10, 10));
        addCategory(QStringLiteral("Restaurant"), food)->setID(QStringLiteral("RESTAURANT"));
        addCategory(QStringLiteral("Groceries"), food)->setID(QStringLiteral("GROCERIES"));
        addCategory(QStringLiteral("Salary"))->setID(QStringLiteral("SALARY"));

        ZVAccountsGroup* banks = addGroup(QStringLiteral("Banks"));
        ZVAccount* checking = addAccount(QStringLiteral("Checking"), banks);
        checking->setID(QStringLiteral("CHECKING"));
        checking->setType(ZVAccountType::checkingAccount());
        checking->setCurrency(euro);
        checking->setNumber(QStringLiteral("FR76 1234"));
        checking->setWebSite(QStringLiteral("https://bank.example"));
        checking->setComment(QStringLiteral("main account"));
        checking->setWarningBalance(decimal("-150"));
        QImage icon(8, 8, QImage::Format_ARGB32);
        icon.fill(Qt::blue);
        checking->setIcon(icon);
        auto* checkbook = make<ZVCheckbook>(QStringLiteral("CHECKBOOK"));
        checkbook->setName(QStringLiteral("Book 1"));
        checkbook->setNextCheckNumber(QStringLiteral("0012"));
        checking->checkingAccountInfo()->setCheckbooks({checkbook});
        auto* cardRecord = make<ZVCard>(QStringLiteral("CARDRECORD"));
        cardRecord->setName(QStringLiteral("Visa"));
        cardRecord->setNumber(QStringLiteral("4970 1111"));
        checking->checkingAccountInfo()->setCards({cardRecord});

        ZVAccount* card = addAccount(QStringLiteral("Card"), banks);
        card->setID(QStringLiteral("CARD"));
        card->setType(ZVAccountType::creditCardAccount());
        card->setCurrency(euro);
        card->creditCardAccountInfo()->setLinkedAccount(checking);

        ZVAccount* savings = addAccount(QStringLiteral("Savings"));
        savings->setID(QStringLiteral("SAVINGS"));
        savings->setType(ZVAccountType::savingsAccount());
        savings->setCurrency(dollar);

        auto* anna = make<ZVPerson>(QStringLiteral("ANNA"));
        anna->setName(QStringLiteral("Anna"));
        anna->setCurrency(dollar);
        library->addAccounts({anna});
        ZVAccountsGroup* family = addGroup(QStringLiteral("Family"));
        auto* ben = make<ZVPerson>(QStringLiteral("BEN"));
        ben->setName(QStringLiteral("Ben"));
        ben->setCurrency(euro);
        family->addAccounts({ben});

        auto* dinner = make<ZVTransaction>(QStringLiteral("DINNER"));
        dinner->setDate(day(2021, 3, 2));
        dinner->setValueDate(day(2021, 3, 4));
        dinner->setName(QStringLiteral("Dinner"));
        dinner->setComment(QStringLiteral("with friends"));
        dinner->setNumber(QStringLiteral("1234567"));
        dinner->setType(ZV4OperationTransaction::checkTransaction()->description());
        dinner->setStatus(ZVTransactionStatus::clearedStatus());
        dinner->setHighlightColor(ZVAbstractTransaction::highlightColors().first());
        dinner->setUseSumOfSplits(false);
        dinner->setAmount(decimal("-40"));
        dinner->setTaxesRate(decimal("0.25"));
        ZVAbstractTransactionSplit* restaurant = dinner->addSplit();
        restaurant->setID(QStringLiteral("DINNER-1"));
        restaurant->setCategory(food->categories()[0]);
        restaurant->setRatio(decimal("0.75"));
        restaurant->setComment(QStringLiteral("meal"));
        ZVAbstractTransactionSplit* groceries = dinner->addSplit();
        groceries->setID(QStringLiteral("DINNER-2"));
        groceries->setCategory(food->categories()[1]);
        groceries->setRatio(decimal("0.25"));
        QFile linked(folder.filePath(QStringLiteral("receipt.pdf")));
        ASSERT_TRUE(linked.open(QIODevice::WriteOnly));
        linked.close();
        QBFileLink link(QUrl::fromLocalFile(linked.fileName()));
        dinner->setLinks({&link});
        checking->addTransactions({dinner});

        auto* refund = make<ZVTransaction>(QStringLiteral("REFUND"));
        refund->setDate(day(2021, 3, 5));
        refund->setName(QStringLiteral("Refund"));
        refund->setStatus(ZVTransactionStatus::canceledStatus());
        refund->setUseSumOfSplits(false);
        refund->setAmount(decimal("12.5"));
        refund->setAmountWithoutTaxes(decimal("0"));
        checking->addTransactions({refund});

        auto* loan = make<ZVTransaction>(QStringLiteral("LOAN"));
        loan->setDate(day(2021, 4, 1));
        loan->setName(QStringLiteral("Loan"));
        loan->setAmount(decimal("25"));
        anna->addTransactions({loan});

        auto* rent = make<ZVScheduledTransaction>(QStringLiteral("RENT"));
        rent->setName(QStringLiteral("Rent"));
        rent->setDate(day(2021, 7, 1));
        rent->setFrequency(QBDuration(QBDuration::Month, 1));
        rent->setEndDate(day(2022, 6, 1));
        rent->setAccount(checking);
        rent->addSplit()->setAmount(decimal("-500"));
        rent->splits()[0]->setCategory(food);
        library->addScheduledTransactions({rent});

        auto* plans = make<ZVBudgetsGroup>(QStringLiteral("PLANS"));
        plans->setName(QStringLiteral("Plans"));
        ZVLibraryBudgets::of(library).addBudgets({plans});
        auto* home = make<ZVBudget>(QStringLiteral("HOME"));
        home->setName(QStringLiteral("Home"));
        home->setCurrency(euro);
        home->setIcon(icon);
        plans->addBudgets({home});
        QList<ZVBudgetItem*> items;
        for (const auto& [ID, category, amount] : {std::tuple{"ITEM-FOOD", food, "-300"}, std::tuple{"ITEM-SALARY", library->categories()[1], "2000"}}) {
            auto* item = make<ZVBudgetItem>(QString::fromLatin1(ID));
            item->setCategory(category);
            item->setAmount(decimal(amount));
            item->setStartDate(day(2021, 1, 1));
            item->setEndDate(day(2021, 12, 31));
            item->setDuration(QBDuration(QBDuration::Week, 2));
            items << item;
        }
        home->setItems(items);
        home->setAccounts({checking, anna});
    }

    std::unique_ptr<ZVDatabaseManager> roundTrip(const QString& version)
    {
        ZV4DocumentExporter exporter(manager.get());
        ZV4Manager* v4 = exporter.exportDocument();
        v4->setVersion(version);
        QBError error;
        const QByteArray bytes = v4->data(&error);
        EXPECT_FALSE(bytes.isEmpty()) << error.message().toStdString();
        std::unique_ptr<ZV4Manager> read = ZV4Manager::managerWithData(bytes, QString(), &error);
        EXPECT_TRUE(read) << error.message().toStdString();
        std::unique_ptr<ZVDatabaseManager> converted = openDocument(QStringLiteral("converted %1.zdb").arg(version));
        if (!read || !converted)
            return nullptr;
        ZV4DocumentImporter importer(converted.get());
        EXPECT_TRUE(importer.importManager(*read, &error)) << error.message().toStdString();
        return converted;
    }

    ZVTestEnvironment::ScopedTimeZone zone{QByteArray("UTC")};
};

template <class T>
T* object(const ZVDatabaseManager& manager, const char* ID)
{
    return manager.objectWithID<T>(QString::fromLatin1(ID));
}

using Field = std::function<QString(const ZVDatabaseManager&)>;

TEST_F(ZV4RoundTripTests, everyMappedFieldComesBackInBothLayouts)
{
    const auto account = [](const char* ID, std::function<QString(const ZVAccount&)> get) -> Field {
        return [=](const ZVDatabaseManager& m) { auto* a = object<ZVAccount>(m, ID); return a ? get(*a) : QStringLiteral("missing"); };
    };
    const auto transaction = [](const char* ID, std::function<QString(const ZVTransaction&)> get) -> Field {
        return [=](const ZVDatabaseManager& m) { auto* t = object<ZVTransaction>(m, ID); return t ? get(*t) : QStringLiteral("missing"); };
    };
    const auto split = [](const char* ID, std::function<QString(const ZVAbstractTransactionSplit&)> get) -> Field {
        return [=](const ZVDatabaseManager& m) { auto* s = object<ZVAbstractTransactionSplit>(m, ID); return s ? get(*s) : QStringLiteral("missing"); };
    };
    const auto budget = [](std::function<QString(const ZVBudget&)> get) -> Field {
        return [=](const ZVDatabaseManager& m) { auto* b = object<ZVBudget>(m, "HOME"); return b ? get(*b) : QStringLiteral("missing"); };
    };
    const auto item = [](const char* ID, std::function<QString(const ZVBudgetItem&)> get) -> Field {
        return [=](const ZVDatabaseManager& m) { auto* i = object<ZVBudgetItem>(m, ID); return i ? get(*i) : QStringLiteral("missing"); };
    };
    // A schedule comes back as the transaction of its first occurrence and a schedule
    // ("S" after its identifier) resuming one period later.
    const auto schedule = [](std::function<QString(const ZVScheduledTransaction&)> get) -> Field {
        return [=](const ZVDatabaseManager& m) {
            auto* s = object<ZVScheduledTransaction>(m, "RENT");
            if (!s)
                s = object<ZVScheduledTransaction>(m, "RENTS");
            return s ? get(*s) : QStringLiteral("missing");
        };
    };
    const struct {
        const char* name;
        Field value;
        bool treeLayoutOnly = false;
    } fields[] = {
        {"currency codes", [](const ZVDatabaseManager& m) {
             QStringList codes;
             for (const ZVCurrency* c : m.library()->currencies())
                 codes << c->ID() + QLatin1Char('=') + c->code() + QLatin1Char('@') + c->changeRate().toString();
             return codes.join(QLatin1Char(' '));
         }},
        {"category tree", [](const ZVDatabaseManager& m) {
             QStringList names;
             for (const ZVCategory* c : m.library()->categories()) {
                 names << c->ID() + QLatin1Char('=') + c->fullName() + QLatin1Char('/') + c->color().name();
                 for (const ZVCategory* child : c->categories())
                     names << child->ID() + QLatin1Char('=') + child->fullName();
             }
             return names.join(QLatin1Char(' '));
         }},
        {"account full name", account("CARD", [](const ZVAccount& a) { return a.fullName(); }), true},
        {"account type", account("SAVINGS", [](const ZVAccount& a) { return a.type()->name(); })},
        {"account currency", account("SAVINGS", [](const ZVAccount& a) { return idOf(a.currency()); })},
        {"account number", account("CHECKING", [](const ZVAccount& a) { return a.number(); })},
        {"account web site", account("CHECKING", [](const ZVAccount& a) { return a.webSite(); })},
        {"account comment", account("CHECKING", [](const ZVAccount& a) { return a.comment(); })},
        {"account icon", account("CHECKING", [](const ZVAccount& a) { return QString::number(a.rawIcon().pixel(4, 4), 16); })},
        {"warning balance", account("CHECKING", [](const ZVAccount& a) { return text(a.warningBalance()); })},
        {"checkbook", account("CHECKING", [](const ZVAccount& a) {
             const ZVCheckbook* c = *a.checkingAccountInfo()->checkbooks().begin();
             return c->ID() + QLatin1Char(' ') + c->name() + QLatin1Char(' ') + c->nextCheckNumber();
         })},
        {"card", account("CHECKING", [](const ZVAccount& a) {
             const ZVCard* c = *a.checkingAccountInfo()->cards().begin();
             return c->ID() + QLatin1Char(' ') + c->name() + QLatin1Char(' ') + c->number();
         })},
        {"deferred debit", account("CARD", [](const ZVAccount& a) { return idOf(a.creditCardAccountInfo()->linkedAccount()); })},
        {"person currency", [](const ZVDatabaseManager& m) { return idOf(object<ZVPerson>(m, "ANNA")->currency()); }},
        {"grouped person", [](const ZVDatabaseManager& m) { return object<ZVPerson>(m, "BEN")->fullName(); }, true},
        {"person transaction", transaction("LOAN", [](const ZVTransaction& t) { return idOf(t.account()) + QLatin1Char(' ') + text(t.amount()); })},
        {"transaction account", transaction("DINNER", [](const ZVTransaction& t) { return idOf(t.account()); })},
        {"date", transaction("DINNER", [](const ZVTransaction& t) { return text(t.date()); })},
        {"value date", transaction("DINNER", [](const ZVTransaction& t) { return text(t.rawValueDate()) + text(QVariant(t.rawValueDate().isValid())); })},
        {"no value date", transaction("REFUND", [](const ZVTransaction& t) { return text(t.rawValueDate()); })},
        {"name and comment", transaction("DINNER", [](const ZVTransaction& t) { return t.name() + QLatin1Char('/') + t.comment(); })},
        {"amount", transaction("DINNER", [](const ZVTransaction& t) { return text(t.amount()); })},
        {"taxes rate", transaction("DINNER", [](const ZVTransaction& t) { return text(t.taxesRate()); })},
        {"zero without taxes", transaction("REFUND", [](const ZVTransaction& t) { return text(t.amountWithoutTaxes()); })},
        {"status cleared", transaction("DINNER", [](const ZVTransaction& t) { return t.status()->name(); })},
        {"status canceled", transaction("REFUND", [](const ZVTransaction& t) { return t.status()->name(); })},
        {"type", transaction("DINNER", [](const ZVTransaction& t) { return t.type(); })},
        {"number", transaction("DINNER", [](const ZVTransaction& t) { return t.number(); })},
        {"highlight", transaction("DINNER", [](const ZVTransaction& t) { return t.highlightColor().name(); })},
        {"links", transaction("DINNER", [](const ZVTransaction& t) {
             const QList<QBLink*> links = t.links();
             return links.size() == 1 ? links[0]->previewItemURL().toString() : QString::number(links.size());
         })},
        {"split category", split("DINNER-1", [](const ZVAbstractTransactionSplit& s) { return idOf(s.category()); })},
        {"split ratio", split("DINNER-2", [](const ZVAbstractTransactionSplit& s) { return text(s.ratio()); })},
        {"split comment", split("DINNER-1", [](const ZVAbstractTransactionSplit& s) { return s.comment(); })},
        {"schedule frequency", schedule([](const ZVScheduledTransaction& s) { return text(s.frequency()); })},
        {"schedule end", schedule([](const ZVScheduledTransaction& s) { return text(s.endDate()); })},
        {"schedule name and amount", schedule([](const ZVScheduledTransaction& s) { return s.name() + QLatin1Char(' ') + text(s.amount()); })},
        {"schedule account", schedule([](const ZVScheduledTransaction& s) { return idOf(s.account()); })},
        {"schedule category", schedule([](const ZVScheduledTransaction& s) { return idOf(s.splits().value(0) ? s.splits()[0]->category() : nullptr); })},
        {"budget group", [](const ZVDatabaseManager& m) { return object<ZVBudget>(m, "HOME")->fullName(); }, true},
        {"budget currency", budget([](const ZVBudget& b) { return idOf(b.currency()); })},
        {"budget icon", budget([](const ZVBudget& b) { return QString::number(b.rawIcon().pixel(4, 4), 16); })},
        {"budget accounts", budget([](const ZVBudget& b) { return text(b.accounts()); })},
        {"budget item category", item("ITEM-FOOD", [](const ZVBudgetItem& i) { return idOf(i.category()); })},
        {"budget item amount", item("ITEM-SALARY", [](const ZVBudgetItem& i) { return text(i.amount()); })},
        {"budget item period", item("ITEM-SALARY", [](const ZVBudgetItem& i) {
             return text(i.startDate()) + QLatin1Char(' ') + text(i.endDate()) + QLatin1Char(' ') + text(QVariant(i.periodDuration().days() + 7 * i.periodDuration().weeks()));
         })},
    };

    for (const QString& version : {QStringLiteral("4.0"), QStringLiteral("3.0")}) {
        SCOPED_TRACE(version.toStdString());
        std::unique_ptr<ZVDatabaseManager> converted = roundTrip(version);
        ASSERT_TRUE(converted);
        for (const auto& field : fields) {
            if (field.treeLayoutOnly && version != QLatin1String("4.0"))
                continue;
            SCOPED_TRACE(field.name);
            EXPECT_EQ(field.value(*converted), field.value(*manager));
        }
        // The schedule's first occurrence is a transaction; the schedule resumes one period later.
        const auto* first = object<ZVTransaction>(*converted, "RENT");
        const auto* resumed = object<ZVScheduledTransaction>(*converted, "RENTS");
        ASSERT_TRUE(first && resumed);
        EXPECT_EQ(first->date(), day(2021, 7, 1));
        EXPECT_EQ(resumed->date(), day(2021, 8, 1));
    }
}

} // namespace
