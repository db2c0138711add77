#pragma once

#include <QSet>
#include <QString>

#include "store/QBDatabaseObject.h"

class ZVImportPlugin;

// The stored configurations of one import plug-in class, which it owns and
// whose names it keeps unique, with the user's last choice of the class.
// Table "ZVImportPluginsList" ("pluginsClass"); membership is stored in each
// configuration's "list" column. The library makes one list per class on
// first request; synchronization never creates or compares a list.
class ZVImportPluginsList : public QBDatabaseObject {
    QB_RUNTIME_CLASS(ZVImportPluginsList)
public:
    // Filled with the class name of the list's plug-ins.
    static inline const QString LastImportPluginDefaultsKeyFormat = QStringLiteral("ZVLastImportPlugin %1");

    ZVImportPluginsList();
    ~ZVImportPluginsList() override;

    const QBClass* pluginsClass() const { return pluginsClass_; }
    // No undo: the list is made once per class.
    void setPluginsClass(const QBClass* pluginsClass);
    QString pluginsClassName() const;
    // A registered import plug-in class only; another name leaves none (logged).
    void setPluginsClassName(const QString& className);

    const QSet<ZVImportPlugin*>& plugins() const { return plugins_; }
    void setPlugins(const QSet<ZVImportPlugin*>& plugins);
    // Each registers its inverse; the configurations' list follows.
    void addPlugins(const QSet<ZVImportPlugin*>& plugins);
    void removePlugins(const QSet<ZVImportPlugin*>& plugins);
    // The first configuration bearing the name.
    ZVImportPlugin* plugin(const QString& name) const;

    QString lastSelectedPluginDefaultsKey() const;
    ZVImportPlugin* lastSelectedPlugin() const;
    // None removes the stored choice.
    void setLastSelectedPlugin(const ZVImportPlugin* plugin);

    // Every configuration is written again with the new ID.
    void setID(const QString& ID) override;
    bool shouldCreateIfMissing() const override { return false; }
    bool shouldSynchronizeProperties() const override { return false; }

protected:
    void readColumns(QBDatabaseResultSet& row) override;
    void takeValuesFrom(const QBDatabaseObject& source) override;
    void deleteOwnedObjects(bool recordTombstone) override;

private:
    const QBClass* pluginsClass_ = nullptr;
    QSet<ZVImportPlugin*> plugins_;
};
