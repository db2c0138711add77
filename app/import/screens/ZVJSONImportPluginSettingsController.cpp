/*
 * Adds the path fields of a JSON configuration to the form the base class begins, then calls
 * observe() once those fields exist.
 */
#include "import/screens/ZVJSONImportPluginSettingsController.h"

#include "import/readers/ZVJSONImportPlugin.h"

ZVJSONImportPluginSettingsController::ZVJSONImportPluginSettingsController(ZVImportPlugin* plugin)
    : ZVImportPluginCustomSettingsController(plugin)
{
}

ZVJSONImportPluginSettingsController::~ZVJSONImportPluginSettingsController() = default;

void ZVJSONImportPluginSettingsController::loadView()
{
    addPathFields<ZVJSONImportPlugin>(beginForm());
    observe();
}
