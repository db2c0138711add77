/*
 * Holds the stored side of an import configuration: it registers the properties with the store,
 * and its setters keep the values consistent. The two separator setters call each other so that
 * the pair stays complete, and the mapping setters filter their input through sanitizedMapping.
 * The map... methods copy the current map, change the copy and hand it to the matching setter, so
 * the same filter covers single edits. Reading a row goes back through the mapping setters by key.
 * For a statement, parseData decodes the bytes and passes the text to the virtual parseText, which
 * reads nothing here and is overridden by a format.
 */
#include "import/plugins/ZVImportPlugin.h"

#include <QLocale>

#include "foundation/QBCharacterSeparator.h"
#include "foundation/QBStringEncoding.h"
#include "foundation/QBTextEncoding.h"
#include "import/plugins/ZVImportLogging.h"
#include "import/plugins/ZVImportPluginsList.h"
#include "import/plugins/ZVUnmappedImportedValue.h"
#include "library/ZVConfiguredPluginFields.h"
#include "library/ZVModelSupport.h"
#include "store/QBDatabaseManager.h"
#include "store/QBDatabaseResultSet.h"

Q_LOGGING_CATEGORY(lcZVImport, "zelvano.import")

using P = ZVImportPlugin;

namespace {

// These names serve twice in readColumns, as the column to read and as the key to set, so they
// must stay equal to the names registered with fields.json below.
const QStringList MappingColumns{QStringLiteral("accountsMapping"), QStringLiteral("transactionsMapping"),
                                 QStringLiteral("splitsMapping"), QStringLiteral("mappedValues")};

// Text to text entries only (and JSON null where allowed): anything else from a
// document is dropped and logged.
QVariantMap sanitizedMapping(const QVariantMap& mapping, bool allowsNull, const QString& what)
{
    // Types are compared exactly and nothing is converted: a JSON number 12 is dropped, not kept
    // as "12". Where null is allowed, an invalid variant and a nullptr both end up as a nullptr
    // variant, so the key itself survives.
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

// Null when no separator is registered for the character, or when the registered one is not among
// those listed. Both counterpart functions rely on that null to choose their fallback.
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
    // With a locale that groups by dots, a decimal comma gets the dot. A decimal dot in the same
    // locale would meet itself, so it gets noSeparator, which is a set value and not an absent
    // one.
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
    // With a locale whose decimal point is a comma, grouping by dots gives the comma, while
    // grouping by commas falls through to the dot. The result must differ from the grouping, or
    // the two setters would keep correcting each other.
    const QBCharacterSeparator* decimal
        = registeredSeparator(QLocale().decimalPoint(), ZVImportPlugin::availableDecimalSeparators());
    if (decimal && decimal->character() != grouping->character())
        return decimal;
    // Also reached when the locale's decimal point is not a listed separator; grouping by anything
    // but the dot then gives the dot.
    return grouping == QBCharacterSeparator::dotSeparator() ? QBCharacterSeparator::commaSeparator()
                                                            : QBCharacterSeparator::dotSeparator();
}

} // namespace

// The superclass stays QBDatabaseObject (see ZVConfiguredPlugin).
QB_DEFINE_STORED_CLASS(ZVImportPlugin, QBDatabaseObject, [](QBStoredClassBuilder<ZVImportPlugin>& c) {
    c.table(QStringLiteral("ZVImportPlugin"));
    c.flags(QBStoredClassFlag::Stored | QBStoredClassFlag::Archivable);
    c.synchronizationPriority(1000);
    ZVConfiguredPluginFields<P> fields(c, QStringLiteral("ImportPlugin"));
    fields.classListAndName(&P::list, &P::setList);
    fields.encoding();
    fields.dateFormat();
    fields.separator("decimalSeparator", &P::decimalSeparator, &P::setDecimalSeparator);
    fields.separator("groupingSeparator", &P::groupingSeparator, &P::setGroupingSeparator);
    fields.json("accountsMapping", &P::accountsMapping, &P::setAccountsMapping);
    fields.json("transactionsMapping", &P::transactionsMapping, &P::setTransactionsMapping);
    fields.json("splitsMapping", &P::splitsMapping, &P::setSplitsMapping);
    fields.json("mappedValues", &P::mappedValues, &P::setMappedValues);
    fields.flag("categorize", &P::categorize, &P::setCategorize);
    fields.flag("setClearedStatusByDefault", &P::setClearedStatusByDefault, &P::setSetClearedStatusByDefault);
    fields.flag("applyRules", &P::applyRules, &P::setApplyRules);
    fields.flag("reconcile", &P::reconcile, &P::setReconcile);
    fields.flag("reconcileUsingName", &P::reconcileUsingName, &P::setReconcileUsingName);
    fields.flag("reconcileUsingDate", &P::reconcileUsingDate, &P::setReconcileUsingDate);
    c.field({QStringLiteral("numberOfDays"), QBColumnEncoding::Int}, &P::numberOfDays, &P::setNumberOfDays)
        .synchronizedAs(fields.label("numberOfDays"))
        .archivedAs(QStringLiteral("numberOfDays"));
    fields.flag("updateDate", &P::updateDate, &P::setUpdateDate);
    fields.flag("updateValueDate", &P::updateValueDate, &P::setUpdateValueDate);
    fields.flag("updateName", &P::updateName, &P::setUpdateName);
    fields.flag("updateComment", &P::updateComment, &P::setUpdateComment);
    fields.flag("updateStatus", &P::updateStatus, &P::setUpdateStatus);
    fields.flag("showSettings", &P::showSettings, &P::setShowSettings);
    fields.flag("showMapping", &P::showMapping, &P::setShowMapping);
    // This value is computed from two flags and has no setter, so both are named as its
    // dependencies; a condition added to canModifyNumberOfDays must be added here too.
    c.property(QStringLiteral("canModifyNumberOfDays"), &P::canModifyNumberOfDays)
        .dependsOn({QStringLiteral("reconcile"), QStringLiteral("reconcileUsingDate")});
    c.property(QStringLiteral("title"), &P::title);
    // The format name the configurations list sorts and groups by.
    c.property(QStringLiteral("formatDescription"), &P::formatDescription);
    c.creatable();
})

using namespace ZVModelSupport;

ZVImportPlugin::ZVImportPlugin() : ZVConfiguredPlugin(QStringLiteral("NewImportPlugin"), QStringLiteral("ImportPlugin")) {}
ZVImportPlugin::~ZVImportPlugin() = default;

// The static cast relies on the configured list being a ZVImportPluginsList: setList takes no
// other type, and ownList answers null for an object of another type.
ZVImportPluginsList* ZVImportPlugin::list() const
{
    return static_cast<ZVImportPluginsList*>(configuredList());
}

void ZVImportPlugin::setList(ZVImportPluginsList* list)
{
    setConfiguredList(list);
}

ZVConfiguredPluginsList* ZVImportPlugin::ownList(QBDatabaseObject* object) const
{
    return dynamic_cast<ZVImportPluginsList*>(object);
}

const QLoggingCategory& ZVImportPlugin::logCategory() const
{
    return lcZVImport();
}

const QBClass* ZVImportPlugin::pluginClassNamed(const QString& className)
{
    return registeredPluginClass(staticClass(), className);
}

// Format contract

std::optional<ZVImportedAccountList> ZVImportPlugin::parseData(const QByteArray& data, std::optional<QString>* text,
                                                              QBError* error)
{
    // Without a chosen encoding the bytes are read as UTF-8.
    const QBStringEncoding* used = encoding() ? encoding() : QBStringEncoding::UTF8StringEncoding();
    std::optional<QString> decoded = QBStringFromData(data, used->value(), error);
    // The result is handed back even when decoding failed, and parseText is then called with no
    // text. An override of parseText must therefore cope with an absent text; the caller can tell
    // undecodable bytes from an unknown format by looking at this value.
    if (text)
        *text = decoded;
    return parseText(decoded);
}

bool ZVImportPlugin::dataIsItsOwnText(const QByteArray&) const
{
    return false;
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

// Stored properties

void ZVImportPlugin::setDecimalSeparator(const QBCharacterSeparator* separator)
{
    // The member takes its new value before the other setter is called. That order ends the mutual
    // calls: the other setter finds this side already set, and different from its own, and does
    // not call back. While raw values are stored, each separator is taken alone and the pair is
    // not completed.
    if (!setStoredValue<&P::setDecimalSeparator>(decimalSeparator_, separator) || storesRawValues())
        return;
    // Example: with decimal dot and grouping comma, choosing a decimal comma collides with the
    // grouping. groupingCounterpart then gives the dot in a locale that groups by dots, and no
    // separator in one that groups by commas. A grouping that does not collide is kept.
    if (separator && (!groupingSeparator_ || groupingSeparator_->character() == separator->character()))
        setGroupingSeparator(groupingCounterpart(separator));
    else if (!separator && groupingSeparator_)
        setGroupingSeparator(nullptr);
}

void ZVImportPlugin::setGroupingSeparator(const QBCharacterSeparator* separator)
{
    if (!setStoredValue<&P::setGroupingSeparator>(groupingSeparator_, separator) || storesRawValues())
        return;
    // The mirror of setDecimalSeparator: with decimal dot and grouping comma, choosing to group by
    // dots moves the decimal separator to the comma. Clearing the grouping also clears the decimal
    // separator, which puts the numbers back to guessed separators.
    if (separator && (!decimalSeparator_ || decimalSeparator_->character() == separator->character()))
        setDecimalSeparator(decimalCounterpart(separator));
    else if (!separator && decimalSeparator_)
        setDecimalSeparator(nullptr);
}

void ZVImportPlugin::setAccountsMapping(const QVariantMap& mapping)
{
    // Null entries are refused here and in the two field mappings: an unmapped key is simply
    // absent. Null has a meaning in the mapped values alone.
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
    // An unknown description gives a null text.
    return accountsMapping_.value(description).toString();
}

void ZVImportPlugin::mapAccountID(const QString& accountID, const QString& description)
{
    QVariantMap mapping = accountsMapping_;
    // A null ID removes the entry, whereas an empty but non-null one would be stored. The two
    // field mappings below follow the same rule.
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
    // Unlike the other map... methods, a null text does not remove the key. It stays with JSON
    // null, isValueMapped still answers true, and checkUnmappedValues does not ask about that text
    // again.
    mapping.insert(key, value.isNull() ? QVariant::fromValue(nullptr) : QVariant(value));
    setMappedValues(mapping);
}

QString ZVImportPlugin::mappedValueForKey(const QString& key) const
{
    const QVariant value = mappedValues_.value(key);
    // Null both for a key that is absent and for one mapped to nothing; isValueMapped tells them
    // apart.
    return value.metaType() == QMetaType::fromType<QString>() ? value.toString() : QString();
}

QString ZVImportPlugin::mappingKey(const QString& className, const QString& text)
{
    // For example, class "ZVSecurity" and text "Fund A" give "ZVSecurity.Fund A". These keys are
    // stored with the configuration, and the converters and the check step both build them here,
    // so another format would orphan the mappings already saved.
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

// Store hooks

void ZVImportPlugin::readColumns(QBDatabaseResultSet& row)
{
    ZVConfiguredPlugin::readColumns(row);
    // The scope lasts to the end of the method, so the setters called below by key all run inside
    // it.
    LoadingScope loading(this);
    for (const QString& column : MappingColumns) {
        const QVariant stored = row.JSONObjectForColumn(column);
        // A column without a value is passed on to the setter; a value that is present but not an
        // object is skipped, and the member keeps what it had.
        if (stored.isValid() && stored.metaType() != QMetaType::fromType<QVariantMap>()) {
            qCWarning(lcZVImport) << "Ignored" << column << "of configuration" << ID() << ": not a JSON object";
            continue;
        }
        // Setting by key reaches the mapping setter, so entries read from the store pass through
        // sanitizedMapping as well.
        setValueForKey(stored, column);
    }
    // Corrected directly in the member and not through setNumberOfDays, so that reading a row does
    // not go through setStoredValue for this value.
    if (numberOfDays_ < 0) {
        qCWarning(lcZVImport) << "A negative number of days counts as 0 in configuration" << ID();
        numberOfDays_ = 0;
    }
}
