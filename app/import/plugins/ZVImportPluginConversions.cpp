// The converters of ZVImportPlugin, its check step for raw values no
// converter resolves, and its creation of transactions from imported values.

#include "import/plugins/ZVImportPlugin.h"

#include <QMap>
#include <algorithm>
#include <limits>
#include <QSet>

#include "accounts/ZVAbstractAccount.h"
#include "accounts/ZVCategory.h"
#include "accounts/ZVCurrency.h"
#include "foundation/QBBoolean.h"
#include "foundation/QBCharacterSeparator.h"
#include "foundation/QBCurrencyFormatter.h"
#include "foundation/QBDateFormatter.h"
#include "foundation/QBObserver.h"
#include "foundation/QBPercentageFormatter.h"
#include "foundation/QBStringExtensions.h"
#include "import/plugins/ZVImportLogging.h"
#include "import/plugins/ZVImportNumberText.h"
#include "import/plugins/ZVImportProgress.h"
#include "import/plugins/ZVUnmappedImportedValue.h"
#include "import/session/ZVImportedAccount.h"
#include "import/session/ZVImportedFieldKeys.h"
#include "import/session/ZVImportedTransaction.h"
#include "import/session/ZVSharedImportedTexts.h"
#include "invoicing/ZVInvoice.h"
#include "invoicing/ZVLibraryInvoicing.h"
#include "library/ZVLibrary.h"
#include "platform/QBLocalizedString.h"
#include "securities/ZVLibrarySecurities.h"
#include "securities/ZVSecurity.h"
#include "store/QBDatabaseManager.h"
#include "transactions/ZVAbstractTransactionSplit.h"
#include "transactions/ZVAmountSign.h"
#include "transactions/ZVInvestmentTransactionType.h"
#include "transactions/ZVTransaction.h"
#include "transactions/ZVTransactionStatus.h"

namespace {

// These key paths share one converter, whose formatter takes the currency of the line's account
// before each reading.
const QStringList AmountKeyPaths{QStringLiteral("amount"), QStringLiteral("debit"), QStringLiteral("credit"),
                                 QStringLiteral("amountWithoutTaxes"), QStringLiteral("taxes"),
                                 QStringLiteral("investmentTransactionInfo.commission")};
const QStringList BooleanKeyPaths{QStringLiteral("ignoredInBudgets"), QStringLiteral("ignoredInReports"),
                                  QStringLiteral("ignoredInAverageBalance"), QStringLiteral("refund")};
// Skipped on the splits of a transaction that keeps its own amount and divides it by ratios. The
// sign and the tax rate are not read as amounts, yet they are skipped along with them.
const QStringList SplitAmountKeyPaths{QStringLiteral("amount"), QStringLiteral("amountSign"), QStringLiteral("debit"),
                                      QStringLiteral("credit"), QStringLiteral("amountWithoutTaxes"),
                                      QStringLiteral("taxes"), QStringLiteral("taxesRate")};

// The variant holds the base pointer type, whatever the constant's class, because constantName
// later takes it out as exactly that type. An invalid variant is how the converters report a text
// they cannot resolve.
QVariant constantValue(const QBConstant* constant)
{
    return constant ? QVariant::fromValue(constant) : QVariant();
}

// Zero remains a valid value here; only an absent number gives an invalid variant.
QVariant decimalValue(const std::optional<QBDecimal>& value)
{
    return value ? QVariant::fromValue(*value) : QVariant();
}

bool isDebitOrCredit(const QString& keyPath)
{
    return keyPath == u"debit" || keyPath == u"credit";
}

// None or zero: a debit or credit column that says nothing about this line.
bool isEmptyAmount(const QVariant& value)
{
    // A line with debit "0.00" and credit "25.00" must end up with the credit alone. Without this
    // test the zero debit would also be set and could replace the amount, depending on the order
    // of the key paths.
    return !value.isValid() || value.value<QBDecimal>().isZero() || value.value<QBDecimal>().isNaN();
}

// Both separators set: fixed characters; otherwise the formatter guesses.
std::optional<ZVImportNumberText::Separators> separatorsOf(const ZVImportPlugin& plugin)
{
    // One separator alone counts as none. A chosen "no grouping" is a separator object, not null,
    // so it still means fixed separators, with an empty grouping if its character is empty.
    if (!plugin.decimalSeparator() || !plugin.groupingSeparator())
        return std::nullopt;
    return ZVImportNumberText::Separators{plugin.decimalSeparator()->character(), plugin.groupingSeparator()->character()};
}

void applySeparators(QBNumberFormatter& formatter, const std::optional<ZVImportNumberText::Separators>& separators)
{
    if (!separators)
        return;
    // The formatter and ZVImportNumberText must work from the same separators; if the formatter
    // went on guessing, the grouping check could approve a text that is then read in another way.
    formatter.setGuessesSeparators(false);
    formatter.setDecimalSeparator(separators->decimal);
    formatter.setGroupingSeparator(separators->grouping);
}

bool mayBeInsidePlainAmounts(const QBCurrencyProtocol* currency)
{
    // A null currency has no names to find, so an account without a currency does not rule out the
    // plain reading.
    return currency
           && (ZVImportNumberText::mayNameAPlainNumberPart(currency->symbol())
               || ZVImportNumberText::mayNameAPlainNumberPart(currency->code()));
}

// Whether the currency formatter reads a plain amount as
// ZVImportNumberText::plainNumber does: it looks for its currencies' names
// in the text first, so none may be made of a plain amount's characters.
// Its list is set once; each account's currency is checked when it comes.
template <class Formatter>
std::function<bool(const Formatter&)> plainAmountsCheck()
{
    // Kept behind a shared pointer because a std::function copies its callable: all copies of the
    // converter then use one memory of what was checked.
    struct Checked {
        std::optional<bool> listed;
        const QBCurrencyProtocol* currency = nullptr;
        bool currencyAllows = true;
    };
    auto checked = std::make_shared<Checked>();
    return [checked](const Formatter& formatter) {
        // Worked out at the first reading and never again, so the formatter's currency list must
        // be complete before its first text is converted.
        if (!checked->listed) {
            const QList<const QBCurrencyProtocol*> currencies = formatter.currencies();
            checked->listed = std::none_of(currencies.cbegin(), currencies.cend(), mayBeInsidePlainAmounts);
        }
        // Currencies are compared by address. The starting state, no currency and allowed, already
        // holds for an account without one.
        if (formatter.currency() != checked->currency) {
            checked->currency = formatter.currency();
            checked->currencyAllows = !mayBeInsidePlainAmounts(checked->currency);
        }
        return *checked->listed && checked->currencyAllows;
    };
}

// A converter that works on a text of its own: the statement's characters are copied
// for it (the date and number converters read them where they stand).
template <class Convert>
ZVImportValueConverter textConverter(Convert convert)
{
    return [convert = std::move(convert)](QStringView view, const ZVAbstractAccount* account) -> QVariant {
        return convert(view.toString(), account);
    };
}

// A number converter over a shared formatter: the text is checked and
// prepared first; a refused text gives none, logged. Where the formatter
// reads plain amounts alike (readsPlain), those skip its general reading.
template <class Formatter>
ZVImportValueConverter numberConverter(std::shared_ptr<Formatter> formatter,
                                       std::optional<ZVImportNumberText::Separators> separators,
                                       std::function<void(Formatter&, const ZVAbstractAccount*)> prepare = {},
                                       std::function<bool(const Formatter&)> readsPlain = {})
{
    // The formatter is shared by all copies of the converter, and prepare changes it. Two copies
    // of one converter must therefore not run at the same time.
    return [formatter, separators, prepare, readsPlain](QStringView view, const ZVAbstractAccount* account) -> QVariant {
        // This comes first because readsPlain judges the formatter by its current currency.
        if (prepare)
            prepare(*formatter, account);
        if (readsPlain && readsPlain(*formatter)) {
            if (const std::optional<QBDecimal> plain = ZVImportNumberText::plainNumber(view, separators)) {
                // plainNumber gives the value before rounding, so the formatter's own rounding is
                // applied here. Without it, the same amount could differ between the short path
                // and the general one.
                const QBDecimal rounded = plain->decimalNumberByRoundingAccordingToBehavior(formatter->decimalNumberBehavior());
                return rounded.isNaN() ? QVariant() : QVariant::fromValue(rounded);
            }
        }
        // The general path: a text such as "(12.50)" gets its sign in front before the formatter
        // sees it, and "1.5.2" is refused instead of being read as 152.
        const QString text = view.toString();
        const std::optional<QString> prepared = ZVImportNumberText::prepared(text, separators);
        if (!prepared) {
            qCInfo(lcZVImport) << "Refused the number" << text << ": its grouping is not by thousands";
            return {};
        }
        std::optional<QBDecimal> value;
        // A text the formatter cannot read gives an invalid value without a log line; only a
        // refused grouping is logged.
        if (!formatter->getObjectValue(&value, *prepared))
            return {};
        return decimalValue(value);
    };
}

// Every category of the tree under its path of names joined with " : ".
void mapCategories(const QList<ZVCategory*>& categories, const QString& prefix, QHash<QString, ZVCategory*>& map,
                   QSet<const ZVCategory*>& seen)
{
    // The set of visited categories is shared through the whole recursion, so a category reached
    // twice is entered once and a loop in the tree cannot recurse for ever. A category without a
    // name is left out together with everything below it.
    for (ZVCategory* category : categories) {
        if (!category || seen.contains(category) || category->name().isEmpty())
            continue;
        seen.insert(category);
        const QString path = prefix.isEmpty() ? category->name() : prefix + QStringLiteral(" : ") + category->name();
        // A child "Rent" of "Home" is entered as "Home : Rent". If two categories have the same
        // path, the later one visited replaces the earlier.
        map.insert(path, category);
        if (!category->isLeaf())
            mapCategories(category->categories(), path, map, seen);
    }
}

// Tries the text as a constant's name, then as its description, and only then the stored mapping.
// A mapping therefore cannot give another meaning to a text that already names a constant.
// Mappings hold the constant's name, as constantName records it.
template <class Constant>
const Constant* constantForText(const ZVImportPlugin& plugin, const QString& text)
{
    if (const Constant* constant = Constant::constantWithName(text))
        return constant;
    if (const Constant* constant = Constant::constantWithDescription(text))
        return constant;
    const QString mapped = plugin.mappedValueForKey(ZVImportPlugin::mappingKey(Constant::staticClassName(), text));
    return mapped.isNull() ? nullptr : Constant::constantWithName(mapped);
}

QString localizedKeyPath(const QString& keyPath)
{
    return QBLocalizedString(keyPath);
}

} // namespace

// Builds the converters from the state at the time of the call. Separators, date pattern,
// currencies, categories, securities and invoices are captured now, while mapped values are looked
// up through the configuration at each conversion. A new mapping thus works with existing
// converters, but a new category or a changed separator needs a fresh set. The library's objects
// are held by plain pointers and must outlive the converters.
ZVImportValueConverters ZVImportPlugin::transformersForDatabaseManager(QBDatabaseManager* manager)
{
    ZVImportValueConverters converters;
    // Without a library the tables of categories, securities and invoices stay empty; dates and
    // numbers are still converted.
    ZVLibrary* root = library(manager);
    const std::optional<ZVImportNumberText::Separators> separators = separatorsOf(*this);
    // The converters hold the configuration weakly, like the unmapped values.
    QBWeakPointer<ZVImportPlugin> self(this);

    auto dates = std::make_shared<QBDateFormatter>();
    // A stored empty pattern reads with the locale's, as a new configuration would.
    dates->setDateFormat(dateFormat().isEmpty() ? localeDateFormat() : dateFormat());
    // A statement repeats few days over many lines and reading a date by its
    // pattern is costly: each text is read once (a bounded memory of them,
    // decades of days).
    auto readDates = std::make_shared<QHash<QString, QVariant>>();
    // A compact numeric pattern reads a date from its leading digits alone: remembered
    // by those as a number, an OFX date's time and zone are neither hashed nor copied.
    auto readDays = std::make_shared<QHash<quint64, QVariant>>();
    const qsizetype dayLength = dates->numericPatternPrefixLength();
    const ZVImportValueConverter date = [dates, readDates, readDays, dayLength](QStringView view,
                                                                                const ZVAbstractAccount*) -> QVariant {
        constexpr qsizetype RememberedDates = 16384;
        // A text shorter than the numeric prefix cannot hold a whole day and goes straight to the
        // general reading.
        if (dayLength > 0 && view.size() >= dayLength) {
            const QStringView day = view.first(dayLength);
            // The prefixes all have the same length, so leading zeros lost in the number cannot
            // make two different prefixes share a key. With a length of 8, a 14-digit text is
            // found under its first 8 digits, whatever follows them.
            const std::optional<quint64> digits = QB::decimalDigitsValue(day);
            if (digits) {
                if (const auto found = readDays->constFind(*digits); found != readDays->cend())
                    return found.value();
            }
            // Only a day the direct reading takes is remembered, by its digits (it takes no
            // other characters): any other text goes the general way, whole.
            if (const std::optional<QDateTime> value = dates->numericPatternDate(day)) {
                const QVariant result(*value);
                // A full memory is not emptied: further days are still read, but no longer
                // remembered.
                if (digits && readDays->size() < RememberedDates)
                    readDays->insert(*digits, result);
                return result;
            }
        }
        // Looked for over the statement's own characters: only a new day's text is copied.
        if (const auto found = readDates->constFind(QString::fromRawData(view.constData(), view.size()));
            found != readDates->cend())
            return found.value();
        // The memory needs a key that owns its characters. The lookup above borrows the
        // statement's, which is enough for a search but must not be stored, as the statement may
        // go away first.
        const QString text = view.toString();
        std::optional<QDateTime> value;
        // An unreadable text is remembered too, as an invalid value, so a bad text that repeats
        // costs one attempt.
        const QVariant result = dates->getObjectValue(&value, text) && value ? QVariant(*value) : QVariant();
        if (readDates->size() < RememberedDates)
            readDates->insert(text, result);
        return result;
    };
    // Both date fields use one converter and so one memory: a value date with the same text as a
    // date already seen is not read again.
    converters.insert(QStringLiteral("date"), date);
    converters.insert(QStringLiteral("valueDate"), date);

    auto amounts = std::make_shared<QBCurrencyFormatter>();
    applySeparators(*amounts, separators);
    // The plain reading takes "1250" as 1250. The formatter must not put in a decimal separator of
    // its own, or the two paths would give different amounts.
    amounts->setCanInsertDecimalSeparatorAutomatically(false);
    if (root) {
        QList<const QBCurrencyProtocol*> currencies;
        for (const ZVCurrency* currency : root->currencies())
            currencies.append(currency);
        // Set before the amount converter exists, because plainAmountsCheck looks at this list
        // once, at the first amount.
        amounts->setCurrencies(currencies);
    }
    const ZVImportValueConverter amount = numberConverter<QBCurrencyFormatter>(
        amounts, separators, [](QBCurrencyFormatter& formatter, const ZVAbstractAccount* account) {
            // The formatter passes from one account to the next, so a missing account must also
            // clear the currency; otherwise the previous account's would stay in force. It is set
            // only when it changes.
            const QBCurrencyProtocol* currency = account ? account->currency() : nullptr;
            if (formatter.currency() != currency)
                formatter.setCurrency(currency);
        },
        plainAmountsCheck<QBCurrencyFormatter>());
    for (const QString& keyPath : AmountKeyPaths)
        converters.insert(keyPath, amount);

    converters.insert(QStringLiteral("amountSign"), textConverter([self](const QString& text, const ZVAbstractAccount*) -> QVariant {
        // The raw text is never taken as a sign's name: only a mapping says what it means.
        if (!self)
            return {};
        const QString mapped = self->mappedValueForKey(mappingKey(ZVAmountSign::staticClassName(), text));
        return constantValue(mapped.isNull() ? nullptr : ZVAmountSign::constantWithName(mapped));
    }));

    // The percentage formatter itself divides by 100 ("50" and "50 %" are one half).
    auto percentages = std::make_shared<QBPercentageFormatter>();
    applySeparators(*percentages, separators);
    // No readsPlain is given here: plainNumber would turn "50" into 50, where this formatter gives
    // 0.5. Every percentage must go through the formatter.
    const ZVImportValueConverter percentage = numberConverter<QBPercentageFormatter>(percentages, separators);
    converters.insert(QStringLiteral("taxesRate"), percentage);
    converters.insert(QStringLiteral("ratio"), percentage);

    converters.insert(QStringLiteral("status"), textConverter([self](const QString& text, const ZVAbstractAccount*) -> QVariant {
        return self ? constantValue(constantForText<ZVTransactionStatus>(*self.get(), text)) : QVariant();
    }));
    converters.insert(QStringLiteral("investmentTransactionInfo.type"),
                      textConverter([self](const QString& text, const ZVAbstractAccount*) -> QVariant {
                          return self ? constantValue(constantForText<ZVInvestmentTransactionType>(*self.get(), text)) : QVariant();
                      }));

    // The tree is flattened once into a table of paths, so that a line costs a lookup and not a
    // walk through the categories.
    auto categories = std::make_shared<QHash<QString, ZVCategory*>>();
    if (root) {
        QSet<const ZVCategory*> seen;
        mapCategories(root->categories(), {}, *categories, seen);
    }
    // The text is brought to the standard path form before it is looked up. A path that exists
    // wins over a mapping.
    converters.insert(QStringLiteral("category"), textConverter([self, categories](const QString& text, const ZVAbstractAccount*) -> QVariant {
        const QString path = QB::stringByStandardizingObjectPathComponents(text);
        if (ZVCategory* category = categories->value(path))
            return qbWrap(category);
        if (!self)
            return {};
        // The key is built from the standardized path, exactly as the check step builds it; with
        // the raw text, a mapping saved there would not be found here. The mapped path is
        // standardized in turn, as it must match the table.
        const QString mapped = self->mappedValueForKey(mappingKey(QStringLiteral("ZVCategory"), path));
        ZVCategory* category = mapped.isNull() ? nullptr : categories->value(QB::stringByStandardizingObjectPathComponents(mapped));
        return category ? qbWrap(category) : QVariant();
    }));

    auto securities = std::make_shared<QHash<QString, ZVSecurity*>>();
    if (root) {
        // Securities are matched by their exact name, capitals included. With two of the same
        // name, the later one in the list is found.
        for (ZVSecurity* security : ZVLibrarySecurities::of(root).securities())
            securities->insert(security->name(), security);
    }
    converters.insert(QStringLiteral("investmentTransactionInfo.security"),
                      textConverter([self, securities](const QString& text, const ZVAbstractAccount*) -> QVariant {
                          ZVSecurity* security = securities->value(text);
                          // The mapping is consulted when no security has the text as its name,
                          // and it holds the name of the one chosen.
                          if (!security && self) {
                              const QString mapped = self->mappedValueForKey(mappingKey(QStringLiteral("ZVSecurity"), text));
                              security = mapped.isNull() ? nullptr : securities->value(mapped);
                          }
                          return security ? qbWrap(security) : QVariant();
                      }));

    auto shares = std::make_shared<QBNumberFormatter>();
    applySeparators(*shares, separators);
    // A plain number formatter has no currency names to look for, so its plain reading is always
    // allowed.
    converters.insert(QStringLiteral("investmentTransactionInfo.shares"), numberConverter<QBNumberFormatter>(shares, separators, {}, [](const QBNumberFormatter&) { return true; }));

    // The constant's own names come first, then the mapping. The result is the constant's value as
    // an int, not the constant, unlike the status and type converters.
    const ZVImportValueConverter boolean = textConverter([self](const QString& text, const ZVAbstractAccount*) -> QVariant {
        const QBBoolean* constant = QBBoolean::constantWithName(text);
        if (!constant && self) {
            const QString mapped = self->mappedValueForKey(mappingKey(QBBoolean::staticClassName(), text));
            constant = mapped.isNull() ? nullptr : QBBoolean::constantWithName(mapped);
        }
        return constant ? QVariant(int(constant->value())) : QVariant();
    });
    for (const QString& keyPath : BooleanKeyPaths)
        converters.insert(keyPath, boolean);

    // Invoices are found by their number (a property of the invoicing records).
    auto invoices = std::make_shared<QHash<QString, ZVInvoice*>>();
    if (root) {
        for (ZVInvoice* invoice : ZVLibraryInvoicing::of(root).invoices()) {
            const QString number = invoice->valueForKey(QStringLiteral("number")).toString();
            // Invoices without a number are left out, so that no text can be matched to them. Of
            // two with the same number, the later one is found.
            if (!number.isEmpty())
                invoices->insert(number, invoice);
        }
    }
    // As for securities, an invoice that carries the number wins and the mapping, itself a number,
    // comes second.
    converters.insert(QStringLiteral("invoice"), textConverter([self, invoices](const QString& text, const ZVAbstractAccount*) -> QVariant {
        ZVInvoice* invoice = invoices->value(text);
        if (!invoice && self) {
            const QString mapped = self->mappedValueForKey(mappingKey(QStringLiteral("ZVInvoice"), text));
            invoice = mapped.isNull() ? nullptr : invoices->value(mapped);
        }
        return invoice ? qbWrap(invoice) : QVariant();
    }));
    return converters;
}

// Check step

namespace {

using Maker = std::function<void(const QString& text, const QString& keyPath)>;

QList<const QBConstant*> constantsOf(const QList<const QBConstant*>& constants)
{
    return constants;
}

// Copies the typed constants into a list of base pointers, the one type that the choices of all
// constant classes share.
template <class Constant>
QList<const QBConstant*> allConstants()
{
    QList<const QBConstant*> constants;
    for (const Constant* constant : Constant::constants())
        constants.append(constant);
    return constants;
}

// Records the chosen object's text under the key (JSON null for the empty
// choice) and takes the value out of the list.
std::function<void(const QVariant&)> mapBlock(QBWeakPointer<ZVImportPlugin> plugin, const QString& key,
                                              std::function<QString(const QVariant&)> textOf)
{
    return [plugin, key, textOf](const QVariant& chosen) {
        // The block is kept in the unmapped value and may be run after the configuration is gone;
        // it then does nothing.
        if (!plugin)
            return;
        // An invalid choice gives a null text, which mapValue stores as JSON null. So does a
        // choice from which textOf gets no text.
        plugin->mapValue(chosen.isValid() ? textOf(chosen) : QString(), key);
        // Removal comes last because it drops the list's hold on the value that contains this very
        // block; nothing captured should be used after it.
        plugin->unmappedValues().remove(key);
    };
}

// Stores the name and not the description, since the converters look a mapped constant up by name.
QString constantName(const QVariant& chosen)
{
    const QBConstant* constant = chosen.value<const QBConstant*>();
    return constant ? constant->name() : QString();
}

// Without a library the observer is still made, but observes nothing. The children and leaf key
// paths are given for categories alone, which form a tree.
std::unique_ptr<QBObserver> libraryObserver(ZVLibrary* root, const QString& keyPath, const QString& childrenKeyPath = {},
                                            const QString& leafKeyPath = {})
{
    auto observer = std::make_unique<QBObserver>(keyPath, childrenKeyPath, leafKeyPath);
    if (root)
        observer->setObservedObject(root);
    return observer;
}

} // namespace

// Sets up one maker for each target that the user can resolve, pairs the makers with the mapped
// fields, then converts every line's texts. A text whose conversion is invalid goes to its maker,
// which adds one entry to unmappedValues_. Entries from an earlier check are not cleared and are
// not added twice.
void ZVImportPlugin::checkUnmappedValues(const ZVImportedAccountList& accounts, QBDatabaseManager* manager)
{
    // A fresh set is made for each check, so objects added to the library since the last one are
    // found and no longer asked about.
    const ZVImportValueConverters converters = transformersForDatabaseManager(manager);
    ZVLibrary* root = library(manager);
    // The makers use this directly, as they end with the call. The map and create blocks stay
    // behind in the unmapped values, so they hold the configuration weakly.
    QBWeakPointer<ZVImportPlugin> self(this);

    // One maker per target type: asks once per raw text, and never for a text
    // already mapped (a null mapping included).
    auto makerFor = [this](const QString& className, std::function<void(ZVUnmappedImportedValue&, const QString& key)> fill) -> Maker {
        return [this, className, fill](const QString& text, const QString& keyPath) {
            // Category texts are standardized before the key is made. Spellings that lead to the
            // same path then ask once, and the key is the one the category converter will look up.
            const QString value = className == u"ZVCategory" ? QB::stringByStandardizingObjectPathComponents(text) : text;
            const QString key = mappingKey(className, value);
            // A text mapped to nothing also converts to an invalid value and arrives here on every
            // line that has it; this test is what keeps it from being asked again.
            if (isValueMapped(key) || unmappedValues_.contains(key))
                return;
            auto unmapped = std::make_shared<ZVUnmappedImportedValue>();
            unmapped->setValue(value);
            unmapped->setKeyPath(localizedKeyPath(keyPath));
            // The value and its key path are set before fill, because the create blocks take their
            // name from the value. The key is passed along so that the blocks can remove the entry
            // later.
            fill(*unmapped, key);
            unmappedValues_.insert(key, unmapped);
        };
    };
    auto constantFill = [self](QList<const QBConstant*> constants, const QBConstant* preset, bool withImage,
                               std::optional<QString> placeholder) {
        // Shared by the constant types, which differ in their list, their preset, their icon and
        // their text for the empty choice.
        return [self, constants, preset, withImage, placeholder](ZVUnmappedImportedValue& unmapped, const QString& key) {
            unmapped.setConstantChoices(constantsOf(constants));
            unmapped.setTitleKeyPath(QStringLiteral("description"));
            if (withImage)
                unmapped.setImageKeyPath(QStringLiteral("icon"));
            if (placeholder)
                unmapped.setNullPlaceholder(*placeholder);
            // The preset is proposed, not recorded: it is set before the map block is attached,
            // and the configuration changes when that block runs.
            if (preset)
                unmapped.setMappedObject(QVariant::fromValue(preset));
            unmapped.setMapBlock(mapBlock(self, key, constantName));
        };
    };

    QHash<QString, Maker> makers;
    makers.insert(QStringLiteral("amountSign"),
                  makerFor(ZVAmountSign::staticClassName(),
                           constantFill(allConstants<ZVAmountSign>(), ZVAmountSign::debit(), false, std::nullopt)));
    makers.insert(QStringLiteral("status"),
                  makerFor(ZVTransactionStatus::staticClassName(),
                           constantFill(allConstants<ZVTransactionStatus>(), ZVTransactionStatus::createdStatus(), true,
                                        std::nullopt)));
    // The one constant type here without a preset; it has a placeholder for the empty choice
    // instead.
    makers.insert(QStringLiteral("investmentTransactionInfo.type"),
                  makerFor(ZVInvestmentTransactionType::staticClassName(),
                           constantFill(allConstants<ZVInvestmentTransactionType>(), nullptr, false, QStringLiteral(""))));
    const Maker booleanMaker = makerFor(
        QBBoolean::staticClassName(), constantFill(allConstants<QBBoolean>(), QBBoolean::falseBoolean(), false, std::nullopt));
    // The boolean targets share one maker and therefore one key per text. A word found in both
    // "refund" and "ignoredInReports" is asked once, under the key path that met it first, and the
    // answer holds for both.
    for (const QString& keyPath : BooleanKeyPaths) {
        makers.insert(keyPath, [booleanMaker](const QString& text, const QString& path) {
            // "0", "1" and the constants' names convert on their own.
            if (QBBoolean::constantWithName(text))
                return;
            booleanMaker(text, path);
        });
    }
    makers.insert(QStringLiteral("category"),
                  makerFor(QStringLiteral("ZVCategory"), [self, root, manager](ZVUnmappedImportedValue& unmapped, const QString& key) {
                      unmapped.setObserver(libraryObserver(root, QStringLiteral("categories"), QStringLiteral("categories"),
                                                           QStringLiteral("leaf")));
                      unmapped.setTitleKeyPath(QStringLiteral("name"));
                      unmapped.setImageKeyPath(QStringLiteral("icon"));
                      unmapped.setCanSelectGroups(true);
                      unmapped.setNullPlaceholder(QBLocalizedString(QStringLiteral("NoCategory")));
                      unmapped.setCreate(true);
                      // Copied out of the unmapped value, so that the block stored inside that
                      // value does not refer back to it.
                      const QString path = unmapped.value();
                      // Creating a category records no mapping. Converters made afterwards find it
                      // by its path, while those already made do not, as their table was filled
                      // earlier. The library is looked up again when the block runs.
                      unmapped.setCreateBlock([self, manager, path, key] {
                          if (ZVLibrary* target = library(manager))
                              target->createCategoryForObjectPath(path);
                          if (self)
                              self->unmappedValues().remove(key);
                      });
                      // The full name is stored, not the last name alone, because the converter
                      // looks it up in a table of whole paths.
                      unmapped.setMapBlock(mapBlock(self, key, [](const QVariant& chosen) {
                          auto* category = qbUnwrap<ZVCategory>(chosen);
                          return category ? category->fullName() : QString();
                      }));
                  }));
    makers.insert(QStringLiteral("investmentTransactionInfo.security"),
                  makerFor(QStringLiteral("ZVSecurity"), [self, root, manager](ZVUnmappedImportedValue& unmapped, const QString& key) {
                      unmapped.setObserver(libraryObserver(root, QStringLiteral("securities")));
                      unmapped.setTitleKeyPath(QStringLiteral("name"));
                      unmapped.setNullPlaceholder(QBLocalizedString(QStringLiteral("NoSecurity")));
                      unmapped.setCreate(true);
                      const QString name = unmapped.value();
                      // The new security takes the statement's text as its name, which is what
                      // lets the next set of converters find it without a mapping.
                      unmapped.setCreateBlock([self, manager, name, key] {
                          ZVLibrary* target = library(manager);
                          auto* security = QBDatabaseObject::create<ZVSecurity>(manager);
                          if (security && target) {
                              security->setName(name);
                              ZVLibrarySecurities::of(target).addSecurities({security});
                          }
                          // The entry goes away whether or not a security could be made. If none
                          // was, the text is still unresolved, and a later check lists it again.
                          if (self)
                              self->unmappedValues().remove(key);
                      });
                      // The security's name is recorded, the same key under which the converter's
                      // table holds it.
                      unmapped.setMapBlock(mapBlock(self, key, [](const QVariant& chosen) {
                          auto* security = qbUnwrap<ZVSecurity>(chosen);
                          return security ? security->name() : QString();
                      }));
                  }));
    makers.insert(QStringLiteral("invoice"),
                  makerFor(QStringLiteral("ZVInvoice"), [self, root, manager](ZVUnmappedImportedValue& unmapped, const QString& key) {
                      unmapped.setObserver(libraryObserver(root, QStringLiteral("invoices")));
                      unmapped.setTitleKeyPath(QStringLiteral("fullTitle"));
                      unmapped.setNullPlaceholder(QBLocalizedString(QStringLiteral("NoInvoice")));
                      unmapped.setCreate(true);
                      const QString number = unmapped.value();
                      unmapped.setCreateBlock([self, manager, number, key] {
                          // Invoices are made once the invoicing records are stored.
                          ZVLibrary* target = library(manager);
                          auto* invoice = QBDatabaseObject::create<ZVInvoice>(manager);
                          if (invoice && target) {
                              // The number is set by key and before the invoice is added. The
                              // converter's table is keyed by this number, so a later set of
                              // converters finds the new invoice by the statement's text.
                              invoice->setValueForKey(number, QStringLiteral("number"));
                              ZVLibraryInvoicing::of(target).addInvoices({invoice});
                          } else {
                              qCWarning(lcZVImport) << "No invoice could be made for" << number;
                          }
                          if (self)
                              self->unmappedValues().remove(key);
                      });
                      unmapped.setMapBlock(mapBlock(self, key, [](const QVariant& chosen) {
                          const QBRuntimeObject* invoice = qbUnwrap(chosen);
                          // An invoice is mapped by its number, not by the full title shown in the
                          // list, because the converter looks it up by number.
                          return invoice ? invoice->valueForKey(QStringLiteral("number")).toString() : QString();
                      }));
                  }));

    // The mapped fields that have a maker and a converter, in the makers' order, worked out once.
    struct Checked {
        QString keyPath;
        // The statement's own name for the field; keyPath is the target it feeds.
        QString field;
        ZVImportValueConverter converter;
        Maker maker;
    };
    const auto checkedFields = [&](const QVariantMap& mapping) {
        QList<Checked> fields;
        for (auto it = makers.cbegin(); it != makers.cend(); ++it) {
            const QString field = mapping.value(it.key()).toString();
            const auto converter = converters.constFind(it.key());
            // A target without a maker is left out, so an amount or a date that does not convert
            // is not reported by this step. unreadableDates looks after the dates.
            if (!field.isNull() && converter != converters.cend())
                fields.append({it.key(), field, converter.value(), it.value()});
        }
        return fields;
    };
    const QList<Checked> transactionFields = checkedFields(transactionsMapping_);
    const QList<Checked> splitFields = checkedFields(splitsMapping_);
    auto check = [](const QList<Checked>& fields, const ZVImportedValues& values, const ZVAbstractAccount* account) {
        for (const Checked& checked : fields) {
            const QStringView text = values.view(checked.field);
            // An empty text means that the line has no value, and is neither converted nor asked
            // about. The text is copied only when it goes to a maker.
            if (!text.isEmpty() && !checked.converter(text, account).isValid())
                checked.maker(text.toString(), checked.keyPath);
        }
    };
    for (const std::shared_ptr<ZVImportedAccount>& importedAccount : accounts) {
        for (const std::shared_ptr<ZVImportedTransaction>& transaction : importedAccount->transactions()) {
            check(transactionFields, transaction->values(), importedAccount->account());
            if (splitFields.isEmpty())
                continue;
            for (const ZVImportedValues& split : transaction->splits())
                check(splitFields, split, importedAccount->account());
        }
    }
}

// Creation step

namespace {

// A mapped key path with what each line needs of it, worked out once.
struct MappedField {
    QString keyPath;
    // statementFieldsOf makes views of this string, so the list of fields must outlive those
    // views.
    QString field;
    // None: the text is the value.
    const ZVImportValueConverter* converter;
    // Set for the two columns where an empty, zero or unreadable amount is passed over instead of
    // being written.
    bool debitOrCredit;
    // Read only when the transaction's amount is the sum of its splits; the ratio below is read
    // only when it is not. A split thus gets an amount or a ratio, never both from the statement.
    bool splitAmount;
    bool ratio;
    // The transaction's date, which the unreadable-date check reads first.
    bool readDate;

    // The property a single key names, looked up once per class of the objects it is set on.
    mutable const QBClass* propertyClass = nullptr;
    // Null for a dotted key path and for a key the class does not declare; setOn then takes the
    // general way.
    mutable const QBProperty* property = nullptr;

    // The texts taken as they stand, shared between the lines where they repeat.
    mutable ZVSharedImportedTexts texts;

    // Only a text taken as it stands is copied out of the statement.
    QVariant convertedValue(QStringView text, const ZVAbstractAccount* account) const
    {
        // Text fields have no converter. Their characters are copied through the shared texts,
        // which is why convertedValue can be const and still fill that memory.
        return converter ? (*converter)(text, account) : QVariant(texts.text(text));
    }

    // What setValueForKeyPath does, without a search for the key's property on every line:
    // transactions and splits set a declared key through its property's setter, as
    // QBRuntimeObject::setValueForKey does (neither class overrides it).
    void setOn(QBRuntimeObject& object, const QVariant& value) const
    {
        const QBClass& cls = object.objectClass();
        // One class is remembered at a time. Objects of another class cause a new lookup, so a
        // setter is never used on a class it was not looked up for.
        if (propertyClass != &cls) {
            propertyClass = &cls;
            // A path such as "investmentTransactionInfo.type" leads to another object, so no
            // single property of this class can set it.
            property = keyPath.contains(QLatin1Char('.')) ? nullptr : cls.property(keyPath);
        }
        if (!property) {
            object.setValueForKeyPath(value, keyPath);
            return;
        }
        // A declared property without a setter is left alone, and the value is dropped silently.
        if (property->set)
            property->set(object, value);
    }
};

// Only mapped key paths are visited.
QList<MappedField> mappedFields(const QStringList& keyPaths, const std::function<QString(const QString&)>& fieldOf,
                                const ZVImportValueConverters& converters)
{
    // The result keeps the order of keyPaths, and that is the order in which values are later set
    // on an object.
    QList<MappedField> fields;
    for (const QString& keyPath : keyPaths) {
        const QString field = fieldOf(keyPath);
        if (field.isNull())
            continue;
        const auto converter = converters.constFind(keyPath);
        // The converter is pointed to, not copied. The hash it comes from must outlive the list
        // and must not change meanwhile, since an insertion could move its values.
        fields.append({keyPath, field, converter == converters.cend() ? nullptr : &converter.value(),
                       isDebitOrCredit(keyPath), SplitAmountKeyPaths.contains(keyPath), keyPath == u"ratio",
                       keyPath == u"date"});
    }
    return fields;
}

// The statement's field of each mapped key path, in the same order.
std::vector<QStringView> statementFieldsOf(const QList<MappedField>& fields)
{
    // The position is the link between the two lists: the text at index f belongs to the field at
    // index f. Leaving out or sorting an entry here would put texts into the wrong properties.
    std::vector<QStringView> names;
    names.reserve(size_t(fields.size()));
    for (const MappedField& mapped : fields)
        names.emplace_back(mapped.field);
    return names;
}

// The day numbering: per day, in chronological statement order.
void numberDays(const QList<ZVTransaction*>& transactions, const QString& dateKey)
{
    // A statement counts as newest first when its first transaction is later than its last one. If
    // both fall on the same instant, or no date is mapped, the order is taken as it stands.
    bool backwards = false;
    if (!dateKey.isEmpty() && transactions.size() > 1)
        backwards = transactions.first()->valueForKey(dateKey).toDateTime()
                    > transactions.last()->valueForKey(dateKey).toDateTime();
    // Keyed by the instant, as QDateTime compares: a date's hash alone costs more than the count.
    constexpr qint64 NoDate = std::numeric_limits<qint64>::min();
    QHash<qint64, qint64> counts;
    auto visit = [&counts](ZVTransaction* transaction) {
        const QDateTime& date = transaction->date();
        // A count starts at 0 for each new date, and transactions without a valid date share one
        // count of their own. For lines dated day 2, day 2, day 1, the walk goes from the end: day
        // 1 gets 0, the lower day 2 line gets 0 and the upper one 1.
        qint64& count = counts[date.isValid() ? date.toMSecsSinceEpoch() : NoDate];
        transaction->setIndex(count++);
    };
    if (backwards)
        std::for_each(transactions.crbegin(), transactions.crend(), visit);
    else
        std::for_each(transactions.cbegin(), transactions.cend(), visit);
}

// The number of lines in the order used by both unreadableDates and createTransactions; a list of
// dates read beforehand is accepted only if it has this length.
qsizetype linesOf(const ZVImportedAccountList& accounts)
{
    qsizetype lines = 0;
    for (const std::shared_ptr<ZVImportedAccount>& account : accounts)
        lines += account->transactions().size();
    return lines;
}

// Each line makes a transaction and at least one split: the manager's registry and
// the list grow once, not step by step as the statement's objects arrive.
void reserveForCreation(const ZVImportedAccountList& accounts, QBDatabaseManager& manager, QList<ZVTransaction*>& created)
{
    qsizetype lines = 0;
    qsizetype objects = 0;
    // Each target account's set grows by its lines once, not by doubling as they come.
    QHash<ZVAbstractAccount*, qsizetype> joining;
    for (const std::shared_ptr<ZVImportedAccount>& account : accounts) {
        for (const std::shared_ptr<ZVImportedTransaction>& imported : account->transactions()) {
            ++lines;
            // A line without splits counts for 2 objects, and one with three splits for 4. A
            // balancing split added later is not counted; these are reservations, not limits.
            objects += 1 + std::max<qsizetype>(1, imported->splits().size());
        }
        // Several imported accounts may lead to the same document account, so their lines are
        // added up before anything is reserved.
        if (ZVAbstractAccount* target = account->account())
            joining[target] += account->transactions().size();
    }
    manager.reserveObjects(objects);
    created.reserve(lines);
    // The transactions already in the account are counted in, since the reservation is for the
    // total size.
    for (auto it = joining.cbegin(); it != joining.cend(); ++it)
        it.key()->reserveTransactions(it.key()->rawTransactions().size() + it.value());
}

} // namespace

QStringList ZVImportPlugin::unreadableDates(const ZVImportedAccountList& accounts, QBDatabaseManager* manager)
{
    return unreadableDates(accounts, transformersForDatabaseManager(manager));
}

QStringList ZVImportPlugin::unreadableDates(const ZVImportedAccountList& accounts, const ZVImportValueConverters& converters,
                                            QList<QVariant>* readDates)
{
    const QString field = transactionsField(QStringLiteral("date"));
    // Without a mapped date field there is nothing to check, and readDates stays empty.
    // createTransactions then sees that its length does not match the lines and reads by itself.
    if (field.isEmpty())
        return {};
    const ZVImportValueConverter date = converters.value(QStringLiteral("date"));
    if (!date)
        return {};
    // Values are appended to what the list holds, so it should come in empty for its positions to
    // match the lines.
    if (readDates)
        readDates->reserve(readDates->size() + linesOf(accounts));
    QStringList unreadable;
    for (const std::shared_ptr<ZVImportedAccount>& account : accounts) {
        for (const std::shared_ptr<ZVImportedTransaction>& imported : account->transactions()) {
            const QStringView text = imported->values().view(field);
            const bool blank = text.trimmed().isEmpty();
            // A text already found unreadable is not converted again. The search through the list
            // stays short because the list is limited to MaximumUnreadableDates.
            const bool known = !blank && unreadable.contains(text);
            const QVariant value = blank || known ? QVariant() : date(text, account->account());
            // Something is appended for every line, blank and unreadable ones included, because
            // createTransactions finds a line's date by its position.
            if (readDates)
                readDates->append(value);
            if (blank || known || value.isValid())
                continue;
            unreadable.append(text.toString());
            // Stopping here can leave readDates shorter than the statement; the length test in
            // createTransactions then discards it.
            if (unreadable.size() == MaximumUnreadableDates)
                return unreadable;
        }
    }
    return unreadable;
}

QList<ZVTransaction*> ZVImportPlugin::createTransactions(const ZVImportedAccountList& accounts, QBDatabaseManager* manager)
{
    // The converters made here last until the inner call returns, which is long enough for the
    // pointers that its field lists keep to them.
    return manager ? createTransactions(accounts, manager, transformersForDatabaseManager(manager)) : QList<ZVTransaction*>();
}

// Works out the mapped fields once, then goes through the lines: create the transaction, set its
// own fields, fill its splits, and add a balancing split if the sum falls short or goes over. The
// day numbers come at the very end, as they need all the dates. The converters must stay unchanged
// during the call.
QList<ZVTransaction*> ZVImportPlugin::createTransactions(const ZVImportedAccountList& accounts, QBDatabaseManager* manager,
                                                         const ZVImportValueConverters& converters,
                                                         const QList<QVariant>* readDates)
{
    QList<ZVTransaction*> created;
    if (!manager)
        return created;
    const QStringList transactionKeyPaths = ZVTransaction::externalKeyPaths();
    const QStringList splitKeyPaths = ZVAbstractTransactionSplit::externalKeyPaths();
    const QString ratioField = splitsField(QStringLiteral("ratio"));
    const QList<MappedField> transactionFields = mappedFields(
        transactionKeyPaths, [this](const QString& keyPath) { return transactionsField(keyPath); }, converters);
    const QList<MappedField> splitFields
        = mappedFields(splitKeyPaths, [this](const QString& keyPath) { return splitsField(keyPath); }, converters);
    // Given to each transaction before its fields are set, so a mapped status from the statement
    // replaces it.
    const ZVTransactionStatus* status
        = setClearedStatusByDefault_ ? ZVTransactionStatus::clearedStatus() : ZVTransactionStatus::importedStatus();
    const ZVImportedFieldKeys transactionStatementFields(statementFieldsOf(transactionFields));
    const ZVImportedFieldKeys splitStatementFields(statementFieldsOf(splitFields));
    // One buffer for all lines, refilled for the transaction and then for each split. Its views
    // must be used before the next refill.
    std::vector<QStringView> texts;
    reserveForCreation(accounts, *manager, created);
    // A list of another length was read from a stopped check or from other accounts, and its
    // positions could give a line the wrong date. All dates are then converted here.
    if (readDates && readDates->size() != linesOf(accounts))
        readDates = nullptr;
    qsizetype line = -1;

    for (const std::shared_ptr<ZVImportedAccount>& importedAccount : accounts) {
        ZVAbstractAccount* account = importedAccount->account();
        const QBCurrencyProtocol* currency = account ? account->currency() : nullptr;
        for (const std::shared_ptr<ZVImportedTransaction>& imported : importedAccount->transactions()) {
            // A cancelled creation returns what it has made so far, without the day numbering.
            // Deciding what becomes of those transactions is left to the caller.
            if (creationProgress_ && creationProgress_->isCancelled())
                return created;
            if (creationProgress_)
                creationProgress_->advance();
            // Counted before the creation can fail, so that a line passed over does not shift the
            // dates of those after it.
            ++line;
            auto* transaction = QBDatabaseObject::create<ZVTransaction>(manager);
            if (!transaction)
                continue;
            imported->setTransaction(transaction);
            transaction->setStatus(status);
            // Without a document account the transaction is still created and returned, but joins
            // no account here.
            if (account)
                account->addTransaction(transaction);
            transaction->setUseSumOfSplits(true);
            const QList<ZVImportedValues>& splits = imported->splits();
            const bool severalSplits = splits.size() > 1;
            if (severalSplits && !ratioField.isNull()) {
                // Ratios are used only if all splits have one. With ratios "50" and "50" the
                // transaction keeps its own amount and the splits share it; with "50" and an empty
                // one, it stays the sum of its splits and the ratios are ignored.
                const bool everySplitHasRatio = std::all_of(splits.cbegin(), splits.cend(), [&ratioField](const ZVImportedValues& split) {
                    return !split.view(ratioField).isEmpty();
                });
                transaction->setUseSumOfSplits(!everySplitHasRatio);
            }

            imported->values().views(transactionStatementFields, texts);
            for (qsizetype f = 0; f < transactionFields.size(); ++f) {
                const MappedField& mapped = transactionFields[f];
                // A date the check read: a blank one has no value there and goes as any text.
                if (readDates && mapped.readDate) {
                    if (const QVariant& value = readDates->at(line); value.isValid()) {
                        mapped.setOn(*transaction, value);
                        continue;
                    }
                }
                const QStringView text = texts[size_t(f)];
                // An empty text leaves the property as creation set it, instead of clearing it.
                if (text.isEmpty())
                    continue;
                const QVariant value = mapped.convertedValue(text, account);
                // With separate debit and credit columns, the one that is empty or zero on this
                // line must not overwrite the one that holds the amount.
                if (mapped.debitOrCredit && isEmptyAmount(value))
                    continue;
                mapped.setOn(*transaction, value);
            }
            // Both are kept before the next steps clear them from the transaction; the balancing
            // split needs them at the end.
            const QBDecimal statementAmount = transaction->amount();
            ZVCategory* statementCategory = transaction->category();
            // With several splits to add up, the total already set would otherwise count alongside
            // theirs. It is cleared here and compared with the real sum later.
            if (severalSplits && transaction->useSumOfSplits()) {
                transaction->setValueForKey(QVariant(), QStringLiteral("amount"));
                transaction->setValueForKey(QVariant(), QStringLiteral("amountWithoutTaxes"));
            }
            if (severalSplits)
                transaction->setCategory(nullptr);

            for (qsizetype k = 0; k < splits.size(); ++k) {
                // The first statement split goes into the split the transaction already has, if
                // there is exactly one. Adding a new one for it would leave the existing split
                // beside the imported ones.
                ZVAbstractTransactionSplit* split
                    = k == 0 && transaction->splits().size() == 1 ? transaction->splits().first() : transaction->addSplit();
                const bool sumMode = transaction->useSumOfSplits();
                splits[k].views(splitStatementFields, texts);
                for (qsizetype f = 0; f < splitFields.size(); ++f) {
                    const MappedField& mapped = splitFields[f];
                    const QStringView text = texts[size_t(f)];
                    if (text.isEmpty())
                        continue;
                    // This test and the next exclude each other: when summing, amounts are taken
                    // and ratios skipped; when dividing by ratio, the reverse.
                    if (mapped.splitAmount && !sumMode)
                        continue;
                    if (mapped.ratio && sumMode)
                        continue;
                    const QVariant value = mapped.convertedValue(text, account);
                    if (mapped.debitOrCredit && isEmptyAmount(value))
                        continue;
                    mapped.setOn(*split, value);
                }
            }

            // A statement amount of 100 with splits of 60 and 30 leaves a difference of 10, which
            // becomes an extra split under the statement's category, so the transaction still
            // totals 100. With no amount given, or a zero one, there is nothing to balance
            // against.
            if (!statementAmount.isZero() && transaction->useSumOfSplits()) {
                const QBDecimal difference = statementAmount.decimalNumberBySubtracting(transaction->amount(), currency);
                // An undefined difference is passed over as well, so it cannot become a split's
                // amount.
                if (!difference.isZero() && !difference.isNaN()) {
                    ZVAbstractTransactionSplit* balancing = transaction->addSplit();
                    balancing->setAmount(difference);
                    balancing->setCategory(statementCategory);
                }
            }
            created.append(transaction);
        }
    }

    // The date decides the direction of the statement, or the value date if no date is mapped.
    // With neither, the key stays empty and numberDays keeps the order of the lines.
    QString dateKey;
    if (!transactionsField(QStringLiteral("date")).isNull())
        dateKey = QStringLiteral("date");
    else if (!transactionsField(QStringLiteral("valueDate")).isNull())
        dateKey = QStringLiteral("valueDate");
    numberDays(created, dateKey);
    return created;
}
