#include "import/plugins/ZVImportPlugin.h"

#include <QCollator>
#include <algorithm>
#include <QLocale>
#include <QSet>

#include "foundation/QBCharacterSeparator.h"
#include "foundation/QBDateFormatter.h"
#include "foundation/QBSetExtensions.h"
#include "foundation/QBStringEncoding.h"
#include "foundation/QBTextEncoding.h"
#include "import/plugins/ZVImportLogging.h"
#include "import/plugins/ZVImportPluginsList.h"
#include "import/plugins/ZVUnmappedImportedValue.h"
#include "library/ZVModelSupport.h"
#include "platform/QBLocalizedString.h"
#include "store/QBDatabaseManager.h"
#include "store/QBDatabaseResultSet.h"
#include "store/QBPluginsManager.h"
#include "store/QBStoredClassBuilder.h"

Q_LOGGING_CATEGORY(lcZVImport, "zelvano.import")

using P = ZVImportPlugin;

namespace {

const QStringList MappingColumns{QStringLiteral("accountsMapping"), QStringLiteral("transactionsMapping"),
                                 QStringLiteral("splitsMapping"), QStringLiteral("mappedValues")};

QString syncLabel(const char* property)
{
    return QStringLiteral("ImportPlugin.") + QLatin1String(property);
}

template <class Getter, class Setter>
void boolField(QBStoredClassBuilder<P>& c, const char* name, Getter getter, Setter setter)
{
    const QString column = QLatin1String(name);
    c.field({column, QBColumnEncoding::Bool}, getter, setter).synchronizedAs(syncLabel(name)).archivedAs(column);
}

template <class Getter, class Setter>
void separatorField(QBStoredClassBuilder<P>& c, const char* name, Getter getter, Setter setter)
{
    const QString column = QLatin1String(name);
    c.field(
         {column, QBColumnEncoding::Constant},
         [getter](const P& plugin) -> const QBConstant* { return (plugin.*getter)(); },
         [setter](P& plugin, const QBConstant* constant) {
             (plugin.*setter)(dynamic_cast<const QBCharacterSeparator*>(constant));
         })
        .alsoSetBy(setter)
        .synchronizedAs(syncLabel(name))
        .archivedAs(column);
}

template <class Setter>
void mappingField(QBStoredClassBuilder<P>& c, const char* name, const QVariantMap& (P::*getter)() const, Setter setter)
{
    const QString column = QLatin1String(name);
    // Read by the class: a stored mapping is outside data and is checked entry by entry.
    c.field({column, QBColumnEncoding::JSON}, getter, setter)
        .synchronizedAs(syncLabel(name))
        .archivedAs(column)
        .byClass(QBStoredAspect::Read);
}

// Text to text entries only (and JSON null where allowed): anything else from a
// document is dropped and logged.
QVariantMap sanitizedMapping(const QVariantMap& mapping, bool allowsNull, const QString& what)
{
    QVariantMap kept;
    for (auto it = mapping.cbegin(); it != mapping.cend(); ++it) {
        const QVariant& value = it.value();
        if (value.metaType() == QMetaType::fromType<QString>())
            kept.insert(it.key(), value);
        else if (allowsNull && (value.metaType() == QMetaType::fromType<std::nullptr_t>() || !value.isValid()))
            kept.insert(it.key(), QVariant::fromValue(nullptr));
        else
            qCWarning(lcZVImport) << "Ignored a mapping entry that is not text in" << what << ":" << it.key();
    }
    return kept;
}

const QBCharacterSeparator* registeredSeparator(const QString& character,
                                                const QList<const QBCharacterSeparator*>& listed)
{
    const std::shared_ptr<const QBCharacterSeparator> found = QBCharacterSeparator::constantWithCharacter(character);
    return found && listed.contains(found.get()) ? found.get() : nullptr;
}

// The grouping that goes with a chosen decimal separator: the locale's when it is
// a listed separator other than the decimal one, else no grouping.
const QBCharacterSeparator* groupingCounterpart(const QBCharacterSeparator* decimal)
{
    const QBCharacterSeparator* grouping
        = registeredSeparator(QLocale().groupSeparator(), ZVImportPlugin::availableGroupingSeparators());
    if (grouping && grouping->character() != decimal->character())
        return grouping;
    return QBCharacterSeparator::noSeparator();
}

// The decimal separator that goes with a chosen grouping: the locale's when it is
// dot or comma and differs from the grouping, else the other of dot and comma.
const QBCharacterSeparator* decimalCounterpart(const QBCharacterSeparator* grouping)
{
    const QBCharacterSeparator* decimal
        = registeredSeparator(QLocale().decimalPoint(), ZVImportPlugin::availableDecimalSeparators());
    if (decimal && decimal->character() != grouping->character())
        return decimal;
    return grouping == QBCharacterSeparator::dotSeparator() ? QBCharacterSeparator::commaSeparator()
                                                            : QBCharacterSeparator::dotSeparator();
}

} // namespace

QB_DEFINE_STORED_CLASS(ZVImportPlugin, QBDatabaseObject, [](QBStoredClassBuilder<ZVImportPlugin>& c) {
    c.table(QStringLiteral("ZVImportPlugin"));
    c.flags(QBStoredClassFlag::Stored | QBStoredClassFlag::Archivable);
    c.synchronizationPriority(1000);
    c.column({QStringLiteral("class"), QBColumnEncoding::Class});
    // Resolved by ID when read and copied; an imported configuration joins its list itself.
    c.field({QStringLiteral("list"), QBColumnEncoding::Reference}, &P::list, &P::setList)
        .byClass(QBStoredAspect::Read | QBStoredAspect::Copy);
    c.field({QStringLiteral("name"), QBColumnEncoding::String}, &P::name, &P::setName)
        .synchronizedAs(syncLabel("name"))
        .archivedAs(QStringLiteral("name"));
    c.field(
         {QStringLiteral("encoding"), QBColumnEncoding::Constant},
         [](const P& plugin) -> const QBConstant* { return plugin.encoding(); },
         [](P& plugin, const QBConstant* constant) {
             plugin.setEncoding(dynamic_cast<const QBStringEncoding*>(constant));
         })
        .alsoSetBy(&P::setEncoding)
        .synchronizedAs(syncLabel("encoding"))
        .archivedAs(QStringLiteral("encoding"));
    c.field({QStringLiteral("dateFormat"), QBColumnEncoding::String}, &P::dateFormat, &P::setDateFormat)
        .synchronizedAs(syncLabel("dateFormat"))
        .archivedAs(QStringLiteral("dateFormat"));
    separatorField(c, "decimalSeparator", &P::decimalSeparator, &P::setDecimalSeparator);
    separatorField(c, "groupingSeparator", &P::groupingSeparator, &P::setGroupingSeparator);
    mappingField(c, "accountsMapping", &P::accountsMapping, &P::setAccountsMapping);
    mappingField(c, "transactionsMapping", &P::transactionsMapping, &P::setTransactionsMapping);
    mappingField(c, "splitsMapping", &P::splitsMapping, &P::setSplitsMapping);
    mappingField(c, "mappedValues", &P::mappedValues, &P::setMappedValues);
    boolField(c, "categorize", &P::categorize, &P::setCategorize);
    boolField(c, "setClearedStatusByDefault", &P::setClearedStatusByDefault, &P::setSetClearedStatusByDefault);
    boolField(c, "applyRules", &P::applyRules, &P::setApplyRules);
    boolField(c, "reconcile", &P::reconcile, &P::setReconcile);
    boolField(c, "reconcileUsingName", &P::reconcileUsingName, &P::setReconcileUsingName);
    boolField(c, "reconcileUsingDate", &P::reconcileUsingDate, &P::setReconcileUsingDate);
    c.field({QStringLiteral("numberOfDays"), QBColumnEncoding::Int}, &P::numberOfDays, &P::setNumberOfDays)
        .synchronizedAs(syncLabel("numberOfDays"))
        .archivedAs(QStringLiteral("numberOfDays"));
    boolField(c, "updateDate", &P::updateDate, &P::setUpdateDate);
    boolField(c, "updateValueDate", &P::updateValueDate, &P::setUpdateValueDate);
    boolField(c, "updateName", &P::updateName, &P::setUpdateName);
    boolField(c, "updateComment", &P::updateComment, &P::setUpdateComment);
    boolField(c, "updateStatus", &P::updateStatus, &P::setUpdateStatus);
    boolField(c, "showSettings", &P::showSettings, &P::setShowSettings);
    boolField(c, "showMapping", &P::showMapping, &P::setShowMapping);
    c.property(QStringLiteral("canModifyNumberOfDays"), &P::canModifyNumberOfDays)
        .dependsOn({QStringLiteral("reconcile"), QStringLiteral("reconcileUsingDate")});
    c.property(QStringLiteral("title"), &P::title);
    c.creatable();
})

using namespace ZVModelSupport;

ZVImportPlugin::ZVImportPlugin() : encoding_(QBStringEncoding::UTF8StringEncoding()) {}
ZVImportPlugin::~ZVImportPlugin() = default;

void ZVImportPlugin::awakeFromCreation()
{
    QBDatabaseObject::awakeFromCreation();
    dateFormat_ = localeDateFormat();
}

bool ZVImportPlugin::storesRawValues() const
{
    return (isLoadingValues() && !isBeingImported()) || isUndoingOrRedoing(this);
}

const QBClass* ZVImportPlugin::pluginClassNamed(const QString& className)
{
    const std::optional<QList<const QBClass*>> plugins
        = QBPluginsManager::sharedManager().pluginsOfType(ZVImportPlugin::staticClass());
    if (plugins) {
        for (const QBClass* cls : *plugins) {
            if (cls->name() == className && cls->isSubclassOf(ZVImportPlugin::staticClass()))
                return cls;
        }
    }
    return nullptr;
}

// Format contract

std::optional<ZVImportedAccountList> ZVImportPlugin::parseData(const QByteArray& data, std::optional<QString>* text,
                                                              QBError* error)
{
    const QBStringEncoding* used = encoding_ ? encoding_ : QBStringEncoding::UTF8StringEncoding();
    std::optional<QString> decoded = QBStringFromData(data, used->value(), error);
    if (text)
        *text = decoded;
    return parseText(decoded);
}

std::optional<ZVImportedAccountList> ZVImportPlugin::parseText(const std::optional<QString>& text)
{
    Q_UNUSED(text);
    return std::nullopt;
}

std::optional<QStringList> ZVImportPlugin::possibleTransactionsFieldsForKeyPath(const QString& keyPath) const
{
    Q_UNUSED(keyPath);
    return std::nullopt;
}

std::optional<QStringList> ZVImportPlugin::possibleSplitsFieldsForKeyPath(const QString& keyPath) const
{
    Q_UNUSED(keyPath);
    return std::nullopt;
}

QList<const QBStringEncoding*> ZVImportPlugin::availableEncodings() const
{
    return QBStringEncoding::constants();
}

QList<const QBCharacterSeparator*> ZVImportPlugin::availableDecimalSeparators()
{
    return {QBCharacterSeparator::dotSeparator(), QBCharacterSeparator::commaSeparator()};
}

QList<const QBCharacterSeparator*> ZVImportPlugin::availableGroupingSeparators()
{
    return {QBCharacterSeparator::noSeparator(), QBCharacterSeparator::spaceSeparator(),
            QBCharacterSeparator::dotSeparator(), QBCharacterSeparator::commaSeparator(),
            QBCharacterSeparator::quoteSeparator()};
}

// Stored properties

void ZVImportPlugin::setList(ZVImportPluginsList* list)
{
    if (list == list_)
        return;
    list_ = list;
    didChangeValueForKey(QStringLiteral("list"));
    if (isLoadingValues() && !isBeingImported())
        return;
    if (!isUndoingOrRedoing(this))
        setName(name_);
    addModification();
}

void ZVImportPlugin::setName(const QString& name)
{
    QString value = name.isEmpty() ? QBLocalizedString(QStringLiteral("NewImportPlugin")) : name;
    if (storesRawValues()) {
        setStoredValue<&P::setName>(name_, name);
        return;
    }
    if (list_) {
        QSet<QString> taken;
        for (const ZVImportPlugin* other : list_->plugins()) {
            if (other != this)
                taken.insert(other->name_);
        }
        value = QB::uniqueValue(taken, value, QStringLiteral("%1 %2"), QStringLiteral("(.*) ([0-9]+)"));
    }
    setStoredValue<&P::setName>(name_, value);
}

void ZVImportPlugin::setEncoding(const QBStringEncoding* encoding)
{
    if (!encoding && !storesRawValues())
        encoding = QBStringEncoding::UTF8StringEncoding();
    setStoredValue<&P::setEncoding>(encoding_, encoding);
}

QString ZVImportPlugin::localeDateFormat()
{
    QBDateFormatter formatter;
    formatter.setLocalizedDateFormatFromTemplate(QStringLiteral("yyyyMMdd"));
    return formatter.dateFormat();
}

void ZVImportPlugin::setDateFormat(const QString& dateFormat)
{
    if (dateFormat.isEmpty() && !storesRawValues()) {
        setStoredValue<&P::setDateFormat>(dateFormat_, localeDateFormat());
        return;
    }
    setStoredValue<&P::setDateFormat>(dateFormat_, dateFormat);
}

void ZVImportPlugin::setDecimalSeparator(const QBCharacterSeparator* separator)
{
    if (!setStoredValue<&P::setDecimalSeparator>(decimalSeparator_, separator) || storesRawValues())
        return;
    if (separator && (!groupingSeparator_ || groupingSeparator_->character() == separator->character()))
        setGroupingSeparator(groupingCounterpart(separator));
    else if (!separator && groupingSeparator_)
        setGroupingSeparator(nullptr);
}

void ZVImportPlugin::setGroupingSeparator(const QBCharacterSeparator* separator)
{
    if (!setStoredValue<&P::setGroupingSeparator>(groupingSeparator_, separator) || storesRawValues())
        return;
    if (separator && (!decimalSeparator_ || decimalSeparator_->character() == separator->character()))
        setDecimalSeparator(decimalCounterpart(separator));
    else if (!separator && decimalSeparator_)
        setDecimalSeparator(nullptr);
}

void ZVImportPlugin::setAccountsMapping(const QVariantMap& mapping)
{
    setStoredValue<&P::setAccountsMapping>(accountsMapping_, sanitizedMapping(mapping, false, QStringLiteral("accountsMapping")));
}

void ZVImportPlugin::setTransactionsMapping(const QVariantMap& mapping)
{
    setStoredValue<&P::setTransactionsMapping>(transactionsMapping_,
                                                sanitizedMapping(mapping, false, QStringLiteral("transactionsMapping")));
}

void ZVImportPlugin::setSplitsMapping(const QVariantMap& mapping)
{
    setStoredValue<&P::setSplitsMapping>(splitsMapping_, sanitizedMapping(mapping, false, QStringLiteral("splitsMapping")));
}

void ZVImportPlugin::setMappedValues(const QVariantMap& mapping)
{
    setStoredValue<&P::setMappedValues>(mappedValues_, sanitizedMapping(mapping, true, QStringLiteral("mappedValues")));
}

QString ZVImportPlugin::accountIDForDescription(const QString& description) const
{
    return accountsMapping_.value(description).toString();
}

void ZVImportPlugin::mapAccountID(const QString& accountID, const QString& description)
{
    QVariantMap mapping = accountsMapping_;
    if (accountID.isNull())
        mapping.remove(description);
    else
        mapping.insert(description, accountID);
    setAccountsMapping(mapping);
}

void ZVImportPlugin::mapTransactionsField(const QString& field, const QString& keyPath)
{
    QVariantMap mapping = transactionsMapping_;
    if (field.isNull())
        mapping.remove(keyPath);
    else
        mapping.insert(keyPath, field);
    setTransactionsMapping(mapping);
}

void ZVImportPlugin::mapSplitsField(const QString& field, const QString& keyPath)
{
    QVariantMap mapping = splitsMapping_;
    if (field.isNull())
        mapping.remove(keyPath);
    else
        mapping.insert(keyPath, field);
    setSplitsMapping(mapping);
}

void ZVImportPlugin::mapValue(const QString& value, const QString& key)
{
    QVariantMap mapping = mappedValues_;
    mapping.insert(key, value.isNull() ? QVariant::fromValue(nullptr) : QVariant(value));
    setMappedValues(mapping);
}

QString ZVImportPlugin::mappedValueForKey(const QString& key) const
{
    const QVariant value = mappedValues_.value(key);
    return value.metaType() == QMetaType::fromType<QString>() ? value.toString() : QString();
}

QString ZVImportPlugin::mappingKey(const QString& className, const QString& text)
{
    return className + QLatin1Char('.') + text;
}

void ZVImportPlugin::setCategorize(bool value) { setStoredValue<&P::setCategorize>(categorize_, value); }
void ZVImportPlugin::setSetClearedStatusByDefault(bool value)
{
    setStoredValue<&P::setSetClearedStatusByDefault>(setClearedStatusByDefault_, value);
}
void ZVImportPlugin::setApplyRules(bool value) { setStoredValue<&P::setApplyRules>(applyRules_, value); }
void ZVImportPlugin::setReconcile(bool value) { setStoredValue<&P::setReconcile>(reconcile_, value); }
void ZVImportPlugin::setReconcileUsingName(bool value)
{
    setStoredValue<&P::setReconcileUsingName>(reconcileUsingName_, value);
}
void ZVImportPlugin::setReconcileUsingDate(bool value)
{
    setStoredValue<&P::setReconcileUsingDate>(reconcileUsingDate_, value);
}
void ZVImportPlugin::setNumberOfDays(int days)
{
    if (days < 0) {
        qCWarning(lcZVImport) << "A negative number of days counts as 0 in configuration" << ID();
        days = 0;
    }
    setStoredValue<&P::setNumberOfDays>(numberOfDays_, days);
}
void ZVImportPlugin::setUpdateDate(bool value) { setStoredValue<&P::setUpdateDate>(updateDate_, value); }
void ZVImportPlugin::setUpdateValueDate(bool value) { setStoredValue<&P::setUpdateValueDate>(updateValueDate_, value); }
void ZVImportPlugin::setUpdateName(bool value) { setStoredValue<&P::setUpdateName>(updateName_, value); }
void ZVImportPlugin::setUpdateComment(bool value) { setStoredValue<&P::setUpdateComment>(updateComment_, value); }
void ZVImportPlugin::setUpdateStatus(bool value) { setStoredValue<&P::setUpdateStatus>(updateStatus_, value); }
void ZVImportPlugin::setShowSettings(bool value) { setStoredValue<&P::setShowSettings>(showSettings_, value); }
void ZVImportPlugin::setShowMapping(bool value) { setStoredValue<&P::setShowMapping>(showMapping_, value); }

// Transient state

void ZVImportPlugin::addDataProvider(QBRuntimeObject* provider)
{
    if (!provider || dataProviders().contains(provider))
        return;
    dataProviders_.append(QBWeakPointer<QBRuntimeObject>(provider));
    didChangeValueForKey(QStringLiteral("title"));
}

void ZVImportPlugin::removeDataProvider(QBRuntimeObject* provider)
{
    dataProviders_.removeIf([provider](const QBWeakPointer<QBRuntimeObject>& held) {
        return !held.get() || held.get() == provider;
    });
    didChangeValueForKey(QStringLiteral("title"));
}

QList<QBRuntimeObject*> ZVImportPlugin::dataProviders() const
{
    QList<QBRuntimeObject*> providers;
    for (const QBWeakPointer<QBRuntimeObject>& held : dataProviders_) {
        if (QBRuntimeObject* provider = held.get())
            providers.append(provider);
    }
    return providers;
}

QString ZVImportPlugin::title() const
{
    QStringList names;
    for (const QBRuntimeObject* provider : dataProviders())
        names.append(provider->valueForKey(QStringLiteral("name")).toString());
    QCollator collator;
    collator.setNumericMode(true);
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    std::sort(names.begin(), names.end(), [&collator](const QString& a, const QString& b) { return collator.compare(a, b) < 0; });
    return names.join(QStringLiteral(", "));
}

// Store hooks

void ZVImportPlugin::readColumns(QBDatabaseResultSet& row)
{
    QBDatabaseObject::readColumns(row);
    LoadingScope loading(this);
    const QString listID = row.stringForColumn(QStringLiteral("list"));
    if (!listID.isEmpty()) {
        auto* list = databaseManager() ? databaseManager()->objectWithID<ZVImportPluginsList>(listID) : nullptr;
        if (!list)
            qCWarning(lcZVImport) << "Configuration" << ID() << "names a list that does not exist:" << listID;
        list_ = list;
    }
    for (const QString& column : MappingColumns) {
        const QVariant stored = row.JSONObjectForColumn(column);
        if (stored.isValid() && stored.metaType() != QMetaType::fromType<QVariantMap>()) {
            qCWarning(lcZVImport) << "Ignored" << column << "of configuration" << ID() << ": not a JSON object";
            continue;
        }
        setValueForKey(stored, column);
    }
    if (numberOfDays_ < 0) {
        qCWarning(lcZVImport) << "A negative number of days counts as 0 in configuration" << ID();
        numberOfDays_ = 0;
    }
}

void ZVImportPlugin::takeValuesFrom(const QBDatabaseObject& source)
{
    QBDatabaseObject::takeValuesFrom(source);
    const auto* plugin = dynamic_cast<const ZVImportPlugin*>(&source);
    if (!plugin || !plugin->list_ || !databaseManager())
        return;
    const QString listID = plugin->list_->ID();
    if (!isBeingImported()) {
        list_ = databaseManager()->objectWithID<ZVImportPluginsList>(listID);
        return;
    }
    // From the other copy: joins the list of that ID when it is or comes
    // there; without one the configuration has no place and goes.
    databaseManager()->requestObjectWithID(listID, [this](QBDatabaseObject* found) {
        if (auto* list = dynamic_cast<ZVImportPluginsList*>(found))
            list->addPlugins({this});
        else
            deleteObject();
    });
}

void ZVImportPlugin::deleteOwnedObjects(bool recordTombstone)
{
    QBDatabaseObject::deleteOwnedObjects(recordTombstone);
    if (list_)
        list_->removePlugins({this});
    // The providers drop the configuration (they come with the data providers).
    for (QBRuntimeObject* provider : dataProviders())
        provider->setValueForKey(QVariant(), QStringLiteral("plugin"));
}

QString ZVImportPlugin::synchronizationDescription() const
{
    return fillFormat(QBLocalizedSynchronizationString(QStringLiteral("ImportPlugin")), {formatDescription(), name_});
}
