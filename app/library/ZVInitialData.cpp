/*
 * Fills a document in two stages. addInitialData creates the currency, the categories, a person
 * and a first account; addSampleData then adds dated transactions, monthly schedules and a savings
 * account. The second stage finds the results of the first in the library, by position and by
 * localized category name, so it has to run after it. Both stages call the registered
 * contributions at fixed points and hand them a context with the objects made so far.
 */
#include "library/ZVInitialData.h"

#include <QFile>
#include <QHash>
#include <QLocale>

#include <pwd.h>
#include <unistd.h>

#include <vector>

#include "accounts/ZVAccount.h"
#include "accounts/ZVAccountType.h"
#include "accounts/ZVCategory.h"
#include "accounts/ZVCurrency.h"
#include "accounts/ZVPerson.h"
#include "foundation/QBCSVReader.h"
#include "foundation/QBClock.h"
#include "foundation/QBDateExtensions.h"
#include "foundation/QBNumberFormatter.h"
#include "library/ZVApplicationResources.h"
#include "library/ZVDatabaseManager.h"
#include "library/ZVInitialDataContribution.h"
#include "library/ZVLibrary.h"
#include "library/ZVModelSupport.h"
#include "platform/QBLocalizedString.h"
#include "store/QBStoredClass.h"
#include "transactions/ZVScheduledTransaction.h"
#include "transactions/ZVScheduledTransactionSplit.h"
#include "transactions/ZVTransaction.h"
#include "transactions/ZVTransactionSplit.h"
#include "transactions/ZVTransactionStatus.h"

namespace {

// The sample file is ours and small; anything larger is not it.
constexpr qint64 MaximumSampleFileSize = 1024 * 1024;

// A missing translation gives the key itself.
QString localized(const QString& key)
{
    return QBLocalizedString(key);
}

// Each failure is logged and gives an empty text, which addSampleData treats as a file without
// rows, so the rest of the sample data is still added.
QString readSampleFile(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        qCWarning(lcZVModel) << "Cannot read the sample transactions" << path << file.errorString();
        return {};
    }
    // The size is checked before reading, so an oversized file is not loaded into memory. A file
    // of exactly 1048576 bytes is still accepted.
    if (file.size() > MaximumSampleFileSize) {
        qCWarning(lcZVModel) << "The sample transactions file is too large:" << path;
        return {};
    }
    return QString::fromUtf8(file.readAll());
}

// Text that is no number counts as zero, so a bad amount does not drop its row. For example, "-50"
// with a multiplier of 10 gives -500.
QBDecimal sampleAmount(const QString& text, const QBDecimal& multiplier)
{
    bool ok = false;
    const QBDecimal amount = QBDecimal::fromString(text.trimmed(), &ok);
    return ok && !amount.isNaN() ? amount * multiplier : QBDecimal::zero();
}

void addSampleTransaction(ZVDatabaseManager& manager, ZVAccount* account, const QVariantMap& row,
                          const QHash<QString, ZVCategory*>& categories, const QBDecimal& multiplier,
                          const QDateTime& start, const QDateTime& currentMonth)
{
    auto* transaction = QBDatabaseObject::create<ZVTransaction>(&manager);
    // The row's date is an offset from the start: with a start of 1 March, 1 month and 14 days
    // give 15 April. An empty or unreadable field counts as 0.
    const QDateTime date = QB::dateByAddingYears(start, 0, row.value(QStringLiteral("months")).toInt(),
                                                 row.value(QStringLiteral("days")).toInt());
    transaction->setDate(date);
    // Name, type and category are translation keys in the file, while payee and number are taken
    // as they stand.
    transaction->setName(localized(row.value(QStringLiteral("name")).toString()));
    transaction->setPayee(row.value(QStringLiteral("payee")).toString());
    transaction->setType(localized(row.value(QStringLiteral("type")).toString()));
    transaction->setNumber(row.value(QStringLiteral("number")).toString());
    // The amount and the category live in the one split while the amount
    // rules of the transactions are not modelled.
    auto* split = QBDatabaseObject::create<ZVTransactionSplit>(&manager);
    split->setRawAmount(sampleAmount(row.value(QStringLiteral("amount")).toString(), multiplier));
    // The map is keyed by the localized names that the categories were created with, so the file's
    // key is translated first. A name that is not found gives null, and the split has no category.
    split->setCategory(categories.value(localized(row.value(QStringLiteral("category")).toString())));
    transaction->addSplits({split});
    // The comparison is strict: a row dated on the first day of the current month does not become
    // cleared.
    if (date < currentMonth)
        transaction->setStatus(ZVTransactionStatus::clearedStatus());
    if (account)
        account->addTransactions({transaction});
}

// A monthly schedule on the account: its occurrences before the current
// month are generated cleared, the others planned.
void addSampleSchedule(ZVDatabaseManager& manager, ZVAccount* account, const QVariantMap& row,
                       const QHash<QString, ZVCategory*>& categories, const QBDecimal& multiplier,
                       const QDateTime& start, const QDateTime& currentMonth)
{
    auto* schedule = QBDatabaseObject::create<ZVScheduledTransaction>(&manager);
    schedule->setDate(QB::dateByAddingYears(start, 0, row.value(QStringLiteral("months")).toInt(),
                                            row.value(QStringLiteral("days")).toInt()));
    schedule->setName(localized(row.value(QStringLiteral("name")).toString()));
    schedule->setPayee(row.value(QStringLiteral("payee")).toString());
    schedule->setType(localized(row.value(QStringLiteral("type")).toString()));
    schedule->setNumber(row.value(QStringLiteral("number")).toString());
    auto* split = QBDatabaseObject::create<ZVScheduledTransactionSplit>(&manager);
    split->setRawAmount(sampleAmount(row.value(QStringLiteral("amount")).toString(), multiplier));
    split->setCategory(categories.value(localized(row.value(QStringLiteral("category")).toString())));
    schedule->addSplits({split});
    schedule->setAccount(account);
    schedule->setFrequency(QBDuration::durationWithMonths(1));
    // Generating comes after the date, the split, the account and the frequency are set, so that
    // the occurrences are made from a complete schedule.
    schedule->createTransactions();
    // Occurrences are compared by their number in the schedule and not by date, so the start of
    // the month is turned into such a number first.
    const qint64 firstOfThisMonth = schedule->occurrence(currentMonth, true);
    // The loop walks a copy of the list, so a change to the schedule's transactions while a status
    // is set cannot invalidate the iteration.
    for (ZVTransaction* occurrence : QList<ZVTransaction*>(schedule->transactions().cbegin(), schedule->transactions().cend())) {
        if (occurrence->occurrence() < firstOfThisMonth)
            occurrence->setStatus(ZVTransactionStatus::clearedStatus());
    }
    if (ZVLibrary* library = manager.library())
        library->addScheduledTransactions({schedule});
}

} // namespace

const QList<ZVInitialData::CategorySeed>& ZVInitialData::initialCategories()
{
    // The list is built on the first call and lives until the program ends, so the returned
    // reference stays valid. The names are translation keys, and addInitialData translates them
    // when it creates the categories.
    static const QList<CategorySeed> seeds{
        {"Wage", QColor::fromRgbF(0.52f, 1.0f, 0.04f, 1.0f)},   {"Rent", QColor::fromRgbF(1.0f, 0.42f, 0.32f, 1.0f)},
        {"Food", QColor::fromRgbF(1.0f, 0.4f, 0.75f, 1.0f)},    {"Health", QColor::fromRgbF(0.0f, 0.75f, 0.15f, 1.0f)},
        {"Car", QColor::fromRgbF(0.68f, 0.47f, 1.0f, 1.0f)},    {"Holiday", QColor::fromRgbF(0.4f, 1.0f, 1.0f, 1.0f)},
        {"Other", QColor::fromRgbF(1.0f, 0.7f, 0.3f, 1.0f)},
    };
    return seeds;
}

const QList<int>& ZVInitialData::sampleBudgetAmounts()
{
    // There are as many amounts as category seeds. Read in the same order, 1500 stands beside
    // Wage, -500 beside Rent and 0 beside Other, so a change to one list has to be matched in the
    // other.
    static const QList<int> amounts{1500, -500, -600, -100, -200, -50, 0};
    return amounts;
}

ZVInitialData::CurrencyFormat ZVInitialData::localeCurrency()
{
    const QLocale locale;
    CurrencyFormat format;
    format.code = locale.currencySymbol(QLocale::CurrencyIsoCode);
    // A locale without a territory, such as the C locale, has no currency code; the sample
    // currency with two decimals takes its place, so the result always has a usable code.
    if (format.code.isEmpty()) {
        format.code = SampleCurrencyCode;
        format.symbol = SampleCurrencySymbol;
        format.fractionDigits = 2;
        return format;
    }
    format.symbol = locale.currencySymbol(QLocale::CurrencySymbol);
    if (format.symbol.isEmpty())
        format.symbol = format.code;
    // QLocale does not tell how many decimals a currency has, so a formatter in currency style for
    // the same locale is asked.
    QBNumberFormatter formatter;
    formatter.setLocale(locale);
    formatter.setNumberStyle(QBNumberFormatter::CurrencyStyle);
    format.fractionDigits = std::int16_t(formatter.maximumFractionDigits());
    return format;
}

QString ZVInitialData::userFullName()
{
    long size = sysconf(_SC_GETPW_R_SIZE_MAX);
    // sysconf answers -1 when the system sets no fixed size, so a buffer of 16384 bytes is used
    // then.
    if (size <= 0)
        size = 16384;
    // getpwuid_r stores the strings of the entry in this buffer, so it must outlive every use of
    // the entry's pointers.
    std::vector<char> buffer(size_t(size), '\0');
    passwd entry{};
    passwd* found = nullptr;
    // A return value of 0 with a null result means that the user has no entry, which is why both
    // are tested. The caller then leaves the person's name unset.
    if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found) != 0 || !found || !found->pw_gecos)
        return {};
    // GECOS: full name, office, phones, ... separated by commas.
    return QString::fromLocal8Bit(found->pw_gecos).section(u',', 0, 0).trimmed();
}

// The factor is looked up like a translation, so each language can scale the sample amounts to its
// own currency.
QBDecimal ZVInitialData::sampleAmountsMultiplier()
{
    return multiplierFromText(QBLocalizedString(QStringLiteral("SampleAmountsMultiplier")));
}

// Falls back to 1, which leaves the amounts unchanged, when the text is no number: "10" multiplies
// by ten, "abc" by one.
QBDecimal ZVInitialData::multiplierFromText(const QString& given)
{
    // Without a translation the key itself comes back, which is no number either.
    const QString text = given.trimmed();
    bool ok = false;
    const QBDecimal multiplier = QBDecimal::fromString(text, &ok);
    if (!ok || multiplier.isNaN()) {
        qCWarning(lcZVModel) << "No usable sample amounts multiplier" << text << "; the sample keeps its amounts";
        return QBDecimal::one();
    }
    return multiplier;
}

// The first character other than a space or a zero decides. " yes" and "007" count as yes; "no",
// "-1", "00" and an empty field count as no.
bool ZVInitialData::isYes(const QString& field)
{
    for (const QChar c : field) {
        if (c == u' ' || c == u'0')
            continue;
        return c == u'Y' || c == u'y' || c == u'T' || c == u't' || (c >= u'1' && c <= u'9');
    }
    return false;
}

void ZVInitialData::addInitialData(ZVDatabaseManager& manager)
{
    ZVLibrary* library = manager.library();
    if (!library)
        return;

    const CurrencyFormat format = localeCurrency();
    auto* currency = QBDatabaseObject::create<ZVCurrency>(&manager);
    currency->setCode(format.code);
    currency->setSymbol(format.symbol);
    currency->setFractionDigits(format.fractionDigits);
    library->addCurrencies({currency});
    using Point = ZVInitialDataContribution::Point;
    // One context serves the three points of this stage. Account, multiplier and start are still
    // empty in it, so contributions at these points cannot rely on them.
    ZVInitialDataContribution::Context context{manager, *library, currency, nullptr, {}, {}};
    ZVInitialDataContribution::run(Point::FirstCurrency, context);

    for (const CategorySeed& seed : initialCategories()) {
        auto* category = QBDatabaseObject::create<ZVCategory>(&manager);
        // The translated name is what gets stored, and addSampleData later looks categories up by
        // translating the same keys. Under another language the sample splits would not find them.
        category->setName(localized(QString::fromLatin1(seed.nameKey)));
        category->setColor(seed.color);
        library->addCategories({category});
    }

    ZVInitialDataContribution::run(Point::Categories, context);

    auto* person = QBDatabaseObject::create<ZVPerson>(&manager);
    if (const QString name = userFullName(); !name.isEmpty())
        person->setName(name);
    library->addAccounts({person});

    auto* account = QBDatabaseObject::create<ZVAccount>(&manager);
    // Position 0 puts the account ahead of the person added just before. The owners are set only
    // after both are in the library.
    library->insertAccounts({account}, {0});
    account->setDefaultOwners();

    ZVInitialDataContribution::run(Point::Accounts, context);
}

void ZVInitialData::addSampleData(ZVDatabaseManager& manager, const QString& sampleFile)
{
    ZVLibrary* library = manager.library();
    if (!library)
        return;

    // 1. The securities' currency.
    const CurrencyFormat format = localeCurrency();
    // When the locale already uses the sample currency, the one made by addInitialData is reused,
    // which avoids a second currency with the same code.
    ZVCurrency* securitiesCurrency = library->firstCurrency();
    if (format.code != SampleCurrencyCode) {
        securitiesCurrency = QBDatabaseObject::create<ZVCurrency>(&manager);
        securitiesCurrency->setCode(SampleCurrencyCode);
        securitiesCurrency->setSymbol(SampleCurrencySymbol);
        library->addCurrencies({securitiesCurrency});
    }

    // 2. The first account is named after its type.
    ZVAccount* firstAccount = nullptr;
    // The list can hold other kinds of accounts, such as the person. If the last cast fails too,
    // the pointer is null again, and the code below has to cope with having no first account.
    for (ZVAbstractAccount* node : library->accounts()) {
        if ((firstAccount = dynamic_cast<ZVAccount*>(node)))
            break;
    }
    if (firstAccount && firstAccount->type())
        firstAccount->setName(firstAccount->type()->description());

    // 3. and 4.
    QHash<QString, ZVCategory*> categories;
    // If two categories have the same name, the later one replaces the earlier in the map and
    // receives the sample splits.
    for (ZVCategory* category : library->categories())
        categories.insert(category->name(), category);
    const QBDecimal multiplier = sampleAmountsMultiplier();
    const QDateTime currentMonth = QB::startOfMonth(QBClock::now());
    // On 17 May the current month starts on 1 May and the sample on 1 March. Starting from the
    // first of a month keeps the row offsets independent of today's day.
    const QDateTime start = QB::dateByAddingYears(currentMonth, 0, -2, 0);

    // 5. Transactions and schedules.
    const QString text = readSampleFile(sampleFile.isEmpty() ? ZVSampleTransactionsResource : sampleFile);
    // The fields are separated by semicolons, and each row is read below as a map by column name.
    const QVariantList rows = text.isEmpty() ? QVariantList() : QB::CSVRowsWithSeparator(text, QStringLiteral(";"), true, false);
    for (const QVariant& value : rows) {
        const QVariantMap row = value.toMap();
        // A row without a "scheduler" value gives an empty text, which is not a yes, so it becomes
        // a single transaction.
        if (isYes(row.value(QStringLiteral("scheduler")).toString())) {
            addSampleSchedule(manager, firstAccount, row, categories, multiplier, start, currentMonth);
            continue;
        }
        addSampleTransaction(manager, firstAccount, row, categories, multiplier, start, currentMonth);
    }

    // 6. The features' sample records (the budget following the first account).
    ZVInitialDataContribution::Context context{manager, *library, securitiesCurrency, firstAccount, multiplier, start};
    // Unlike in addInitialData, the currency in this context is the one for securities, which can
    // differ from the library's first currency.
    ZVInitialDataContribution::run(ZVInitialDataContribution::Point::SampleTransactions, context);

    // 7. The savings account, between the first account and the person.
    auto* savings = QBDatabaseObject::create<ZVAccount>(&manager);
    savings->setType(ZVAccountType::savingsAccount());
    savings->setName(ZVAccountType::savingsAccount()->description());
    // Position 1 relies on the first account being at 0, where addInitialData inserted it.
    library->insertAccounts({savings}, {1});
    savings->setDefaultOwners();
    // The opening balance is scaled by the same multiplier as the rows, so it stays in proportion
    // to the sample transactions.
    savings->createInitialBalanceTransactionWithAmount(QBDecimal(SampleSavingsInitialBalance) * multiplier);

    // 8. The securities' part adds the sample securities in their currency.
    ZVInitialDataContribution::run(ZVInitialDataContribution::Point::SampleSecurities, context);
}
