#pragma once

#include <QString>
#include <QVariantMap>

#include <functional>
#include <memory>

class QBDatabaseManager;
class QBTreeNodesDataSource;
class QObject;
class QPagedPaintDevice;
class QWidget;

// A feature's tree in the sidebar and the screen shown while it is selected,
// made by the feature (the shell never names the feature's classes). Unset
// members mean "none".
struct ZVSidebarTree {
    std::unique_ptr<QBTreeNodesDataSource> dataSource;
    std::function<QObject*()> target;
    std::function<QWidget*()> view;
    std::function<void(QBDatabaseManager*)> setDatabaseManager;
    std::function<QVariantMap()> encodeState;
    std::function<void(const QVariantMap&)> restoreState;
    std::function<bool(QPagedPaintDevice*)> print;
    QString stateKey;
};

// The trees the features register per sidebar section, from a static
// initialiser in their own screens. Main thread only after start-up.
class ZVSidebarTrees {
public:
    using Factory = std::function<ZVSidebarTree()>;
    // Returns a token for the static initialiser; a later one for the same section replaces it.
    static int registerTree(const QString& section, Factory factory);
    // A new tree for the section; no data source when none is registered.
    static ZVSidebarTree make(const QString& section);
};
