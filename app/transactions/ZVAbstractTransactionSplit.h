#pragma once

#include <QString>
#include <QStringList>

#include <limits>
#include <memory>
#include <utility>
#include <vector>

#include "platform/QBDecimal.h"
#include "foundation/QBObject.h"
#include "foundation/QBPrefetch.h"
#include "foundation/QBOrderedMap.h"
#include "accounts/ZVOwnerParent.h"
#include "store/QBDatabaseObject.h"
#include "transactions/ZVAbstractTransaction.h"
#include "transactions/ZVSparseDecimals.h"

class QBTemplate;
class ZVAbstractAccount;
class QBCurrencyProtocol;
class ZVAbstractTransaction;
class ZVAmountSign;
class ZVCategory;
class ZVSplitInvoice;

// One part of a transaction: its share of the amount, its category, its
// transfer counterpart (linkedSplit), its invoice, project and taxes, and four
// flags. Table "ZVTransactionSplit": "transaction", "index", "amount",
// "amountWithoutTaxes", "taxesRate", "taxesCategory", "ratio", "comment",
// "project", "category", "linkedSplit", "ignoredInBudgets", "invoice",
// "ignoredInReports", "ignoredInAverageBalance", "refund",
// "usesAccountOwners". The transaction owns its splits; the split keeps the
// category's and the invoice's sets of splits in step. It also owns its own
// owner rows (ZVTransactionSplitOwner in "ZVOwner"), used unless it takes the
// owners of its transaction's account.
class ZVAbstractTransactionSplit : public QBDatabaseObject, public ZVOwnerParent {
    QB_RUNTIME_CLASS(ZVAbstractTransactionSplit)
public:
    static inline const QString TaxesCategoryCompletionsKey = QStringLiteral("split.taxesCategory");
    static inline const QString CommentCompletionsKey = QStringLiteral("split.comment");
    static inline const QString ProjectCompletionsKey = QStringLiteral("split.project");

    using TemplatesMap = QBOrderedMap<QString, QBTemplate*>;

    ZVAbstractTransactionSplit();
    ~ZVAbstractTransactionSplit() override;

    // QBObject: the ID, a duplicate that keeps newlyCreated, the stored deletion.
    QString objectID() const override { return ID(); }
    QBRuntimeObject* duplicate() override;
    ZVAbstractTransactionSplit* duplicateSplit(QBError* error = nullptr);
    void deleteObject(bool recordTombstone = true) override { QBDatabaseObject::deleteObject(recordTombstone); }

    ZVAbstractTransaction* transaction() const { return transaction_; }
    // Tells the old transaction of a "splitsData" change; no undo (the
    // transaction's list operations carry it).
    void setTransaction(ZVAbstractTransaction* transaction);
    qint64 index() const { return index_ != WideIndex ? index_ : rare().wideIndex; }
    // No undo.
    void setIndex(qint64 index);

    // The stored amounts and ratio (missing is not-a-number). The amount
    // setters register their own undo (the ratio's through setRatio) and also
    // announce the change on the transaction.
    const QBDecimal& rawAmount() const { return rawAmount_; }
    void setRawAmount(const QBDecimal& amount);
    const QBDecimal& rawAmountWithoutTaxes() const
    {
        return sparseDecimal(RawAmountWithoutTaxes, &Rare::rawAmountWithoutTaxes);
    }
    void setRawAmountWithoutTaxes(const QBDecimal& amount);
    const QBDecimal& rawTaxesRate() const { return sparseDecimal(RawTaxesRate, &Rare::rawTaxesRate); }
    void setRawTaxesRate(const QBDecimal& rate);
    const QBDecimal& rawRatio() const { return sparseDecimal(RawRatio, &Rare::rawRatio); }
    void setRawRatio(const QBDecimal& ratio);

    // The derived values in the currency of the transaction's account; missing
    // is not-a-number. In a proportional transaction the split takes its ratio
    // of the transaction's values, and the last split absorbs the rounding when
    // the ratios sum to exactly one.
    QBDecimal amount() const;
    // Asks for the lines amount() reads of a split that stores its amount (its transaction
    // link, the amount and the tags beside it), ahead of a pass that sums many splits.
    void prefetchAmount() const { QB::prefetchBytes(&transaction_, &decimals_ + 1); }
    QBDecimal amountWithoutTaxes() const;
    QBDecimal taxes() const;
    QBDecimal taxesRate() const;
    QBDecimal ratio() const;
    const ZVAmountSign* amountSign() const;
    QBDecimal debit() const;
    QBDecimal credit() const;

    // Refused (logged) in a proportional transaction. With the flag, the
    // transfer counterpart follows.
    virtual void setAmount(const QBDecimal& amount, bool updateLinkedSplit);
    void setAmount(const QBDecimal& amount) { setAmount(amount, false); }
    // A new amount kept in the kind of stored values that gives it.
    virtual void setAmountPreservingRawKeys(const QBDecimal& amount, bool updateLinkedSplit);
    virtual void setAmountWithoutTaxes(const QBDecimal& amount, bool updateLinkedSplit);
    void setAmountWithoutTaxes(const QBDecimal& amount) { setAmountWithoutTaxes(amount, false); }
    virtual void setTaxes(const QBDecimal& taxes, bool updateLinkedSplit);
    void setTaxes(const QBDecimal& taxes) { setTaxes(taxes, false); }
    virtual void setTaxesRate(const QBDecimal& rate, bool updateLinkedSplit);
    void setTaxesRate(const QBDecimal& rate) { setTaxesRate(rate, false); }
    // Refused (logged) in a summed transaction; none counts as zero.
    void setRatio(const QBDecimal& ratio, bool updateLinkedSplit);
    void setRatio(const QBDecimal& ratio) { setRatio(ratio, false); }
    // Minus the absolute value.
    void setDebit(const QBDecimal& amount, bool updateLinkedSplit);
    void setDebit(const QBDecimal& amount) { setDebit(amount, false); }
    // The value as it comes, sign included.
    void setCredit(const QBDecimal& amount, bool updateLinkedSplit);
    void setCredit(const QBDecimal& amount) { setCredit(amount, false); }
    // The absolute amount with that sign; none leaves the amount as it is.
    void setAmountSign(const ZVAmountSign* sign);
    // Gives the transfer counterpart minus this amount, converted into its
    // account's currency: as stored values of the same kinds in a summed
    // transaction, as an unrounded ratio in a proportional one.
    void updateLinkedSplitAmount();

    const QString& taxesCategory() const { return rare().taxesCategory; }
    virtual void setTaxesCategory(const QString& text);
    const QString& comment() const { return comment_; }
    virtual void setComment(const QString& text);
    const QString& project() const { return rare().project; }
    virtual void setProject(const QString& text);

    ZVCategory* category() const { return category_; }
    // Moves the split between the categories' sets of splits.
    virtual void setCategory(ZVCategory* category);
    // The transfer counterpart. Both sides point at each other: the setter
    // links the new counterpart back and unlinks the old one (loading stores
    // this side only, as read).
    ZVAbstractTransactionSplit* linkedSplit() const { return linkedSplit_; }
    void setLinkedSplit(ZVAbstractTransactionSplit* split);
    // The account of the counterpart's transaction.
    ZVAbstractAccount* linkedAccount() const;
    // Transfers to the account: reuses a sibling's counterpart transaction in
    // it, else makes one; none or the transaction's own account unlinks. A
    // newly created split deletes its old counterpart (and that transaction
    // when left empty); another leaves it unlinked.
    virtual void setLinkedAccount(ZVAbstractAccount* account);
    // What an archive keeps of the link: both split IDs sorted, then the
    // linked account's ID (empty when the counterpart has no account); none
    // without a counterpart.
    QStringList linkedSplitRequest() const;
    // Pairs with the counterpart unarchived in the same pass, or, once the
    // pass ends, transfers anew to the named account.
    void setLinkedSplitRequest(const QStringList& request);
    // The pairing key of a request: its two split IDs joined by "+".
    static QString linkedSplitRequestKey(const QStringList& request);
    ZVSplitInvoice* invoice() const { return rare().invoice; }
    virtual void setInvoice(ZVSplitInvoice* invoice);

    bool isIgnoredInBudgets() const { return hasFlag(IgnoredInBudgets); }
    virtual void setIgnoredInBudgets(bool ignored);
    bool isIgnoredInReports() const { return hasFlag(IgnoredInReports); }
    virtual void setIgnoredInReports(bool ignored);
    bool isIgnoredInAverageBalance() const { return hasFlag(IgnoredInAverageBalance); }
    virtual void setIgnoredInAverageBalance(bool ignored);
    bool isRefund() const { return hasFlag(Refund); }
    virtual void setRefund(bool refund);
    bool usesAccountOwners() const { return hasFlag(UsesAccountOwners); }
    // Switching to the account's owners deletes the own rows; switching away
    // builds them from the account's owners (neither while undoing or redoing).
    void setUsesAccountOwners(bool uses);

    // The account's owners while usesAccountOwners, else the own rows. The
    // list operations act on the own rows whatever the flag says.
    QList<ZVOwner*> owners() const override;
    const QList<ZVOwner*>& rawOwners() const { return rare().rawOwners; }
    void setOwners(const QList<ZVOwner*>& owners) override;
    void insertOwners(const QList<ZVOwner*>& owners, const QList<qsizetype>& indexes) override;
    void removeOwnersAtIndexes(const QList<qsizetype>& indexes) override;
    void addOwners(const QList<ZVOwner*>& owners) override;
    void removeOwners(const QList<ZVOwner*>& owners) override;
    void updateOwners() override;
    // The flag (as a number) first, then the own rows.
    QVariantList ownersHash() const override;
    // The source's flag, then copies of its own rows (a source that is no
    // split gives its owners and the flag off).
    void copyOwnersFromObject(ZVOwnerParent* source) override;
    QBDatabaseObject* ownersHolder() override { return this; }
    static const QBClass& ownersClass();
    // Then the own rows are written again with the new parent ID.
    void setID(const QString& ID) override;

    bool isNewlyCreated() const { return hasFlag(NewlyCreated); }
    void setNewlyCreated(bool newlyCreated)
    {
        flags_ = newlyCreated ? quint8(flags_ | NewlyCreated) : quint8(flags_ & ~NewlyCreated);
    }

    // "Category : Sub | Account | 12.00 €": category, transfer account, amount.
    QString title() const;

    static const TemplatesMap& conditionTemplates();
    static QStringList externalKeyPaths();

    void setDeleted(bool deleted) override;
    QString synchronizationDescription() const override;
    QString synchronizationParentID() const override;
    bool shouldSynchronizeProperties() const override;
    QBSynchronizationChangeList compareWithObject(QBDatabaseObject* other) override;
    // After the declared keys: "transaction" (conditional), "category" and
    // "invoice" (their IDs), "linkedSplit" (its ID).
    void encodeWithCoder(QBKeyedArchiver& coder) const override;
    void initWithCoder(QBKeyedUnarchiver& coder) override;

    // For the loading transaction: takes it as read.
    void adoptLoadedTransaction(ZVAbstractTransaction* transaction) { transaction_ = transaction; }

    // While one lives, splits whose category is set as they are read join the
    // category's set of splits when it ends: each set grown once and filled in
    // one run, the same sets as joining one by one. A pass that has found the
    // transaction the next row names (the object the registry holds under that
    // ID) gives it here, and the row's reference takes it without a lookup.
    class RowsBatch {
    public:
        RowsBatch();
        ~RowsBatch();
        RowsBatch(const RowsBatch&) = delete;
        RowsBatch& operator=(const RowsBatch&) = delete;
        void setRowTransaction(ZVAbstractTransaction* transaction) { rowTransaction_ = transaction; }

    private:
        friend class ZVAbstractTransactionSplit;
        static RowsBatch*& current();
        RowsBatch* previous_ = nullptr;
        ZVAbstractTransaction* rowTransaction_ = nullptr;
        ZVAbstractTransaction::CompletionsSets completionsSets_;
        std::vector<std::pair<ZVCategory*, ZVAbstractTransactionSplit*>> pending_;
    };
    // While a transaction's import imports its splits: each split's import knows the
    // transaction that attaches it (imported under the source's ID, in the same manager)
    // without looking the ID up. Scopes nest and live on one thread.
    class ImportedWithTransaction {
    public:
        ImportedWithTransaction(const ZVAbstractTransaction* source, const ZVAbstractTransaction* imported);
        ~ImportedWithTransaction();
        ImportedWithTransaction(const ImportedWithTransaction&) = delete;
        ImportedWithTransaction& operator=(const ImportedWithTransaction&) = delete;

    private:
        friend class ZVAbstractTransactionSplit;
        static ImportedWithTransaction*& current();
        // Whether a transaction being imported under the source's ID in the manager attaches the split.
        static bool attaches(const ZVAbstractTransaction* source, const QBDatabaseManager* manager);
        const ZVAbstractTransaction* source_;
        const ZVAbstractTransaction* imported_;
        ImportedWithTransaction* previous_;
    };
    // The base count, then the transaction announces "splitsData".
    void addModification() override;

protected:
    // One unstored bit a subclass keeps for itself, in the split's flags; clear in a new split.
    bool subclassMark() const { return hasFlag(SubclassMark); }
    void setSubclassMark(bool mark) { flags_ = mark ? quint8(flags_ | SubclassMark) : quint8(flags_ & ~SubclassMark); }
    // After a stored amount, amount without taxes, taxes rate (ratio false)
    // or ratio changed: the transaction drops its summed figures.
    virtual void storedAmountDidChange(bool ratio);
    // Whether the class's setters of the plain columns only store and announce while values
    // load, for a split in no transaction yet (no override adds work then), so that a shadow
    // no one observes may take the fields as they are stored (takeColumnsOfUnobservedShadow).
    virtual bool storesPlainColumnsWhileLoading() const { return false; }
    void readColumns(QBDatabaseResultSet& row) override;
    void takeValuesFrom(const QBDatabaseObject& source) override;
    void deleteOwnedObjects(bool recordTombstone) override;

public:
    const QStringList& columnsTakenByClass() const override;

private:
    // The plain columns of a source of this very class, each through its setter in
    // declaration order (see columnsTakenByClass).
    void takeColumnsFrom(const ZVAbstractTransactionSplit& source);
    // The same columns stored directly, for a fresh shadow in no transaction that no one
    // observes, where neither split carries rare fields (most do not): false, with nothing
    // taken, otherwise.
    bool takeColumnsOfUnobservedShadow(const ZVAbstractTransactionSplit& source);
    // The source's counterpart, once the document holds it.
    void takeLinkedSplitFrom(const ZVAbstractTransactionSplit& source);
    // Takes own rows as read, copied or decoded: parent and index, no undo.
    void adoptOwners(const QList<ZVOwner*>& owners);
    void loadOwners();
    void updateCompletion(const QString& key, const QString& oldText, const QString& newText);
    // Into the category's set now, or when the rows batch ends while loading.
    void joinCategorySplits();
    // The "transaction" column: found now, given by the rows batch, or by request.
    void readTransaction(QBDatabaseResultSet& row);
    void changeCompletions(bool add);
    // The texts of a row just read, deferred to the live rows batch.
    void addLoadedCompletions();
    const QBCurrencyProtocol* amountCurrency() const;
    bool isInProportionalTransaction() const;
    bool refusedUnlessSummed(const char* setterName) const;
    // A value of this side in the currency of the other account.
    QBDecimal convertedForAccount(const QBDecimal& value, const ZVAbstractAccount* other) const;
    // A new split of a transaction in the account, for setLinkedAccount.
    ZVAbstractTransactionSplit* makeCounterpart(ZVAbstractAccount* account);
    void copyAmountsToCounterpart(ZVAbstractTransactionSplit* counterpart, const ZVAbstractAccount* account) const;
    void deleteFormerCounterpart(ZVAbstractTransactionSplit* former) const;
    bool isUndoingOrRedoing() const;
    // This split's part of a transaction's value (its amount or amount without taxes).
    QBDecimal shareOf(const QBDecimal& total) const;
    // The amount from the split's own stored values.
    QBDecimal ownAmount() const;
    // Around a change of a stored amount or taxes rate: the transaction's
    // summed figures are dropped before anyone hears of it, then told.
    void rawAmountValueWillChange();
    void rawAmountValueDidChange(QAnyStringView key);

    // What few splits carry (taxes, ratios of proportional transactions,
    // projects, invoices, own owner rows), made when one of these is first
    // set (a decimal: to another value than missing or zero) and kept while
    // the split lives, so that references the getters hand out stay valid;
    // without it every value reads as its default (noRare_).
    struct Rare {
        // Read only while decimals_ says so.
        QBDecimal rawAmountWithoutTaxes;
        QBDecimal rawTaxesRate;
        QBDecimal rawRatio;
        QString taxesCategory;
        QString project;
        ZVSplitInvoice* invoice = nullptr;
        QList<ZVOwner*> rawOwners;
        // An index beyond the 16 bits kept in the split (index_ is WideIndex then).
        qint64 wideIndex = 0;
    };
    static const Rare noRare_;
    const Rare& rare() const { return rare_ ? *rare_ : noRare_; }
    Rare& rareForWriting();
    // The own owner rows, to change.
    QList<ZVOwner*>& ownRows() { return rareForWriting().rawOwners; }
    enum Flag : quint8 {
        IgnoredInBudgets = 1 << 0,
        IgnoredInReports = 1 << 1,
        IgnoredInAverageBalance = 1 << 2,
        Refund = 1 << 3,
        UsesAccountOwners = 1 << 4,
        // Not stored: a split made in this session (see isNewlyCreated).
        NewlyCreated = 1 << 5,
        // Not stored: the subclass's own (subclassMark).
        SubclassMark = 1 << 6,
    };
    bool hasFlag(Flag flag) const { return (flags_ & flag) != 0; }
    // As setStoredValue, for one of the flags.
    template <auto Setter>
    bool setStoredFlag(Flag flag, bool value);
    enum SparseDecimal { RawAmountWithoutTaxes, RawTaxesRate, RawRatio };
    const QBDecimal& sparseDecimal(SparseDecimal which, QBDecimal Rare::*member) const
    {
        return decimals_.read(which, rare_.get(), member);
    }
    void storeSparseDecimal(SparseDecimal which, QBDecimal Rare::*member, const QBDecimal& value)
    {
        decimals_.store(which, rare_, member, value);
    }
    // As setStoredValue for a changed value, for a decimal that may have no field of its own.
    template <auto Setter>
    void setSparseDecimal(SparseDecimal which, QBDecimal Rare::*member, const QBDecimal& value);

    ZVAbstractTransaction* transaction_ = nullptr;
    // The index, the truth values and the decimals' tags share the words of the
    // amount (a decimal is four-byte aligned): a document holds splits by the
    // million, each in a slot of its exact size, so every byte saved counts. A
    // split's index is its place among its transaction's few splits.
    QBDecimal rawAmount_ = QBDecimal::notANumber();
    static constexpr qint16 WideIndex = std::numeric_limits<qint16>::min();
    qint16 index_ = 0;
    quint8 flags_ = UsesAccountOwners;
    ZVSparseDecimals decimals_;
    QString comment_;
    ZVCategory* category_ = nullptr;
    ZVAbstractTransactionSplit* linkedSplit_ = nullptr;
    std::unique_ptr<Rare> rare_;
};
