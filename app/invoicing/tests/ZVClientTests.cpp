/*
 * Exercises the tree of clients and client groups in an invoicing library: naming among siblings,
 * moving, deleting, reloading, merging and importing. Objects are built through the shared
 * fixture, and a group's totals are gathered from the invoices of the clients below it. Edits
 * wrapped in step() are taken back together by one undo(). The reload tests write the tree to the
 * database and look objects up again by ID or through the library, while the copy tests work on
 * several managers that hold the same objects under the same IDs.
 */
#include "ZVInvoicingTestSupport.h"

#include "foundation/QBAddressBookPerson.h"
#include "invoicing/ZVLibraryInvoicing.h"
#include "store/QBDatabaseManagerCopy.h"

namespace {

using ZVClientTest = ZVInvoicingTest;

// A name has to be unique only among the children of one parent, so "New Client" can occur again
// inside Shops. A name already taken gets a number, starting at 2, and a colon is replaced by a
// slash.
TEST_F(ZVClientTest, NamesAreUniquePerParentWithoutColon)
{
    ZVClientsGroup* group = addClientsGroup("Shops");
    EXPECT_EQ(addClient("")->name(), "New Client");
    EXPECT_EQ(addClient("")->name(), "New Client 2");
    EXPECT_EQ(addClient("New Client", group)->name(), "New Client");
    EXPECT_EQ(addClient("Acme: Paris")->name(), "Acme/ Paris");
    EXPECT_EQ(addClientsGroup("")->name(), "New Group");
    EXPECT_EQ(group->currency(), euro);
}

TEST_F(ZVClientTest, MovingInvalidatesBothGroupsAndRenamesButUndoDoesNotRenameAgain)
{
    ZVClientsGroup* north = addClientsGroup("North");
    ZVClientsGroup* south = addClientsGroup("South");
    // South already holds an Acme, so the client arriving from North has to take another name.
    addClient("Acme", south);
    QBZVClient* acme = addClient("Acme", north);
    ZVInvoice* invoice = addInvoice();
    addItem(invoice, {"40"});
    invoice->setClient(acme);
    // Both totals are read before the move, so a value remembered from this point would show up as
    // stale in the checks after it.
    EXPECT_EQ(north->amount(), decimal("40"));
    EXPECT_EQ(south->amount(), decimal("0"));
    // Leaving one group and joining the other share a step, so the single undo() below reverts
    // both, along with the rename.
    step([&] {
        north->removeClients({acme});
        south->addClients({acme});
    });
    EXPECT_EQ(acme->name(), "Acme 2");
    EXPECT_EQ(north->amount(), decimal("0"));
    EXPECT_EQ(south->amount(), decimal("40"));
    undo();
    EXPECT_EQ(acme->parent(), north);
    // Undo brings back the old name together with the old parent, instead of keeping the number
    // picked up in South.
    EXPECT_EQ(acme->name(), "Acme");
    EXPECT_EQ(north->amount(), decimal("40"));
    EXPECT_EQ(south->amount(), decimal("0"));
}

TEST_F(ZVClientTest, GroupTotalsConvertEachChildIntoTheGroupCurrency)
{
    ZVCurrency* dollar = addCurrency("USD", "0.8");
    ZVClientsGroup* group = addClientsGroup("All");
    QBZVClient* inEuros = addClient("Euro client", group);
    QBZVClient* inDollars = addClient("Dollar client", group);
    inDollars->setCurrency(dollar);
    ZVInvoice* euroInvoice = addInvoice();
    addItem(euroInvoice, {"10"});
    euroInvoice->setClient(inEuros);
    ZVInvoice* dollarInvoice = addInvoice(dollar);
    addItem(dollarInvoice, {"12.34"});
    dollarInvoice->setClient(inDollars);
    pay(dollarInvoice, accountIn(dollar), "1.01", ZVTransactionStatus::plannedStatus());
    // At 1000 this estimate would dominate the totals if it were counted. It is left out of
    // amount() for both the client and the group, yet invoices() still lists it.
    ZVInvoice* estimate = addInvoice();
    addItem(estimate, {"1000"});
    estimate->setType(ZVInvoiceType::estimate());
    estimate->setClient(inEuros);
    EXPECT_EQ(inDollars->amount(), decimal("12.34"));
    EXPECT_EQ(inEuros->amount(), decimal("10"));
    // Each child's total is rounded after conversion: 9.872 becomes 9.87, and the 10 euros bring
    // the sum to 19.87. The planned payment follows the same path, 1.01 x 0.8 = 0.808, which gives
    // 0.81.
    EXPECT_EQ(group->amount(), decimal("19.87")) << "12.34 x 0.8 = 9.872";
    EXPECT_EQ(group->plannedPaidAmount(), decimal("0.81"));
    EXPECT_EQ(group->invoices(), QSet<ZVInvoice*>({euroInvoice, dollarInvoice, estimate}));
}

// Deletion runs down through nested groups, but an invoice survives it and merely loses its
// client. One undo has to restore the tree and the link from the invoice.
TEST_F(ZVClientTest, DeletingAGroupDeletesItsSubtreeAndUnlinksInvoices)
{
    ZVClientsGroup* group = addClientsGroup("Group");
    ZVClientsGroup* inner = addClientsGroup("Inner", group);
    QBZVClient* client = addClient("Client", inner);
    ZVInvoice* invoice = addInvoice();
    invoice->setClient(client);
    step([&] { group->deleteObject(); });
    EXPECT_TRUE(inner->isDeleted());
    EXPECT_TRUE(client->isDeleted());
    EXPECT_EQ(invoice->client(), nullptr);
    EXPECT_TRUE(ZVLibraryInvoicing::of(library).clients().isEmpty());
    undo();
    EXPECT_EQ(invoice->client(), client);
    EXPECT_EQ(ZVLibraryInvoicing::of(library).clients(), QList<ZVAbstractClient*>{group});
}

TEST_F(ZVClientTest, ReloadingRebuildsTheTreeAndStoresClientRowsAsZVClient)
{
    ZVClientsGroup* group = addClientsGroup("Group");
    QBZVClient* client = addClient("Client", group);
    client->setAddress(QStringLiteral("1 Main St"));
    ZVInvoice* invoice = addInvoice();
    invoice->setClient(client);
    // The ID is kept by value because the client is looked up anew after the reopen.
    const QString ID = client->ID();
    saveAndReopen();
    // The table is read directly because the class name stored for a client, ZVClient, differs
    // from the C++ type QBZVClient that the row is turned back into. Sorting keeps the comparison
    // independent of row order.
    auto rows = manager->executeQuery(manager->prepareQuery(QStringLiteral("SELECT class FROM ZVClient ORDER BY class")));
    ASSERT_TRUE(rows);
    QStringList classes;
    while (rows->next())
        classes.append(rows->stringForColumn(QStringLiteral("class")));
    EXPECT_EQ(classes, QStringList({"ZVClient", "ZVClientsGroup"}));
    auto* reloaded = manager->objectWithID<QBZVClient>(ID);
    ASSERT_TRUE(reloaded);
    EXPECT_EQ(reloaded->address(), "1 Main St");
    ASSERT_EQ(ZVLibraryInvoicing::of(library).clients().size(), 1);
    EXPECT_EQ(reloaded->parent(), ZVLibraryInvoicing::of(library).clients()[0]);
    EXPECT_EQ(reloaded->invoices().size(), 1);
}

TEST_F(ZVClientTest, RowsOfAnUnknownClassAreSkippedWithTheirChildren)
{
    ZVClientsGroup* group = addClientsGroup("Group");
    addClient("Child", group);
    addClient("Other");
    const QString groupID = group->ID();
    // The first reopen gets the rows into the database so that the UPDATE has something to change;
    // the second one loads the group with its altered class.
    saveAndReopen();
    ASSERT_TRUE(manager->executeStatements(
        QStringLiteral("UPDATE ZVClient SET class = 'ZVAccount' WHERE ID = '%1'").arg(groupID), nullptr));
    saveAndReopen();
    // Only Other remains at the top level: the child of the skipped group does not move up to take
    // its place.
    ASSERT_EQ(ZVLibraryInvoicing::of(library).clients().size(), 1);
    EXPECT_EQ(ZVLibraryInvoicing::of(library).clients()[0]->name(), "Other");
    EXPECT_EQ(manager->objectWithID(groupID), nullptr);
}

TEST_F(ZVClientTest, AMoveThatMakesAGroupItsOwnAncestorIsRefused)
{
    ZVClientsGroup* outer = addClientsGroup("Outer");
    ZVClientsGroup* inner = addClientsGroup("Inner", outer);
    // Both calls would close a loop, the first through a descendant and the second directly. They
    // are expected to leave the tree as it was.
    inner->addClients({outer});
    outer->addClients({outer});
    EXPECT_EQ(outer->parent(), library);
    EXPECT_TRUE(inner->clients().isEmpty());

    // The other copy holds Outer under Inner, which this one holds under Outer.
    auto local = QB::copyDatabaseManager(*manager);
    auto other = QB::copyDatabaseManager(*manager);
    auto* otherOuter = other->objectWithID<ZVClientsGroup>(outer->ID());
    auto* otherInner = other->objectWithID<ZVClientsGroup>(inner->ID());
    // Inner has to leave Outer before Outer can go under it, since the reverse order would be
    // refused as a loop. Inner is hung under the library in between, so that it stays part of the
    // tree.
    otherOuter->removeClients({otherInner});
    ZVLibraryInvoicing::of(ZVLibrary::libraryOf(other.get())).addClients({otherInner});
    ZVLibraryInvoicing::of(ZVLibrary::libraryOf(other.get())).removeClients({otherOuter});
    otherInner->addClients({otherOuter});
    auto* localOuter = local->objectWithID<ZVClientsGroup>(outer->ID());
    // Accepting the other copy's choice of group would put Outer under Inner while Inner still
    // sits under Outer here. The change is applied all the same, and the parent must remain the
    // library.
    for (const QBSynchronizationChangePtr& change : localOuter->compareWithObject(otherOuter)) {
        if (change->title() == QLatin1String("Group")) {
            change->setKeepOther(true);
            change->applyChoice();
        }
    }
    EXPECT_EQ(localOuter->parent(), ZVLibrary::libraryOf(local.get()));
    EXPECT_EQ(localOuter->amount(), decimal("0")) << "totals still end";
}

TEST_F(ZVClientTest, AddressesAreFormattedLineByLine)
{
    // The fields are street, postal code, city, state and country. The middle three share one
    // line, separated by spaces, and a part or line with nothing in it leaves no stray space or
    // line break: "Road 2", "Austin" and "TX" give two lines.
    const struct {
        QBAddressBookAddress address;
        const char* text;
    } cases[] = {
        {{"1 Main St", "75001", "Paris", "", "France"}, "1 Main St\n75001 Paris\nFrance"},
        {{"", "", "Lyon", "", ""}, "Lyon"},
        {{"", "", "", "", ""}, ""},
        {{"Road 2", "", "Austin", "TX", ""}, "Road 2\nAustin TX"},
        {{"", "12345", "", "CA", "USA"}, "12345 CA\nUSA"},
    };
    for (const auto& test : cases)
        EXPECT_EQ(QBZVClient::formattedAddress(test.address), test.text) << test.text;
}

TEST_F(ZVClientTest, AContactCardFillsTheClientInOneUndoableStep)
{
    QBZVClient* client = addClient("Before");
    QBAddressBookPerson card;
    card.firstName = QStringLiteral("Ada");
    card.lastName = QStringLiteral("Lovelace");
    // A card may carry several addresses and phones; the client takes the first of each.
    card.addresses = {{"12 Square", "W1", "London", "", "UK"}, {"Other", "", "", "", ""}};
    card.phones = {QStringLiteral("+44 1"), QStringLiteral("+44 2")};
    card.emails = {QStringLiteral("ada@example.org")};
    card.imageData = QByteArrayLiteral("not an image");
    step([&] { client->initializeFromRecord(card); });
    EXPECT_EQ(client->name(), "Ada Lovelace");
    EXPECT_EQ(client->address(), "12 Square\nW1 London\nUK");
    EXPECT_EQ(client->phone(), "+44 1");
    EXPECT_EQ(client->mail(), "ada@example.org");
    EXPECT_TRUE(client->rawIcon().isNull()) << "undecodable picture left out";
    undo();
    EXPECT_EQ(client->name(), "Before");
    EXPECT_TRUE(client->address().isEmpty());
    // With isCompany set, the name comes from the organization rather than from the first and last
    // name. It replaces the name the client already has.
    QBAddressBookPerson company;
    company.isCompany = true;
    company.organization = QStringLiteral("Globex");
    client->initializeFromRecord(company);
    EXPECT_EQ(client->name(), "Globex");
}

} // namespace

namespace {

TEST_F(ZVClientTest, AnImportedClientJoinsItsGroupOrDeletesItselfWithoutOne)
{
    ZVClientsGroup* group = addClientsGroup("Group");
    addClient("Acme", group);
    auto other = QB::copyDatabaseManager(*manager);
    auto* otherGroup = other->objectWithID<ZVClientsGroup>(group->ID());
    // The newcomer exists only in the copy, but its group is known to both managers under one ID,
    // so the import can hang it under the local group.
    auto* newcomer = QBDatabaseObject::create<QBZVClient>(other.get());
    otherGroup->addClients({newcomer});
    newcomer->setName(QStringLiteral("Initech"));
    auto* imported = dynamic_cast<QBZVClient*>(newcomer->importInDatabaseManager(manager.get()));
    ASSERT_TRUE(imported);
    EXPECT_EQ(imported->parent(), group);
    EXPECT_EQ(imported->name(), "Initech");
    EXPECT_EQ(imported->currency(), euro);

    auto* orphanGroup = QBDatabaseObject::create<ZVClientsGroup>(other.get());
    auto* orphan = QBDatabaseObject::create<QBZVClient>(other.get());
    orphanGroup->addClients({orphan});
    auto* lost = orphan->importInDatabaseManager(manager.get());
    ASSERT_TRUE(lost);
    // The orphan's group was created in the copy and never imported, yet the import still returns
    // an object. Dropping the outstanding requests settles that the group will not come, and the
    // client deletes itself instead of staying without a parent.
    manager->removeAllObjectRequests();
    EXPECT_TRUE(lost->isDeleted()) << "its group never arrived";
}

} // namespace
