/*
 * Keeps one factory per sidebar section and calls it for a new tree at each request.
 */
#include "ZVSidebarTrees.h"

#include "window/QBTreeNodesDataSource.h"

#include <QHash>

namespace {

QHash<QString, ZVSidebarTrees::Factory>& factories()
{
    // Created on first use, so static initialisers elsewhere can register in whatever order they
    // run.
    static QHash<QString, ZVSidebarTrees::Factory> registered;
    return registered;
}

} // namespace

int ZVSidebarTrees::registerTree(const QString& section, Factory factory)
{
    factories().insert(section, std::move(factory));
    return int(factories().size());
}

ZVSidebarTree ZVSidebarTrees::make(const QString& section)
{
    const auto it = factories().constFind(section);
    return it == factories().constEnd() ? ZVSidebarTree{} : it.value()();
}
