#include "import/screens/ZVImportPluginCustomSettingsController.h"

#include "foundation/QBObjectExtensions.h"
#include "foundation/QBPropertyBinder.h"
#include "import/plugins/ZVImportPlugin.h"
#include "platform/QBUndoManager.h"
#include "store/QBDatabaseManager.h"

#include <QFormLayout>
#include <QLineEdit>
#include <QWidget>

ZVImportPluginCustomSettingsController::ZVImportPluginCustomSettingsController(ZVImportPlugin* plugin)
    : plugin_(plugin)
{
    setDatabaseManager(plugin ? plugin->databaseManager() : nullptr);
}

ZVImportPluginCustomSettingsController::~ZVImportPluginCustomSettingsController() = default;

void ZVImportPluginCustomSettingsController::setPlugin(ZVImportPlugin* plugin)
{
    if (plugin == plugin_)
        return;
    plugin_ = plugin;
    setDatabaseManager(plugin ? plugin->databaseManager() : nullptr);
    for (const auto& [key, field] : std::as_const(fields_))
        if (QBPropertyBinder* binder = QB::propertyBinder(field, QStringLiteral("text")))
            binder->setObservedObject(plugin);
}

QLineEdit* ZVImportPluginCustomSettingsController::fieldForKey(const QString& key) const
{
    for (const auto& [bound, field] : fields_)
        if (bound == key)
            return field;
    return nullptr;
}

QFormLayout* ZVImportPluginCustomSettingsController::beginForm()
{
    auto* root = new QWidget;
    root->setObjectName(QString::fromLatin1(metaObject()->className()));
    auto* form = new QFormLayout(root);
    form->setContentsMargins(0, 0, 0, 0);
    setView(root);
    return form;
}

QLineEdit* ZVImportPluginCustomSettingsController::addTextField(QFormLayout* form, const QString& title, const QString& key)
{
    auto* field = new QLineEdit(form->parentWidget());
    field->setObjectName(key + QStringLiteral("Field"));
    form->addRow(title + QStringLiteral(" :"), field);
    bindField(field, title, key);
    return field;
}

void ZVImportPluginCustomSettingsController::bindField(QLineEdit* field, const QString& title, const QString& key)
{
    fields_.append({key, field});
    QBPropertyBinder* binder = QB::bindProperty(field, QStringLiteral("text"), plugin_, key);
    binder->setUpdateObservedObjectBlock([title](QBRuntimeObject* object, const QString& keyPath, const QVariant& value) {
        auto* plugin = dynamic_cast<ZVImportPlugin*>(object);
        if (!plugin)
            return;
        QBUndoManager* undo = plugin->databaseManager() ? plugin->databaseManager()->undoManager() : nullptr;
        if (undo)
            undo->beginUndoGrouping();
        plugin->setValueForKeyPath(value, keyPath);
        if (undo) {
            undo->setActionName(title);
            undo->endUndoGrouping();
        }
    });
}
