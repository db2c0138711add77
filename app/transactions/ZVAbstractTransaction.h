#pragma once

#include <QColor>
#include <QDateTime>
#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QVariant>

#include <array>
#include <limits>
#include <memory>
#include <optional>
#include <vector>

#include "platform/QBDecimal.h"
#include "foundation/QBCountedSet.h"
#include "foundation/QBLink.h"
#include "foundation/QBObject.h"
#include "foundation/QBOrderedMap.h"
#include "store/QBDatabaseObject.h"
#include "transactions/ZVSparseDecimals.h"

class QBCurrencyProtocol;
class QBTemplate;
class ZVAbstractAccount;
class ZVAmountSign;
class ZVCategory;
class ZVInvestmentTransactionInfo;
class ZVInvestmentTransactionType;
class ZVInvestmentSecurity;
class ZVAbstractTransactionSplit;
class ZVLTransaction;

// What real transactions (ZVTransaction) and schedules share: the owning
// account, the dates, the order key among transactions of a day, the texts,
// the raw amounts, the attachments, a highlight colour, a position, the ID of
// the investment information and the owned, ordered splits. Abstract: each
// subclass names its table and appends its columns after these: "account",
// "date", "valueDate", "index", "name", "comment", "useSumOfSplits",
// "amount", "amountWithoutTaxes", "taxesRate", "payee", "type", "number",
// "links" (a keyed archive of file and mail links), "highlightColor",
// "latitude", "longitude" (NULL when missing), "investmentTransactionInfo".
// The splits are the rows of the split table that name the transaction, in
// their "index" order.
class ZVAbstractTransaction : public QBDatabaseObject {
    QB_RUNTIME_CLASS(ZVAbstractTransaction)
public:
    // Completion sets fed by the texts (the name with the transaction itself).
    static inline const QString NameCompletionsKey = QStringLiteral("transaction.name");
    static inline const QString CommentCompletionsKey = QStringLiteral("transaction.comment");
    static inline const QString PayeeCompletionsKey = QStringLiteral("transaction.payee");
    static inline const QString TypeCompletionsKey = QStringLiteral("transaction.type");

    using TemplatesMap = QBOrderedMap<QString, QBTemplate*>;

    ZVAbstractTransaction();
    ~ZVAbstractTransaction() override;

    // QBObject: the ID, a duplicate that keeps newlyCreated, the stored deletion.
    QString objectID() const override { return ID(); }
    QBRuntimeObject* duplicate() override;
    ZVAbstractTransaction* duplicateTransaction(QBError* error = nullptr);
    void deleteObject(bool recordTombstone = true) override { QBDatabaseObject::deleteObject(recordTombstone); }

    bool isNewlyCreated() const { return newlyCreated_; }
    void setNewlyCreated(bool newlyCreated) { newlyCreated_ = newlyCreated; }

    ZVAbstractAccount* account() const { return account_; }
    // The back-reference, with its undo; a booked transaction also moves between the
    // accounts' sets (see ZVTransaction).
    virtual void setAccount(ZVAbstractAccount* account);

    // The booking day.
    const QDateTime& date() const { return date_; }
    void setDate(const QDateTime& date) { setDate(date, true); }
    // None becomes today; the undo restores the old date without propagation;
    // when asked, the transactions on the other side of transfers follow.
    virtual void setDate(const QDateTime& date, bool updateLinkedTransactions);
    const QDateTime& rawDate() const { return date_; }
    // The stored date: no today rule, no propagation.
    void setRawDate(const QDateTime& date);
    // The stored value date, or the date when none is stored.
    QDateTime valueDate() const { return rawValueDate().isValid() ? rawValueDate() : date_; }
    const QDateTime& rawValueDate() const { return rare().rawValueDate; }
    void setValueDate(const QDateTime& date) { setValueDate(date, true); }
    // None lets the value date follow the date.
    virtual void setValueDate(const QDateTime& date, bool updateLinkedTransactions);
    void setRawValueDate(const QDateTime& date) { setValueDate(date, false); }

    qint64 index() const { return index_ != WideIndex ? index_ : rare().wideIndex; }
    // Counts a modification; no undo.
    void setIndex(qint64 index);

    const QString& name() const { return name_; }
    // Empty becomes the "NewTransaction" text.
    virtual void setName(const QString& name);
    const QString& comment() const { return comment_; }
    virtual void setComment(const QString& comment);
    const QString& payee() const { return payee_; }
    virtual void setPayee(const QString& payee);
    const QString& type() const { return type_; }
    virtual void setType(const QString& type);
    const QString& number() const { return number_; }
    virtual void setNumber(const QString& number);
    // "Card (12) - Buy": type, number in brackets, the investment type.
    QString typeDescription() const;

    // Summed (the default): each split carries its amount and the transaction's
    // is their sum. Proportional: the transaction carries the amount and each
    // split a ratio of it. Switching converts the values both ways as one undo step.
    bool useSumOfSplits() const { return useSumOfSplits_; }
    virtual void setUseSumOfSplits(bool useSumOfSplits);

    // The stored amounts (missing is not-a-number). Each setter registers its
    // own undo and also announces the derived keys on every split.
    const QBDecimal& rawAmount() const { return sparseDecimal(RawAmount, &Rare::rawAmount); }
    void setRawAmount(const QBDecimal& amount);
    const QBDecimal& rawAmountWithoutTaxes() const
    {
        return sparseDecimal(RawAmountWithoutTaxes, &Rare::rawAmountWithoutTaxes);
    }
    void setRawAmountWithoutTaxes(const QBDecimal& amount);
    const QBDecimal& rawTaxesRate() const { return sparseDecimal(RawTaxesRate, &Rare::rawTaxesRate); }
    void setRawTaxesRate(const QBDecimal& rate);

    // The derived values in the account's currency; missing is not-a-number.
    // The amount is never missing.
    QBDecimal amount() const;
    QBDecimal amountWithoutTaxes() const;
    QBDecimal taxes() const;
    QBDecimal taxesRate() const;
    const ZVAmountSign* amountSign() const;
    QBDecimal debit() const;
    QBDecimal credit() const;
    bool canEditAmount() const;

    // In the summed mode these go to the only split (one is added when there is
    // none) and are refused, logged, with two or more: they answer false then, and
    // nothing changed. True when the value holds (also when it already did). With
    // the flag, the other side of every transfer follows.
    virtual bool setAmount(const QBDecimal& amount, bool updateLinkedTransactions);
    bool setAmount(const QBDecimal& amount) { return setAmount(amount, false); }
    // A new amount kept in the kind of stored values that gives it (transfers, schedules).
    virtual bool setAmountPreservingRawKeys(const QBDecimal& amount, bool updateLinkedTransactions);
    virtual bool setAmountWithoutTaxes(const QBDecimal& amount, bool updateLinkedTransactions);
    bool setAmountWithoutTaxes(const QBDecimal& amount) { return setAmountWithoutTaxes(amount, false); }
    virtual bool setTaxes(const QBDecimal& taxes, bool updateLinkedTransactions);
    bool setTaxes(const QBDecimal& taxes) { return setTaxes(taxes, false); }
    // A rate below zero counts as none.
    virtual bool setTaxesRate(const QBDecimal& rate, bool updateLinkedTransactions);
    bool setTaxesRate(const QBDecimal& rate) { return setTaxesRate(rate, false); }
    // Minus the absolute value.
    bool setDebit(const QBDecimal& amount, bool updateLinkedTransactions);
    bool setDebit(const QBDecimal& amount) { return setDebit(amount, false); }
    // The value as it comes, sign included.
    bool setCredit(const QBDecimal& amount, bool updateLinkedTransactions);
    bool setCredit(const QBDecimal& amount) { return setCredit(amount, false); }
    // The absolute amount with that sign; none leaves the amount as it is.
    void setAmountSign(const ZVAmountSign* sign);

    // The type of the investment information, which forces the sign of the amount.
    const ZVInvestmentTransactionType* investmentTransactionType() const;
    // The security of the investment information.
    ZVInvestmentSecurity* investmentSecurity() const;
    // The account's currency, in which every amount is rounded.
    const QBCurrencyProtocol* amountCurrency() const;

    // For the splits: their stored amounts are about to change or have changed.
    void splitAmountsWillChange() const { hasSummedAmount_ = false; }
    void splitAmountsDidChange();

    // Running balance shown by the list; no undo, no modification.
    const QBDecimal& preview() const { return sparseDecimal(Preview, &Rare::preview); }
    void setPreview(const QBDecimal& preview);

    // The "links" column as stored: written back unchanged while it does not decode.
    const QByteArray& linksData() const { return rare().linksData; }
    virtual void setLinksData(const QByteArray& data);
    // The decoded links (none when the data does not decode, logged once).
    QList<QBLink*> links() const;
    // One stored change of the archive (none for the same links), undone as one; "links"
    // writes through it.
    void setLinks(const QList<const QBLink*>& links);
    bool hasLinks() const { return !links().isEmpty(); }
    QString linksDescription() const;

    const QColor& highlightColor() const { return rare().highlightColor; }
    virtual void setHighlightColor(const QColor& color);
    // The six colours offered for highlights, built once.
    static const QList<QColor>& highlightColors();

    // A double, or none.
    const QVariant& latitude() const { return rare().latitude; }
    void setLatitude(const QVariant& latitude);
    const QVariant& longitude() const { return rare().longitude; }
    void setLongitude(const QVariant& longitude);

    // The ID of the investment information, as stored.
    const QString& investmentTransactionInfoID() const { return rare().investmentTransactionInfoID; }
    void setInvestmentTransactionInfoID(const QString& ID);
    // The owned investment information (in an investment account only).
    ZVInvestmentTransactionInfo* investmentTransactionInfo() const { return rare().investmentTransactionInfo; }
    // Undoable; the former one is deleted, the new one takes the ID "<ID>-Investment".
    void setInvestmentTransactionInfo(ZVInvestmentTransactionInfo* info);
    // The type text of the investment information.
    QString investmentTypeDescription() const;

    // The owned splits, in order. The list operations register their inverse,
    // give each member this transaction and its position, and detach removed ones.
    const QList<ZVAbstractTransactionSplit*>& splits() const { return splits_; }
    virtual void setSplits(const QList<ZVAbstractTransactionSplit*>& splits);
    virtual void insertSplits(const QList<ZVAbstractTransactionSplit*>& splits, const QList<qsizetype>& indexes);
    virtual void removeSplitsAtIndexes(const QList<qsizetype>& indexes);
    void addSplits(const QList<ZVAbstractTransactionSplit*>& splits);
    void removeSplits(const QList<ZVAbstractTransactionSplit*>& splits);
    // The list mutators key-value coding uses (the multi-object proxy's to-many forms).
    void insertSplit(ZVAbstractTransactionSplit* split, qsizetype index) { insertSplits({split}, {index}); }
    void removeSplitAt(qsizetype index) { removeSplitsAtIndexes({index}); }
    // The split class of the subclass.
    virtual const QBClass& splitsClass() const = 0;
    // A new split of splitsClass appended: amount zero when summed, ratio one when proportional;
    // under ID when one is given (a converted document's own), else a fresh one.
    ZVAbstractTransactionSplit* addSplit(const QString& ID = {});
    // By the categories' full names, then by the linked accounts' (a missing name first).
    void sortSplits();
    // Strict weak ordering of sortSplits: a before b.
    static bool splitComesBefore(const ZVAbstractTransactionSplit* a, const ZVAbstractTransactionSplit* b);
    // The first split of that very category.
    ZVAbstractTransactionSplit* split(const ZVCategory* category) const;

    // Values shown as one over all splits: the common value, or none when two
    // splits differ or there is none (a flag is on only when on in every split).
    // Setting one adds a split when there is none, then sets every split.
    ZVCategory* category() const;
    void setCategory(ZVCategory* category);
    QString project() const;
    void setProject(const QString& project);
    QString taxesCategory() const;
    void setTaxesCategory(const QString& taxesCategory);
    bool isIgnoredInBudgets() const;
    void setIgnoredInBudgets(bool ignored);
    bool isIgnoredInReports() const;
    void setIgnoredInReports(bool ignored);
    bool isIgnoredInAverageBalance() const;
    void setIgnoredInAverageBalance(bool ignored);
    bool isRefund() const;
    void setRefund(bool refund);

    // A new transaction of the same class for the other side of a transfer
    // into the account: date, name, comment, and the type unless the account
    // is a person. The subclasses place it in the account.
    virtual ZVAbstractTransaction* makeLinkedTransaction(ZVAbstractAccount* account) const;

    // The accounts the splits transfer to, and the transactions on the other side.
    QSet<ZVAbstractAccount*> linkedAccounts() const;
    virtual QList<ZVAbstractTransaction*> linkedTransactions() const;

    // The quick-entry record, both ways. Only a well-formed UUID that names no
    // registered object becomes the transaction's ID.
    std::unique_ptr<ZVLTransaction> lightRepresentation() const;
    void copyValuesFromLightRepresentation(const ZVLTransaction& record);

    virtual bool isReadOnly() const { return false; }

    // What rules may test and change, and the fields import and export map.
    static const TemplatesMap& conditionTemplates();
    static const TemplatesMap& actionTemplates();
    static QStringList externalKeyPaths();

    void setDeleted(bool deleted) override;
    QBSynchronizationChangeList compareWithObject(QBDatabaseObject* other) override;
    // After the base's keys: "account" (conditional), "splits"; the declared
    // fields as raw values; texts decode through their setters.
    void encodeWithCoder(QBKeyedArchiver& coder) const override;
    void initWithCoder(QBKeyedUnarchiver& coder) override;

    // For the loading split: appends without undo or notification.
    void adoptLoadedSplit(ZVAbstractTransactionSplit* split);

    // The completion sets a loading pass adds to, each key looked up once: rows
    // add their texts by the million. A key is known by its text's storage,
    // which the kept copy holds on to. The texts of rows being read may be
    // deferred and counted in one pass per set: rows share the storage of
    // equal texts, so most are grouped without reading them. Every other
    // change of a set goes through setFor, which adds what was deferred for it
    // first, so the sets end as if each text had been added when read.
    class CompletionsSets {
    public:
        CompletionsSets() = default;
        CompletionsSets(const CompletionsSets&) = delete;
        CompletionsSets& operator=(const CompletionsSets&) = delete;
        ~CompletionsSets() { flush(); }

        QBCountedSet* setFor(QBDatabaseManager* manager, const QString& key);
        // The text of a row just read into an object the manager owns, with the
        // object the set records for it (or nullptr); the manager's sets outlive it.
        void defer(QBDatabaseManager* manager, const QString& key, const QString& text,
                   QBRuntimeObject* represented = nullptr);
        // Adds everything deferred.
        void flush();

    private:
        struct Group {
            QString text;
            qsizetype count = 0;
            QList<QBRuntimeObject*> represented;
        };
        // A storage seen lately and its group; the text held keeps the storage
        // from being reused for another text.
        struct Recent {
            const QChar* storage = nullptr;
            QString held;
            size_t group = 0;
        };
        // The deferred texts grouped as they come, in the order read within each text.
        struct Deferred {
            std::vector<Group> groups;
            QHash<QString, size_t> groupOfText; // asked when the storage is not a recent one
            std::array<Recent, 256> recent;
        };
        struct Known {
            const QBDatabaseManager* manager;
            QString key;
            QBCountedSet* set;
            std::unique_ptr<Deferred> deferred;
        };
        Known* knownFor(QBDatabaseManager* manager, const QString& key);
        static void flush(Known& known);
        std::vector<Known> known_;
    };

    // While one lives, transactions read from rows leave their splits to it, and
    // it reads the splits of them all with one query, attaching each in "index"
    // order: the same objects and order as one query per transaction.
    class SplitsLoadingBatch {
    public:
        SplitsLoadingBatch();
        ~SplitsLoadingBatch();
        SplitsLoadingBatch(const SplitsLoadingBatch&) = delete;
        SplitsLoadingBatch& operator=(const SplitsLoadingBatch&) = delete;
        // The split rows whose "transaction" is in the subquery (bound to the
        // parameter), for the transactions waiting here; ends the batch.
        void loadSplits(QBDatabaseManager* manager, const QString& transactionsSubquery, const QString& parameter,
                        const QString& value);
        // One pass over the whole split table in stored order: the rows of the
        // transactions waiting here become their splits, the others stay
        // unread; ends the batch.
        void loadAllSplits(QBDatabaseManager* manager);
        // Whether a batch collects the transactions being read.
        static bool isActive() { return current() != nullptr; }
        // The manager's completion set for the key, through the live batch's sets.
        static QBCountedSet* completionsSet(QBDatabaseManager* manager, const QString& key);
        // The manager's sets of the name, comment, payee and type, in that order, found together
        // outside a batch (none for a manager that keeps no sets).
        static std::array<QBCountedSet*, 4> textCompletionsSets(QBDatabaseManager* manager);
        // Only a writable document's manager keeps sets: a scratch copy's objects, copied by the
        // hundred thousand, look none up.
        static bool keepsCompletionsSets(const QBDatabaseManager* manager);

    private:
        friend class ZVAbstractTransaction;
        void end();
        static SplitsLoadingBatch*& current();
        SplitsLoadingBatch* previous_ = nullptr;
        bool ended_ = false;
        CompletionsSets completionsSets_;
        // In the order read (each once): split rows stored in the same order
        // find their transaction without a lookup.
        std::vector<ZVAbstractTransaction*> waiting_;
    };

protected:
    // After any stored amount of the transaction or its splits changed (not while
    // loading): the subclass drops the totals that depend on it.
    virtual void amountsDidChange() {}
    // Gives the other side of every transfer the matching amount.
    void propagateAmount(bool updateLinkedTransactions);

    void awakeFromCreation() override;
    void readColumns(QBDatabaseResultSet& row) override;
    void takeValuesFrom(const QBDatabaseObject& source) override;
    void deleteOwnedObjects(bool recordTombstone) override;

public:
    const QStringList& columnsTakenByClass() const override;

protected:
    // A subclass's own plain columns from a source of its very class, taken right after
    // this class's and ahead of the generic copy's (see columnsTakenByClass).
    virtual void takeOwnColumnsFrom(const ZVAbstractTransaction&) {}
    // Whether the class's setters of the plain columns only store and announce while values
    // load (no override adds work then), so that a shadow no one observes may take the
    // fields as they are stored (takeColumnsOfUnobservedShadow).
    virtual bool storesPlainColumnsWhileLoading() const { return false; }

    // Adds or removes the texts counted by the completion sets.
    // A name's transaction is watched by its completion set unless it outlives the set.
    void addCompletions(QBCountedSet::Represented kind = QBCountedSet::Represented::Watched);
    void removeCompletions();

private:
    // A booked row its account's set holds (a copy of it joins the account's copy).
    bool isHeldByItsAccount() const;
    // Into the set of the account taken, for a copy its account's copy left out.
    void joinAccount();
    // The texts of a row just read, deferred to the live loading batch.
    void addLoadedCompletions();
    void updateCompletion(const QString& key, const QString& oldText, const QString& newText,
                          QBRuntimeObject* represented,
                          QBCountedSet::Represented kind = QBCountedSet::Represented::Watched);
    // setStoredValue on a text that feeds the completion set of the key, which counts the change.
    template <auto Setter>
    void setCompletedText(QString& field, const QString& text, const QString& key, QBRuntimeObject* represented);
    // The plain columns of a source of this very class, each through its setter in
    // declaration order (see columnsTakenByClass).
    void takeColumnsFrom(const ZVAbstractTransaction& source);
    // The same columns stored directly, for a fresh shadow no one observes where neither
    // transaction carries rare fields (most do not): false, with nothing taken, otherwise.
    bool takeColumnsOfUnobservedShadow(const ZVAbstractTransaction& source);
    void loadSplits();
    void loadInvestmentTransactionInfo();
    void compareInvestmentTransactionInfo(QBSynchronizationChangeList& changes, ZVAbstractTransaction* other);
    // Creates or drops the investment information with the account's type.
    void updateInvestmentTransactionInfo();
    // The decoded links, decoded on first use (none without links data).
    const QBLinkList& decodedLinks() const;
    QBDecimal summedAmount() const;
    ZVAbstractTransactionSplit* onlySplitForSetter(const char* setterName);
    void announceOnSplits(QAnyStringView key);
    void convertToSummed(const QList<QBDecimal>& amounts, const QList<QBDecimal>& amountsWithoutTaxes);
    void convertToProportional(const QBDecimal& amount, const QBDecimal& amountWithoutTaxes,
                               const QList<QBDecimal>& amounts);
    template <class Value, class Read>
    Value commonSplitValue(Read read, Value none) const;

    // What few transactions carry, made when one of these is first set (a
    // decimal: to another value than missing or zero) and kept while the
    // transaction lives, so that references the getters hand out stay valid;
    // without it every value reads as its default (noRare_). Documents hold
    // transactions by the million: each saves the room of these.
    struct Rare {
        // Read only while decimals_ says so.
        QBDecimal rawAmount;
        QBDecimal rawAmountWithoutTaxes;
        QBDecimal rawTaxesRate;
        QBDecimal preview;
        QByteArray linksData;
        std::optional<QBLinkList> links;
        QColor highlightColor;
        QVariant latitude;
        QVariant longitude;
        QString investmentTransactionInfoID;
        ZVInvestmentTransactionInfo* investmentTransactionInfo = nullptr;
        // Set only where the value date differs from the booking date.
        QDateTime rawValueDate;
        // An index beyond the 32 bits kept in the transaction (index_ is WideIndex then).
        qint64 wideIndex = 0;
    };
    static const Rare noRare_;
    const Rare& rare() const { return rare_ ? *rare_ : noRare_; }
    Rare& rareForWriting();
    // setStoredValue on a member of Rare, made only when the value changes.
    template <auto Setter, class Value>
    bool setRareValue(Value Rare::*member, const Value& value);
    enum SparseDecimal { RawAmount, RawAmountWithoutTaxes, RawTaxesRate, Preview };
    const QBDecimal& sparseDecimal(SparseDecimal which, QBDecimal Rare::*member) const
    {
        return decimals_.read(which, rare_.get(), member);
    }
    void storeSparseDecimal(SparseDecimal which, QBDecimal Rare::*member, const QBDecimal& value)
    {
        decimals_.store(which, rare_, member, value);
    }
    // As setStoredValue, for a decimal that may have no field of its own.
    template <auto Setter>
    bool setSparseDecimal(SparseDecimal which, QBDecimal Rare::*member, const QBDecimal& value);

    ZVAbstractAccount* account_ = nullptr;
    QDateTime date_;
    QString name_;
    QString comment_;
    QString payee_;
    QString type_;
    QString number_;
    QList<ZVAbstractTransactionSplit*> splits_;
    std::unique_ptr<Rare> rare_;
    // The summed amount of two or more splits, kept for the currency it was rounded in.
    mutable const QBCurrencyProtocol* summedCurrency_ = nullptr;
    // The small fields share the words of the summed amount (a decimal is four-byte
    // aligned): a document holds transactions by the million, each in a slot of its
    // exact size, so every byte saved counts. Indexes are seconds since 2001 and fit
    // in 32 bits; a larger one is kept aside.
    mutable QBDecimal summedAmount_;
    static constexpr qint32 WideIndex = std::numeric_limits<qint32>::min();
    qint32 index_ = 0;
    mutable qint16 summedDigits_ = 0;
    mutable bool hasSummedAmount_ = false;
    bool newlyCreated_ = false;
    bool useSumOfSplits_ = true;
    ZVSparseDecimals decimals_;
};
