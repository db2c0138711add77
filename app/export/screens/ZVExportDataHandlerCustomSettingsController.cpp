/*
 * Keeps the handler a destination pane edits inside the binder, with no second copy here, so
 * dataHandler() and the bound controls always refer to the same object.
 */
#include "export/screens/ZVExportDataHandlerCustomSettingsController.h"

#include "export/ZVExportDataHandler.h"
#include "export/screens/ZVExportPaneBinder.h"

ZVExportDataHandlerCustomSettingsController::ZVExportDataHandlerCustomSettingsController(ZVExportDataHandler* handler,
                                                                                         QObject* parent)
    : QBEditViewController(parent)
    , binder_(new ZVExportPaneBinder(this))
{
    binder_->setObject(handler);
    setDatabaseManager(handler ? handler->databaseManager() : nullptr);
}

ZVExportDataHandlerCustomSettingsController::~ZVExportDataHandlerCustomSettingsController() = default;

ZVExportDataHandler* ZVExportDataHandlerCustomSettingsController::dataHandler() const
{
    // The cast relies on the binder being given nothing but data handlers, as the constructor and
    // setDataHandler do.
    return static_cast<ZVExportDataHandler*>(binder_->object());
}

void ZVExportDataHandlerCustomSettingsController::setDataHandler(ZVExportDataHandler* handler)
{
    binder_->setObject(handler);
}
