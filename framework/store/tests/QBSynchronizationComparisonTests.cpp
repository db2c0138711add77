/*
 * Drives the comparison functions of QBSynchronizationChange with hand-built objects from three
 * test documents. The fixture puts an object with one ID into each document, and each test passes
 * the two sides to a compare function, which gives nothing when they agree. Otherwise
 * applyChoice() hands the kept side's value to a setter supplied by the test. By default this side
 * is kept and the other copy's object is the target; after setKeepOther(true) the other side is
 * kept and the document's original is the target. Objects are looked up by ID in the target's own
 * document, so a setter may run only once the object arrives there.
 */
#include "LibraryTestSupport.h"

#include "store/QBSynchronizationChange.h"

#include <gtest/gtest.h>

namespace {

// The working copy's objects (with originals in the document) against the other copy's.
class RelationsTest : public ::testing::Test {
protected:
    TestDocument document;  // the document the user has open
    TestDocument workingCopy;
    TestDocument otherCopy;

    // Makes one object per document under the same ID and returns the working copy's. The
    // document's and the other copy's objects come back through the two out-parameters, which must
    // not be null.
    template <class T>
    T* inAll(const QString& ID, T** original, T** other)
    {
        auto* local = workingCopy.create<T>();
        local->setID(ID);
        *original = document.create<T>();
        (*original)->setID(ID);
        // Only the working copy's object gets this link. It leads a choice that keeps the other
        // side to the document's object, the target the tests expect after setKeepOther(true).
        local->setOriginalObject(*original);
        *other = otherCopy.create<T>();
        (*other)->setID(ID);
        return local;
    }

    // Makes the object in one document only and without an original, so a test decides which
    // documents know an ID and which lack it.
    template <class T>
    T* named(TestDocument& doc, const QString& ID)
    {
        auto* object = doc.create<T>();
        object->setID(ID);
        return object;
    }

    // The target is an account in every test that uses this setter, hence the static_cast. The
    // dynamic_cast lets a null value through as null, so clearing a currency takes the same path
    // as setting one.
    static QBSynchronizationChange::ReferenceSetter currencySetter()
    {
        return [](QBDatabaseObject* target, QBDatabaseObject* value) {
            static_cast<TestAccount*>(target)->setCurrency(dynamic_cast<TestCurrency*>(value));
        };
    }
};

TEST_F(RelationsTest, ReferencesCompareByIDAndTravelByIdentity)
{
    TestAccount* original = nullptr;
    TestAccount* other = nullptr;
    TestAccount* account = inAll<TestAccount>(QStringLiteral("ACC"), &original, &other);
    auto* euro = named<TestCurrency>(workingCopy, QStringLiteral("EUR"));
    euro->setCode(QStringLiteral("EUR"));
    // This one gets no code, unlike euro, so the null result below rests on the matching IDs and
    // not on equal contents.
    auto* otherEuro = named<TestCurrency>(otherCopy, QStringLiteral("EUR"));

    // Different objects with the same ID are the same reference.
    EXPECT_EQ(QBSynchronizationChange::compareReference(euro, account, otherEuro, other, QStringLiteral("k"),
                                                        currencySetter()),
              nullptr);
    // No reference on either side counts as agreement too.
    EXPECT_EQ(QBSynchronizationChange::compareReference(nullptr, account, nullptr, other, QStringLiteral("k"),
                                                        currencySetter()),
              nullptr);

    // Present on this side only: keeping this side sets the other copy's own object.
    const auto change = QBSynchronizationChange::compareReference(euro, account, nullptr, other,
                                                                  QStringLiteral("k"), currencySetter());
    ASSERT_NE(change, nullptr);
    EXPECT_EQ(change->value(), QStringLiteral("Currency EUR"));
    EXPECT_TRUE(change->otherValue().isEmpty());
    // The setter must receive otherEuro, the object that has the ID "EUR" in the target's
    // document. Passing euro itself would tie an account of the other copy to an object of the
    // working copy.
    change->applyChoice();
    EXPECT_EQ(other->currency(), otherEuro);

    // Keeping the side without a reference clears it in the document.
    original->setCurrency(named<TestCurrency>(document, QStringLiteral("EUR")));
    // The same change can be turned round and applied again. The original was given a currency
    // just above, because without one the null expected below would not show that anything was
    // cleared.
    change->setKeepOther(true);
    change->applyChoice();
    EXPECT_EQ(original->currency(), nullptr);
}

TEST_F(RelationsTest, ReferenceToAnObjectNotYetThereIsSetWhenItArrivesOrCleared)
{
    TestAccount* original = nullptr;
    TestAccount* other = nullptr;
    TestAccount* account = inAll<TestAccount>(QStringLiteral("ACC"), &original, &other);
    // Both currencies exist in the working copy alone, so neither ID can be found in the other
    // copy when its change is applied.
    auto* franc = named<TestCurrency>(workingCopy, QStringLiteral("CHF"));
    auto* yen = named<TestCurrency>(workingCopy, QStringLiteral("JPY"));

    const auto later = QBSynchronizationChange::compareReference(franc, account, nullptr, other, QStringLiteral("k"),
                                                                 currencySetter());
    ASSERT_NE(later, nullptr);
    // With no "CHF" in the other copy the setter is not run yet; a request for that ID stays open
    // with the copy's manager.
    later->applyChoice();
    EXPECT_EQ(other->currency(), nullptr);
    // Another change of the same pass creates it in the other copy.
    auto* created = named<TestCurrency>(otherCopy, QStringLiteral("CHF"));
    // The request was answered as soon as an object with the ID "CHF" appeared, with no second
    // applyChoice().
    EXPECT_EQ(other->currency(), created);

    const auto never = QBSynchronizationChange::compareReference(yen, account, created, other, QStringLiteral("k"),
                                                                 currencySetter());
    ASSERT_NE(never, nullptr);
    never->applyChoice();
    EXPECT_EQ(other->currency(), created); // still waiting for "JPY"
    // Ends the waiting: the open request for "JPY" is answered with no object, so the setter
    // clears the reference to "CHF". Until this call the old reference stays in place.
    otherCopy.manager->removeAllObjectRequests();
    EXPECT_EQ(other->currency(), nullptr);
}

TEST_F(RelationsTest, ParentChangeHandsTheKeptSidesSiblings)
{
    TestAccount* original = nullptr;
    TestAccount* other = nullptr;
    TestAccount* child = inAll<TestAccount>(QStringLiteral("CHILD"), &original, &other);
    auto* parent = named<TestAccount>(workingCopy, QStringLiteral("P1"));
    auto* otherParent = named<TestAccount>(otherCopy, QStringLiteral("P2"));
    // The document needs its own "P2", since keeping the other side looks the parent up there. In
    // the same way the other copy gets a "P1" below for the first choice.
    named<TestAccount>(document, QStringLiteral("P2"));
    // "S1" exists only in the working copy and "S2" only in the other copy. Siblings travel as IDs
    // and are not looked up, so the setter is handed even those that the target's document lacks.
    auto* sibling = named<TestAccount>(workingCopy, QStringLiteral("S1"));
    auto* otherSibling = named<TestAccount>(otherCopy, QStringLiteral("S2"));
    named<TestAccount>(otherCopy, QStringLiteral("P1"));

    QBDatabaseObject* receivedTarget = nullptr;
    QString receivedParent;
    QStringList receivedSiblings;
    auto setter = [&](QBDatabaseObject* target, QBDatabaseObject* found, const QStringList& siblings) {
        receivedTarget = target;
        // A parent that was not found is recorded as an empty string, so the test fails on a
        // comparison and not on a null pointer.
        receivedParent = found ? found->ID() : QString();
        receivedSiblings = siblings;
    };
    // Each sibling list includes the compared child itself, at its place among the siblings of its
    // side.
    const auto change = QBSynchronizationChange::compareParent(parent, child, {sibling, child}, otherParent, other,
                                                               {other, otherSibling}, QStringLiteral("k"), setter);
    ASSERT_NE(change, nullptr);
    change->applyChoice();
    EXPECT_EQ(receivedTarget, other);
    EXPECT_EQ(receivedParent, QStringLiteral("P1"));
    // The order is that of the kept side's list: {sibling, child} arrives as "S1", "CHILD", while
    // keeping the other side below gives "CHILD", "S2".
    EXPECT_EQ(receivedSiblings, (QStringList{QStringLiteral("S1"), QStringLiteral("CHILD")}));
    change->setKeepOther(true);
    change->applyChoice();
    EXPECT_EQ(receivedTarget, original);
    EXPECT_EQ(receivedParent, QStringLiteral("P2"));
    EXPECT_EQ(receivedSiblings, (QStringList{QStringLiteral("CHILD"), QStringLiteral("S2")}));

    // Here both parents have the ID "P1" and both lists hold only "CHILD", so there is nothing to
    // choose although the objects differ.
    EXPECT_EQ(QBSynchronizationChange::compareParent(parent, child, {child}, otherCopy.manager->objectWithID(QStringLiteral("P1")),
                                                     other, {other}, QStringLiteral("k"), setter),
              nullptr);
}

TEST_F(RelationsTest, OwnedSubObjectsCompareInlineOrTravelWhole)
{
    TestAccount* original = nullptr;
    TestAccount* other = nullptr;
    TestAccount* owner = inAll<TestAccount>(QStringLiteral("ACC"), &original, &other);
    TestNote* originalNote = nullptr;
    TestNote* otherNote = nullptr;
    TestNote* note = inAll<TestNote>(QStringLiteral("NOTE"), &originalNote, &otherNote);
    note->setText(QStringLiteral("mine"));
    otherNote->setText(QStringLiteral("theirs"));

    // Holds whatever the setter was last given; the target is ignored here. Only a sub-object that
    // travels whole is expected to arrive this way.
    QBDatabaseObject* installed = nullptr;
    auto setter = [&](QBDatabaseObject*, QBDatabaseObject* value) { installed = value; };

    EXPECT_TRUE(QBSynchronizationChange::compareOwnedReference(nullptr, owner, nullptr, other,
                                                               QStringLiteral("Account.note"), setter)
                    .isEmpty());

    // The same sub-object on both sides: its own changes, under the owner's title.
    const auto inline_ = QBSynchronizationChange::compareOwnedReference(note, owner, otherNote, other,
                                                                        QStringLiteral("Account.note"), setter);
    ASSERT_EQ(inline_.size(), 1);
    // The owner's key stands in brackets before the note's own title, which tells the same field
    // of two owned notes apart.
    EXPECT_EQ(inline_.at(0)->title(), QStringLiteral("[Account.note] Note.text"));
    // The text is written straight into the other copy's existing note; the note itself is not
    // replaced.
    inline_.at(0)->applyChoice();
    EXPECT_EQ(otherNote->text(), QStringLiteral("mine"));

    // A sub-object that synchronizes itself is not compared here.
    otherNote->setSynchronizesItself(true);
    EXPECT_TRUE(QBSynchronizationChange::compareOwnedReference(note, owner, otherNote, other,
                                                               QStringLiteral("Account.note"), setter)
                    .isEmpty());

    // Different sub-objects: one change that imports the kept one into the target's manager.
    auto* replacement = named<TestNote>(otherCopy, QStringLiteral("NOTE-2"));
    // "NOTE" and "NOTE-2" are different IDs, so their fields are not compared with each other; the
    // whole note becomes the value.
    replacement->setText(QStringLiteral("new"));
    const auto whole = QBSynchronizationChange::compareOwnedReference(note, owner, replacement, other,
                                                                      QStringLiteral("Account.note"), setter);
    ASSERT_EQ(whole.size(), 1);
    EXPECT_EQ(whole.at(0)->value(), QStringLiteral("Note mine"));
    EXPECT_EQ(whole.at(0)->otherValue(), QStringLiteral("Note new"));
    whole.at(0)->setKeepOther(true);
    whole.at(0)->applyChoice();
    ASSERT_NE(installed, nullptr);
    // The setter gets a note that belongs to the document, with the ID and text of the kept one,
    // and not the replacement object, which stays with the other copy.
    EXPECT_EQ(installed->databaseManager(), document.manager.get());
    EXPECT_EQ(installed->ID(), QStringLiteral("NOTE-2"));
    EXPECT_EQ(static_cast<TestNote*>(installed)->text(), QStringLiteral("new"));
}

TEST_F(RelationsTest, SetsCompareTheirMembersIDsWhateverTheOrder)
{
    TestAccount* original = nullptr;
    TestAccount* other = nullptr;
    TestAccount* owner = inAll<TestAccount>(QStringLiteral("ACC"), &original, &other);
    // Accounts serve as the set members. The cast makes the lambda return the base pointer, the
    // element type of the sets passed below.
    auto tag = [&](TestDocument& doc, const QString& ID) {
        auto* account = named<TestAccount>(doc, ID);
        account->setName(QStringLiteral("Tag ") + ID);
        return static_cast<QBDatabaseObject*>(account);
    };
    QBDatabaseObject* two = tag(workingCopy, QStringLiteral("2"));
    QBDatabaseObject* ten = tag(workingCopy, QStringLiteral("10"));
    QBDatabaseObject* otherTwo = tag(otherCopy, QStringLiteral("2"));
    QBDatabaseObject* otherTen = tag(otherCopy, QStringLiteral("10"));

    // A set holding only nullptr marks that the setter has not run. An empty set could not serve,
    // because it is itself a result the setter may receive.
    QSet<QBDatabaseObject*> received{nullptr};
    QBDatabaseObject* receivedTarget = nullptr;
    auto setter = [&](QBDatabaseObject* target, const QSet<QBDatabaseObject*>& value) {
        receivedTarget = target;
        received = value;
    };
    EXPECT_EQ(QBSynchronizationChange::compareReferencesSet({ten, two}, owner, {otherTwo, otherTen}, other,
                                                            QStringLiteral("k"), setter),
              nullptr);
    EXPECT_EQ(QBSynchronizationChange::compareReferencesSet({}, owner, {}, other, QStringLiteral("k"), setter),
              nullptr);

    const auto change =
        QBSynchronizationChange::compareReferencesSet({ten, two}, owner, {otherTwo}, other, QStringLiteral("k"), setter);
    ASSERT_NE(change, nullptr);
    // The texts are listed with "Tag 2" before "Tag 10", whichever order the members were given
    // in. Plain character order would put "Tag 10" first.
    EXPECT_EQ(change->value(), QStringLiteral("Account Tag 2, Account Tag 10"));
    EXPECT_EQ(change->otherValue(), QStringLiteral("Account Tag 2"));
    change->applyChoice();
    EXPECT_EQ(receivedTarget, other);
    // Each ID was replaced by the other copy's object: "2" gives otherTwo and "10" gives otherTen.
    EXPECT_EQ(received, (QSet<QBDatabaseObject*>{otherTwo, otherTen}));

    // Members the target copy lacks are left out; none at all gives an empty set.
    QBDatabaseObject* onlyHere = tag(workingCopy, QStringLiteral("X"));
    const auto missing = QBSynchronizationChange::compareReferencesSet({onlyHere}, owner, {otherTwo}, other,
                                                                       QStringLiteral("k"), setter);
    ASSERT_NE(missing, nullptr);
    // The earlier choice filled this, so the marker is put back before checking that the setter
    // waits.
    received = {nullptr};
    missing->applyChoice();
    EXPECT_EQ(received, (QSet<QBDatabaseObject*>{nullptr})); // waits for "X"
    // Giving up on "X" completes the set without it. The setter now runs with an empty set, which
    // replaces the marker.
    otherCopy.manager->removeAllObjectRequests();
    EXPECT_EQ(receivedTarget, other);
    EXPECT_TRUE(received.isEmpty());
}

} // namespace
