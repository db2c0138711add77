/*
 * Exercises import configurations and the lists that own them against real documents: defaults,
 * setters, undo, storage, deletion, synchronization and copying. Most tests fetch the list for a
 * plugin class from the library, add configurations to it, and check both directions of the link,
 * from list to configuration and back. After saveAndReopen they look lists and configurations up
 * again, by class or by ID, instead of using the earlier pointers. The tests of undo wrap a change
 * in step so that one undo takes back just that change.
 */
#include "ZVImportTestSupport.h"

#include "ZVTestEnvironment.h"
#include "export/ZVURLExportDataHandler.h"
#include "export/writers/ZVCSVExportPlugin.h"
#include "foundation/QBCharacterSeparator.h"
#include "foundation/QBStringEncoding.h"
#include "foundation/QBTextEncoding.h"
#include "import/ZVLibraryImport.h"
#include "import/plugins/ZVImportPluginsList.h"
#include "import/providers/ZVURLImportDataProvider.h"
#include "library/ZVDatabaseManagerSynchronization.h"
#include "platform/QBLocalizedString.h"
#include "platform/QBUndoManager.h"
#include "store/QBDatabaseManagerCopy.h"
#include "store/QBDatabaseManagerCopyTask.h"
#include "store/QBDatabaseQuery.h"

namespace {

using ZVTestEnvironment::ScopedLocale;

using ZVImportPluginTest = ZVImportTest;

TEST_F(ZVImportPluginTest, ANewConfigurationReadsBackItsDefaultsAfterSaveAndReopen)
{
    ZVImportPluginsList* list = ZVLibraryImport::of(library).importPluginsList(ZVTestImportPlugin::staticClass());
    ZVTestImportPlugin* plugin = newPlugin();
    step([&] { list->addPlugins({plugin}); });
    // The ID is taken before reopening because it is the handle by which the stored configuration
    // is found again.
    const QString ID = plugin->ID();
    saveAndReopen();

    list = ZVLibraryImport::of(library).importPluginsList(ZVTestImportPlugin::staticClass());
    auto* reloaded = manager->objectWithID<ZVTestImportPlugin>(ID);
    ASSERT_TRUE(reloaded);
    EXPECT_EQ(reloaded->list(), list);
    EXPECT_TRUE(list->plugins().contains(reloaded));
    EXPECT_EQ(reloaded->name(), QStringLiteral("New Configuration"));
    EXPECT_EQ(reloaded->encoding(), QBStringEncoding::UTF8StringEncoding());
    EXPECT_EQ(reloaded->dateFormat(), ZVImportPlugin::localeDateFormat());
    EXPECT_FALSE(reloaded->dateFormat().isEmpty());
    // Null means that no separator was chosen. It has to come back as null, not as the separators
    // of the locale in force at the time of saving.
    EXPECT_EQ(reloaded->decimalSeparator(), nullptr);
    EXPECT_EQ(reloaded->groupingSeparator(), nullptr);
    EXPECT_TRUE(reloaded->accountsMapping().isEmpty());
    const std::vector<std::pair<const char*, bool>> flags{
        {"categorize", false},     {"setClearedStatusByDefault", false}, {"applyRules", true},
        {"reconcile", true},       {"reconcileUsingName", false},        {"reconcileUsingDate", true},
        {"updateDate", false},     {"updateValueDate", true},            {"updateName", false},
        {"updateComment", false},  {"updateStatus", true},               {"showSettings", true},
        {"showMapping", true}};
    // The flags are read by key as the generic property access does, so a wrong key fails here as
    // well as a wrong default.
    for (const auto& [key, expected] : flags)
        EXPECT_EQ(reloaded->valueForKey(QLatin1String(key)).toBool(), expected) << key;
    EXPECT_EQ(reloaded->numberOfDays(), 3);
    EXPECT_TRUE(reloaded->canModifyNumberOfDays());
    // Loading fills in the properties without counting as a change; otherwise a document just
    // opened would already have something to save.
    EXPECT_EQ(reloaded->modificationsCount(), 0);
}

TEST_F(ZVImportPluginTest, NamesAreUniqueInTheListAndUndoLeavesTheList)
{
    ZVImportPluginsList* list = ZVLibraryImport::of(library).importPluginsList(ZVTestImportPlugin::staticClass());
    ZVTestImportPlugin* first = newPlugin();
    ZVTestImportPlugin* second = newPlugin();
    // Each configuration is added in a step of its own, so the single undo below removes the
    // second and leaves the first in the list.
    step([&] { list->addPlugins({first}); });
    step([&] { list->addPlugins({second}); });
    EXPECT_EQ(first->name(), QStringLiteral("New Configuration"));
    EXPECT_EQ(second->name(), QStringLiteral("New Configuration 2"));
    // The name is taken by the first configuration, so the setter makes it unique again and ends
    // at the same "New Configuration 2".
    second->setName(QStringLiteral("New Configuration"));
    EXPECT_EQ(second->name(), QStringLiteral("New Configuration 2"));

    undo();
    EXPECT_FALSE(list->plugins().contains(second));
    // The undone configuration is still a live object; it has only lost its list.
    EXPECT_EQ(second->list(), nullptr);
    EXPECT_TRUE(list->plugins().contains(first));
}

// Setting one separator fills in the other from the current locale, and clearing one clears its
// partner. The two must never be the same character, as "1,234" could not be read then.
TEST_F(ZVImportPluginTest, SeparatorsComeInPairs)
{
    // Each row chooses exactly one separator and leaves the other null, which tells the loop which
    // setter to call.
    struct Case {
        const char* locale;
        const QBCharacterSeparator* chosenDecimal;
        const QBCharacterSeparator* chosenGrouping;
        const QBCharacterSeparator* expectedDecimal;
        const QBCharacterSeparator* expectedGrouping;
    };
    using S = QBCharacterSeparator;
    // For en_US with a comma chosen as decimal separator, the locale would group by comma too, so
    // grouping becomes noSeparator. With a dot chosen for grouping, the locale's decimal dot is
    // taken, so the decimal separator becomes the comma. A number can do without grouping but not
    // without a decimal separator, hence the two different ways out.
    const std::vector<Case> cases{
        {"de_DE", S::commaSeparator(), nullptr, S::commaSeparator(), S::dotSeparator()},
        {"en_US", S::dotSeparator(), nullptr, S::dotSeparator(), S::commaSeparator()},
        // The locale's grouping is the chosen decimal separator: no grouping rather than the same character.
        {"en_US", S::commaSeparator(), nullptr, S::commaSeparator(), S::noSeparator()},
        // The narrow no-break space of French groups as a space.
        {"fr_FR", S::commaSeparator(), nullptr, S::commaSeparator(), S::spaceSeparator()},
        {"de_DE", nullptr, S::spaceSeparator(), S::commaSeparator(), S::spaceSeparator()},
        // The locale's decimal separator is the chosen grouping: the other of dot and comma.
        {"en_US", nullptr, S::dotSeparator(), S::commaSeparator(), S::dotSeparator()},
        {"de_DE", nullptr, S::commaSeparator(), S::dotSeparator(), S::commaSeparator()},
    };
    for (const Case& c : cases) {
        // The locale has to be in place before the setter runs, since the missing partner is
        // derived from it at that point. It is scoped to one row.
        ScopedLocale locale(QLatin1String(c.locale));
        ZVTestImportPlugin* plugin = newPlugin();
        if (c.chosenDecimal)
            plugin->setDecimalSeparator(c.chosenDecimal);
        else
            plugin->setGroupingSeparator(c.chosenGrouping);
        EXPECT_EQ(plugin->decimalSeparator(), c.expectedDecimal) << c.locale;
        EXPECT_EQ(plugin->groupingSeparator(), c.expectedGrouping) << c.locale;
        // Clearing the grouping separator alone must reset the decimal separator as well, also in
        // the rows where the decimal separator was the one chosen.
        plugin->setGroupingSeparator(nullptr);
        EXPECT_EQ(plugin->decimalSeparator(), nullptr) << c.locale;
    }
}

TEST_F(ZVImportPluginTest, MappingsRecordThroughUndoableSetters)
{
    ZVTestImportPlugin* plugin = newPlugin();
    // Empties the undo history so that the creation of the configuration is not among the steps
    // undone below.
    manager->undoManager()->removeAllActions();
    // The value comes first and the key second. A null value is a mapping in its own right: the
    // key counts as mapped, to nothing, which differs from a key that was never mapped.
    step([&] { plugin->mapValue(QString(), QStringLiteral("ZVCategory.Food")); });
    EXPECT_TRUE(plugin->isValueMapped(QStringLiteral("ZVCategory.Food")));
    EXPECT_TRUE(plugin->mappedValueForKey(QStringLiteral("ZVCategory.Food")).isNull());
    step([&] { plugin->mapTransactionsField(QStringLiteral("D"), QStringLiteral("date")); });
    // For fields null means the opposite of what it means for values: it removes the entry, so
    // "date" is gone from the mapping until undo brings back "D".
    step([&] { plugin->mapTransactionsField(QString(), QStringLiteral("date")); });
    EXPECT_FALSE(plugin->transactionsMapping().contains(QStringLiteral("date")));
    undo();
    EXPECT_EQ(plugin->transactionsField(QStringLiteral("date")), QStringLiteral("D"));
    step([&] { plugin->mapAccountID(QStringLiteral("A1"), QStringLiteral("Checking [12]")); });
    // Looks the mapping up from the other side, from the description found in the data to the
    // account ID.
    EXPECT_EQ(plugin->accountIDForDescription(QStringLiteral("Checking [12]")), QStringLiteral("A1"));

    // A mapping that holds anything but texts keeps the texts only.
    plugin->setSplitsMapping({{QStringLiteral("amount"), QStringLiteral("A")}, {QStringLiteral("ratio"), 3}});
    EXPECT_EQ(plugin->splitsMapping(), QVariantMap({{QStringLiteral("amount"), QStringLiteral("A")}}));

    // The setters replace unusable input by a usable value: an empty format gives the locale's
    // format, a null encoding gives UTF-8, and -4 days are raised to 0.
    step([&] { plugin->setDateFormat(QString()); });
    EXPECT_EQ(plugin->dateFormat(), ZVImportPlugin::localeDateFormat());
    step([&] { plugin->setEncoding(nullptr); });
    EXPECT_EQ(plugin->encoding(), QBStringEncoding::UTF8StringEncoding());
    step([&] { plugin->setNumberOfDays(-4); });
    EXPECT_EQ(plugin->numberOfDays(), 0);
}

TEST_F(ZVImportPluginTest, NullMappingsSurviveSaveAndReopen)
{
    ZVImportPluginsList* list = ZVLibraryImport::of(library).importPluginsList(ZVTestImportPlugin::staticClass());
    ZVTestImportPlugin* plugin = newPlugin();
    list->addPlugins({plugin});
    // A null value must be stored as an entry. If saving left it out, the key would come back as
    // unmapped. The ordinary mapping beside it shows that the two kinds can be stored together.
    plugin->mapValue(QString(), QStringLiteral("ZVCategory.Food"));
    plugin->mapValue(QStringLiteral("Debit"), QStringLiteral("ZVAmountSign.-"));
    const QString ID = plugin->ID();
    saveAndReopen();
    auto* reloaded = manager->objectWithID<ZVTestImportPlugin>(ID);
    ASSERT_TRUE(reloaded);
    EXPECT_TRUE(reloaded->isValueMapped(QStringLiteral("ZVCategory.Food")));
    EXPECT_TRUE(reloaded->mappedValueForKey(QStringLiteral("ZVCategory.Food")).isNull());
    EXPECT_EQ(reloaded->mappedValueForKey(QStringLiteral("ZVAmountSign.-")), QStringLiteral("Debit"));
}

TEST_F(ZVImportPluginTest, ParseDataDecodesWithTheEncodingAndRefusesInvalidBytes)
{
    ZVTestImportPlugin* plugin = newPlugin();
    // The same bytes are parsed twice. In Latin-1 the byte 0xE9 is "é"; in UTF-8 it opens a
    // three-byte sequence, which the semicolon after it breaks.
    plugin->setEncoding(QBStringEncoding::ISOLatin1StringEncoding());
    std::optional<QString> text;
    auto accounts = plugin->parseData(QByteArray("account;Caf\xe9;1\n"), &text);
    ASSERT_TRUE(accounts);
    EXPECT_EQ(accounts->first()->name(), QStringLiteral("Café"));

    plugin->setEncoding(QBStringEncoding::UTF8StringEncoding());
    QBError error;
    // A failed decoding gives no accounts, leaves the text without a value although the variable
    // was passed to the earlier call too, and reports the error in the domain of the text
    // encodings.
    accounts = plugin->parseData(QByteArray("account;Caf\xe9;1\n"), &text, &error);
    EXPECT_FALSE(accounts);
    EXPECT_FALSE(text.has_value());
    EXPECT_EQ(error.domain(), QBTextEncodingErrorDomain);
}

TEST_F(ZVImportPluginTest, DamagedRowsAreSkippedOrRepairedAndTheOthersLoad)
{
    ZVImportPluginsList* list = ZVLibraryImport::of(library).importPluginsList(ZVTestImportPlugin::staticClass());
    ZVTestImportPlugin* good = newPlugin();
    list->addPlugins({good});
    const QString listID = list->ID();
    const QString goodID = good->ID();
    QBError error;
    // The list is saved first because the rows below are written straight to the table and refer
    // to it by its ID.
    ASSERT_TRUE(manager->saveChanges(manager->computeChanges(), &error));
    // The first row names a class that is no import configuration, the second a list ID that does
    // not exist. Both are skipped. The third has a valid class and list but bad values: an array
    // where a mapping belongs, a number among the mapped texts, negative days and an empty date
    // format. It is loaded with repairs.
    const std::vector<std::pair<const char*, QString>> rows{
        {"unknown", QStringLiteral("INSERT INTO ZVImportPlugin (ID, class, list, name) VALUES ('unknown', 'ZVLibrary', '%1', 'U')")},
        {"nolist", QStringLiteral("INSERT INTO ZVImportPlugin (ID, class, list, name) VALUES ('nolist', 'ZVTestImportPlugin', 'missing%1', 'N')")},
        {"damaged", QStringLiteral("INSERT INTO ZVImportPlugin (ID, class, list, name, transactionsMapping, mappedValues, numberOfDays, "
                                   "dateFormat) VALUES ('damaged', 'ZVTestImportPlugin', '%1', 'D', '[1,2]', '{\"a\":1,\"b\":\"x\"}', -5, '')")},
    };
    for (const auto& [name, sql] : rows) {
        // Puts the list's ID in place of %1; in the second row it lands behind "missing", which
        // makes an ID that matches no list.
        auto query = manager->prepareQuery(sql.arg(listID));
        ASSERT_TRUE(query) << name;
        ASSERT_TRUE(manager->executeQuery(query)) << name;
    }
    // Reopening is what reads the rows written above through the loading code.
    saveAndReopen();
    list = ZVLibraryImport::of(library).importPluginsList(ZVTestImportPlugin::staticClass());
    EXPECT_EQ(list->ID(), listID);
    EXPECT_TRUE(manager->objectWithID(goodID));
    EXPECT_FALSE(manager->objectWithID(QStringLiteral("unknown")));
    EXPECT_FALSE(manager->objectWithID(QStringLiteral("nolist")));
    auto* damaged = manager->objectWithID<ZVTestImportPlugin>(QStringLiteral("damaged"));
    ASSERT_TRUE(damaged);
    // The array is read as an empty mapping. Of the mapped values "a" goes, because 1 is not a
    // text, and "b" stays.
    EXPECT_TRUE(damaged->transactionsMapping().isEmpty());
    EXPECT_EQ(damaged->mappedValues(), QVariantMap({{QStringLiteral("b"), QStringLiteral("x")}}));
    EXPECT_EQ(damaged->numberOfDays(), 0);
    // Loading keeps an empty date format as it is, while setDateFormat would turn it into the
    // locale's format.
    EXPECT_TRUE(damaged->dateFormat().isEmpty());
    // The good configuration and the repaired one; the two skipped rows must not leave entries in
    // the list.
    EXPECT_EQ(list->plugins().size(), 2);
}

TEST_F(ZVImportPluginTest, ListsLoadPerClassAndRememberTheLastChoice)
{
    ZVImportPluginsList* tests = ZVLibraryImport::of(library).importPluginsList(ZVTestImportPlugin::staticClass());
    ZVImportPluginsList* others = ZVLibraryImport::of(library).importPluginsList(ZVOtherTestImportPlugin::staticClass());
    // Asking again for the same class must return the same list, not make a second one.
    EXPECT_EQ(ZVLibraryImport::of(library).importPluginsList(ZVTestImportPlugin::staticClass()), tests);
    // Lists are created on first request. That must not be undoable, or the user could undo
    // something they never did.
    EXPECT_FALSE(manager->undoManager()->canUndo());
    // Both configurations arrive in one call and still get different names; the second is found as
    // "New Configuration 2" below.
    tests->addPlugins({newPlugin(), newPlugin()});
    others->addPlugins({QBDatabaseObject::create<ZVOtherTestImportPlugin>(manager.get())});
    saveAndReopen();

    // Still one list for each class after reopening: the stored lists are found again instead of
    // new ones being added beside them.
    ASSERT_EQ(ZVLibraryImport::of(library).importPluginsLists().size(), 2);
    tests = ZVLibraryImport::of(library).importPluginsList(ZVTestImportPlugin::staticClass());
    others = ZVLibraryImport::of(library).importPluginsList(ZVOtherTestImportPlugin::staticClass());
    EXPECT_EQ(tests->plugins().size(), 2);
    EXPECT_EQ(others->plugins().size(), 1);
    for (ZVImportPlugin* plugin : tests->plugins())
        EXPECT_EQ(plugin->list(), tests);

    ZVImportPlugin* chosen = tests->plugin(QStringLiteral("New Configuration 2"));
    ASSERT_TRUE(chosen);
    tests->setLastSelectedPlugin(chosen);
    // The key holds the class name, so a choice made for one kind of import does not show up in
    // another.
    EXPECT_EQ(tests->lastSelectedPluginDefaultsKey(), QStringLiteral("ZVLastImportPlugin ZVTestImportPlugin"));
    EXPECT_EQ(tests->lastSelectedPlugin(), chosen);
    EXPECT_EQ(others->lastSelectedPlugin(), nullptr);
    // The choice does not follow the configuration to its new name: after the rename nothing
    // answers to what was remembered, and the result is null.
    chosen->setName(QStringLiteral("Renamed"));
    EXPECT_EQ(tests->lastSelectedPlugin(), nullptr);
    // Leaves no remembered choice behind under that key.
    tests->setLastSelectedPlugin(nullptr);
}

// Configurations are stored with the ID of their list. When that ID changes they have to be saved
// again, or their rows would name a list that no longer exists and be skipped on loading.
TEST_F(ZVImportPluginTest, ANewListIDRewritesItsConfigurations)
{
    ZVImportPluginsList* list = ZVLibraryImport::of(library).importPluginsList(ZVTestImportPlugin::staticClass());
    ZVTestImportPlugin* plugin = newPlugin();
    list->addPlugins({plugin});
    // Saving and reopening first brings the modification count to zero, so the count checked below
    // can come only from the new list ID.
    saveAndReopen();
    list = ZVLibraryImport::of(library).importPluginsList(ZVTestImportPlugin::staticClass());
    plugin = static_cast<ZVTestImportPlugin*>(*list->plugins().begin());
    list->setID(QStringLiteral("L2"));
    EXPECT_NE(plugin->modificationsCount(), 0);
    const QString ID = plugin->ID();
    saveAndReopen();
    list = ZVLibraryImport::of(library).importPluginsList(ZVTestImportPlugin::staticClass());
    EXPECT_EQ(list->ID(), QStringLiteral("L2"));
    EXPECT_TRUE(list->plugins().contains(manager->objectWithID<ZVImportPlugin>(ID)));
}

TEST_F(ZVImportPluginTest, DeletingDetachesProvidersAndDeletingAListDeletesItsConfigurations)
{
    ZVImportPluginsList* list = ZVLibraryImport::of(library).importPluginsList(ZVTestImportPlugin::staticClass());
    ZVTestImportPlugin* used = newPlugin();
    ZVTestImportPlugin* other = newPlugin();
    list->addPlugins({used, other});
    // The providers are attached in the order B, A, while the title reads "A, B": the names are
    // sorted and do not follow the order of attachment.
    ZVTestDataProvider b, a;
    b.setName(QStringLiteral("B"));
    a.setName(QStringLiteral("A"));
    EXPECT_EQ(used->title(), QString());
    b.setPlugin(used);
    a.setPlugin(used);
    EXPECT_EQ(used->title(), QStringLiteral("A, B"));
    {
        // This provider is destroyed at the end of the block while still attached. It has to take
        // itself off the configuration, which would otherwise build its title from a dead object.
        ZVTestDataProvider gone;
        gone.setName(QStringLiteral("C"));
        gone.setPlugin(used);
    }
    EXPECT_EQ(used->title(), QStringLiteral("A, B"));

    // Deletion works in both directions: the providers lose their pointer to the configuration and
    // the list loses its entry. The object itself can still be asked whether it is deleted.
    used->deleteObject();
    EXPECT_EQ(a.plugin(), nullptr);
    EXPECT_EQ(b.plugin(), nullptr);
    EXPECT_FALSE(list->plugins().contains(used));
    EXPECT_TRUE(used->isDeleted());

    // The ID is read while the configuration still exists, to check afterwards that the manager
    // has recorded its deletion and not just the list's.
    const QString otherID = other->ID();
    list->deleteObject(true);
    EXPECT_TRUE(other->isDeleted());
    EXPECT_TRUE(manager->isObjectDeleted(otherID));
}

TEST_F(ZVImportPluginTest, SynchronizationComparesTheConfigurationPropertiesInOrder)
{
    ZVTestImportPlugin* mine = newPlugin();
    mine->setName(QStringLiteral("Bank"));
    std::unique_ptr<ZVDatabaseManager> theirs = openDocument(QStringLiteral("other.zdb"));
    auto* their = static_cast<ZVTestImportPlugin*>(mine->importInDatabaseManager(theirs.get()));
    ASSERT_TRUE(their);
    // A fresh import must be equal to its source, so each difference found here is a failure,
    // reported with its title and both values.
    for (const auto& change : mine->compareWithObject(their))
        ADD_FAILURE() << change->title().toStdString() << ": " << change->value().toStdString() << " / "
                      << change->otherValue().toStdString();
    // From here on each compared property is given a value different from the one in mine, since a
    // property left equal would be missing from the titles.
    their->setName(QStringLiteral("Other"));
    their->setEncoding(QBStringEncoding::ISOLatin1StringEncoding());
    their->setDateFormat(QStringLiteral("dd/MM/yyyy"));
    // Only the decimal separator is set, yet groupingSeparator is expected among the differences
    // too, because the setter fills in the other half of the pair.
    their->setDecimalSeparator(QBCharacterSeparator::commaSeparator());
    their->mapAccountID(QStringLiteral("A"), QStringLiteral("B"));
    their->mapTransactionsField(QStringLiteral("D"), QStringLiteral("date"));
    their->mapSplitsField(QStringLiteral("S"), QStringLiteral("amount"));
    their->mapValue(QString(), QStringLiteral("QBBoolean.x"));
    // Flips the 13 flags through their keys, whatever their defaults are.
    for (const char* key : {"categorize", "setClearedStatusByDefault", "applyRules", "reconcile", "reconcileUsingName",
                            "reconcileUsingDate", "updateDate", "updateValueDate", "updateName", "updateComment",
                            "updateStatus", "showSettings", "showMapping"})
        their->setValueForKey(!their->valueForKey(QLatin1String(key)).toBool(), QLatin1String(key));
    their->setNumberOfDays(9);

    QStringList titles;
    for (const auto& change : mine->compareWithObject(their))
        titles.append(change->title());
    // The order matters as well as the content, as the lists are compared element by element. The
    // 23 entries are nine properties from name to mappedValues, the 13 flags, and numberOfDays,
    // which stands among the flags behind reconcileUsingDate.
    const QStringList expected{"name", "encoding", "dateFormat", "decimalSeparator", "groupingSeparator",
                               "accountsMapping", "transactionsMapping", "splitsMapping", "mappedValues", "categorize",
                               "setClearedStatusByDefault", "applyRules", "reconcile", "reconcileUsingName",
                               "reconcileUsingDate", "numberOfDays", "updateDate", "updateValueDate", "updateName",
                               "updateComment", "updateStatus", "showSettings", "showMapping"};
    QStringList expectedKeys;
    for (const QString& property : expected)
        expectedKeys.append(QBLocalizedSynchronizationString(QStringLiteral("ImportPlugin.") + property));
    EXPECT_EQ(titles, expectedKeys);
    EXPECT_EQ(mine->synchronizationPriority(), 1000u);
}

TEST_F(ZVImportPluginTest, AConfigurationFromTheOtherCopyJoinsItsListOrGoes)
{
    ZVImportPluginsList* list = ZVLibraryImport::of(library).importPluginsList(ZVTestImportPlugin::staticClass());
    ZVTestImportPlugin* plugin = newPlugin();
    list->addPlugins({plugin});
    // This configuration is put in the list of the other class, so that its list is one the third
    // document below does not have.
    ZVTestImportPlugin* orphan = newPlugin();
    ZVImportPluginsList* otherList = ZVLibraryImport::of(library).importPluginsList(ZVOtherTestImportPlugin::staticClass());
    otherList->addPlugins({orphan});

    std::unique_ptr<ZVDatabaseManager> theirs = openDocument(QStringLiteral("other.zdb"));
    ZVLibrary* theirLibrary = theirs->library();
    // Makes the list in the other document before the synchronization is prepared, so that there
    // is a counterpart whose ID can be matched.
    ZVImportPluginsList* theirList = ZVLibraryImport::of(theirLibrary).importPluginsList(ZVTestImportPlugin::staticClass());
    // The lists of both copies take one ID before the configurations are compared.
    ZVDatabaseManagerSynchronization synchronization(*theirs, nullptr);
    // An imported configuration finds its list by ID, and two documents that each made their own
    // lists would not agree on one. Preparing has to come before the import.
    synchronization.prepareSynchronization(1, *manager);
    EXPECT_EQ(theirList->ID(), list->ID());
    EXPECT_EQ(ZVLibraryImport::of(theirLibrary).importPluginsList(ZVOtherTestImportPlugin::staticClass())->ID(), otherList->ID());

    auto* arrived = static_cast<ZVImportPlugin*>(plugin->importInDatabaseManager(theirs.get()));
    ASSERT_TRUE(arrived);
    EXPECT_EQ(arrived->list(), theirList);
    EXPECT_TRUE(theirList->plugins().contains(arrived));
    EXPECT_EQ(arrived->name(), plugin->name());

    // No lists are requested in this document and no synchronization is prepared, so the ID of the
    // orphan's list leads nowhere.
    std::unique_ptr<ZVDatabaseManager> third = openDocument(QStringLiteral("third.zdb"));
    auto* homeless = static_cast<ZVImportPlugin*>(orphan->importInDatabaseManager(third.get()));
    // The outcome is checked once the outstanding requests are dropped, when the list can no
    // longer turn up. The import still returns an object, but one already deleted, so callers
    // cannot take a non-null result for a usable configuration.
    third->removeAllObjectRequests();
    ASSERT_TRUE(homeless);
    EXPECT_TRUE(homeless->isDeleted());
}

TEST_F(ZVImportPluginTest, ACopyOfTheManagerKeepsListsAndConfigurationsTogether)
{
    ZVImportPluginsList* list = ZVLibraryImport::of(library).importPluginsList(ZVTestImportPlugin::staticClass());
    ZVTestImportPlugin* plugin = newPlugin();
    list->addPlugins({plugin});
    plugin->mapValue(QStringLiteral("Debit"), QStringLiteral("ZVAmountSign.-"));
    // In one go the list copies its configurations; in slices they come first, on their own.
    for (const bool sliced : {false, true}) {
        SCOPED_TRACE(sliced ? "in slices" : "in one go");
        std::unique_ptr<QBDatabaseManager> copy;
        if (sliced) {
            QBDatabaseManagerCopyTask task(*manager);
            // With a budget of one nanosecond for each call, the work is split as finely as the
            // task allows. That lets a configuration be copied well before its list, the order
            // most likely to break the link. The loop ends when advance reports that the copy is
            // complete.
            while (!task.advance(std::chrono::nanoseconds(1))) {
            }
            copy = task.takeCopy();
        } else {
            copy = QB::copyDatabaseManager(*manager);
        }
        ASSERT_TRUE(copy);
        // Copies keep their IDs, so both objects can be found in the new manager by the IDs of the
        // originals.
        auto* copiedList = copy->objectWithID<ZVImportPluginsList>(list->ID());
        auto* copied = copy->objectWithID<ZVTestImportPlugin>(plugin->ID());
        ASSERT_TRUE(copiedList && copied);
        // The link has to lead to the copied list; a pointer to the original would tie the copy to
        // the other manager.
        EXPECT_EQ(copied->list(), copiedList);
        EXPECT_TRUE(copiedList->plugins().contains(copied));
        EXPECT_EQ(copied->mappedValues(), plugin->mappedValues());
        EXPECT_TRUE(copied->unmappedValues().isEmpty());
    }
}

} // namespace

// The configurations and their runners share a core base that keyed archives
// must never see: an archive names the class chain it always named, and a
// setter of the base still records its key and its undo through the kind.
TEST_F(ZVImportPluginTest, TheSharedBaseStaysOutOfArchivesAndKeepsTheKindsKeys)
{
    ZVTestImportPlugin* importPlugin = newPlugin();
    auto* exportPlugin = QBDatabaseObject::create<ZVCSVExportPlugin>(manager.get());
    auto* provider = QBDatabaseObject::create<ZVURLImportDataProvider>(manager.get());
    auto* handler = QBDatabaseObject::create<ZVURLExportDataHandler>(manager.get());
    const QList<QBDatabaseObject*> objects{importPlugin, exportPlugin, provider, handler};
    for (QBDatabaseObject* object : objects) {
        const QString className = object->objectClass().name();
        // Exactly one class may stand between the concrete class and QBDatabaseObject. A shared
        // base that appeared in the chain would make it one step longer.
        EXPECT_EQ(object->objectClass().superclass()->superclass(), &QBDatabaseObject::staticClass()) << className.toStdString();
        QBError error;
        const QByteArray archive = manager->archivedDataWithRootObject(object, &error);
        ASSERT_FALSE(archive.isEmpty()) << className.toStdString() << error.message().toStdString();
        // Class names are written into the archive as plain bytes, so a byte search shows both
        // that the object's own class is named and that no name containing "ZVConfigured" is.
        EXPECT_TRUE(archive.contains(className.toLatin1()));
        EXPECT_FALSE(archive.contains("ZVConfigured")) << className.toStdString();

        object->setValueForKey(QStringLiteral("Renamed"), QStringLiteral("name"));
        EXPECT_EQ(object->valueForKey(QStringLiteral("name")).toString(), "Renamed");
        // Only this second renaming is wrapped in a step, so undo must lead back to "Renamed" and
        // not to the name the object was created with.
        step([&] { object->setValueForKey(QStringLiteral("Again"), QStringLiteral("name")); });
        undo();
        EXPECT_EQ(object->valueForKey(QStringLiteral("name")).toString(), "Renamed") << className.toStdString();
    }
}
