/*
 * Gives plugin settings panes a form whose text fields are bound to the plugin in both directions.
 * A pane calls beginForm(), then addBoundField() for each field, and then observe(), which
 * collects the keys of the bindings present at that moment. A finished edit goes through
 * undoStep() to the binding's setter; a change of an observed key runs showValues(), which refills
 * all fields. Both directions share bindings_ and plugin_, and setPlugin() points them at another
 * plugin.
 */
#include "import/screens/ZVImportPluginCustomSettingsController.h"

#include "platform/QBLocalizedString.h"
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

QString ZVImportPluginCustomSettingsController::text(const QString& key)
{
    return QBLocalizedString(key, QStringLiteral("ZVImportSessionController"));
}

void ZVImportPluginCustomSettingsController::setPlugin(ZVImportPlugin* plugin)
{
    if (plugin == plugin_)
        return;
    plugin_ = plugin;
    setDatabaseManager(plugin ? plugin->databaseManager() : nullptr);
    // Before the view is loaded there are no fields to refill; they take their values from the
    // current plugin when they are added.
    if (isViewLoaded()) {
        observe();
        showValues();
    }
}

QLineEdit* ZVImportPluginCustomSettingsController::fieldForKey(const QString& key) const
{
    for (const Binding& binding : bindings_)
        if (binding.key == key)
            return binding.field;
    return nullptr;
}

QFormLayout* ZVImportPluginCustomSettingsController::beginForm()
{
    auto* root = new QWidget;
    // The class name comes from the meta-object, so each subclass that declares Q_OBJECT gives the
    // root its own name.
    root->setObjectName(QString::fromLatin1(metaObject()->className()));
    auto* form = new QFormLayout(root);
    form->setContentsMargins(0, 0, 0, 0);
    setView(root);
    return form;
}

// The key names the field and finds it again in fieldForKey(); the observed key may differ from
// it, or be empty for a value that is not watched. With the key "rate" and the title "Rate", the
// field is named "rateField" and labelled "Rate :".
QLineEdit* ZVImportPluginCustomSettingsController::addBoundField(QFormLayout* form, const QString& title, const QString& key,
                                                                 const QString& observedKey,
                                                                 std::function<QString(const ZVImportPlugin*)> get,
                                                                 std::function<void(ZVImportPlugin*, const QString&)> set)
{
    auto* field = new QLineEdit(form->parentWidget());
    field->setObjectName(key + QStringLiteral("Field"));
    form->addRow(title + QStringLiteral(" :"), field);
    bindings_.append({key, observedKey, title, std::move(get), std::move(set), field});
    // The handler keeps the index, not a reference, because later appends may move the bindings in
    // memory. Bindings must therefore not be removed or reordered.
    const qsizetype at = bindings_.size() - 1;
    connect(field, &QLineEdit::editingFinished, this, [this, at] {
        const Binding& binding = bindings_[at];
        // editingFinished also comes on Return or loss of focus without a change, and the
        // comparison keeps that from making an empty undo step.
        if (plugin_ && binding.field->text() != binding.get(plugin_)) {
            // The text is copied before the setter runs, since the setter may trigger
            // showValues(), which rewrites the field.
            const QString value = binding.field->text();
            undoStep(binding.title, [this, at, value] { bindings_[at].set(plugin_, value); });
        }
    });
    field->setText(plugin_ ? bindings_[at].get(plugin_) : QString());
    return field;
}

void ZVImportPluginCustomSettingsController::observe()
{
    // The old observation is dropped first, so that a null plugin or an empty key list leaves
    // nothing observed.
    observation_ = {};
    if (!plugin_)
        return;
    QStringList keys = extraKeys_;
    for (const Binding& binding : std::as_const(bindings_))
        if (!binding.observedKey.isEmpty())
            keys << binding.observedKey;
    if (!keys.isEmpty())
        observation_ = plugin_->observeKeyPaths(keys, [this](QBRuntimeObject*, const QString&, const QBKeyValueChange&) { showValues(); });
}

void ZVImportPluginCustomSettingsController::showValues()
{
    // setText() does not emit editingFinished, so refilling the fields never writes back to the
    // plugin. A null plugin empties them.
    for (const Binding& binding : std::as_const(bindings_))
        binding.field->setText(plugin_ ? binding.get(plugin_) : QString());
}

void ZVImportPluginCustomSettingsController::undoStep(const QString& title, const std::function<void()>& block)
{
    QBUndoManager* undo = plugin_ && plugin_->databaseManager() ? plugin_->databaseManager()->undoManager() : nullptr;
    if (undo)
        undo->beginUndoGrouping();
    // The block runs even without an undo manager; the edit is then made but not grouped or named.
    block();
    if (undo) {
        undo->setActionName(title);
        undo->endUndoGrouping();
    }
}
