/*
 * Holds one transaction's stored fields, its list of splits and the amounts derived from both, and
 * declares to the store how each field is read, compared, copied and archived. Amounts come either
 * from the transaction's own raw decimals or from the sum of its splits, as useSumOfSplits_ says.
 * Setters such as setDate register an undo, write, announce the key and mark a modification, but
 * while values load they just write and announce. Rows read inside a SplitsLoadingBatch queue
 * their transaction, so that one later query fills the splits of the whole batch, while completion
 * texts are grouped before they are counted.
 */
#include "transactions/ZVAbstractTransaction.h"

#include <QTimeZone>
#include <QUuid>

#include <algorithm>
#include <array>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "accounts/ZVAbstractAccount.h"
#include "accounts/ZVAccount.h"
#include "accounts/ZVAccountType.h"
#include "accounts/ZVCategory.h"
#include "accounts/ZVCurrency.h"
#include "accounts/ZVTransactionSplitOwner.h"
#include "foundation/QBArrayExtensions.h"
#include "foundation/QBClock.h"
#include "foundation/QBDateExtensions.h"
#include "foundation/QBDynamicCast.h"
#include "library/ZVAccountActionTemplate.h"
#include "library/ZVAccountConditionTemplate.h"
#include "library/ZVAddParticipantActionTemplate.h"
#include "library/ZVAmountActionTemplate.h"
#include "library/ZVCategoryActionTemplate.h"
#include "library/ZVCategoryConditionTemplate.h"
#include "library/ZVColorActionTemplate.h"
#include "library/ZVColorConditionTemplate.h"
#include "library/ZVExtractCategoryActionTemplate.h"
#include "library/ZVInverseAmountActionTemplate.h"
#include "library/ZVInvestmentTransactionTypeConditionTemplate.h"
#include "library/ZVLinkedAccountActionTemplate.h"
#include "library/ZVModelSupport.h"
#include "library/ZVOwnersActionTemplate.h"
#include "library/ZVPeopleArrayConditionTemplate.h"
#include "library/ZVTaxesRateActionTemplate.h"
#include "platform/QBKeyedArchiver.h"
#include "platform/QBKeyedUnarchiver.h"
#include "platform/QBLocalizedString.h"
#include "platform/QBSortDescriptor.h"
#include "platform/QBUndoManager.h"
#include "platform/QBWeakPointer.h"
#include "rules/QBActionTemplate.h"
#include "rules/QBBooleanActionTemplate.h"
#include "rules/QBBooleanConditionTemplate.h"
#include "rules/QBDateActionTemplate.h"
#include "rules/QBDateConditionTemplate.h"
#include "rules/QBNumberConditionTemplate.h"
#include "store/QBOrderedChildren.h"
#include "rules/QBPercentageConditionTemplate.h"
#include "rules/QBSetVarActionTemplate.h"
#include "rules/QBStringActionTemplate.h"
#include "rules/QBStringConditionTemplate.h"
#include "rules/QBStringReplacementActionTemplate.h"
#include "rules/QBSwapActionTemplate.h"
#include "store/QBCopiedHolderScope.h"
#include "store/QBDatabaseManagerCopy.h"
#include "store/QBDatabaseResultSet.h"
#include "store/QBListBlocks.h"
#include "store/QBStoredClassBuilder.h"
#include "transactions/ZVAbstractTransactionSplit.h"
#include "transactions/ZVAmountArithmetic.h"
#include "transactions/ZVAmountSign.h"
#include "transactions/ZVConditionTemplateSlots.h"
#include "transactions/ZVInvestmentSecurity.h"
#include "transactions/ZVInvestmentTransactionInfo.h"
#include "transactions/ZVInvestmentTransactionType.h"
#include "transactions/ZVLTransaction.h"
#include "transactions/ZVTransaction.h"
#include "transactions/ZVTransactionSplit.h"

using T = ZVAbstractTransaction;

// byClass names the aspects this class handles in its own code instead of leaving them to the
// generic field handling: Compare in compareWithObject, Read in readColumns, Encode in
// encodeWithCoder, Decode in initWithCoder. A field that gets such an aspect here needs matching
// code there, or its value is left out of that operation.
QB_DEFINE_STORED_CLASS(ZVAbstractTransaction, QBDatabaseObject, [](QBStoredClassBuilder<ZVAbstractTransaction>& c) {
    // Compared by the subclasses; copies request it, imports leave it to the subclass.
    c.field({QStringLiteral("account"), QBColumnEncoding::Reference}, &T::account, &T::setAccount)
        .byClass(QBStoredAspect::Copy | QBStoredAspect::Encode | QBStoredAspect::Decode);
    // Applied without propagation to the other side of transfers.
    c.field({QStringLiteral("date"), QBColumnEncoding::Date}, &T::date, static_cast<void (T::*)(const QDateTime&)>(&T::setDate))
        .synchronizedAs(QStringLiteral("AbstractTransaction.date"))
        .archivedAs(QStringLiteral("date"))
        .byClass(QBStoredAspect::Compare);
    // The column and the archive say "valueDate", but the key that setters announce is
    // "rawValueDate". The plain key "valueDate" belongs to the derived property below, which also
    // changes with the date. The amount columns are split into a raw and a derived key in the same
    // way.
    c.field({QStringLiteral("valueDate"), QBColumnEncoding::Date, QStringLiteral("rawValueDate")}, &T::rawValueDate,
            &T::setRawValueDate)
        .synchronizedAs(QStringLiteral("AbstractTransaction.valueDate"))
        .archivedAs(QStringLiteral("valueDate"));
    c.field({QStringLiteral("index"), QBColumnEncoding::Int64}, &T::index, &T::setIndex)
        .synchronizedAs(QStringLiteral("AbstractTransaction.index"))
        .archivedAs(QStringLiteral("index"));
    c.field({QStringLiteral("name"), QBColumnEncoding::String}, &T::name, &T::setName)
        .synchronizedAs(QStringLiteral("AbstractTransaction.name"))
        .archivedAs(QStringLiteral("name"));
    c.field({QStringLiteral("comment"), QBColumnEncoding::String}, &T::comment, &T::setComment)
        .synchronizedAs(QStringLiteral("AbstractTransaction.comment"))
        .archivedAs(QStringLiteral("comment"));
    c.field({QStringLiteral("useSumOfSplits"), QBColumnEncoding::Bool}, &T::useSumOfSplits, &T::setUseSumOfSplits)
        .synchronizedAs(QStringLiteral("AbstractTransaction.useSumOfSplits"))
        .archivedAs(QStringLiteral("useSumOfSplits"));
    // Amounts are shown in the account's currency.
    c.field({QStringLiteral("amount"), QBColumnEncoding::Decimal, QStringLiteral("rawAmount")}, &T::rawAmount,
            &T::setRawAmount)
        .synchronizedAs(QStringLiteral("AbstractTransaction.amount"))
        .archivedAs(QStringLiteral("amount"))
        .byClass(QBStoredAspect::Compare);
    c.field({QStringLiteral("amountWithoutTaxes"), QBColumnEncoding::Decimal, QStringLiteral("rawAmountWithoutTaxes")},
            &T::rawAmountWithoutTaxes, &T::setRawAmountWithoutTaxes)
        .synchronizedAs(QStringLiteral("AbstractTransaction.amountWithoutTaxes"))
        .archivedAs(QStringLiteral("amountWithoutTaxes"))
        .byClass(QBStoredAspect::Compare);
    c.field({QStringLiteral("taxesRate"), QBColumnEncoding::Decimal, QStringLiteral("rawTaxesRate")}, &T::rawTaxesRate,
            &T::setRawTaxesRate)
        .synchronizedAs(QStringLiteral("AbstractTransaction.taxesRate"))
        .archivedAs(QStringLiteral("taxesRate"))
        .byClass(QBStoredAspect::Compare);
    c.field({QStringLiteral("payee"), QBColumnEncoding::String}, &T::payee, &T::setPayee)
        .synchronizedAs(QStringLiteral("AbstractTransaction.payee"))
        .archivedAs(QStringLiteral("payee"));
    c.field({QStringLiteral("type"), QBColumnEncoding::String}, &T::type, &T::setType)
        .synchronizedAs(QStringLiteral("AbstractTransaction.type"))
        .archivedAs(QStringLiteral("type"));
    c.field({QStringLiteral("number"), QBColumnEncoding::String}, &T::number, &T::setNumber)
        .synchronizedAs(QStringLiteral("AbstractTransaction.number"))
        .archivedAs(QStringLiteral("number"));
    // The archive of the links as stored; compared link by link.
    c.field({QStringLiteral("links"), QBColumnEncoding::Data, QStringLiteral("linksData")}, &T::linksData,
            &T::setLinksData)
        .synchronizedAs(QStringLiteral("AbstractTransaction.links"))
        .archivedAs(QStringLiteral("links"))
        .byClass(QBStoredAspect::Compare);
    c.field({QStringLiteral("highlightColor"), QBColumnEncoding::Color}, &T::highlightColor, &T::setHighlightColor)
        .synchronizedAs(QStringLiteral("AbstractTransaction.highlightColor"))
        .archivedAs(QStringLiteral("highlightColor"));
    // NULL reads as missing; a missing position is not archived.
    c.field({QStringLiteral("latitude"), QBColumnEncoding::Double}, &T::latitude, &T::setLatitude)
        .synchronizedAs(QStringLiteral("AbstractTransaction.latitude"))
        .byClass(QBStoredAspect::Read | QBStoredAspect::Compare | QBStoredAspect::Encode | QBStoredAspect::Decode);
    c.field({QStringLiteral("longitude"), QBColumnEncoding::Double}, &T::longitude, &T::setLongitude)
        .synchronizedAs(QStringLiteral("AbstractTransaction.longitude"))
        .byClass(QBStoredAspect::Read | QBStoredAspect::Compare | QBStoredAspect::Encode | QBStoredAspect::Decode);
    // The ID of the investment record, kept as read until that record is modelled.
    c.field({QStringLiteral("investmentTransactionInfo"), QBColumnEncoding::String,
             QStringLiteral("investmentTransactionInfoID")},
            &T::investmentTransactionInfoID, &T::setInvestmentTransactionInfoID);
    c.property(QStringLiteral("valueDate"), &T::valueDate, static_cast<void (T::*)(const QDateTime&)>(&T::setValueDate))
        .dependsOn({QStringLiteral("date"), QStringLiteral("rawValueDate")});
    c.property(QStringLiteral("newlyCreated"), &T::isNewlyCreated, &T::setNewlyCreated);
    c.property(QStringLiteral("preview"), &T::preview, &T::setPreview);
    // Derived amounts: every stored amount of the transaction or of a split, the
    // mode and the list can change each of them.
    const QStringList amountSources{QStringLiteral("rawAmount"), QStringLiteral("rawAmountWithoutTaxes"),
                                    QStringLiteral("rawTaxesRate"), QStringLiteral("useSumOfSplits"),
                                    QStringLiteral("splitsData"), QStringLiteral("splits")};
    // The cast picks the overload that takes the amount alone; the one defined below also takes a
    // flag for the linked transactions. The same holds for the other amount setters in this block.
    c.property(QStringLiteral("amount"), &T::amount,
               static_cast<bool (T::*)(const QBDecimal&)>(&T::setAmount))
        .dependsOn(amountSources);
    c.property(QStringLiteral("amountWithoutTaxes"), &T::amountWithoutTaxes,
               static_cast<bool (T::*)(const QBDecimal&)>(&T::setAmountWithoutTaxes))
        .dependsOn(amountSources);
    // Dependencies chain: a changed "rawAmount" announces "amount", and that announces "taxes". So
    // the sources need not be repeated here.
    c.property(QStringLiteral("taxes"), &T::taxes, static_cast<bool (T::*)(const QBDecimal&)>(&T::setTaxes))
        .dependsOn({QStringLiteral("amount"), QStringLiteral("amountWithoutTaxes")});
    c.property(QStringLiteral("taxesRate"), &T::taxesRate,
               static_cast<bool (T::*)(const QBDecimal&)>(&T::setTaxesRate))
        .dependsOn(amountSources);
    c.property(QStringLiteral("debit"), &T::debit, static_cast<bool (T::*)(const QBDecimal&)>(&T::setDebit))
        .dependsOn({QStringLiteral("amount")});
    c.property(QStringLiteral("credit"), &T::credit, static_cast<bool (T::*)(const QBDecimal&)>(&T::setCredit))
        .dependsOn({QStringLiteral("amount")});
    // The property carries the general QBConstant, hence the two lambdas. A constant of another
    // class casts to null on the way in, and setAmountSign leaves the amount alone for null.
    c.property(
         QStringLiteral("amountSign"),
         [](const T& transaction) -> const QBConstant* { return transaction.amountSign(); },
         [](T& transaction, const QBConstant* sign) { transaction.setAmountSign(dynamic_cast<const ZVAmountSign*>(sign)); })
        .dependsOn({QStringLiteral("amount")});
    c.property(QStringLiteral("canEditAmount"), &T::canEditAmount)
        .dependsOn({QStringLiteral("useSumOfSplits"), QStringLiteral("splits")});
    // Values shown as one over all splits.
    const QStringList splitValues{QStringLiteral("splits"), QStringLiteral("splitsData")};
    c.property(QStringLiteral("category"), &T::category, &T::setCategory).dependsOn(splitValues);
    c.property(QStringLiteral("project"), &T::project, &T::setProject).dependsOn(splitValues);
    c.property(QStringLiteral("taxesCategory"), &T::taxesCategory, &T::setTaxesCategory).dependsOn(splitValues);
    c.property(QStringLiteral("ignoredInBudgets"), &T::isIgnoredInBudgets, &T::setIgnoredInBudgets)
        .dependsOn(splitValues);
    c.property(QStringLiteral("ignoredInReports"), &T::isIgnoredInReports, &T::setIgnoredInReports)
        .dependsOn(splitValues);
    c.property(QStringLiteral("ignoredInAverageBalance"), &T::isIgnoredInAverageBalance,
               &T::setIgnoredInAverageBalance)
        .dependsOn(splitValues);
    c.property(QStringLiteral("refund"), &T::isRefund, &T::setRefund).dependsOn(splitValues);
    c.set(QStringLiteral("linkedAccounts"), &T::linkedAccounts).dependsOn(splitValues);
    c.list(QStringLiteral("linkedTransactions"), &T::linkedTransactions).dependsOn(splitValues);
    c.property(QStringLiteral("typeDescription"), &T::typeDescription)
        .dependsOn({QStringLiteral("type"), QStringLiteral("number"),
                    QStringLiteral("investmentTransactionInfo.typeDescription")});
    c.property(QStringLiteral("hasLinks"), &T::hasLinks).dependsOn({QStringLiteral("linksData")});
    c.property(QStringLiteral("linksDescription"), &T::linksDescription).dependsOn({QStringLiteral("linksData")});
    // Written as a whole list (the links button adds and removes through it); one stored
    // change of "linksData", with its undo.
    c.list(QStringLiteral("links"), &T::links,
           [](T& transaction, const QList<QBLink*>& links) {
               transaction.setLinks(QList<const QBLink*>(links.cbegin(), links.cend()));
           })
        .dependsOn({QStringLiteral("linksData")});
    // Inserting and removing go through insertSplit and removeSplitAt, so that a change made
    // through the key still keeps the undo, the split's back pointer and the cached sum in order.
    c.list(QStringLiteral("splits"), &T::splits).insert(&T::insertSplit).removeAt(&T::removeSplitAt);
    c.property(QStringLiteral("readOnly"), &T::isReadOnly);
    c.property(QStringLiteral("investmentTransactionInfo"), &T::investmentTransactionInfo);
})

using namespace ZVModelSupport;

namespace {

// Null for a null object or one of another class. The appliers in compareWithObject rely on this
// to skip a target that is no transaction.
ZVAbstractTransaction* asTransaction(QBDatabaseObject* object)
{
    return dynamic_cast<ZVAbstractTransaction*>(object);
}

// Since the reference date, the origin of new transactions' order keys. The clock is read
// as a number: every new transaction asks. No instant is no time since, as
// QDateTime::msecsTo answers.
qint64 secondsSinceReferenceDate()
{
    const std::optional<qint64> now = QBClock::nowMSecsSinceEpoch();
    const qint64 milliseconds = now ? *now - QB::referenceDateMSecs : 0;
    // Rounds down on both sides of the reference date. 1,500 ms gives 1; -1,500 ms gives -((1,500
    // + 999) / 1,000) = -2, where plain integer division would cut it to -1. Without this the
    // second before and the second after the reference date would share the number 0.
    return milliseconds >= 0 ? milliseconds / 1000 : -((-milliseconds + 999) / 1000);
}

// Brings a coordinate to one form: a valid double, or an invalid variant for a missing value or a
// text that is no number. The text "48.5" and the number 48.5 are thus stored alike and compare
// equal.
QVariant plainDouble(const QVariant& value)
{
    bool ok = false;
    const double number = value.toDouble(&ok);
    return value.isValid() && ok ? QVariant(number) : QVariant();
}

QStringList linkNames(const QBLinkList& links)
{
    QStringList names;
    for (const auto& link : links)
        names.append(link->name());
    return names;
}

// Equal when both archives hold equal links one by one; archives that do not
// decode are compared as bytes.
bool sameLinks(const QByteArray& a, const QByteArray& b)
{
    // Equal bytes settle the question without decoding, also for archives that do not decode. From
    // here on the bytes differ, so one side that fails to decode is enough to call them different.
    if (a == b)
        return true;
    const std::optional<QBLinkList> left = QBLinksFromArchivedData(a);
    const std::optional<QBLinkList> right = QBLinksFromArchivedData(b);
    if (!left || !right)
        return false;
    if (left->size() != right->size())
        return false;
    // Order counts: the links A, B and the links B, A are two different lists, even though they
    // hold the same links.
    for (size_t i = 0; i < left->size(); ++i) {
        if (!(*left)[i]->isEqualToLink((*right)[i].get()))
            return false;
    }
    return true;
}

// The text shown for a links value in a synchronization change. Data that does not decode gives an
// empty text, as does an archive without links.
QString describeLinks(const QVariant& value)
{
    const std::optional<QBLinkList> links = QBLinksFromArchivedData(value.toByteArray());
    return links ? linkNames(*links).join(QStringLiteral(", ")) : QString();
}

// Tells whether a foreign ID may be taken over. QUuid also parses other notations, such as one in
// braces with 38 characters; the length of 36 admits just the plain form, 32 digits and 4 hyphens.
// The null UUID is refused. Without a manager there is nothing to collide with.
bool isFreeUUID(const QString& ID, const QBDatabaseManager* manager)
{
    const QUuid uuid = QUuid::fromString(ID);
    return !uuid.isNull() && ID.size() == 36 && (!manager || !manager->objectWithID(ID));
}

// Templates are made once for the process and never released.
template <class Template, class... Arguments>
QBTemplate* made(Arguments&&... arguments)
{
    // One list exists per combination of Template and argument types. It owns the templates
    // through pointers, so a growing vector moves the pointers and not the templates, and the
    // addresses handed out stay valid.
    static std::vector<std::unique_ptr<QBTemplate>> storage;
    storage.push_back(std::make_unique<Template>(std::forward<Arguments>(arguments)...));
    return storage.back().get();
}

// A slot no feature fills (nullptr) is left out.
ZVAbstractTransaction::TemplatesMap mapOf(QList<QBTemplate*> templates)
{
    // Nulls have to go before the map is built, because the key function calls name() on each
    // item.
    templates.removeAll(nullptr);
    return ZVAbstractTransaction::TemplatesMap::orderedMapWithArray<QBTemplate*>(
        templates, [](QBTemplate* const& item) { return item->name(); });
}

} // namespace

// Stands in for the rare fields of a transaction that has none. setRareValue compares with it to
// see that a value is the default already, without allocating anything.
const ZVAbstractTransaction::Rare ZVAbstractTransaction::noRare_;

ZVAbstractTransaction::ZVAbstractTransaction() = default;
ZVAbstractTransaction::~ZVAbstractTransaction() = default;

// Makes the rare fields at the first write. Call it to write, not to read: an allocated Rare costs
// memory for a transaction that needs none, and keeps takeColumnsOfUnobservedShadow from taking
// its short way.
ZVAbstractTransaction::Rare& ZVAbstractTransaction::rareForWriting()
{
    if (!rare_)
        rare_ = std::make_unique<Rare>();
    return *rare_;
}

// Writes one rare field and tells whether it changed. Setting the default on a transaction without
// rare fields returns before rareForWriting, so copying or loading a plain transaction leaves
// rare_ null. Setter names the public setter the stored value belongs to.
template <auto Setter, class Value>
bool ZVAbstractTransaction::setRareValue(Value Rare::*member, const Value& value)
{
    if (!rare_ && noRare_.*member == value)
        return false;
    return setStoredValue<Setter>(rareForWriting().*member, value);
}

// Writes one of the decimals that are kept in compact form and tells whether it changed; the raw
// setters skip their announcements on false. Setter is the public setter itself, so an undo runs
// through the same announcements and registers the redo.
template <auto Setter>
bool ZVAbstractTransaction::setSparseDecimal(SparseDecimal which, QBDecimal Rare::*member, const QBDecimal& value)
{
    // Static per Setter, since each setter instantiates its own copy of this function: the key is
    // looked up once, not at each change.
    static const QString key = keyOfSetter(staticClass(), qbSetterIdentity(Setter));
    // Compared in place: only the undo keeps a copy of the old value.
    const QBDecimal& current = sparseDecimal(which, member);
    if (current == value)
        return false;
    if (isLoadingValues()) {
        storeSparseDecimal(which, member, value);
        didChangeValueForKey(key);
        return true;
    }
    // The old value is copied into the undo before the store, which may overwrite what current
    // refers to. The other way round the undo could bring back the new value.
    registerUndo([this, old = QBDecimal(current)] { std::invoke(Setter, this, old); });
    storeSparseDecimal(which, member, value);
    didChangeValueForKey(key);
    addModification();
    return true;
}

// Fills in the values of a new transaction and leans on the setters for them: setDate turns the
// invalid date into today, and setName turns the empty name into the localized default. The index
// grows with the clock, so a transaction made later gets a higher order key than one made seconds
// before.
void ZVAbstractTransaction::awakeFromCreation()
{
    QBDatabaseObject::awakeFromCreation();
    setDate(QDateTime());
    setIndex(secondsSinceReferenceDate());
    setName(QString());
    setUseSumOfSplits(true);
}

QBRuntimeObject* ZVAbstractTransaction::duplicate()
{
    return duplicateTransaction();
}

// Copies by archiving the transaction and decoding the archive again. The class list names what
// the archive may contain: the transaction, its splits, their owners and the investment record.
// Null without a manager, with an empty archive, or when the decoded root is no transaction; error
// is handed to both steps.
ZVAbstractTransaction* ZVAbstractTransaction::duplicateTransaction(QBError* error)
{
    QBDatabaseManager* manager = databaseManager();
    if (!manager)
        return nullptr;
    const QByteArray archive = manager->archivedDataWithRootObject(this, error);
    if (archive.isEmpty())
        return nullptr;
    auto* copy = dynamic_cast<ZVAbstractTransaction*>(
        manager->unarchiveObjectWithData(archive,
                                         {&objectClass(), &splitsClass(), &ZVTransactionSplitOwner::staticClass(),
                                          &ZVInvestmentTransactionInfo::staticClass()},
                                         error));
    // newlyCreated is declared as a property without a column, so it is carried over by hand.
    if (copy)
        copy->setNewlyCreated(newlyCreated_);
    return copy;
}

// While values load, this just sets the pointer and announces it. Otherwise it also registers the
// undo, creates or drops the investment record as the new account asks, and clears splits that
// would transfer to the new account itself.
void ZVAbstractTransaction::setAccount(ZVAbstractAccount* account)
{
    if (account_ == account)
        return;
    ZVAbstractAccount* old = account_;
    account_ = account;
    // Amounts round in the new account's currency.
    hasSummedAmount_ = false;
    didChangeValueForKey(u"account");
    if (isLoadingValues())
        return;
    registerUndo([this, old] { setAccount(old); });
    addModification();
    // Comes after account_ is set, because the choice is made by the new account's type.
    updateInvestmentTransactionInfo();
    // A transaction never transfers to its own account.
    if (account_) {
        // A const copy: it shares the list, which the loop may change, without copying it for the walk.
        const QList<ZVAbstractTransactionSplit*> splits = splits_;
        // Moving a transaction from account A to account B clears the link of a split that pointed
        // to B. Without an account the loop is left out, since each split without a link would
        // match the null pointer.
        for (ZVAbstractTransactionSplit* split : splits) {
            if (split->linkedAccount() == account_)
                split->setLinkedAccount(nullptr);
        }
    }
}

// Sets the day and, if asked, that of the transactions at the other end of its transfers. An
// invalid date is replaced by today before the comparison, so none is stored from here; setRawDate
// takes a date as it is.
void ZVAbstractTransaction::setDate(const QDateTime& date, bool updateLinkedTransactions)
{
    const QDateTime value = date.isValid() ? date : QB::today();
    if (value == date_)
        return;
    if (isLoadingValues()) {
        date_ = value;
        didChangeValueForKey(u"date");
        return;
    }
    const QDateTime old = date_;
    // The undo resets this transaction alone. Each linked one registers its own undo when the loop
    // below reaches it, so passing true here would do that work twice.
    registerUndo([this, old] { setDate(old, false); });
    // Has to be stored before the loop below. A linked transaction passes the date on to its own
    // linked ones, this one included; that call finds value equal to date_ and returns, which ends
    // the recursion.
    date_ = value;
    didChangeValueForKey(u"date");
    if (updateLinkedTransactions) {
        // Walked as a const list: a temporary one would be detached (allocated) for the walk.
        const QList<ZVAbstractTransaction*> linked = linkedTransactions();
        for (ZVAbstractTransaction* transaction : linked)
            transaction->setDate(value, true);
    }
    addModification();
}

// Stores the date unchanged, an invalid one included, and leaves linked transactions alone. Its
// undo goes through itself, not through setDate, which would turn an invalid old date into today.
void ZVAbstractTransaction::setRawDate(const QDateTime& date)
{
    if (date == date_)
        return;
    if (isLoadingValues()) {
        date_ = date;
        didChangeValueForKey(u"date");
        return;
    }
    const QDateTime old = date_;
    registerUndo([this, old] { setRawDate(old); });
    date_ = date;
    didChangeValueForKey(u"date");
    addModification();
}

// Works like setDate but substitutes nothing: an invalid date is stored and means that no value
// date of its own is set. It compares and announces the raw value, from which the observers of
// "valueDate" are told through the dependency.
void ZVAbstractTransaction::setValueDate(const QDateTime& date, bool updateLinkedTransactions)
{
    if (date == rawValueDate())
        return;
    if (isLoadingValues()) {
        rareForWriting().rawValueDate = date;
        didChangeValueForKey(u"rawValueDate");
        return;
    }
    const QDateTime old = rawValueDate();
    registerUndo([this, old] { setValueDate(old, false); });
    // As with the date, the value is stored before it is passed on, so the call that comes back
    // from a linked transaction finds it unchanged and stops.
    rareForWriting().rawValueDate = date;
    didChangeValueForKey(u"rawValueDate");
    if (updateLinkedTransactions) {
        const QList<ZVAbstractTransaction*> linked = linkedTransactions();
        for (ZVAbstractTransaction* transaction : linked)
            transaction->setValueDate(date, true);
    }
    addModification();
}

// Keeps the order key in 32 bits where it fits. WideIndex is the mark in index_ that says the
// value lies in rare_, so that number and those below it go the wide way too. 3,000,000,000 is
// above 2,147,483,647 and therefore goes to wideIndex, with the mark in index_.
void ZVAbstractTransaction::setIndex(qint64 index)
{
    if (this->index() == index)
        return;
    if (index > WideIndex && index <= std::numeric_limits<qint32>::max()) {
        index_ = qint32(index);
        if (rare_)
            rare_->wideIndex = 0;
    } else {
        rareForWriting().wideIndex = index;
        index_ = WideIndex;
    }
    didChangeValueForKey(u"index");
    if (!isLoadingValues())
        addModification();
}

// Moves one count from the old text to the new. Empty texts are not counted, so an empty old text
// makes this an addition and an empty new one a removal. A deleted transaction is passed over:
// setDeleted has taken its texts out and counts the current ones if it comes back.
void ZVAbstractTransaction::updateCompletion(const QString& key, const QString& oldText, const QString& newText,
                                             QBRuntimeObject* represented, QBCountedSet::Represented kind)
{
    // Most optional texts are empty: no set to look up for them.
    if (isDeleted() || (oldText.isEmpty() && newText.isEmpty()))
        return;
    // Null when the manager is missing, is read-only or has no document; then no completions are
    // kept. Inside a batch this also brings the set up to date before it is touched.
    QBCountedSet* completions = SplitsLoadingBatch::completionsSet(databaseManager(), key);
    if (!completions)
        return;
    if (!oldText.isEmpty())
        completions->removeObject(oldText, represented);
    if (!newText.isEmpty())
        completions->addObject(newText, represented, kind);
}

// Counts the four texts at once, for a transaction that has just been taken over, decoded or
// undeleted. kind applies to the name, the one text counted together with the transaction as its
// represented object.
void ZVAbstractTransaction::addCompletions(QBCountedSet::Represented kind)
{
    if (isDeleted() || !SplitsLoadingBatch::keepsCompletionsSets(databaseManager()))
        return;
    // A commit counts every transaction it takes: outside a batch the four sets are found at once.
    if (!SplitsLoadingBatch::isActive()) {
        const std::array<QBCountedSet*, 4> sets = SplitsLoadingBatch::textCompletionsSets(databaseManager());
        // The order has to match that of textCompletionsSets: name, comment, payee, type. The loop
        // below treats index 0 as the name and passes the transaction along for it.
        const std::array<const QString*, 4> texts{&name_, &comment_, &payee_, &type_};
        for (size_t i = 0; i < sets.size(); ++i) {
            if (sets[i] && !texts[i]->isEmpty())
                sets[i]->addObject(*texts[i], i == 0 ? this : nullptr, i == 0 ? kind : QBCountedSet::Represented::Watched);
        }
        return;
    }
    updateCompletion(NameCompletionsKey, QString(), name_, this, kind);
    updateCompletion(CommentCompletionsKey, QString(), comment_, nullptr);
    updateCompletion(PayeeCompletionsKey, QString(), payee_, nullptr);
    updateCompletion(TypeCompletionsKey, QString(), type_, nullptr);
}

// Counts the texts of a row just read. Inside a batch they are put into groups and reach the sets
// when the batch ends, or earlier if one of the sets is asked for; outside a batch they are
// counted at once.
void ZVAbstractTransaction::addLoadedCompletions()
{
    // A row is read into an object its manager already owns, and a manager
    // destroys its completion sets before its objects: no watch needed.
    QBDatabaseManager* manager = databaseManager();
    SplitsLoadingBatch* batch = SplitsLoadingBatch::current();
    if (!batch || !manager || isDeleted()) {
        addCompletions(QBCountedSet::Represented::OutlivesSet);
        return;
    }
    CompletionsSets& sets = batch->completionsSets_;
    sets.defer(manager, NameCompletionsKey, name_, this);
    sets.defer(manager, CommentCompletionsKey, comment_);
    sets.defer(manager, PayeeCompletionsKey, payee_);
    sets.defer(manager, TypeCompletionsKey, type_);
}

// Takes the four texts out again. It has to run while the transaction is not yet marked as
// deleted, since updateCompletion does nothing afterwards. The name is removed with the same
// represented object it was added with.
void ZVAbstractTransaction::removeCompletions()
{
    updateCompletion(NameCompletionsKey, name_, QString(), this);
    updateCompletion(CommentCompletionsKey, comment_, QString(), nullptr);
    updateCompletion(PayeeCompletionsKey, payee_, QString(), nullptr);
    updateCompletion(TypeCompletionsKey, type_, QString(), nullptr);
}

namespace {

// Every new transaction starts with this name; the string tables are cached per folder, so the
// looked-up text changes only when the application's strings folder does.
QString defaultTransactionName()
{
    struct Cached {
        QString folder;
        QString name;
        // Tells a filled cache from a fresh one. Comparing folders would not do, as an empty
        // folder name equals the one in a new cache.
        bool valid = false;
    };
    // Each thread keeps its own copy, so no lock is needed.
    thread_local Cached cached;
    const QString folder = QBApplicationStringsFolder();
    if (!cached.valid || folder != cached.folder) {
        cached.name = QBLocalizedString(QStringLiteral("NewTransaction"));
        cached.folder = folder;
        cached.valid = true;
    }
    return cached.name;
}

} // namespace

// Shared by the setters whose texts feed a completion set. setStoredValue does the storing with
// its undo, and the set is touched just when it reports a change; setting the same text twice must
// not count it twice.
template <auto Setter>
void ZVAbstractTransaction::setCompletedText(QString& field, const QString& text, const QString& key,
                                             QBRuntimeObject* represented)
{
    // Loading counts no texts (copies and imports count them once taken): no old text to keep.
    if (isLoadingValues()) {
        setStoredValue<Setter>(field, text);
        return;
    }
    // Taken before the call below, which overwrites field. The new text is then read from field,
    // so the set counts what was stored.
    const QString old = field;
    if (setStoredValue<Setter>(field, text))
        updateCompletion(key, old, field, represented);
}

// An empty name is replaced before it is compared or stored, so clearing the name of a new
// transaction changes nothing. takeColumnsOfUnobservedShadow and initWithCoder write name_
// directly and repeat this rule themselves.
void ZVAbstractTransaction::setName(const QString& name)
{
    setCompletedText<&T::setName>(name_, name.isEmpty() ? defaultTransactionName() : name, NameCompletionsKey, this);
}

void ZVAbstractTransaction::setComment(const QString& comment)
{
    setCompletedText<&T::setComment>(comment_, comment, CommentCompletionsKey, nullptr);
}

void ZVAbstractTransaction::setPayee(const QString& payee)
{
    setCompletedText<&T::setPayee>(payee_, payee, PayeeCompletionsKey, nullptr);
}

void ZVAbstractTransaction::setType(const QString& type)
{
    setCompletedText<&T::setType>(type_, type, TypeCompletionsKey, nullptr);
}

void ZVAbstractTransaction::setNumber(const QString& number)
{
    setStoredValue<&T::setNumber>(number_, number);
}

// Joins the parts that are present. Type "Check", number "12" and investment text "Buy" give
// "Check (12) - Buy"; without a type it is "12 - Buy", and with the investment alone "Buy".
QString ZVAbstractTransaction::typeDescription() const
{
    QString description = type_;
    // Both texts go into one arg() call, which replaces the two marks in a single pass. With two
    // chained calls a type that contains "%2" would swallow the number.
    if (!number_.isEmpty())
        description = description.isEmpty() ? number_ : QStringLiteral("%1 (%2)").arg(description, number_);
    const QString investment = investmentTypeDescription();
    if (!investment.isEmpty())
        description = description.isEmpty() ? investment : QStringLiteral("%1 - %2").arg(description, investment);
    return description;
}

// Amounts -------------------------------------------------------------------

using A = ZVAmountArithmetic;

// Null without an account. The arithmetic receives that null as it is, and summedAmount then
// assumes zero fraction digits for its cache key.
const QBCurrencyProtocol* ZVAbstractTransaction::amountCurrency() const
{
    return account_ ? account_->currency() : nullptr;
}

// A split whose share is a ratio reads its amounts from the transaction, so its own key changes
// with the transaction's raw value although nothing in the split was written.
void ZVAbstractTransaction::announceOnSplits(QAnyStringView key)
{
    // Read as const: a non-const walk detaches, which gives a list that
    // never held anything (a transaction being read) an allocation.
    for (ZVAbstractTransactionSplit* split : std::as_const(splits_))
        split->didChangeValueForKey(key);
}

// The raw setters store one decimal and leave the others as they are. The rules that keep amount,
// amount without taxes and rate in agreement sit in setAmount and its siblings. Use the raw ones
// to restore or convert stored values, as takeColumnsFrom and the two convert methods do.
void ZVAbstractTransaction::setRawAmount(const QBDecimal& amount)
{
    if (!setSparseDecimal<&T::setRawAmount>(RawAmount, &Rare::rawAmount, amount))
        return;
    announceOnSplits(u"amount");
    if (!isLoadingValues())
        amountsDidChange();
}

void ZVAbstractTransaction::setRawAmountWithoutTaxes(const QBDecimal& amount)
{
    if (!setSparseDecimal<&T::setRawAmountWithoutTaxes>(RawAmountWithoutTaxes, &Rare::rawAmountWithoutTaxes, amount))
        return;
    announceOnSplits(u"amountWithoutTaxes");
    if (!isLoadingValues())
        amountsDidChange();
}

void ZVAbstractTransaction::setRawTaxesRate(const QBDecimal& rate)
{
    if (!setSparseDecimal<&T::setRawTaxesRate>(RawTaxesRate, &Rare::rawTaxesRate, rate))
        return;
    announceOnSplits(u"taxesRate");
    if (!isLoadingValues())
        amountsDidChange();
}

// To be called after the list or a split's amount has changed. The cached sum is dropped even
// while loading, since a later read would otherwise return the old one; the rest of the follow-up
// waits until values are no longer loading.
void ZVAbstractTransaction::splitAmountsDidChange()
{
    hasSummedAmount_ = false;
    if (!isLoadingValues())
        amountsDidChange();
}

// Adds the splits' amounts and remembers the result. The cache counts for one currency with one
// number of fraction digits: if a currency goes from 2 digits to 0, its pointer stays the same but
// the rounding does not, so both are compared. Without splits the sum is zero.
QBDecimal ZVAbstractTransaction::summedAmount() const
{
    const QBCurrencyProtocol* currency = amountCurrency();
    const qint16 digits = currency ? currency->fractionDigits() : 0;
    if (hasSummedAmount_ && summedCurrency_ == currency && summedDigits_ == digits)
        return summedAmount_;
    QBDecimal sum = QBDecimal::zero();
    for (const ZVAbstractTransactionSplit* split : splits_)
        sum = A::add(sum, split->amount(), currency);
    summedAmount_ = sum;
    hasSummedAmount_ = true;
    summedCurrency_ = currency;
    summedDigits_ = digits;
    return sum;
}

// With summed splits, a single split answers directly and two or more are added. Otherwise the
// stored amount comes first, then the amount without taxes, raised by the rate if there is one.
// With nothing stored the answer is zero, not a missing number.
QBDecimal ZVAbstractTransaction::amount() const
{
    if (useSumOfSplits_) {
        if (splits_.size() == 1)
            return splits_.first()->amount();
        return summedAmount();
    }
    if (!A::isMissing(rawAmount()))
        return rawAmount();
    if (!A::isMissing(rawAmountWithoutTaxes())) {
        if (A::isMissing(rawTaxesRate()))
            return rawAmountWithoutTaxes();
        // With 100 stored without taxes and a rate of 0.2 this is 100 x 1.2 = 120.
        return A::multiply(rawAmountWithoutTaxes(), A::onePlus(rawTaxesRate()), amountCurrency());
    }
    return QBDecimal::zero();
}

// The amount before taxes, or a missing number if no taxes are known; taxes() and the setters tell
// "no taxes" by that. A single split answers directly, as in amount().
QBDecimal ZVAbstractTransaction::amountWithoutTaxes() const
{
    const QBCurrencyProtocol* currency = amountCurrency();
    if (useSumOfSplits_) {
        if (splits_.size() == 1)
            return splits_.first()->amountWithoutTaxes();
        // Most transactions carry no taxes: find out before adding anything.
        const auto hasWithoutTaxes = [](const ZVAbstractTransactionSplit* split) {
            return !A::isMissing(split->rawAmountWithoutTaxes()) || !A::isMissing(split->rawTaxesRate());
        };
        if (std::none_of(splits_.cbegin(), splits_.cend(), hasWithoutTaxes))
            return QBDecimal::notANumber();
        QBDecimal sum = QBDecimal::zero();
        for (const ZVAbstractTransactionSplit* split : splits_) {
            const QBDecimal withoutTaxes = split->amountWithoutTaxes();
            // A split without taxes counts with its full amount. Splits of 120 (100 without taxes)
            // and 30 (no taxes) give 100 + 30 = 130, to go with an amount of 150.
            sum = A::add(sum, A::isMissing(withoutTaxes) ? split->amount() : withoutTaxes, currency);
        }
        return sum;
    }
    if (!A::isMissing(rawAmountWithoutTaxes()))
        return rawAmountWithoutTaxes();
    // The reverse of the calculation in amount(): 120 at a rate of 0.2 gives 120 / 1.2 = 100. The
    // two do not call each other in circles, because here no amount without taxes is stored, so
    // amount() returns the stored amount or zero.
    if (!A::isMissing(rawTaxesRate()))
        return A::divide(amount(), A::onePlus(rawTaxesRate()), currency);
    return QBDecimal::notANumber();
}

// The difference between the two amounts, such as 120 - 100 = 20. Missing, not zero, when there is
// no amount without taxes.
QBDecimal ZVAbstractTransaction::taxes() const
{
    const QBDecimal withoutTaxes = amountWithoutTaxes();
    if (A::isMissing(withoutTaxes))
        return QBDecimal::notANumber();
    return A::subtract(amount(), withoutTaxes, amountCurrency());
}

// When splits are summed, the transaction's own rate does not count: the splits' common rate is
// taken if they agree. Splits of 120 at 0.2 and 110 at 0.1 disagree, so the rate is worked out
// below from the totals 230 and 200.
QBDecimal ZVAbstractTransaction::taxesRate() const
{
    QBDecimal rate = rawTaxesRate();
    if (useSumOfSplits_) {
        rate = QBDecimal::notANumber();
        for (qsizetype i = 0; i < splits_.size(); ++i) {
            const QBDecimal splitRate = splits_[i]->taxesRate();
            if (i == 0) {
                rate = splitRate;
            } else if (!A::same(rate, splitRate)) {
                rate = QBDecimal::notANumber();
                break;
            }
        }
    }
    // Works out a rate where there is something to work with. If just an amount is stored, the
    // rate stays missing.
    if (A::isMissing(rate) && (useSumOfSplits_ || !A::isMissing(rawAmountWithoutTaxes())))
        return A::rateBetween(amount(), amountWithoutTaxes());
    return rate;
}

const ZVAmountSign* ZVAbstractTransaction::amountSign() const
{
    return ZVAmountSign::signOfAmount(amount());
}

// The debit keeps its minus sign: an amount of -50 gives a debit of -50 and a missing credit. Zero
// is not negative and therefore shows up as a credit.
QBDecimal ZVAbstractTransaction::debit() const
{
    const QBDecimal value = amount();
    return value.isNegative() ? value : QBDecimal::notANumber();
}

QBDecimal ZVAbstractTransaction::credit() const
{
    const QBDecimal value = amount();
    return value.isNegative() ? QBDecimal::notANumber() : value;
}

// A total of two or more summed splits cannot be edited, as nothing says how to spread the new
// amount. With one split the setters pass the value to it, and with none they add one first.
bool ZVAbstractTransaction::canEditAmount() const
{
    return !useSumOfSplits_ || splits_.size() < 2;
}

// Finds the split that takes a value set on a transaction with summed splits. An empty list gets a
// first split. With several splits, or if none could be made, it logs the setter's name and
// returns null, which the setters report as false.
ZVAbstractTransactionSplit* ZVAbstractTransaction::onlySplitForSetter(const char* setterName)
{
    if (splits_.isEmpty())
        addSplit();
    if (splits_.size() == 1)
        return splits_.first();
    qCWarning(lcZVModel).noquote() << QStringLiteral("Invalid use of %1").arg(QLatin1String(setterName));
    return nullptr;
}

// Brings the other side of transfers in line once this side is complete. It walks a copy, so the
// loop holds even if an update changes splits_.
void ZVAbstractTransaction::propagateAmount(bool updateLinkedTransactions)
{
    if (!updateLinkedTransactions)
        return;
    for (ZVAbstractTransactionSplit* split : QList<ZVAbstractTransactionSplit*>(splits_))
        split->updateLinkedSplitAmount();
}

// Sets the amount and adjusts the other stored decimals to it. False means that the value could
// not be placed because the splits are summed and there is not exactly one; an unchanged value
// counts as success. The sign first goes through signedAmount, with a null type if there is no
// investment record.
bool ZVAbstractTransaction::setAmount(const QBDecimal& amount, bool updateLinkedTransactions)
{
    if (useSumOfSplits_) {
        ZVAbstractTransactionSplit* split = onlySplitForSetter("setAmount");
        if (split)
            split->setAmount(amount, updateLinkedTransactions);
        return split != nullptr;
    }
    const QBDecimal value = ZVInvestmentTransactionType::signedAmount(amount, investmentTransactionType());
    if (A::same(value, rawAmount()))
        return true;
    setRawAmount(value);
    // Keeps the two stored amounts plausible together. If a rate is stored, the amount without
    // taxes is dropped and derived from it. Otherwise, with 100 without taxes stored, a new amount
    // of 80 drops the 100, being smaller, and a new amount of -120 turns it into -100.
    if (!A::isMissing(rawAmount()) && !A::isMissing(rawAmountWithoutTaxes())) {
        if (!A::isMissing(rawTaxesRate()))
            setRawAmountWithoutTaxes(QBDecimal::notANumber());
        else if (A::isAbsolutelyBelow(rawAmount(), rawAmountWithoutTaxes()))
            setRawAmountWithoutTaxes(QBDecimal::notANumber());
        else if (A::haveOppositeSigns(rawAmount(), rawAmountWithoutTaxes()))
            setRawAmountWithoutTaxes(-rawAmountWithoutTaxes());
    }
    propagateAmount(updateLinkedTransactions);
    return true;
}

bool ZVAbstractTransaction::setAmountWithoutTaxes(const QBDecimal& amount, bool updateLinkedTransactions)
{
    if (useSumOfSplits_) {
        ZVAbstractTransactionSplit* split = onlySplitForSetter("setAmountWithoutTaxes");
        if (split)
            split->setAmountWithoutTaxes(amount, updateLinkedTransactions);
        return split != nullptr;
    }
    // Compared with the derived value, not the stored one: setting the 100 that already follows
    // from 120 at 0.2 changes nothing and leaves the stored decimals as they are.
    if (A::same(amount, amountWithoutTaxes()))
        return true;
    // The new value wins over the others. Without a value the rate goes too, so no taxes remain.
    // With a rate the stored amount is dropped and follows as value x (1 + rate). With just an
    // amount of 120, a new value of 150 drops the amount, which then reads as 150, and a new value
    // of -100 turns it into -120.
    setRawAmountWithoutTaxes(amount);
    if (A::isMissing(rawAmountWithoutTaxes())) {
        setRawTaxesRate(QBDecimal::notANumber());
    } else if (!A::isMissing(rawTaxesRate())) {
        setRawAmount(QBDecimal::notANumber());
    } else if (!A::isMissing(rawAmount())) {
        if (A::isAbsolutelyBelow(rawAmount(), rawAmountWithoutTaxes()))
            setRawAmount(QBDecimal::notANumber());
        else if (A::haveOppositeSigns(rawAmount(), rawAmountWithoutTaxes()))
            setRawAmount(-rawAmount());
    }
    propagateAmount(updateLinkedTransactions);
    return true;
}

bool ZVAbstractTransaction::setTaxes(const QBDecimal& taxes, bool updateLinkedTransactions)
{
    if (useSumOfSplits_) {
        ZVAbstractTransactionSplit* split = onlySplitForSetter("setTaxes");
        if (split)
            split->setTaxes(taxes, updateLinkedTransactions);
        return split != nullptr;
    }
    if (A::same(taxes, this->taxes()))
        return true;
    const QBCurrencyProtocol* currency = amountCurrency();
    // Taxes given as a figure replace the rate. It has to go first: amount() below would otherwise
    // still use it.
    setRawTaxesRate(QBDecimal::notANumber());
    if (A::isMissing(taxes)) {
        setRawAmountWithoutTaxes(QBDecimal::notANumber());
    } else if (!A::isMissing(rawAmountWithoutTaxes())) {
        // With an amount without taxes stored, that one stays and the total moves: 100 and taxes
        // of 30 give 130. Taxes of the opposite sign turn the base around first, so 100 with taxes
        // of -20 becomes -100 and -120.
        if (A::haveOppositeSigns(taxes, rawAmountWithoutTaxes()))
            setRawAmountWithoutTaxes(-rawAmountWithoutTaxes());
        setRawAmount(A::add(rawAmountWithoutTaxes(), taxes, currency));
    } else {
        // Without such a base the total stays and the amount without taxes follows: 120 with taxes
        // of 30 gives 90. Taxes of -20 first turn the 120 into -120, which then gives -100.
        if (A::haveOppositeSigns(taxes, A::orZero(rawAmount())))
            setRawAmount(-rawAmount());
        setRawAmountWithoutTaxes(A::subtract(amount(), taxes, currency));
    }
    propagateAmount(updateLinkedTransactions);
    return true;
}

bool ZVAbstractTransaction::setTaxesRate(const QBDecimal& rate, bool updateLinkedTransactions)
{
    if (useSumOfSplits_) {
        ZVAbstractTransactionSplit* split = onlySplitForSetter("setTaxesRate");
        if (split)
            split->setTaxesRate(rate, updateLinkedTransactions);
        return split != nullptr;
    }
    // A negative rate is taken as no rate.
    const QBDecimal value = rate.isNegative() ? QBDecimal::notANumber() : rate;
    if (A::same(value, taxesRate()))
        return true;
    setRawTaxesRate(value);
    // Amount, amount without taxes and rate must not all be stored, or they could contradict each
    // other. With 100 without taxes and 120 stored, a new rate of 0.1 drops the 120 and the amount
    // reads as 110. If just an amount is stored, it stays. Removing the rate also removes the
    // amount without taxes.
    if (!A::isMissing(rawTaxesRate())) {
        if (!A::isMissing(rawAmount()) && !A::isMissing(rawAmountWithoutTaxes()))
            setRawAmount(QBDecimal::notANumber());
    } else {
        setRawAmountWithoutTaxes(QBDecimal::notANumber());
    }
    propagateAmount(updateLinkedTransactions);
    return true;
}

// Scales the transaction to a new amount while its tax rate stays the same, and avoids a change in
// which decimals are stored where it can. Unlike setAmount it applies no sign rule and has no
// early return for an equal value.
bool ZVAbstractTransaction::setAmountPreservingRawKeys(const QBDecimal& amount, bool updateLinkedTransactions)
{
    if (useSumOfSplits_) {
        ZVAbstractTransactionSplit* split = onlySplitForSetter("setAmountPreservingRawKeys");
        if (split)
            split->setAmountPreservingRawKeys(amount, updateLinkedTransactions);
        return split != nullptr;
    }
    if (A::isMissing(rawAmountWithoutTaxes())) {
        setRawAmount(amount);
    } else if (!A::isMissing(rawAmount())) {
        // The rate has to be read before the amount is replaced, since it is derived from the two
        // stored amounts. From 120 and 100 comes 0.2; a new amount of 240 is then stored with that
        // rate, and the amount without taxes reads as 200.
        const QBDecimal rate = taxesRate();
        setRawTaxesRate(rate);
        setRawAmount(amount);
        setRawAmountWithoutTaxes(QBDecimal::notANumber());
    } else if (!A::isMissing(rawTaxesRate())) {
        // The amount is derived here, so the value is worked back into its base: 120 at a rate of
        // 0.2 stores 120 / 1.2 = 100, and amount() gives 120 again.
        setRawAmountWithoutTaxes(A::divide(amount, A::onePlus(rawTaxesRate()), amountCurrency()));
    } else {
        // Only an amount without taxes is stored, and the amount reads it: it takes the value.
        setRawAmountWithoutTaxes(amount);
    }
    propagateAmount(updateLinkedTransactions);
    return true;
}

// The sign of the argument does not matter: 50 and -50 both set the amount to -50.
bool ZVAbstractTransaction::setDebit(const QBDecimal& amount, bool updateLinkedTransactions)
{
    return setAmount(A::negated(A::absolute(amount)), updateLinkedTransactions);
}

bool ZVAbstractTransaction::setCredit(const QBDecimal& amount, bool updateLinkedTransactions)
{
    return setAmount(amount, updateLinkedTransactions);
}

void ZVAbstractTransaction::setAmountSign(const ZVAmountSign* sign)
{
    // An unknown sign (an import column that did not parse) must not wipe the amount.
    if (!sign)
        return;
    // The size stays and the sign's value sets the direction: an amount of -50 with a sign of
    // value 1 becomes 50.
    setAmount(A::absolute(amount()) * QBDecimal(sign->value()));
}

// Switches between the two ways of keeping amounts: each split with figures of its own, or the
// transaction with a total of which each split holds a ratio. While values load, just the flag is
// set, because the stored decimals already belong to the mode that is being read.
void ZVAbstractTransaction::setUseSumOfSplits(bool useSumOfSplits)
{
    if (useSumOfSplits == useSumOfSplits_)
        return;
    if (isLoadingValues()) {
        useSumOfSplits_ = useSumOfSplits;
        hasSummedAmount_ = false;
        didChangeValueForKey(u"useSumOfSplits");
        return;
    }
    const bool old = useSumOfSplits_;
    registerUndo([this, old] { setUseSumOfSplits(old); });
    // Every split keeps the amounts it reads now, so the switch alone changes no figure.
    const QBDecimal amount = this->amount();
    const QBDecimal withoutTaxes = amountWithoutTaxes();
    QList<QBDecimal> amounts;
    QList<QBDecimal> amountsWithoutTaxes;
    for (const ZVAbstractTransactionSplit* split : splits_) {
        amounts.append(split->amount());
        amountsWithoutTaxes.append(split->amountWithoutTaxes());
    }
    // The flag has to change between reading and converting. The figures above are read in the old
    // mode, and convertToProportional reads amount() in the new one.
    useSumOfSplits_ = useSumOfSplits;
    hasSummedAmount_ = false;
    didChangeValueForKey(u"useSumOfSplits");
    // The switch back, registered above, converts the figures by itself, so the single raw changes
    // must not register their own undo. The disable and enable calls have to stay paired: leaving
    // the method between them would keep undo switched off.
    QBUndoManager* undo = databaseManager() ? databaseManager()->undoManager() : nullptr;
    if (undo)
        undo->disableUndoRegistration();
    if (useSumOfSplits)
        convertToSummed(amounts, amountsWithoutTaxes);
    else
        convertToProportional(amount, withoutTaxes, amounts);
    if (undo)
        undo->enableUndoRegistration();
    addModification();
    amountsDidChange();
}

// Gives each split its own figures and clears the transaction's. With a total of 100 and ratios of
// 0.25 and 0.75 the splits store 25 and 75. Both lists run parallel to splits_ and hold what the
// splits read before the switch.
void ZVAbstractTransaction::convertToSummed(const QList<QBDecimal>& amounts, const QList<QBDecimal>& amountsWithoutTaxes)
{
    for (qsizetype i = 0; i < splits_.size(); ++i) {
        ZVAbstractTransactionSplit* split = splits_[i];
        split->setRawAmount(amounts[i]);
        split->setRawAmountWithoutTaxes(amountsWithoutTaxes[i]);
        split->setRawRatio(QBDecimal::notANumber());
    }
    setRawAmount(QBDecimal::notANumber());
    setRawAmountWithoutTaxes(QBDecimal::notANumber());
    setRawTaxesRate(QBDecimal::notANumber());
}

// Stores the total on the transaction and leaves each split a ratio: 25 and 75 become 0.25 and
// 0.75 of 100. The raw amounts have to be set first, since total is then read through amount(). A
// quotient that comes out missing is stored as zero.
void ZVAbstractTransaction::convertToProportional(const QBDecimal& amount, const QBDecimal& amountWithoutTaxes,
                                                  const QList<QBDecimal>& amounts)
{
    setRawAmount(amount);
    setRawAmountWithoutTaxes(amountWithoutTaxes);
    const QBDecimal total = this->amount();
    for (qsizetype i = 0; i < splits_.size(); ++i) {
        ZVAbstractTransactionSplit* split = splits_[i];
        const QBDecimal ratio = A::plainQuotient(amounts[i], total);
        split->setRawRatio(A::isMissing(ratio) ? QBDecimal::zero() : ratio);
        split->setRawAmount(QBDecimal::notANumber());
        split->setRawAmountWithoutTaxes(QBDecimal::notANumber());
        split->setRawTaxesRate(QBDecimal::notANumber());
    }
}

void ZVAbstractTransaction::setLinksData(const QByteArray& data)
{
    // Null and empty data compare as equal in Qt, so the null state is compared as well; otherwise
    // a change from one to the other would be lost.
    const QByteArray& current = linksData();
    if (data == current && data.isNull() == current.isNull())
        return;
    Rare& rare = rareForWriting();
    // The decoded links belong to the old data and go before the new data is stored and announced.
    // An observer that reads links() at once would otherwise get the old list.
    rare.links.reset();
    setStoredValue<&T::setLinksData>(rare.linksData, data);
}

// Decodes the stored archive at the first read and keeps the result with the rare fields. The
// reference, and the links in it, hold until setLinksData throws the decoded list away.
const QBLinkList& ZVAbstractTransaction::decodedLinks() const
{
    static const QBLinkList none;
    // No data decodes as no links: nothing to make for it.
    if (!rare_)
        return none;
    std::optional<QBLinkList>& links = rare_->links;
    if (links)
        return *links;
    QBError error;
    std::optional<QBLinkList> decoded = QBLinksFromArchivedData(rare_->linksData, &error);
    if (!decoded) {
        qCWarning(lcZVModel) << "The links of transaction" << ID() << "do not decode and are kept as stored:"
                             << error.message();
        // Links that do not decode read as an empty list, and that result is kept, so the warning
        // is not repeated at each read. The stored bytes stay untouched.
        decoded.emplace();
    }
    links = std::move(decoded);
    return *links;
}

// The pointers belong to the decoded list. They must not be deleted by the caller, nor kept over a
// change of the links.
QList<QBLink*> ZVAbstractTransaction::links() const
{
    QList<QBLink*> list;
    for (const auto& link : decodedLinks())
        list.append(link.get());
    return list;
}

// Replaces the whole list. No links are stored as null data instead of an archive of an empty
// list. If archiving fails, the former links stay.
void ZVAbstractTransaction::setLinks(const QList<const QBLink*>& links)
{
    if (links.isEmpty()) {
        setLinksData(QByteArray());
        return;
    }
    QBError error;
    // Archived before anything is stored: the pointers may come from links(), and they die as soon
    // as setLinksData drops the decoded list.
    const QByteArray data = QBArchivedDataWithLinks(links, &error);
    if (data.isEmpty()) {
        qCWarning(lcZVModel) << "Cannot archive the links of transaction" << ID() << error.message();
        return;
    }
    // Compared link by link, so archives with different bytes but equal links cause no change and
    // no undo step.
    if (!sameLinks(data, linksData()))
        setLinksData(data);
}

QString ZVAbstractTransaction::linksDescription() const
{
    return linkNames(decodedLinks()).join(QStringLiteral(", "));
}

void ZVAbstractTransaction::setHighlightColor(const QColor& color)
{
    setRareValue<&T::setHighlightColor>(&Rare::highlightColor, color);
}

const QList<QColor>& ZVAbstractTransaction::highlightColors()
{
    static const QList<QColor> colors{
        QColor::fromRgbF(1.00f, 0.48f, 0.44f), QColor::fromRgbF(1.00f, 0.72f, 0.36f),
        QColor::fromRgbF(0.94f, 0.88f, 0.38f), QColor::fromRgbF(0.74f, 0.86f, 0.38f),
        QColor::fromRgbF(0.42f, 0.70f, 1.00f), QColor::fromRgbF(0.80f, 0.64f, 0.88f),
    };
    return colors;
}

void ZVAbstractTransaction::setLatitude(const QVariant& latitude)
{
    // Most transactions have no position, and most copies find none to set: no conversion.
    if (!latitude.isValid() && !this->latitude().isValid())
        return;
    setRareValue<&T::setLatitude>(&Rare::latitude, plainDouble(latitude));
}

void ZVAbstractTransaction::setLongitude(const QVariant& longitude)
{
    if (!longitude.isValid() && !this->longitude().isValid())
        return;
    setRareValue<&T::setLongitude>(&Rare::longitude, plainDouble(longitude));
}

void ZVAbstractTransaction::setInvestmentTransactionInfoID(const QString& ID)
{
    setRareValue<&T::setInvestmentTransactionInfoID>(&Rare::investmentTransactionInfoID, ID);
}

// Neither announces the change, nor registers an undo, nor marks a modification: the preview is no
// column.
void ZVAbstractTransaction::setPreview(const QBDecimal& preview)
{
    storeSparseDecimal(Preview, &Rare::preview, preview);
}

// Swaps the investment record, which belongs to the transaction: the old one is detached and
// deleted, the new one attached and given an ID made from the transaction's, such as
// "A1-Investment" for "A1". During an undo or redo the swap just reconnects the records, without
// deleting or renaming.
void ZVAbstractTransaction::setInvestmentTransactionInfo(ZVInvestmentTransactionInfo* info)
{
    ZVInvestmentTransactionInfo* old = investmentTransactionInfo();
    if (info == old)
        return;
    registerUndo([this, old] { setInvestmentTransactionInfo(old); });
    // Stored before the old record is detached and deleted, so that whatever these calls set off
    // finds the new record here.
    rareForWriting().investmentTransactionInfo = info;
    if (old) {
        old->setTransaction(nullptr);
        if (!old->isDeleted() && !ZVModelSupport::isUndoingOrRedoing(this))
            old->deleteObject();
    }
    if (info) {
        info->setTransaction(this);
        if (!ZVModelSupport::isUndoingOrRedoing(this))
            info->setID(ID() + QStringLiteral("-Investment"));
    }
    didChangeValueForKey(u"investmentTransactionInfo");
    // The stored ID follows the record, so this has to come after setID above. Read earlier, it
    // would save an ID under which the record is no longer found.
    setInvestmentTransactionInfoID(info ? info->ID() : QString());
    addModification();
}

void ZVAbstractTransaction::updateInvestmentTransactionInfo()
{
    // Leaving an account (on the way to another) keeps the information.
    if (!account_ || ZVModelSupport::isUndoingOrRedoing(this))
        return;
    // An account of a class other than ZVAccount gives null here and counts as no investment
    // account, so a record left from a former account is dropped.
    const auto* bank = dynamic_cast<const ZVAccount*>(account_);
    const bool investment = bank && bank->type() == ZVAccountType::investmentAccount();
    if (investment && !investmentTransactionInfo() && databaseManager())
        setInvestmentTransactionInfo(QBDatabaseObject::create<ZVInvestmentTransactionInfo>(databaseManager()));
    else if (!investment && investmentTransactionInfo())
        setInvestmentTransactionInfo(nullptr);
}

// Null without an investment record; setAmount passes that null on to signedAmount. The getters
// next to it treat a missing record in the same way.
const ZVInvestmentTransactionType* ZVAbstractTransaction::investmentTransactionType() const
{
    const ZVInvestmentTransactionInfo* info = investmentTransactionInfo();
    return info ? info->type() : nullptr;
}

ZVInvestmentSecurity* ZVAbstractTransaction::investmentSecurity() const
{
    const ZVInvestmentTransactionInfo* info = investmentTransactionInfo();
    return info ? info->security() : nullptr;
}

QString ZVAbstractTransaction::investmentTypeDescription() const
{
    const ZVInvestmentTransactionInfo* info = investmentTransactionInfo();
    return info ? info->typeDescription() : QString();
}

// Connects the record whose ID was read with the row. An object already registered under the ID is
// used again, so that one record is not held twice. The pointer is written directly, past
// setInvestmentTransactionInfo, because loading must leave no undo and no modification. If no row
// is found, the ID stays as read.
void ZVAbstractTransaction::loadInvestmentTransactionInfo()
{
    QBDatabaseManager* manager = databaseManager();
    if (investmentTransactionInfoID().isEmpty() || !manager)
        return;
    forEachRow(manager, QStringLiteral("SELECT * FROM ZVInvestmentTransactionInfo WHERE \"ID\" = :ID LIMIT 1"),
               QStringLiteral("ID"), investmentTransactionInfoID(), [&](QBDatabaseResultSet& row) {
                   auto* info = manager->objectWithID<ZVInvestmentTransactionInfo>(investmentTransactionInfoID());
                   if (!info)
                       info = QBDatabaseObject::createFromRow<ZVInvestmentTransactionInfo>(manager, row);
                   if (info) {
                       rareForWriting().investmentTransactionInfo = info;
                       info->setTransaction(this);
                   }
               });
}

namespace {

QBOrderedChildren<ZVAbstractTransactionSplit> splitsOf(ZVAbstractTransaction* owner,
                                                      QList<ZVAbstractTransactionSplit*>& list)
{
    // Made anew for each operation and bound to the list by reference, so it is not to be kept.
    // The callback runs for a split that joins, leaves or moves: the owner is told first, then the
    // split gets its back pointer, null when it leaves, and its index.
    return QBOrderedChildren<ZVAbstractTransactionSplit>(
        owner, list, QStringLiteral("splits"), [owner](ZVAbstractTransactionSplit* split, bool attached, qint64 index) {
            owner->splitAmountsWillChange();
            split->setTransaction(attached ? owner : nullptr);
            split->setIndex(index);
        });
}

// The one split of a transaction that had none; the undo takes it out again.
void insertFirstSplit(ZVAbstractTransaction* owner, QList<ZVAbstractTransactionSplit*>& list,
                      ZVAbstractTransactionSplit* split)
{
    splitsOf(owner, list).insertIntoEmpty(split, [owner] { owner->removeSplitsAtIndexes({0}); });
    owner->splitAmountsDidChange();
}

} // namespace

// Replaces the list, or just its order, as sortSplits does. The undo hands the former list to this
// same method, which also gives the redo. The sum is dropped only if something changed.
void ZVAbstractTransaction::setSplits(const QList<ZVAbstractTransactionSplit*>& splits)
{
    if (splitsOf(this, splits_).set(splits, [this](const QList<ZVAbstractTransactionSplit*>& old) { setSplits(old); }))
        splitAmountsDidChange();
}

// Places splits[i] at indexes[i]; if the lists differ in length, the surplus is ignored. Nulls,
// splits already in the list and repeated ones fall out together with their index: a, a, null, b
// for 0, 1, 2, 3 leaves a for 0 and b for 3.
void ZVAbstractTransaction::insertSplits(const QList<ZVAbstractTransactionSplit*>& splits,
                                         const QList<qsizetype>& indexes)
{
    // The common case of a first split, done without building lists. The value of the index does
    // not matter here, as an empty list has one place to insert at.
    if (splits_.isEmpty() && splits.size() == 1 && !indexes.isEmpty() && splits.first()) {
        insertFirstSplit(this, splits_, splits.first());
        return;
    }
    QList<ZVAbstractTransactionSplit*> kept;
    QList<qsizetype> keptIndexes;
    kept.reserve(std::min(splits.size(), indexes.size()));
    keptIndexes.reserve(kept.capacity());
    for (qsizetype i = 0; i < splits.size() && i < indexes.size(); ++i) {
        if (splits[i] && !splits_.contains(splits[i]) && !kept.contains(splits[i])) {
            kept.append(splits[i]);
            keptIndexes.append(indexes[i]);
        }
    }
    if (kept.isEmpty())
        return;
    // The undo removes at the places the splits really got, which may differ from those asked for.
    splitsOf(this, splits_).insert(kept, keptIndexes,
                                   [this](const QList<qsizetype>& placed) { removeSplitsAtIndexes(placed); });
    splitAmountsDidChange();
}

// The undo inserts the removed splits at their former places. The size is compared because indexes
// that match nothing remove nothing, and then the amounts have not changed.
void ZVAbstractTransaction::removeSplitsAtIndexes(const QList<qsizetype>& indexes)
{
    const qsizetype before = splits_.size();
    splitsOf(this, splits_).removeAt(indexes,
                                     [this](const QList<ZVAbstractTransactionSplit*>& removed,
                                            const QList<qsizetype>& at) { insertSplits(removed, at); });
    if (splits_.size() != before)
        splitAmountsDidChange();
}

void ZVAbstractTransaction::addSplits(const QList<ZVAbstractTransactionSplit*>& splits)
{
    insertSplits(splits, splitsOf(this, splits_).appendIndexes(splits.size()));
}

void ZVAbstractTransaction::removeSplits(const QList<ZVAbstractTransactionSplit*>& splits)
{
    const QList<qsizetype> indexes = splitsOf(this, splits_).indexesOf(splits);
    if (!indexes.isEmpty())
        removeSplitsAtIndexes(indexes);
}

// Appends a split from loading, copying or importing, without undo or announcement. A split
// already in the list is ignored. The caller sets the split's transaction, and the order of the
// calls is the order of the list.
void ZVAbstractTransaction::adoptLoadedSplit(ZVAbstractTransactionSplit* split)
{
    if (split && !splits_.contains(split)) {
        splits_.append(split);
        hasSummedAmount_ = false;
    }
}

// Makes a split and appends it; null if the class does not make one. onEverySplit and
// onlySplitForSetter use this for a transaction that has none yet.
ZVAbstractTransactionSplit* ZVAbstractTransaction::addSplit(const QString& ID)
{
    // A plain transaction, the one kind whose splits' insertion no subclass extends, makes its
    // first split (every imported line's) without the lists of splits and indexes.
    const bool plain = typeid(*this) == typeid(ZVTransaction);
    auto* split = QB::dynamicCastExpecting<ZVAbstractTransactionSplit>(
        QBDatabaseObject::create(splitsClass(), databaseManager(), ID),
        plain ? typeid(ZVTransactionSplit) : typeid(ZVAbstractTransactionSplit));
    if (!split)
        return nullptr;
    // A summed split starts at zero, so adding it leaves the total as it is. In the other mode it
    // starts with a ratio of one, the whole amount. This is done before the insertion, so the
    // amounts announced there include it.
    if (useSumOfSplits_)
        split->setRawAmount(QBDecimal::zero());
    else
        split->setRawRatio(QBDecimal::one());
    if (plain && splits_.isEmpty())
        insertFirstSplit(this, splits_, split);
    else
        addSplits({split});
    return split;
}

namespace {

QString linkedAccountName(const ZVAbstractTransactionSplit* split)
{
    const ZVAbstractAccount* account = split->linkedAccount();
    return account ? account->fullName() : QString();
}

QString categoryName(const ZVAbstractTransactionSplit* split)
{
    return split->category() ? split->category()->fullName() : QString();
}

// A missing (or empty) name comes first; two missing names are equal.
int compareNames(const QString& a, const QString& b)
{
    // Returns below, equal or above zero like a comparison of strings: "" against "Food" gives -1,
    // "Food" against "" gives 1. That two empty names are equal matters for std::stable_sort,
    // which needs a consistent order.
    if (a.isEmpty() || b.isEmpty())
        return a.isEmpty() == b.isEmpty() ? 0 : (a.isEmpty() ? -1 : 1);
    static const QBSortDescriptor localized(QString(), true, QBSortDescriptor::Comparison::LocalizedStandardCompare);
    return localized.compareValues(QVariant(a), QVariant(b));
}

} // namespace

// Orders by the category's full name, with splits without a category first. If both share the
// category, or have none, the linked account's full name decides.
bool ZVAbstractTransaction::splitComesBefore(const ZVAbstractTransactionSplit* a, const ZVAbstractTransactionSplit* b)
{
    if (a->category() == b->category())
        return compareNames(linkedAccountName(a), linkedAccountName(b)) < 0;
    return compareNames(categoryName(a), categoryName(b)) < 0;
}

void ZVAbstractTransaction::sortSplits()
{
    QList<ZVAbstractTransactionSplit*> sorted = splits_;
    // A stable sort, so splits with equal names keep their order. setSplits then turns the result
    // into one step that can be undone.
    std::stable_sort(sorted.begin(), sorted.end(), &ZVAbstractTransaction::splitComesBefore);
    setSplits(sorted);
}

// The first split with this category, in list order. A null category finds the first split that
// has none.
ZVAbstractTransactionSplit* ZVAbstractTransaction::split(const ZVCategory* category) const
{
    for (ZVAbstractTransactionSplit* split : splits_) {
        if (split->category() == category)
            return split;
    }
    return nullptr;
}

// The value shown for the whole transaction: what the splits hold if they all agree, otherwise
// none. The projects "A", "A", "B" thus read as empty. A caller cannot tell mixed values from
// missing ones, and a flag set on some of the splits reads as false.
template <class Value, class Read>
Value ZVAbstractTransaction::commonSplitValue(Read read, Value none) const
{
    if (splits_.isEmpty())
        return none;
    const Value first = read(splits_.first());
    for (const ZVAbstractTransactionSplit* split : splits_) {
        if (!(read(split) == first))
            return none;
    }
    return first;
}

ZVCategory* ZVAbstractTransaction::category() const
{
    return commonSplitValue<ZVCategory*>([](const ZVAbstractTransactionSplit* s) { return s->category(); }, nullptr);
}

QString ZVAbstractTransaction::project() const
{
    return commonSplitValue<QString>([](const ZVAbstractTransactionSplit* s) { return s->project(); }, QString());
}

QString ZVAbstractTransaction::taxesCategory() const
{
    return commonSplitValue<QString>([](const ZVAbstractTransactionSplit* s) { return s->taxesCategory(); },
                                     QString());
}

bool ZVAbstractTransaction::isIgnoredInBudgets() const
{
    return commonSplitValue<bool>([](const ZVAbstractTransactionSplit* s) { return s->isIgnoredInBudgets(); }, false);
}

bool ZVAbstractTransaction::isIgnoredInReports() const
{
    return commonSplitValue<bool>([](const ZVAbstractTransactionSplit* s) { return s->isIgnoredInReports(); }, false);
}

bool ZVAbstractTransaction::isIgnoredInAverageBalance() const
{
    return commonSplitValue<bool>([](const ZVAbstractTransactionSplit* s) { return s->isIgnoredInAverageBalance(); },
                                  false);
}

bool ZVAbstractTransaction::isRefund() const
{
    return commonSplitValue<bool>([](const ZVAbstractTransactionSplit* s) { return s->isRefund(); }, false);
}

namespace {

template <class Apply>
void onEverySplit(ZVAbstractTransaction* transaction, Apply apply)
{
    // A transaction without splits gets one first, since it has no place of its own for these
    // values and they would be lost. The walk uses a copy of the list, so a setter may change the
    // original.
    if (transaction->splits().isEmpty())
        transaction->addSplit();
    for (ZVAbstractTransactionSplit* split : QList<ZVAbstractTransactionSplit*>(transaction->splits()))
        apply(split);
}

} // namespace

void ZVAbstractTransaction::setCategory(ZVCategory* category)
{
    onEverySplit(this, [category](ZVAbstractTransactionSplit* s) { s->setCategory(category); });
}

void ZVAbstractTransaction::setProject(const QString& project)
{
    onEverySplit(this, [&project](ZVAbstractTransactionSplit* s) { s->setProject(project); });
}

void ZVAbstractTransaction::setTaxesCategory(const QString& taxesCategory)
{
    onEverySplit(this, [&taxesCategory](ZVAbstractTransactionSplit* s) { s->setTaxesCategory(taxesCategory); });
}

void ZVAbstractTransaction::setIgnoredInBudgets(bool ignored)
{
    onEverySplit(this, [ignored](ZVAbstractTransactionSplit* s) { s->setIgnoredInBudgets(ignored); });
}

void ZVAbstractTransaction::setIgnoredInReports(bool ignored)
{
    onEverySplit(this, [ignored](ZVAbstractTransactionSplit* s) { s->setIgnoredInReports(ignored); });
}

void ZVAbstractTransaction::setIgnoredInAverageBalance(bool ignored)
{
    onEverySplit(this, [ignored](ZVAbstractTransactionSplit* s) { s->setIgnoredInAverageBalance(ignored); });
}

void ZVAbstractTransaction::setRefund(bool refund)
{
    onEverySplit(this, [refund](ZVAbstractTransactionSplit* s) { s->setRefund(refund); });
}

// Prepares the other end of a transfer with the same date, name and comment. The type is copied
// unless the account is a person or missing. Account and amount are left to the caller. The date
// is set without passing it on.
ZVAbstractTransaction* ZVAbstractTransaction::makeLinkedTransaction(ZVAbstractAccount* account) const
{
    auto* made = dynamic_cast<ZVAbstractTransaction*>(QBDatabaseObject::create(objectClass(), databaseManager()));
    if (!made)
        return nullptr;
    made->setDate(date_, false);
    made->setName(name_);
    made->setComment(comment_);
    if (account && !account->isPerson())
        made->setType(type_);
    return made;
}

QSet<ZVAbstractAccount*> ZVAbstractTransaction::linkedAccounts() const
{
    QSet<ZVAbstractAccount*> accounts;
    for (const ZVAbstractTransactionSplit* split : splits_) {
        if (ZVAbstractAccount* account = split->linkedAccount())
            accounts.insert(account);
    }
    return accounts;
}

// The transactions at the other end of this one's transfers, in the order of the splits. Two
// splits that lead to the same transaction name it once, so setDate visits it once.
QList<ZVAbstractTransaction*> ZVAbstractTransaction::linkedTransactions() const
{
    QList<ZVAbstractTransaction*> transactions;
    for (const ZVAbstractTransactionSplit* split : splits_) {
        ZVAbstractTransaction* other = split->linkedSplit() ? split->linkedSplit()->transaction() : nullptr;
        if (other && !transactions.contains(other))
            transactions.append(other);
    }
    return transactions;
}

// A plain record with copied values, so it does not depend on the manager's objects. It has room
// for one category and takes the first split's. Without an account the currency is left unset.
std::unique_ptr<ZVLTransaction> ZVAbstractTransaction::lightRepresentation() const
{
    auto record = std::make_unique<ZVLTransaction>();
    record->setID(ID());
    record->setDate(date_);
    record->setName(name_);
    record->setComment(comment_);
    record->setPayee(payee_);
    record->setType(type_);
    record->setAmount(amount());
    if (const ZVCurrency* currency = account_ ? account_->currency() : nullptr)
        record->setCurrency(QBCurrency(currency->code(), currency->symbol(), currency->fractionDigits(),
                                       currency->changeRate()));
    if (const ZVCategory* category = splits_.isEmpty() ? nullptr : splits_.first()->category()) {
        record->setCategoryID(category->ID());
        record->setCategoryColor(category->color());
    }
    record->setLatitude(latitude());
    record->setLongitude(longitude());
    return record;
}

void ZVAbstractTransaction::copyValuesFromLightRepresentation(const ZVLTransaction& record)
{
    QBDatabaseManager* manager = databaseManager();
    // The record's ID is taken over if it is a well-formed UUID that no object has; taking one in
    // use would put two objects under the same ID. Otherwise the values are still copied.
    if (record.ID() != ID()) {
        if (isFreeUUID(record.ID(), manager))
            setID(record.ID());
        else
            qCWarning(lcZVModel) << "A noted transaction keeps its own ID: the record's is no free UUID";
    }
    setDate(record.date());
    setName(record.name());
    setComment(record.comment());
    setPayee(record.payee());
    setType(record.type());
    // Has to come before the categories: with summed splits and an empty list this call makes the
    // first split, and the loop below then finds one to set the category on.
    setAmount(record.amount());
    // A category that the record names but the manager does not know gives null, and the splits
    // keep theirs.
    ZVCategory* category = manager && !record.categoryID().isEmpty()
                               ? manager->objectWithID<ZVCategory>(record.categoryID())
                               : nullptr;
    if (category) {
        for (ZVAbstractTransactionSplit* split : splits_)
            split->setCategory(category);
    }
    setLatitude(record.latitude());
    setLongitude(record.longitude());
}

// The conditions offered for rules, mapped by name in the order of the list. A path with ANY holds
// if at least one split matches. The map is built at the first call, so a slot filled through
// ZVConditionTemplateSlots after that is not picked up.
const ZVAbstractTransaction::TemplatesMap& ZVAbstractTransaction::conditionTemplates()
{
    static const TemplatesMap templates = mapOf({
        made<ZVAccountConditionTemplate>(QStringLiteral("account")),
        made<QBDateConditionTemplate>(QStringLiteral("date")),
        made<QBDateConditionTemplate>(QStringLiteral("valueDate")),
        made<QBStringConditionTemplate>(QStringLiteral("name")),
        made<QBStringConditionTemplate>(QStringLiteral("comment")),
        made<QBNumberConditionTemplate>(QStringLiteral("amount")),
        made<QBNumberConditionTemplate>(QStringLiteral("amountWithoutTaxes")),
        made<QBNumberConditionTemplate>(QStringLiteral("taxes")),
        made<QBPercentageConditionTemplate>(QStringLiteral("taxesRate")),
        made<QBStringConditionTemplate>(QStringLiteral("payee")),
        made<QBStringConditionTemplate>(QStringLiteral("type")),
        made<QBStringConditionTemplate>(QStringLiteral("number")),
        made<ZVColorConditionTemplate>(QStringLiteral("highlightColor")),
        made<ZVInvestmentTransactionTypeConditionTemplate>(QStringLiteral("investmentTransactionInfo.type")),
        ZVConditionTemplateSlots::templateFor(QStringLiteral("investmentTransactionInfo.security")),
        made<QBBooleanConditionTemplate>(QStringLiteral("hasLinks")),
        made<QBNumberConditionTemplate>(QStringLiteral("splits.@count")),
        made<ZVCategoryConditionTemplate>(QStringLiteral("ANY splits.category")),
        made<ZVAccountConditionTemplate>(QStringLiteral("ANY splits.linkedAccount")),
        made<QBNumberConditionTemplate>(QStringLiteral("ANY splits.amount")),
        made<QBNumberConditionTemplate>(QStringLiteral("ANY splits.amountWithoutTaxes")),
        made<QBNumberConditionTemplate>(QStringLiteral("ANY splits.taxes")),
        made<QBPercentageConditionTemplate>(QStringLiteral("ANY splits.taxesRate")),
        made<QBStringConditionTemplate>(QStringLiteral("ANY splits.taxesCategory")),
        made<QBStringConditionTemplate>(QStringLiteral("ANY splits.comment")),
        made<QBStringConditionTemplate>(QStringLiteral("ANY splits.project")),
        made<QBBooleanConditionTemplate>(QStringLiteral("ANY splits.ignoredInBudgets")),
        ZVConditionTemplateSlots::templateFor(QStringLiteral("ANY splits.invoice")),
        made<QBBooleanConditionTemplate>(QStringLiteral("ANY splits.ignoredInReports")),
        made<QBBooleanConditionTemplate>(QStringLiteral("ANY splits.ignoredInAverageBalance")),
        made<QBBooleanConditionTemplate>(QStringLiteral("ANY splits.refund")),
        made<ZVPeopleArrayConditionTemplate>(QStringLiteral("ANY splits.owners.person")),
    });
    return templates;
}

// The actions offered for rules, mapped by name. Where a template takes two strings, the first is
// that name and the second the key it works on: "name" and "modifyName" are two actions on the
// same key. The map is built once, at the first call.
const ZVAbstractTransaction::TemplatesMap& ZVAbstractTransaction::actionTemplates()
{
    const QString name = QStringLiteral("name");
    const QString comment = QStringLiteral("comment");
    const QString payee = QStringLiteral("payee");
    const QString type = QStringLiteral("type");
    const QString number = QStringLiteral("number");
    const QString date = QStringLiteral("date");
    const QString valueDate = QStringLiteral("valueDate");
    static const TemplatesMap templates = mapOf({
        made<QBSetVarActionTemplate>(QStringLiteral("setVar"), QStringList{name, comment, payee, type, number}),
        made<ZVAccountActionTemplate>(QStringLiteral("account"), QStringLiteral("account")),
        made<QBDateActionTemplate>(date, date, QStringList{valueDate}),
        made<QBDateActionTemplate>(valueDate, valueDate, QStringList{date}),
        made<QBStringActionTemplate>(name, name, QStringList{comment, payee, type, number}),
        made<QBStringReplacementActionTemplate>(QStringLiteral("modifyName"), name),
        made<QBStringActionTemplate>(comment, comment, QStringList{name, payee, type, number}),
        made<QBStringReplacementActionTemplate>(QStringLiteral("modifyComment"), comment),
        made<ZVAmountActionTemplate>(QStringLiteral("amount"), QStringLiteral("amount")),
        made<ZVInverseAmountActionTemplate>(QStringLiteral("inverseAmount"), QStringLiteral("amount")),
        made<ZVAmountActionTemplate>(QStringLiteral("amountWithoutTaxes"), QStringLiteral("amountWithoutTaxes")),
        made<ZVInverseAmountActionTemplate>(QStringLiteral("inverseAmountWithoutTaxes"),
                                            QStringLiteral("amountWithoutTaxes")),
        made<ZVAmountActionTemplate>(QStringLiteral("taxes"), QStringLiteral("taxes")),
        made<ZVInverseAmountActionTemplate>(QStringLiteral("inverseTaxes"), QStringLiteral("taxes")),
        made<ZVTaxesRateActionTemplate>(QStringLiteral("taxesRate"), QStringLiteral("taxesRate")),
        made<QBStringActionTemplate>(QStringLiteral("taxesCategory"), QStringLiteral("taxesCategory"), QStringList{}),
        made<QBStringActionTemplate>(payee, payee, QStringList{name, comment, type, number}),
        made<QBStringReplacementActionTemplate>(QStringLiteral("modifyPayee"), payee),
        made<QBStringActionTemplate>(type, type, QStringList{name, comment, payee, number}),
        made<QBStringReplacementActionTemplate>(QStringLiteral("modifyType"), type),
        made<QBStringActionTemplate>(number, number, QStringList{name, comment, payee, type}),
        made<QBStringReplacementActionTemplate>(QStringLiteral("modifyNumber"), number),
        made<ZVColorActionTemplate>(QStringLiteral("highlightColor"), QStringLiteral("highlightColor")),
        made<ZVCategoryActionTemplate>(QStringLiteral("category"), QStringLiteral("category")),
        made<ZVExtractCategoryActionTemplate>(QStringLiteral("extractCategory")),
        made<ZVAddParticipantActionTemplate>(QStringLiteral("participant")),
        made<ZVLinkedAccountActionTemplate>(QStringLiteral("linkedAccount"), QStringLiteral("linkedAccount")),
        made<QBStringActionTemplate>(QStringLiteral("project"), QStringLiteral("project"), QStringList{}),
        made<QBBooleanActionTemplate>(QStringLiteral("ignoredInBudgets"), QStringLiteral("ignoredInBudgets"),
                                      QStringList{}),
        made<QBBooleanActionTemplate>(QStringLiteral("ignoredInReports"), QStringLiteral("ignoredInReports"),
                                      QStringList{}),
        made<QBBooleanActionTemplate>(QStringLiteral("ignoredInAverageBalance"),
                                      QStringLiteral("ignoredInAverageBalance"), QStringList{}),
        made<QBBooleanActionTemplate>(QStringLiteral("refund"), QStringLiteral("refund"), QStringList{}),
        made<ZVOwnersActionTemplate>(QStringLiteral("owners")),
        made<QBSwapActionTemplate>(QStringLiteral("swap"),
                                   QList<QStringList>{{date, valueDate}, {name, comment, payee, type, number}}),
        made<QBActionTemplate>(QStringLiteral("stop")),
    });
    return templates;
}

// The key paths open to data from outside, among them several ways to state one figure: amount,
// amountSign, debit and credit all end in setAmount, so the one applied last decides.
QStringList ZVAbstractTransaction::externalKeyPaths()
{
    return {QStringLiteral("date"),
            QStringLiteral("valueDate"),
            QStringLiteral("name"),
            QStringLiteral("comment"),
            QStringLiteral("amount"),
            QStringLiteral("amountSign"),
            QStringLiteral("debit"),
            QStringLiteral("credit"),
            QStringLiteral("amountWithoutTaxes"),
            QStringLiteral("taxes"),
            QStringLiteral("taxesRate"),
            QStringLiteral("payee"),
            QStringLiteral("type"),
            QStringLiteral("number"),
            QStringLiteral("category"),
            QStringLiteral("investmentTransactionInfo.type"),
            QStringLiteral("investmentTransactionInfo.security"),
            QStringLiteral("investmentTransactionInfo.shares"),
            QStringLiteral("investmentTransactionInfo.commission")};
}

void ZVAbstractTransaction::setDeleted(bool deleted)
{
    if (deleted == isDeleted())
        return;
    // The texts are taken out before the flag is set and counted again after it is cleared. Both
    // helpers do nothing for a deleted transaction, so any other order would leave the counts
    // wrong.
    if (deleted)
        removeCompletions();
    QBDatabaseObject::setDeleted(deleted);
    if (!deleted)
        addCompletions();
}

// Lists the differences between two versions of a transaction. Each change carries a function that
// applies a value to the target it is given, not to this object, so that either side can be
// brought in line. The appliers pass false where a setter could reach linked transactions.
QBSynchronizationChangeList ZVAbstractTransaction::compareWithObject(QBDatabaseObject* other)
{
    ZVAbstractTransaction* transaction = asTransaction(other);
    if (!transaction)
        return QBDatabaseObject::compareWithObject(other);
    const QString currencyKeyPath = QStringLiteral("account.currency");
    QBSynchronizationChangeList changes;
    addChange(changes, QBSynchronizationChange::compareDate(
                           date_, this, transaction->date_, other, QStringLiteral("AbstractTransaction.date"),
                           [](QBDatabaseObject* target, const QDateTime& value) {
                               if (ZVAbstractTransaction* item = asTransaction(target))
                                   item->setDate(value, false);
                           }));
    // Adds the fields that need no handling of their own. Those marked byClass with Compare are
    // left out there, which is why they are compared one by one here.
    changes.append(QBDatabaseObject::compareWithObject(other));
    // The stored amounts are compared, and applied through the amount rules.
    addChange(changes, QBSynchronizationChange::compareAmount(
                           rawAmount(), this, transaction->rawAmount(), other, QStringLiteral("AbstractTransaction.amount"),
                           [](QBDatabaseObject* target, const QBDecimal& value) {
                               if (ZVAbstractTransaction* item = asTransaction(target))
                                   item->setAmount(value, false);
                           },
                           currencyKeyPath));
    addChange(changes, QBSynchronizationChange::compareAmount(
                           rawAmountWithoutTaxes(), this, transaction->rawAmountWithoutTaxes(), other,
                           QStringLiteral("AbstractTransaction.amountWithoutTaxes"),
                           [](QBDatabaseObject* target, const QBDecimal& value) {
                               if (ZVAbstractTransaction* item = asTransaction(target))
                                   item->setAmountWithoutTaxes(value, false);
                           },
                           currencyKeyPath));
    addChange(changes, QBSynchronizationChange::comparePercentage(
                           rawTaxesRate(), this, transaction->rawTaxesRate(), other,
                           QStringLiteral("AbstractTransaction.taxesRate"),
                           [](QBDatabaseObject* target, const QBDecimal& value) {
                               if (ZVAbstractTransaction* item = asTransaction(target))
                                   item->setTaxesRate(value, false);
                           }));
    // Here the comparing function answers whether the values differ, hence the negation. Archives
    // with different bytes but equal links are then no change.
    addChange(changes, QBSynchronizationChange::compareValue(
                           QVariant(linksData()), this, QVariant(transaction->linksData()), other,
                           QStringLiteral("AbstractTransaction.links"),
                           [](QBDatabaseObject* target, const QVariant& value) {
                               if (ZVAbstractTransaction* item = asTransaction(target))
                                   item->setLinksData(value.toByteArray());
                           },
                           [](const QVariant& a, const QVariant& b) { return !sameLinks(a.toByteArray(), b.toByteArray()); },
                           [](QBDatabaseObject*, const QVariant& value) { return describeLinks(value); }, {}));
    // Builds the function that applies a coordinate, for either of the two. An invalid value
    // clears the coordinate.
    const auto positionSetter = [](bool latitude) {
        return [latitude](QBDatabaseObject* target, const QVariant& value) {
            if (ZVAbstractTransaction* item = asTransaction(target))
                latitude ? item->setLatitude(value) : item->setLongitude(value);
        };
    };
    addChange(changes, QBSynchronizationChange::compareValue(latitude(), this, transaction->latitude(), other,
                                                             QStringLiteral("AbstractTransaction.latitude"),
                                                             positionSetter(true)));
    addChange(changes, QBSynchronizationChange::compareValue(longitude(), this, transaction->longitude(), other,
                                                             QStringLiteral("AbstractTransaction.longitude"),
                                                             positionSetter(false)));
    // The change carries nothing but the IDs in their order. Applying it rearranges the splits the
    // target already has; differences inside a split are not part of it.
    addChange(changes, QBSynchronizationChange::compareOrderBetweenArray(
                           storedObjects(splits_), this, storedObjects(transaction->splits_), other,
                           QStringLiteral("AbstractTransaction.splits"),
                           [](QBDatabaseObject* target, const QStringList& IDs) {
                               if (ZVAbstractTransaction* item = asTransaction(target))
                                   item->setSplits(QB::reorderedArrayWithIDs<ZVAbstractTransactionSplit*>(
                                       item->splits(), IDs,
                                       [](ZVAbstractTransactionSplit* const& split) { return split->ID(); }));
                           }));
    compareInvestmentTransactionInfo(changes, transaction);
    return changes;
}

// Compares the two records field by field, as changes of the transaction. If one side has no
// record there is nothing to compare, and no change is listed.
void ZVAbstractTransaction::compareInvestmentTransactionInfo(QBSynchronizationChangeList& changes,
                                                             ZVAbstractTransaction* other)
{
    ZVInvestmentTransactionInfo* mine = investmentTransactionInfo();
    ZVInvestmentTransactionInfo* theirs = other->investmentTransactionInfo();
    if (!mine || !theirs)
        return;
    // The record is looked up when a change is applied, not captured now, since the target may
    // have a different one or none by then.
    const auto infoOf = [](QBDatabaseObject* target) {
        ZVAbstractTransaction* item = asTransaction(target);
        return item ? item->investmentTransactionInfo() : nullptr;
    };
    // Stored under the base type, because a QVariant gives back a pointer under the very type it
    // was stored with. The applier asks for const QBConstant* and casts it down again.
    const auto constant = [](const ZVInvestmentTransactionType* type) {
        return QVariant::fromValue(static_cast<const QBConstant*>(type));
    };
    addChange(changes, QBSynchronizationChange::compareValue(
                           constant(mine->type()), this, constant(theirs->type()), other,
                           QStringLiteral("AbstractTransaction.investmentTransactionInfo.type"),
                           [infoOf](QBDatabaseObject* target, const QVariant& value) {
                               if (ZVInvestmentTransactionInfo* info = infoOf(target))
                                   info->setType(dynamic_cast<const ZVInvestmentTransactionType*>(
                                       value.value<const QBConstant*>()));
                           },
                           [](QBDatabaseObject*, const QVariant& value) {
                               const QBConstant* type = value.value<const QBConstant*>();
                               return type ? type->description() : QString();
                           }));
    addChange(changes, QBSynchronizationChange::compareReference(
                           mine->security(), this,
                           theirs->security(), other,
                           QStringLiteral("AbstractTransaction.investmentTransactionInfo.security"),
                           [infoOf](QBDatabaseObject* target, QBDatabaseObject* value) {
                               if (ZVInvestmentTransactionInfo* info = infoOf(target))
                                   info->setSecurity(dynamic_cast<ZVInvestmentSecurity*>(value));
                           }));
    // A missing number becomes an invalid variant, the form in which the comparison sees "no
    // value". The applier turns it back into a missing number.
    const auto decimalValue = [](const QBDecimal& value) {
        return value.isNaN() ? QVariant() : QVariant::fromValue(value);
    };
    addChange(changes, QBSynchronizationChange::compareValue(
                           decimalValue(mine->shares()), this, decimalValue(theirs->shares()), other,
                           QStringLiteral("AbstractTransaction.investmentTransactionInfo.shares"),
                           [infoOf](QBDatabaseObject* target, const QVariant& value) {
                               if (ZVInvestmentTransactionInfo* info = infoOf(target))
                                   info->setShares(value.isValid() ? value.value<QBDecimal>() : QBDecimal::notANumber());
                           }));
    addChange(changes, QBSynchronizationChange::compareAmount(
                           mine->commission(), this, theirs->commission(), other,
                           QStringLiteral("AbstractTransaction.investmentTransactionInfo.commission"),
                           [infoOf](QBDatabaseObject* target, const QBDecimal& value) {
                               if (ZVInvestmentTransactionInfo* info = infoOf(target))
                                   info->setCommission(value);
                           },
                           QStringLiteral("account.currency")));
}

// Reads the columns the generic code leaves to this class, then what hangs on the row. The base
// comes first: the completions need the texts and the investment record needs its ID, both read
// there. The splits come last, or wait for the batch.
void ZVAbstractTransaction::readColumns(QBDatabaseResultSet& row)
{
    QBDatabaseObject::readColumns(row);
    // Its address identifies this list of columns to the result set; the value is not used. It has
    // to be static so that the address stays the same for each row.
    static const char ownColumns = 0;
    const std::vector<int>& columns = row.indexesForColumns(&ownColumns, [] {
        return QStringList {QStringLiteral("latitude"), QStringLiteral("longitude"), QStringLiteral("date")};
    });
    // An index below zero means the position was not resolved, and then the column is looked up by
    // name. The numbers passed in are places in the list above: 0 latitude, 1 longitude, 2 date.
    const auto isNull = [&row, &columns](int which, const QString& name) {
        const int index = columns[size_t(which)];
        return index >= 0 ? row.isNullAt(index) : row.isNullForColumn(name);
    };
    const auto coordinate = [&](int which, const QString& name) {
        const int index = columns[size_t(which)];
        // NULL has to stay an invalid variant. Read as a plain double it would become 0, a real
        // coordinate.
        if (isNull(which, name))
            return QVariant();
        return QVariant(index >= 0 ? row.doubleAt(index) : row.doubleForColumn(name));
    };
    setLatitude(coordinate(0, QStringLiteral("latitude")));
    setLongitude(coordinate(1, QStringLiteral("longitude")));
    if (isNull(2, QStringLiteral("date")))
        qCWarning(lcZVModel) << "A transaction without a date:" << ID();
    addLoadedCompletions();
    loadInvestmentTransactionInfo();
    // Inside a batch the transaction just queues up and one query serves them all. Without one,
    // each transaction runs its own query.
    if (SplitsLoadingBatch* batch = SplitsLoadingBatch::current())
        batch->waiting_.push_back(this);
    else
        loadSplits();
}

// The innermost batch of this thread, or null. It is returned by reference because the constructor
// and end() assign through it.
ZVAbstractTransaction::SplitsLoadingBatch*& ZVAbstractTransaction::SplitsLoadingBatch::current()
{
    static thread_local SplitsLoadingBatch* batch = nullptr;
    return batch;
}

// Remembers the batch around it, which end() puts back. Nested batches therefore have to end in
// the reverse order of their start, as local variables do.
ZVAbstractTransaction::SplitsLoadingBatch::SplitsLoadingBatch() : previous_(current())
{
    current() = this;
}

ZVAbstractTransaction::SplitsLoadingBatch::~SplitsLoadingBatch()
{
    end();
    // Transactions no query served load their own, as without a batch.
    for (ZVAbstractTransaction* transaction : std::as_const(waiting_))
        transaction->loadSplits();
}

// Finds the entry by the address of the key's characters, without comparing text. The entry keeps
// a copy of the key, so this storage cannot be given to another one. An equal key in other storage
// gets an entry of its own. Null means the table is full and the caller asks the manager itself.
ZVAbstractTransaction::CompletionsSets::Known* ZVAbstractTransaction::CompletionsSets::knownFor(
    QBDatabaseManager* manager, const QString& key)
{
    for (Known& entry : known_) {
        if (entry.manager == manager && entry.key.constData() == key.constData() && entry.key.size() == key.size())
            return &entry;
    }
    constexpr size_t kept = 16; // the model's few keys, with room for other managers
    if (known_.size() >= kept)
        return nullptr;
    known_.push_back({manager, key, manager->completionsSet(key), {}});
    return &known_.back();
}

// Whoever asks for a set gets it complete: texts still waiting for it are counted first.
QBCountedSet* ZVAbstractTransaction::CompletionsSets::setFor(QBDatabaseManager* manager, const QString& key)
{
    Known* known = knownFor(manager, key);
    if (!known)
        return manager->completionsSet(key);
    flush(*known);
    return known->set;
}

// Notes a text to be counted later. Equal texts are gathered in one group with a count, so a payee
// found in 1,000 rows reaches the set as one call with the count 1,000, not as 1,000 calls.
void ZVAbstractTransaction::CompletionsSets::defer(QBDatabaseManager* manager, const QString& key,
                                                   const QString& text, QBRuntimeObject* represented)
{
    if (text.isEmpty())
        return;
    Known* known = knownFor(manager, key);
    if (!known) {
        if (QBCountedSet* set = manager->completionsSet(key))
            set->addObject(text, represented, QBCountedSet::Represented::OutlivesSet);
        return;
    }
    // The manager has no such set, so there is nothing to gather for.
    if (!known->set)
        return;
    if (!known->deferred)
        known->deferred = std::make_unique<Deferred>();
    Deferred& deferred = *known->deferred;
    const QChar* storage = text.constData();
    // A small table keyed by the address of the characters. Copies of a string share their
    // storage, so a repeated text is recognised without hashing it. The lowest four address bits
    // are shifted out because they hardly differ between allocations. Texts that fall on the same
    // place replace each other, which costs no more than a lookup.
    Recent& recent = deferred.recent[(quintptr(storage) >> 4) % deferred.recent.size()];
    if (recent.storage != storage) {
        // The storage is new, but the text may be known from another copy, so it is looked up by
        // content before a new group is made.
        auto found = deferred.groupOfText.constFind(text);
        if (found == deferred.groupOfText.cend()) {
            found = deferred.groupOfText.insert(text, deferred.groups.size());
            deferred.groups.push_back({text});
        }
        // Holding the text keeps its storage alive. Otherwise the address could be used again for
        // a different text, which would then be counted in the wrong group.
        recent = {storage, text, found.value()};
    }
    Group& group = deferred.groups[recent.group];
    ++group.count;
    if (represented)
        group.represented.append(represented);
}

void ZVAbstractTransaction::CompletionsSets::flush()
{
    for (Known& known : known_)
        flush(known);
}

void ZVAbstractTransaction::CompletionsSets::flush(Known& known)
{
    if (!known.deferred)
        return;
    // Moved out first, so the entry is empty before the set is touched, and a text noted from now
    // on starts a new gathering instead of changing the list being walked. The set is not null
    // here, as defer makes no gathering without one.
    const std::unique_ptr<Deferred> deferred = std::move(known.deferred);
    for (const Group& group : deferred->groups)
        known.set->addObjectCount(group.text, group.count, group.represented, QBCountedSet::Represented::OutlivesSet);
}

namespace {

// The sets found last outside a loading pass: an import's commit asks them for every
// transaction and split it takes. A set lives as long as the manager that owns it alone, so
// a set still alive, found under a manager's address, is that manager's; the key held keeps
// its storage, by which it is known, from being reused for another key.
QBCountedSet* recentCompletionsSet(QBDatabaseManager* manager, const QString& key)
{
    struct Recent {
        const QChar* keyStorage = nullptr;
        const QBDatabaseManager* manager = nullptr;
        QBCountedSet* set = nullptr;
        QString key;
        std::weak_ptr<const int> lifetime;
    };
    struct RecentSets {
        std::array<Recent, 8> entries;
        size_t next = 0;
    };
    thread_local RecentSets recent;
    RecentSets& sets = recent; // one look-up of the thread's own
    for (const Recent& entry : sets.entries) {
        if (entry.keyStorage == key.constData() && entry.manager == manager && entry.key.size() == key.size()
            && !entry.lifetime.expired())
            return entry.set;
    }
    QBCountedSet* set = manager->completionsSet(key);
    if (set) {
        // The places are filled in turn, so with eight in use the next set replaces the oldest. A
        // manager without such a set is not remembered and is asked again.
        sets.entries[sets.next] = {key.constData(), manager, set, key, set->lifetime()};
        sets.next = (sets.next + 1) % sets.entries.size();
    }
    return set;
}

} // namespace

// The way to a completion set, by which changes also see what a running batch has still gathered.
// Outside a batch the sets used last are remembered instead.
QBCountedSet* ZVAbstractTransaction::SplitsLoadingBatch::completionsSet(QBDatabaseManager* manager, const QString& key)
{
    if (!keepsCompletionsSets(manager))
        return nullptr;
    SplitsLoadingBatch* batch = current();
    return batch ? batch->completionsSets_.setFor(manager, key) : recentCompletionsSet(manager, key);
}

// Completions are kept for a manager that has a document and can be written to; the others need
// none, and callers get null or stop early.
bool ZVAbstractTransaction::SplitsLoadingBatch::keepsCompletionsSets(const QBDatabaseManager* manager)
{
    return manager && manager->document() && !manager->isReadOnly();
}

std::array<QBCountedSet*, 4> ZVAbstractTransaction::SplitsLoadingBatch::textCompletionsSets(QBDatabaseManager* manager)
{
    if (!keepsCompletionsSets(manager))
        return {};
    // A manager's sets die with it, together: the name set's lifetime tells the four still alive.
    struct Recent {
        const QBDatabaseManager* manager = nullptr;
        std::array<QBCountedSet*, 4> sets{};
        std::weak_ptr<const int> lifetime;
    };
    thread_local Recent recent;
    Recent& found = recent; // one look-up of the thread's own
    if (found.manager != manager || found.lifetime.expired()) {
        // The order name, comment, payee, type is relied on by addCompletions, which pairs these
        // sets with its texts by position.
        found.sets = {manager->completionsSet(NameCompletionsKey), manager->completionsSet(CommentCompletionsKey),
                      manager->completionsSet(PayeeCompletionsKey), manager->completionsSet(TypeCompletionsKey)};
        found.manager = manager;
        // Without a name set the lifetime is empty, which counts as expired, so the next call
        // looks the sets up again instead of trusting these.
        found.lifetime = found.sets[0] ? found.sets[0]->lifetime() : std::weak_ptr<const int>();
    }
    return found.sets;
}

// Closes the batch once; the loaders call it before their query and the destructor calls it in any
// case. The outer batch is made current before the gathered texts are counted.
void ZVAbstractTransaction::SplitsLoadingBatch::end()
{
    if (ended_)
        return;
    ended_ = true;
    current() = previous_;
    // Later changes go to the sets directly: they find them complete.
    completionsSets_.flush();
}

namespace {

// The columns the split passes read per row, resolved once per result set.
struct SplitRowColumns {
    // -1 stands for a column the result set did not resolve. lookUpSplit and loadAllSplits then
    // read by name, while ownerOf finds no owner.
    int transaction = -1;
    int ID = -1;
    int index = -1;

    explicit SplitRowColumns(QBDatabaseResultSet& row)
    {
        static const char names = 0;
        const std::vector<int>& found = row.indexesForColumns(&names, [] {
            return QStringList {QStringLiteral("transaction"), QStringLiteral("ID"), QStringLiteral("index")};
        });
        transaction = found[0];
        ID = found[1];
        index = found[2];
    }
};

// The registered split a row names, or else the row's ID and where the
// registry would keep it: the split made from the row registers without a
// second lookup (a million rows, each probing a table far bigger than the caches).
struct RowSplit {
    ZVAbstractTransactionSplit* registered = nullptr; // a split registered under the row's ID
    QString ID;
    QBObjectRegistry::Place place;
};

// Gets the ID from the row and asks the registry once. A deleted object, or one of another class,
// does not count as the row's split, so the caller makes one from the row, passing on the ID and
// the place found here.
RowSplit lookUpSplit(QBDatabaseManager* manager, QBDatabaseResultSet& row, const SplitRowColumns& columns)
{
    RowSplit found;
    found.ID = columns.ID >= 0 ? row.stringToKeepAt(columns.ID) : row.stringForColumn(QStringLiteral("ID"));
    QBDatabaseObject* object = manager->objects().objectForKey(QStringView(found.ID), found.place);
    if (object && !object->isDeleted())
        found.registered = dynamic_cast<ZVAbstractTransactionSplit*>(object);
    return found;
}

// The waiting transaction a split row belongs to, and its place among them.
// Consecutive rows of one transaction (the usual stored order) look it up
// once; the next transaction in reading order is tried before the registry.
class SplitOwnerFinder {
public:
    SplitOwnerFinder(QBDatabaseManager* manager, const std::vector<ZVAbstractTransaction*>& waiting)
        : manager_(manager), waiting_(waiting)
    {
    }

    struct Owner {
        ZVAbstractTransaction* transaction = nullptr;
        size_t position = 0;
    };

    // Returns the owner with its position in the waiting list, or a null transaction for a row
    // that is to be skipped. That is the case without an ID, with an unknown one, and for a
    // transaction that is loaded but not waiting.
    Owner ownerOf(QBDatabaseResultSet& row, const SplitRowColumns& columns)
    {
        if (columns.transaction < 0)
            return {};
        const QUtf8StringView ID = row.textViewAt(columns.transaction);
        // The last answer is kept even if it was "no owner", so the further rows of a transaction
        // that is not waiting are also settled by one comparison of bytes.
        if (hasLast_ && ID == QUtf8StringView(lastID_.data(), qsizetype(lastID_.size())))
            return owner_;
        hasLast_ = true;
        // The bytes are copied, since the view belongs to the current row. A null pointer must not
        // be passed to assign, hence the empty text in its place.
        lastID_.assign(ID.data() ? ID.data() : "", size_t(ID.size()));
        owner_ = {};
        if (ID.isEmpty())
            return owner_;
        if (next_ < waiting_.size() && sameID(waiting_[next_]->ID(), ID)) {
            owner_ = {waiting_[next_], next_};
            ++next_;
            return owner_;
        }
        auto* found = dynamic_cast<ZVAbstractTransaction*>(manager_->objects().objectForKey(ID));
        if (!found)
            return owner_;
        // Built at the first row that breaks the expected order. If rows and transactions come in
        // the same order, this table is not needed.
        if (positions_.isEmpty()) {
            positions_.reserve(qsizetype(waiting_.size()));
            for (size_t i = 0; i < waiting_.size(); ++i)
                positions_.insert(waiting_[i], i);
        }
        const auto position = positions_.constFind(found);
        if (position != positions_.cend()) {
            owner_ = {found, position.value()};
            // The guess goes on behind the transaction just found, so one gap or jump in the order
            // costs a single lookup.
            next_ = position.value() + 1;
        }
        return owner_;
    }

private:
    // Stored IDs are ASCII; any other text goes through the general comparison.
    static bool sameID(const QString& ID, QUtf8StringView bytes)
    {
        // The lengths are UTF-16 units against bytes, which agree for ASCII. A false from here is
        // not final: ownerOf then asks the registry.
        if (ID.size() != bytes.size())
            return false;
        const QChar* units = ID.constData();
        for (qsizetype i = 0; i < bytes.size(); ++i) {
            const auto byte = static_cast<unsigned char>(bytes.data()[i]);
            if (byte >= 0x80)
                return QAnyStringView::equal(QStringView(ID), bytes);
            if (units[i].unicode() != byte)
                return false;
        }
        return true;
    }

    QBDatabaseManager* manager_;
    // A reference, so the list has to outlive the finder. Both loaders keep it as a local variable
    // declared before the finder.
    const std::vector<ZVAbstractTransaction*>& waiting_;
    QHash<ZVAbstractTransaction*, size_t> positions_;
    size_t next_ = 0;
    std::string lastID_;
    bool hasLast_ = false;
    Owner owner_;
};

} // namespace

// Fills the splits of the waiting transactions with one query. transactionsSubquery goes into the
// statement as text, while value is bound to parameter. The subquery has to cover each waiting
// transaction: one that it leaves out ends up without splits, as it is no longer in the queue.
void ZVAbstractTransaction::SplitsLoadingBatch::loadSplits(QBDatabaseManager* manager,
                                                           const QString& transactionsSubquery,
                                                           const QString& parameter, const QString& value)
{
    end();
    if (waiting_.empty() || !manager)
        return;
    // The class of the first transaction's splits stands for all, so a batch has to hold
    // transactions with the same splits class. If it is unknown, the queue stays filled and the
    // destructor lets each transaction load its own.
    const QBStoredClass* cls = QBStoredClass::of(waiting_.front()->splitsClass());
    if (!cls)
        return;
    const QString sql = QStringLiteral("SELECT * FROM \"%1\" WHERE \"transaction\" IN (%2) ORDER BY \"transaction\", \"index\"")
                            .arg(cls->table(), transactionsSubquery);
    // Emptying the queue tells the destructor that these transactions are served; it would
    // otherwise query for each of them again.
    const std::vector<ZVAbstractTransaction*> waiting = std::move(waiting_);
    waiting_.clear();
    SplitOwnerFinder owners(manager, waiting);
    ZVAbstractTransactionSplit::RowsBatch rows;
    forEachRow(manager, sql, parameter, value, [&](QBDatabaseResultSet& row) {
        const SplitRowColumns columns(row);
        ZVAbstractTransaction* owner = owners.ownerOf(row, columns).transaction;
        if (!owner)
            return;
        RowSplit registered = lookUpSplit(manager, row, columns);
        auto* split = registered.registered;
        if (!split) {
            // The owner is announced before the row becomes a split, which is read with it at
            // hand.
            rows.setRowTransaction(owner);
            split = dynamic_cast<ZVAbstractTransactionSplit*>(
                QBDatabaseObject::createFromRow(*cls, manager, row, std::move(registered.ID), registered.place));
        }
        if (split)
            owner->adoptLoadedSplit(split);
    });
}

// Serves the waiting transactions by reading the whole split table in stored order and arranging
// the splits in memory. The queue and the splits class are treated as in loadSplits.
void ZVAbstractTransaction::SplitsLoadingBatch::loadAllSplits(QBDatabaseManager* manager)
{
    end();
    if (waiting_.empty() || !manager)
        return;
    const QBStoredClass* cls = QBStoredClass::of(waiting_.front()->splitsClass());
    if (!cls)
        return;
    const std::vector<ZVAbstractTransaction*> waiting = std::move(waiting_);
    waiting_.clear();
    // 24 bytes a row: a document's whole split table passes through here at once.
    struct Found {
        ZVAbstractTransactionSplit* split;
        qint64 index;
        quint32 position; // the owner's among the waiting transactions
        // The number of the row in reading order. As the last sorting criterion it keeps rows with
        // the same owner and index in that order, which std::sort alone does not promise.
        quint32 order;
    };
    // Positions and orders count objects held in memory, far below 2^32.
    Q_ASSERT(waiting.size() < std::numeric_limits<quint32>::max());
    // One flat list instead of a list per transaction: a million small allocations fewer.
    std::vector<Found> found;
    // A guess of two splits per transaction; the list grows if there are more.
    found.reserve(size_t(waiting.size()) * 2);
    SplitOwnerFinder owners(manager, waiting);
    std::optional<ZVAbstractTransactionSplit::RowsBatch> rows(std::in_place);
    // A row becomes an instance of the table's class itself: checked once, not per row.
    const bool madeAreSplits = cls->isSubclassOf(ZVAbstractTransactionSplit::staticClass());
    // Stored order reads the table sequentially; each transaction sorts its own few rows.
    const QString sql = QStringLiteral("SELECT * FROM \"%1\" NOT INDEXED WHERE \"transaction\" IS NOT :none").arg(cls->table());
    forEachRow(manager, sql, QStringLiteral("none"), QString(), [&](QBDatabaseResultSet& row) {
        const SplitRowColumns columns(row);
        const SplitOwnerFinder::Owner owner = owners.ownerOf(row, columns);
        if (!owner.transaction)
            return;
        RowSplit registered = lookUpSplit(manager, row, columns);
        auto* split = registered.registered;
        if (!split) {
            rows->setRowTransaction(owner.transaction);
            QBDatabaseObject* made =
                QBDatabaseObject::createFromRow(*cls, manager, row, std::move(registered.ID), registered.place);
            split = madeAreSplits ? static_cast<ZVAbstractTransactionSplit*>(made)
                                  : dynamic_cast<ZVAbstractTransactionSplit*>(made);
            Q_ASSERT(split == dynamic_cast<ZVAbstractTransactionSplit*>(made));
        }
        // Taken from the row for a split that was registered already as well, so that all are
        // ordered by the stored index.
        const qint64 index = columns.index >= 0 ? row.int64At(columns.index) : row.int64ForColumn(QStringLiteral("index"));
        if (split)
            found.push_back({split, index, quint32(owner.position), quint32(found.size())});
    });
    // Rows of one transaction usually come together and in order: sort only when they do not.
    const auto before = [](const Found& a, const Found& b) {
        return std::tie(a.position, a.index, a.order) < std::tie(b.position, b.index, b.order);
    };
    bool grouped = true;
    {
        // Marks owners whose run of rows has ended. For the positions 0, 0, 1, 0 the third row
        // closes 0, and the fourth finds it closed, so the list needs sorting. The assignment
        // inside the condition does the marking and yields true. Within a run the index must not
        // fall.
        std::vector<bool> closed(waiting.size());
        for (size_t i = 1; i < found.size() && grouped; ++i) {
            if (found[i].position == found[i - 1].position)
                grouped = found[i - 1].index <= found[i].index;
            else
                grouped = !closed[found[i].position] && (closed[found[i - 1].position] = true);
        }
    }
    rows.reset();
    if (!grouped)
        std::sort(found.begin(), found.end(), before);
    // A transaction's few splits go into lists that share blocks; one that has splits already grows once.
    QBListBlocks<ZVAbstractTransactionSplit*> lists;
    std::vector<ZVAbstractTransactionSplit*> run;
    // Each pass handles the run of one owner; the inner loop moves i on. That works because the
    // rows of an owner now lie together, by the check or by the sort above.
    for (size_t i = 0; i < found.size();) {
        const quint32 position = found[i].position;
        ZVAbstractTransaction* owner = waiting[position];
        run.clear();
        for (; i < found.size() && found[i].position == position; ++i) {
            // A split that occurs twice is taken once. The linear search is cheap, since a run
            // covers a single transaction's splits.
            if (std::find(run.begin(), run.end(), found[i].split) == run.end())
                run.push_back(found[i].split);
        }
        // Sets the whole list in one go instead of adding split by split. The cached sum is then
        // dropped by hand, which adoptLoadedSplit does in the other case.
        if (owner->splits_.isEmpty()) {
            owner->splits_ = lists.listOf(run.data(), qsizetype(run.size()));
            owner->hasSummedAmount_ = false;
            continue;
        }
        owner->splits_.reserve(owner->splits_.size() + qsizetype(run.size()));
        for (ZVAbstractTransactionSplit* split : run)
            owner->adoptLoadedSplit(split);
    }
}

// Loads the splits of this transaction with a query of its own, in the order of their index. A
// split already registered under the row's ID is used as it is instead of being made a second
// time.
void ZVAbstractTransaction::loadSplits()
{
    QBDatabaseManager* manager = databaseManager();
    const QBStoredClass* cls = QBStoredClass::of(splitsClass());
    if (!cls || !manager)
        return;
    const QString sql = QStringLiteral("SELECT * FROM \"%1\" WHERE \"transaction\" = :transaction ORDER BY \"index\"")
                            .arg(cls->table());
    forEachRow(manager, sql, QStringLiteral("transaction"), ID(), [&](QBDatabaseResultSet& row) {
        const QString splitID = row.stringForColumn(QStringLiteral("ID"));
        auto* split = manager->objectWithID<ZVAbstractTransactionSplit>(splitID);
        if (!split)
            split = dynamic_cast<ZVAbstractTransactionSplit*>(QBDatabaseObject::createFromRow(*cls, manager, row));
        if (split)
            adoptLoadedSplit(split);
    });
}

// The columns that takeValuesFrom copies here, ahead of the generic copy. The list has to match
// the calls in takeColumnsFrom: a column named in one and not in the other is lost or copied
// twice. The account is not among them, as it has to be looked up in the target manager.
const QStringList& ZVAbstractTransaction::columnsTakenByClass() const
{
    static const QStringList columns{
        QStringLiteral("date"),           QStringLiteral("valueDate"),          QStringLiteral("index"),
        QStringLiteral("name"),           QStringLiteral("comment"),            QStringLiteral("useSumOfSplits"),
        QStringLiteral("amount"),         QStringLiteral("amountWithoutTaxes"), QStringLiteral("taxesRate"),
        QStringLiteral("payee"),          QStringLiteral("type"),               QStringLiteral("number"),
        QStringLiteral("links"),          QStringLiteral("highlightColor"),     QStringLiteral("latitude"),
        QStringLiteral("longitude"),      QStringLiteral("investmentTransactionInfo")};
    return columns;
}

void ZVAbstractTransaction::takeColumnsFrom(const ZVAbstractTransaction& source)
{
    setDate(source.date());
    setRawValueDate(source.rawValueDate());
    setIndex(source.index());
    setName(source.name());
    setComment(source.comment());
    // Comes before the raw amounts. Outside loading a change of mode converts the figures and
    // clears some of them, which would wipe amounts set earlier.
    setUseSumOfSplits(source.useSumOfSplits());
    setRawAmount(source.rawAmount());
    setRawAmountWithoutTaxes(source.rawAmountWithoutTaxes());
    setRawTaxesRate(source.rawTaxesRate());
    setPayee(source.payee());
    setType(source.type());
    setNumber(source.number());
    setLinksData(source.linksData());
    setHighlightColor(source.highlightColor());
    setLatitude(source.latitude());
    setLongitude(source.longitude());
    setInvestmentTransactionInfoID(source.investmentTransactionInfoID());
}

// Copies the plain columns directly, member by member, and returns true. On false nothing has been
// touched, as all tests come before the first write, and the caller goes through the setters
// instead.
bool ZVAbstractTransaction::takeColumnsOfUnobservedShadow(const ZVAbstractTransaction& source)
{
    // Without rare fields on either side the rare columns are their defaults on both, and
    // every decimal is a usual one its tag alone tells. Being loaded, with no one observing
    // and no splits, its setters' announcements reach no one and nothing follows from them.
    if (!storesPlainColumnsWhileLoading() || !isLoadingValues() || isObserved() || !splits_.isEmpty() || rare_
        || source.rare_ || index_ == WideIndex || source.index_ == WideIndex)
        return false;
    // The setters' own rules: a date is never invalid, a name never empty.
    date_ = source.date_.isValid() ? source.date_ : QB::today();
    index_ = source.index_;
    name_ = source.name_.isEmpty() ? defaultTransactionName() : source.name_;
    comment_ = source.comment_;
    // Goes through the setter, which takes its short way while loading, because it also drops the
    // cached sum.
    setUseSumOfSplits(source.useSumOfSplits_);
    // Each taken decimal is usual on the source (it holds no rare fields); the preview is not taken.
    for (const SparseDecimal which : {RawAmount, RawAmountWithoutTaxes, RawTaxesRate})
        decimals_.keep(which, *source.decimals_.usual(which));
    payee_ = source.payee_;
    type_ = source.type_;
    number_ = source.number_;
    return true;
}

// Fills a copy or an import from its source: own columns, generic columns, account, investment
// record, splits and finally the completion counts. The splits come after the values of the
// transaction they belong to. A source of another class gets the generic part alone.
void ZVAbstractTransaction::takeValuesFrom(const QBDatabaseObject& source)
{
    // Copies and imports take from a source of this very class. Its plain columns come first,
    // ahead of the generic copy's (a subclass's), as they are declared.
    const auto* transaction = QB::dynamicCastExpecting<const ZVAbstractTransaction>(&source, typeid(*this));
    if (transaction && &source.objectClass() == &objectClass()) {
        if (!takeColumnsOfUnobservedShadow(*transaction))
            takeColumnsFrom(*transaction);
        takeOwnColumnsFrom(*transaction);
    }
    QBDatabaseObject::takeValuesFrom(source);
    if (!transaction)
        return;
    QBDatabaseManager* manager = databaseManager();
    if (!isBeingImported() && transaction->account_) {
        // Copied on its own by a copy task, it joins its account's shadow, which left it out.
        const bool joins = QB::copiesMembersOnTheirOwn(*manager) && transaction->isHeldByItsAccount();
        // A copy made by its account's copy finds the account there: no request to queue.
        // An account's copy that copies its transactions names its shadow: no lookup.
        if (QBDatabaseObject* found = QBCopiedHolderScope::shadowOrObjectWithIDOf(*transaction->account_, *manager)) {
            // Marks the values as loading, so setAccount registers no undo, makes no investment
            // record and does not touch the splits' links.
            LoadingScope loading(this);
            // The account's shadow is of its original's class.
            setAccount(QB::dynamicCastExpecting<ZVAbstractAccount>(found, typeid(*transaction->account_)));
            if (joins)
                joinAccount();
        } else {
            // The answer may come after the copy is gone, so the request holds a weak pointer and
            // does nothing if it is empty.
            QBWeakPointer<ZVAbstractTransaction> self(this);
            manager->requestObjectWithID(transaction->account_->ID(), [self, joins](QBDatabaseObject* found) {
                if (ZVAbstractTransaction* copy = self.get()) {
                    LoadingScope loading(copy);
                    copy->setAccount(dynamic_cast<ZVAbstractAccount*>(found));
                    if (joins)
                        copy->joinAccount();
                }
            });
        }
    }
    if (ZVInvestmentTransactionInfo* info = transaction->investmentTransactionInfo()) {
        QBDatabaseObject* made = isBeingImported() ? info->importInDatabaseManager(manager)
                                                   : info->copyInDatabaseManager(manager);
        if (auto* copied = dynamic_cast<ZVInvestmentTransactionInfo*>(made)) {
            // Written directly, past setInvestmentTransactionInfo, which would register an undo
            // and give the record a new ID.
            rareForWriting().investmentTransactionInfo = copied;
            copied->setTransaction(this);
        }
    }
    splits_.reserve(splits_.size() + transaction->splits_.size());
    const QBCopiedHolderScope holder(transaction, isBeingImported() ? nullptr : this);
    // Set up only for an import, and kept alive over the whole loop below.
    std::optional<ZVAbstractTransactionSplit::ImportedWithTransaction> attaching;
    if (isBeingImported())
        attaching.emplace(transaction, this);
    for (ZVAbstractTransactionSplit* split : transaction->splits_) {
        ZVAbstractTransactionSplit* counterpart = nullptr;
        if (isBeingImported()) {
            // The import is of the split's own class.
            counterpart = QB::dynamicCastExpecting<ZVAbstractTransactionSplit>(split->importInDatabaseManager(manager),
                                                                                typeid(*split));
        } else {
            // One lookup: a split copied before its transaction answers with its shadow.
            counterpart = static_cast<ZVAbstractTransactionSplit*>(split->copyInDatabaseManager(manager));
        }
        if (counterpart) {
            // The split gets its owner and index before it joins the list. The index is the size
            // before appending, so the first split gets 0 and the next 1, without gaps if a
            // counterpart could not be made.
            counterpart->adoptLoadedTransaction(this);
            counterpart->setIndex(splits_.size());
            adoptLoadedSplit(counterpart);
        }
    }
    // The setters count texts only outside loading: copies and imports count them here. The
    // object is its manager's already, which destroys its completion sets first: no watch.
    addCompletions(QBCountedSet::Represented::OutlivesSet);
}

// Only a ZVTransaction can be in an account's list, so another class or a missing account gives
// false. The const_cast serves the type of the search; nothing is changed.
bool ZVAbstractTransaction::isHeldByItsAccount() const
{
    const auto* row = dynamic_cast<const ZVTransaction*>(this);
    return row && account_ && account_->rawTransactions().contains(const_cast<ZVTransaction*>(row));
}

// Adds the copy to its account's list. Without an account, or for a class other than
// ZVTransaction, nothing happens.
void ZVAbstractTransaction::joinAccount()
{
    if (auto* row = dynamic_cast<ZVTransaction*>(this); row && account_)
        account_->adoptCopiedTransaction(row);
}

// Deletes what belongs to the transaction: the investment record unless it is deleted already,
// then the splits. The splits are walked in a copy of the list, as deleting one may take it out of
// the original. The base class comes last.
void ZVAbstractTransaction::deleteOwnedObjects(bool recordTombstone)
{
    if (ZVInvestmentTransactionInfo* info = investmentTransactionInfo(); info && !info->isDeleted())
        info->deleteObject(recordTombstone);
    // A transaction deleted without a tombstone (never stored, or left to be made again)
    // leaves none for its splits either.
    for (ZVAbstractTransactionSplit* split : QList<ZVAbstractTransactionSplit*>(splits_))
        deleteChild(split, QStringLiteral("transaction"), recordTombstone);
    QBDatabaseObject::deleteOwnedObjects(recordTombstone);
}

void ZVAbstractTransaction::encodeWithCoder(QBKeyedArchiver& coder) const
{
    QBDatabaseObject::encodeWithCoder(coder);
    // Encoded conditionally, so that archiving a single transaction, as duplicateTransaction does,
    // does not pull in the whole account.
    coder.encodeConditionalObject(account_, QStringLiteral("account"));
    // A missing coordinate leaves no key in the archive. initWithCoder checks for the key, so a
    // position at 0 stays distinct from none.
    if (latitude().isValid())
        coder.encodeDouble(latitude().toDouble(), QStringLiteral("latitude"));
    if (longitude().isValid())
        coder.encodeDouble(longitude().toDouble(), QStringLiteral("longitude"));
    QVariantList splits;
    for (const ZVAbstractTransactionSplit* split : splits_)
        splits.append(qbWrap(split));
    coder.encodeObject(QVariant(splits), QStringLiteral("splits"));
    if (ZVInvestmentTransactionInfo* info = investmentTransactionInfo())
        coder.encodeObject(info, QStringLiteral("investmentTransactionInfo"));
}

// Rebuilds a transaction from an archive. Account, position and splits are set inside a
// LoadingScope, so they leave no undo and no modification, and texts set while loading are not
// counted before the end.
void ZVAbstractTransaction::initWithCoder(QBKeyedUnarchiver& coder)
{
    QBDatabaseObject::initWithCoder(coder);
    {
        LoadingScope loading(this);
        setAccount(coder.decodeObjectOfClass<ZVAbstractAccount>(QStringLiteral("account")));
        for (const QString& key : {QStringLiteral("latitude"), QStringLiteral("longitude")}) {
            const QVariant value = coder.containsValue(key) ? QVariant(coder.decodeDouble(key)) : QVariant();
            key == u"latitude" ? setLatitude(value) : setLongitude(value);
        }
        for (ZVAbstractTransactionSplit* split :
             coder.decodeArrayOfObjects<ZVAbstractTransactionSplit>(QStringLiteral("splits"))) {
            // Nulls and repeated splits are skipped before the index is given out, so the indexes
            // run from 0 without gaps.
            if (!split || splits_.contains(split))
                continue;
            split->adoptLoadedTransaction(this);
            split->setIndex(splits_.size());
            splits_.append(split);
        }
    }
    if (auto* info = coder.decodeObjectOfClass<ZVInvestmentTransactionInfo>(QStringLiteral("investmentTransactionInfo"))) {
        LoadingScope loading(this);
        rareForWriting().investmentTransactionInfo = info;
        info->setTransaction(this);
        // The record's ID is made from this transaction's again, so a decoded copy with an ID of
        // its own does not share the record ID of its original. The stored ID is set from it
        // afterwards.
        info->setID(ID() + QStringLiteral("-Investment"));
        setInvestmentTransactionInfoID(info->ID());
    }
    // Through the setters' rule: an empty name is the "NewTransaction" text.
    if (name_.isEmpty())
        name_ = QBLocalizedString(QStringLiteral("NewTransaction"));
    // Comes after the name has its final value, so that the default name is counted and not an
    // empty one.
    addCompletions();
}
