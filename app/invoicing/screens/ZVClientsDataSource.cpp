#include "ZVClientsDataSource.h"

#include "invoicing/QBZVClient.h"
#include "invoicing/ZVClientsGroup.h"
#include "invoicing/ZVLibraryInvoicing.h"
#include "library/ZVLibrary.h"

QB_DEFINE_RUNTIME_CLASS(ZVClientsDataSource, QBStandardTreeNodesDataSource,
                        [](QBClassBuilder<ZVClientsDataSource>&) {})

namespace {

QString folded(const QString& text)
{
    const QString decomposed = text.normalized(QString::NormalizationForm_D);
    QString out;
    out.reserve(decomposed.size());
    for (const QChar c : decomposed)
        if (c.category() != QChar::Mark_NonSpacing)
            out.append(c);
    return out.toCaseFolded();
}

bool holdsMatch(const ZVAbstractClient* node, const QString& needle, int depth = 0)
{
    if (!node || depth > 64)
        return false;
    if (dynamic_cast<const QBZVClient*>(node))
        return folded(node->name()).contains(needle);
    for (const ZVAbstractClient* child : node->clients())
        if (holdsMatch(child, needle, depth + 1))
            return true;
    return false;
}

} // namespace

ZVClientsDataSource::ZVClientsDataSource() : QBStandardTreeNodesDataSource(Name)
{
    setObjectsClass(&QBZVClient::staticClass());
    setGroupsClass(&ZVClientsGroup::staticClass());
    setCanSelectMultipleNodes(true);
    setCanEdit(true);
    setDeleteObjectsOnRemove(true);
    auto observer = std::make_unique<QBObserver>(QStringLiteral("clients"), QStringLiteral("clients"),
                                                 QStringLiteral("leaf"));
    observer->setUpdateKeyPaths({QStringLiteral("name"), QStringLiteral("mail"), QStringLiteral("address")});
    observer->setSortDescriptors({QBSortDescriptor::localizedStandardSortDescriptor(QStringLiteral("name"))});
    setObserver(std::move(observer));
}

ZVClientsDataSource::~ZVClientsDataSource() = default;

void ZVClientsDataSource::setSelectedNodes(const QList<QBTreeNode*>& nodes)
{
    QBStandardTreeNodesDataSource::setSelectedNodes(nodes);
    if (selectionHandler_)
        selectionHandler_(selectedObjects());
}

void ZVClientsDataSource::setDatabaseManager(QBDatabaseManager* manager)
{
    QBStandardTreeNodesDataSource::setDatabaseManager(manager);
    observer()->setObservedObject(ZVLibrary::libraryOf(manager));
}

void ZVClientsDataSource::updateFilterPredicate()
{
    const QString search = searchString();
    if (search.isEmpty()) {
        observer()->setFilterPredicate({});
        return;
    }
    const QString needle = folded(search);
    observer()->setFilterPredicate(QBObserverFilter([needle](const QBRuntimeObject* object) {
        return holdsMatch(dynamic_cast<const ZVAbstractClient*>(object), needle);
    }));
    if (libraryController_) {
        QBTreeNodesDataSource* row = libraryController_->dataSourceNamed(Name);
        if (row && libraryController_->selectedDataSource() != row)
            row->selectAllNodes();
    }
}

void ZVClientsDataSource::insertObjects(const QList<QBRuntimeObject*>& objects, QBRuntimeObject* parent,
                                        const std::optional<QList<qint64>>& indexes)
{
    Q_UNUSED(indexes);
    ZVLibrary* library = ZVLibrary::libraryOf(databaseManager());
    if (!library)
        return;
    ZVAbstractClientParent* holder = ZVLibraryInvoicing::holderOf(dynamic_cast<QBDatabaseObject*>(parent));
    if (!holder)
        holder = &ZVLibraryInvoicing::of(library);
    QList<ZVAbstractClient*> clients;
    for (QBRuntimeObject* object : objects)
        if (auto* client = dynamic_cast<ZVAbstractClient*>(object))
            clients << client;
    if (!clients.isEmpty())
        holder->addClients(clients);
}

void ZVClientsDataSource::removeObjects(const QList<QBRuntimeObject*>& objects, bool forMoving)
{
    ZVLibrary* library = ZVLibrary::libraryOf(databaseManager());
    if (!library)
        return;
    QList<ZVAbstractClient*> clients;
    for (QBRuntimeObject* object : objects)
        if (auto* client = dynamic_cast<ZVAbstractClient*>(object)) {
            clients << client;
            if (ZVAbstractClientParent* holder = ZVLibraryInvoicing::holderOf(client->parent()))
                holder->removeClients({client});
        }
    if (forMoving || !deleteObjectsOnRemove())
        return;
    for (ZVAbstractClient* client : std::as_const(clients))
        client->deleteObject();
}
