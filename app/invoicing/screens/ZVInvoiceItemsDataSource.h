#pragma once

#include "window/QBMainViewControllerButton.h"
#include "window/QBStandardTreeNodesDataSource.h"

#include <QHash>
#include <QPointer>
#include <QStringList>

#include <memory>

class QLineEdit;
class QMenu;
class ZVInvoice;
class ZVInvoiceItem;
class ZVInvoiceItemController;
class ZVInvoicingRowHeights;

// The lines of the invoices selected in the invoices list, under that list,
// searched with the same text. A line is added to the one shown invoice, or
// copied from an earlier line of the same title (the menu of the most used
// titles). The selection goes to the item editor.
class ZVInvoiceItemsDataSource : public QBStandardTreeNodesDataSource {
    QB_RUNTIME_CLASS(ZVInvoiceItemsDataSource)
public:
    static inline const QString Name = QStringLiteral("InvoiceItems");
    static constexpr int EarlierItemsCount = 10;

    ZVInvoiceItemsDataSource();
    ~ZVInvoiceItemsDataSource() override;

    ZVInvoiceItemController* itemController() const { return itemController_.get(); }
    void setItemControllerButton(QBMainViewControllerButton* button);
    QList<ZVInvoice*> invoices() const;
    void setInvoices(const QList<ZVInvoice*>& invoices);

    void setDatabaseManager(QBDatabaseManager* manager) override;
    // The amount, date and progress columns draw with their cells.
    QWidget* viewForItem(QBTreeNode* node, const QString& columnIdentifier) const override;
    // The item editor gets the selection and, with something to edit, the right pane.
    void setSelectedNodes(const QList<QBTreeNode*>& nodes) override;
    void setController(QBSectionsControllerProtocol* controller) override;
    // Tall enough for the shown title and details, laid out in their columns.
    double heightOfRowByItem(QBTreeNode* node) const override;
    ZVInvoicingRowHeights* rowHeights() const { return rowHeights_.get(); }
    void observerRepresentedObjectDidChangeValue(QBObserver* observer, QBRuntimeObject* object,
                                                 const QVariant& associated, const QString& keyPath) override;
    void updateFilterPredicate() override;
    bool canAdd() const override;
    void insertObjects(const QList<QBRuntimeObject*>& objects, QBRuntimeObject* parent,
                       const std::optional<QList<qint64>>& indexes) override;
    void removeObjects(const QList<QBRuntimeObject*>& objects, bool forMoving) override;
    QVariant valueForObject(QBRuntimeObject* object, const QBTableColumn* column) const override;
    bool canExportToCSV() const override { return true; }
    QString fileNameForExporting() const override;

    // The most used earlier titles containing the search (case and diacritics
    // ignored), at most EarlierItemsCount.
    QStringList earlierTitles(const QString& search) const;
    // Rebuilds the menu after its first (fixed) entry.
    void updateItemsMenu(QMenu* menu, const QString& search);
    // A new line of the first shown invoice copied from the first line of the title.
    ZVInvoiceItem* copyEarlierItem(const QString& title);
    void sortAlphabetically();

private:
    mutable QHash<QString, QPointer<QWidget>> cells_;
    // The titles by use with their folded forms, made once per change of the set.
    void cacheTitles() const;
    void forgetTitles() const;

    std::unique_ptr<ZVInvoiceItemController> itemController_;
    std::unique_ptr<ZVInvoicingRowHeights> rowHeights_;
    mutable QStringList titles_;
    mutable QStringList foldedTitles_;
    mutable bool titlesCached_ = false;
    mutable const void* observedSet_ = nullptr;
    mutable quint64 setObserver_ = 0;
    mutable std::weak_ptr<const int> setLifetime_;
    QPointer<QBMainViewControllerButton> itemControllerButton_;
};
