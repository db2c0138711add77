/*
 * Connects a tree list to the taxes of the document's library. Setting the manager points the
 * observer at that library, and edits of the list go through the library's own add, insert and
 * remove calls. Both edit methods look the library up afresh, do nothing without one, and pass
 * over objects that are not taxes.
 */
#include "ZVTaxesDataSource.h"

#include "accounts/ZVTax.h"
#include "library/ZVLibrary.h"
#include "store/QBDatabaseObject.h"

QB_DEFINE_RUNTIME_CLASS(ZVTaxesDataSource, QBTreeNodesDataSource, [](QBClassBuilder<ZVTaxesDataSource>&) {})

ZVTaxesDataSource::ZVTaxesDataSource() : QBTreeNodesDataSource(QStringLiteral("Taxes"))
{
    setObjectsClass(&ZVTax::staticClass());
    setCanSelectMultipleNodes(true);
    setCanEdit(true);
    // Read back in removeObjects, where it decides whether removed taxes are also deleted.
    setDeleteObjectsOnRemove(true);
    setCanBeOrdered(true);
    // Only the key is fixed here; setDatabaseManager supplies the object to observe.
    setObserver(std::make_unique<QBObserver>(QStringLiteral("taxes"), QString(), QString()));
}

ZVTaxesDataSource::~ZVTaxesDataSource() = default;

void ZVTaxesDataSource::setDatabaseManager(QBDatabaseManager* manager)
{
    QBTreeNodesDataSource::setDatabaseManager(manager);
    observer()->setObservedObject(ZVLibrary::libraryOf(manager));
}

void ZVTaxesDataSource::insertObjects(const QList<QBRuntimeObject*>& objects, QBRuntimeObject* parent,
                                      const std::optional<QList<qint64>>& indexes)
{
    Q_UNUSED(parent);
    ZVLibrary* library = ZVLibrary::libraryOf(databaseManager());
    if (!library)
        return;
    QList<ZVTax*> taxes;
    for (QBRuntimeObject* object : objects)
        if (auto* tax = dynamic_cast<ZVTax*>(object))
            taxes << tax;
    if (taxes.isEmpty())
        return;
    // Positions count only when there is one for each tax left after filtering. With three
    // objects, one of them not a tax, and three indexes, 3 differs from 2 and both taxes are added
    // without positions.
    if (!indexes || indexes->size() != taxes.size()) {
        library->addTaxes(taxes);
        return;
    }
    library->insertTaxes(taxes, QList<qsizetype>(indexes->cbegin(), indexes->cend()));
}

void ZVTaxesDataSource::removeObjects(const QList<QBRuntimeObject*>& objects, bool forMoving)
{
    ZVLibrary* library = ZVLibrary::libraryOf(databaseManager());
    if (!library)
        return;
    QList<ZVTax*> taxes;
    for (QBRuntimeObject* object : objects)
        if (auto* tax = dynamic_cast<ZVTax*>(object))
            taxes << tax;
    library->removeTaxes(taxes);
    // A move takes the taxes out only to insert them elsewhere, so the objects must survive.
    // Deletion comes after the library has let go of them.
    if (forMoving || !deleteObjectsOnRemove())
        return;
    for (ZVTax* tax : taxes)
        tax->deleteObject();
}
