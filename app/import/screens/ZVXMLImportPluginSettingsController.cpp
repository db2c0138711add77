/*
 * Builds the settings form of the XML import plug-in: the path fields are added first, then
 * observe is called on the finished form.
 */
#include "import/screens/ZVXMLImportPluginSettingsController.h"

#include "import/readers/ZVXMLImportPlugin.h"

ZVXMLImportPluginSettingsController::ZVXMLImportPluginSettingsController(ZVImportPlugin* plugin)
    : ZVImportPluginCustomSettingsController(plugin)
{
}

ZVXMLImportPluginSettingsController::~ZVXMLImportPluginSettingsController() = default;

void ZVXMLImportPluginSettingsController::loadView()
{
    addPathFields<ZVXMLImportPlugin>(beginForm());
    observe();
}
