#pragma once

#include "window/QBEditViewController.h"

#include "platform/QBKeyValueObserving.h"
#include "window/QBAccessoryView.h"

#include <QComboBox>
#include <QPointer>

#include <memory>

class ZVExportDataHandler;
class ZVExportDataHandlerCustomSettingsController;
class ZVExportPaneBinder;

// The settings of one data handler: its writer, its configuration (or a new
// one, "NewConfiguration") and, below, the destination pane of the handler's
// class (found by the name "ZV<class less its prefix>SettingsController").
// Read-only, the two pop-ups only show their choice: atop the export sheet's
// settings page only the destination may still change.
class ZVExportDataHandlerSettingsController : public QBEditViewController {
    Q_OBJECT
public:
    explicit ZVExportDataHandlerSettingsController(ZVExportDataHandler* handler, QObject* parent = nullptr);
    ~ZVExportDataHandlerSettingsController() override;

    ZVExportDataHandler* dataHandler() const;
    void setDataHandler(ZVExportDataHandler* handler);
    ZVExportDataHandlerCustomSettingsController* customSettingsController() const { return customSettingsController_.get(); }
    static std::unique_ptr<ZVExportDataHandlerCustomSettingsController> makeCustomSettingsController(const QString& className,
                                                                                                     ZVExportDataHandler* handler);
    void setReadOnly(bool readOnly);

    QComboBox* pluginClassButton() const { return pluginClassButton_; }
    QComboBox* pluginButton() const { return pluginButton_; }
    QBAccessoryView* accessoryView() const { return accessoryView_; }

protected:
    void loadView() override;

private:
    void fillPlugins();

    ZVExportPaneBinder* binder_;
    std::unique_ptr<ZVExportDataHandlerCustomSettingsController> customSettingsController_;
    QPointer<QComboBox> pluginClassButton_;
    QPointer<QComboBox> pluginButton_;
    QPointer<QBAccessoryView> accessoryView_;
    QBObservation pluginClassObservation_;
    bool readOnly_ = false;
};
