/*
 * Builds the general settings form of a provider, with its last import date, format and stored
 * configuration, and embeds the kind's own pane below. The widgets exist only once loadView() has
 * run, so the accessors load the view first and the update methods return early without it.
 * observeProvider() refills both combo boxes when the provider reports a change, and the user's
 * choices go back to the provider through performNamed(). updating_ separates those refills from
 * real choices.
 */
#include "ZVImportDataProviderSettingsController.h"

#include "ZVImportDataProviderCustomSettingsController.h"

#include "controls/QBDateField.h"
#include "foundation/QBObjectExtensions.h"
#include "foundation/QBPropertyBinder.h"
#include "import/providers/ZVImportDataProvider.h"
#include "library/ZVConfiguredPlugin.h"
#include "platform/QBClass.h"
#include "platform/QBLocalizedString.h"
#include "window/QBAccessoryView.h"

#include <QComboBox>
#include <QFormLayout>
#include <QLabel>
#include <QVBoxLayout>

ZVImportDataProviderSettingsController::ZVImportDataProviderSettingsController(ZVImportDataProvider* provider,
                                                                               QObject* parent)
    : QBEditViewController(parent)
    , dataProvider_(provider)
{
    setDatabaseManager(provider ? provider->databaseManager() : nullptr);
    // The kind's pane is picked once, here, from the provider's class; setDataProvider() only
    // hands it the new provider.
    if (provider)
        customSettingsController_ = ZVImportDataProviderCustomSettingsController::create(
            ZVImportDataProviderCustomSettingsController::settingsControllerClassName(provider->objectClass().name()), provider);
    observeProvider();
}

ZVImportDataProviderSettingsController::~ZVImportDataProviderSettingsController()
{
    // Ends the observation first, because its block uses this controller and its combo boxes.
    observation_.reset();
    // The accessory view hands the kind's view back to its controller, which goes last.
    if (accessoryView_)
        accessoryView_->setContentView(nullptr);
}

void ZVImportDataProviderSettingsController::setDataProvider(ZVImportDataProvider* provider)
{
    if (provider == dataProvider_)
        return;
    dataProvider_ = provider;
    setDatabaseManager(provider ? provider->databaseManager() : nullptr);
    // Before the view is loaded there is no binding to move; loadView() then binds to whatever
    // provider is current.
    if (lastImportDateField_)
        if (QBPropertyBinder* binder = QB::propertyBinder(lastImportDateField_, QStringLiteral("objectValue")))
            binder->setObservedObject(provider);
    if (customSettingsController_)
        customSettingsController_->setDataProvider(provider);
    observeProvider();
    // Switching providers is not itself a change of the observed keys, so both boxes are refilled
    // by hand.
    updatePluginClassButton();
    updatePluginButton();
}

QBDateField* ZVImportDataProviderSettingsController::lastImportDateField()
{
    // Loads the view on first use; until then the field does not exist. The three accessors below
    // do the same for their widgets.
    view();
    return lastImportDateField_;
}

QComboBox* ZVImportDataProviderSettingsController::pluginClassButton()
{
    view();
    return pluginClassButton_;
}

QComboBox* ZVImportDataProviderSettingsController::pluginButton()
{
    view();
    return pluginButton_;
}

QBAccessoryView* ZVImportDataProviderSettingsController::accessoryView()
{
    view();
    return accessoryView_;
}

void ZVImportDataProviderSettingsController::observeProvider()
{
    // Comes before the null check, so that clearing the provider also ends the observation of the
    // old one.
    observation_.reset();
    if (!dataProvider_)
        return;
    observation_ = dataProvider_->observeKeyPaths({QStringLiteral("pluginClass"), QStringLiteral("plugin")},
                                                  [this](QBRuntimeObject*, const QString&, const QBKeyValueChange&) {
                                                      updatePluginClassButton();
                                                      updatePluginButton();
                                                  });
}

void ZVImportDataProviderSettingsController::updatePluginClassButton()
{
    if (!pluginClassButton_)
        return;
    // While this is set, choosePluginClass() and choosePlugin() ignore what they receive, so a
    // refill is never written back as a choice.
    updating_ = true;
    pluginClassButton_->clear();
    if (dataProvider_) {
        // The text is for the user; the class name kept as item data is what findData() and
        // choosePluginClass() go by.
        for (const QBClass* cls : dataProvider_->allowedPluginClasses())
            pluginClassButton_->addItem(ZVConfiguredPlugin::formatDescriptionOfClass(cls), cls->name());
        // With no class set, or one that is not among the allowed classes, the index is -1 and the
        // box shows no selection.
        pluginClassButton_->setCurrentIndex(
            dataProvider_->pluginClass() ? pluginClassButton_->findData(dataProvider_->pluginClass()->name()) : -1);
    }
    updating_ = false;
}

// The empty choice stands for no stored configuration: a new one is made at launch.
void ZVImportDataProviderSettingsController::updatePluginButton()
{
    if (!pluginButton_)
        return;
    updating_ = true;
    pluginButton_->clear();
    pluginButton_->addItem(QBLocalizedString(QStringLiteral("NewConfiguration")), QString());
    if (dataProvider_) {
        for (ZVImportPlugin* plugin : dataProvider_->availablePlugins())
            pluginButton_->addItem(plugin->name(), plugin->ID());
        ZVImportPlugin* current = dataProvider_->plugin();
        // The first entry is at 0, so with two available plugins the second one is at index 2. A
        // current plugin missing from the list gives -1, which falls back to the first entry.
        const int index = current ? pluginButton_->findData(current->ID()) : 0;
        pluginButton_->setCurrentIndex(index < 0 ? 0 : index);
    }
    updating_ = false;
}

void ZVImportDataProviderSettingsController::choosePluginClass(int index)
{
    if (updating_ || !dataProvider_ || !pluginClassButton_ || index < 0)
        return;
    const QBClass* cls = QBClass::classNamed(pluginClassButton_->itemData(index).toString());
    // Choosing the current format again, or a name with no class behind it, leaves the provider
    // alone and records no undo step.
    if (!cls || cls == dataProvider_->pluginClass())
        return;
    ZVImportDataProviderCustomSettingsController::performNamed(dataProvider_, QStringLiteral("ImportDataProviderFormat"),
                                                               [&] { dataProvider_->setPluginClass(cls); });
}

void ZVImportDataProviderSettingsController::choosePlugin(int index)
{
    if (updating_ || !dataProvider_ || !pluginButton_ || index < 0)
        return;
    const QString ID = pluginButton_->itemData(index).toString();
    // Stays null when no available plugin has the ID. Null is a valid choice here and is passed to
    // setPlugin(), which is how a stored configuration is taken off the provider.
    ZVImportPlugin* chosen = nullptr;
    for (ZVImportPlugin* plugin : dataProvider_->availablePlugins())
        if (plugin->ID() == ID)
            chosen = plugin;
    // Also covers picking the first entry while no plugin is set, as both sides are then null.
    if (chosen == dataProvider_->plugin())
        return;
    ZVImportDataProviderCustomSettingsController::performNamed(dataProvider_, QStringLiteral("ImportDataProviderConfiguration"),
                                                               [&] { dataProvider_->setPlugin(chosen); });
}

void ZVImportDataProviderSettingsController::loadView()
{
    auto* root = new QWidget;
    root->setObjectName(QStringLiteral("ZVImportDataProviderSettingsController"));
    auto* layout = new QVBoxLayout(root);
    layout->setContentsMargins(8, 8, 8, 8);
    auto* form = new QFormLayout;
    lastImportDateField_ = new QBDateField(root);
    lastImportDateField_->setObjectName(QStringLiteral("lastImportDateField"));
    QBPropertyBinder* binder = QB::bindProperty(lastImportDateField_, QStringLiteral("objectValue"), dataProvider_,
                                                QStringLiteral("lastImportDate"));
    // Captures nothing and edits the provider it is handed, so it goes on working after
    // setDataProvider() has moved the binding.
    binder->setUpdateObservedObjectBlock([](QBRuntimeObject* object, const QString&, const QVariant& value) {
        auto* provider = dynamic_cast<ZVImportDataProvider*>(object);
        if (!provider)
            return;
        ZVImportDataProviderCustomSettingsController::performNamed(provider, QStringLiteral("LastImportDate"), [&] {
            provider->setLastImportDate(value.toDateTime());
        });
    });
    form->addRow(QBLocalizedString(QStringLiteral("LastImportDate")), lastImportDateField_);
    pluginClassButton_ = new QComboBox(root);
    pluginClassButton_->setObjectName(QStringLiteral("pluginClassButton"));
    // activated comes from the user's choice and not from setCurrentIndex(), but also when the
    // same entry is picked again; hence the comparison with the current value in the choose
    // methods.
    connect(pluginClassButton_, &QComboBox::activated, this, &ZVImportDataProviderSettingsController::choosePluginClass);
    form->addRow(QBLocalizedString(QStringLiteral("ImportDataProviderFormat")), pluginClassButton_);
    pluginButton_ = new QComboBox(root);
    pluginButton_->setObjectName(QStringLiteral("pluginButton"));
    connect(pluginButton_, &QComboBox::activated, this, &ZVImportDataProviderSettingsController::choosePlugin);
    form->addRow(QBLocalizedString(QStringLiteral("ImportDataProviderConfiguration")), pluginButton_);
    layout->addLayout(form);
    accessoryView_ = new QBAccessoryView(root);
    accessoryView_->setObjectName(QStringLiteral("accessoryView"));
    // The stretch of 1 gives the kind's pane the height that the form leaves over.
    layout->addWidget(accessoryView_, 1);
    setView(root);
    // Changes reported before the boxes existed were skipped, so they get their first contents
    // here.
    updatePluginClassButton();
    updatePluginButton();
    // The kind's view is loaded only now, and stays in the accessory view until the destructor
    // takes it out.
    if (customSettingsController_)
        accessoryView_->setContentView(customSettingsController_->view(), false);
}
