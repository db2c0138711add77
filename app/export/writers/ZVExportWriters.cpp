// The writers register for ZVExportPlugin in the order the export panel
// lists them: CSV, OFX, QIF, XML, JSON.
#include "export/ZVExportPlugin.h"
#include "export/writers/ZVCSVExportPlugin.h"
#include "export/writers/ZVJSONExportPlugin.h"
#include "export/writers/ZVOFXExportPlugin.h"
#include "export/writers/ZVQIFExportPlugin.h"
#include "export/writers/ZVXMLExportPlugin.h"
#include "store/QBPluginsManager.h"

namespace {

const bool registered = [] {
    QBPluginsManager& plugins = QBPluginsManager::sharedManager();
    plugins.registerPluginClass(ZVCSVExportPlugin::staticClass(), ZVExportPlugin::staticClass());
    plugins.registerPluginClass(ZVOFXExportPlugin::staticClass(), ZVExportPlugin::staticClass());
    plugins.registerPluginClass(ZVQIFExportPlugin::staticClass(), ZVExportPlugin::staticClass());
    plugins.registerPluginClass(ZVXMLExportPlugin::staticClass(), ZVExportPlugin::staticClass());
    plugins.registerPluginClass(ZVJSONExportPlugin::staticClass(), ZVExportPlugin::staticClass());
    return true;
}();

} // namespace
