/*
 * Lists the library's invoice templates and carries insertions and removals back to it through
 * ZVLibraryInvoicing. An observer on the library's "invoiceTemplates" tracks the list, and it is
 * pointed at a library only once a database manager is set. The selection is passed to a handler,
 * if one was given.
 */
#include "ZVInvoiceTemplatesDataSource.h"

#include "invoicing/ZVInvoiceTemplate.h"
#include "invoicing/ZVLibraryInvoicing.h"
#include "library/ZVLibrary.h"

QB_DEFINE_RUNTIME_CLASS(ZVInvoiceTemplatesDataSource, QBStandardTreeNodesDataSource,
                        [](QBClassBuilder<ZVInvoiceTemplatesDataSource>&) {})

ZVInvoiceTemplatesDataSource::ZVInvoiceTemplatesDataSource() : QBStandardTreeNodesDataSource(Name)
{
    setObjectsClass(&ZVInvoiceTemplate::staticClass());
    setCanSelectMultipleNodes(true);
    setCanEdit(true);
    setCanBeOrdered(true);
    setDeleteObjectsOnRemove(true);
    auto observer = std::make_unique<QBObserver>(QStringLiteral("invoiceTemplates"), QString(), QString());
    // A changed name updates the shown rows without a change of the list itself.
    observer->setUpdateKeyPaths({QStringLiteral("name")});
    setObserver(std::move(observer));
}

ZVInvoiceTemplatesDataSource::~ZVInvoiceTemplatesDataSource() = default;

void ZVInvoiceTemplatesDataSource::setSelectedNodes(const QList<QBTreeNode*>& nodes)
{
    // The base takes the new nodes first, so selectedObjects() below answers for them.
    QBStandardTreeNodesDataSource::setSelectedNodes(nodes);
    if (selectionHandler_)
        selectionHandler_(selectedObjects());
}

void ZVInvoiceTemplatesDataSource::setDatabaseManager(QBDatabaseManager* manager)
{
    QBStandardTreeNodesDataSource::setDatabaseManager(manager);
    observer()->setObservedObject(ZVLibrary::libraryOf(manager));
}

void ZVInvoiceTemplatesDataSource::insertObjects(const QList<QBRuntimeObject*>& objects, QBRuntimeObject* parent,
                                                 const std::optional<QList<qint64>>& indexes)
{
    Q_UNUSED(parent);
    ZVLibrary* library = ZVLibrary::libraryOf(databaseManager());
    QList<QBDatabaseObject*> templates;
    for (QBRuntimeObject* object : objects)
        if (auto* invoiceTemplate = dynamic_cast<ZVInvoiceTemplate*>(object))
            templates << invoiceTemplate;
    if (!library || templates.isEmpty())
        return;
    // Positions count only when there is one for each template. With three objects of which one is
    // no template, two templates meet three indexes, and the two are added without positions.
    if (indexes && indexes->size() == templates.size())
        ZVLibraryInvoicing::of(library).insertInvoiceTemplates(templates,
                                                               QList<qsizetype>(indexes->cbegin(), indexes->cend()));
    else
        ZVLibraryInvoicing::of(library).addInvoiceTemplates(templates);
}

void ZVInvoiceTemplatesDataSource::removeObjects(const QList<QBRuntimeObject*>& objects, bool forMoving)
{
    ZVLibrary* library = ZVLibrary::libraryOf(databaseManager());
    if (!library)
        return;
    QList<QBDatabaseObject*> templates;
    for (QBRuntimeObject* object : objects)
        if (auto* invoiceTemplate = dynamic_cast<ZVInvoiceTemplate*>(object))
            templates << invoiceTemplate;
    ZVLibraryInvoicing::of(library).removeInvoiceTemplates(templates);
    // A move only takes the templates out of the library's list, as the same objects are to be
    // inserted again; deleting them here would lose them.
    if (forMoving || !deleteObjectsOnRemove())
        return;
    for (QBDatabaseObject* invoiceTemplate : std::as_const(templates))
        invoiceTemplate->deleteObject();
}
