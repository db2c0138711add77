/*
 * Feeds the categories list from the library of the current database manager and runs its menu
 * commands. Setting the manager points the observer at that manager's library; the commands then
 * act on the selection or on the library itself. A command arrives as an action string:
 * validateMenuItem tells whether it is enabled and performAction runs it.
 */
#include "ZVCategoriesDataSource.h"

#include "accounts/ZVCategory.h"
#include "library/ZVLibrary.h"

#include <QImage>

QB_DEFINE_RUNTIME_CLASS(ZVCategoriesDataSource, QBTreeNodesDataSource, [](QBClassBuilder<ZVCategoriesDataSource>& c) {
    c.property("canMerge", &ZVCategoriesDataSource::canMerge).dependsOn({"selectedNodes"});
})

ZVCategoriesDataSource::ZVCategoriesDataSource() : QBTreeNodesDataSource(QStringLiteral("Categories"))
{
    setObjectsClass(&ZVCategory::staticClass());
    setCanSelectMultipleNodes(true);
    setCanEdit(true);
    setDeleteObjectsOnRemove(true);
    setCanBeOrdered(true);
    setObserver(std::make_unique<QBObserver>(QStringLiteral("categories"), QStringLiteral("categories"), QString()));
}

ZVCategoriesDataSource::~ZVCategoriesDataSource() = default;

void ZVCategoriesDataSource::setDatabaseManager(QBDatabaseManager* manager)
{
    QBTreeNodesDataSource::setDatabaseManager(manager);
    observer()->setObservedObject(ZVLibrary::libraryOf(manager));
}

void ZVCategoriesDataSource::clearIcon()
{
    for (QBRuntimeObject* object : selectedObjects())
        if (auto* category = dynamic_cast<ZVCategory*>(object))
            category->setIcon(QImage());
}

void ZVCategoriesDataSource::merge()
{
    if (!canMerge())
        return;
    QList<ZVCategory*> categories;
    for (QBRuntimeObject* object : selectedObjects())
        if (auto* category = dynamic_cast<ZVCategory*>(object))
            categories.append(category);
    // canMerge counts selected nodes, while this counts the objects that really are categories, so
    // two are still needed here. With A, B and C selected, A is taken out and absorbs B and C.
    if (categories.size() < 2)
        return;
    ZVCategory* first = categories.takeFirst();
    first->mergeWithCategories(categories);
}

void ZVCategoriesDataSource::sortAlphabetically()
{
    if (ZVLibrary* library = ZVLibrary::libraryOf(databaseManager()))
        library->sortCategoriesAlphabetically();
}

// These three strings must match the ones performAction tests, which ignores any other.
bool ZVCategoriesDataSource::respondsToAction(const QString& action) const
{
    return action == u"clearIcon:" || action == u"merge:" || action == u"sortAlphabetically:";
}

void ZVCategoriesDataSource::performAction(const QString& action)
{
    if (action == u"clearIcon:")
        clearIcon();
    else if (action == u"merge:")
        merge();
    else if (action == u"sortAlphabetically:")
        sortAlphabetically();
}

bool ZVCategoriesDataSource::validateMenuItem(const QString& action) const
{
    // Merging needs two selected nodes and clearing icons one; sorting needs only a database
    // manager, as it works on the whole library.
    if (action == u"merge:")
        return canMerge();
    if (action == u"clearIcon:")
        return !selectedNodes().isEmpty();
    if (action == u"sortAlphabetically:")
        return databaseManager() != nullptr;
    return QBTreeNodesDataSource::validateMenuItem(action);
}
