#pragma once

#include "platform/QBKeyValueObserving.h"
#include "window/QBEditViewController.h"

#include <QPointer>

#include <memory>

class QBAccessoryView;
class QBDateField;
class QComboBox;
class ZVImportDataProvider;
class ZVImportDataProviderCustomSettingsController;

// The settings every provider has: the last import date (moved back to download older
// transactions again), the format and the stored configuration of that format (none: a
// new one made at launch), then the kind's own pane found by its class name. Each edit
// is one undo step named after the setting.
class ZVImportDataProviderSettingsController : public QBEditViewController {
    Q_OBJECT
public:
    explicit ZVImportDataProviderSettingsController(ZVImportDataProvider* provider, QObject* parent = nullptr);
    ~ZVImportDataProviderSettingsController() override;

    ZVImportDataProvider* dataProvider() const { return dataProvider_; }
    // Keeps the kind's pane and hands it the provider.
    void setDataProvider(ZVImportDataProvider* provider);
    ZVImportDataProviderCustomSettingsController* customSettingsController() const { return customSettingsController_.get(); }

    QBDateField* lastImportDateField();
    QComboBox* pluginClassButton();
    QComboBox* pluginButton();
    QBAccessoryView* accessoryView();

    // The choices' actions, as the pop-ups call them.
    void choosePluginClass(int index);
    void choosePlugin(int index);

protected:
    void loadView() override;

private:
    void observeProvider();
    void updatePluginClassButton();
    void updatePluginButton();
    void updateLastImportDateField();

    ZVImportDataProvider* dataProvider_ = nullptr;
    std::unique_ptr<ZVImportDataProviderCustomSettingsController> customSettingsController_;
    QPointer<QBDateField> lastImportDateField_;
    QPointer<QComboBox> pluginClassButton_;
    QPointer<QComboBox> pluginButton_;
    QPointer<QBAccessoryView> accessoryView_;
    QBObservation observation_;
    bool updating_ = false;
};
