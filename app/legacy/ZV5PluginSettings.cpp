/*
 * Copies plug-in configurations to and from managed objects through tables of key, getter and
 * setter, so that write() and read() are plain loops over the same list. Kinds makes the entries,
 * with one factory per shape of value; sharedAnd() and pathSettings() join them into tables, and
 * each settings() specialization keeps its table in a static. The order of a table is the order in
 * which read() calls the setters, so moving an entry can change the result of an import.
 */
#include "legacy/ZV5PluginSettings.h"

#include "legacy/ZV5DocumentExporter.h"
#include "legacy/ZV5ManagedObject.h"
#include "legacy/ZV5ValueTransformer.h"

#include "export/ZVExportPlugin.h"
#include "export/writers/ZVJSONExportPlugin.h"
#include "export/writers/ZVXMLExportPlugin.h"
#include "import/plugins/ZVImportPlugin.h"
#include "import/readers/ZVJSONImportPlugin.h"
#include "import/readers/ZVXMLImportPlugin.h"

#include "foundation/QBCharacterSeparator.h"
#include "foundation/QBStringEncoding.h"

namespace {

// The kinds of settings, each with how it is written and read.
template <class Plugin>
struct Kinds {
    using Setting = typename ZV5PluginSettings<Plugin>::Setting;

    // Getter and setter are template arguments, so the lambdas capture nothing and convert to the
    // plain function pointers a Setting holds. A null value arrives as an empty text and replaces
    // what the plug-in had, unlike a null flag or number.
    template <auto Getter, auto Setter>
    static Setting text(const char* key)
    {
        return {key, [](const Plugin& p) { return QVariant((p.*Getter)()); },
                [](Plugin& p, const QVariant& v) { (p.*Setter)(v.toString()); }};
    }

    // Constants travel by name; a name the current classes lack gives none.
    template <class Constant, auto Getter, auto Setter>
    static Setting constant(const char* key)
    {
        return {key, [](const Plugin& p) { return ZV5DocumentExporter::constant((p.*Getter)()); },
                [](Plugin& p, const QVariant& v) {
                    // The type is checked first, so that a null value or one of another type ends
                    // as an empty name. The setter then gets nullptr, which clears the constant
                    // instead of keeping the plug-in's default.
                    const QString name = v.typeId() == qMetaTypeId<ZV5Constant>() ? v.value<ZV5Constant>().name : QString();
                    (p.*Setter)(name.isEmpty() ? nullptr : Constant::constantWithName(name));
                }};
    }

    // A null value, or one that is no map, turns into an empty map, so reading it clears the
    // plug-in's mapping.
    template <auto Getter, auto Setter>
    static Setting map(const char* key)
    {
        return {key, [](const Plugin& p) { return QVariant((p.*Getter)()); },
                [](Plugin& p, const QVariant& v) { (p.*Setter)(v.toMap()); }};
    }

    template <auto Getter, auto Setter>
    static Setting flag(const char* key)
    {
        // The cast makes the variant hold a Boolean whatever type the getter returns.
        return {key, [](const Plugin& p) { return QVariant(bool((p.*Getter)())); },
                [](Plugin& p, const QVariant& v) {
                    if (!v.isNull())
                        (p.*Setter)(v.toBool());
                }};
    }

    template <auto Getter, auto Setter>
    static Setting integer(const char* key)
    {
        return {key, [](const Plugin& p) { return QVariant((p.*Getter)()); },
                [](Plugin& p, const QVariant& v) {
                    // Just null keeps the default: a stored 0 is applied, and a text that is no
                    // number is applied as 0 too.
                    if (!v.isNull())
                        (p.*Setter)(int(v.toLongLong()));
                }};
    }

    // A list of texts; other items of a stored list are dropped.
    template <auto Getter, auto Setter>
    static Setting texts(const char* key)
    {
        return {key,
                [](const Plugin& p) {
                    const QStringList& list = (p.*Getter)();
                    // Stored as a list of variants, each holding a QString, which is the item type
                    // the reading side below looks for.
                    return QVariant(QVariantList(list.begin(), list.end()));
                },
                [](Plugin& p, const QVariant& v) {
                    // A missing list keeps the plug-in's own, while a stored empty list goes on to
                    // the setter and empties it.
                    if (v.isNull())
                        return;
                    QStringList list;
                    // The type test comes before toString(), which would turn numbers into texts:
                    // a stored list of "a", 5 and "b" is read as "a" and "b".
                    for (const QVariant& item : v.toList())
                        if (item.typeId() == QMetaType::QString)
                            list.append(item.toString());
                    (p.*Setter)(list);
                }};
    }
};

// What both families of configurations keep, with each family's own settings
// placed where the import applies them.
template <class Plugin>
using Settings = QList<typename ZV5PluginSettings<Plugin>::Setting>;

// Builds a family's table in a fixed order: name and formats, the family's first group, the common
// mappings, the family's second group, and the two show flags last. Either group may be empty.
template <class Plugin>
Settings<Plugin> sharedAnd(const Settings<Plugin>& beforeMappings, const Settings<Plugin>& afterMappings)
{
    using K = Kinds<Plugin>;
    using P = Plugin;
    // The decimal separator goes in before the grouping separator. As one's setter looks at the
    // other, swapping these two entries could change which pair is kept.
    Settings<Plugin> settings{
        K::template text<&P::name, &P::setName>("name"),
        K::template constant<QBStringEncoding, &P::encoding, &P::setEncoding>("encoding"),
        K::template text<&P::dateFormat, &P::setDateFormat>("dateFormat"),
        K::template constant<QBCharacterSeparator, &P::decimalSeparator, &P::setDecimalSeparator>("decimalSeparator"),
        K::template constant<QBCharacterSeparator, &P::groupingSeparator, &P::setGroupingSeparator>("groupingSeparator"),
    };
    settings.append(beforeMappings);
    settings.append(Settings<Plugin>{
        K::template map<&P::transactionsMapping, &P::setTransactionsMapping>("transactionsMapping"),
        K::template map<&P::splitsMapping, &P::setSplitsMapping>("splitsMapping"),
        K::template map<&P::mappedValues, &P::setMappedValues>("mappedValues"),
    });
    settings.append(afterMappings);
    settings.append(Settings<Plugin>{
        K::template flag<&P::showSettings, &P::setShowSettings>("showSettings"),
        K::template flag<&P::showMapping, &P::setShowMapping>("showMapping"),
    });
    return settings;
}

// The paths of the XML and JSON kinds, of either family.
template <class Plugin>
Settings<Plugin> pathSettings()
{
    using K = Kinds<Plugin>;
    using P = Plugin;
    // The member pointers are taken from the plug-in class itself, so a class fits here if it has
    // these five getter and setter pairs; no common base is asked for.
    return {
        K::template text<&P::accountsPath, &P::setAccountsPath>("accountsPath"),
        K::template text<&P::accountNamePath, &P::setAccountNamePath>("accountNamePath"),
        K::template text<&P::accountNumberPath, &P::setAccountNumberPath>("accountNumberPath"),
        K::template text<&P::transactionsPath, &P::setTransactionsPath>("transactionsPath"),
        K::template text<&P::splitsPath, &P::setSplitsPath>("splitsPath"),
    };
}

} // namespace

template <>
const QList<ZV5PluginSettings<ZVImportPlugin>::Setting>& ZV5PluginSettings<ZVImportPlugin>::settings()
{
    using K = Kinds<ZVImportPlugin>;
    using P = ZVImportPlugin;
    // The table is built on the first call and kept for the program's life, so the returned
    // reference stays valid. The accounts mapping precedes the other mappings; the rule, reconcile
    // and update settings follow them.
    static const QList<Setting> settings = sharedAnd<P>(
        {K::map<&P::accountsMapping, &P::setAccountsMapping>("accountsMapping")},
        {
            K::flag<&P::setClearedStatusByDefault, &P::setSetClearedStatusByDefault>("setClearedStatusByDefault"),
            K::flag<&P::applyRules, &P::setApplyRules>("applyRules"),
            K::flag<&P::reconcile, &P::setReconcile>("reconcile"),
            K::flag<&P::reconcileUsingName, &P::setReconcileUsingName>("reconcileUsingName"),
            K::flag<&P::reconcileUsingDate, &P::setReconcileUsingDate>("reconcileUsingDate"),
            K::integer<&P::numberOfDays, &P::setNumberOfDays>("numberOfDays"),
            K::flag<&P::updateDate, &P::setUpdateDate>("updateDate"),
            K::flag<&P::updateValueDate, &P::setUpdateValueDate>("updateValueDate"),
            K::flag<&P::updateName, &P::setUpdateName>("updateName"),
            K::flag<&P::updateComment, &P::setUpdateComment>("updateComment"),
            K::flag<&P::updateStatus, &P::setUpdateStatus>("updateStatus"),
        });
    return settings;
}

template <>
const QList<ZV5PluginSettings<ZVExportPlugin>::Setting>& ZV5PluginSettings<ZVExportPlugin>::settings()
{
    using K = Kinds<ZVExportPlugin>;
    using P = ZVExportPlugin;
    // The field lists are applied ahead of the mappings. The empty second group means that the
    // show flags follow directly after the mappings.
    static const QList<Setting> settings = sharedAnd<P>(
        {
            K::texts<&P::transactionsFields, &P::setTransactionsFields>("transactionsFields"),
            K::texts<&P::splitsFields, &P::setSplitsFields>("splitsFields"),
        },
        {});
    return settings;
}

// Defines settings() for a class with the five paths and nothing else. The name, formats and
// mappings of such a plug-in are in its family's table, so covering it in full takes a second call
// through ZVImportPlugin or ZVExportPlugin.
#define ZV5_PATH_SETTINGS(Plugin)                                                        \
    template <>                                                                          \
    const QList<ZV5PluginSettings<Plugin>::Setting>& ZV5PluginSettings<Plugin>::settings() \
    {                                                                                    \
        static const QList<Setting> settings = pathSettings<Plugin>();                   \
        return settings;                                                                 \
    }
// These specializations have to stand before the explicit instantiations below, whose write() and
// read() call settings().
ZV5_PATH_SETTINGS(ZVXMLImportPlugin)
ZV5_PATH_SETTINGS(ZVJSONImportPlugin)
ZV5_PATH_SETTINGS(ZVXMLExportPlugin)
ZV5_PATH_SETTINGS(ZVJSONExportPlugin)
#undef ZV5_PATH_SETTINGS

template <class Plugin>
void ZV5PluginSettings<Plugin>::write(ZV5ManagedObject& v5, const Plugin& plugin)
{
    // Every key of the table is written, even where the plug-in's value is empty, so each key must
    // name an attribute of the managed object given.
    for (const Setting& setting : settings())
        v5.setValue(QString::fromLatin1(setting.key), setting.value(plugin));
}

template <class Plugin>
void ZV5PluginSettings<Plugin>::read(Plugin& plugin, const ZV5ManagedObject& v5)
{
    // Runs in table order on a plug-in that should already hold its defaults, since null flags,
    // numbers and lists leave it as it is.
    for (const Setting& setting : settings())
        setting.setValue(plugin, v5.value(QString::fromLatin1(setting.key)));
}

// The bodies of write() and read() are visible in this source alone, so these lines emit them for
// other callers. A further plug-in class needs both a settings() specialization and a line here,
// or it will not link.
template class ZV5PluginSettings<ZVImportPlugin>;
template class ZV5PluginSettings<ZVExportPlugin>;
template class ZV5PluginSettings<ZVXMLImportPlugin>;
template class ZV5PluginSettings<ZVJSONImportPlugin>;
template class ZV5PluginSettings<ZVXMLExportPlugin>;
template class ZV5PluginSettings<ZVJSONExportPlugin>;
