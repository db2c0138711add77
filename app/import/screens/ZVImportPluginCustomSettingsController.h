#pragma once

#include "window/QBViewController.h"

#include <QList>
#include <QPair>

class QLineEdit;
class QFormLayout;
class ZVImportPlugin;

// The base of a format's own settings pane, below the common one: it edits
// text properties of the configuration, each field bound both ways through
// the undoable setter, one undo step named after the field's title.
class ZVImportPluginCustomSettingsController : public QBViewController {
    Q_OBJECT
public:
    explicit ZVImportPluginCustomSettingsController(ZVImportPlugin* plugin);
    ~ZVImportPluginCustomSettingsController() override;

    ZVImportPlugin* plugin() const { return plugin_; }
    virtual void setPlugin(ZVImportPlugin* plugin);
    // The field bound to the configuration key, or none.
    QLineEdit* fieldForKey(const QString& key) const;

protected:
    QFormLayout* beginForm();
    QLineEdit* addTextField(QFormLayout* form, const QString& title, const QString& key);
    // Title of the setting, for the undo step.
    void bindField(QLineEdit* field, const QString& title, const QString& key);

private:
    ZVImportPlugin* plugin_;
    QList<QPair<QString, QLineEdit*>> fields_;
};
