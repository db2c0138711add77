/*
 * Checks the values that are worked out from stored V5 records: amounts and tax rates, owner
 * shares, occurrence identifiers, normalised fields and archived constants. Most tests build a few
 * linked records with the shared builder, call the function under test and compare the result as
 * text. Several reuse one record and change its stored values between checks, so their statements
 * depend on order. The last test needs no records and sends values through the transformer and
 * back.
 */
#include "legacy/tests/ZV5StoreBuilder.h"

#include "legacy/ZV5DerivedIdentifiers.h"
#include "legacy/ZV5FetchNormalization.h"
#include "legacy/ZV5OccurrenceIdentifiers.h"

#include "ZVTestEnvironment.h"

#include <QTimeZone>

using ZVTestEnvironment::ScopedTimeZone;

namespace {

// Keeps a missing value apart from a zero one: an empty optional reads "none", while a stored zero
// reads "0".
QString text(const std::optional<QBDecimal>& value) { return value ? value->toString() : QStringLiteral("none"); }

} // namespace

class ZV5DerivedValuesTests : public ::testing::Test {
protected:
    // The currency is reached through the account, and its two fraction digits are what the
    // rounding to 10.01 further down relies on. The transaction starts without date, amount or
    // splits, so each test sets just what it needs.
    ZV5ManagedObject* transactionInEuros()
    {
        ZV5ManagedObject* euro = builder.insert(QStringLiteral("Currency"), QStringLiteral("EUR"));
        euro->setValue(QStringLiteral("fractionDigits"), 2);
        ZV5ManagedObject* account = builder.insert(QStringLiteral("Account"), QStringLiteral("ACC"));
        account->setObject(QStringLiteral("currency"), euro);
        ZV5ManagedObject* transaction = builder.insert(QStringLiteral("Transaction"), QStringLiteral("T"));
        transaction->setObject(QStringLiteral("account"), account);
        return transaction;
    }

    // Comes before the builder so that it outlives it. The normalisation test also depends on it,
    // as it expects UTC as the resulting zone name.
    ScopedTimeZone zone{QByteArray("UTC")};
    ZV5StoreBuilder builder;
};

TEST_F(ZV5DerivedValuesTests, amountsDeriveFromWhatIsStored)
{
    // In the first three fields nullptr means that nothing is stored; in the expected ones "none"
    // means that nothing can be derived.
    struct Case {
        const char* amount;
        const char* withoutTaxes;
        const char* rate;
        const char* expectedAmount;
        const char* expectedWithoutTaxes;
        const char* expectedRate;
    };
    // The rate is a fraction of the amount without taxes: 100 × 1.2 = 120, back again 120 / 1.2 =
    // 100, and 110 / 100 - 1 = 0.1. With a zero base no rate can be worked out, hence "none" in
    // the last case. With nothing stored the amount still comes out as 0, while the other two stay
    // absent.
    const QList<Case> cases = {
        {nullptr, "100", "0.2", "120", "100", "0.2"},
        {nullptr, "100", nullptr, "100", "100", "0"},
        {nullptr, nullptr, nullptr, "0", "none", "none"},
        {"120", nullptr, "0.2", "120", "100", "0.2"},
        {"110", "100", nullptr, "110", "100", "0.1"},
        {"110", "0", nullptr, "110", "0", "none"},
    };
    ZV5ManagedObject* transaction = transactionInEuros();
    for (const Case& test : cases) {
        SCOPED_TRACE(std::string(test.expectedAmount) + "/" + test.expectedWithoutTaxes + "/" + test.expectedRate);
        // All three keys are written on each pass, with an invalid QVariant for nullptr, or values
        // from the previous case would remain on the shared transaction. The first entry spells
        // out std::pair so that the braced entries after it can take its type.
        for (const auto& [key, value] : {std::pair{"amount", test.amount}, {"amountWithoutTaxes", test.withoutTaxes}, {"taxesRate", test.rate}})
            transaction->setValue(QString::fromLatin1(key), value ? ZV5StoreBuilder::decimal(value) : QVariant());
        EXPECT_EQ(ZV5DerivedValues::amount(*transaction).toString(), QString::fromLatin1(test.expectedAmount));
        EXPECT_EQ(text(ZV5DerivedValues::amountWithoutTaxes(*transaction)), QString::fromLatin1(test.expectedWithoutTaxes));
        EXPECT_EQ(text(ZV5DerivedValues::taxesRate(*transaction)), QString::fromLatin1(test.expectedRate));
    }
}

TEST_F(ZV5DerivedValuesTests, splitOwnersDeriveTheirRatioAndAmount)
{
    ZV5ManagedObject* transaction = transactionInEuros();
    ZV5ManagedObject* split = builder.insert(QStringLiteral("TransactionSplit"));
    transaction->addObject(QStringLiteral("splits"), split);
    ZV5ManagedObject* owner = builder.insert(QStringLiteral("TransactionSplitOwner"));
    split->addObject(QStringLiteral("owners"), owner);
    // No amount has been set on the split yet, so there is nothing to divide by.
    EXPECT_EQ(text(ZV5DerivedValues::ownerRatio(*owner)), QStringLiteral("none")); // split of zero
    split->setValue(QStringLiteral("amount"), ZV5StoreBuilder::decimal("50"));
    // An owner with neither amount nor ratio counts as owning the whole split.
    EXPECT_EQ(text(ZV5DerivedValues::ownerRatio(*owner)), QStringLiteral("1"));
    owner->setValue(QStringLiteral("amount"), ZV5StoreBuilder::decimal("20"));
    // The stored amount now decides: 20 / 50 = 0.4.
    EXPECT_EQ(text(ZV5DerivedValues::ownerRatio(*owner)), QStringLiteral("0.4"));
    // The amount is cleared first so that the next result has to come from the ratio: 50 × 0.333 =
    // 16.65.
    owner->setValue(QStringLiteral("amount"), QVariant());
    owner->setValue(QStringLiteral("ratio"), ZV5StoreBuilder::decimal("0.333"));
    EXPECT_EQ(text(ZV5DerivedValues::ownerAmount(*owner)), QStringLiteral("16.65"));
}

TEST_F(ZV5DerivedValuesTests, renamingAScheduleRenamesItsOccurrencesAndGeneratedSplits)
{
    ZV5ManagedObject* schedule = builder.insert(QStringLiteral("ScheduledTransaction"), QStringLiteral("S"));
    // The second monthly occurrence would fall in February, yet its identifier still carries
    // 20240131, because that part describes the schedule and not the occurrence's own day.
    schedule->setValue(QStringLiteral("date"), QDateTime(QDate(2024, 1, 31), QTime(0, 0), Qt::UTC));
    schedule->setValue(QStringLiteral("frequency"), ZV5StoreBuilder::monthly());
    ZV5ManagedObject* scheduledSplit = builder.insert(QStringLiteral("ScheduledTransactionSplit"));
    schedule->addObject(QStringLiteral("splits"), scheduledSplit);
    for (int n : {0, 1}) {
        ZV5ManagedObject* occurrence = builder.insert(QStringLiteral("Transaction"));
        occurrence->setValue(QStringLiteral("occurrence"), n);
        schedule->addObject(QStringLiteral("transactions"), occurrence);
        ZV5ManagedObject* generated = builder.insert(QStringLiteral("TransactionSplit"));
        occurrence->addObject(QStringLiteral("splits"), generated);
        // The generated split belongs to two owners: the occurrence it is part of and the
        // scheduled split whose identifier it builds on.
        scheduledSplit->addObject(QStringLiteral("splits"), generated);
    }
    // Read before the renaming, as this part depends on date and frequency and not on the
    // schedule's identifier.
    EXPECT_EQ(ZV5OccurrenceIdentifiers::configurationID(*schedule), QStringLiteral("20240131.2.1"));
    // Schedule and scheduled split are renamed by separate calls. Occurrences extend the first
    // name, as in NEW.20240131.2.1#0, and generated splits extend the second, as in
    // NEW/-.20240131.2.1#0.
    ZV5OccurrenceIdentifiers::setScheduledTransactionID(*schedule, QStringLiteral("NEW"));
    ZV5OccurrenceIdentifiers::setScheduledSplitID(*scheduledSplit, QStringLiteral("NEW/-"));
    QStringList IDs;
    for (const ZV5ManagedObject* occurrence : schedule->objects(QStringLiteral("transactions")))
        IDs << occurrence->ID() << occurrence->objects(QStringLiteral("splits")).first()->ID();
    EXPECT_EQ(IDs, QStringList({QStringLiteral("NEW.20240131.2.1#0"), QStringLiteral("NEW/-.20240131.2.1#0"),
                                QStringLiteral("NEW.20240131.2.1#1"), QStringLiteral("NEW/-.20240131.2.1#1")}));
}

TEST_F(ZV5DerivedValuesTests, readingNormalisesDatesAmountsAndTheOlderInvestmentForm)
{
    ZV5ManagedObject* transaction = transactionInEuros();
    // 23:30 wall-clock time in Paris, read where the calendar is in UTC.
    transaction->setValue(QStringLiteral("date"), QDateTime(QDate(2021, 6, 10), QTime(21, 30), Qt::UTC));
    transaction->setValue(QStringLiteral("timeZoneName"), QStringLiteral("Europe/Paris"));
    transaction->setValue(QStringLiteral("amount"), ZV5StoreBuilder::decimal("0"));
    ZV5ManagedObject* split = builder.insert(QStringLiteral("TransactionSplit"));
    // One digit more than the euro's two, so reading has to round it, and the half goes up to
    // 10.01.
    split->setValue(QStringLiteral("amount"), ZV5StoreBuilder::decimal("10.005"));
    transaction->addObject(QStringLiteral("splits"), split);
    ZV5ManagedObject* info = builder.insert(QStringLiteral("InvestmentTransactionInfo"));
    // The older form stores a move with separate incoming and outgoing shares. Reading turns it
    // into a single net figure, 10 - 4 = 6, and the type becomes AddTransaction.
    info->setValue(QStringLiteral("type"), QVariant::fromValue(ZV5Constant{QStringLiteral("ZVInvestmentTransactionType"), QStringLiteral("MoveTransaction"), 7}));
    info->setValue(QStringLiteral("sharesIn"), ZV5StoreBuilder::decimal("10"));
    info->setValue(QStringLiteral("sharesOut"), ZV5StoreBuilder::decimal("4"));
    transaction->setObject(QStringLiteral("investmentTransactionInfo"), info);

    ZV5FetchNormalization normalization(builder.context);
    for (ZV5ManagedObject* object : {transaction, split, info})
        normalization.normalize(*object);
    // The time of day is dropped and the calendar day, 10 June, is kept as midnight in the current
    // zone. The zone name has to change along with it, since midnight UTC would read as 02:00 in
    // Paris.
    EXPECT_EQ(transaction->date(QStringLiteral("date")), QDateTime(QDate(2021, 6, 10), QTime(0, 0), Qt::UTC));
    EXPECT_EQ(transaction->text(QStringLiteral("timeZoneName")), QStringLiteral("UTC"));
    EXPECT_EQ(text(split->decimal(QStringLiteral("amount"))), QStringLiteral("10.01"));
    EXPECT_EQ(info->value(QStringLiteral("type")).value<ZV5Constant>().name, QStringLiteral("AddTransaction"));
    EXPECT_EQ(text(info->decimal(QStringLiteral("shares"))), QStringLiteral("6"));
    // Both older fields must be gone once shares holds the net figure, so that the record has one
    // form only.
    EXPECT_FALSE(info->hasValue(QStringLiteral("sharesIn")));
    EXPECT_FALSE(info->hasValue(QStringLiteral("sharesOut")));
}

TEST_F(ZV5DerivedValuesTests, constantsAndDurationsArchiveAsTheirV5Classes)
{
    struct Case {
        QVariant value;
        ZV5ArchivedKind kind;
        QVariant expected;
    };
    auto status = [](const char* name, qint64 value) {
        return QVariant::fromValue(ZV5Constant{QStringLiteral("ZVTransactionStatus"), QString::fromLatin1(name), value});
    };
    // Cleared, the duration and the map come back as they went in. Imported (5) comes back as
    // Created (1), and Computed (9) as Planned (0).
    const QList<Case> cases = {
        {status("ClearedStatus", 2), ZV5ArchivedKind::TransactionStatus, status("ClearedStatus", 2)},
        {status("ImportedStatus", 5), ZV5ArchivedKind::TransactionStatus, status("CreatedStatus", 1)},
        {status("ComputedStatus", 9), ZV5ArchivedKind::TransactionStatus, status("PlannedStatus", 0)},
        {ZV5StoreBuilder::monthly(), ZV5ArchivedKind::Duration, ZV5StoreBuilder::monthly()},
        // A class the attribute does not admit decodes as nothing.
        {status("ClearedStatus", 2), ZV5ArchivedKind::ReportType, QVariant()},
        {QVariantMap{{QStringLiteral("a"), 1}}, ZV5ArchivedKind::Values, QVariantMap{{QStringLiteral("a"), 1}}},
    };
    for (const Case& test : cases) {
        // Encoding sees only the value; the kind is given to the decoding step, which uses it to
        // decide what it accepts.
        const QByteArray data = ZV5ValueTransformer::transformedValue(test.value);
        const QVariant decoded = ZV5ValueTransformer::reverseTransformedValue(data, test.kind);
        // The expected value's type picks the comparison. If decoding gave another type, value()
        // would return a default-constructed object, which differs from the expected one. The map
        // and the invalid QVariant are compared as whole variants.
        if (test.expected.typeId() == qMetaTypeId<ZV5Constant>())
            EXPECT_EQ(decoded.value<ZV5Constant>(), test.expected.value<ZV5Constant>());
        else if (test.expected.typeId() == qMetaTypeId<QBDuration>())
            EXPECT_EQ(decoded.value<QBDuration>(), test.expected.value<QBDuration>());
        else
            EXPECT_EQ(decoded, test.expected);
    }
}
