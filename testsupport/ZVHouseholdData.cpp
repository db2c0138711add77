/*
 * Fills a document with two years of made-up household finances that depend only on the options
 * and a fixed calendar, and writes it to disk. create() opens a temporary file, lets fill() run a
 * Filling on it, saves, renames the file over the target and opens the result. Filling works in a
 * strict order: currencies, accounts and categories first, then securities with their prices, then
 * the ledger that trades at those prices, then the statement and the statuses drawn from the
 * ledger's rows. Amounts are counted in cents as integers and become decimals only when they are
 * stored. Amounts and identifiers come from two separate engines, and each draw moves its engine
 * on, so the order of the calls is part of the result.
 */
#include "ZVHouseholdData.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QSet>
#include <QUrl>

#include <algorithm>
#include <array>

#include "accounts/ZVAccount.h"
#include "accounts/ZVAccountType.h"
#include "accounts/ZVBankStatement.h"
#include "accounts/ZVCategory.h"
#include "accounts/ZVCheckingAccountInfo.h"
#include "accounts/ZVCreditCardAccountInfo.h"
#include "accounts/ZVCurrency.h"
#include "accounts/ZVLoanAccountInfo.h"
#include "accounts/ZVPerson.h"
#include "accounts/ZVSavingsAccountInfo.h"
#include "budgets/ZVBudget.h"
#include "budgets/ZVBudgetItem.h"
#include "budgets/ZVLibraryBudgets.h"
#include "foundation/QBClock.h"
#include "invoicing/QBZVClient.h"
#include "invoicing/ZVCompany.h"
#include "invoicing/ZVInvoice.h"
#include "invoicing/ZVInvoiceItem.h"
#include "invoicing/ZVInvoiceTemplate.h"
#include "invoicing/ZVInvoiceType.h"
#include "invoicing/ZVLibraryInvoicing.h"
#include "library/ZVDatabaseManager.h"
#include "library/ZVLibrary.h"
#include "platform/QBError.h"
#include "reports/ZVLibraryReports.h"
#include "reports/ZVReport.h"
#include "reports/ZVReportType.h"
#include "securities/ZVLibrarySecurities.h"
#include "securities/ZVQuote.h"
#include "securities/ZVSecurity.h"
#include "transactions/ZVInvestmentTransactionInfo.h"
#include "transactions/ZVInvestmentTransactionType.h"
#include "transactions/ZVScheduledTransaction.h"
#include "transactions/ZVTransaction.h"
#include "transactions/ZVTransactionSplit.h"
#include "transactions/ZVTransactionStatus.h"

namespace {

// Every reach into the document's collections (the library's own and its
// features' parts), in one place.
ZVLibrary* libraryOf(ZVDatabaseManager& manager)
{
    return manager.library();
}

QList<ZVCurrency*> currenciesOf(ZVLibrary* library)
{
    return library->currencies();
}

void addCurrency(ZVLibrary* library, ZVCurrency* currency)
{
    library->addCurrencies({currency});
}

QList<ZVAbstractAccount*> accountsOf(ZVLibrary* library)
{
    return library->accounts();
}

void addAccount(ZVLibrary* library, ZVAccount* account)
{
    library->addAccounts({account});
}

QList<ZVCategory*> categoriesOf(ZVLibrary* library)
{
    return library->categories();
}

void addSchedule(ZVLibrary* library, ZVScheduledTransaction* schedule)
{
    library->addScheduledTransactions({schedule});
}

void addBudget(ZVLibrary* library, ZVBudget* budget)
{
    ZVLibraryBudgets::of(library).addBudgets({budget});
}

// The sidebar's reports (the inline report of the transactions screen left out).
QList<ZVReport*> reportsOf(ZVLibrary* library)
{
    QList<ZVReport*> reports = ZVLibraryReports::of(library).flatReports();
    reports.removeAll(ZVLibraryReports::of(library).inlineReport());
    return reports;
}

void addReport(ZVLibrary* library, ZVReport* report)
{
    ZVLibraryReports::of(library).addReports({report});
}

void addSecurity(ZVLibrary* library, ZVSecurity* security)
{
    ZVLibrarySecurities::of(library).addSecurities({security});
}

QList<ZVCompany*> companiesOf(ZVLibrary* library)
{
    return ZVLibraryInvoicing::of(library).companies();
}

void addCompany(ZVLibrary* library, ZVCompany* company)
{
    ZVLibraryInvoicing::of(library).addCompanies({company});
}

void addClient(ZVLibrary* library, QBZVClient* client)
{
    ZVLibraryInvoicing::of(library).addClients({client});
}

void addInvoice(ZVLibrary* library, ZVInvoice* invoice)
{
    ZVLibraryInvoicing::of(library).addInvoices({invoice});
}

void addInvoiceTemplate(ZVLibrary* library, ZVInvoiceTemplate* invoiceTemplate)
{
    ZVLibraryInvoicing::of(library).addInvoiceTemplates({invoiceTemplate});
}

QDateTime dayOf(const QDate& date)
{
    // Midnight in UTC, so date() on the result gives back the same day whatever the machine's time
    // zone is. The date comparisons in statusFor rely on that.
    return QDateTime(date, QTime(0, 0), Qt::UTC);
}

// Cents as an exact decimal of two fraction digits.
QBDecimal money(qint64 cents)
{
    const bool negative = cents < 0;
    const quint64 magnitude = negative ? quint64(-cents) : quint64(cents);
    // The sign travels apart from the digits: -115000 cents becomes mantissa 115000, exponent -2,
    // negative, which is -1150.00.
    return QBDecimal::fromParts(QBDecimal::Mantissa(magnitude), -2, negative);
}

QBDecimal whole(qint64 units)
{
    return QBDecimal::decimalNumberWithInteger(units);
}

// A category of the initial data (by its place) and the subcategories made under it.
struct CategoryTree {
    // Position in the library's list of categories as it was before makeCategories adds to it.
    // Past the end of that list a new category is made.
    int initialIndex;
    const char* name;
    // Unused places are null and are skipped, so the real names have to come first for
    // CategoryPlace::sub to match the position in the made list.
    std::array<const char*, 3> subcategories;
};

// The initial data's categories in order. Their names are set again: the initial
// data takes them from the string table of the user's language.
constexpr std::array<CategoryTree, 7> CategoryTrees{{
    {0, "Wage", {"Salary", "Bonus", nullptr}},
    {1, "Rent", {"Utilities", "Insurance", nullptr}},
    {2, "Food", {"Groceries", "Restaurants", "Bakery"}},
    {3, "Health", {"Pharmacy", "Doctor", nullptr}},
    {4, "Car", {"Fuel", "Maintenance", "Parking"}},
    {5, "Holiday", {"Travel", "Hotels", nullptr}},
    {6, "Other", {"Subscriptions", "Clothing", "Interest"}},
}};

// Where a subcategory is: its tree and its place in the tree.
struct CategoryPlace {
    // Index into CategoryTrees, and equally into trees_, which is built in the same order; -1
    // means no category at all.
    int tree;
    // Index among the tree's subcategories; -1 means the tree's own category. So {2, 1} is
    // Restaurants under Food, and {1, -1} is Rent itself.
    int sub;
};

constexpr CategoryPlace SalaryCategory{0, 0};
constexpr CategoryPlace RentCategory{1, -1};
constexpr CategoryPlace SubscriptionsCategory{6, 0};
constexpr CategoryPlace InterestCategory{6, 2};

// A kind of everyday purchase: where it goes, who is paid, how much (cents), how
// often among the others, and how often it goes on the card (percent).
struct Purchase {
    CategoryPlace category;
    std::array<const char*, 3> payees;
    qint64 minimumCents;
    qint64 maximumCents;
    int weight;
    int onCardPercent;
};

constexpr std::array<Purchase, 12> Purchases{{
    {{2, 0}, {"FreshMart", "Corner Grocer", "Marché Bio"}, 400, 4500, 30, 50},
    {{2, 1}, {"Trattoria Roma", "Sushi Bar", "Le Bistrot"}, 1200, 5000, 10, 80},
    {{2, 2}, {"Boulangerie", "Bakehouse", "Crumbs"}, 200, 1000, 14, 20},
    {{3, 0}, {"City Pharmacy", "HealthPlus", "Apotheke"}, 400, 3000, 5, 40},
    {{3, 1}, {"Dr. Laurent", "Dental Care", "Eye Clinic"}, 2500, 7000, 2, 30},
    {{4, 0}, {"Shell", "TotalEnergies", "Esso"}, 3000, 6500, 10, 70},
    {{4, 1}, {"Garage Martin", "Tyre Express", "AutoFix"}, 6000, 30000, 1, 60},
    {{4, 2}, {"Parking Centre", "ParkNow", "Gare Parking"}, 200, 1200, 6, 70},
    {{5, 0}, {"Air Lines", "Rail Europe", "FerryCo"}, 8000, 35000, 1, 100},
    {{5, 1}, {"Hotel du Lac", "City Inn", "Seaside Resort"}, 9000, 30000, 1, 100},
    {{6, 1}, {"Fashion Hub", "Shoe Store", "Outdoor Gear"}, 1500, 7000, 4, 80},
    {{-1, -1}, {"Market", "Cash", "Shop"}, 300, 2500, 6, 10},
}};

// The weights add up to 90, so a kind with weight 30 takes a third of the purchases. Summed at
// compile time, it follows the table when a row is added or changed.
constexpr int PurchaseWeights = [] {
    int sum = 0;
    for (const Purchase& purchase : Purchases)
        sum += purchase.weight;
    return sum;
}();

// One monthly budget amount. The sign of the cents and the income flag go together: income lines
// are positive, expense lines negative.
struct BudgetLine {
    CategoryPlace category;
    qint64 cents;
    bool income;
};

constexpr std::array<BudgetLine, 15> BudgetLines{{
    {{0, 0}, 520000, true},  {{0, 1}, 20000, true},   {{6, 2}, 1000, true},
    {{1, -1}, -115000, false}, {{1, 0}, -18000, false}, {{1, 1}, -6000, false},
    {{2, 0}, -45000, false}, {{2, 1}, -15000, false}, {{2, 2}, -5000, false},
    {{3, -1}, -8000, false}, {{4, 0}, -14000, false}, {{4, 2}, -3000, false},
    {{5, -1}, -30000, false}, {{6, 0}, -4500, false}, {{6, 1}, -10000, false},
}};

struct SecuritySeed {
    const char* name;
    const char* symbol;
    // The price the random walk starts from, in cents of the dollar. The first quote is already
    // one step away from it.
    qint64 firstPriceCents;
};

constexpr std::array<SecuritySeed, 4> SecuritySeeds{{
    {"Northwind Traders", "NWT", 4250},
    {"Contoso Energy", "CSE", 11800},
    {"Fabrikam Robotics", "FBR", 23575},
    {"World Index Fund", "WIF", 9010},
}};

constexpr std::array<const char*, 10> ClientNames{
    "Atelier Dupont", "Blue Harbor Ltd", "Casa Verde", "Delta Studio", "Elm & Oak",
    "Fjord Design",   "Green Valley Farm", "Helios Labs",  "Iris Events", "Juniper Books",
};

constexpr std::array<const char*, 6> InvoiceItemTitles{
    "Consulting", "Design work", "Workshop", "Translation", "Photography", "Travel costs",
};

// The length of the whole history. The quarterly counts below divide it by three, and
// makeInvestments places its sales in the 10th and 19th month after the first, so a much shorter
// span would put rows past the last day.
constexpr int Months = 24;
// These days of the month stay at 28 or below, so that every month has them. FixedTransactions
// counts on each of them occurring exactly once a month.
constexpr int SalaryDay = 27;
constexpr int RentDay = 3;
constexpr int CardPaymentDay = 8;
constexpr int SavingsDay = 28;
constexpr qint64 SalaryCents = 520000;
constexpr qint64 CheckingOpeningCents = 300000;
constexpr qint64 SavingsOpeningCents = 800000;
// Negative amounts leave the account and positive ones enter it; the same holds for all cents in
// the ledger.
constexpr qint64 RentCents = -115000;
constexpr qint64 SavingsCents = -40000;
constexpr qint64 InvestmentFundingCents = -170000;

struct Subscription {
    const char* name;
    int day;
    qint64 cents;
};

constexpr std::array<Subscription, 2> Subscriptions{{{"StreamFlix", 12, -1399}, {"MobileOne", 20, -2499}}};

// Eight purchases and two sales for each security, ten rows in all. makeInvestments loops over
// these same constants, which keeps its rows and FixedTransactions in step.
constexpr int QuarterlyPurchasesPerSecurity = Months / 3;
constexpr int SalesPerSecurity = 2;
constexpr int InvestmentRowsPerSecurity = QuarterlyPurchasesPerSecurity + SalesPerSecurity;
// makeMonthlyRows books one transfer in each month divisible by three. Any 24 months in a row hold
// eight of them, each worth two rows.
constexpr int FundingTransfers = Months / 3;

// Transactions whose number is fixed (per month or quarter), the rest being purchases.
constexpr int FixedTransactions = 2 /* opening balances */ + Months * (1 /* salary */ + 1 /* rent */ + 2 /* card payment */ + 2 /* savings */
                                            + 1 /* interest */ + int(Subscriptions.size()))
                                  + 2 * FundingTransfers + int(SecuritySeeds.size()) * InvestmentRowsPerSecurity;

// True when the text begins with an identifier in the form nextIdentifier writes: upper-case
// hexadecimal digits in groups of 8, 4, 4, 4 and 12 with dashes between. Lower-case digits do not
// count.
bool isIdentifier(const QString& text)
{
    // Longer texts pass, because a derived ID carries a suffix after its first 36 characters.
    if (text.size() < 36)
        return false;
    for (int i = 0; i < 36; ++i) {
        const QChar c = text.at(i);
        const bool dash = i == 8 || i == 13 || i == 18 || i == 23;
        // Fails both ways: a dash where a digit belongs and a digit where a dash belongs.
        if (dash != (c == QLatin1Char('-')))
            return false;
        if (!dash && !((c >= QLatin1Char('0') && c <= QLatin1Char('9')) || (c >= QLatin1Char('A') && c <= QLatin1Char('F'))))
            return false;
    }
    return true;
}

// Counts both end days and gives 0 when last is before first. From 2024-12-01, a Sunday, to
// 2026-11-30, a Monday, there are 104 whole weeks and one more weekday, hence 521.
int weekdaysBetween(const QDate& first, const QDate& last)
{
    int count = 0;
    for (QDate day = first; day <= last; day = day.addDays(1))
        count += day.dayOfWeek() <= 5 ? 1 : 0;
    return count;
}

} // namespace

// One fill of one document: the accounts, categories and other objects made so
// far, and the running balances (cents) the statement and the card payments need.
class ZVHouseholdData::Filling {
public:
    Filling(ZVHouseholdData& data, ZVDatabaseManager& manager)
        : data_(data), manager_(manager), library_(libraryOf(manager))
    {
    }

    void run()
    {
        // The objects the document already holds get their sequence IDs before new ones are made.
        // Identifiers are handed out one after another, so moving one of these calls, or making an
        // object earlier, can change the IDs that follow.
        settleIdentifiers();
        makeCurrenciesAndPerson();
        makeAccounts();
        makeCategories();
        settleIdentifiers();
        // The prices have to exist before the ledger: makeInvestments, at the end of makeLedger,
        // trades at them.
        makeSecurities();
        settleIdentifiers();
        makeLedger();
        // Needs the rows and sums that transaction() collected during makeLedger. It also changes
        // those rows by linking them to the statement, so it has to come before applyStatuses
        // locks them.
        makeStatement();
        applyStatuses();
        settleIdentifiers();
        makeSchedules();
        makeBudget();
        makeReports();
        makeInvoicing();
        settleIdentifiers();
        // What the program's first open would do, and store: the document opens as saved.
        library_->computeBudgets();
        // Catches whatever objects the budget computation may have made, so that none is stored
        // under a random ID.
        settleIdentifiers();
    }

private:
    // --- values from the generator's own engine -----------------------------
    quint64 below(quint64 bound) { return quint64((unsigned __int128)data_.values_() * bound >> 64); }
    // Both ends can come out: between(20, 60) has 41 outcomes. low must not be above high. The
    // work is done by below(), which keeps the upper 64 bits of the 128-bit product of a draw and
    // the bound, always a number from 0 to bound - 1.
    qint64 between(qint64 low, qint64 high) { return low + qint64(below(quint64(high - low + 1))); }
    // below(100) gives 0 to 99, so a chance of 100 always hits and 0 never does. Either way one
    // draw is used up, and the values after it do not shift when a chance is changed.
    bool percent(int chance) { return below(100) < quint64(chance); }

    // Builds the next identifier from two 64-bit draws and remembers it in given_, which is how
    // settleIdentifiers knows to leave it alone. The draws come from their own engine, so making
    // one more object does not change any amount.
    QString nextIdentifier()
    {
        quint64 bits[2] = {data_.identifiers_(), data_.identifiers_()};
        // Sets the version and variant bits of a random (version 4) UUID: the 13th hexadecimal
        // digit becomes 4 and the 17th one of 8, 9, A or B.
        bits[0] = (bits[0] & ~0xF000ULL) | 0x4000ULL;
        bits[1] = (bits[1] & ~(0xC0ULL << 56)) | (0x80ULL << 56);
        static constexpr char digits[] = "0123456789ABCDEF";
        QString text;
        text.reserve(36);
        for (int nibble = 0; nibble < 32; ++nibble) {
            if (nibble == 8 || nibble == 12 || nibble == 16 || nibble == 20)
                text.append(QLatin1Char('-'));
            // Digits are taken from the highest four bits downwards: nibble 0 shifts the first
            // word by 60, nibble 15 by 0, and nibble 16 starts again at the top of the second
            // word.
            text.append(QLatin1Char(digits[(bits[nibble / 16] >> (60 - 4 * (nibble % 16))) & 0xF]));
        }
        given_.insert(text);
        return text;
    }

    template <class T>
    T* make()
    {
        return QBDatabaseObject::create<T>(&manager_, nextIdentifier());
    }

    // Objects the model made on its own (the initial data, account infos, ...) took
    // random IDs: each gets the next one of the sequence, in creation order. An ID
    // derived from another (its first 36 characters) follows its origin.
    void settleIdentifiers()
    {
        // The loop runs over its own copy of the list while IDs are being changed. It starts at
        // settled_, the length of the list at the end of the previous call, so only objects added
        // since then are looked at.
        const QList<QBDatabaseObject*> objects = manager_.allObjects();
        for (qsizetype i = settled_; i < objects.size(); ++i) {
            QBDatabaseObject* object = objects[i];
            const QString ID = object->ID();
            // IDs of another form, such as fixed names, stay as they are.
            if (!isIdentifier(ID))
                continue;
            const QString origin = ID.left(36);
            // The prefix came from nextIdentifier already, either through make() or through an
            // earlier renaming.
            if (given_.contains(origin))
                continue;
            // One origin maps to one new identifier, however many IDs were derived from it. If X
            // becomes Y, then X followed by a suffix becomes Y followed by the same suffix, in
            // whichever order the two are met. The map outlives the call, so a derived object that
            // turns up later still follows.
            auto renamed = renamed_.find(origin);
            if (renamed == renamed_.end())
                renamed = renamed_.insert(origin, nextIdentifier());
            object->setID(*renamed + ID.mid(36));
        }
        settled_ = objects.size();
        // Runs after the loop, since an account may stand in the list before its infos, whose
        // final IDs are known only now.
        followRenamedAccountInfos();
    }

    // An account names its infos by ID text, taken when they were made.
    void followRenamedAccountInfos()
    {
        // Goes through all accounts each time, not only the new ones; where nothing was renamed it
        // sets the ID the account's info already has. Infos an account does not have are left out.
        for (ZVAccount* account : manager_.objectsOfClass<ZVAccount>()) {
            if (account->checkingAccountInfo())
                account->setCheckingAccountInfoID(account->checkingAccountInfo()->ID());
            if (account->creditCardAccountInfo())
                account->setCreditCardAccountInfoID(account->creditCardAccountInfo()->ID());
            if (account->savingsAccountInfo())
                account->setSavingsAccountInfoID(account->savingsAccountInfo()->ID());
            if (account->loanAccountInfo())
                account->setLoanAccountInfoID(account->loanAccountInfo()->ID());
        }
    }

    // --- currencies, accounts, categories ------------------------------------
    void makeCurrenciesAndPerson()
    {
        // The initial currency follows the machine's locale: the household's is the euro.
        euro_ = currenciesOf(library_).value(0);
        // value(0) is null when the document brings no currency, and then the euro is made here.
        // Otherwise the existing one is rewritten in place, so whatever already refers to it stays
        // valid.
        if (!euro_) {
            euro_ = make<ZVCurrency>();
            addCurrency(library_, euro_);
        }
        euro_->setCode(QStringLiteral("EUR"));
        euro_->setSymbol(QStringLiteral("€"));
        euro_->setFractionDigits(2);
        dollar_ = make<ZVCurrency>();
        dollar_->setCode(QStringLiteral("USD"));
        dollar_->setSymbol(QStringLiteral("$"));
        dollar_->setFractionDigits(2);
        // The same rate is built into the brokerage funding in makeMonthlyRows as 100 / 92. The
        // two have to change together, or the two sides of that transfer no longer match.
        dollar_->setChangeRate(QBDecimal::fromString(u"0.92"));
        addCurrency(library_, dollar_);
        // The owner takes the machine user's name: the household's is fixed.
        for (ZVAbstractAccount* node : accountsOf(library_)) {
            if (auto* person = dynamic_cast<ZVPerson*>(node))
                person->setName(QStringLiteral("Alex Morgan"));
        }
    }

    // Returns an account set up under the given name, type and currency. An existing account is
    // only renamed and given its new type; adding it to the library and setting its default owners
    // are for new ones.
    ZVAccount* account(const QString& name, const ZVAccountType* type, ZVCurrency* currency, ZVAccount* existing = nullptr)
    {
        ZVAccount* made = existing;
        if (!made) {
            made = make<ZVAccount>();
            addAccount(library_, made);
            made->setDefaultOwners();
        }
        made->setName(name);
        made->setType(type);
        made->setCurrency(currency);
        return made;
    }

    void makeAccounts()
    {
        ZVAccount* first = nullptr;
        for (ZVAbstractAccount* node : accountsOf(library_)) {
            // The list also holds nodes that are not accounts, such as persons, for which the cast
            // gives null. When there is no account at all, first stays null and the checking
            // account is made new.
            if ((first = dynamic_cast<ZVAccount*>(node)))
                break;
        }
        checking_ = account(QStringLiteral("Checking"), ZVAccountType::checkingAccount(), euro_, first);
        savings_ = account(QStringLiteral("Savings"), ZVAccountType::savingsAccount(), euro_);
        card_ = account(QStringLiteral("Card"), ZVAccountType::creditCardAccount(), euro_);
        investment_ = account(QStringLiteral("Brokerage"), ZVAccountType::investmentAccount(), dollar_);
    }

    void makeCategories()
    {
        // Read once before anything is added, so that the categories made in the loop cannot shift
        // the initial positions.
        const QList<ZVCategory*> initial = categoriesOf(library_);
        for (const CategoryTree& tree : CategoryTrees) {
            ZVCategory* parent = initial.value(tree.initialIndex);
            if (!parent) {
                parent = make<ZVCategory>();
                library_->addCategories({parent});
            }
            parent->setName(QString::fromUtf8(tree.name));
            QList<ZVCategory*> subcategories;
            for (const char* name : tree.subcategories) {
                if (!name)
                    continue;
                auto* subcategory = make<ZVCategory>();
                subcategory->setName(QString::fromUtf8(name));
                parent->addCategories({subcategory});
                subcategories.append(subcategory);
            }
            // One entry for each tree, in table order, because category() uses CategoryPlace::tree
            // as an index here.
            trees_.append({parent, subcategories});
        }
    }

    // Turns a place into the category made for it; makeCategories has to run first. A tree of -1
    // gives null, an uncategorised split. A sub of -1, or one past the end, gives the tree's own
    // category.
    ZVCategory* category(const CategoryPlace& place) const
    {
        if (place.tree < 0)
            return nullptr;
        const auto& [parent, subcategories] = trees_[place.tree];
        return place.sub < 0 ? parent : subcategories.value(place.sub, parent);
    }

    // --- transactions ---------------------------------------------------------
    // Rows before the statement's month are reconciled, the statement's own rows
    // too; the last month's are cleared or still open.
    const ZVTransactionStatus* statusFor(const ZVTransaction* row)
    {
        const QDate date = row->date().date();
        // With the last day at 2026-11-30 this locks everything up to 2026-10-31. Only the
        // November rows reach the draw below, in the order of rows_.
        if (date <= statementLastDay())
            return ZVTransactionStatus::lockedStatus();
        return percent(60) ? ZVTransactionStatus::clearedStatus() : ZVTransactionStatus::createdStatus();
    }

    // Set once every row and link is made: a reconciled row takes no more changes.
    void applyStatuses()
    {
        for (ZVTransaction* row : std::as_const(rows_))
            row->setStatus(statusFor(row));
    }

    // The day after the statement's end, one month back: 2026-10-31 gives 2026-11-01 and then
    // 2026-10-01. Stepping over the first of a month avoids the differing month lengths.
    static QDate statementFirstDay() { return statementLastDay().addDays(1).addMonths(-1); }
    static QDate statementLastDay()
    {
        const QDate last = lastDay().date();
        return QDate(last.year(), last.month(), 1).addDays(-1);
    }

    // Books one row with its splits and keeps the running sums up to date. Rows outside the
    // brokerage trades all pass through here, so the statement and the card payment can trust
    // balances_ and the statement sums. The total is the sum of the splits; a null category leaves
    // a split uncategorised.
    ZVTransaction* transaction(ZVAccount* account, const QDate& date, const QString& name,
                               const QList<std::pair<qint64, ZVCategory*>>& splits)
    {
        auto* made = make<ZVTransaction>();
        made->setDate(dayOf(date));
        made->setName(name);
        account->addTransactions({made});
        rows_.append(made);
        qint64 total = 0;
        for (const auto& [cents, category] : splits) {
            // The split is given its identifier here, so it does not depend on settleIdentifiers.
            ZVAbstractTransactionSplit* split = made->addSplit(nextIdentifier());
            split->setAmount(money(cents));
            split->setCategory(category);
            total += cents;
        }
        balances_[account] += total;
        // Checking rows fall into three groups: those before the statement's month add to its
        // starting balance, those within it are listed and summed, and later ones count only in
        // balances_. The opening balance row belongs to the first group.
        if (account == checking_ && date >= statementFirstDay() && date <= statementLastDay()) {
            statementRows_.append(made);
            statementCents_ += total;
        }
        if (account == checking_ && date < statementFirstDay())
            checkingBeforeStatement_ += total;
        return made;
    }

    // Two rows of opposite amounts whose splits name each other; the amounts differ
    // when the currencies do.
    void transfer(ZVAccount* from, ZVAccount* to, const QDate& date, const QString& name, qint64 fromCents, qint64 toCents)
    {
        ZVTransaction* out = transaction(from, date, name, {{fromCents, nullptr}});
        ZVTransaction* in = transaction(to, date, name, {{toCents, nullptr}});
        // Each side was made with exactly one split, so first() is the whole amount on both.
        out->splits().first()->setLinkedSplit(in->splits().first());
    }

    void makeLedger()
    {
        const QDate first = firstDay().date();
        const QDate last = lastDay().date();
        const Counts counts = countsForScale(data_.options_.scale);
        // What remains after the fixed rows: 2 opening balances, 24 months of 9 rows, 16 rows of
        // funding and 40 of investments make 274. A new kind of fixed row has to be added to
        // FixedTransactions, or the total no longer meets countsForScale.
        const int purchases = counts.transactions - FixedTransactions;
        const int days = int(first.daysTo(last)) + 1;
        // Purchases are spread evenly over the days, in date order, so a month's card
        // total is known when the next month's payment is made.
        transaction(checking_, first, QStringLiteral("Opening balance"), {{CheckingOpeningCents, nullptr}});
        transaction(savings_, first, QStringLiteral("Opening balance"), {{SavingsOpeningCents, nullptr}});
        int purchase = 0;
        for (int day = 0; day < days; ++day) {
            const QDate date = first.addDays(day);
            // Fixed rows come before the day's purchases, so what is bought by card on the payment
            // day falls into the next payment.
            makeMonthlyRows(date);
            // The number of purchases that should exist by the end of this day. With 1000
            // purchases over 730 days the first three days reach 1, 2 and 4, and the last day
            // reaches exactly 1000, so rounding loses none. The product is taken in 64 bits so
            // that large scales do not overflow.
            const int due = int(qint64(purchases) * (day + 1) / days);
            for (; purchase < due; ++purchase)
                makePurchase(date);
        }
        // These rows are appended after all the others, so rows_ is not in date order as a whole.
        makeInvestments();
    }

    // Makes the rows that fall on fixed days. The order of the checks matters where two share a
    // date: on 28 February the savings transfer is booked first, so that day's interest already
    // includes it.
    void makeMonthlyRows(const QDate& date)
    {
        const int day = date.day();
        if (day == RentDay)
            transaction(checking_, date, QStringLiteral("Rent"), {{RentCents, category(RentCategory)}});
        // Pays at least 10.00, even when less was spent. Say the card spent 6.00: 10.00 is paid,
        // the balance goes from -600 to 400, and cardSettled_ becomes 400. If 300.00 is spent
        // next, the balance is -29600 and the difference to 400 gives 30000 owed, exactly the new
        // spending.
        if (day == CardPaymentDay) {
            // The checking account pays what the card spent since the last payment.
            const qint64 owed = std::max<qint64>(1000, -(balances_.value(card_) - cardSettled_));
            transfer(checking_, card_, date, QStringLiteral("Card payment"), -owed, owed);
            cardSettled_ = balances_.value(card_);
        }
        for (const Subscription& subscription : Subscriptions) {
            if (day == subscription.day)
                transaction(card_, date, QString::fromUtf8(subscription.name),
                            {{subscription.cents, category(SubscriptionsCategory)}});
        }
        if (day == SalaryDay)
            transaction(checking_, date, QStringLiteral("Salary"),
                        {{SalaryCents + between(-2000, 2000), category(SalaryCategory)}});
        if (day == SavingsDay)
            transfer(checking_, savings_, date, QStringLiteral("Savings"), SavingsCents, -SavingsCents);
        if (date == QDate(date.year(), date.month(), date.daysInMonth())) {
            // A quarter of a percent each month, at least one cent. In the first month the savings
            // hold 8000.00 plus the 400.00 just moved in, so 840000 / 400 gives 21.00.
            const qint64 interest = std::max<qint64>(1, balances_.value(savings_) / 400);
            transaction(savings_, date, QStringLiteral("Interest"), {{interest, category(InterestCategory)}});
        }
        // The 15th of March, June, September and December. 1700.00 euros leave checking and 170000
        // * 100 / 92 = 184782 cents arrive, which is 1847.82 dollars with the fraction cut off.
        if (day == 15 && date.month() % 3 == 0)
            transfer(checking_, investment_, date, QStringLiteral("Brokerage funding"), InvestmentFundingCents,
                     -InvestmentFundingCents * 100 / 92);
    }

    // Draws a kind of purchase in proportion to its weight by walking the table and taking each
    // weight off the ticket. Ticket 45 passes the first kind (45 - 30 = 15) and the second (15 -
    // 10 = 5), and 5 is below 14, so it is a bakery purchase.
    const Purchase& pickPurchase()
    {
        qint64 ticket = qint64(below(PurchaseWeights));
        for (const Purchase& purchase : Purchases) {
            if (ticket < purchase.weight)
                return purchase;
            ticket -= purchase.weight;
        }
        return Purchases.back();
    }

    // Draws the kind, payee, account, amount and split in that order; changing the order changes
    // all later values for the same seed.
    void makePurchase(const QDate& date)
    {
        const Purchase& kind = pickPurchase();
        const QString payee = QString::fromUtf8(kind.payees[below(kind.payees.size())]);
        ZVAccount* account = percent(kind.onCardPercent) ? card_ : checking_;
        const qint64 cents = -between(kind.minimumCents, kind.maximumCents);
        // One in eight is split: part of it goes to a second kind of expense.
        QList<std::pair<qint64, ZVCategory*>> splits{{cents, category(kind.category)}};
        if (below(8) == 0) {
            // The first split gets what the second leaves over, so rounding cannot change the
            // total. For -5000 cents and 30 percent the parts are -1500 and -3500. The second kind
            // is drawn afresh and may turn out to be the same category.
            const qint64 part = cents * between(20, 60) / 100;
            splits[0].first = cents - part;
            splits.append({part, category(pickPurchase().category)});
        }
        transaction(account, date, payee, splits);
    }

    // --- securities ------------------------------------------------------------
    void makeSecurities()
    {
        const QDate first = firstDay().date();
        const QDate last = lastDay().date();
        for (const SecuritySeed& seed : SecuritySeeds) {
            auto* security = make<ZVSecurity>();
            security->setName(QString::fromUtf8(seed.name));
            security->setSymbol(QString::fromUtf8(seed.symbol));
            security->setCurrency(dollar_);
            addSecurity(library_, security);
            QList<ZVQuote*> quotes;
            QHash<QDate, qint64> prices;
            qint64 price = seed.firstPriceCents;
            for (QDate day = first; day <= last; day = day.addDays(1)) {
                // Only weekdays have quotes, the same days that weekdaysBetween counts for
                // countsForScale.
                if (day.dayOfWeek() > 5)
                    continue;
                // A walk of at most two percent a day, slightly upwards.
                price = std::max<qint64>(100, price + price * between(-200, 215) / 10000);
                auto* quote = make<ZVQuote>();
                quote->setDate(dayOf(day));
                quote->setValue(money(price));
                quotes.append(quote);
                // Kept beside the quotes in plain cents, so that the trades can be computed at
                // exactly the quoted prices.
                prices.insert(day, price);
            }
            security->addQuotes(quotes);
            securities_.append({security, prices});
        }
    }

    qint64 priceOn(const QHash<QDate, qint64>& prices, QDate day) const
    {
        // The last quote on or before the day (none is older than the first day).
        while (!prices.contains(day) && day > firstDay().date())
            day = day.addDays(-1);
        return prices.value(day);
    }

    // Books one trade in the brokerage account. It does not go through transaction(), as it has a
    // single uncategorised split and never belongs to the checking statement, so it has to add to
    // rows_ and balances_ itself.
    void investment(const ZVInvestmentTransactionType* type, ZVSecurity* security, const QDate& date, qint64 shares,
                    qint64 priceCents)
    {
        constexpr qint64 CommissionCents = 495;
        const bool buying = type == ZVInvestmentTransactionType::buyTransaction();
        // The commission costs money in both directions. Four shares at 42.50 cost 17000 + 495 =
        // 17495 cents when bought and bring 17000 - 495 = 16505 when sold.
        const qint64 cents = buying ? -(shares * priceCents + CommissionCents) : shares * priceCents - CommissionCents;
        auto* made = make<ZVTransaction>();
        made->setDate(dayOf(date));
        made->setName(QStringLiteral("%1 %2").arg(buying ? QStringLiteral("Buy") : QStringLiteral("Sell"),
                                                   security->symbol()));
        investment_->addTransactions({made});
        rows_.append(made);
        made->addSplit(nextIdentifier())->setAmount(money(cents));
        if (ZVInvestmentTransactionInfo* info = made->investmentTransactionInfo()) {
            info->setType(type);
            info->setSecurity(security);
            info->setShares(whole(shares));
            info->setCommission(money(buying ? -CommissionCents : CommissionCents));
        }
        balances_[investment_] += cents;
    }

    // A purchase of each security every quarter; two sales of part of the holding.
    void makeInvestments()
    {
        const QDate first = firstDay().date();
        for (qsizetype s = 0; s < securities_.size(); ++s) {
            const auto& [security, prices] = securities_[s];
            qint64 held = 0;
            for (int quarter = 0; quarter < QuarterlyPurchasesPerSecurity; ++quarter) {
                // The 21st of the quarter's first month, two days later for each further security,
                // so the trades of different securities do not share a day. The last purchase
                // falls on 2026-09-27.
                const QDate date = first.addMonths(quarter * 3).addDays(20 + 2 * int(s));
                const qint64 shares = between(2, 6);
                investment(ZVInvestmentTransactionType::buyTransaction(), security, date, shares, priceOn(prices, date));
                held += shares;
            }
            for (int sale = 0; sale < SalesPerSecurity; ++sale) {
                const QDate date = first.addMonths(10 + sale * 9).addDays(5 + int(s));
                // A quarter of the holding after all eight purchases, although only four of them
                // come before the first sale. It works out because a purchase is 2 to 6 shares: at
                // worst 8 shares are held by then, the total is 8 + 24 = 32, and 8 are sold. A
                // wider range could sell more than is held.
                const qint64 shares = std::max<qint64>(1, held / 4);
                investment(ZVInvestmentTransactionType::sellTransaction(), security, date, shares, priceOn(prices, date));
                held -= shares;
            }
        }
    }

    // --- the statement ------------------------------------------------------------
    void makeStatement()
    {
        // The statement covers October 2026, the last full month before the final one. The
        // November rows stay outside it, which leaves the document with rows that are still open.
        auto* statement = make<ZVBankStatement>();
        statement->setDate(dayOf(statementLastDay()));
        statement->setName(QStringLiteral("Statement %1").arg(statementLastDay().toString(QStringLiteral("yyyy-MM"))));
        checking_->addStatements({statement});
        statement->setAccount(checking_);
        for (ZVTransaction* row : std::as_const(statementRows_))
            row->setStatement(statement);
        statement->setStartingBalance(money(checkingBeforeStatement_));
        // Start plus the listed rows gives the end, so the statement balances. Both sums come from
        // transaction(), which sorted the rows by the same two dates.
        statement->setEndingBalance(money(checkingBeforeStatement_ + statementCents_));
    }

    // --- schedules, budget, reports ----------------------------------------------------
    void schedule(ZVAccount* account, const QString& name, int day, qint64 cents, ZVCategory* category)
    {
        auto* made = make<ZVScheduledTransaction>();
        made->setName(name);
        // Counted from the day after the ledger ends, so day 3 becomes 2026-12-03. The first
        // occurrence of each schedule follows the rows already booked and repeats none of them.
        made->setDate(dayOf(lastDay().date().addDays(1).addDays(day - 1)));
        made->setFrequency(QBDuration::durationWithMonths(1));
        made->setAccount(account);
        ZVAbstractTransactionSplit* split = made->addSplit(nextIdentifier());
        split->setAmount(money(cents));
        split->setCategory(category);
        addSchedule(library_, made);
    }

    void makeSchedules()
    {
        schedule(checking_, QStringLiteral("Rent"), RentDay, RentCents, category(RentCategory));
        schedule(checking_, QStringLiteral("Salary"), SalaryDay, SalaryCents, category(SalaryCategory));
        for (const Subscription& subscription : Subscriptions)
            schedule(card_, QString::fromUtf8(subscription.name), subscription.day, subscription.cents,
                     category(SubscriptionsCategory));
    }

    void makeBudget()
    {
        auto* budget = make<ZVBudget>();
        addBudget(library_, budget);
        budget->setName(QStringLiteral("Household"));
        budget->setCurrency(euro_);
        budget->addAccounts({checking_, card_});
        QList<ZVBudgetItem*> items;
        for (const BudgetLine& line : BudgetLines) {
            auto* item = make<ZVBudgetItem>();
            // Each item starts with the ledger and lasts one month, so the amounts of BudgetLines
            // are monthly ones.
            item->setStartDate(firstDay());
            item->setDuration(QBDuration::durationWithMonths(1));
            item->setCategory(category(line.category));
            item->setIncome(line.income);
            item->setAmount(money(line.cents), false);
            items.append(item);
        }
        budget->addItems(items);
    }

    // The initial data brings the default reports; the household has one of each
    // type, named in English (defaults take the user's language).
    void makeReports()
    {
        const std::array<std::pair<const ZVReportType*, const char*>, 5> types{{
            {ZVReportType::splitsReport(), "Transactions"},
            {ZVReportType::comparativeReport(), "Comparison"},
            {ZVReportType::taxesReport(), "Taxes"},
            {ZVReportType::pieChart(), "Spending by category"},
            {ZVReportType::barChart(), "Month by month"},
        }};
        QHash<const ZVReportType*, ZVReport*> present;
        for (ZVReport* report : reportsOf(library_)) {
            // The first report of each type is the one that gets renamed. Further reports of a
            // type are kept as they are. Types are compared by pointer.
            if (!present.contains(report->type()))
                present.insert(report->type(), report);
        }
        for (const auto& [type, name] : types) {
            ZVReport* report = present.value(type);
            // A type without a report gets a default one. That may fail and return null, which is
            // why the pointer is tested again before the name is set.
            if (!report && (report = ZVReport::createDefaultReport(type, &manager_)))
                addReport(library_, report);
            if (report)
                report->setName(QString::fromUtf8(name));
        }
    }

    // --- invoicing ------------------------------------------------------------------------
    void makeInvoicing()
    {
        QList<ZVCompany*> companies = companiesOf(library_);
        // Companies the document already has are used first. With more than two of them, the rest
        // stay unchanged.
        while (companies.size() < 2) {
            auto* company = make<ZVCompany>();
            addCompany(library_, company);
            companies.append(company);
        }
        const std::array<const char*, 2> companyNames{"Morgan Consulting", "Morgan Photography"};
        for (int c = 0; c < 2; ++c) {
            companies[c]->setName(QString::fromUtf8(companyNames[c]));
            companies[c]->setCurrency(euro_);
            companies[c]->setAddress(QStringLiteral("%1 Rue des Lilas\n75011 Paris").arg(12 + c));
            companies[c]->setMail(QStringLiteral("hello%1@morgan.example").arg(c + 1));
        }
        auto* invoiceTemplate = make<ZVInvoiceTemplate>();
        addInvoiceTemplate(library_, invoiceTemplate);
        invoiceTemplate->setName(QStringLiteral("Standard"));
        QList<QBZVClient*> clients;
        for (qsizetype c = 0; c < qsizetype(ClientNames.size()); ++c) {
            auto* client = make<QBZVClient>();
            addClient(library_, client);
            client->setName(QString::fromUtf8(ClientNames[c]));
            client->setMail(QStringLiteral("billing@client%1.example").arg(c + 1));
            client->setAddress(QStringLiteral("%1 Main Street\nSpringfield").arg(10 + 7 * c));
            clients.append(client);
        }
        const Counts counts = countsForScale(data_.options_.scale);
        const QDate first = firstDay().date();
        for (int i = 0; i < counts.invoices; ++i) {
            auto* invoice = make<ZVInvoice>();
            addInvoice(library_, invoice);
            // Companies alternate and the ten clients take turns. Ten is even, so a given client
            // is always billed by the same company.
            invoice->setCompany(companies[i % 2]);
            invoice->setClient(clients[i % clients.size()]);
            invoice->setCurrency(euro_);
            // Invoices start 24 days apart and move by 0 to 9 days, so their dates always rise
            // along with their numbers. Up to 31 fit into the 730 days: the last could start on
            // day 720 and move to 729, which is the final day.
            const QDate date = first.addDays(i * 24 + int(below(10)));
            invoice->setDate(dayOf(date));
            invoice->setDueDate(dayOf(date.addDays(30)));
            // The running number is padded to four digits and does not start again with a new
            // year: the first invoice is 2024-0001.
            invoice->setNumber(QStringLiteral("%1-%2").arg(date.year()).arg(i + 1, 4, 10, QLatin1Char('0')));
            invoice->setTitle(QStringLiteral("Services %1").arg(date.toString(QStringLiteral("yyyy-MM"))));
            QList<ZVInvoiceItem*> items;
            const int itemCount = int(between(1, 4));
            for (int n = 0; n < itemCount; ++n) {
                auto* item = make<ZVInvoiceItem>();
                item->setTitle(QString::fromUtf8(InvoiceItemTitles[below(InvoiceItemTitles.size())]));
                item->setQuantity(whole(between(1, 8)));
                // 50 to 120 steps of 5.00, so a unit costs between 250.00 and 600.00.
                item->setAmount(money(between(50, 120) * 500));
                item->setTaxesName(QStringLiteral("VAT"));
                item->setTaxesRate(QBDecimal::fromString(u"0.2"));
                items.append(item);
            }
            invoice->addItems(items);
        }
    }

    ZVHouseholdData& data_;
    ZVDatabaseManager& manager_;
    ZVLibrary* library_;
    // All identifiers that nextIdentifier has handed out, including those given to renamed
    // objects.
    QSet<QString> given_;
    // From the random identifier an object was made with to the one that replaced it.
    QHash<QString, QString> renamed_;
    qsizetype settled_ = 0;

    ZVCurrency* euro_ = nullptr;
    ZVCurrency* dollar_ = nullptr;
    ZVAccount* checking_ = nullptr;
    ZVAccount* savings_ = nullptr;
    ZVAccount* card_ = nullptr;
    ZVAccount* investment_ = nullptr;
    QList<std::pair<ZVCategory*, QList<ZVCategory*>>> trees_;
    QList<std::pair<ZVSecurity*, QHash<QDate, qint64>>> securities_;

    // Running balance of each account in cents of its own currency. An account without rows reads
    // as 0.
    QHash<const ZVAccount*, qint64> balances_;
    // The card's balance right after its last payment. The difference to the current balance is
    // what has been spent since.
    qint64 cardSettled_ = 0;
    qint64 checkingBeforeStatement_ = 0;
    qint64 statementCents_ = 0;
    QList<ZVTransaction*> rows_;
    QList<ZVTransaction*> statementRows_;
};

ZVHouseholdData::ZVHouseholdData(const Options& options)
    : options_(options)
    , values_(options.seed)
    , identifiers_(options.seed ^ 0x9E3779B97F4A7C15ULL)
{
    // A scale of zero or less counts as 1, as it does in countsForScale, so the announced counts
    // and the filled document agree.
    options_.scale = std::max(1, options_.scale);
}

ZVHouseholdData::~ZVHouseholdData() = default;

ZVHouseholdData::Counts ZVHouseholdData::countsForScale(int scale)
{
    Counts counts;
    // Only the transactions grow with the scale. The quotes depend on the calendar, and the other
    // counts keep the values they start with.
    counts.transactions = TransactionsPerScale * std::max(1, scale);
    counts.quotesPerSecurity = weekdaysBetween(firstDay().date(), lastDay().date());
    return counts;
}

QDateTime ZVHouseholdData::firstDay()
{
    // 24 months back from 2026-11-30 is 2024-11-30, and the day after is 2024-12-01. Together with
    // a last day at a month's end this gives 24 whole months, on which the count of fixed rows
    // rests.
    return dayOf(lastDay().date().addMonths(-Months).addDays(1));
}

QDateTime ZVHouseholdData::lastDay()
{
    // A fixed day rather than today, so the same options give the same dates whenever the program
    // runs. The other dates are worked out from this one.
    return dayOf(QDate(2026, 11, 30));
}

QDateTime ZVHouseholdData::generationInstant()
{
    // The evening of the last day: later than every booked row and earlier than the first
    // scheduled one.
    return QDateTime(QDate(2026, 11, 30), QTime(18, 0), Qt::UTC);
}

void ZVHouseholdData::fill(ZVDatabaseManager& manager)
{
    QBScopedClock clock(generationInstant());
    manager.disableUndoRegistration();
    // Deletions the document knew about before the filling; these have to stay.
    const QHash<QString, QDateTime> tombstones = manager.deletedIDs();
    // The Filling and its sums last for this call only, but both engines belong to this object. A
    // second fill() goes on where the first stopped and gives different values.
    Filling(*this, manager).run();
    // Objects made and replaced while filling (an account's first info) were never
    // saved: no copy of the document needs to hear of their deletion.
    for (const QString& ID : manager.deletedIDs().keys()) {
        if (!tombstones.contains(ID))
            manager.removeDeletedID(ID);
    }
    manager.enableUndoRegistration();
}

std::unique_ptr<ZVDatabaseManager> ZVHouseholdData::create(const QString& path, const Options& options,
                                                           QBDatabaseManagerDocument* document, QBError* error)
{
    QBScopedClock clock(generationInstant());
    // Made beside the target and renamed over it once saved: a failure leaves any older file.
    const QFileInfo target(path);
    const QString partial = target.absoluteDir().filePath(QStringLiteral(".%1.part").arg(target.fileName()));
    // A partial file left by an interrupted run would otherwise be opened and filled a second
    // time.
    QFile::remove(partial);
    QBError failure;
    {
        auto manager = QBDatabaseManager::open<ZVDatabaseManager>(QUrl::fromLocalFile(partial), nullptr, false, false, &failure);
        bool saved = false;
        if (manager) {
            ZVHouseholdData(options).fill(*manager);
            saved = manager->saveChanges(manager->computeChanges(), &failure);
        }
        // Lets go of the document before its file is removed or renamed. The failed case comes
        // through here too, and reset() does nothing when the opening gave no manager.
        manager.reset();
        if (!saved) {
            QFile::remove(partial);
            if (error)
                *error = failure;
            return nullptr;
        }
    }
    // QFile::rename does not overwrite an existing file, so the old document has to go first. It
    // is touched only now, with the new one completely saved.
    QFile::remove(target.absoluteFilePath());
    if (!QFile::rename(partial, target.absoluteFilePath())) {
        QFile::remove(partial);
        if (error)
            *error = QBError(QStringLiteral("ZVHouseholdData"), 1,
                             QStringLiteral("Cannot write the document at %1").arg(target.absoluteFilePath()));
        return nullptr;
    }
    // The caller gets a manager that has read the saved file, not the one that filled it, and so
    // works with what was really stored.
    auto opened = QBDatabaseManager::open<ZVDatabaseManager>(QUrl::fromLocalFile(target.absoluteFilePath()), document,
                                                             false, false, &failure);
    if (!opened && error)
        *error = failure;
    return opened;
}

bool ZVHouseholdData::write(const QString& path, const Options& options, QBError* error)
{
    // The opened manager is destroyed at the end of this statement, so nothing holds the file once
    // this returns. True means that the document was written and could also be opened again.
    return create(path, options, nullptr, error) != nullptr;
}
