/*
 * Gives writer-specific panes a binder that already points at the plugin, plus a helper that
 * builds a form of bound text fields. The plugin is kept in the binder alone, so plugin() and
 * setPlugin() go through it and the controls follow a swap without being rebuilt.
 */
#include "export/screens/ZVExportPluginCustomSettingsController.h"

#include "export/ZVExportPlugin.h"
#include "export/screens/ZVExportPaneBinder.h"
#include "platform/QBLocalizedString.h"

#include <QFormLayout>
#include <QLineEdit>

ZVExportPluginCustomSettingsController::ZVExportPluginCustomSettingsController(ZVExportPlugin* plugin, QObject* parent)
    : QBEditViewController(parent)
    , binder_(new ZVExportPaneBinder(this))
{
    binder_->setObject(plugin);
}

ZVExportPluginCustomSettingsController::~ZVExportPluginCustomSettingsController() = default;

ZVExportPlugin* ZVExportPluginCustomSettingsController::plugin() const
{
    // The cast relies on the binder being given plugins and no other stored object, as the
    // constructor and setPlugin do.
    return static_cast<ZVExportPlugin*>(binder_->object());
}

void ZVExportPluginCustomSettingsController::setPlugin(ZVExportPlugin* plugin)
{
    binder_->setObject(plugin);
}

QWidget* ZVExportPluginCustomSettingsController::makeTextForm(const QString& labelPrefix,
                                                               const QList<TextProperty>& properties)
{
    // The widget has no parent yet; the caller has to place it or set it as its view.
    auto* root = new QWidget;
    auto* form = new QFormLayout(root);
    form->setContentsMargins(0, 0, 0, 0);
    for (const TextProperty& property : properties) {
        auto* edit = new QLineEdit(root);
        edit->setObjectName(property.name);
        // A prefix "A" and a property named "b" look up the key "A.b". The result serves both as
        // the row label and as the name of the undo step.
        const QString label = QBLocalizedString(labelPrefix + QLatin1Char('.') + property.name, QStringLiteral("Synchronization"));
        form->addRow(label, edit);
        binder()->bindText(
            edit, property.key, label,
            [read = property.read](QBRuntimeObject* object) {
                // An object of another type reads as an invalid value, and the writer below
                // ignores it.
                const auto* plugin = dynamic_cast<const ZVExportPlugin*>(object);
                return plugin ? QVariant(read(plugin)) : QVariant();
            },
            [write = property.write](QBRuntimeObject* object, const QVariant& value) {
                if (auto* plugin = dynamic_cast<ZVExportPlugin*>(object))
                    write(plugin, value.toString());
            });
    }
    return root;
}

// Finds a field by the object name makeTextForm gave it. Before the view is loaded the result is
// null, so a lookup does not force loading.
QLineEdit* ZVExportPluginCustomSettingsController::field(const QString& name) const
{
    return isViewLoaded() ? const_cast<ZVExportPluginCustomSettingsController*>(this)->view()->findChild<QLineEdit*>(name)
                          : nullptr;
}
