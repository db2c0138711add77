#pragma once

#include <QSet>
#include <QString>

#include "store/QBDatabaseObject.h"

class ZVExportPlugin;

// The stored configurations of one writer class, which it owns and
// whose names it keeps unique, with the user's last choice of the class.
// Table "ZVExportPluginsList" ("pluginsClass"); membership is stored in each
// configuration's "list" column. The library makes one list per class on
// first request; synchronization never creates or compares a list.
class ZVExportPluginsList : public QBDatabaseObject {
    QB_RUNTIME_CLASS(ZVExportPluginsList)
public:
    // Filled with the class name of the list's plug-ins.
    static inline const QString LastExportPluginDefaultsKeyFormat = QStringLiteral("ZVLastExportPlugin %1");

    ZVExportPluginsList();
    ~ZVExportPluginsList() override;

    const QBClass* pluginsClass() const { return pluginsClass_; }
    // With undo (the library makes its lists with registration off).
    void setPluginsClass(const QBClass* pluginsClass);
    QString pluginsClassName() const;
    // A registered writer class only; another name leaves none (logged).
    void setPluginsClassName(const QString& className);

    const QSet<ZVExportPlugin*>& plugins() const { return plugins_; }
    void setPlugins(const QSet<ZVExportPlugin*>& plugins);
    // Each registers its inverse; the configurations' list follows.
    void addPlugins(const QSet<ZVExportPlugin*>& plugins);
    void removePlugins(const QSet<ZVExportPlugin*>& plugins);
    // The first configuration bearing the name.
    ZVExportPlugin* plugin(const QString& name) const;

    QString lastSelectedPluginDefaultsKey() const;
    ZVExportPlugin* lastSelectedPlugin() const;
    // None removes the stored choice.
    void setLastSelectedPlugin(const ZVExportPlugin* plugin);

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
    QSet<ZVExportPlugin*> plugins_;
};
