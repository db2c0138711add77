/*
 * Reads QIF text into imported accounts whose transactions and splits hold raw strings under the
 * one-letter QIF codes. parseData decodes bytes and parseText takes text already decoded; both end
 * in read, which walks the sections in order. An Account section sets the account that the next
 * transaction section fills, and that link is dropped once the section is done. Dates get a full
 * year and are tested before transactionOfRecord copies the fields. The codes must agree with the
 * mappings set in awakeFromCreation.
 */
#include "import/readers/ZVQIFImportPlugin.h"

#include <QRegularExpression>
#include <QSet>

#include "accounts/ZVAccountType.h"
#include "foundation/QBClock.h"
#include "foundation/QBDateFormatter.h"
#include "foundation/QBStringEncoding.h"
#include "foundation/QBTextEncoding.h"
#include "import/readers/ZVQIFImportPluginAdditions.h"
#include "import/readers/ZVStatementLimits.h"
#include "import/session/ZVImportedAccount.h"
#include "import/session/ZVImportedTransaction.h"
#include "library/ZVModelSupport.h"
#include "platform/QBLocalizedString.h"
#include "store/QBStoredClassBuilder.h"
#include "transactions/ZVInvestmentTransactionType.h"
#include "transactions/ZVTransactionStatus.h"

QB_DEFINE_STORED_CLASS(ZVQIFImportPlugin, ZVImportPlugin, [](QBStoredClassBuilder<ZVQIFImportPlugin>& c) {
    c.flags(QBStoredClassFlag::Stored | QBStoredClassFlag::Archivable);
    c.creatable();
})

namespace {

// Entries must be lower case, because read lowers the section type before it looks here.
const QSet<QString> SkippedSections{QStringLiteral("cat"),      QStringLiteral("security"), QStringLiteral("prices"),
                                    QStringLiteral("class"),    QStringLiteral("memorized"),
                                    QStringLiteral("option:autoswitch"), QStringLiteral("clear:autoswitch")};
// Fields with these codes go to a split instead of the transaction. They are the same four that
// the splits mapping uses.
const QSet<QString> SplitCodes{QStringLiteral("S"), QStringLiteral("E"), QStringLiteral("$"), QStringLiteral("%")};

bool isSection(const QIFArray& section, QLatin1String type)
{
    return section.type().compare(type, Qt::CaseInsensitive) == 0;
}

// Uses the first record of the section. An empty section or one without N gives an unnamed
// account, which read later names after the transaction section's type. A T value other than
// "Invst" leaves the type unset.
std::shared_ptr<ZVImportedAccount> accountOfSection(const QIFArray& section)
{
    auto account = std::make_shared<ZVImportedAccount>();
    if (section.items().isEmpty())
        return account;
    for (const QIFField& field : section.items().first()) {
        if (field.name() == u"N")
            account->setName(field.value());
        else if (field.name() == u"T" && field.value().compare(QLatin1String("Invst"), Qt::CaseInsensitive) == 0)
            account->setType(ZVAccountType::investmentAccount());
    }
    return account;
}

// Splits are told apart by their codes: S opens one, and so does a $ when the current split
// already has an amount. The fields S Food, $10, $5 give one split with Food and 10 and a second
// with just 5. An E, $ or % ahead of the first S has no split to join and is left out.
std::shared_ptr<ZVImportedTransaction> transactionOfRecord(const QIFRecord& record, bool investment)
{
    auto transaction = std::make_shared<ZVImportedTransaction>();
    ZVImportedValues* split = nullptr;
    for (const QIFField& field : record) {
        if (SplitCodes.contains(field.name())) {
            QList<ZVImportedValues>& splits = transaction->splits();
            if (field.name() == u"S" || (field.name() == u"$" && split && split->contains(field.name()))) {
                splits.append(ZVImportedValues());
                // Appending may move the list's storage, so the pointer is taken anew after each
                // append.
                split = &splits.last();
            }
            if (split)
                split->insert(field.name(), field.value());
            continue;
        }
        // N is a cheque number in a bank record but the action, such as "Buy", in an investment
        // one. The separate key keeps actions out of the number field and lets each be mapped by
        // itself.
        const QString key = investment && field.name() == u"N" ? QStringLiteral("Invst:N") : field.name();
        transaction->values().insert(key, field.value());
    }
    // The emptiness test protects first(), which needs at least one field.
    if (transaction->values().droppedFields() > 0 && !record.isEmpty())
        transaction->values().logDroppedFields(QStringLiteral("QIF transaction on line %1").arg(record.first().line()));
    return transaction;
}

} // namespace

void ZVQIFImportPlugin::awakeFromCreation()
{
    ZVImportPlugin::awakeFromCreation();
    // Defaults of a new object: nothing to undo.
    LoadingScope defaults(this);
    setShowMapping(false);
    // "Invst:N" is the key transactionOfRecord makes up for investment records; the other values
    // are codes as the file writes them.
    setTransactionsMapping({
        {QStringLiteral("date"), QStringLiteral("D")},
        {QStringLiteral("name"), QStringLiteral("P")},
        {QStringLiteral("comment"), QStringLiteral("M")},
        {QStringLiteral("amount"), QStringLiteral("T")},
        {QStringLiteral("status"), QStringLiteral("C")},
        {QStringLiteral("number"), QStringLiteral("N")},
        {QStringLiteral("category"), QStringLiteral("L")},
        {QStringLiteral("investmentTransactionInfo.type"), QStringLiteral("Invst:N")},
        {QStringLiteral("investmentTransactionInfo.security"), QStringLiteral("Y")},
        {QStringLiteral("investmentTransactionInfo.shares"), QStringLiteral("Q")},
        {QStringLiteral("investmentTransactionInfo.commission"), QStringLiteral("O")},
    });
    setSplitsMapping({
        {QStringLiteral("category"), QStringLiteral("S")},
        {QStringLiteral("comment"), QStringLiteral("E")},
        {QStringLiteral("amount"), QStringLiteral("$")},
        {QStringLiteral("ratio"), QStringLiteral("%")},
    });
    QVariantMap values;
    const QString status = ZVTransactionStatus::staticClassName();
    // The four marks lead to one status. Any other mark gets no entry here.
    for (const char* raw : {"*", "c", "X", "R"})
        values.insert(mappingKey(status, QLatin1String(raw)), QStringLiteral("ClearedStatus"));
    const QString type = ZVInvestmentTransactionType::staticClassName();
    // Several actions share a constant: "Buy" and "BuyX" both become BuyTransaction, so the
    // difference between them does not survive the mapping.
    const std::pair<const char*, const char*> actions[] = {
        {"Buy", "BuyTransaction"},         {"BuyX", "BuyTransaction"},       {"Sell", "SellTransaction"},
        {"SellX", "SellTransaction"},      {"ShrsIn", "AddTransaction"},     {"XIn", "AddTransaction"},
        {"ShrsOut", "RemoveTransaction"},  {"XOut", "RemoveTransaction"},    {"Div", "DividendTransaction"},
        {"MiscInc", "IncomeTransaction"},  {"MiscExp", "ExpenseTransaction"}};
    for (const auto& [raw, constant] : actions)
        values.insert(mappingKey(type, QLatin1String(raw)), QString(QLatin1String(constant)));
    // Status and action entries share this one map; the class name given to mappingKey tells them
    // apart.
    setMappedValues(values);
}

QStringList ZVQIFImportPlugin::MIMETypes() const
{
    return {QStringLiteral("text/qif"),           QStringLiteral("text/x-qif"),          QStringLiteral("application/qif"),
            QStringLiteral("application/x-qif"),  QStringLiteral("application/x-qw"),    QStringLiteral("application/quicken"),
            QStringLiteral("application/x-bank-data"), QStringLiteral("text/x-bank-data")};
}

// "A" is offered for name, comment and payee although no default mapping uses it. A key path not
// listed gives an empty list, not nullopt.
std::optional<QStringList> ZVQIFImportPlugin::possibleTransactionsFieldsForKeyPath(const QString& keyPath) const
{
    static const QHash<QString, QStringList> offered{
        {QStringLiteral("date"), {QStringLiteral("D")}},
        {QStringLiteral("valueDate"), {QStringLiteral("D")}},
        {QStringLiteral("name"), {QStringLiteral("P"), QStringLiteral("M"), QStringLiteral("A")}},
        {QStringLiteral("comment"), {QStringLiteral("P"), QStringLiteral("M"), QStringLiteral("A")}},
        {QStringLiteral("payee"), {QStringLiteral("P"), QStringLiteral("M"), QStringLiteral("A")}},
        {QStringLiteral("amount"), {QStringLiteral("T")}},
        {QStringLiteral("debit"), {QStringLiteral("T")}},
        {QStringLiteral("credit"), {QStringLiteral("T")}},
        {QStringLiteral("status"), {QStringLiteral("C")}},
        {QStringLiteral("number"), {QStringLiteral("N")}},
        {QStringLiteral("category"), {QStringLiteral("L")}},
        {QStringLiteral("investmentTransactionInfo.type"), {QStringLiteral("Invst:N")}},
        {QStringLiteral("investmentTransactionInfo.security"), {QStringLiteral("Y")}},
        {QStringLiteral("investmentTransactionInfo.shares"), {QStringLiteral("Q")}},
        {QStringLiteral("investmentTransactionInfo.commission"), {QStringLiteral("O")}},
    };
    return offered.value(keyPath);
}

// Amount, debit and credit all offer the same $ field, as a split has one signed amount.
std::optional<QStringList> ZVQIFImportPlugin::possibleSplitsFieldsForKeyPath(const QString& keyPath) const
{
    static const QHash<QString, QStringList> offered{
        {QStringLiteral("category"), {QStringLiteral("S")}}, {QStringLiteral("comment"), {QStringLiteral("E")}},
        {QStringLiteral("amount"), {QStringLiteral("$")}},   {QStringLiteral("debit"), {QStringLiteral("$")}},
        {QStringLiteral("credit"), {QStringLiteral("$")}},   {QStringLiteral("ratio"), {QStringLiteral("%")}},
    };
    return offered.value(keyPath);
}

namespace {

// "d/m/yyyy" in ASCII digits, one separator twice, a year without a leading
// zero and no spaces: the pattern below would give the text back unchanged.
bool isPlainFullDate(QStringView text)
{
    // Counts digits from a position up to a limit. A position at or past the end gives 0, so
    // callers need not check it first.
    const auto digitsAt = [&text](qsizetype at, qsizetype most) {
        qsizetype count = 0;
        while (at + count < text.size() && count < most && text[at + count] >= u'0' && text[at + count] <= u'9')
            ++count;
        return count;
    };
    // For "5/12/2023" day is 1, month 2 and second 4, and the size 9 equals 4 + 5, so the text
    // passes.
    const qsizetype day = digitsAt(0, 2);
    if (day == 0 || day >= text.size())
        return false;
    const QChar separator = text[day];
    if (separator != u'/' && separator != u'.' && separator != u'-')
        return false;
    const qsizetype month = digitsAt(day + 1, 2);
    const qsizetype second = day + 1 + month;
    if (month == 0 || second >= text.size() || text[second] != separator)
        return false;
    // A year such as "0023" is turned away because the slow path would write it as 23, so the text
    // would not come back unchanged.
    return text.size() == second + 5 && digitsAt(second + 1, 4) == 4 && text[second + 1] != u'0';
}

} // namespace

// Text that is no such date, or whose year length fits no rule, comes back untouched and is left
// for read to test. The first two numbers are not interpreted, so day-first and month-first dates
// are treated alike.
QString ZVQIFImportPlugin::dateWithFullYear(const QString& text)
{
    // Most statements already write full dates: no pattern to run for them.
    if (isPlainFullDate(text))
        return text;
    static const QRegularExpression date(
        QStringLiteral("^\\s*(\\d{1,2})\\s*([/.-])\\s*(\\d{1,2})\\s*(['/.-])\\s*(\\d{1,4})\\s*$"));
    const QRegularExpressionMatch match = date.match(text);
    if (!match.hasMatch())
        return text;
    const QString yearText = match.captured(5);
    int year = yearText.toInt();
    // An apostrophe before one or two digits means the 2000s: "5/12'3" becomes 5/12/2003 and
    // "5/12'99" becomes 5/12/2099.
    if (match.captured(4) == u"'" && yearText.size() <= 2) {
        year += 2000;
    } else if (yearText.size() == 2) {
        const int last = QBClock::now().toLocalTime().date().year() + 20;
        // Picks the year with these last two digits in the hundred years ending 20 years from now.
        // With a clock in 2025, last is 2045: "45" gives 2045, while "46" gives 2045 - 99 = 1946.
        // The added 100 keeps the remainder from being negative.
        year = last - ((last - year) % 100 + 100) % 100;
    } else if (yearText.size() != 4) {
        return text;
    }
    // The first separator is used twice and spaces are dropped, so " 1 / 2 '24" becomes "1/2/2024"
    // and matches a format with one kind of separator.
    const QString separator = match.captured(2);
    return match.captured(1) + separator + match.captured(3) + separator + QString::number(year);
}

std::optional<ZVImportedAccountList> ZVQIFImportPlugin::parseData(const QByteArray& data, std::optional<QString>* text,
                                                                 QBError* error)
{
    const QBStringEncoding* used = encoding() ? encoding() : QBStringEncoding::UTF8StringEncoding();
    const std::optional<QString> decoded = QBStringFromData(data, used->value(), error);
    // Set even when decoding failed; read then returns nullopt for the missing text.
    if (text)
        *text = decoded;
    return read(decoded, error);
}

std::optional<ZVImportedAccountList> ZVQIFImportPlugin::parseText(const std::optional<QString>& text)
{
    return read(text, nullptr);
}

std::optional<ZVImportedAccountList> ZVQIFImportPlugin::read(const std::optional<QString>& text, QBError* error)
{
    if (!text)
        return std::nullopt;
    // A QIF field is one line.
    if (const qsizetype line = ZVStatementLimits::lineOfLongLine(*text)) {
        ZVStatementLimits::refuseLongField("QIF", line, error);
        return std::nullopt;
    }
    // Taken from the current mapping, not fixed as "D", so another field mapped to the date gets
    // the same treatment.
    const QString dateField = transactionsField(QStringLiteral("date"));
    QBDateFormatter dates;
    dates.setDateFormat(dateFormat().isEmpty() ? localeDateFormat() : dateFormat());

    // Dates repeat (many transactions a day): each text is read once.
    QHash<QString, bool> readable;
    std::optional<ZVImportedAccountList> accounts;
    // The account waiting for transactions. After an Account section named Savings, a Bank section
    // fills Savings; a second Bank section with no Account before it starts an account of its own.
    std::shared_ptr<ZVImportedAccount> current;
    QList<QIFArray> sections = ZVQIFImportPluginAdditions::QIFArrays(*text);
    for (QIFArray& section : sections) {
        if (isSection(section, QLatin1String("Account"))) {
            current = accountOfSection(section);
            if (!accounts)
                accounts.emplace();
            accounts->append(current);
            continue;
        }
        // Leaves current alone, so a category list between an Account section and its transactions
        // does not part them.
        if (SkippedSections.contains(section.type().toLower()))
            continue;
        const bool investment = isSection(section, QLatin1String("Invst"));
        // The type is set here for an account made on the spot; one from an Account section keeps
        // the type that section gave it.
        if (!current) {
            current = std::make_shared<ZVImportedAccount>();
            if (investment)
                current->setType(ZVAccountType::investmentAccount());
            if (!accounts)
                accounts.emplace();
            accounts->append(current);
        }
        if (current->name().isEmpty())
            current->setName(section.type());
        for (QIFRecord& record : section.items()) {
            for (QIFField& field : record) {
                if (field.name() != dateField)
                    continue;
                // Written back into the field, so the transaction built below holds the full date
                // and the cache is keyed by it.
                field.setValue(dateWithFullYear(field.value()));
                // An empty date is not reported as unreadable.
                if (field.value().isEmpty())
                    continue;
                auto known = readable.find(field.value());
                if (known == readable.end()) {
                    std::optional<QDateTime> value;
                    // Failures are cached too, so a bad text is parsed once, yet each line that
                    // holds it is still noted below.
                    known = readable.insert(field.value(), dates.getObjectValue(&value, field.value()) && value);
                }
                // The reader keeps the line and notes it: its provider fails,
                // naming every such line, rather than date it today.
                if (!*known)
                    current->addUnreadableDate(field.line(), field.value());
            }
            // Must follow the date loop, since the transaction copies the field values as they now
            // stand.
            current->addTransaction(transactionOfRecord(record, investment));
            // Read records go: the lines and the records are never all held twice.
            record = QIFRecord();
        }
        // Ends the link to the Account section, so later transactions without one do not land in
        // this account.
        current.reset();
    }
    return accounts;
}
