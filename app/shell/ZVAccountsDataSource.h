#pragma once

#include "transactions/ZVLTransaction.h"
#include "window/QBTreeNodesDataSource.h"

#include <QHash>
#include <QList>
#include <QPointer>
#include <QString>

#include <functional>
#include <memory>

class QBAddressBookPerson;
class QBContactsSource;
class QBUserDefaults;
class ZVAbstractAccount;
class ZVAccountCell;
class ZVAllAccountsView;
class ZVSharedDataManager;
class ZVTransaction;
class ZVTransactionsController;

// The "Accounts" section of the sidebar: the document's accounts, groups and
// persons as one tree over the library's "accounts". The selection feeds the
// transactions screen; the totals strip follows the accounts included in the
// total, once per burst of changes; the Alt key flips every shown badge pair;
// quick-entry cards dropped on an account become its imported transactions.
// Main thread only.
class ZVAccountsDataSource : public QBTreeNodesDataSource {
    QB_RUNTIME_CLASS(ZVAccountsDataSource)
public:
    // Shows hidden rows while on (the framework's default).
    static inline const QString ShowsHiddenItemsKey = QStringLiteral("QBShowsHiddenItems");
    // Drops of quick-entry cards larger than this are refused before decoding.
    static constexpr qsizetype MaximumCardsDataSize = 16 * 1024 * 1024;

    explicit ZVAccountsDataSource(QBUserDefaults* defaults = nullptr);
    ~ZVAccountsDataSource() override;

    // The transactions screen of the selected accounts, made with the data source.
    ZVTransactionsController* transactionsController() const { return transactionsController_.get(); }
    // The totals strip, made with the data source; the sidebar places it under the
    // tree (its parent then owns it).
    ZVAllAccountsView* allAccountsView() const;
    void setAllAccountsView(ZVAllAccountsView* view);
    QWidget* addButton() const { return addButton_; }
    void setAddButton(QWidget* button) { addButton_ = button; }
    // Where dropped cards are removed from (the application's exchange file by default).
    ZVSharedDataManager* sharedDataManager() const;
    void setSharedDataManager(ZVSharedDataManager* manager) { sharedDataManager_ = manager; }
    // The address book of addPersonFromAddressBook (the people picker's vCard folder by default).
    void setContactsSource(std::shared_ptr<const QBContactsSource> source) { contactsSource_ = std::move(source); }
    // Shows the error of a drop whose cards could not leave the exchange file (an alert; tests replace it).
    void setDropErrorPresenter(ErrorPresenter presenter) { dropErrorPresenter_ = std::move(presenter); }

    void setDatabaseManager(QBDatabaseManager* manager) override;
    void setSelectedNodes(const QList<QBTreeNode*>& nodes) override;
    // "name" contains the search text (case and accents ignored), and "hidden" is
    // off unless hidden items show: a tree of predicates, the text only a value.
    void updateFilterPredicate() override;
    // The strip's balance view gets the library's accounts included in the total.
    void updateAllAccountsView();

    // Both only when adding is allowed; picking nothing adds nothing.
    void addPerson();
    void addPersonFromAddressBook();
    // The person filled from the card (name and photo, stored as data), added.
    void addPersonFromCard(const QBAddressBookPerson& card);

    // The cell of a row, made on first request and kept while the node lives.
    QWidget* viewForItem(QBTreeNode* node, const QString& columnIdentifier) const override;
    ZVAccountCell* existingCellForNode(const QBTreeNode* node) const { return cells_.value(node->ID(), nullptr); }
    // Every row cell that exists and the strip show the inverse badges while on.
    void setInverseBadgeMode(bool inverse);
    bool inverseBadgeMode() const { return inverseBadgeMode_; }

    QStringList dragPasteboardTypes() const override;
    Qt::DropAction validateDrop(const QBDraggingInfo& info, QBTreeNode* node, qint64 index) const override;
    bool acceptDrop(const QBDraggingInfo& info, QBTreeNode* node, qint64 index) override;
    // Files the records into the account as imported transactions (records whose ID
    // already names a transaction are only removed from the file), shows exactly the
    // records' transactions, selects the account alone and removes the records from the exchange
    // file; undo puts them back. The new transactions.
    QList<ZVTransaction*> fileUnclassifiedTransactions(const QList<ZVLTransaction>& records, ZVAbstractAccount* account);

    // The shown bank accounts in tree order, a header and a total line.
    bool print(QPagedPaintDevice* device, QBError* error = nullptr) override;
    bool respondsToAction(const QString& action) const override;
    bool validateMenuItem(const QString& action) const override;
    void performAction(const QString& action) override;

    void observerObservedObjectDidChangeValue(QBObserver* observer, QBRuntimeObject* object,
                                              const QString& keyPath) override;
    void observerRepresentedObjectDidChangeValue(QBObserver* observer, QBRuntimeObject* object,
                                                 const QVariant& associatedObject, const QString& keyPath) override;
    void observerDidEndUpdates(QBObserver* observer) override;

    // The transactions screen's list shows just these ("self IN" them).
    void showOnly(const QList<ZVTransaction*>& transactions);

private:
    class AltKeyFilter;

    void requestAllAccountsViewUpdate();
    bool isCardsDrop(const QBDraggingInfo& info, const QBTreeNode* node, qint64 index) const;
    void registerFileUndo(const QList<ZVLTransaction>& records, bool removed);
    void forgetCellsOfGoneNodes();
    void reloadRowOfCell(const QString& nodeID);
    bool canAddPerson() const;

    QBUserDefaults* defaults_;
    std::unique_ptr<ZVTransactionsController> transactionsController_;
    QPointer<ZVAllAccountsView> allAccountsView_;
    QPointer<QWidget> addButton_;
    ZVSharedDataManager* sharedDataManager_ = nullptr;
    std::shared_ptr<const QBContactsSource> contactsSource_;
    ErrorPresenter dropErrorPresenter_;
    int showsHiddenItemsToken_ = 0;
    bool inverseBadgeMode_ = false;
    std::unique_ptr<AltKeyFilter> altKeyFilter_;
    // Row cells by node ID, parented to one hidden owner.
    std::unique_ptr<QWidget> cellsOwner_;
    mutable QHash<QString, ZVAccountCell*> cells_;
    std::shared_ptr<bool> living_ = std::make_shared<bool>(true);
};
