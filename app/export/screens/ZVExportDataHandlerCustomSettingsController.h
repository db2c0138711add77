#pragma once

#include "window/QBEditViewController.h"

class ZVExportDataHandler;
class ZVExportPaneBinder;

// The base of a data handler class's own pane (its destination), shown inside
// the handler's settings pane. Subclasses bind their controls through binder().
class ZVExportDataHandlerCustomSettingsController : public QBEditViewController {
    Q_OBJECT
public:
    explicit ZVExportDataHandlerCustomSettingsController(ZVExportDataHandler* handler, QObject* parent = nullptr);
    ~ZVExportDataHandlerCustomSettingsController() override;

    ZVExportDataHandler* dataHandler() const;
    virtual void setDataHandler(ZVExportDataHandler* handler);

protected:
    ZVExportPaneBinder* binder() const { return binder_; }

private:
    ZVExportPaneBinder* binder_;
};
