#pragma once

#include <QList>
#include <QString>

#include "store/QBDatabaseObject.h"

class QLoggingCategory;
class ZVConfiguredPlugin;
class ZVConfiguredPluginsList;

// What every stored runner of a plug-in configuration has, whichever feature
// it serves (the import's data providers, the export's data handlers): a
// name, the plug-in class it runs and the one configuration of that class it
// uses, and, while it runs, a status and an HTML log of localized lines. The
// run state is never stored, copied or compared; each step of a run acts only
// at its own entry status. The feature's class declares the stored fields of
// its table, with the same keys for the setters declared here.
//
// As with ZVConfiguredPlugin, the features' stored-class descriptors keep
// QBDatabaseObject as their superclass; staticClass() here is only the table
// in which setStoredValue finds the keys of this class's setters.
class ZVConfiguredRunner : public QBDatabaseObject {
public:
    static const QBClass& staticClass();
    ~ZVConfiguredRunner() override;

    int status() const { return status_; }
    void setStatus(int status) { setAndNotify(status_, status, u"status"); }

    const QString& name() const { return name_; }
    // Empty: the kind's new-runner text, made unique where the kind asks it.
    void setName(const QString& name);
    const QBClass* pluginClass() const { return pluginClass_; }
    // None: the first class the runner may use. Never touches the configuration.
    void setPluginClass(const QBClass* pluginClass);
    QString pluginClassName() const;
    // Only a class the runner may use; another name leaves none (logged).
    void setPluginClassName(const QString& className);

    // "%@ - %@" of the runner's and the format's descriptions.
    QString type() const;

    QString synchronizationDescription() const override;

protected:
    // The localization keys of a new runner's name and of the synchronization description.
    ZVConfiguredRunner(QString newNameKey, QString synchronizationKey);

    ZVConfiguredPlugin* configuredPlugin() const { return plugin_; }
    // Moves the runner between the configurations' runners; a configuration brings its class.
    void setConfiguredPlugin(ZVConfiguredPlugin* plugin);
    // The configurations of the list of the plug-in class, by name.
    QList<ZVConfiguredPlugin*> availableConfiguredPlugins() const;
    // A new configuration of the plug-in class, in no list, made the runner's.
    void createConfiguredPlugin();

    // The kind's answers.
    virtual QString runnerDescription() const = 0;
    virtual QList<const QBClass*> pluginClassChoices() const = 0;
    // The list of the plug-in class in the runner's document; none without one.
    virtual ZVConfiguredPluginsList* pluginsList() const = 0;
    virtual const QLoggingCategory& logCategory() const = 0;
    // The name made unique among the kind's runners; as given in the base.
    virtual QString uniqueName(const QString& name) const { return name; }

    // The log: "<br>" first unless the log is empty, then the localized text and "<br>".
    void appendLogBlock(const QString& key);
    // Appends an HTML text and "<br>".
    void appendLogLine(const QString& text);
    // Where the kind keeps its log.
    virtual bool isLogEmpty() const = 0;
    virtual void appendToLog(const QString& html) = 0;

    bool storesRawValues() const;
    void readColumns(QBDatabaseResultSet& row) override;
    void deleteOwnedObjects(bool recordTombstone) override;
    // The new-runner name and the first class the runner may use.
    void awakeFromCreation() override;

private:
    QString newNameKey_;
    QString synchronizationKey_;
    int status_ = 0;
    QString name_;
    const QBClass* pluginClass_ = nullptr;
    ZVConfiguredPlugin* plugin_ = nullptr;
};
