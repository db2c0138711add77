#pragma once

#include "window/QBSectionsController.h"
#include "window/QBStandardTreeNodesDataSource.h"

#include <functional>

#include <QHash>
#include <QPointer>
#include <QVariantList>
#include <QVariantMap>

#include <memory>

class QBAddressBookPerson;
class QBCSVImportController;
class QBPeoplePickerController;
class QBZVClient;
class ZVInvoicingRowHeights;

// The clients tree: clients and their groups by name, searched on the clients'
// names only (groups show while they hold a match).
class ZVClientsDataSource : public QBStandardTreeNodesDataSource {
    QB_RUNTIME_CLASS(ZVClientsDataSource)
public:
    static inline const QString Name = QStringLiteral("Clients");

    ZVClientsDataSource();
    ~ZVClientsDataSource() override;

    void setLibraryController(QBSectionsController* library) { libraryController_ = library; }
    // Told every new selection (the editor beside the list).
    void setSelectionHandler(std::function<void(const QList<QBRuntimeObject*>&)> handler)
    {
        selectionHandler_ = std::move(handler);
    }
    void setSelectedNodes(const QList<QBTreeNode*>& nodes) override;
    void setDatabaseManager(QBDatabaseManager* manager) override;
    // The name, currency, amount and progress columns draw with their cells.
    QWidget* viewForItem(QBTreeNode* node, const QString& columnIdentifier) const override;
    // An image put onto a row becomes its icon; other drops as the framework does.
    Qt::DropAction validateDrop(const QBDraggingInfo& info, QBTreeNode* node, qint64 index) const override;
    bool acceptDrop(const QBDraggingInfo& info, QBTreeNode* node, qint64 index) override;
    void updateFilterPredicate() override;
    void setController(QBSectionsControllerProtocol* controller) override;
    // A client's row is tall enough for its address while the address column shows.
    double heightOfRowByItem(QBTreeNode* node) const override;
    ZVInvoicingRowHeights* rowHeights() const { return rowHeights_.get(); }
    void observerRepresentedObjectDidChangeValue(QBObserver* observer, QBRuntimeObject* object,
                                                 const QVariant& associated, const QString& keyPath) override;
    // A printed cell: the name after the row's icon, amounts in the row's currency, the progress in percent.
    QRectF drawObject(QPainter* painter, QBRuntimeObject* object, const QRectF& rect,
                      const QBTableColumn* column) const override;
    void insertObjects(const QList<QBRuntimeObject*>& objects, QBRuntimeObject* parent,
                       const std::optional<QList<qint64>>& indexes) override;
    void removeObjects(const QList<QBRuntimeObject*>& objects, bool forMoving) override;
    // "addFromAddressBook:" (a card picked in the people picker) and "import:" (a CSV file).
    bool respondsToAction(const QString& action) const override;
    void performAction(const QString& action) override;
    bool validateMenuItem(const QString& action) const override;
    // The picker shown in a popover at the anchor; none when the list cannot add.
    QBPeoplePickerController* addFromAddressBook(QWidget* anchor);
    QBZVClient* addClientFromCard(const QBAddressBookPerson& card);
    void import();
    // Clients of the rows, added at the top level in one step; none without a "name" column.
    QList<QBZVClient*> importRows(const QVariantList& rows, const QVariantMap& mapping);

private:
    mutable QHash<QString, QPointer<QWidget>> cells_;
    std::unique_ptr<QBCSVImportController> importController_;
    std::function<void(const QList<QBRuntimeObject*>&)> selectionHandler_;
    QPointer<QBSectionsController> libraryController_;
    std::unique_ptr<ZVInvoicingRowHeights> rowHeights_;
};
