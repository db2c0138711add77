/*
 * Checks the reading and writing of whole documents, in memory or through a temporary file: which
 * layout is used, how sections are enciphered, how identifiers and references resolve, and where
 * older files get sections they lack. Reading cases build bytes with the fixtures and pass them
 * through read(), while writing cases build a tree of objects in a root, serialise it and read the
 * bytes back. Objects are made by their root and handled as plain pointers, so the tests keep the
 * root alive while they inspect them. The version text decides between the grouped and the flat
 * layout.
 */
#include "ZV4Fixtures.h"

#include "legacy/ZV4Manager.h"

#include "foundation/QBStringExtensions.h"
#include "platform/QBExpression.h"
#include "platform/QBPredicate.h"
#include "platform/QBUserDefaults.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

namespace {

// Without an error argument a failed read is itself a test failure and prints the local message. A
// caller that passes one may get null back, and must check the result and the message itself.
std::unique_ptr<ZV4Manager> read(const QByteArray& bytes, const QString& password = {}, QBError* error = nullptr)
{
    QBError local;
    auto root = ZV4Manager::managerWithData(bytes, password, error ? error : &local);
    EXPECT_TRUE(root || error) << local.message().toStdString();
    return root;
}

// Three categories without groups, where a colon in the name marks the path, with or without
// spaces around it. "Food" is an entry of its own as well as the parent of "Restaurant"; "Travel"
// exists only as a prefix, so its group must be made up.
QVariantList flatCategories()
{
    return {fixtureCategory("F", "Food", "1 0 0 1"), fixtureCategory("R", "Food : Restaurant", "0 1 0 1"),
            fixtureCategory("T", "Travel:Train", "0 0 1 0.5")};
}

// Comparing as text puts "10.0" before "4.0", because '1' sorts before '4', so it counts as older
// and is regrouped along with "3.0" and a missing version.
TEST(ZV4Container, LayoutIsChosenByPlainTextOrderOfTheVersion)
{
    const struct {
        QVariant version;
        bool regrouped;
    } cases[] = {{QString("4.0"), false}, {QString("4.1"), false}, {QString("10.0"), true},
                 {QString("3.0"), true},  {QVariant(), true}};
    for (const auto& c : cases) {
        QList<std::pair<QString, QVariant>> fields{{"types", flatCategories()}};
        if (c.version.isValid())
            fields.prepend({"version", c.version});
        auto root = read(fixtureDocument(fields));
        ASSERT_TRUE(root);
        // Regrouping turns the three flat entries into the two groups Food and Travel; otherwise
        // all three remain.
        EXPECT_EQ(root->types().size(), c.regrouped ? 2 : 3) << c.version.toString().toStdString();
    }
}

TEST(ZV4Container, RegroupsFlatCategoriesKeepingTheGroupsIdentifierAndColour)
{
    QVariantList types = flatCategories();
    types.append(fixtureCategory("T2", "Travel : Train", "0 0 1 0.5")); // the later of one path wins
    auto root = read(fixtureDocument({{"types", types}}));
    ASSERT_TRUE(root);
    ASSERT_EQ(root->types().size(), 2);
    auto* food = dynamic_cast<ZV4OperationTypesGroup*>(root->types()[0]);
    ASSERT_TRUE(food);
    EXPECT_EQ(food->name(), "Food");
    EXPECT_EQ(food->uniqueID(), "F");
    EXPECT_EQ(food->color(), QColor::fromRgbF(1, 0, 0, 1));
    ASSERT_EQ(food->types().size(), 1);
    EXPECT_EQ(food->types()[0]->name(), "Restaurant");
    EXPECT_EQ(root->objectForUniqueID("F"), food);

    auto* travel = dynamic_cast<ZV4OperationTypesGroup*>(root->types()[1]);
    ASSERT_TRUE(travel);
    ASSERT_EQ(travel->types().size(), 1);
    // T and T2 both spell the path Travel, Train once spaces are dropped, so a single child
    // remains, carrying T2's identifier.
    EXPECT_EQ(travel->types()[0]->uniqueID(), "T2");
    EXPECT_EQ(travel->types()[0]->name(), "Train");
    EXPECT_EQ(travel->color(), QColor::fromRgbF(0, 0, 1, 1)); // the children's average, opaque
}

TEST(ZV4Container, EncipheredSectionsNeedTheRightPassword)
{
    const QString password = QString::fromUtf8("sécret");
    // Rules are archived to bytes first and then enciphered, while the other sections are handed
    // to fixtureEncipher as values.
    const QByteArray rules = fixtureArchive(QVariantList{fixtureRule("RU", QVariant::fromValue(QBPredicate()))});
    const QByteArray bytes = fixtureDocument({
        {"version", QString("4.0")},
        {"usesEncryption", true},
        {"truthDatabase", fixtureEncipher(QVariantMap{{"k", QString("v")}}, password)},
        {"encryptedTypes", fixtureEncipher(QVariantList{fixtureCategory("C", "Food")}, password)},
        {"encryptedCurrencies", fixtureEncipher(QVariantList{fixtureObject("Currency", {{"code", QString("EUR")}})}, password)},
        {"encryptedPeople", fixtureEncipher(QVariantList{}, password)},
        {"encryptedAccounts", fixtureEncipher(QVariantList{fixtureAccount("A", "Bank")}, password)},
        {"encryptedBudgets", fixtureEncipher(QVariantList{}, password)},
        {"rules", fixtureEncipher(rules, password)},
    });

    auto good = read(bytes, password);
    ASSERT_TRUE(good);
    EXPECT_FALSE(good->failedDecryption());
    EXPECT_EQ(good->types().size(), 1);
    EXPECT_EQ(good->currencies().size(), 1);
    EXPECT_EQ(good->accounts().size(), 1);
    EXPECT_EQ(good->rules().size(), 1);
    EXPECT_EQ(good->truthDatabase().value("k"), QVariant("v"));
    EXPECT_EQ(good->password(), password);

    // The attempts cover a null, an empty, a plainly different, a very long and a non-Latin-1
    // password; the é of the right one is still within Latin-1.
    const QString wrong[] = {QString(), QString(""), QString("other"), QString(513, 'x'), QString::fromUtf8("ł")};
    for (const QString& attempt : wrong) {
        // A wrong password is no read error: the root comes back with its sections empty, the flag
        // set and the input bytes kept unchanged. A caller has to look at failedDecryption() to
        // tell such a root from an empty document.
        auto locked = read(bytes, attempt);
        ASSERT_TRUE(locked) << attempt.toStdString();
        EXPECT_TRUE(locked->failedDecryption()) << attempt.toStdString();
        EXPECT_EQ(locked->originalData(), bytes);
        EXPECT_TRUE(locked->types().isEmpty());
        EXPECT_TRUE(locked->accounts().isEmpty());
        EXPECT_TRUE(locked->rules().isEmpty());
    }
}

TEST(ZV4Container, TheFirstObjectKeepsAnIdentifierAndConditionsResolveByIt)
{
    // Two comparisons against references by identifier: one to "A", which two accounts below
    // claim, and one to "GONE", which nothing here has.
    const QBPredicate condition = QBPredicate::orPredicate({
        QBPredicate::comparisonPredicate(QBExpression::expressionForKeyPath("account"),
                                         QBExpression::expressionForConstantValue(
                                             fixtureObject("TSKObjectReference", {{"uniqueID", QString("A")}})),
                                         QBPredicate::DirectPredicateModifier, QBPredicate::EqualToPredicateOperatorType),
        QBPredicate::comparisonPredicate(QBExpression::expressionForKeyPath("account"),
                                         QBExpression::expressionForConstantValue(
                                             fixtureObject("TSKObjectReference", {{"uniqueID", QString("GONE")}})),
                                         QBPredicate::DirectPredicateModifier, QBPredicate::EqualToPredicateOperatorType),
    });
    const QByteArray rules = fixtureArchive(QVariantList{fixtureRule(
        "RU", QVariant::fromValue(condition),
        {fixtureObject("AddTypeAction", {{"uniqueID", QString("X")}, {"type", QString("Food")}}),
         fixtureObject("Action", {{"name", QString("OldAction")}, {"value", qlonglong(3)}})})});
    auto root = read(fixtureDocument({{"version", QString("4.0")},
                                      {"accounts", QVariantList{fixtureAccount("A", "Bank"), fixtureAccount("A", "Twin")}},
                                      {"rules", rules}}));
    ASSERT_TRUE(root);
    ASSERT_EQ(root->accounts().size(), 2);
    EXPECT_EQ(root->accounts()[0]->uniqueID(), "A");
    // The later account with the same identifier gets a new one, 36 characters long like a UUID's
    // text without braces: 32 hexadecimal digits and 4 hyphens.
    EXPECT_NE(root->accounts()[1]->uniqueID(), "A");
    EXPECT_EQ(root->accounts()[1]->uniqueID().size(), 36);

    ASSERT_EQ(root->rules().size(), 1);
    const QBPredicate read = root->rules()[0]->predicate().value<QBPredicate>();
    ASSERT_EQ(read.subpredicates().size(), 2);
    // A reference that resolves is replaced by the object itself, and that is the first account,
    // which kept "A".
    EXPECT_EQ(qbUnwrap(read.subpredicates()[0].rightExpression().constantValue()), root->accounts()[0]);
    // An unresolved reference stays a reference, so its identifier is not lost.
    auto* reference = qbUnwrap<ZV4ObjectReference>(read.subpredicates()[1].rightExpression().constantValue());
    ASSERT_TRUE(reference);
    EXPECT_EQ(reference->uniqueID(), "GONE");

    const QVariantList actions = root->rules()[0]->actions();
    ASSERT_EQ(actions.size(), 2);
    auto* addType = qbUnwrap<ZV4AddTypeAction>(actions[0]);
    ASSERT_TRUE(addType);
    EXPECT_EQ(addType->ratio(), 0.0f); // absent key reads 0; a new action has 1.0
    EXPECT_EQ(root->create<ZV4AddTypeAction>()->ratio(), 1.0f);
    const auto constant = actions[1].value<std::shared_ptr<const QBConstant>>();
    ASSERT_TRUE(constant);
    EXPECT_EQ(constant->name(), "OldAction");
    EXPECT_EQ(constant->value(), 3);
}

TEST(ZV4Container, OlderFilesFallBackToPreferencesAndChildren)
{
    QTemporaryDir dir;
    QBUserDefaults defaults(dir.filePath("defaults.ini"));
    defaults.setObject(fixtureArchive(fixtureObject("CurrenciesManager", {{"children", QVariantList{
        fixtureObject("Currency", {{"uniqueID", QString("USD")}, {"code", QString("USD")}, {"changeRate", 1.1}})}}})),
                             "TSKCurrencies");
    defaults.setObject(fixtureArchive(fixtureObject("OperationTypesManager", {{"children", flatCategories()}})),
                             "TSKTypes");
    // The setter receives a pointer to a local object. It is reset right after the read and ahead
    // of the assertions, because a failing ASSERT returns from the test and would leave later
    // tests with a dangling pointer.
    ZV4Manager::setUserDefaults(&defaults);
    auto root = read(fixtureDocument({{"children", QVariantList{fixtureAccount("A", "Bank")}}}));
    ZV4Manager::setUserDefaults(nullptr);
    ASSERT_TRUE(root);
    // One currency is stored in the preferences; the other is the locale's own, put first with a
    // rate of 1.
    ASSERT_EQ(root->currencies().size(), 2);
    EXPECT_EQ(root->currencies()[0]->code(), QLocale().currencySymbol(QLocale::CurrencyIsoCode));
    EXPECT_EQ(root->currencies()[0]->changeRate(), 1.0);
    EXPECT_EQ(root->currencies()[1]->code(), "USD");
    EXPECT_EQ(root->types().size(), 2); // regrouped
    ASSERT_EQ(root->accounts().size(), 1);
    EXPECT_EQ(root->accounts()[0]->name(), "Bank");
}

// Fills the root with a group of categories and a group of accounts, both with a deliberate
// oddity: a child listed twice and a group inside itself. Code that walks the tree must neither
// copy the first nor follow the second forever.
ZV4Manager* buildTree(ZV4Manager& root)
{
    auto* food = root.create<ZV4OperationTypesGroup>();
    food->setName("Food");
    auto* restaurant = root.create<ZV4OperationType>();
    restaurant->setName("Restaurant");
    restaurant->setColor(QColor::fromRgbF(0.5f, 0.25f, 1, 1));
    food->setTypes({restaurant, restaurant}); // listed twice: written once
    root.setTypes({food});
    auto* group = root.create<ZV4AccountsGroup>();
    group->setName("Bank");
    auto* account = root.create<ZV4Account>();
    account->setName("Checking");
    auto* operation = root.create<ZV4Operation>();
    operation->setAmount(-12.5);
    operation->setTaxesRatio(0.2f);
    account->setOperations({operation});
    group->setAccounts({account, group}); // contains itself: the walk stops
    root.setAccounts({group});
    return &root;
}

TEST(ZV4Container, WritesTheCurrentAndTheFlatLayout)
{
    ZV4Manager current;
    buildTree(current);
    current.types()[0]->setColor(QColor(Qt::red));
    QBError error;
    const QByteArray bytes = current.data(&error);
    ASSERT_FALSE(bytes.isEmpty()) << error.message().toStdString();
    auto back = read(bytes);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->version(), "4.0");
    ASSERT_EQ(back->types().size(), 1);
    auto* food = dynamic_cast<ZV4OperationTypesGroup*>(back->types()[0]);
    ASSERT_TRUE(food);
    EXPECT_EQ(food->types().size(), 2);
    EXPECT_EQ(food->types()[0], food->types()[1]); // one object, written once
    // Compared as #rrggbb, eight bits a channel, so rounding in the stored colour does not matter:
    // 0.5 need not return exactly.
    EXPECT_EQ(food->types()[0]->color().name(), QColor::fromRgbF(0.5f, 0.25f, 1, 1).name());
    EXPECT_EQ(food->uniqueID(), current.types()[0]->uniqueID());
    auto* group = dynamic_cast<ZV4AccountsGroup*>(back->accounts()[0]);
    ASSERT_TRUE(group);
    // The self-reference survives as a pointer to the same group, so code that walks a loaded tree
    // can meet cycles too.
    EXPECT_EQ(group->accounts()[1], group);
    EXPECT_EQ(group->accounts()[0]->operations()[0]->amount(), -12.5);
    EXPECT_EQ(group->accounts()[0]->operations()[0]->taxesRatio(), 0.2f);

    ZV4Manager older;
    buildTree(older);
    older.setVersion("3.0");
    QTemporaryDir dir;
    const QString path = dir.filePath("old.zelva");
    ASSERT_TRUE(older.writeToFile(path, &error)) << error.message().toStdString();
    // The root is rewritten flat: full paths, leaves only.
    ASSERT_EQ(older.types().size(), 2);
    EXPECT_EQ(older.types()[1]->name(), "Food : Restaurant");
    // The accounts group disappears and its self-reference with it, leaving Checking alone at the
    // top.
    ASSERT_EQ(older.accounts().size(), 1);
    EXPECT_EQ(older.accounts()[0]->name(), "Checking");
    // Writing the flat layout rewrites the root, so a second call starts from full paths and must
    // not extend them to "Food : Food : Restaurant".
    older.data(&error);
    EXPECT_EQ(older.types()[1]->name(), "Food : Restaurant"); // a second write leaves the paths alone

    auto flat = ZV4Manager::managerWithContentsOfFile(path, {}, &error);
    ASSERT_TRUE(flat) << error.message().toStdString();
    EXPECT_EQ(flat->version(), "3.0"); // so that readers regroup it
    ASSERT_EQ(flat->types().size(), 1);
    EXPECT_TRUE(dynamic_cast<ZV4OperationTypesGroup*>(flat->types()[0]));
    EXPECT_EQ(flat->types()[0]->name(), "Food");
}

// A file read in the grouped layout names people by full path; the flat one lists leaves
// only, so owners and person shares must name the leaf to resolve.
TEST(ZV4Container, TheFlatLayoutNamesOwnersAndPersonSharesByTheLeaf)
{
    ZV4Manager root;
    auto* family = root.create<ZV4PeopleGroup>();
    family->setName("Family");
    auto* ann = root.create<ZV4Person>();
    ann->setName("Ann");
    auto* bob = root.create<ZV4Person>();
    bob->setName("Bob");
    family->setPeople({ann, bob});
    root.setPeople({family});
    const auto operationSharedWith = [&](const QString& person) {
        auto* part = root.create<ZV4Part>();
        part->setPerson(person);
        auto* operation = root.create<ZV4Operation>();
        operation->setParts({part});
        return operation;
    };
    auto* account = root.create<ZV4Account>();
    account->setName("Checking");
    account->setOwner("Family : Ann");
    account->setCoOwner("Family : Bob");
    account->setOperations({operationSharedWith("Family : Bob")});
    // Operations of a person go through the same renaming as those of an account, which the last
    // expectation checks.
    ann->setOperations({operationSharedWith("Family : Bob")});
    root.setAccounts({account});
    root.setVersion("3.0");

    QBError error;
    auto flat = read(root.data(&error), {}, &error);
    ASSERT_TRUE(flat) << error.message().toStdString();
    ASSERT_EQ(flat->accounts().size(), 1);
    const ZV4Account* checking = flat->accounts()[0];
    EXPECT_EQ(checking->owner(), QStringLiteral("Ann"));
    EXPECT_EQ(checking->coOwner(), QStringLiteral("Bob"));
    EXPECT_EQ(checking->operations()[0]->parts()[0]->person(), QStringLiteral("Bob"));
    ASSERT_EQ(flat->people().size(), 2);
    EXPECT_EQ(flat->people()[0]->operations()[0]->parts()[0]->person(), QStringLiteral("Bob"));
}

TEST(ZV4Container, UnencryptedDataWritesPlainAndRestoresTheRoot)
{
    ZV4Manager root;
    buildTree(root);
    // Setting a non-empty password switches encryption on, and the empty one further down switches
    // it off.
    root.setPassword("pw");
    EXPECT_TRUE(root.usesEncryption());
    root.setTruthDatabase({{"k", 1}});
    root.setHasTruthDatabase(true);
    QBError error;
    const QByteArray enciphered = root.data(&error);
    ASSERT_FALSE(enciphered.isEmpty()) << error.message().toStdString();
    EXPECT_TRUE(read(enciphered, QString())->failedDecryption());
    EXPECT_EQ(read(enciphered, "pw")->accounts().size(), 1);

    const QByteArray plain = root.unencryptedData(&error);
    // Writing plain must leave no mark on the root: encryption stays on and the truth database
    // stays in memory, though the plain bytes carry neither.
    EXPECT_TRUE(root.usesEncryption());
    EXPECT_EQ(root.truthDatabase().value("k"), QVariant(1));
    auto back = read(plain);
    ASSERT_TRUE(back);
    EXPECT_FALSE(back->usesEncryption());
    EXPECT_TRUE(back->truthDatabase().isEmpty());
    EXPECT_EQ(back->types().size(), 1);

    root.setPassword("");
    EXPECT_FALSE(root.usesEncryption());
    // This character has no Latin-1 code. The failure is looked for on writing, where it shows as
    // empty bytes together with an error code.
    root.setPassword(QString::fromUtf8("ł"));
    EXPECT_TRUE(root.data(&error).isEmpty());
    EXPECT_EQ(error.code(), ZV4ErrorCannotEncrypt);
}

} // namespace
