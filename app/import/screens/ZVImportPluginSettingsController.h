#pragma once

#include "window/QBViewController.h"

#include "platform/QBKeyValueObserving.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QList>
#include <QPointer>

#include <functional>
#include <memory>

class QFormLayout;
class QVBoxLayout;
class ZVImportPlugin;
class ZVImportPluginCustomSettingsController;

// The common settings pane of an import configuration: encoding, date format,
// number separators, the session's options and the check box that skips the
// pane next time; below them the pane of the configuration's own format when
// there is one ("ZV%1SettingsController" of the class name without its prefix).
// Every control is bound both ways to the configuration: an edit goes through
// its undoable setter as one step named after the setting, and a change of the
// configuration (an undo, a synchronization) shows at once.
class ZVImportPluginSettingsController : public QBViewController {
    Q_OBJECT
public:
    explicit ZVImportPluginSettingsController(ZVImportPlugin* plugin);
    ~ZVImportPluginSettingsController() override;

    ZVImportPlugin* plugin() const { return plugin_; }
    // Re-points every control; the format's own pane stays the one made first.
    void setPlugin(ZVImportPlugin* plugin);
    ZVImportPluginCustomSettingsController* customSettingsController() const { return custom_.get(); }

    // The own panes by class name; a format registers its maker once.
    using CustomMaker = std::function<std::unique_ptr<ZVImportPluginCustomSettingsController>(ZVImportPlugin*)>;
    static void registerCustomSettingsController(const QString& className, CustomMaker maker);
    static QString customSettingsControllerName(const ZVImportPlugin* plugin);

    QComboBox* encodingButton() const { return encodingButton_; }
    QLineEdit* dateFormatField() const { return dateFormatField_; }
    QComboBox* decimalSeparatorButton() const { return decimalSeparatorButton_; }
    QComboBox* groupingSeparatorButton() const { return groupingSeparatorButton_; }
    QCheckBox* categorizeButton() const { return checks_.value(0); }
    QCheckBox* setClearedStatusByDefaultButton() const { return checks_.value(1); }
    QCheckBox* applyRulesButton() const { return checks_.value(2); }
    QCheckBox* reconcileButton() const { return checks_.value(3); }
    QCheckBox* reconcileUsingNameButton() const { return checks_.value(4); }
    QCheckBox* reconcileUsingDateButton() const { return checks_.value(5); }
    QLineEdit* numberOfDaysField() const { return numberOfDaysField_; }
    QCheckBox* updateDateButton() const { return checks_.value(6); }
    QCheckBox* updateValueDateButton() const { return checks_.value(7); }
    QCheckBox* updateNameButton() const { return checks_.value(8); }
    QCheckBox* updateCommentButton() const { return checks_.value(9); }
    QCheckBox* updateStatusButton() const { return checks_.value(10); }
    QCheckBox* skipSettingsButton() const { return skipSettingsButton_; }

protected:
    void loadView() override;

private:
    QCheckBox* addCheck(QVBoxLayout* layout, const QString& key, const QString& title);
    QComboBox* addConstantButton(QFormLayout* form, const QString& title, const QString& key);
    void bindAll();
    void showConstants();
    void showNumberOfDays();
    void writeNumberOfDays();
    void chooseConstant(QComboBox* button, const QString& key);
    void undoStep(const QString& title, const std::function<void()>& block);

    ZVImportPlugin* plugin_;
    std::unique_ptr<ZVImportPluginCustomSettingsController> custom_;
    QPointer<QComboBox> encodingButton_;
    QPointer<QLineEdit> dateFormatField_;
    QPointer<QComboBox> decimalSeparatorButton_;
    QPointer<QComboBox> groupingSeparatorButton_;
    QPointer<QLineEdit> numberOfDaysField_;
    QPointer<QCheckBox> skipSettingsButton_;
    QList<QCheckBox*> checks_;
    QList<QString> checkKeys_;
    QBObservation observation_;
    bool showing_ = false;
};
