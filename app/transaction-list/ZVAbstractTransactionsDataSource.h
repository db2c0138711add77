#pragma once

#include "window/QBColumnsSet.h"
#include "window/QBFilter.h"
#include "window/QBMasterTreeNodesDataSource.h"
#include "window/QBTableHeaderView.h"

#include <QColor>
#include <QDate>
#include <QHash>
#include <QPointer>
#include <QTreeView>
#include <QSet>

#include <functional>
#include <memory>
#include <optional>

class QBGroupCell;
class QMenu;
class ZVAbstractAccount;
class ZVAbstractTransactionsDataSource;
class ZVCategory;
class ZVTransaction;
class ZVTransactionCell;
class ZVTransactionStatus;

// Told about the ticks of a transaction list; every answer has a default.
class ZVAbstractTransactionsDataSourceDelegate {
public:
    virtual ~ZVAbstractTransactionsDataSourceDelegate() = default;
    virtual bool transactionsDataSourceShouldMarkTransaction(ZVAbstractTransactionsDataSource*, ZVTransaction*)
    {
        return true;
    }
    virtual void transactionsDataSourceDidMarkTransactions(ZVAbstractTransactionsDataSource*,
                                                           const QSet<ZVTransaction*>&) {}
    virtual void transactionsDataSourceDidUnmarkTransactions(ZVAbstractTransactionsDataSource*,
                                                             const QSet<ZVTransaction*>&) {}
    // After each update of the list: the ticked transactions that stay ticked.
    virtual QSet<ZVTransaction*> transactionsDataSourceValidateMarkedTransactions(ZVAbstractTransactionsDataSource*,
                                                                                  const QSet<ZVTransaction*>& marked)
    {
        return marked;
    }
    virtual void transactionsDataSourceDidEndUpdates(ZVAbstractTransactionsDataSource*) {}
};

// The transaction list behind the transactions screen and the lists that reuse it:
// transactions grouped by the primary sort key (by month for dates), edited, ticked,
// copied and filtered. Subclasses give the observed transactions.
class ZVAbstractTransactionsDataSource : public QBMasterTreeNodesDataSource {
    QB_RUNTIME_CLASS(ZVAbstractTransactionsDataSource)
public:
    // Defaults read by the lists (the application registers their values).
    static inline const QString ZVTransactionsListSingleLineMode = QStringLiteral("ZVTransactionsListSingleLineMode");
    static inline const QString ZVLastEnteredDate = QStringLiteral("ZVLastEnteredDate");
    static inline const QString ZVShowPlannedTransactions = QStringLiteral("ZVShowPlannedTransactions");
    static inline const QString ZVTransactionHeight = QStringLiteral("ZVTransactionHeight");
    // Cell identifiers.
    static inline const QString TransactionCellIdentifier = QStringLiteral("ZVTransactionCell");
    static inline const QString SmallTransactionCellIdentifier = QStringLiteral("ZVTransactionCellSmall");

    // Category chooser: shows the choice near the anchor and calls select with the
    // chosen category (or not at all when cancelled). The shell installs its own.
    using CategorySelectHandler = std::function<void(ZVCategory* category)>;
    using CategoryChooser = std::function<void(ZVAbstractTransactionsDataSource* dataSource, QWidget* anchor,
                                               const CategorySelectHandler& select)>;
    static void setCategoryChooser(CategoryChooser chooser);
    static void presentCategoryChooser(ZVAbstractTransactionsDataSource* dataSource, QWidget* anchor,
                                       const CategorySelectHandler& select);

    explicit ZVAbstractTransactionsDataSource(const QString& name);
    ~ZVAbstractTransactionsDataSource() override;

    // The listed transactions, in list order.
    QList<ZVTransaction*> transactions() const;
    QList<ZVTransaction*> selectedTransactions() const;

    // Adding ------------------------------------------------------------------------
    // The account a new transaction goes to: the one account shown, else none.
    virtual ZVAbstractAccount* accountForNewTransaction() const { return nullptr; }
    bool canAddTransaction() const;
    // A new transaction in that account, dated the last entered date, selected; the
    // handler focuses its name. Nothing when no account takes it.
    ZVTransaction* addTransaction(QWidget* sender = nullptr);
    using NewTransactionHandler = std::function<void(ZVTransaction* transaction)>;
    void setNewTransactionHandler(NewTransactionHandler handler) { newTransactionHandler_ = std::move(handler); }
    // Called after each update of the list, once the rows are in place.
    void setListUpdateHandler(std::function<void()> handler) { listUpdateHandler_ = std::move(handler); }
    // Whether the transaction is among the rows the list shows now.
    bool isListed(const ZVTransaction* transaction) const;

    // Commands and the Transactions menu -----------------------------------------------
    // "add:", "remove:", "setCategory:", "setStatus:<Name>", "copy:", "paste:" and the inherited ones.
    bool validateMenuItem(const QString& action) const override;
    bool respondsToAction(const QString& action) const override;
    void performAction(const QString& action) override;
    // Fills the menu with new, delete, set category and one item per status, validated.
    void menuNeedsUpdate(QMenu* menu);
    // The status goes to every selected transaction in one undo step.
    void setStatusOfSelectedTransactions(const ZVTransactionStatus* status);
    // Opens the category chooser; its choice goes to every selected transaction in one undo step.
    void setCategory(QWidget* sender = nullptr);
    void applyCategoryToSelectedTransactions(ZVCategory* category);
    // Deletes the transactions (after the inherited confirmation), in one undo step.
    void removeObjects(const QList<QBRuntimeObject*>& objects, bool forMoving) override;

    // Ticks ---------------------------------------------------------------------------------
    bool canMark() const { return canMark_; }
    void setCanMark(bool canMark) { canMark_ = canMark; }
    QSet<ZVTransaction*>& markedTransactions() { return markedTransactions_; }
    const QSet<ZVTransaction*>& markedTransactions() const { return markedTransactions_; }
    ZVAbstractTransactionsDataSourceDelegate* delegate() const { return delegate_; }
    void setDelegate(ZVAbstractTransactionsDataSourceDelegate* delegate) { delegate_ = delegate; }
    // Ticks those the delegate lets through and reports them; nothing without canMark.
    void markTransactions(const QList<ZVTransaction*>& transactions);
    void unmarkTransactions(const QList<ZVTransaction*>& transactions);
    void toggleMark(ZVTransaction* transaction);

    // Columns, texts and sorting ----------------------------------------------------------------
    // Single-line mode: "Transactions", "Splits"; two-line mode: "Transactions1",
    // "Transactions2", "Splits". Built once per mode.
    using ColumnsSetPtr = std::shared_ptr<QBColumnsSet>;
    const QList<ColumnsSetPtr>& columnsSets() const;
    static bool isSingleLineMode();
    std::optional<QStringList> sortKeyPaths() const override;
    QString keyPathForColumn(const QBColumn* column) const override;
    // The column's text for the value of its key path.
    virtual QString textForValue(const QVariant& value, ZVTransaction* transaction, const QBColumn* column) const;
    QString textForColumn(ZVTransaction* transaction, const QBColumn* column) const;
    // Debit and credit amounts have their own colours; none elsewhere.
    virtual QColor colorForValue(const QVariant& value, const QBColumn* column) const;
    virtual QString printingHeader() const;
    // The header above the list (not owned), given the column sets by updateTableHeader.
    QBTableHeaderView* tableHeaderView() const { return tableHeaderView_; }
    void setTableHeaderView(QBTableHeaderView* header) { tableHeaderView_ = header; }
    // The header shows the column sets; the list has one node column whose cells draw them.
    void updateTableHeader();
    // Nodes show in the transaction cells, small ones in single-line mode.
    std::unique_ptr<QBTreeNode> createNodeWithRepresentedObject(QBRuntimeObject* object) override;
    QString cellIdentifier() const;
    // The node column shows in the list's own transaction cell of the node's identifier.
    QWidget* viewForItem(QBTreeNode* node, const QString& columnIdentifier) const override;
    // The cell of "ZVTransactionCell" or "ZVTransactionCellSmall", made once; none for other identifiers.
    ZVTransactionCell* transactionCellWithIdentifier(const QString& identifier) const;
    // By month for a date key (the first sort key ending in "date", any case); by
    // status or category for those keys; otherwise one untitled group holds every row
    // (the screen shows groups only, so no grouper would show no row).
    void updateGrouper() override;
    // Group rows are drawn by a group cell showing the group's title.
    std::unique_ptr<QBSection> makeGroup(const QString& name, const QString& title) const override;
    // The month a date falls in, as a group value (year * 12 + month - 1).
    static qint64 monthValue(const QDateTime& date);
    static QString monthTitle(qint64 monthValue);
    // Grouping starts afresh each time: the remembered month of the last row goes.
    void createGroups() override;

    // Filters ---------------------------------------------------------------------------------
    // "Pending", "Cleared", "Canceled" (status buttons, one at a time), "MinAmount"
    // ("amount >= $value"), "MaxAmount", "StartDate" ("date >= $value"), "EndDate":
    // templates whose value the bar binds as a constant.
    static QBFilterList standardFilters();
    static std::shared_ptr<QBFilter> standardFilterNamed(const QString& name);
    // Installs the list's filters in the bar.
    void setFiltersBar(QBFiltersBar* bar);
    // The filters bar's predicate, with the search text over name, payee and comment.
    virtual std::optional<QBPredicate> filterPredicate() const;
    void updateFilterPredicate() override;

    // Printing -----------------------------------------------------------------------------------
    // The visible columns of the first set, with the texts the rows show.
    QBTableColumnList tableColumnsForExporting() const override;
    QVariant valueForObject(QBRuntimeObject* object, const QBTableColumn* column) const override;
    QString fileNameForExporting() const override { return printingHeader(); }
    // The print header, the column titles, then every listed row, page after page.
    bool print(QPagedPaintDevice* device, QBError* error = nullptr) override;

    // Pasteboard --------------------------------------------------------------------------------
    QList<const QBClass*> archivedClasses() const override;
    // Pasted transactions go into the account for new transactions, with fresh IDs.
    void pasteObjectsFromPasteboard() override;
    void copySelection();

    // Observer ----------------------------------------------------------------------------------
    // A burst reads the line mode once for all the nodes it creates.
    void observerWillBeginUpdates(QBObserver* observer) override;
    void observerDidEndUpdates(QBObserver* observer) override;
    // After each burst, with the rows in place.
    virtual void listDidUpdate();

protected:
    // Column declarations: name, hidden.
    struct ColumnDeclaration {
        QString name;
        bool hidden = false;
    };
    virtual QList<ColumnDeclaration> columnsOfSet(const QString& setName) const;
    // An undo step named by the action around the block.
    void undoStep(const QString& actionName, const std::function<void()>& block);
    // The nodes hold nothing but the cell identifier of the line mode: they outlive a
    // burst while the mode is the one they were made in.
    bool keepsNodesAcrossBursts() const override;

private:
    class MonthOfInstant;

    void validateMarks();

    bool canMark_ = false;
    QSet<ZVTransaction*> markedTransactions_;
    ZVAbstractTransactionsDataSourceDelegate* delegate_ = nullptr;
    NewTransactionHandler newTransactionHandler_;
    std::function<void()> listUpdateHandler_;
    // One cell per group title, reused when the groups are made again.
    // A group's cell by title, made when the view first asks for the group's row.
    using GroupCells = QHash<QString, std::shared_ptr<QBGroupCell>>;
    std::shared_ptr<GroupCells> groupCells_ = std::make_shared<GroupCells>();
    mutable QList<ColumnsSetPtr> columnsSets_;
    mutable QHash<QString, QPointer<ZVTransactionCell>> cells_;
    QPointer<QBTableHeaderView> tableHeaderView_;
    mutable std::optional<bool> columnsSetsSingleLine_;
    std::shared_ptr<MonthOfInstant> monthOfInstant_;
    QString burstCellIdentifier_; // empty outside a burst
    QString nodesCellIdentifier_; // of the nodes of the last burst
};
