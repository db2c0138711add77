/*
 * Tests the list of persons who have a balance with the selected ones, from the sentence in a row
 * to clearing the debts and showing the list on the transactions screen. The fixture creates four
 * persons and a data source owned by a sections controller. Most tests set situations directly,
 * then select people and read the listed rows back. The clearing test books a real transfer
 * instead, so that balances follow from transactions and can be checked again after undo.
 */
#include "shell/ZVSituationCell.h"
#include "shell/ZVSituationsController.h"
#include "shell/ZVSituationsDataSource.h"

#include "ZVModelTestSupport.h"
#include "accounts/ZVAccount.h"
#include "accounts/ZVCurrency.h"
#include "accounts/ZVPerson.h"
#include "foundation/QBCurrencyFormatter.h"
#include "library/ZVModelSupport.h"
#include "platform/QBLocalizedString.h"
#include "platform/QBUndoManager.h"
#include "transactions/ZVAbstractTransactionSplit.h"
#include "transactions/ZVTransaction.h"
#include "transaction-list/ZVTransactionsController.h"
#include "window/QBOutlineView.h"
#include "window/QBSingleDataSourceSectionsController.h"
#include "window/QBTreeNode.h"

namespace {

class ZVSituationsTest : public ZVModelTest {
protected:
    void SetUp() override
    {
        ZVModelTest::SetUp();
        step([&] {
            // The order matters: ann(), bob(), cid() and dan() pick persons by their index in this
            // list.
            for (const char* name : {"Ann", "Bob", "Cid", "Dan"})
                people.append(addPerson(QString::fromLatin1(name)));
        });
        auto owned = std::make_unique<ZVSituationsDataSource>();
        // Ownership moves to the controller on the next line, so this raw pointer is valid until
        // TearDown resets the controller.
        source = owned.get();
        controller->setDataSource(std::move(owned));
        controller->setDatabaseManager(manager.get());
        controller->setTreeView(new QBOutlineView);
        controller->loadSections();
    }
    void TearDown() override
    {
        // The controller was given a raw pointer to the database manager, so it goes before the
        // base class tears down.
        controller.reset();
        ZVModelTest::TearDown();
    }
    ZVPerson* addPerson(const QString& name)
    {
        auto* person = QBDatabaseObject::create<ZVPerson>(manager.get());
        person->setName(name);
        library->addAccounts({person});
        return person;
    }
    QList<QBRuntimeObject*> listed() const
    {
        // Rows are returned in node order, so comparing with a QList checks the sequence as well
        // as the members.
        QList<QBRuntimeObject*> objects;
        for (QBTreeNode* node : source->nodes())
            objects.append(node->representedObject());
        return objects;
    }
    static QList<QBRuntimeObject*> listedOf(ZVSituationsController* list)
    {
        QList<QBRuntimeObject*> objects;
        for (QBTreeNode* node : list->situationsDataSource()->nodes())
            objects.append(node->representedObject());
        return objects;
    }
    // A transfer from one person's account to another's.
    ZVTransaction* transfer(ZVPerson* from, ZVPerson* to, const QString& amount)
    {
        auto* transaction = QBDatabaseObject::create<ZVTransaction>(manager.get());
        ZVAbstractTransactionSplit* split = transaction->addSplit();
        from->addTransactions({transaction});
        split->setLinkedAccount(to);
        // The split belongs to the transaction on the account of `from`, so the sign is seen from
        // that side.
        split->setAmount(decimal(amount), true);
        return transaction;
    }
    ZVPerson* ann() const { return people.at(0); }
    ZVPerson* bob() const { return people.at(1); }
    ZVPerson* cid() const { return people.at(2); }
    ZVPerson* dan() const { return people.at(3); }
    QString money(const QString& amount) const
    {
        // Uses Cid's currency because Cid is the row whose sentence is being tested.
        return QBCurrencyFormatter::formatValue(decimal(amount), cid()->currency());
    }

    QList<ZVPerson*> people;
    std::unique_ptr<QBSingleDataSourceSectionsController> controller = std::make_unique<QBSingleDataSourceSectionsController>();
    ZVSituationsDataSource* source = nullptr;
};

TEST_F(ZVSituationsTest, TheSentenceSumsTheSelectedPersonsInTheRowsCurrency)
{
    // Ann and Bob together give -20 + 5 = -15, which selects the negative wording with the amount
    // shown unsigned as 15. Bob alone gives 5 and the positive wording.
    cid()->setSituations(ZVAbstractAccount::Situations{{ann(), decimal("-20")}, {bob(), decimal("5")}});
    const QString name = cid()->name();
    const QString negative = QBLocalizedString(QStringLiteral("NegativeBalanceWith"));
    const QString positive = QBLocalizedString(QStringLiteral("PositiveBalanceWith"));
    const QString andWord = QBLocalizedString(QStringLiteral("And"));
    struct Case {
        QList<ZVPerson*> selected;
        QString expected;
    };
    const QList<Case> cases = {
        {{ann(), bob()}, ZVModelSupport::fillFormat(negative, {name, QStringLiteral("Ann ") + andWord + QStringLiteral(" Bob"), money("15")})},
        {{bob()}, ZVModelSupport::fillFormat(positive, {name, QStringLiteral("Bob"), money("5")})},
        {{ann(), bob(), dan()}, ZVModelSupport::fillFormat(negative, {name, QStringLiteral("Ann, Bob ") + andWord + QStringLiteral(" Dan"), money("15")})},
        {{dan()}, name},  // no entry: the name alone
        {{}, name},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expected.toStdString());
        EXPECT_EQ(ZVSituationCell::sentence(cid(), c.selected), c.expected);
    }
    // Here -5 + 5 = 0: entries exist, yet the result is the same bare name as with no entry.
    cid()->setSituations(ZVAbstractAccount::Situations{{ann(), decimal("-5")}, {bob(), decimal("5")}});
    EXPECT_EQ(ZVSituationCell::sentence(cid(), {ann(), bob()}), name);  // a zero sum
}

TEST_F(ZVSituationsTest, ListsOtherPersonsWithAnEntryForASelectedOne)
{
    // A person is listed because of an entry in their own situations for someone selected. Cid
    // qualifies through Ann, while Dan's entry is for Bob and counts once Bob is selected too.
    cid()->setSituations(ZVAbstractAccount::Situations{{ann(), decimal("-20")}});
    dan()->setSituations(ZVAbstractAccount::Situations{{bob(), decimal("3")}});
    ann()->setSituations(ZVAbstractAccount::Situations{{cid(), decimal("20")}});
    source->setSelectedPeople({ann()});
    EXPECT_EQ(listed(), (QList<QBRuntimeObject*>{cid()}));  // Ann herself never
    source->setSelectedPeople({ann(), bob()});
    EXPECT_EQ(listed(), (QList<QBRuntimeObject*>{cid(), dan()}));

    // The counter reveals a rebuild that would leave the rows looking the same, so it is compared
    // before and after.
    const int rebuilds = source->rebuildCount();
    source->setSelectedPeople(QList<ZVPerson*>{ann(), bob()});  // an equal list
    EXPECT_EQ(source->rebuildCount(), rebuilds);
}

TEST_F(ZVSituationsTest, ClearingNeedsOnlyPersonsSelected)
{
    cid()->setSituations(ZVAbstractAccount::Situations{{ann(), decimal("-20")}});
    source->setSelectedPeople({ann()});
    // Selecting Ann fills the list but selects no row in it; clearing needs both selections.
    EXPECT_FALSE(source->canClearDebts());
    source->setSelectedObjects({cid()});
    EXPECT_TRUE(source->canClearDebts());
}

TEST_F(ZVSituationsTest, ClearingBooksOneLinkedPairPerDebtAndUndoesInOneStep)
{
    // A booked transfer makes the situations follow from transactions, which lets the clearing and
    // its undo change them.
    step([&] { transfer(cid(), ann(), "-20"); });
    const QBDecimal owed = cid()->situations().value(ann());
    ASSERT_FALSE(owed.isZero());
    source->setSelectedPeople({ann()});
    ASSERT_EQ(listed(), (QList<QBRuntimeObject*>{cid()}));
    source->setSelectedObjects({cid()});
    // This is a copy by value, so later bookings don't alter it; the set difference below isolates
    // what clearing added.
    const QSet<ZVTransaction*> before = cid()->transactions();

    step([&] { source->clearDebts(); });
    const QSet<ZVTransaction*> added = cid()->transactions() - before;
    ASSERT_EQ(added.size(), 1);
    ZVTransaction* clearing = *added.begin();
    const QString format = QBLocalizedString(QStringLiteral("ParticipationsReset"));
    // The names cross over: the transaction on Cid's side mentions Ann, and its counterpart on
    // Ann's account mentions Cid.
    EXPECT_EQ(clearing->name(), ZVModelSupport::fillFormat(format, {QStringLiteral("Ann")}));
    ASSERT_EQ(clearing->splits().size(), 1);
    ZVAbstractTransactionSplit* split = clearing->splits().first();
    // Booking the opposite of the balance brings it to zero whatever its sign; a balance of -20
    // would need a split of 20.
    EXPECT_EQ(split->amount(), owed.oppositeDecimalNumber());
    ASSERT_TRUE(split->linkedSplit());
    auto* counterpart = split->linkedSplit()->transaction();
    EXPECT_EQ(counterpart->name(), ZVModelSupport::fillFormat(format, {QStringLiteral("Cid")}));
    EXPECT_EQ(counterpart->account(), ann());
    // The default of zero accepts both outcomes, an entry that was removed and one that remains
    // with a zero value.
    EXPECT_TRUE(cid()->situations().value(ann(), QBDecimal::zero()).isZero());
    EXPECT_EQ(manager->undoManager()->undoActionName(), QBLocalizedString(QStringLiteral("ClearDebts")));

    // A single undo must take back both linked transactions and leave the earlier transfer in
    // place, so the original balance returns.
    undo();
    EXPECT_EQ(cid()->transactions(), before);
    // Undo may mark the object deleted or merely detach it from its account; either is accepted.
    EXPECT_TRUE(clearing->isDeleted() || !clearing->account());
    EXPECT_EQ(cid()->situations().value(ann()), owed);
}

TEST_F(ZVSituationsTest, TheTransactionsScreenShowsTheListWhilePersonsAreSelected)
{
    cid()->setSituations(ZVAbstractAccount::Situations{{ann(), decimal("-20")}});
    ZVTransactionsController screen;
    screen.setDatabaseManager(manager.get());
    ZVSituationsController* list = ZVSituationsController::attach(&screen);
    ASSERT_TRUE(list);
    EXPECT_EQ(ZVSituationsController::attach(&screen), list);  // one per screen
    screen.view();
    ZVAccount* current = nullptr;
    step([&] { current = addAccount(QStringLiteral("Current")); });

    screen.setAccounts({ann()});
    // The list must sit inside the screen's own widget tree, not in a window of its own.
    EXPECT_TRUE(screen.view()->isAncestorOf(list->view()));
    // The screen is never shown here, so isVisible() would be false in any case; isHidden()
    // reports the widget's own hidden state.
    EXPECT_FALSE(list->view()->isHidden());
    EXPECT_EQ(list->situationsDataSource()->selectedPeople(), QList<ZVPerson*>{ann()});
    EXPECT_EQ(listedOf(list), (QList<QBRuntimeObject*>{cid()}));
    EXPECT_FALSE(list->clearButton()->isEnabled());
    // No refresh is called in between, so the button has to follow the selection by itself.
    list->situationsDataSource()->setSelectedObjects({cid()});
    EXPECT_TRUE(list->clearButton()->isEnabled());

    // An ordinary account is not a person, so selecting it hides the list.
    screen.setAccounts({current});
    EXPECT_TRUE(list->view()->isHidden());
}

} // namespace
