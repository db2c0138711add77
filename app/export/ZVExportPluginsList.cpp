/*
 * Gives the generic ZVConfiguredPluginsList a face typed for ZVExportPlugin. Sets going in are
 * converted to the base element type and passed down; plug-ins coming out are cast back to the
 * subclass. The configurations themselves stay in the base class, which reads the expected class
 * from pluginsType().
 */
#include "export/ZVExportPluginsList.h"

#include "export/ZVExportLogging.h"
#include "export/ZVExportPlugin.h"
#include "store/QBStoredClassBuilder.h"

using L = ZVExportPluginsList;

namespace {

QSet<ZVConfiguredPlugin*> configured(const QSet<ZVExportPlugin*>& plugins)
{
    // A set of subclass pointers is not a set of base pointers in C++, so the pointers are copied
    // into a new set; the plug-ins stay the same objects.
    return QSet<ZVConfiguredPlugin*>(plugins.cbegin(), plugins.cend());
}

} // namespace

// The superclass stays QBDatabaseObject (see ZVConfiguredPlugin).
QB_DEFINE_STORED_CLASS(ZVExportPluginsList, QBDatabaseObject, [](QBStoredClassBuilder<ZVExportPluginsList>& c) {
    c.table(QStringLiteral("ZVExportPluginsList"));
    c.flags(QBStoredClassFlag::Stored);
    c.field({QStringLiteral("pluginsClass"), QBColumnEncoding::Class}, &L::pluginsClassName, &L::setPluginsClassName);
    c.set(QStringLiteral("plugins"), &L::plugins);
    c.creatable();
})

ZVExportPluginsList::ZVExportPluginsList() : ZVConfiguredPluginsList(LastExportPluginDefaultsKeyFormat) {}
ZVExportPluginsList::~ZVExportPluginsList() = default;

const QBClass& ZVExportPluginsList::pluginsType() const
{
    return ZVExportPlugin::staticClass();
}

const QLoggingCategory& ZVExportPluginsList::logCategory() const
{
    return lcZVExport();
}

void ZVExportPluginsList::pluginsClassWillChange(const QBClass* old)
{
    // The old class is captured by value as a pointer, so undoing hands exactly that class back to
    // setPluginsClass().
    registerUndo([this, old] { setPluginsClass(old); });
}

QSet<ZVExportPlugin*> ZVExportPluginsList::plugins() const
{
    QSet<ZVExportPlugin*> plugins;
    plugins.reserve(configuredPlugins().size());
    // The cast is unchecked and relies on the list holding only ZVExportPlugin objects, as the
    // typed setters here accept.
    for (ZVConfiguredPlugin* plugin : configuredPlugins())
        plugins.insert(static_cast<ZVExportPlugin*>(plugin));
    return plugins;
}

void ZVExportPluginsList::setPlugins(const QSet<ZVExportPlugin*>& plugins)
{
    setConfiguredPlugins(configured(plugins));
}

void ZVExportPluginsList::addPlugins(const QSet<ZVExportPlugin*>& plugins)
{
    addConfiguredPlugins(configured(plugins));
}

void ZVExportPluginsList::removePlugins(const QSet<ZVExportPlugin*>& plugins)
{
    removeConfiguredPlugins(configured(plugins));
}

ZVExportPlugin* ZVExportPluginsList::plugin(const QString& name) const
{
    return static_cast<ZVExportPlugin*>(configuredPlugin(name));
}

ZVExportPlugin* ZVExportPluginsList::lastSelectedPlugin() const
{
    return static_cast<ZVExportPlugin*>(lastSelectedConfiguredPlugin());
}
