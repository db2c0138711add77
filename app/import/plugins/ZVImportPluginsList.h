#pragma once

#include <QSet>
#include <QString>

#include "library/ZVConfiguredPluginsList.h"

class ZVImportPlugin;

// The stored configurations of one import plug-in class (see ZVConfiguredPluginsList).
// Table "ZVImportPluginsList" ("pluginsClass"); the class is
// set once, without undo.
class ZVImportPluginsList : public ZVConfiguredPluginsList {
    QB_RUNTIME_CLASS(ZVImportPluginsList)
public:
    // Filled with the class name of the list's plug-ins.
    static inline const QString LastImportPluginDefaultsKeyFormat = QStringLiteral("ZVLastImportPlugin %1");

    ZVImportPluginsList();
    ~ZVImportPluginsList() override;

    QSet<ZVImportPlugin*> plugins() const;
    void setPlugins(const QSet<ZVImportPlugin*>& plugins);
    void addPlugins(const QSet<ZVImportPlugin*>& plugins);
    void removePlugins(const QSet<ZVImportPlugin*>& plugins);
    ZVImportPlugin* plugin(const QString& name) const;
    ZVImportPlugin* lastSelectedPlugin() const;

protected:
    const QBClass& pluginsType() const override;
    const QLoggingCategory& logCategory() const override;
};
