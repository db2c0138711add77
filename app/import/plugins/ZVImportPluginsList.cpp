/*
 * Puts typed access for import plug-ins over the base class's list of generic configured plug-ins.
 * Sets are widened to the base element type on the way in and cast back on the way out, while the
 * base class does the storing and searching. The unchecked downcasts hold only as long as nothing
 * but import plug-ins enters the list.
 */
#include "import/plugins/ZVImportPluginsList.h"

#include "import/plugins/ZVImportLogging.h"
#include "import/plugins/ZVImportPlugin.h"
#include "store/QBStoredClassBuilder.h"

using L = ZVImportPluginsList;

namespace {

// QSet does not convert between element types, even related ones, so the set is rebuilt; the
// pointers are copied, the plug-ins are not.
QSet<ZVConfiguredPlugin*> configured(const QSet<ZVImportPlugin*>& plugins)
{
    return QSet<ZVConfiguredPlugin*>(plugins.cbegin(), plugins.cend());
}

} // namespace

// The superclass stays QBDatabaseObject (see ZVConfiguredPlugin).
QB_DEFINE_STORED_CLASS(ZVImportPluginsList, QBDatabaseObject, [](QBStoredClassBuilder<ZVImportPluginsList>& c) {
    c.table(QStringLiteral("ZVImportPluginsList"));
    c.flags(QBStoredClassFlag::Stored);
    c.field({QStringLiteral("pluginsClass"), QBColumnEncoding::Class}, &L::pluginsClassName, &L::setPluginsClassName);
    c.set(QStringLiteral("plugins"), &L::plugins);
    c.creatable();
})

ZVImportPluginsList::ZVImportPluginsList() : ZVConfiguredPluginsList(LastImportPluginDefaultsKeyFormat) {}
ZVImportPluginsList::~ZVImportPluginsList() = default;

const QBClass& ZVImportPluginsList::pluginsType() const
{
    return ZVImportPlugin::staticClass();
}

const QLoggingCategory& ZVImportPluginsList::logCategory() const
{
    return lcZVImport();
}

QSet<ZVImportPlugin*> ZVImportPluginsList::plugins() const
{
    QSet<ZVImportPlugin*> plugins;
    plugins.reserve(configuredPlugins().size());
    // Builds a new set on each call, so changing the result leaves the list as it is.
    for (ZVConfiguredPlugin* plugin : configuredPlugins())
        plugins.insert(static_cast<ZVImportPlugin*>(plugin));
    return plugins;
}

void ZVImportPluginsList::setPlugins(const QSet<ZVImportPlugin*>& plugins)
{
    setConfiguredPlugins(configured(plugins));
}

void ZVImportPluginsList::addPlugins(const QSet<ZVImportPlugin*>& plugins)
{
    addConfiguredPlugins(configured(plugins));
}

void ZVImportPluginsList::removePlugins(const QSet<ZVImportPlugin*>& plugins)
{
    removeConfiguredPlugins(configured(plugins));
}

ZVImportPlugin* ZVImportPluginsList::plugin(const QString& name) const
{
    // A null result of the search stays null through the cast.
    return static_cast<ZVImportPlugin*>(configuredPlugin(name));
}

ZVImportPlugin* ZVImportPluginsList::lastSelectedPlugin() const
{
    return static_cast<ZVImportPlugin*>(lastSelectedConfiguredPlugin());
}
