/*
 * Writes an OFX document in its SGML form: header lines, a sign-on block, then one statement for
 * each account in the given order. writeAccounts drives the run: it settles the encoding and date
 * form, registers the columns, then reads each record's columns and builds its lines in one reused
 * buffer. Values carry no closing tag and end with their line, so escaping also turns line breaks
 * into spaces. The transformers prepare date and amount texts before they reach the line, and
 * OFXDateFormat keeps those dates in step with the ones written here. Investment accounts get a
 * statement without transactions or balance.
 */
#include "export/writers/ZVOFXExportPlugin.h"

#include <QLocale>

#include <algorithm>
#include <string>
#include <vector>

#include <unicode/uloc.h>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "accounts/ZVAccount.h"
#include "accounts/ZVAccountType.h"
#include "accounts/ZVCurrency.h"
#include "export/ZVExportLine.h"
#include "export/ZVExportLogging.h"
#include "export/ZVExportTextSink.h"
#include "foundation/QBCharacterSeparator.h"
#include "foundation/QBClock.h"
#include "foundation/QBDateFormatter.h"
#include "foundation/QBNumberFormatter.h"
#include "foundation/QBStringEncoding.h"
#include "library/ZVModelSupport.h"
#include "platform/QBLocalizedString.h"
#include "store/QBStoredClassBuilder.h"
#include "transactions/ZVAbstractTransaction.h"

// No field is added here: the settings this writer uses are inherited, and awakeFromCreation
// changes only their defaults.
QB_DEFINE_STORED_CLASS(ZVOFXExportPlugin, ZVExportPlugin, [](QBStoredClassBuilder<ZVOFXExportPlugin>& c) {
    c.flags(QBStoredClassFlag::Stored | QBStoredClassFlag::Archivable);
    c.creatable();
})

namespace {

// The only forms OFXDateFormat lets through; any other configured format is replaced by the first.
const QStringList OFXDateFormats{QStringLiteral("yyyyMMdd"), QStringLiteral("yyyyMMddHHmmss"),
                                 QStringLiteral("yyyyMMddHHmmss.SSS")};

// Decides the account block of a statement and whether transactions and a balance follow it.
enum class Kind { Bank, CreditCard, Investment };

// The prefix goes in front of STMTTRNRS and STMTRS: empty for a bank account, "CC" gives CCSTMTRS,
// "INV" gives INVSTMTRS. The type is filled for bank accounts only, and the identifier is raw text
// that the caller must escape.
struct AccountWords {
    Kind kind = Kind::Bank;
    QString messageSet;
    QString prefix;
    QString type;
    QString identifier;
};

AccountWords wordsOf(const ZVAbstractAccount* account)
{
    AccountWords words;
    const auto* real = dynamic_cast<const ZVAccount*>(account);
    const ZVAccountType* type = real ? real->type() : nullptr;
    // Types are compared by address, so they must be the shared instances. A type matching none of
    // these ends as a checking account, as does an owner that is not a ZVAccount.
    if (type == ZVAccountType::creditCardAccount()) {
        words = {Kind::CreditCard, QStringLiteral("CREDITCARDMSGSRSV1"), QStringLiteral("CC"), {}, {}};
    } else if (type == ZVAccountType::savingsAccount()) {
        words = {Kind::Bank, QStringLiteral("BANKMSGSRSV1"), {}, QStringLiteral("SAVINGS"), {}};
    } else if (type == ZVAccountType::investmentAccount()) {
        words = {Kind::Investment, QStringLiteral("INVSTMTMSGSRSV1"), QStringLiteral("INV"), {}, {}};
    } else {
        words = {Kind::Bank, QStringLiteral("BANKMSGSRSV1"), {}, QStringLiteral("CHECKING"), {}};
    }
    // Set after the branches, because each of them assigns the whole struct and would clear it.
    // The fallback keeps TRNUID and ACCTID from being empty.
    words.identifier = real && !real->number().isEmpty() ? real->number() : QStringLiteral("00000000000");
    return words;
}

QString isoCode(const QLocale& locale, bool country)
{
    // ICU takes the locale's name and gives three-letter codes: "fr_CA" becomes "FRA" as language
    // and "CAN" as country.
    const QByteArray name = locale.name().toLatin1();
    const char* code = country ? uloc_getISO3Country(name.constData()) : uloc_getISO3Language(name.constData());
    return QString::fromLatin1(code ? code : "").toUpper();
}

} // namespace

void ZVOFXExportPlugin::awakeFromCreation()
{
    ZVExportPlugin::awakeFromCreation();
    // Opened after the base class has set its defaults and before the setters below, which replace
    // them for this format.
    LoadingScope defaults(this);
    setDateFormat(QStringLiteral("yyyyMMdd"));
    // The order of this list is the order of the lines in each transaction. The mapping below ties
    // every tag to the key it is read from.
    setTransactionsFields({"TRNTYPE", "DTPOSTED", "TRNAMT", "FITID", "NAME", "MEMO", "CHECKNUM"});
    setTransactionsMapping({{"FITID", "externalID"},
                            {"DTPOSTED", "date"},
                            {"NAME", "name"},
                            {"MEMO", "comment"},
                            {"TRNAMT", "amount"},
                            {"TRNTYPE", "type"},
                            {"CHECKNUM", "number"}});
    setShowMapping(false);
}

QList<const QBStringEncoding*> ZVOFXExportPlugin::availableEncodings() const
{
    // effectiveEncoding accepts exactly these. An encoding added here also needs its header lines
    // in writeAccounts, which otherwise announces UTF-8.
    return {QBStringEncoding::UTF8StringEncoding(), QBStringEncoding::WindowsCP1252StringEncoding(),
            QBStringEncoding::ISOLatin1StringEncoding()};
}

const QBStringEncoding* ZVOFXExportPlugin::effectiveEncoding() const
{
    // Falls back to UTF-8 for any encoding outside the list, with a warning on every such call, so
    // writeAccounts asks once and keeps the answer.
    if (availableEncodings().contains(encoding()))
        return encoding();
    qCWarning(lcZVExport) << "Configuration" << ID() << "writes OFX in UTF-8: its encoding has no OFX header";
    return QBStringEncoding::UTF8StringEncoding();
}

std::optional<QStringList> ZVOFXExportPlugin::possibleKeyPathsForTransactionsField(const QString& field) const
{
    static const QHash<QString, QStringList> keyPaths{{"FITID", {"externalID"}},
                                                      {"DTPOSTED", {"date", "valueDate"}},
                                                      {"NAME", {"name", "comment", "payee"}},
                                                      {"MEMO", {"name", "comment", "payee"}},
                                                      {"TRNAMT", {"amount"}},
                                                      {"TRNTYPE", {"type"}},
                                                      {"CHECKNUM", {"number"}}};
    const auto found = keyPaths.constFind(field);
    // A field outside the table gives nullopt, not an empty list.
    return found == keyPaths.cend() ? std::nullopt : std::optional<QStringList>(found.value());
}

std::optional<QVariantList> ZVOFXExportPlugin::possibleValuesForTransactionsField(const QString& field) const
{
    // Only the type has a closed set of values; other fields give nullopt.
    if (field != u"TRNTYPE")
        return std::nullopt;
    return QVariantList{"CREDIT", "DEBIT", "INT",      "DIV",     "FEE",       "SRVCHG",      "DEP",       "ATM",  "POS",
                        "XFER",   "CHECK", "PAYMENT", "CASH", "DIRECTDEP", "DIRECTDEBIT", "REPEATPMT", "OTHER"};
}

QString ZVOFXExportPlugin::OFXDateFormat() const
{
    // Used both for the transformers and for the dates writeAccounts writes itself, so one
    // document has one date form. "dd.MM.yyyy", for example, is written as yyyyMMdd.
    return OFXDateFormats.contains(dateFormat()) ? dateFormat() : QStringLiteral("yyyyMMdd");
}

ZVExportTransformers ZVOFXExportPlugin::transformers() const
{
    ZVExportTransformers table = ZVExportPlugin::transformers();
    // OFX reads only its own date forms, and a grouping separator cuts an amount short.
    auto date = std::make_shared<QBDateFormatter>();
    date->setDateFormat(OFXDateFormat());
    const ZVExportTransformer dateText = cachedDateTransformer(date);
    // Both keys share one transformer, since DTPOSTED may be mapped to either date.
    table.insert(QStringLiteral("date"), dateText);
    table.insert(QStringLiteral("valueDate"), dateText);
    const QString grouping = groupingSeparator() ? groupingSeparator()->character() : QString();
    // The inherited transformer is taken by value before its entry is replaced, so the wrapper
    // below calls the earlier one and not itself.
    const ZVExportTransformer amount = table.value(QStringLiteral("amount"));
    if (!grouping.isEmpty()) {
        table.insert(QStringLiteral("amount"), [amount, grouping](const QVariant& raw, const ZVAbstractAccount* account) {
            // With a comma as grouping separator, "1,234.50" becomes "1234.50". The decimal
            // separator stays as the inherited transformer wrote it.
            return QVariant(amount(raw, account).toString().remove(grouping));
        });
    }
    return table;
}

QString ZVOFXExportPlugin::languageCode(const QLocale& locale)
{
    return isoCode(locale, false);
}

QString ZVOFXExportPlugin::countryCode(const QLocale& locale)
{
    // An empty result makes writeAccounts leave out the COUNTRY line.
    return locale.territory() == QLocale::AnyTerritory ? QString() : isoCode(locale, true);
}

namespace {

// The vector comparisons in escapeInPlace test the same five units; a change here must be made
// there too, or builds with and without SSE2 would escape differently.
bool isSpecial(char16_t c)
{
    return c == u'&' || c == u'<' || c == u'>' || c == u'\r' || c == u'\n';
}

// The text as escaped() makes it, at the end of out.
void appendEscaped(std::u16string& out, QStringView text)
{
    const char16_t* units = text.utf16();
    const qsizetype size = text.size();
    // A scan without branches tells the common text with nothing to escape, copied whole.
    bool special = false;
    for (qsizetype i = 0; i < size; ++i)
        special |= isSpecial(units[i]);
    // The frequent case ends here with a single copy. Below, at least one unit needs replacing, so
    // the part before it is copied whole and the rest unit by unit.
    if (!special) {
        out.append(units, size_t(size));
        return;
    }
    qsizetype plain = 0;
    while (plain < size && !isSpecial(units[plain]))
        ++plain;
    out.append(units, size_t(plain));
    for (qsizetype i = plain; i < size; ++i) {
        const char16_t c = units[i];
        // Input is read once and the output never rescanned, so "<" becomes "&lt;" and the
        // ampersand of that entity is not escaped again.
        if (c == u'&')
            out += u"&amp;";
        else if (c == u'<')
            out += u"&lt;";
        else if (c == u'>')
            out += u"&gt;";
        else if (c == u'\r' || c == u'\n') {
            // A carriage return and line feed pair counts as one break and gives one space; either
            // of them alone gives one as well.
            if (c == u'\r' && i + 1 < size && units[i + 1] == u'\n')
                ++i;
            out += u' ';
        } else
            out += c;
    }
}

// The units from begin to the line's end, which hold something to escape, escaped in place.
Q_NEVER_INLINE void escapeApart(ZVExportLine& line, size_t begin)
{
    // A view into the line's own buffer, so the escaped copy must be complete before truncate and
    // append write over those units.
    const QStringView value(line.at(begin), qsizetype(line.size() - begin));
    std::u16string escapedUnits;
    appendEscaped(escapedUnits, value);
    line.truncate(begin);
    line.append(QStringView(escapedUnits.data(), qsizetype(escapedUnits.size())));
}

// The units from begin to the line's end escaped as escaped() makes them: the scan, eight units
// at a time without a branch, tells the common value with nothing to escape; the others are
// rewritten apart.
Q_ALWAYS_INLINE void escapeInPlace(ZVExportLine& line, size_t begin)
{
    // Room beyond the value, for its last units read eight at a time.
    line.room(8);
    // Taken after the call to room, in case making room moves the units.
    const char16_t* const units = line.at(begin);
    const size_t size = line.size() - begin;
    bool special = false;
#if defined(__SSE2__)
    const __m128i ampersand = _mm_set1_epi16(u'&');
    const __m128i less = _mm_set1_epi16(u'<');
    const __m128i greater = _mm_set1_epi16(u'>');
    const __m128i feed = _mm_set1_epi16(u'\n');
    const __m128i carriage = _mm_set1_epi16(u'\r');
    // The last step may read up to seven units past the value, which the room made above covers. A
    // value of 11 units takes two steps, and the second reads 3 of its units and 5 beyond.
    for (size_t i = 0; i < size; i += 8) {
        const __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i*>(units + i));
        const __m128i markup = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi16(chunk, ampersand), _mm_cmpeq_epi16(chunk, less)),
                                            _mm_cmpeq_epi16(chunk, greater));
        const __m128i breaks = _mm_or_si128(_mm_cmpeq_epi16(chunk, feed), _mm_cmpeq_epi16(chunk, carriage));
        const __m128i found = _mm_or_si128(markup, breaks);
        // One bit for each byte, so a matching unit sets two neighbouring bits of the sixteen.
        int mask = _mm_movemask_epi8(found);
        // Two bits a unit: beyond the value, none looked at.
        if (size - i < 8)
            mask &= (1 << (2 * (size - i))) - 1;
        // Collected without leaving the loop early, which keeps the scan free of a branch on the
        // text itself.
        special |= mask != 0;
    }
#else
    for (size_t i = 0; i < size; ++i)
        special |= isSpecial(units[i]);
#endif
    if (special) [[unlikely]]
        escapeApart(line, begin);
}

} // namespace

// Serves the texts written straight to the sink, such as identifiers and currency codes;
// transaction values go through escapeInPlace. Both end in appendEscaped, so they follow the same
// rules.
QString ZVOFXExportPlugin::escaped(const QString& text)
{
    // Nearly every value has nothing to escape: it is shared as it is, not copied.
    if (std::none_of(text.cbegin(), text.cend(), [](QChar c) { return isSpecial(c.unicode()); }))
        return text;
    std::u16string out;
    appendEscaped(out, text);
    return QString::fromUtf16(out.data(), qsizetype(out.size()));
}

bool ZVOFXExportPlugin::writeAccounts(const ZVExportedAccountList& accounts, ZVExportTextSink& sink)
{
    // Said once for the run, before anything is written; the export goes on with the replacement
    // form.
    if (OFXDateFormat() != dateFormat())
        qCWarning(lcZVExport) << "Configuration" << ID() << "writes OFX dates as yyyyMMdd: OFX does not read"
                              << dateFormat();
    const QBStringEncoding* encoding = effectiveEncoding();
    QString encodingLines = QStringLiteral("ENCODING:UTF-8\nCHARSET:NONE\n");
    // The header must name the encoding effectiveEncoding chose, so both single-byte encodings
    // need a branch and UTF-8 keeps the initial text.
    if (encoding == QBStringEncoding::WindowsCP1252StringEncoding())
        encodingLines = QStringLiteral("ENCODING:USASCII\nCHARSET:1252\n");
    // Latin-1 bytes are the windows-1252 ones for every printable character, and
    // readers that take "ISO-8859-1" for a code page number fail on that name.
    else if (encoding == QBStringEncoding::ISOLatin1StringEncoding())
        encodingLines = QStringLiteral("ENCODING:USASCII\nCHARSET:1252\n");
    sink << u"OFXHEADER:100\nDATA:OFXSGML\nVERSION:102\nSECURITY:NONE\n" << encodingLines
         << u"COMPRESSION:NONE\nOLDFILEUID:NONE\nNEWFILEUID:NONE\n<OFX>\n";

    QBDateFormatter dates;
    dates.setDateFormat(OFXDateFormat());
    // Taken once, so the sign-on time and the balance date of every account agree.
    const QString now = dates.stringFromDate(QBClock::now());
    const QLocale locale;
    sink << u"<SIGNONMSGSRSV1>\n<SONRS>\n<STATUS>\n<CODE>0\n<SEVERITY>INFO\n</STATUS>\n<DTSERVER>" << now
         << u"\n<LANGUAGE>" << languageCode(locale) << u"\n";
    const QString country = countryCode(locale);
    if (!country.isEmpty())
        sink << u"<COUNTRY>" << country << u"\n";
    sink << u"</SONRS>\n</SIGNONMSGSRSV1>\n";

    QBNumberFormatter balanceFormatter;
    // Balances are formatted apart from the transaction columns: the C locale as a base, the
    // configured decimal separator or a point, and no grouping, which would cut the amount short.
    balanceFormatter.setLocale(QLocale::c());
    balanceFormatter.setDecimalSeparator(decimalSeparator() ? decimalSeparator()->character() : QStringLiteral("."));
    balanceFormatter.setUsesGroupingSeparator(false);

    const QStringList& fields = transactionsFields();
    // The tags are put together once for the run, not again for each transaction.
    QStringList tagList;
    for (const QString& field : fields)
        tagList.append(u'<' + field + u'>');
    // Read only: a list's element is then taken without a check for sharing.
    const QStringList& tags = tagList;
    // A transaction without a type or an ID takes one made here: both are read
    // beyond the written columns.
    const qsizetype typeColumn = fields.size();
    const qsizetype idColumn = fields.size() + 1;
    const QString typeField = QStringLiteral("TRNTYPE");
    const QString idField = QStringLiteral("FITID");
    // The two extra columns must be appended in this order to match typeColumn and idColumn: with
    // the seven default fields they are columns 7 and 8. This must come before the first
    // readColumnsOf.
    setCellColumns(fields + QStringList{typeField, idField}, {});
    // Runs parallel to fields, so the loop over a transaction switches on a character instead of
    // comparing names.
    std::vector<char> kinds; // 't' the type, 'i' the ID, none otherwise
    for (const QString& field : fields)
        kinds.push_back(field == typeField ? 't' : field == idField ? 'i' : 0);
    const QString debit = QStringLiteral("DEBIT");
    const QString credit = QStringLiteral("CREDIT");
    // One transaction's lines, written at once.
    ZVExportLine line;
    for (const std::shared_ptr<ZVExportedAccount>& account : accounts) {
        const ZVAbstractAccount* owner = account->account();
        const AccountWords words = wordsOf(owner);
        // Escaped once here because it appears both as TRNUID and as ACCTID.
        const QString identifier = escaped(words.identifier);
        // Without a currency CURDEF has an empty value and the balance gets at most two decimals.
        const ZVCurrency* currency = owner ? owner->currency() : nullptr;
        sink << u"<" << words.messageSet << u">\n<" << words.prefix << u"STMTTRNRS>\n<TRNUID>" << identifier
             << u"\n<STATUS>\n<CODE>0\n<SEVERITY>INFO\n</STATUS>\n<" << words.prefix << u"STMTRS>\n<CURDEF>"
             << (currency ? escaped(currency->code()) : QString()) << u"\n";
        switch (words.kind) {
        case Kind::Bank:
            // The bank and branch values are constants; of the account itself only the identifier
            // and the type appear.
            sink << u"<BANKACCTFROM>\n<BANKID>00000\n<BRANCHID>00000\n<ACCTID>" << identifier << u"\n<ACCTTYPE>"
                 << words.type << u"\n</BANKACCTFROM>\n";
            break;
        case Kind::CreditCard:
            sink << u"<CCACCTFROM>\n<ACCTID>" << identifier << u"\n</CCACCTFROM>\n";
            break;
        case Kind::Investment:
            sink << u"<INVACCTFROM>\n<BROKERID>" << BrokerID << u"\n<ACCTID>" << identifier << u"\n</INVACCTFROM>\n";
            break;
        }
        if (words.kind == Kind::Investment) {
            // An investment statement closes without a list or balance, so a note tells the user
            // how many transactions of which account were left out. An account without
            // transactions gives no note.
            if (!account->transactions().isEmpty())
                addWriterNote(ZVModelSupport::fillFormat(
                    QBLocalizedString(QStringLiteral("OFXInvestmentTransactionsLeftOut")),
                    {owner ? owner->fullName() : QString(), QString::number(account->transactions().size())}));
        } else {
            // The range needs a pass of its own because DTSTART and DTEND stand before the
            // transactions. It uses the transactions' own date even when DTPOSTED is mapped to the
            // value date.
            QDateTime first, last;
            // Only the dates: no record is made for them.
            for (qsizetype i = 0; i < account->transactionsCount(); ++i) {
                const ZVAbstractTransaction* transaction = account->transactionAt(i);
                if (!transaction)
                    continue;
                const QDateTime& date = transaction->date();
                if (!date.isValid())
                    continue;
                if (!first.isValid() || date < first)
                    first = date;
                if (!last.isValid() || date > last)
                    last = date;
            }
            // If no transaction has a valid date, both ends of the range are the current time.
            sink << u"<BANKTRANLIST>\n<DTSTART>" << dates.stringFromDate(first.isValid() ? first : QBClock::now())
                 << u"\n<DTEND>" << dates.stringFromDate(last.isValid() ? last : QBClock::now()) << u"\n";
            for (const std::shared_ptr<ZVExportedTransaction>& record : account->transactions()) {
                // Loads the record behind the column calls below, so it must come first for each
                // transaction.
                readColumnsOf(*record);
                const ZVAbstractTransaction* transaction = record->transaction();
                // A column's text at the end of the line; false when it has no value.
                auto appendColumn = [&](qsizetype column) { return columnMayHaveText(column) && appendColumnText(column, line); };
                line.clear();
                line.append(QStringView(u"<STMTTRN>\n"));
                for (qsizetype i = 0; i < fields.size(); ++i) {
                    // Two places to cut back to: begin drops a value but keeps its tag, tagStart
                    // drops the tag as well.
                    const size_t tagStart = line.size();
                    line.append(QStringView(tags[i]));
                    const size_t begin = line.size();
                    switch (kinds[size_t(i)]) {
                    case 't':
                        // An empty type is the amount's direction.
                        if (!appendColumn(typeColumn) || line.size() == begin) {
                            line.truncate(begin);
                            // An amount of -12.50 gives DEBIT; zero, a positive amount or a record
                            // without a transaction gives CREDIT.
                            line.append(QStringView(transaction && transaction->amount().isNegative() ? debit : credit));
                        }
                        break;
                    case 'i':
                        // An empty ID is the transaction's own; without a transaction, an ID without a value is left out.
                        if (const bool has = appendColumn(idColumn); line.size() == begin) {
                            // The transaction's ID fills in whether the column had no value or an
                            // empty one. Without a transaction, an empty value that is present
                            // keeps its bare tag.
                            if (transaction) {
                                line.append(QStringView(transaction->ID()));
                            } else if (!has) {
                                line.truncate(tagStart);
                                // Goes on to the next field, past the escaping and the line feed
                                // below, whereas break leads to them.
                                continue;
                            }
                        }
                        break;
                    default:
                        // A value that is present but empty keeps its tag; only a column without a
                        // value loses its line.
                        if (!appendColumn(i)) {
                            line.truncate(tagStart);
                            continue;
                        }
                    }
                    // Starts behind the tag, whose own angle brackets must stay, and runs before
                    // the line feed is added, which would otherwise be turned into a space.
                    escapeInPlace(line, begin);
                    line.append(u'\n');
                }
                line.append(QStringView(u"</STMTTRN>\n"));
                sink << line.view();
            }
            // Set for each account, since one formatter serves them all and the currencies may
            // differ in their decimals.
            balanceFormatter.setMaximumFractionDigits(currency ? currency->fractionDigits() : 2);
            sink << u"</BANKTRANLIST>\n<LEDGERBAL>\n<BALAMT>"
                 << balanceFormatter.stringFromNumber(owner ? owner->balance() : QBDecimal()) << u"\n<DTASOF>" << now
                 << u"\n</LEDGERBAL>\n";
        }
        // Closes in reverse what was opened before the account block, with the same prefix, for
        // all three kinds.
        sink << u"</" << words.prefix << u"STMTRS>\n</" << words.prefix << u"STMTTRNRS>\n</" << words.messageSet << u">\n";
    }
    sink << u"</OFX>\n";
    return true;
}
