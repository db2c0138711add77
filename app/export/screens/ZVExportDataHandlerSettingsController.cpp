/*
 * Shows a data handler's writer class and configuration in two pop-ups, with the destination pane
 * of the handler's class in an accessory view below. The binder carries choices between the
 * pop-ups and the handler, while an observation of the handler's pluginClass refills the
 * configurations, since these depend on the writer. The destination pane is made in the
 * constructor, but its view is asked for only in loadView. Calls that arrive before the view
 * exists only record their state, and loadView applies it.
 */
#include "export/screens/ZVExportDataHandlerSettingsController.h"

#include "export/ZVExportDataHandler.h"
#include "export/ZVExportPlugin.h"
#include "export/screens/ZVExportPaneBinder.h"
#include "export/screens/ZVURLExportDataHandlerSettingsController.h"
#include "platform/QBLocalizedString.h"

#include <QFormLayout>
#include <QVBoxLayout>

namespace {

QString label(const QString& key)
{
    return QBLocalizedString(key, QStringLiteral("Synchronization"));
}

ZVExportDataHandler* handlerOf(QBRuntimeObject* object)
{
    return dynamic_cast<ZVExportDataHandler*>(object);
}

} // namespace

ZVExportDataHandlerSettingsController::ZVExportDataHandlerSettingsController(ZVExportDataHandler* handler, QObject* parent)
    : QBEditViewController(parent)
    , binder_(new ZVExportPaneBinder(this))
{
    binder_->setObject(handler);
    if (handler) {
        // Swaps the two-letter prefix for the pane's name: "ZVURLExportDataHandler" loses "ZV" and
        // becomes "ZVURLExportDataHandlerSettingsController".
        const QString name = QStringLiteral("ZV%1SettingsController").arg(handler->objectClass().name().mid(2));
        customSettingsController_ = makeCustomSettingsController(name, handler);
    }
    setDatabaseManager(handler ? handler->databaseManager() : nullptr);
}

ZVExportDataHandlerSettingsController::~ZVExportDataHandlerSettingsController()
{
    // The accessory view gives its content back when it goes: the pane's view must
    // reach its controller first, which deletes it.
    if (accessoryView_)
        accessoryView_->setContentView(nullptr, false);
}

std::unique_ptr<ZVExportDataHandlerCustomSettingsController>
ZVExportDataHandlerSettingsController::makeCustomSettingsController(const QString& className, ZVExportDataHandler* handler)
{
    // A plain handler's name leads back to this class: it has no pane of its own.
    if (className == QLatin1String("ZVURLExportDataHandlerSettingsController"))
        return std::make_unique<ZVURLExportDataHandlerSettingsController>(handler);
    // Null is a normal answer here: the handler then has no destination pane, and the accessory
    // view stays without content.
    return nullptr;
}

ZVExportDataHandler* ZVExportDataHandlerSettingsController::dataHandler() const
{
    return handlerOf(binder_->object());
}

void ZVExportDataHandlerSettingsController::setDataHandler(ZVExportDataHandler* handler)
{
    // Setting the same handler again keeps the observation and the pop-ups as they are.
    if (handler == dataHandler())
        return;
    binder_->setObject(handler);
    if (customSettingsController_)
        customSettingsController_->setDataHandler(handler);
    // The old handler's observation ends first, so that it cannot refill the pop-ups for a handler
    // no longer shown, also when the new one is null.
    pluginClassObservation_.reset();
    // Before the view is loaded there is nothing to refill; loadView starts the observation
    // itself.
    if (handler && isViewLoaded())
        pluginClassObservation_ = handler->observe(QStringLiteral("pluginClass"),
                                                   [this](QBRuntimeObject*, const QString&, const QBKeyValueChange&) { fillPlugins(); });
    fillPlugins();
}

void ZVExportDataHandlerSettingsController::setReadOnly(bool readOnly)
{
    // Kept for a view that is not loaded yet. Only the two pop-ups are switched; the destination
    // pane stays editable.
    readOnly_ = readOnly;
    if (pluginClassButton_)
        pluginClassButton_->setEnabled(!readOnly);
    if (pluginButton_)
        pluginButton_->setEnabled(!readOnly);
}

void ZVExportDataHandlerSettingsController::fillPlugins()
{
    // Also reached through setDataHandler before loadView has made the pop-ups.
    if (!pluginButton_)
        return;
    pluginButton_->clear();
    // The first entry carries a null configuration and is there even without a handler, so index 0
    // is always valid below.
    pluginButton_->addItem(QBLocalizedString(QStringLiteral("NewConfiguration")), ZVExportPaneBinder::constantData(nullptr));
    ZVExportDataHandler* handler = dataHandler();
    if (!handler)
        return;
    for (ZVExportPlugin* plugin : handler->availablePlugins())
        pluginButton_->addItem(plugin->name(), ZVExportPaneBinder::constantData(plugin));
    // findData gives -1 for a configuration that is not in the list, and max(0, -1) then selects
    // index 0, the new configuration. This agrees with what the binding's getter in loadView
    // reports.
    pluginButton_->setCurrentIndex(std::max(0, pluginButton_->findData(ZVExportPaneBinder::constantData(handler->plugin()))));
    if (pluginClassButton_)
        pluginClassButton_->setCurrentIndex(pluginClassButton_->findData(ZVExportPaneBinder::constantData(handler->pluginClass())));
}

void ZVExportDataHandlerSettingsController::loadView()
{
    auto* root = new QWidget;
    auto* layout = new QVBoxLayout(root);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* form = new QFormLayout;
    layout->addLayout(form);
    pluginClassButton_ = new QComboBox(root);
    pluginClassButton_->setObjectName(QStringLiteral("pluginClassButton"));
    for (const QBClass* writer : ZVExportDataHandler::allowedPluginClasses())
        pluginClassButton_->addItem(ZVExportPlugin::formatDescriptionOfClass(writer), ZVExportPaneBinder::constantData(writer));
    pluginButton_ = new QComboBox(root);
    pluginButton_->setObjectName(QStringLiteral("pluginButton"));
    form->addRow(label(QStringLiteral("ExportDataHandler.pluginClass")), pluginClassButton_);
    form->addRow(label(QStringLiteral("ExportDataHandler.plugin")), pluginButton_);
    accessoryView_ = new QBAccessoryView(root);
    layout->addWidget(accessoryView_);

    binder_->bindChoice(
        pluginClassButton_, QStringLiteral("pluginClass"), label(QStringLiteral("ExportDataHandler.pluginClass")),
        [](QBRuntimeObject* o) { return ZVExportPaneBinder::constantData(handlerOf(o)->pluginClass()); },
        [](QBRuntimeObject* o, const QVariant& v) { handlerOf(o)->setPluginClass(ZVExportPaneBinder::constantOf<QBClass>(v)); });
    // Fills the entries first, so that the binding below starts from a list that already holds the
    // handler's configurations.
    fillPlugins();
    binder_->bindChoice(
        pluginButton_, QStringLiteral("plugin"), label(QStringLiteral("ExportDataHandler.plugin")),
        [](QBRuntimeObject* o) {
            // A configuration made for this export and not in its list reads as a new one.
            ZVExportPlugin* plugin = handlerOf(o)->plugin();
            return ZVExportPaneBinder::constantData(handlerOf(o)->availablePlugins().contains(plugin) ? plugin : nullptr);
        },
        [](QBRuntimeObject* o, const QVariant& v) {
            // Item data carries const pointers, whereas the handler needs a configuration it can
            // change, hence the cast.
            handlerOf(o)->setPlugin(const_cast<ZVExportPlugin*>(ZVExportPaneBinder::constantOf<ZVExportPlugin>(v)));
        });
    // Changing the writer changes which configurations are available, so the second pop-up is
    // refilled each time, whether the change came from the first pop-up or from elsewhere.
    if (ZVExportDataHandler* handler = dataHandler())
        pluginClassObservation_ = handler->observe(QStringLiteral("pluginClass"),
                                                   [this](QBRuntimeObject*, const QString&, const QBKeyValueChange&) { fillPlugins(); });
    // The view still belongs to its controller's life cycle, which is why the destructor takes it
    // out of the accessory view again.
    if (customSettingsController_)
        accessoryView_->setContentView(customSettingsController_->view(), false);
    // Applies a setReadOnly call made before the pop-ups existed.
    setReadOnly(readOnly_);
    setView(root);
}
