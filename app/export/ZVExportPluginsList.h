#pragma once

#include <QSet>
#include <QString>

#include "library/ZVConfiguredPluginsList.h"

class ZVExportPlugin;

// The stored configurations of one writer class (see ZVConfiguredPluginsList).
// Table "ZVExportPluginsList" ("pluginsClass"); a change of
// the class can be undone (the library makes its lists with registration off).
class ZVExportPluginsList : public ZVConfiguredPluginsList {
    QB_RUNTIME_CLASS(ZVExportPluginsList)
public:
    // Filled with the class name of the list's plug-ins.
    static inline const QString LastExportPluginDefaultsKeyFormat = QStringLiteral("ZVLastExportPlugin %1");

    ZVExportPluginsList();
    ~ZVExportPluginsList() override;

    QSet<ZVExportPlugin*> plugins() const;
    void setPlugins(const QSet<ZVExportPlugin*>& plugins);
    void addPlugins(const QSet<ZVExportPlugin*>& plugins);
    void removePlugins(const QSet<ZVExportPlugin*>& plugins);
    ZVExportPlugin* plugin(const QString& name) const;
    ZVExportPlugin* lastSelectedPlugin() const;

protected:
    const QBClass& pluginsType() const override;
    const QLoggingCategory& logCategory() const override;
    void pluginsClassWillChange(const QBClass* old) override;
};
