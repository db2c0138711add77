#pragma once

#include "window/QBEditViewController.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include "window/QBAccessoryView.h"

#include <QPointer>

#include <memory>


class ZVExportPaneBinder;
class ZVExportPlugin;
class ZVExportPluginCustomSettingsController;

// The common settings pane of one export configuration: encoding, date
// format, decimal and grouping separators and the box that skips the settings
// page before an export, with the writer's own pane below them (found by the
// name "ZV<class less its prefix>SettingsController"). Every control goes
// through the configuration's undoable setters and follows its changes.
class ZVExportPluginSettingsController : public QBEditViewController {
    Q_OBJECT
public:
    explicit ZVExportPluginSettingsController(ZVExportPlugin* plugin, QObject* parent = nullptr);
    ~ZVExportPluginSettingsController() override;

    ZVExportPlugin* plugin() const;
    // Re-points every control; the writer's pane stays.
    void setPlugin(ZVExportPlugin* plugin);
    ZVExportPluginCustomSettingsController* customSettingsController() const { return customSettingsController_.get(); }
    // The writer pane's class name for a configuration class name.
    static QString customSettingsClassName(const QString& pluginClassName);
    // The writer's pane of that name, none when the writer has none.
    static std::unique_ptr<ZVExportPluginCustomSettingsController> makeCustomSettingsController(const QString& className,
                                                                                                ZVExportPlugin* plugin);

    QComboBox* encodingButton() const { return encodingButton_; }
    QLineEdit* dateFormatField() const { return dateFormatField_; }
    QComboBox* decimalSeparatorButton() const { return decimalSeparatorButton_; }
    QComboBox* groupingSeparatorButton() const { return groupingSeparatorButton_; }
    QCheckBox* skipSettingsButton() const { return skipSettingsButton_; }
    QBAccessoryView* accessoryView() const { return accessoryView_; }

    void setDatabaseManager(QBDatabaseManager* manager) override;

protected:
    void loadView() override;

private:
    void fillEncodings();

    ZVExportPaneBinder* binder_;
    std::unique_ptr<ZVExportPluginCustomSettingsController> customSettingsController_;
    QPointer<QComboBox> encodingButton_;
    QPointer<QLineEdit> dateFormatField_;
    QPointer<QComboBox> decimalSeparatorButton_;
    QPointer<QComboBox> groupingSeparatorButton_;
    QPointer<QCheckBox> skipSettingsButton_;
    QPointer<QBAccessoryView> accessoryView_;
};
