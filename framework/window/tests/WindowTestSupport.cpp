/*
 * Builds the rows and the data source that the window tests work on. The class definition binds
 * key names to ListItem's accessors and mutators, and the mutators change their container first
 * and then announce the key. The fixture makes a root item and hangs further items under it, and
 * the namesOf functions turn nodes or objects into names that a test can compare.
 */
#include "WindowTestSupport.h"

#include "platform/QBClass.h"
#include "store/QBStoredClassBuilder.h"

// Only name and rank are fields with a column and an archive name; the rest are plain properties.
// The list and the set name their mutators here, while "misc" has just a getter.
QB_DEFINE_STORED_CLASS(ListItem, QBDatabaseObject, [](QBStoredClassBuilder<ListItem>& c) {
    c.table("ListItem");
    c.flags(QBStoredClassFlag::Archivable);
    c.field({"name", QBColumnEncoding::String}, &ListItem::name, &ListItem::setName).archivedAs("name");
    c.field({"rank", QBColumnEncoding::Int}, &ListItem::rank, &ListItem::setRank).archivedAs("rank");
    c.property("leaf", &ListItem::isLeaf, &ListItem::setLeaf);
    c.list("items", &ListItem::items).insert(&ListItem::insertItem).removeAt(&ListItem::removeItemAt);
    c.property("tags", &ListItem::tags).add(&ListItem::addTag).remove(&ListItem::removeTag);
    c.property("info", &ListItem::info, &ListItem::setInfo);
    c.property("misc", &ListItem::misc);
    c.creatable();
})

ListItem* ListItem::make(QBDatabaseManager* manager, const QString& name, int rank)
{
    auto* item = QBDatabaseObject::create<ListItem>(manager);
    // Written directly to the members, so a new item announces no change of name or rank.
    item->name_ = name;
    item->rank_ = rank;
    return item;
}

void ListItem::insertItem(ListItem* item, qsizetype index)
{
    ++insertCalls;
    items_.insert(index, item);
    // Sent after the insertion, so whoever reacts already sees the new list; the index is the
    // item's place in it.
    didChangeValueForKey(u"items", QBKeyValueChange::insertion({index}));
}

void ListItem::removeItemAt(qsizetype index)
{
    ++removeCalls;
    items_.removeAt(index);
    // The index is the place the item had before the removal.
    didChangeValueForKey(u"items", QBKeyValueChange::removal({index}));
}

void ListItem::addTag(ListItem* tag)
{
    tags_.insert(tag);
    // A set has no positions, so no index goes along. Adding a tag that is already present leaves
    // the set as it was but still notifies.
    didChangeValueForKey(u"tags");
}

void ListItem::removeTag(ListItem* tag)
{
    // Shares its counter with removeItemAt, so a test that uses both sees the sum.
    ++removeCalls;
    tags_.remove(tag);
    didChangeValueForKey(u"tags");
}

QStringList namesOf(const QList<QBTreeNode*>& nodes)
{
    QStringList names;
    for (QBTreeNode* node : nodes)
        names << static_cast<ListItem*>(node->representedObject())->name();
    return names;
}

QStringList namesOf(const QList<QBRuntimeObject*>& objects)
{
    QStringList names;
    for (QBRuntimeObject* object : objects)
        names << static_cast<ListItem*>(object)->name();
    return names;
}

QString RecordingController::nameOf(void* item)
{
    auto* node = static_cast<QBTreeNode*>(item);
    // A null item stands for the top level; anything else must be a node that represents a
    // ListItem, since the casts are unchecked.
    return node ? static_cast<ListItem*>(node->representedObject())->name() : QStringLiteral("root");
}

ListFixture::ListFixture()
    : manager(std::make_unique<QBDatabaseManager>())
{
    root = ListItem::make(manager.get(), QStringLiteral("root"));
}

ListFixture::~ListFixture() = default;

std::unique_ptr<QBTreeNodesDataSource> ListFixture::makeDataSource(const QString& name, const QString& observedKeyPath)
{
    auto dataSource = std::make_unique<QBTreeNodesDataSource>(name);
    auto observer = std::make_unique<QBObserver>(observedKeyPath, QStringLiteral("items"), QStringLiteral("leaf"));
    observer->setUpdateKeyPaths({QStringLiteral("rank"), QStringLiteral("name")});
    dataSource->setObserver(std::move(observer));
    dataSource->setDatabaseManager(manager.get());
    dataSource->setObjectsClass(&ListItem::staticClass());
    // Comes last, when the key paths, the manager and the objects class are already in place for
    // reading root's items.
    dataSource->observer()->setObservedObject(root);
    return dataSource;
}

ListItem* ListFixture::add(const QString& name, ListItem* parent, int rank)
{
    ListItem* item = ListItem::make(manager.get(), name, rank);
    (parent ? parent : root)->append(item);
    return item;
}
