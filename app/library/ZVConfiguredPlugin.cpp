/*
 * Holds the state shared by plug-in configurations and keeps it consistent as it is edited,
 * loaded, copied and deleted. Edits pass through setters that fill in defaults and make the name
 * unique, then store through setStoredValue; while values are loaded or undone the setters store
 * them untouched. The link to the owning list has two sides, list_ here and the set in
 * ZVConfiguredPluginsList: the list changes its set first and then calls setConfiguredList,
 * whereas loading and plain copying write list_ directly. Runners are transient and held weakly,
 * so they are filtered for live ones on every read.
 */
#include "library/ZVConfiguredPlugin.h"

#include <QCollator>
#include <QHash>
#include <QLoggingCategory>
#include <QSet>

#include <algorithm>

#include "foundation/QBCharacterSeparator.h"
#include "foundation/QBDateFormatter.h"
#include "foundation/QBSetExtensions.h"
#include "foundation/QBStringEncoding.h"
#include "library/ZVConfiguredPluginsList.h"
#include "library/ZVModelSupport.h"
#include "platform/QBLocalizedString.h"
#include "store/QBDatabaseManager.h"
#include "store/QBDatabaseResultSet.h"
#include "store/QBPluginsManager.h"

using C = ZVConfiguredPlugin;
using namespace ZVModelSupport;

// A setter that stores through setStoredValue<&C::...> needs its entry here, because its key is
// looked up in this table.
QB_DEFINE_RUNTIME_CLASS(ZVConfiguredPlugin, QBDatabaseObject, [](QBClassBuilder<ZVConfiguredPlugin>& c) {
    c.property(QStringLiteral("name"), &C::name, &C::setName);
    c.property(QStringLiteral("encoding"), &C::encoding, &C::setEncoding);
    c.property(QStringLiteral("dateFormat"), &C::dateFormat, &C::setDateFormat);
    c.property(QStringLiteral("showSettings"), &C::showSettings, &C::setShowSettings);
    c.property(QStringLiteral("showMapping"), &C::showMapping, &C::setShowMapping);
})

ZVConfiguredPlugin::ZVConfiguredPlugin(QString newNameKey, QString synchronizationKey)
    : newNameKey_(std::move(newNameKey))
    , synchronizationKey_(std::move(synchronizationKey))
    , encoding_(QBStringEncoding::UTF8StringEncoding())
{
}

ZVConfiguredPlugin::~ZVConfiguredPlugin() = default;

void ZVConfiguredPlugin::awakeFromCreation()
{
    QBDatabaseObject::awakeFromCreation();
    // Written to the field directly, so creation does not pass through setStoredValue. The name
    // stays empty until the configuration joins a list, where setConfiguredList fills it in.
    dateFormat_ = localeDateFormat();
}

bool ZVConfiguredPlugin::storesRawValues() const
{
    // True while loading the object's own stored values and while undoing or redoing, when a value
    // must come back exactly as it was. Imported values are not raw: they get the same defaults
    // and unique names as an edit.
    return (isLoadingValues() && !isBeingImported()) || isUndoingOrRedoing(this);
}

const QBClass* ZVConfiguredPlugin::registeredPluginClass(const QBClass& type, const QString& className)
{
    const std::optional<QList<const QBClass*>> plugins = QBPluginsManager::sharedManager().pluginsOfType(type);
    if (plugins) {
        for (const QBClass* cls : *plugins) {
            // Both tests are needed: the name alone could match a registered class of another
            // kind. Lists use this to turn stored text into a class, so text that matches nothing
            // yields null and no object is created from it.
            if (cls->name() == className && cls->isSubclassOf(type))
                return cls;
        }
    }
    return nullptr;
}

QString ZVConfiguredPlugin::formatDescriptionOfClass(const QBClass* cls)
{
    static QHash<const QBClass*, QString> descriptions;
    if (!cls)
        return {};
    const auto found = descriptions.constFind(cls);
    if (found != descriptions.cend())
        return found.value();
    const std::unique_ptr<QBRuntimeObject> instance = cls->create();
    const auto* plugin = dynamic_cast<const ZVConfiguredPlugin*>(instance.get());
    // An empty word is cached too, so a class that yields none is not instantiated again.
    return descriptions[cls] = plugin ? plugin->formatDescription() : QString();
}

// Stored properties

void ZVConfiguredPlugin::setConfiguredList(ZVConfiguredPluginsList* list)
{
    // Stops a repeated call for the same list from renaming the configuration or marking it
    // modified.
    if (list == list_)
        return;
    // Must be set before setName below, which compares the name with those in list_.
    list_ = list;
    didChangeValueForKey(QStringLiteral("list"));
    // A plain load neither renames the configuration nor marks it as modified.
    if (isLoadingValues() && !isBeingImported())
        return;
    // Passing the current name again runs the uniqueness check against the new list. With no list,
    // it only replaces an empty name.
    if (!isUndoingOrRedoing(this))
        setName(name_);
    addModification();
}

void ZVConfiguredPlugin::setName(const QString& name)
{
    if (storesRawValues()) {
        setStoredValue<&C::setName>(name_, name);
        return;
    }
    QString value = name.isEmpty() ? QBLocalizedString(newNameKey_) : name;
    if (list_) {
        QSet<QString> taken;
        for (const ZVConfiguredPlugin* other : list_->configuredPlugins()) {
            // Its own name is left out, otherwise setting the name it already has would count as a
            // clash.
            if (other != this)
                taken.insert(other->name_);
        }
        // The format joins a base name and a number with a space, and the pattern takes such a
        // name apart again: "Bank 2" splits into "Bank" and "2".
        value = QB::uniqueValue(taken, value, QStringLiteral("%1 %2"), QStringLiteral("(.*) ([0-9]+)"));
    }
    setStoredValue<&C::setName>(name_, value);
}

void ZVConfiguredPlugin::setEncoding(const QBStringEncoding* encoding)
{
    // While storing raw, a null encoding is kept as null, so users of encoding() must allow for
    // it.
    if (!encoding && !storesRawValues())
        encoding = QBStringEncoding::UTF8StringEncoding();
    setStoredValue<&C::setEncoding>(encoding_, encoding);
}

QString ZVConfiguredPlugin::localeDateFormat()
{
    QBDateFormatter formatter;
    formatter.setLocalizedDateFormatFromTemplate(QStringLiteral("yyyyMMdd"));
    return formatter.dateFormat();
}

void ZVConfiguredPlugin::setDateFormat(const QString& dateFormat)
{
    if (dateFormat.isEmpty() && !storesRawValues()) {
        setStoredValue<&C::setDateFormat>(dateFormat_, localeDateFormat());
        return;
    }
    setStoredValue<&C::setDateFormat>(dateFormat_, dateFormat);
}

QList<const QBStringEncoding*> ZVConfiguredPlugin::availableEncodings() const
{
    return QBStringEncoding::constants();
}

QList<const QBCharacterSeparator*> ZVConfiguredPlugin::availableDecimalSeparators()
{
    return {QBCharacterSeparator::dotSeparator(), QBCharacterSeparator::commaSeparator()};
}

QList<const QBCharacterSeparator*> ZVConfiguredPlugin::availableGroupingSeparators()
{
    return {QBCharacterSeparator::noSeparator(), QBCharacterSeparator::spaceSeparator(),
            QBCharacterSeparator::dotSeparator(), QBCharacterSeparator::commaSeparator(),
            QBCharacterSeparator::quoteSeparator()};
}

void ZVConfiguredPlugin::setShowSettings(bool value) { setStoredValue<&C::setShowSettings>(showSettings_, value); }
void ZVConfiguredPlugin::setShowMapping(bool value) { setStoredValue<&C::setShowMapping>(showMapping_, value); }

// Transient state

void ZVConfiguredPlugin::addRunner(QBRuntimeObject* runner)
{
    // runners() lists live objects only, so an expired entry does not block a new runner. A null
    // or already registered runner changes nothing and sends no notification.
    if (!runner || runners().contains(runner))
        return;
    runners_.append(QBWeakPointer<QBRuntimeObject>(runner));
    didChangeValueForKey(QStringLiteral("title"));
}

void ZVConfiguredPlugin::removeRunner(QBRuntimeObject* runner)
{
    // Expired entries are dropped on the same pass, since runners() skips them but does not remove
    // them.
    runners_.removeIf([runner](const QBWeakPointer<QBRuntimeObject>& held) {
        return !held.get() || held.get() == runner;
    });
    didChangeValueForKey(QStringLiteral("title"));
}

QList<QBRuntimeObject*> ZVConfiguredPlugin::runners() const
{
    QList<QBRuntimeObject*> live;
    for (const QBWeakPointer<QBRuntimeObject>& held : runners_) {
        if (QBRuntimeObject* runner = held.get())
            live.append(runner);
    }
    return live;
}

QString ZVConfiguredPlugin::title() const
{
    QStringList names;
    for (const QBRuntimeObject* runner : runners())
        names.append(runner->valueForKey(QStringLiteral("name")).toString());
    QCollator collator;
    // Numbers inside names compare by value, so "Account 2" comes before "Account 10".
    collator.setNumericMode(true);
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    std::sort(names.begin(), names.end(), [&collator](const QString& a, const QString& b) { return collator.compare(a, b) < 0; });
    return names.join(QStringLiteral(", "));
}

// Store hooks

void ZVConfiguredPlugin::readColumns(QBDatabaseResultSet& row)
{
    QBDatabaseObject::readColumns(row);
    LoadingScope loading(this);
    const QString listID = row.stringForColumn(QStringLiteral("list"));
    if (listID.isEmpty())
        return;
    // An ID that resolves to nothing and one that resolves to another kind of object both end as
    // null: the configuration loads without a list and a warning is logged. This sets one side of
    // the link; the list fills its own set when it reads its rows.
    ZVConfiguredPluginsList* list = databaseManager() ? ownList(databaseManager()->objectWithID(listID)) : nullptr;
    if (!list)
        qCWarning(logCategory()) << "Configuration" << ID() << "names a list that does not exist:" << listID;
    list_ = list;
}

void ZVConfiguredPlugin::takeValuesFrom(const QBDatabaseObject& source)
{
    QBDatabaseObject::takeValuesFrom(source);
    const auto* plugin = dynamic_cast<const ZVConfiguredPlugin*>(&source);
    if (!plugin || !plugin->list_ || !databaseManager())
        return;
    const QString listID = plugin->list_->ID();
    if (!isBeingImported()) {
        // May be null if the list has not been copied yet; the list's own takeValuesFrom sets
        // list_ afterwards.
        list_ = ownList(databaseManager()->objectWithID(listID));
        return;
    }
    // From the other copy: joins the list of that ID when it is or comes
    // there; without one the configuration has no place and goes.
    databaseManager()->requestObjectWithID(listID, [this](QBDatabaseObject* found) {
        // Joining through the list, not by writing list_, updates both sides and makes the name
        // unique among those already there.
        if (ZVConfiguredPluginsList* list = ownList(found))
            list->addConfiguredPlugins({this});
        else
            deleteObject();
    });
}

void ZVConfiguredPlugin::deleteOwnedObjects(bool recordTombstone)
{
    QBDatabaseObject::deleteOwnedObjects(recordTombstone);
    if (list_)
        list_->removeConfiguredPlugins({this});
    // runners() returns a separate list, so a runner that calls removeRunner in response does not
    // disturb this loop.
    for (QBRuntimeObject* runner : runners())
        runner->setValueForKey(QVariant(), QStringLiteral("plugin"));
}

QString ZVConfiguredPlugin::synchronizationDescription() const
{
    return fillFormat(QBLocalizedSynchronizationString(synchronizationKey_), {formatDescription(), name_});
}
