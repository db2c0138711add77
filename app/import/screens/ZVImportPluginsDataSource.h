#pragma once

#include "library/screens/ZVConfiguredPluginsDataSource.h"

#include <memory>

class QBClass;
class ZVImportPlugin;
class ZVImportPluginSettingsController;

// Every stored import configuration of the document (see ZVConfiguredPluginsDataSource);
// removing rows takes the configurations out of their lists and the document in one step.
class ZVImportPluginsDataSource : public ZVConfiguredPluginsDataSource {
    QB_RUNTIME_CLASS(ZVImportPluginsDataSource)
public:
    static inline const QString Name = QStringLiteral("ImportPlugins");

    ZVImportPluginsDataSource();
    ~ZVImportPluginsDataSource() override;

    void removeObjects(const QList<QBRuntimeObject*>& objects, bool forMoving) override;

    ZVImportPluginSettingsController* settingsController() const;
    void setSettingsController(std::unique_ptr<ZVImportPluginSettingsController> controller);

    // The reader classes a new configuration may have, in the registry's order.
    static QList<const QBClass*> readerClasses();
    // A new configuration of the reader in its list, one undo step, selected; none
    // without a manager.
    ZVImportPlugin* addPluginOfClass(const QBClass& readerClass);

protected:
    QList<QBDatabaseObject*> pluginsLists(ZVLibrary* library) const override;
    std::unique_ptr<QBViewController> makePane(QBDatabaseObject* plugin) const override;
    void paneWillShow(QBViewController* pane) override;
};
