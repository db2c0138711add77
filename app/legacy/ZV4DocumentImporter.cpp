/*
 * Converts the graph held by a v4 manager into objects of the open document's library.
 * importManager drives the work in a fixed order: currencies, categories, persons, accounts with
 * their transactions and schedules, resets between persons, budgets, rules. v4 objects refer to
 * one another by name, code or identifier, so converted objects are registered in request maps,
 * and a setter that needs one asks the map with a callback that can wait until its key is
 * registered. Faults in the data are noted in registrationError_, and the next register step stops
 * the conversion. Rules come last because they read the maps and oldObjects_ directly, without
 * waiting.
 */
#include "legacy/ZV4DocumentImporter.h"
#include "budgets/ZVLibraryBudgets.h"
#include "invoicing/ZVLibraryInvoicing.h"
#include "legacy/ZVLegacyInitialCurrencies.h"

#include "legacy/ZV4Logging.h"
#include "legacy/ZV4Manager.h"

#include "accounts/ZVAccount.h"
#include "accounts/ZVAccountOwner.h"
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
#include "invoicing/ZVCompany.h"
#include "library/ZVDatabaseManager.h"
#include "library/ZVLibrary.h"
#include "reports/ZVLibraryReports.h"
#include "reports/ZVReport.h"
#include "legacy/ZV4Rule.h"
#include "rules/QBAction.h"
#include "rules/QBColorParameter.h"
#include "rules/QBComparisonConditionTemplate.h"
#include "rules/QBCompoundCondition.h"
#include "rules/QBConstantParameter.h"
#include "rules/QBNumberParameter.h"
#include "rules/QBReferenceParameter.h"
#include "rules/QBRule.h"
#include "rules/QBStringParameter.h"
#include "platform/QBExpression.h"
#include "platform/QBPredicate.h"
#include "transactions/ZVAbstractTransactionSplit.h"
#include "transactions/ZVAmountArithmetic.h"
#include "transactions/ZVScheduledTransaction.h"
#include "transactions/ZVTransaction.h"
#include "transactions/ZVTransactionStatus.h"

#include "foundation/QBClock.h"
#include "foundation/QBDateExtensions.h"
#include "foundation/QBDuration.h"
#include "foundation/QBLink.h"
#include "platform/QBLocalizedString.h"
#include "platform/QBUndoManager.h"

#include <QLocale>

#include <cmath>

namespace {


// The second argument is the precision to keep: callers pass 2 for amounts and balances, 9 for
// rates and ratios.
QBDecimal decimal(double value, int precision) { return QBDecimal::decimalNumberWithDouble(value, precision); }

// The reset's name: the string table's format with the other person's name.
QString resetName(const QString& name)
{
    // The localized format may mark the name's place as %@ or as %1; both spellings are replaced.
    return QBLocalizedString(QStringLiteral("ParticipationsReset")).replace(QStringLiteral("%@"), name).replace(QStringLiteral("%1"), name);
}

// Two empty lists are not handed over: nothing changes, and Qt 6.4 compares them
// through a null pointer.
template <class List, class Setter>
void assign(const List& current, const List& list, Setter set)
{
    // An empty list is still handed over when the current one has entries, which is how a setter
    // gets to clear them. Only the empty-to-empty case is skipped.
    if (!current.isEmpty() || !list.isEmpty())
        set(list);
}

// The bound is strict and absolute: 0.0000005 counts as zero, 0.000001 does not. It absorbs the
// rounding noise of floats widened to double, so it suits ratios and amounts but not very small
// quantities.
bool nearlyZero(double value) { return std::fabs(value) < 0.000001; }

// Statuses are shared constants, so comparing addresses is enough. A null or unlisted status gives
// nullptr, which callers treat differently: importTransaction then leaves the new transaction's
// status alone, and convertedConstant keeps the old value.
const ZVTransactionStatus* statusFor(const ZV4OperationStatus* status)
{
    if (status == ZV4OperationStatus::pendingStatus())
        return ZVTransactionStatus::createdStatus();
    if (status == ZV4OperationStatus::reconciledStatus())
        return ZVTransactionStatus::clearedStatus();
    if (status == ZV4OperationStatus::canceledStatus())
        return ZVTransactionStatus::canceledStatus();
    return nullptr;
}

// Answers a type in every case: a null or unlisted v4 type ends as a checking account, so
// importLeafAccount can pass the result on without a test.
const ZVAccountType* accountTypeFor(const ZV4AccountType* type)
{
    if (type == ZV4AccountType::savingsAccount())
        return ZVAccountType::savingsAccount();
    if (type == ZV4AccountType::creditCardAccount())
        return ZVAccountType::creditCardAccount();
    if (type == ZV4AccountType::investmentAccount())
        return ZVAccountType::investmentAccount();
    if (type == ZV4AccountType::cashAccount())
        return ZVAccountType::cashAccount();
    return ZVAccountType::checkingAccount();
}

// The schedule's frequency; none for a single operation.
std::optional<QBDuration> frequencyFor(const ZV4OperationEvent* event)
{
    // Four weeks and one month stay distinct units: 28 days from 1 March is 29 March, while one
    // month later is 1 April. importScheduledTransaction adds this duration once to find the first
    // date, so the unit matters there.
    if (event == ZV4OperationEvent::dailyOperation())
        return QBDuration(QBDuration::Day, 1);
    if (event == ZV4OperationEvent::weeklyOperation())
        return QBDuration(QBDuration::Week, 1);
    if (event == ZV4OperationEvent::every2WeeksOperation())
        return QBDuration(QBDuration::Week, 2);
    if (event == ZV4OperationEvent::every4WeeksOperation())
        return QBDuration(QBDuration::Week, 4);
    if (event == ZV4OperationEvent::monthlyOperation())
        return QBDuration(QBDuration::Month, 1);
    if (event == ZV4OperationEvent::bimonthlyOperation())
        return QBDuration(QBDuration::Month, 2);
    if (event == ZV4OperationEvent::quarterlyOperation())
        return QBDuration(QBDuration::Month, 3);
    if (event == ZV4OperationEvent::halfYearlyOperation())
        return QBDuration(QBDuration::Month, 6);
    if (event == ZV4OperationEvent::yearlyOperation())
        return QBDuration(QBDuration::Year, 1);
    // Reached for a null event too, which is why repeats() tests for null first when it wants to
    // tell an unknown event from a one-off.
    return std::nullopt;
}

// An operation repeats when its event has a frequency. An event the reader did not
// know comes over as a one-off operation.
bool repeats(const ZV4Operation& operation)
{
    // Without this test a null event would pass silently as a one-off, since frequencyFor answers
    // none for both. The warning is the trace left in the log.
    if (!operation.eventType()) {
        qCWarning(lcZVLegacy).noquote() << "The repetition of the operation" << operation.uniqueID()
                                        << "is unknown: it is converted as a one-off transaction.";
        return false;
    }
    return frequencyFor(operation.eventType()).has_value();
}

// The transaction type is a plain text in the new model, so the constant's name is looked up in
// the string table and the result stored. A missing type and the "other" type both give an empty
// text.
QString typeName(const ZV4OperationTransaction* type)
{
    if (!type || type == ZV4OperationTransaction::otherTransaction())
        return {};
    return QBLocalizedString(type->name());
}

// Expects the amount to be set already, as fillTransaction does. A ratio near 0 means no taxes and
// leaves the transaction untouched.
void setTaxes(ZVAbstractTransaction* transaction, float ratio)
{
    const double r = double(ratio);
    if (nearlyZero(r))
        return;
    // A ratio of -1 is stored as a zero amount without taxes instead of a rate. Other ratios, 0.2
    // for instance, go in as the rate.
    if (nearlyZero(r + 1))
        transaction->setAmountWithoutTaxes(QBDecimal::zero());
    else
        transaction->setTaxesRate(decimal(r, 9));
}

// Splits of the two sides of a transfer are paired by position.
void pairSplits(ZVAbstractTransaction* transaction, ZVAbstractTransaction* other)
{
    // An operation may name itself as its linked operation; its splits must not be linked to
    // themselves. A null partner comes from a request that ended without an object.
    if (!other || other == transaction)
        return;
    // With three splits on one side and one on the other, only the first pair is linked. The
    // result depends on fillTransaction adding splits in a fixed order, categories before
    // participants.
    const qsizetype count = std::min(transaction->splits().size(), other->splits().size());
    for (qsizetype i = 0; i < count; ++i)
        transaction->splits().at(i)->setLinkedSplit(other->splits().at(i));
}

// Converts by the quotient of the two change rates. The amount comes back unchanged when a
// currency is missing, when both are the same object, or when the quotient is not a number, so a
// balance is kept at face value rather than lost.
QBDecimal inCurrency(const QBDecimal& amount, const ZVCurrency* from, const ZVCurrency* to)
{
    if (!from || !to || from == to)
        return amount;
    const QBDecimal quotient = ZVAmountArithmetic::rateQuotient(from->changeRate(), to->changeRate());
    return quotient.isNaN() ? amount : amount.decimalNumberByMultiplyingBy(quotient, to);
}

// The comparisons of a predicate, compounds walked through.
int comparisonCount(const QBPredicate& predicate)
{
    // For "a AND (b OR c)" the result is 3. A predicate that is neither a comparison nor a
    // compound adds 0, so importRule accepts it without a condition.
    if (predicate.isComparison())
        return 1;
    int count = 0;
    if (predicate.isCompound())
        for (const QBPredicate& sub : predicate.subpredicates())
            count += comparisonCount(sub);
    return count;
}

// The counterpart for converted conditions: null counts 0, a compound counts its children, and any
// other condition counts 1. importRule sets this number against the predicate's to see whether a
// comparison went missing on the way.
int comparisonCount(const QBCondition* condition)
{
    if (!condition)
        return 0;
    const auto* compound = dynamic_cast<const QBCompoundCondition*>(condition);
    if (!compound)
        return 1;
    int count = 0;
    for (const QBCondition* child : compound->conditions())
        count += comparisonCount(child);
    return count;
}

// Looks a condition up by name among the transaction templates. A name without a comparison
// template gives nullptr, and importRule finds such a gap by comparing counts.
QBCondition::ConditionFactory transactionConditionTemplates()
{
    return [](const QString& name, QBDatabaseManager* manager) -> QBComparisonCondition* {
        const auto* found = dynamic_cast<const QBComparisonConditionTemplate*>(ZVTransaction::conditionTemplates().objectForKey(name));
        return found ? found->createConditionInDatabaseManager(manager) : nullptr;
    };
}

} // namespace

// Maps ISO currency codes to symbols for importCurrency, because the v4 currency supplies just a
// code and a rate there. Callers fall back to the code when it is absent from the table.
const QHash<QString, QString>& ZV4DocumentImporter::currencySymbols()
{
    // Walking through all locales is slow, so the table is built on the first call and kept.
    // Initialisation of a local static runs once, even with several threads.
    static const QHash<QString, QString> symbols = [] {
        QHash<QString, QString> table;
        // Several locales share a code and may write its symbol differently, a dollar sign alone
        // or with a country prefix for USD. insert() replaces, so the last locale in Qt's list
        // decides.
        for (const QLocale& locale : QLocale::matchingLocales(QLocale::AnyLanguage, QLocale::AnyScript, QLocale::AnyTerritory)) {
            const QString code = locale.currencySymbol(QLocale::CurrencyIsoCode);
            const QString symbol = locale.currencySymbol(QLocale::CurrencySymbol);
            // Locales without a currency would otherwise add an empty key or give a code an empty
            // symbol, which would defeat the caller's fallback to the code.
            if (!code.isEmpty() && !symbol.isEmpty())
                table.insert(code, symbol);
        }
        return table;
    }();
    return symbols;
}

// Returns false so that a caller can write "return fail(...)". The error pointer may be null, in
// which case the message is dropped.
bool ZV4DocumentImporter::fail(const QString& message, QBError* error)
{
    if (error)
        *error = QBError(ZV4ErrorDomain, ZV4ErrorUnreadable, message);
    return false;
}

// Callers answer nullptr when this is false, and their parents leave the node out. Identity is the
// address of the v4 object, not its identifier. A successful call is paired with leaveNode once
// the node is complete.
bool ZV4DocumentImporter::enterNode(const ZV4Object& v4)
{
    if (visiting_.contains(&v4) || converted_.contains(&v4)) {
        qCWarning(lcZVLegacy).noquote() << "The object" << v4.uniqueID() << "appears twice in its tree: taken once.";
        return false;
    }
    // Both marks are set before the children are walked. If a group G lists itself, the inner
    // visit to G finds the mark and stops; marking on the way out would recurse without end.
    visiting_.insert(&v4);
    converted_.insert(&v4);
    return true;
}

// Runs the whole conversion with undo registration off. On failure it answers false with the
// message in error, and whatever was converted before that point is not rolled back here.
bool ZV4DocumentImporter::importManager(const ZV4Manager& manager, QBError* error)
{
    ZVLibrary* library = ZVLibrary::libraryOf(databaseManager_);
    if (!library)
        return fail(QStringLiteral("The new document has no library."), error);
    // The undo manager is optional. The matching enableUndoRegistration comes after the lambda
    // below, so nothing between the two may return from this method.
    QBUndoManager* undo = databaseManager_->undoManager();
    if (undo)
        undo->disableUndoRegistration();
    // The steps run in a lambda called on the spot, so their early returns leave the lambda only
    // and still reach the cleanup of requests and undo below.
    const bool imported = [&] {
        library->setID(manager.uniqueID());
        // The library never goes without a currency: the initial ones go once the document's are in.
        ZVLegacyInitialCurrencies initialCurrencies(library);
        QList<ZVCurrency*> currencies;
        for (const ZV4Currency* v4 : manager.currencies())
            if (v4)
                currencies.append(importCurrency(*v4));
        // A currency without code was noted during conversion and surfaces here, before the
        // document's currencies are given to the library. The initial currencies are then settled
        // against an empty list.
        if (!registerCurrencies(currencies)) {
            initialCurrencies.settle({});
            return false;
        }
        // A document without currencies leaves the library's list alone, so it is not emptied.
        if (!currencies.isEmpty())
            library->setCurrencies(currencies);
        initialCurrencies.settle(currencies);
        // After the initial currencies are settled, the reports already in the library and its
        // first company are set to no currency; no later step here gives them one.
        for (ZVReport* report : ZVLibraryReports::of(library).flatReports())
            report->setCurrency(nullptr);
        if (!ZVLibraryInvoicing::of(library).companies().isEmpty())
            ZVLibraryInvoicing::of(library).companies().first()->setCurrency(nullptr);

        // The loop runs over its own copy of the list, since deleting a category can change the
        // library's list while it is being walked.
        for (ZVCategory* category : QList<ZVCategory*>(library->categories()))
            category->deleteObject();
        QList<ZVCategory*> categories;
        for (const ZV4OperationType* v4 : manager.types())
            if (v4)
                if (ZVCategory* category = importCategory(*v4))
                    categories.append(category);
        // The library receives the finished tree, then the tree is registered by full name. Names
        // and children are in place by then, and registration depends on both.
        assign(library->categories(), categories, [library](const auto& list) { library->setCategories(list); });
        if (!registerCategories(categories))
            return false;

        // Persons are converted and registered ahead of accounts, whose owners and participants
        // are looked up by person name. They stay out of the library for now, because the account
        // nodes it holds are deleted next.
        QList<ZVAbstractAccount*> people;
        for (const ZV4Person* v4 : manager.people())
            if (v4)
                if (ZVAbstractAccount* person = importPerson(*v4))
                    people.append(person);
        if (!registerAccounts(people, people_))
            return false;

        // Removes the nodes the library had before, again through a copy of the list. The
        // converted persons are not handed over until later, so they are not touched.
        for (ZVAbstractAccount* node : QList<ZVAbstractAccount*>(library->accounts()))
            node->deleteObject();
        QList<ZVAbstractAccount*> accounts;
        for (const ZV4Account* v4 : manager.accounts())
            if (v4)
                if (ZVAbstractAccount* account = importAccount(*v4))
                    accounts.append(account);
        assign(library->accounts(), accounts, [library](const auto& list) { library->setAccounts(list); });
        if (!registerAccounts(accounts, accounts_))
            return false;
        // Persons join after setAccounts, which hands over a complete list; added earlier, they
        // would be replaced by it.
        if (!people.isEmpty())
            library->addAccounts(people);

        // The debts are collected in callbacks that need both the account's owner and the
        // participant, so this has to wait until persons and accounts are registered.
        createResetTransactions();

        QList<ZVAbstractBudget*> budgets;
        for (const ZV4Budget* v4 : manager.budgets())
            if (v4)
                if (ZVAbstractBudget* budget = importBudget(*v4))
                    budgets.append(budget);
        assign(ZVLibraryBudgets::of(library).budgets(), budgets, [library](const auto& list) { ZVLibraryBudgets::of(library).setBudgets(list); });

        // importAction looks names up with objectForKey, which has to answer at once, and
        // convertedConstant reads oldObjects_. Categories, persons and accounts must therefore be
        // complete before the first rule is converted.
        QList<QBAbstractRule*> rules;
        for (const ZV4Rule* v4 : manager.rules())
            if (v4)
                rules.append(importRule(*v4));
        assign(library->rules(), rules, [library](const auto& list) { library->setRules(list); });
        return true;
    }();
    // Every request still waiting ends with nothing, whichever way the conversion ended.
    currencies_.removeAllRequests();
    categories_.removeAllRequests();
    people_.removeAllRequests();
    accounts_.removeAllRequests();
    transactions_.removeAllRequests();
    scheduledTransactions_.removeAllRequests();
    // Registration resumes after the waiting requests have ended, because their callbacks can
    // still call setters such as setCurrency with null, and these should not become undo steps.
    if (undo)
        undo->enableUndoRegistration();
    // The lambda's failures come from the register steps, so registrationError_ holds the message.
    // It keeps the last fault noted, not the first.
    if (!imported)
        return fail(registrationError_, error);
    return true;
}

// Reference data -----------------------------------------------------------------------------------

ZVCurrency* ZV4DocumentImporter::importCurrency(const ZV4Currency& v4)
{
    // The model fills in a missing code: the document's own key is what references use.
    if (v4.code().isEmpty())
        registrationError_ = QStringLiteral("The document holds a currency without code.");
    // Conversion continues after the error is noted, so the caller gets an object in either case;
    // registerCurrencies then refuses the list.
    auto* currency = QBDatabaseObject::create<ZVCurrency>(databaseManager_, v4.uniqueID());
    currency->setCode(v4.code());
    // The code doubles as the symbol when no locale knows it: an unlisted code XYZ is shown as
    // XYZ.
    currency->setSymbol(currencySymbols().value(v4.code(), v4.code()));
    currency->setChangeRate(decimal(v4.changeRate(), 9));
    oldObjects_.insert(&v4, currency);
    return currency;
}

// Converts a category and, for a group, its members depth first. Answers nullptr for an object
// already met. A missing name at any depth is noted and the walk goes on, to be refused as a whole
// by registerCategories.
ZVCategory* ZV4DocumentImporter::importCategory(const ZV4OperationType& v4)
{
    if (!enterNode(v4))
        return nullptr;
    if (v4.name().isEmpty())
        registrationError_ = QStringLiteral("The document holds a category without name.");
    auto* category = QBDatabaseObject::create<ZVCategory>(databaseManager_);
    if (const auto* group = dynamic_cast<const ZV4OperationTypesGroup*>(&v4)) {
        QList<ZVCategory*> children;
        for (const ZV4OperationType* child : group->types())
            if (child)
                if (ZVCategory* converted = importCategory(*child))
                    children.append(converted);
        // Children are attached to the parent before it gets its own identity. Those met earlier
        // in the tree were skipped, so the list can be shorter than the v4 group.
        assign(category->categories(), children, [category](const auto& list) { category->setCategories(list); });
    }
    category->setID(v4.uniqueID());
    category->setName(v4.name());
    category->setColor(v4.color());
    // Rule predicates hold pointers to v4 objects; this table lets convertedConstant replace them
    // with the new ones.
    oldObjects_.insert(&v4, category);
    leaveNode(v4);
    return category;
}

// Tests for a noted error before setting any key, so a faulty list registers nothing. The keys are
// the currency codes that accounts, persons and budgets name in their requests.
bool ZV4DocumentImporter::registerCurrencies(const QList<ZVCurrency*>& currencies)
{
    if (!registrationError_.isEmpty())
        return false;
    for (ZVCurrency* currency : currencies)
        currencies_.setObject(currency, currency->code());
    return true;
}

// Registers the tree by full name, parent first, then its children. Categories must be named and
// attached to their parents beforehand.
bool ZV4DocumentImporter::registerCategories(const QList<ZVCategory*>& categories)
{
    if (!registrationError_.isEmpty())
        return false;
    for (ZVCategory* category : categories) {
        categories_.setObject(category, category->fullName());
        if (!registerCategories(category->categories()))
            return false;
    }
    return true;
}

// The map passed in keeps the two kinds apart: persons go to people_, accounts to accounts_, so a
// person and an account with the same name do not displace each other. Groups are registered under
// their own name as well as walked.
bool ZV4DocumentImporter::registerAccounts(const QList<ZVAbstractAccount*>& nodes, QBRequestsMap<ZVAbstractAccount>& map)
{
    if (!registrationError_.isEmpty())
        return false;
    for (ZVAbstractAccount* node : nodes) {
        map.setObject(node, node->fullName());
        if (auto* group = dynamic_cast<ZVAccountsGroup*>(node))
            if (!registerAccounts(group->accounts(), map))
                return false;
    }
    return true;
}

// Accounts and persons -----------------------------------------------------------------------------

namespace {

// A group's members converted in order; empty entries and members met again are skipped.
template <class T, class Import>
QList<ZVAbstractAccount*> importedMembers(const QList<T*>& members, Import import)
{
    QList<ZVAbstractAccount*> nodes;
    for (const T* member : members)
        if (member)
            if (ZVAbstractAccount* node = import(*member))
                nodes.append(node);
    return nodes;
}

} // namespace

// The frame an account and a person share: the walk's cycle guard, the name check, a
// group's members (importMembers, null for a leaf) or the leaf (importLeaf), the identity.
ZVAbstractAccount* ZV4DocumentImporter::importNode(const ZV4Account& v4,
                                                  const std::function<QList<ZVAbstractAccount*>()>& importMembers,
                                                  const std::function<ZVAbstractAccount*()>& importLeaf)
{
    // A node met again is refused before anything is created, which leaves no stray object in the
    // database.
    if (!enterNode(v4))
        return nullptr;
    if (v4.name().isEmpty())
        registrationError_ = QStringLiteral("The document holds an account or a person without name.");
    ZVAbstractAccount* node = nullptr;
    // An empty std::function tests false, so a caller marks a leaf by leaving importMembers unset.
    if (importMembers) {
        auto* converted = QBDatabaseObject::create<ZVAccountsGroup>(databaseManager_);
        assign(converted->accounts(), importMembers(), [converted](const auto& list) { converted->setAccounts(list); });
        node = converted;
    } else {
        // The leaf converter must answer an object, as both callers do: the identity below is set
        // without a null test.
        node = importLeaf();
    }
    node->setID(v4.uniqueID());
    node->setName(v4.name());
    node->setIcon(v4.icon());
    // Persons are entered here as well as accounts, so a rule constant that points at either finds
    // its converted node.
    oldObjects_.insert(&v4, node);
    leaveNode(v4);
    return node;
}

ZVAbstractAccount* ZV4DocumentImporter::importPerson(const ZV4Person& v4)
{
    // A people group becomes an accounts group whose members are persons. The callable stays empty
    // for a single person, which tells importNode to use the leaf branch.
    std::function<QList<ZVAbstractAccount*>()> members;
    if (const auto* group = dynamic_cast<const ZV4PeopleGroup*>(&v4))
        members = [this, group] {
            return importedMembers(group->people(), [this](const ZV4Person& member) { return importPerson(member); });
        };
    return importNode(v4, members, [&]() -> ZVAbstractAccount* {
        auto* person = QBDatabaseObject::create<ZVPerson>(databaseManager_);
        currencies_.requestObjectForKey(v4.currency(), [person](ZVCurrency* currency) { person->setCurrency(currency); });
        // The person is passed both as the node and as the owner: its operations need no owner
        // name for participations, and it gets no initial balance.
        importOperations(v4, person, person, QString());
        return person;
    });
}

ZVAbstractAccount* ZV4DocumentImporter::importAccount(const ZV4Account& v4)
{
    std::function<QList<ZVAbstractAccount*>()> members;
    if (const auto* group = dynamic_cast<const ZV4AccountsGroup*>(&v4))
        members = [this, group] {
            return importedMembers(group->accounts(), [this](const ZV4Account& member) { return importAccount(member); });
        };
    ZVAbstractAccount* node = importNode(v4, members, [&]() -> ZVAbstractAccount* { return importLeafAccount(v4); });
    // Null means the account was already converted through another place in the tree. The comment
    // is set on groups as well as on single accounts.
    if (node)
        node->setComment(v4.comment());
    return node;
}

ZVAccount* ZV4DocumentImporter::importLeafAccount(const ZV4Account& v4)
{
    auto* account = QBDatabaseObject::create<ZVAccount>(databaseManager_);
    currencies_.requestObjectForKey(v4.currency(), [account](ZVCurrency* currency) { account->setCurrency(currency); });
    account->setWarningBalance(decimal(v4.warningBalance(), 2));
    account->setNumber(v4.accountID());
    account->setWebSite(v4.bankURL());
    // The type is set before the checking and credit card details are asked for further down.
    // Either can be null, and the matching checkbooks, cards or linked account are then skipped.
    account->setType(accountTypeFor(v4.accountType()));
    QList<ZVOwner*> owners;
    // Owner and co-owner are plain names in v4. An empty one is left out; if both are empty,
    // setOwners is not called and the account keeps what it was created with.
    for (const QString& name : {v4.owner(), v4.coOwner()}) {
        if (name.isEmpty())
            continue;
        auto* owner = QBDatabaseObject::create<ZVAccountOwner>(databaseManager_);
        // The owner object exists at once, and its person is filled in when the name is found. A
        // name that belongs to a group is not a ZVPerson, so the cast gives null.
        people_.requestObjectForKey(name, [owner](ZVAbstractAccount* person) {
            owner->setPerson(dynamic_cast<ZVPerson*>(person));
        });
        owners.append(owner);
    }
    if (!owners.isEmpty()) {
        account->setOwners(owners);
        account->updateOwners();
    }
    if (ZVCheckingAccountInfo* info = account->checkingAccountInfo()) {
        QSet<ZVCheckbook*> checkbooks;
        for (const ZV4Checkbook* v4Checkbook : v4.checkbooks()) {
            if (!v4Checkbook)
                continue;
            // Checkbooks and cards keep their v4 identifiers. Null entries in either list are
            // passed over.
            auto* checkbook = QBDatabaseObject::create<ZVCheckbook>(databaseManager_, v4Checkbook->uniqueID());
            checkbook->setName(v4Checkbook->name());
            checkbook->setNextCheckNumber(v4Checkbook->nextCheckNumber());
            checkbooks.insert(checkbook);
        }
        info->setCheckbooks(checkbooks);
        QSet<ZVCard*> cards;
        for (const ZV4CreditCard* v4Card : v4.creditCards()) {
            if (!v4Card)
                continue;
            auto* card = QBDatabaseObject::create<ZVCard>(databaseManager_, v4Card->uniqueID());
            card->setName(v4Card->name());
            card->setNumber(v4Card->number());
            cards.insert(card);
        }
        info->setCards(cards);
    }
    // The linked account may come later in the document than this one, and accounts_ is filled
    // after the whole tree has been converted, so the request has to wait.
    if (ZVCreditCardAccountInfo* info = account->creditCardAccountInfo(); info && !v4.deferredDebitAccount().isEmpty())
        accounts_.requestObjectForKey(v4.deferredDebitAccount(),
                                      [info](ZVAbstractAccount* linked) { info->setLinkedAccount(linked); });
    // Participations are credited to one person per account: the owner, or the co-owner when there
    // is no owner. With neither, recordParticipations returns at once.
    const QString ownerName = v4.owner().isEmpty() ? v4.coOwner() : v4.owner();
    importOperations(v4, account, nullptr, ownerName);
    return account;
}

// The operations of an account or person: its transactions (with the initial balance
// of an account), then the schedules of the repeating ones.
void ZV4DocumentImporter::importOperations(const ZV4Account& v4, ZVAbstractAccount* account, ZVPerson* owner,
                                           const QString& ownerName)
{
    // Handles both kinds of node: owner is set for a person and null for an account, where
    // ownerName stands in for it.
    QSet<ZVTransaction*> transactions;
    // Starting from the present keeps the date defined without operations, or with future ones
    // alone. With a first operation on 10 March and a value date of 5 March, earliest ends as 5
    // March and the initial balance is dated 4 March.
    QDateTime earliest = QBClock::now();
    for (const ZV4Operation* operation : v4.operations()) {
        if (!operation)
            continue;
        ZVTransaction* transaction = importTransaction(*operation, account);
        earliest = std::min(earliest, transaction->date());
        // A value date can lie before the transaction's own date; the initial balance must precede
        // both.
        if (transaction->rawValueDate().isValid())
            earliest = std::min(earliest, transaction->rawValueDate());
        transactions.insert(transaction);
        if (owner)
            recordParticipations(*operation, owner, QString());
        else
            recordParticipations(*operation, account, ownerName);
    }
    // v4 keeps the initial balance as a number on the account; here it becomes a cleared
    // transaction. Persons and balances within a millionth of zero get none.
    if (!owner && !nearlyZero(v4.initialBalance())) {
        auto* initial = QBDatabaseObject::create<ZVTransaction>(databaseManager_);
        initial->setDate(QB::dateByAddingYears(earliest, 0, 0, -1));
        initial->setName(QBLocalizedString(QStringLiteral("InitialBalance")));
        initial->setAmount(decimal(v4.initialBalance(), 2));
        initial->setStatus(ZVTransactionStatus::clearedStatus());
        transactions.insert(initial);
    }
    // The finished set is handed over in one call. Until then the transactions have no account
    // unless a participant callback in fillTransaction gave them one.
    account->setTransactions(transactions);
    QSet<QBDatabaseObject*> schedules;
    // A repeating operation yields two objects: the transaction made above for its own date, and a
    // schedule for the following ones.
    for (const ZV4Operation* operation : v4.operations())
        if (operation && repeats(*operation))
            schedules.insert(importScheduledTransaction(*operation, account));
    if (!schedules.isEmpty())
        ZVLibrary::libraryOf(databaseManager_)->addScheduledTransactions(schedules);
}

// Checked participations record what the participant owes the account's owner (or the person).
void ZV4DocumentImporter::recordParticipations(const ZV4Operation& v4, ZVAbstractAccount* account, const QString& ownerName)
{
    // The node is a person or an account. For an account without owner name there is nobody to
    // owe, so nothing is recorded.
    auto* person = dynamic_cast<ZVPerson*>(account);
    if (!person && ownerName.isEmpty())
        return;
    for (const ZV4Part* part : v4.parts()) {
        if (!part || !part->isChecked() || part->person().isEmpty())
            continue;
        // The part's share of the operation: a ratio of 0.5 on an amount of -40 gives -20, sign
        // included.
        const QBDecimal balance = decimal(double(part->ratio()) * v4.amount(), 2);
        const QString participantName = part->person();
        // Two lookups are chained, payer first and then participant, and each may wait. Values are
        // captured by copy because the callbacks can run after this method has returned.
        auto record = [this, balance, account, participantName](ZVPerson* payer) {
            if (!payer)
                return;
            people_.requestObjectForKey(participantName, [this, balance, account, payer](ZVAbstractAccount* found) {
                auto* participant = dynamic_cast<ZVPerson*>(found);
                if (!participant)
                    return;
                QBDecimal owed = balance;
                // An account can use another currency than its owner, so the share is converted
                // into the owner's. For a person the two are the same object and the amount
                // stands.
                if (account != payer)
                    owed = inCurrency(balance, account->currency(), payer->currency());
                addBalance(owed, payer, participant);
            });
        };
        // A person is its own payer and known already; the owner of an account has to be found by
        // name. A name that leads to a group gives null and record ignores it.
        if (person)
            record(person);
        else
            people_.requestObjectForKey(ownerName, [record](ZVAbstractAccount* owner) { record(dynamic_cast<ZVPerson*>(owner)); });
    }
}

// Transactions and schedules -----------------------------------------------------------------------

void ZV4DocumentImporter::fillTransaction(ZVAbstractTransaction* transaction, const ZV4Operation& v4,
                                          ZVAbstractAccount* account, const QString& suffix)
{
    // Shared by transactions and schedules. An empty suffix means a transaction, "S" means a
    // schedule, and the suffix decides the amount, the identifiers of splits and which map links
    // operations.
    transaction->setName(v4.name());
    transaction->setComment(v4.comment());
    // Keeps the amount set on the next line as the transaction's own instead of a total of its
    // splits, which carry ratios.
    transaction->setUseSumOfSplits(false);
    // A transaction takes the operation's amount, a schedule its base amount.
    transaction->setAmount(decimal(suffix.isEmpty() ? v4.amount() : v4.baseAmount(), 2));
    setTaxes(transaction, v4.taxesRatio());
    transaction->setType(typeName(v4.transactionType()));
    auto fillFlags = [&v4](ZVAbstractTransactionSplit* split) {
        split->setIgnoredInReports(!v4.includeInStatistics());
        split->setIgnoredInAverageBalance(!v4.includeInStatistics());
        split->setRefund(v4.isRefund());
    };
    for (const ZV4TypePart* part : v4.types()) {
        if (!part)
            continue;
        // A repeating operation is converted twice, so its splits need two identifiers: part "ab"
        // becomes split "ab" in the transaction and "abS" in the schedule.
        ZVAbstractTransactionSplit* split = transaction->addSplit(part->uniqueID() + suffix);
        split->setRatio(decimal(double(part->ratio()), 9));
        split->setComment(part->comment());
        categories_.requestObjectForKey(part->type(), [split](ZVCategory* category) { split->setCategory(category); });
        fillFlags(split);
    }
    const bool scheduled = !suffix.isEmpty();
    // Participant splits are added after the category splits. pairSplits links the two sides of a
    // transfer by position, so this order is part of the result.
    for (const ZV4Part* part : v4.parts()) {
        if (!part)
            continue;
        ZVAbstractTransactionSplit* split = transaction->addSplit(part->uniqueID() + suffix);
        split->setRatio(decimal(double(part->ratio()), 9));
        split->setComment(part->comment());
        fillFlags(split);
        const bool checked = part->isChecked();
        // The callback may run at once or much later, so it captures pointers to the new objects
        // and copies of the flags, not the v4 part.
        people_.requestObjectForKey(part->person(), [transaction, split, account, checked, scheduled](ZVAbstractAccount* person) {
            if (!person)
                return;
            // If the person is already registered, this runs before importOperations has attached
            // the transaction. The account is therefore set first, so that linking the split
            // starts from a transaction that belongs somewhere.
            if (!scheduled && !transaction->account())
                transaction->setAccount(account);
            split->setLinkedAccount(person);
            // Linking can give the split a counterpart on the person's side. Schedules are left
            // alone, and without a counterpart there is no status to set.
            if (scheduled || !split->linkedSplit())
                return;
            // The v4 check mark of a participation lives on as the status of the counterpart:
            // cleared when checked, created otherwise.
            if (auto* counterpart = dynamic_cast<ZVTransaction*>(split->linkedSplit()->transaction()))
                counterpart->setStatus(checked ? ZVTransactionStatus::clearedStatus() : ZVTransactionStatus::createdStatus());
        });
    }
    if (!v4.linkedOperation().isEmpty()) {
        // Pairing goes by position, so an operation with neither categories nor participants needs
        // one empty split to be linked at all.
        if (transaction->splits().isEmpty())
            transaction->addSplit();
        // Schedules are paired with schedules and transactions with transactions. Both maps use
        // the plain v4 identifier, without suffix. The side converted first waits until the other
        // is registered.
        if (scheduled)
            scheduledTransactions_.requestObjectForKey(v4.linkedOperation(), [transaction](ZVScheduledTransaction* other) {
                pairSplits(transaction, other);
            });
        else
            transactions_.requestObjectForKey(v4.linkedOperation(),
                                              [transaction](ZVTransaction* other) { pairSplits(transaction, other); });
    }
    QList<const QBLink*> links;
    // Entries that do not unwrap to a QBLink are left out, and an operation without usable links
    // does not call setLinks.
    for (const QVariant& link : v4.links())
        if (const auto* decoded = qbUnwrap<QBLink>(link))
            links.append(decoded);
    if (!links.isEmpty())
        transaction->setLinks(links);
    // v4 knows highlighting as a yes or no, so the first colour of the list stands for yes. With
    // an empty list the mark is dropped.
    if (v4.isHighlighted() && !ZVAbstractTransaction::highlightColors().isEmpty())
        transaction->setHighlightColor(ZVAbstractTransaction::highlightColors().first());
}

ZVTransaction* ZV4DocumentImporter::importTransaction(const ZV4Operation& v4, ZVAbstractAccount* account)
{
    auto* transaction = QBDatabaseObject::create<ZVTransaction>(databaseManager_, v4.uniqueID());
    const QDateTime day = startOfDay(v4.date());
    transaction->setDate(day);
    // The check date becomes the value date when there is one; otherwise no value date is set, and
    // importOperations tests for that through rawValueDate.
    if (v4.checkDate().isValid())
        transaction->setValueDate(startOfDay(v4.checkDate()));
    // Numbers transactions of one day in the order they are converted, which preserves the
    // document's order within an account.
    transaction->setIndex(nextIndex(day));
    // An unknown status leaves the one the transaction was created with.
    if (const ZVTransactionStatus* status = statusFor(v4.status()))
        transaction->setStatus(status);
    transaction->setNumber(v4.transactionInfo());
    fillTransaction(transaction, v4, account, QString());
    // Registered after filling, because a waiting partner may be paired at this moment and needs
    // the splits to be there.
    transactions_.setObject(transaction, v4.uniqueID());
    return transaction;
}

ZVScheduledTransaction* ZV4DocumentImporter::importScheduledTransaction(const ZV4Operation& v4, ZVAbstractAccount* account)
{
    // The transaction of the same operation already uses the plain identifier, so the schedule
    // "ab" becomes "abS".
    auto* schedule = QBDatabaseObject::create<ZVScheduledTransaction>(databaseManager_, v4.uniqueID() + QStringLiteral("S"));
    schedule->setAccount(account);
    const std::optional<QBDuration> frequency = frequencyFor(v4.eventType());
    schedule->setFrequency(frequency);
    // The operation's own date is covered by its transaction, so the schedule starts one period
    // later: a monthly operation of 15 January gives a first date of 15 February. Without the step
    // that day would appear twice.
    const QDateTime first = frequency ? frequency->addToDate(startOfDay(v4.date()), 1) : startOfDay(v4.date());
    schedule->setDate(first);
    schedule->setEndDate(v4.endingDate());
    schedule->setIndex(nextIndex(first));
    fillTransaction(schedule, v4, account, QStringLiteral("S"));
    // The key is the identifier without "S", since linkedOperation names v4 identifiers.
    scheduledTransactions_.setObject(schedule, v4.uniqueID());
    return schedule;
}

// A new day starts at 0, then 1, 2 and so on. The counter is shared by all accounts, and by
// transactions and schedules. Callers must pass the start of the day, or operations of one day
// would be counted apart.
qint64 ZV4DocumentImporter::nextIndex(const QDateTime& day)
{
    qint64& next = indexes_[day];
    return next++;
}

QDateTime ZV4DocumentImporter::startOfDay(const QDateTime& date)
{
    // An invalid date has no meaningful instant to serve as a key, so it bypasses the cache.
    if (!date.isValid())
        return QB::startOfDay(date);
    // Documents repeat the same dates often; results are kept by instant in milliseconds so that
    // each is computed once.
    const qint64 instant = date.toMSecsSinceEpoch();
    const auto known = dayStarts_.constFind(instant);
    if (known != dayStarts_.cend())
        return known.value();
    const QDateTime start = QB::startOfDay(date);
    dayStarts_.insert(instant, start);
    return start;
}

// Participation resets ----------------------------------------------------------------------------

void ZV4DocumentImporter::addBalance(const QBDecimal& balance, ZVPerson* person, ZVPerson* other)
{
    // Keeps one running balance per pair of persons, stored under whichever person was recorded
    // first. Somebody's share in their own payment is no debt and is ignored.
    if (person == other)
        return;
    // If the pair is already stored the other way round, the balance is negated, converted and
    // added there. With 30 stored for A towards B, a balance of 10 for B towards A becomes -10 on
    // A's row and leaves 20. The second call finds no reverse entry, so the recursion ends after
    // one step.
    for (const auto& [known, value] : resets_.value(other)) {
        if (known != person)
            continue;
        addBalance(inCurrency(QBDecimal::zero().decimalNumberBySubtracting(balance), person->currency(), other->currency()),
                   other, person);
        return;
    }
    // resetOrder_ remembers who came first, so resets are created in a repeatable order. The test
    // must precede resets_[person] below, which inserts the key.
    if (!resets_.contains(person))
        resetOrder_.append(person);
    QList<QPair<ZVPerson*, QBDecimal>>& row = resets_[person];
    for (auto& entry : row) {
        if (entry.first == other) {
            entry.second = entry.second + balance;
            return;
        }
    }
    row.append({other, balance});
}

void ZV4DocumentImporter::createResetTransactions()
{
    // The resets carry the day of the conversion.
    const QDateTime today = QB::startOfDay(QBClock::now());
    for (ZVPerson* person : resetOrder_) {
        for (const auto& [other, value] : resets_.value(person)) {
            // Pairs whose debts cancelled out, 30 one way and 30 the other, need no reset.
            if (value.isZero() || value.isNaN())
                continue;
            auto* reset = QBDatabaseObject::create<ZVTransaction>(databaseManager_);
            reset->setDate(today);
            reset->setName(resetName(other->name()));
            reset->setStatus(ZVTransactionStatus::clearedStatus());
            ZVAbstractTransactionSplit* split = reset->addSplit();
            // The split carries the opposite of the balance: a value of 20 gives -20 on the
            // person's side, which brings the pair back to zero.
            split->setAmount(QBDecimal::zero().decimalNumberBySubtracting(value));
            // The reset joins the person before its split is linked to the other one, the same
            // order as in fillTransaction: the link can create the counterpart transaction that is
            // completed below.
            person->addTransactions({reset});
            split->setLinkedAccount(other);
            if (split->linkedSplit())
                if (auto* counterpart = dynamic_cast<ZVTransaction*>(split->linkedSplit()->transaction())) {
                    // The two sides carry each other's names, so each person sees whom the reset
                    // concerns.
                    counterpart->setName(resetName(person->name()));
                    counterpart->setStatus(ZVTransactionStatus::clearedStatus());
                }
        }
    }
}

// Budgets ------------------------------------------------------------------------------------------

ZVAbstractBudget* ZV4DocumentImporter::importBudget(const ZV4Budget& v4)
{
    // A budget met again is refused, as in the other trees. Unlike categories and accounts, a
    // missing name is no error here.
    if (!enterNode(v4))
        return nullptr;
    ZVAbstractBudget* node = nullptr;
    if (const auto* group = dynamic_cast<const ZV4BudgetsGroup*>(&v4)) {
        auto* converted = QBDatabaseObject::create<ZVBudgetsGroup>(databaseManager_);
        QList<ZVAbstractBudget*> budgets;
        for (const ZV4Budget* child : group->budgets())
            if (child)
                if (ZVAbstractBudget* budget = importBudget(*child))
                    budgets.append(budget);
        assign(converted->budgets(), budgets, [converted](const auto& list) { converted->setBudgets(list); });
        node = converted;
    } else {
        auto* budget = QBDatabaseObject::create<ZVBudget>(databaseManager_);
        currencies_.requestObjectForKey(v4.currency(), [budget](ZVCurrency* currency) { budget->setCurrency(currency); });
        for (const QString& reference : v4.accounts()) {
            // A reference may start with a word that tells its kind. "Person Flatmate" looks up
            // "Flatmate" in people_, "Account Savings" looks up "Savings" in accounts_. "Holiday
            // savings" starts with neither word, so the whole text is sought in accounts_.
            const qsizetype blank = reference.indexOf(QLatin1Char(' '));
            const QString word = blank < 0 ? QString() : reference.left(blank);
            QBRequestsMap<ZVAbstractAccount>& map = word == QLatin1String("Person") ? people_ : accounts_;
            const QString name = (word == QLatin1String("Person") || word == QLatin1String("Account")) ? reference.mid(blank + 1) : reference;
            map.requestObjectForKey(name, [budget](ZVAbstractAccount* account) {
                if (account)
                    budget->addAccounts({account});
            });
        }
        // Months take precedence over days: 1 month with 30 days gives one month. If neither is
        // positive the duration stays unset.
        std::optional<QBDuration> duration;
        if (v4.monthsDuration() > 0)
            duration = QBDuration(QBDuration::Month, v4.monthsDuration());
        else if (v4.daysDuration() >= 1)
            duration = QBDuration(QBDuration::Day, v4.daysDuration());
        QList<ZVBudgetItem*> items;
        for (const ZV4BudgetPart* part : v4.types()) {
            if (!part)
                continue;
            auto* item = QBDatabaseObject::create<ZVBudgetItem>(databaseManager_, part->uniqueID());
            categories_.requestObjectForKey(part->type(), [item](ZVCategory* category) { item->setCategory(category); });
            item->setAmount(decimal(part->amount(), 2));
            // v4 keeps the period on the budget, the new model on its items, so every item
            // receives the same dates and duration.
            item->setStartDate(v4.startDate());
            item->setEndDate(v4.endDate());
            item->setDuration(duration);
            items.append(item);
        }
        assign(budget->items(), items, [budget](const auto& list) { budget->setItems(list); });
        node = budget;
    }
    node->setID(v4.uniqueID());
    node->setName(v4.name());
    node->setIcon(v4.icon());
    leaveNode(v4);
    return node;
}

// Rules ---------------------------------------------------------------------------------------------

QVariant ZV4DocumentImporter::convertedConstant(const QVariant& value) const
{
    // Translates the right-hand side of a rule's comparison; anything it does not recognise is
    // returned as it came.
    if (value.metaType() == QMetaType::fromType<QBRuntimeObject*>()) {
        const auto* object = dynamic_cast<const ZV4Object*>(value.value<QBRuntimeObject*>());
        if (dynamic_cast<const ZV4Account*>(object) || dynamic_cast<const ZV4OperationType*>(object)) {
            QBDatabaseObject* converted = oldObjects_.value(object);
            // A v4 object that was not converted gives an invalid value, so no pointer into the
            // old graph survives. The cast to the base type matters: QVariant records the exact
            // pointer type, and the test above looks for QBRuntimeObject*.
            return converted ? QVariant::fromValue(static_cast<QBRuntimeObject*>(converted)) : QVariant();
        }
    }
    if (value.metaType() == QMetaType::fromType<const QBConstant*>()) {
        const QBConstant* constant = value.value<const QBConstant*>();
        if (const auto* status = dynamic_cast<const ZV4OperationStatus*>(constant))
            if (const ZVTransactionStatus* converted = statusFor(status))
                return QVariant::fromValue(static_cast<const QBConstant*>(converted));
        if (const auto* type = dynamic_cast<const ZV4OperationTransaction*>(constant))
            return QBLocalizedString(type->name());
    }
    return value;
}

std::optional<QBPredicate> ZV4DocumentImporter::convertedComparison(const QBPredicate& comparison) const
{
    const QBExpression& left = comparison.leftExpression();
    const QBExpression& right = comparison.rightExpression();
    // Comparisons of another shape than "key path against constant" are passed through unchanged.
    if (left.expressionType() != QBExpression::KeyPathExpressionType
        || right.expressionType() != QBExpression::ConstantValueExpressionType)
        return comparison;
    static const QHash<QString, QString> keyPaths{
        {QStringLiteral("effectiveDate"), QStringLiteral("valueDate")},
        {QStringLiteral("transactionType"), QStringLiteral("type")},
        {QStringLiteral("transactionInfo"), QStringLiteral("number")},
        {QStringLiteral("types.@count"), QStringLiteral("splits.@count")},
        {QStringLiteral("parts.@count"), QStringLiteral("splits.@count")},
    };
    // Key paths missing from the table keep their spelling.
    QString keyPath = keyPaths.value(left.keyPath(), left.keyPath());
    QBPredicate::ComparisonPredicateModifier modifier = comparison.comparisonPredicateModifier();
    QBPredicate::PredicateOperatorType type = comparison.predicateOperatorType();
    // v4 tested a list of names, the new model tests the splits one by one: "types.type CONTAINS
    // x" becomes "ANY splits.category == x", and parts.person goes to splits.linkedAccount in the
    // same way.
    if (type == QBPredicate::ContainsPredicateOperatorType
        && (left.keyPath() == QLatin1String("types.type") || left.keyPath() == QLatin1String("parts.person"))) {
        keyPath = left.keyPath() == QLatin1String("types.type") ? QStringLiteral("splits.category") : QStringLiteral("splits.linkedAccount");
        modifier = QBPredicate::AnyPredicateModifier;
        type = QBPredicate::EqualToPredicateOperatorType;
    }
    return QBPredicate::comparisonPredicate(QBExpression::expressionForKeyPath(keyPath),
                                            QBExpression::expressionForConstantValue(convertedConstant(right.constantValue())),
                                            modifier, type, comparison.options());
}

QBAbstractRule* ZV4DocumentImporter::importRule(const ZV4Rule& v4)
{
    auto* rule = QBDatabaseObject::create<QBRule>(databaseManager_);
    rule->setName(v4.name());
    // Stays true while the condition is known to be complete. A rule without any predicate counts
    // as complete and remains active.
    bool whole = true;
    if (v4.predicate().metaType() == QMetaType::fromType<QBPredicate>()) {
        const QBPredicate predicate = v4.predicate().value<QBPredicate>();
        const std::optional<QBPredicate> rebuilt =
            predicate.transformUsingBlock([this](const QBPredicate& comparison) { return convertedComparison(comparison); });
        QBCondition* condition =
            rebuilt ? QBCondition::conditionFromPredicate(*rebuilt, transactionConditionTemplates(), databaseManager_) : nullptr;
        // Equal counts mean no comparison was lost: 3 in the predicate against 2 in the condition
        // makes the rule incomplete. The test of rebuilt comes first because the others
        // dereference it.
        whole = rebuilt && comparisonCount(condition) == comparisonCount(*rebuilt) && (condition || comparisonCount(*rebuilt) == 0);
        auto* root = dynamic_cast<QBCompoundCondition*>(condition);
        // setCondition is given a compound, so a lone comparison is wrapped in an And with one
        // child, which matches the same transactions.
        if (condition && !root) {
            root = QBDatabaseObject::create<QBCompoundCondition>(databaseManager_);
            root->setType(QBCompoundCondition::And);
            root->setConditions({condition});
        }
        if (root)
            rule->setCondition(root);
    } else if (v4.predicate().isValid()) {
        // A value is present but is not a predicate, so its meaning is unknown and the rule must
        // not run.
        whole = false;
    }
    if (!whole) {
        // Part of the condition has no form here: the rule would match more than it did.
        rule->setActive(false);
        rule->setName(v4.name() + QStringLiteral(" ") + QBLocalizedString(QStringLiteral("LegacyRuleConditionNotConverted")));
        qCWarning(lcZVLegacy).noquote() << "The condition of a rule cannot be converted whole: the rule comes over inactive.";
    }
    QList<QBAction*> actions;
    // An action without counterpart comes back as nullptr and is left out; the remaining ones keep
    // their order.
    for (const QVariant& action : v4.actions())
        if (QBAction* converted = importAction(action))
            actions.append(converted);
    assign(rule->actions(), actions, [rule](const auto& list) { rule->setActions(list); });
    return rule;
}

// Translates an action into a name with ordered parameters. The position of a parameter carries
// its meaning, so the lists below must keep their order.
QBAction* ZV4DocumentImporter::importAction(const QVariant& value)
{
    const auto* v4 = value.metaType() == QMetaType::fromType<QBRuntimeObject*>()
                         ? dynamic_cast<const ZV4OperationAction*>(value.value<QBRuntimeObject*>())
                         : nullptr;
    if (!v4 || dynamic_cast<const ZV4SetEventTypeAction*>(v4))
        return nullptr;
    // These helpers create database objects, so they are called inside the branch that needs them;
    // an action that ends with nullptr leaves none behind.
    auto text = [this](const QString& string) {
        auto* parameter = QBDatabaseObject::create<QBStringParameter>(databaseManager_);
        parameter->setString(string);
        return parameter;
    };
    auto number = [this](const QBDecimal& decimalNumber) {
        auto* parameter = QBDatabaseObject::create<QBNumberParameter>(databaseManager_);
        parameter->setNumber(decimalNumber);
        return parameter;
    };
    auto reference = [this](QBDatabaseObject* object) {
        auto* parameter = QBDatabaseObject::create<QBReferenceParameter>(databaseManager_);
        parameter->setObject(object);
        return parameter;
    };
    auto color = [this](const QColor& colour) {
        auto* parameter = QBDatabaseObject::create<QBColorParameter>(databaseManager_);
        parameter->setColor(colour);
        return parameter;
    };
    QString name;
    QList<QBParameter*> parameters;
    if (dynamic_cast<const ZV4StopAction*>(v4)) {
        name = QStringLiteral("stop");
    } else if (const auto* set = dynamic_cast<const ZV4SetDescriptionAction*>(v4)) {
        name = QStringLiteral("name");
        parameters = {text(QStringLiteral("value")), text(set->name())};
    } else if (const auto* replace = dynamic_cast<const ZV4ReplaceDescriptionAction*>(v4)) {
        name = QStringLiteral("modifyName");
        // The first parameter tells how the pattern is to be read, as a regular expression or as
        // literal text; pattern and replacement follow.
        parameters = {text(replace->useRegex() ? QStringLiteral("regex") : QStringLiteral("string")), text(replace->pattern()),
                      text(replace->replacement())};
    } else if (const auto* type = dynamic_cast<const ZV4SetTransactionTypeAction*>(v4)) {
        name = QStringLiteral("type");
        parameters = {text(QStringLiteral("value")), text(type->transactionType() ? QBLocalizedString(type->transactionType()->name()) : QString())};
    } else if (const auto* info = dynamic_cast<const ZV4SetTransactionInfoAction*>(v4)) {
        name = QStringLiteral("number");
        parameters = {text(QStringLiteral("value")), text(info->info())};
    } else if (const auto* amount = dynamic_cast<const ZV4SetAmountAction*>(v4)) {
        name = QStringLiteral("amount");
        parameters = {text(QStringLiteral("value")), number(decimal(amount->amount(), 2))};
    } else if (dynamic_cast<const ZV4InvertAmountAction*>(v4)) {
        name = QStringLiteral("inverseAmount");
    } else if (const auto* status = dynamic_cast<const ZV4SetStatusAction*>(v4)) {
        name = QStringLiteral("status");
        auto* constant = QBDatabaseObject::create<QBConstantParameter>(databaseManager_);
        constant->setConstant(statusFor(status->status()));
        parameters = {text(QStringLiteral("value")), constant};
    } else if (const auto* category = dynamic_cast<const ZV4AddTypeAction*>(v4)) {
        // Looked up at once, without waiting, which works because importManager registers the
        // categories before it reaches the rules.
        QBDatabaseObject* found = categories_.objectForKey(category->type());
        // Three cases: a fixed amount is extracted into the category, a ratio of 1 assigns the
        // category as a whole, and another ratio, such as 0.3, extracts that share.
        if (category->useAmount()) {
            name = QStringLiteral("extractCategory");
            parameters = {reference(found), text(QStringLiteral("value")), number(decimal(category->amount(), 2))};
        } else if (nearlyZero(double(category->ratio()) - 1)) {
            name = QStringLiteral("category");
            parameters = {text(QStringLiteral("value")), reference(found)};
        } else {
            name = QStringLiteral("extractCategory");
            parameters = {reference(found), text(QStringLiteral("ratio")), number(decimal(double(category->ratio()), 9))};
        }
    } else if (const auto* part = dynamic_cast<const ZV4AddPartAction*>(v4)) {
        name = QStringLiteral("participant");
        parameters = {reference(people_.objectForKey(part->person())),
                      number(part->useAmount() ? QBDecimal::one() : decimal(double(part->ratio()), 9))};
    } else if (const auto* comment = dynamic_cast<const ZV4SetCommentAction*>(v4)) {
        name = QStringLiteral("comment");
        parameters = {text(QStringLiteral("value")), text(comment->comment())};
    } else if (const auto* transfer = dynamic_cast<const ZV4MakeTransferAction*>(v4)) {
        name = QStringLiteral("linkedAccount");
        parameters = {text(QStringLiteral("value")), reference(accounts_.objectForKey(transfer->account()))};
    } else if (dynamic_cast<const ZV4HighlightAction*>(v4)) {
        name = QStringLiteral("highlightColor");
        const QList<QColor>& colors = ZVAbstractTransaction::highlightColors();
        parameters = {text(QStringLiteral("value")), color(colors.isEmpty() ? QColor() : colors.first())};
    } else if (dynamic_cast<const ZV4UnhighlightAction*>(v4)) {
        name = QStringLiteral("highlightColor");
        // Removing the highlight is the same action with an invalid colour, which is what a
        // default QColor is.
        parameters = {text(QStringLiteral("value")), color(QColor())};
    } else {
        return nullptr;
    }
    auto* action = QBDatabaseObject::create<QBAction>(databaseManager_);
    action->setName(name);
    // Parameter numbers start at 1, so parameters[0] is stored as parameter 1.
    for (int i = 0; i < parameters.size(); ++i)
        action->setParameter(i + 1, parameters[i]);
    return action;
}
