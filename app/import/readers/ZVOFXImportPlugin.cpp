/*
 * Turns the bytes or text of an OFX statement into imported accounts whose transactions hold raw
 * strings under OFX-style keys. parseData and parseText refuse an overlong run, build the element
 * tree and pass it to accountsOfDocument, which goes down from message set to response to
 * statement. statementAccount then hands bank and card statements to one reader and investment
 * statements to another. The keys these readers write must agree with the mappings set in
 * awakeFromCreation and with the choices offered by possibleTransactionsFieldsForKeyPath.
 */
#include "import/readers/ZVOFXImportPlugin.h"

#include <QRegularExpression>

#include <algorithm>
#include <array>
#include <cstring>

#include "accounts/ZVAccountType.h"
#include "foundation/QBTextEncoding.h"
#include "foundation/QBStringEncoding.h"
#include "import/readers/ZVOFXDocument.h"
#include "import/readers/ZVStatementLimits.h"
#include "import/session/ZVImportedAccount.h"
#include "import/session/ZVImportedTransaction.h"
#include "store/QBStoredClassBuilder.h"
#include "transactions/ZVInvestmentTransactionType.h"

QB_DEFINE_STORED_CLASS(ZVOFXImportPlugin, ZVImportPlugin, [](QBStoredClassBuilder<ZVOFXImportPlugin>& c) {
    c.flags(QBStoredClassFlag::Stored | QBStoredClassFlag::Archivable);
    c.creatable();
})

namespace {

// The value is -1, and firstChild, nextSibling and hasText index the element vector unchecked, so
// a lookup result has to be compared with it before it is passed to them.
constexpr int None = ZVOFXDocument::NoElement;

// One row names the elements on the way from a message set down to its statements and account
// details, and says how the account gets its name and type. The views point at string literals, so
// they stay valid for the whole run.
struct MessageSet {
    QByteArrayView name;
    QByteArrayView responses;
    QByteArrayView statement;
    QByteArrayView accountFrom;
    const char* accountName; // null: from the account type elements
    // Null leaves the account's type unset. The pointer also selects the transaction reader in
    // statementAccount.
    const ZVAccountType* (*type)();
};

// Names compare exactly, so a spelling here has to match the file's, case included. The two
// versions of a message set differ in the first column and share the rest.
const MessageSet MessageSets[] = {
    {"BANKMSGSRSV1", "STMTTRNRS", "STMTRS", "BANKACCTFROM", nullptr, nullptr},
    {"BANKMSGSRSV2", "STMTTRNRS", "STMTRS", "BANKACCTFROM", nullptr, nullptr},
    {"CREDITCARDMSGSRSV1", "CCSTMTTRNRS", "CCSTMTRS", "CCACCTFROM", "CREDITCARD", &ZVAccountType::creditCardAccount},
    {"CREDITCARDMSGSRSV2", "CCSTMTTRNRS", "CCSTMTRS", "CCACCTFROM", "CREDITCARD", &ZVAccountType::creditCardAccount},
    {"INVSTMTMSGSRSV1", "INVSTMTTRNRS", "INVSTMTRS", "INVACCTFROM", "INVESTMENT", &ZVAccountType::investmentAccount},
    {"INVSTMTMSGSRSV2", "INVSTMTTRNRS", "INVSTMTRS", "INVACCTFROM", "INVESTMENT", &ZVAccountType::investmentAccount},
};

// An aggregate of INVTRANLIST found in neither of these two arrays, and not named REINVEST, gives
// no transaction.
const QByteArrayView BuyAggregates[] = {"BUYDEBT", "BUYMF", "BUYOPT", "BUYOTHER", "BUYSTOCK"};
const QByteArrayView SellAggregates[] = {"SELLDEBT", "SELLMF", "SELLOPT", "SELLOTHER", "SELLSTOCK"};

// Null marks a child of the root that holds no statements, and accountsOfDocument skips it.
// Otherwise the pointer goes into the static table and needs no owner.
const MessageSet* messageSetNamed(QByteArrayView name)
{
    for (const MessageSet& set : MessageSets) {
        if (set.name == name)
            return &set;
    }
    return nullptr;
}

// Visits direct children in document order. None is accepted as the parent, so callers can pass
// the result of childNamed without a check: a statement without its transaction list then just
// yields no transactions.
template <class Visit>
void eachChildNamed(const ZVOFXDocument& document, int element, QByteArrayView name, Visit visit)
{
    if (element == None)
        return;
    for (int child = document.firstChild(element); child != None; child = document.nextSibling(child)) {
        if (document.name(child) == name)
            visit(child);
    }
}

// The text at the path when the element is there and holds text.
void setFromPath(const ZVOFXDocument& document, int element, QByteArrayView path, const QString& key,
                 ZVImportedValues& values)
{
    const int found = document.elementAtPath(element, path);
    // A missing or empty element adds no key, so contains() later tells whether the statement gave
    // a value. readReinvestment relies on this for the amount.
    if (found != None && document.hasText(found))
        values.insert(key, document.text(found));
}

// The opposite amount as text: a sign is taken off or put on, never doubled.
QString negatedAmount(const QString& amount)
{
    // Working on the text keeps the digits and decimal sign as written: "-12.50" gives "12.50",
    // while "12.50" and "+12.50" both give "-12.50". Untrimmed, " -5" would hide its sign and come
    // out as "- -5".
    const QString trimmed = amount.trimmed();
    if (trimmed.startsWith(u'-'))
        return trimmed.mid(1);
    if (trimmed.startsWith(u'+'))
        return u'-' + trimmed.mid(1);
    return u'-' + trimmed;
}

// The record is taken by value so that a reader can move its finished values in; the reader must
// not use them afterwards.
std::shared_ptr<ZVImportedTransaction> transactionWith(ZVImportedValues values)
{
    auto transaction = std::make_shared<ZVImportedTransaction>();
    transaction->values() = std::move(values);
    return transaction;
}

// Reads card statements too, since both keep STMTTRN records in BANKTRANLIST. Each record is
// walked twice: the first pass counts fields and measures texts, the second stores them in space
// reserved in one go. The account position serves the log message alone.
void readBankTransactions(const ZVOFXDocument& document, int statement, ZVImportedAccount& account,
                          qsizetype accountPosition)
{
    qsizetype position = 0;
    // Declared outside the lambda so that its allocation lasts across records. A text returned
    // through it is valid until the next call, so it must be stored before the following child is
    // read.
    QString textBuffer;
    eachChildNamed(document, document.childNamed(statement, "BANKTRANLIST"), "STMTTRN", [&](int entry) {
        ZVImportedValues values;
        ++position;
        qsizetype fields = 0;
        qsizetype characters = 0;
        // A name is one text per document: a record whose names differ by their texts'
        // addresses (a bank's always do) adds its fields without looking for each again.
        std::array<const QString*, ZVImportedValues::IndexedFields> names;
        bool distinct = true;
        for (int child = document.firstChild(entry); child != None; child = document.nextSibling(child)) {
            if (document.hasText(child)) {
                const QString& name = document.nameText(child);
                if (fields < qsizetype(names.size())) {
                    // Looks for the name's address among those already met. With TRNTYPE,
                    // DTPOSTED, TRNAMT and DTPOSTED again, the fourth is found at index 1 instead
                    // of the end, so distinct turns false and the whole record goes through
                    // insert. Names past the array's end go unchecked, which does no harm because
                    // few is false by then.
                    distinct = distinct && std::find(names.begin(), names.begin() + fields, &name) == names.begin() + fields;
                    names[size_t(fields)] = &name;
                }
                ++fields;
                // Byte length stands in for decoded length, which avoids decoding twice. It may be
                // too high, as "&amp;" counts five for one character, which costs only some spare
                // room.
                characters += name.size() + document.textBytes(child);
            }
        }
        // A bank's record is a handful of fields; a hostile one of many is capped as it is read.
        const bool few = fields <= ZVImportedValues::IndexedFields;
        if (few)
            values.reserve(fields, characters);
        for (int child = document.firstChild(entry); child != None; child = document.nextSibling(child)) {
            if (!document.hasText(child))
                continue;
            // The record keeps its own copy of each text: a plain one is decoded into it.
            if (few && distinct) {
                // Empty leaves were skipped above, so an empty view here means the text needs real
                // decoding, for an entity or a multi-byte character, and not that there is no
                // text.
                if (const QByteArrayView plain = document.plainTextBytes(child); !plain.isEmpty())
                    values.insertNewWritten(document.nameText(child), plain.size(),
                                            [&](QChar* out) { document.writePlainText(plain, out); });
                else
                    values.insertNew(document.nameText(child), document.text(child, textBuffer));
            } else
                values.insert(document.nameText(child), document.text(child, textBuffer));
        }
        // Has to run before the values are moved into the transaction. Both positions count from
        // 1.
        if (values.droppedFields() > 0)
            values.logDroppedFields(QStringLiteral("OFX transaction %1 of account %2").arg(position).arg(accountPosition));
        // A STMTTRN without any leaf text still becomes a transaction, with no values in it.
        account.addTransaction(transactionWith(std::move(values)));
    });
}

// TRNTYPE keeps the aggregate's own name and INVTYPE the broad kind: a BUYSTOCK gives "BUYSTOCK"
// and "BUY", and awakeFromCreation maps the latter to BuyTransaction. The other details are looked
// up below the part element, INVBUY or INVSELL.
void readTrade(const ZVOFXDocument& document, int aggregate, QByteArrayView part, const QString& kind,
               ZVImportedAccount& account)
{
    const int trade = document.childNamed(aggregate, part);
    ZVImportedValues values;
    values.insert(QStringLiteral("TRNTYPE"), document.nameText(aggregate));
    values.insert(QStringLiteral("INVTYPE"), kind);
    // Date, memo and amount go under the keys a bank record uses, so one transactions mapping
    // serves both kinds of statement.
    setFromPath(document, trade, "INVTRAN/DTTRADE", QStringLiteral("DTPOSTED"), values);
    setFromPath(document, trade, "INVTRAN/MEMO", QStringLiteral("MEMO"), values);
    setFromPath(document, trade, "TOTAL", QStringLiteral("TRNAMT"), values);
    setFromPath(document, trade, "SECID/UNIQUEID", QStringLiteral("INVSEC"), values);
    setFromPath(document, trade, "UNITS", QStringLiteral("INVUNITS"), values);
    setFromPath(document, trade, "COMMISSION", QStringLiteral("INVCOMMISSION"), values);
    account.addTransaction(transactionWith(std::move(values)));
}

// An income of the reinvested amount, then its purchase with the opposite sign.
void readReinvestment(const ZVOFXDocument& document, int aggregate, ZVImportedAccount& account)
{
    // An INCOMETYPE of DIV gives TRNTYPE "REINVESTDIV" and INVTYPE "DIV". Without that element
    // TRNTYPE is plain "REINVEST" and the income has no INVTYPE.
    ZVImportedValues income;
    QString type = QStringLiteral("REINVEST");
    const int incomeType = document.childNamed(aggregate, "INCOMETYPE");
    if (incomeType != None && document.hasText(incomeType)) {
        type += document.text(incomeType);
        income.insert(QStringLiteral("INVTYPE"), document.text(incomeType));
    }
    income.insert(QStringLiteral("TRNTYPE"), type);
    // These paths start at the aggregate itself, as REINVEST has no inner element like the INVBUY
    // of a purchase.
    setFromPath(document, aggregate, "INVTRAN/DTTRADE", QStringLiteral("DTPOSTED"), income);
    setFromPath(document, aggregate, "INVTRAN/MEMO", QStringLiteral("MEMO"), income);
    setFromPath(document, aggregate, "TOTAL", QStringLiteral("TRNAMT"), income);
    setFromPath(document, aggregate, "SECID/UNIQUEID", QStringLiteral("INVSEC"), income);

    // The copy is made before units and commission are read, so those two belong to the purchase
    // alone. Date, memo, security and TRNTYPE are the same in both records.
    ZVImportedValues purchase = income;
    purchase.insert(QStringLiteral("INVTYPE"), QStringLiteral("BUY"));
    // Without this test a REINVEST lacking TOTAL would get the amount "-", which is what
    // negatedAmount makes of an empty text.
    if (purchase.contains(QStringLiteral("TRNAMT")))
        purchase.insert(QStringLiteral("TRNAMT"), negatedAmount(purchase.value(QStringLiteral("TRNAMT"))));
    setFromPath(document, aggregate, "UNITS", QStringLiteral("INVUNITS"), purchase);
    setFromPath(document, aggregate, "COMMISSION", QStringLiteral("INVCOMMISSION"), purchase);
    account.addTransaction(transactionWith(std::move(income)));
    account.addTransaction(transactionWith(std::move(purchase)));
}

// Transactions are added grouped by aggregate name, purchases, then sales, then reinvestments, so
// their order in the account is not that of the file.
void readInvestmentTransactions(const ZVOFXDocument& document, int statement, ZVImportedAccount& account)
{
    const int list = document.childNamed(statement, "INVTRANLIST");
    for (QByteArrayView name : BuyAggregates)
        eachChildNamed(document, list, name, [&](int e) { readTrade(document, e, "INVBUY", QStringLiteral("BUY"), account); });
    for (QByteArrayView name : SellAggregates)
        eachChildNamed(document, list, name, [&](int e) { readTrade(document, e, "INVSELL", QStringLiteral("SELL"), account); });
    eachChildNamed(document, list, "REINVEST", [&](int e) { readReinvestment(document, e, account); });
}

// A missing element and an empty one both give a null string, so callers need test only isEmpty().
QString textAtPath(const ZVOFXDocument& document, int element, QByteArrayView path)
{
    const int found = document.elementAtPath(element, path);
    return found != None && document.hasText(found) ? document.text(found) : QString();
}

// The position, counted from 1 over the whole document, is passed on for log messages.
std::shared_ptr<ZVImportedAccount> statementAccount(const ZVOFXDocument& document, const MessageSet& set, int statement,
                                                    qsizetype position)
{
    auto account = std::make_shared<ZVImportedAccount>();
    const int from = document.childNamed(statement, set.accountFrom);
    if (set.accountName) {
        account->setName(QLatin1String(set.accountName));
    } else {
        // A bank account is named after its type, such as "CHECKING", taken from ACCTTYPE, then
        // ACCTTYPE2, and finally the fixed "BANK".
        QString name = textAtPath(document, from, "ACCTTYPE");
        if (name.isEmpty())
            name = textAtPath(document, from, "ACCTTYPE2");
        account->setName(name.isEmpty() ? QStringLiteral("BANK") : name);
    }
    const QString number = textAtPath(document, from, "ACCTID");
    if (!number.isEmpty())
        account->setNumber(number);
    if (set.type)
        account->setType(set.type());
    // The reader is chosen by comparing function pointers, so a new investment row in the table
    // must name this same function, or its INVTRANLIST is not read.
    if (set.type == &ZVAccountType::investmentAccount)
        readInvestmentTransactions(document, statement, *account);
    else
        readBankTransactions(document, statement, *account, position);
    return account;
}

// Charsets that write every ASCII character as its own byte, as UTF-8 does.
bool keepsASCII(const QString& charset)
{
    // The pattern is anchored and covers whole names: "windows-1252" passes, "UTF-16" and
    // "ISO-8859-17" do not. Add a charset only if bytes below 0x80 mean plain ASCII in it, as
    // readsAsASCII skips the real decoder on this answer.
    static const QRegularExpression names(
        QStringLiteral("^(?:UTF-8|US-ASCII|WINDOWS-125[0-8]|ISO-8859-(?:[1-9]|1[0-6]))$"),
        QRegularExpression::CaseInsensitiveOption);
    return names.match(charset).hasMatch();
}

bool isASCII(const QByteArray& data)
{
    const auto* bytes = reinterpret_cast<const uchar*>(data.constData());
    const qsizetype size = data.size();
    qsizetype i = 0;
    // Eight bytes at a time: a statement is megabytes of tags and digits.
    for (; i + 8 <= size; i += 8) {
        quint64 word;
        // Copying avoids an unaligned read and an aliasing violation, as the data may start at any
        // address.
        std::memcpy(&word, bytes + i, sizeof word);
        // The mask tests the top bit of eight bytes at once, whatever the machine's byte order. A
        // 13-byte text takes one such step, then five single ones below.
        if (word & 0x8080808080808080ULL)
            return false;
    }
    for (; i < size; ++i) {
        if (bytes[i] & 0x80)
            return false;
    }
    return true;
}

// The charset the statement declares, else fallback.
QString charsetOf(const QByteArray& data, const QString& fallback)
{
    const QString declared = ZVOFXDocument::declaredCharset(data);
    return declared.isEmpty() ? fallback : declared;
}

// Empty data is excluded because isASCII is true for it. The charset is tested first, as that is
// cheaper than a scan of the whole file.
bool readsAsASCII(const QByteArray& data, const QString& charset)
{
    return !data.isEmpty() && keepsASCII(charset) && isASCII(data);
}

// The statement as text for the log.
std::optional<QString> logText(const QByteArray& data, const QString& fallback)
{
    const QString charset = charsetOf(data, fallback);
    // ASCII bytes read alike in every such charset; the general decoder would take twice the room.
    if (readsAsASCII(data, charset))
        return QString::fromLatin1(data);
    return QBStringFromDataInCharset(data, charset);
}

QString fallbackCharset(const QBStringEncoding* encoding)
{
    // No configured encoding and one without a charset name both end as UTF-8, so the result is
    // not empty.
    const QString charset = encoding ? QBCharsetForStringEncoding(encoding->value()) : QString();
    return charset.isEmpty() ? QStringLiteral("UTF-8") : charset;
}

} // namespace

// The base class goes first, so that the values set here are the ones that remain.
void ZVOFXImportPlugin::awakeFromCreation()
{
    ZVImportPlugin::awakeFromCreation();
    // Defaults of a new object: nothing to undo.
    LoadingScope defaults(this);
    // OFX dates begin with year, month and day as eight digits, such as 20240315 for 15 March
    // 2024.
    setDateFormat(QStringLiteral("yyyyMMdd"));
    setShowMapping(false);
    // The right-hand names are keys the readers write. The INV ones are made up by readTrade and
    // readReinvestment, so a rename has to be done there, here and in the offered fields.
    setTransactionsMapping({
        {QStringLiteral("externalID"), QStringLiteral("FITID")},
        {QStringLiteral("date"), QStringLiteral("DTPOSTED")},
        {QStringLiteral("name"), QStringLiteral("NAME")},
        {QStringLiteral("comment"), QStringLiteral("MEMO")},
        {QStringLiteral("amount"), QStringLiteral("TRNAMT")},
        {QStringLiteral("type"), QStringLiteral("TRNTYPE")},
        {QStringLiteral("number"), QStringLiteral("CHECKNUM")},
        {QStringLiteral("investmentTransactionInfo.type"), QStringLiteral("INVTYPE")},
        {QStringLiteral("investmentTransactionInfo.security"), QStringLiteral("INVSEC")},
        {QStringLiteral("investmentTransactionInfo.shares"), QStringLiteral("INVUNITS")},
        {QStringLiteral("investmentTransactionInfo.commission"), QStringLiteral("INVCOMMISSION")},
    });
    const QString type = ZVInvestmentTransactionType::staticClassName();
    // The raw side is what readers put under INVTYPE: BUY and SELL are fixed words, DIV comes from
    // the file's INCOMETYPE. Other income types have no entry here.
    setMappedValues({
        {mappingKey(type, QStringLiteral("BUY")), QStringLiteral("BuyTransaction")},
        {mappingKey(type, QStringLiteral("SELL")), QStringLiteral("SellTransaction")},
        {mappingKey(type, QStringLiteral("DIV")), QStringLiteral("DividendTransaction")},
    });
}

QStringList ZVOFXImportPlugin::extensions() const
{
    return {QStringLiteral("ofx"), QStringLiteral("ofc"), QStringLiteral("qfx")};
}

QStringList ZVOFXImportPlugin::MIMETypes() const
{
    return {QStringLiteral("text/ofx"),         QStringLiteral("text/x-ofx"),
            QStringLiteral("application/ofx"),  QStringLiteral("application/x-ofx"),
            QStringLiteral("application/x-msmoney"), QStringLiteral("application/vnd.intu.qfx")};
}

std::optional<QStringList> ZVOFXImportPlugin::possibleTransactionsFieldsForKeyPath(const QString& keyPath) const
{
    static const QHash<QString, QStringList> offered{
        {QStringLiteral("externalID"), {QStringLiteral("FITID")}},
        {QStringLiteral("date"), {QStringLiteral("DTPOSTED")}},
        {QStringLiteral("valueDate"), {QStringLiteral("DTPOSTED")}},
        {QStringLiteral("name"), {QStringLiteral("NAME"), QStringLiteral("MEMO")}},
        {QStringLiteral("comment"), {QStringLiteral("NAME"), QStringLiteral("MEMO")}},
        {QStringLiteral("payee"), {QStringLiteral("NAME"), QStringLiteral("MEMO")}},
        {QStringLiteral("amount"), {QStringLiteral("TRNAMT")}},
        {QStringLiteral("debit"), {QStringLiteral("TRNAMT")}},
        {QStringLiteral("credit"), {QStringLiteral("TRNAMT")}},
        {QStringLiteral("type"), {QStringLiteral("TRNTYPE")}},
        {QStringLiteral("number"), {QStringLiteral("CHECKNUM")}},
        {QStringLiteral("investmentTransactionInfo.type"), {QStringLiteral("INVTYPE")}},
        {QStringLiteral("investmentTransactionInfo.security"), {QStringLiteral("INVSEC")}},
        {QStringLiteral("investmentTransactionInfo.shares"), {QStringLiteral("INVUNITS")}},
        {QStringLiteral("investmentTransactionInfo.commission"), {QStringLiteral("INVCOMMISSION")}},
    };
    // An unknown key path gives an empty list inside the optional, not nullopt.
    return offered.value(keyPath);
}

std::optional<ZVImportedAccountList> ZVOFXImportPlugin::accountsOfDocument(const ZVOFXDocument& document)
{
    std::optional<ZVImportedAccountList> accounts;
    // A document exists only with an aggregate in it, so the root is a real element and can be
    // indexed. Its name is not checked.
    const int root = document.root();
    for (int child = document.firstChild(root); child != None; child = document.nextSibling(child)) {
        const MessageSet* set = messageSetNamed(document.name(child));
        if (!set)
            continue;
        eachChildNamed(document, child, set->responses, [&](int response) {
            eachChildNamed(document, response, set->statement, [&](int statement) {
                // The list is created with the first statement, so nullopt means that none was
                // found.
                if (!accounts)
                    accounts.emplace();
                accounts->append(statementAccount(document, *set, statement, accounts->size() + 1));
            });
        });
    }
    return accounts;
}

std::optional<ZVImportedAccountList> ZVOFXImportPlugin::parseData(const QByteArray& data, std::optional<QString>* text,
                                                                 QBError* error)
{
    const QString fallback = fallbackCharset(encoding());
    std::optional<ZVImportedAccountList> accounts;
    // A leaf's text runs from its tag's "<" to the next one.
    const qsizetype longRunLine = ZVStatementLimits::lineOfLongRun(data, '<');
    if (!longRunLine) {
        // The element tree goes before the log copy is made: the two are never held at once.
        if (const std::optional<ZVOFXDocument> document = ZVOFXDocument::documentWithData(data, fallback))
            accounts = accountsOfDocument(*document);
    }
    // A log copy that does not decode is no failure of the parse.
    if (text)
        *text = logText(data, fallback);
    // The refusal waits until the text is filled in, so the caller can log a statement that was
    // turned away. A file merely without statements also returns nullopt, but sets no error here.
    if (longRunLine) {
        ZVStatementLimits::refuseLongField("OFX", longRunLine, error);
        return std::nullopt;
    }
    return accounts;
}

// Applies the same test as logText, so a true answer means the log text equals the bytes,
// character for character.
bool ZVOFXImportPlugin::dataIsItsOwnText(const QByteArray& data) const
{
    return readsAsASCII(data, charsetOf(data, fallbackCharset(encoding())));
}

std::optional<ZVImportedAccountList> ZVOFXImportPlugin::parseText(const std::optional<QString>& text)
{
    if (!text)
        return std::nullopt;
    // Already decoded: the bytes are its UTF-8, whatever the header says.
    const QByteArray bytes = text->toUtf8();
    if (const qsizetype line = ZVStatementLimits::lineOfLongRun(bytes, '<')) {
        ZVStatementLimits::refuseLongField("OFX", line, nullptr);
        return std::nullopt;
    }
    // With the last argument true, a header declaring windows-1252 would have the two UTF-8 bytes
    // of "é" read as "Ã©".
    const std::optional<ZVOFXDocument> document = ZVOFXDocument::documentWithData(bytes, QStringLiteral("UTF-8"), false);
    return document ? accountsOfDocument(*document) : std::nullopt;
}
