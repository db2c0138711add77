#pragma once

#include <QSet>
#include <QString>

#include "store/QBDatabaseObject.h"

class QLoggingCategory;
class ZVConfiguredPlugin;

// The stored configurations of one plug-in class, which the list owns and
// whose names it keeps unique, with the user's last choice of the class.
// Membership is stored in each configuration's "list" column; the feature's
// list class names the table and the kind of plug-in it holds. The list is
// made once per class on first request; synchronization never creates or
// compares a list.
class ZVConfiguredPluginsList : public QBDatabaseObject {
public:
    ~ZVConfiguredPluginsList() override;

    const QBClass* pluginsClass() const { return pluginsClass_; }
    void setPluginsClass(const QBClass* pluginsClass);
    QString pluginsClassName() const;
    // A registered plug-in class of the list's kind only; another name leaves none (logged).
    void setPluginsClassName(const QString& className);

    const QSet<ZVConfiguredPlugin*>& configuredPlugins() const { return plugins_; }
    void setConfiguredPlugins(const QSet<ZVConfiguredPlugin*>& plugins);
    // Each registers its inverse; the configurations' list follows.
    void addConfiguredPlugins(const QSet<ZVConfiguredPlugin*>& plugins);
    void removeConfiguredPlugins(const QSet<ZVConfiguredPlugin*>& plugins);
    // The first configuration bearing the name.
    ZVConfiguredPlugin* configuredPlugin(const QString& name) const;

    QString lastSelectedPluginDefaultsKey() const;
    ZVConfiguredPlugin* lastSelectedConfiguredPlugin() const;
    // None removes the stored choice.
    void setLastSelectedPlugin(const ZVConfiguredPlugin* plugin);

    // Every configuration is written again with the new ID.
    void setID(const QString& ID) override;
    bool shouldCreateIfMissing() const override { return false; }
    bool shouldSynchronizeProperties() const override { return false; }

protected:
    // The user-defaults key of the last choice, filled with the class name.
    explicit ZVConfiguredPluginsList(QString lastPluginDefaultsKeyFormat);

    // The class the list's plug-ins derive from: the registry's type and the table of their rows.
    virtual const QBClass& pluginsType() const = 0;
    virtual const QLoggingCategory& logCategory() const = 0;
    // Before the class changes (not while loading); nothing in the base.
    virtual void pluginsClassWillChange(const QBClass* old) { Q_UNUSED(old); }

    // Loads the configurations whose "list" column names this list.
    void readColumns(QBDatabaseResultSet& row) override;
    void takeValuesFrom(const QBDatabaseObject& source) override;
    void deleteOwnedObjects(bool recordTombstone) override;

private:
    QString lastPluginDefaultsKeyFormat_;
    const QBClass* pluginsClass_ = nullptr;
    QSet<ZVConfiguredPlugin*> plugins_;
};
