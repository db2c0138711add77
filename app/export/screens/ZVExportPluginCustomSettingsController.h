#pragma once

#include "window/QBEditViewController.h"

#include "platform/QBWeakPointer.h"

#include <QString>
#include <QStringList>

#include <functional>

class QFormLayout;
class QLineEdit;

class ZVExportPaneBinder;
class ZVExportPlugin;

// The base of a writer's own settings pane, shown inside the common settings
// pane of its configuration. Subclasses build their controls in loadView and
// bind them through binder(); re-pointing the binder re-points them all.
class ZVExportPluginCustomSettingsController : public QBEditViewController {
    Q_OBJECT
public:
    explicit ZVExportPluginCustomSettingsController(ZVExportPlugin* plugin, QObject* parent = nullptr);
    ~ZVExportPluginCustomSettingsController() override;

    ZVExportPlugin* plugin() const;
    virtual void setPlugin(ZVExportPlugin* plugin);

protected:
    ZVExportPaneBinder* binder() const { return binder_; }
    // A form of text fields, one per stored text property of the writer: the
    // property's key names the field, its label comes from the key's
    // synchronization label ("<labelPrefix>.<name>").
    struct TextProperty {
        QString key;
        QString name;
        std::function<QString(const ZVExportPlugin*)> read;
        std::function<void(ZVExportPlugin*, const QString&)> write;
    };
    QWidget* makeTextForm(const QString& labelPrefix, const QList<TextProperty>& properties);
    QLineEdit* field(const QString& name) const;

private:
    ZVExportPaneBinder* binder_;
};
