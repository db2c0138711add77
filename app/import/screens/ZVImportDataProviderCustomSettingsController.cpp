/*
 * Finds or builds the settings pane for a kind of provider and keeps its controls bound to the
 * current provider. create() first looks in a table of makers shared by the whole program, then
 * falls back to host(), which wraps a controller known only to Qt's meta-type system. Bindings
 * noted by bindText() or trackBinding() are moved by setDataProvider(). Edits run through
 * performNamed(), which makes each one a single named undo step.
 */
#include "ZVImportDataProviderCustomSettingsController.h"

#include "foundation/QBObjectExtensions.h"
#include "foundation/QBPropertyBinder.h"
#include "import/providers/ZVImportDataProvider.h"
#include "platform/QBLocalizedString.h"
#include "platform/QBUndoManager.h"
#include "store/QBDatabaseManager.h"

#include <QHash>
#include <QLineEdit>
#include <QMetaType>

namespace {

QHash<QString, ZVImportDataProviderCustomSettingsController::Maker>& makers()
{
    // Built on the first call, so makers can register from static initialisers in other sources,
    // whatever order those run in.
    static QHash<QString, ZVImportDataProviderCustomSettingsController::Maker> table;
    return table;
}

} // namespace

ZVImportDataProviderCustomSettingsController::ZVImportDataProviderCustomSettingsController(ZVImportDataProvider* provider,
                                                                                           QObject* parent)
    : QBEditViewController(parent)
    , dataProvider_(provider)
{
    setDatabaseManager(provider ? provider->databaseManager() : nullptr);
}

ZVImportDataProviderCustomSettingsController::~ZVImportDataProviderCustomSettingsController() = default;

void ZVImportDataProviderCustomSettingsController::setDataProvider(ZVImportDataProvider* provider)
{
    dataProvider_ = provider;
    setDatabaseManager(provider ? provider->databaseManager() : nullptr);
    // A control destroyed in the meantime leaves a null pointer here and is passed over.
    for (const TrackedBinding& binding : std::as_const(bindings_))
        if (QBPropertyBinder* binder = binding.control ? QB::propertyBinder(binding.control, binding.property) : nullptr)
            binder->setObservedObject(provider);
    // Called by name, because only the base type of the hosted controller is known here.
    if (hosted_)
        QMetaObject::invokeMethod(hosted_.get(), "setDataProvider", Q_ARG(ZVImportDataProvider*, provider));
}

void ZVImportDataProviderCustomSettingsController::registerSettingsController(const QString& className, Maker maker)
{
    // An empty maker removes the entry; registering a name again replaces its maker.
    if (maker)
        makers().insert(className, std::move(maker));
    else
        makers().remove(className);
}

std::unique_ptr<ZVImportDataProviderCustomSettingsController>
ZVImportDataProviderCustomSettingsController::create(const QString& className, ZVImportDataProvider* provider)
{
    if (!provider)
        return nullptr;
    const Maker maker = makers().value(className);
    // An unknown name yields an empty maker and goes to host(). A registered maker has the last
    // word, even if it returns null.
    return maker ? maker(provider) : host(className, provider);
}

std::unique_ptr<ZVImportDataProviderCustomSettingsController>
ZVImportDataProviderCustomSettingsController::host(const QString& className, ZVImportDataProvider* provider)
{
    // The lookup is for the pointer type, the class name with "*" added; an unregistered name
    // gives no meta-object.
    const QMetaObject* type = QMetaType::fromName(className.toLatin1() + '*').metaObject();
    // This check is what makes the static_cast below valid.
    if (!type || !type->inherits(&QBViewController::staticMetaObject))
        return nullptr;
    // Owned here without a Qt parent; the two share the hosted pane's view.
    std::unique_ptr<QBViewController> hosted(
        static_cast<QBViewController*>(type->newInstance(Q_ARG(ZVImportDataProvider*, provider))));
    // newInstance() returns null when the class has no invokable constructor taking the provider.
    if (!hosted)
        return nullptr;
    auto pane = std::make_unique<ZVImportDataProviderCustomSettingsController>(provider);
    pane->hosted_ = std::move(hosted);
    return pane;
}

void ZVImportDataProviderCustomSettingsController::loadView()
{
    if (hosted_)
        setView(hosted_->view());
    else
        QBEditViewController::loadView();
}

QString ZVImportDataProviderCustomSettingsController::settingsControllerClassName(const QString& providerClassName)
{
    return QStringLiteral("ZV%1SettingsController").arg(providerClassName.mid(2));
}

void ZVImportDataProviderCustomSettingsController::performNamed(ZVImportDataProvider* provider, const QString& actionKey,
                                                                const std::function<void()>& edit)
{
    QBUndoManager* undo = provider && provider->databaseManager() ? provider->databaseManager()->undoManager() : nullptr;
    // Without an undo manager the edit still happens, only unrecorded.
    if (!undo) {
        edit();
        return;
    }
    // If the count was 5 and is still 5 after the edit, naming would relabel the previous step; at
    // 6 the new step gets the name.
    const qsizetype before = undo->undoCount();
    undo->beginUndoGrouping();
    edit();
    undo->endUndoGrouping();
    // Only a step this edit recorded takes the name (an unchanged value records none); inside
    // the event's group the name goes to that group.
    if (undo->groupingLevel() > 0 || undo->undoCount() > before)
        undo->setActionName(QBLocalizedString(actionKey));
}

void ZVImportDataProviderCustomSettingsController::bindText(QLineEdit* field, const QString& key, const QString& actionKey,
                                                            std::function<void(ZVImportDataProvider*, const QString&)> setter)
{
    QBPropertyBinder* binder = QB::bindProperty(field, QStringLiteral("text"), dataProvider_, key);
    // The block works on the object it is given, not on dataProvider_, so it stays right after the
    // binding has moved to another provider.
    binder->setUpdateObservedObjectBlock([actionKey, setter](QBRuntimeObject* object, const QString&, const QVariant& value) {
        auto* provider = dynamic_cast<ZVImportDataProvider*>(object);
        if (!provider)
            return;
        performNamed(provider, actionKey, [&] { setter(provider, value.toString()); });
    });
    // Without this, the field would stay bound to the old provider after setDataProvider().
    trackBinding(field, QStringLiteral("text"));
}

void ZVImportDataProviderCustomSettingsController::trackBinding(QObject* control, const QString& property)
{
    bindings_.append({control, property});
}
