#pragma once

#include "library/screens/ZVConfiguredPluginsDataSource.h"

#include <memory>

class QBClass;
class ZVExportPlugin;
class ZVExportPluginSettingsController;

// Every export configuration of the document (see ZVConfiguredPluginsDataSource);
// removing a row deletes its configuration.
class ZVExportPluginsDataSource : public ZVConfiguredPluginsDataSource {
    QB_RUNTIME_CLASS(ZVExportPluginsDataSource)
public:
    static inline const QString Name = QStringLiteral("ExportPlugins");

    ZVExportPluginsDataSource();
    ~ZVExportPluginsDataSource() override;

    ZVExportPluginSettingsController* settingsController() const;
    void setSettingsController(std::unique_ptr<ZVExportPluginSettingsController> controller);

    // The writer classes a new configuration may have, in the registry's order.
    static QList<const QBClass*> writerClasses();
    // A new configuration of the writer in its list, one undo step, selected;
    // none without a manager.
    ZVExportPlugin* addPluginOfClass(const QBClass& writerClass);

protected:
    QList<QBDatabaseObject*> pluginsLists(ZVLibrary* library) const override;
    std::unique_ptr<QBViewController> makePane(QBDatabaseObject* plugin) const override;
};
