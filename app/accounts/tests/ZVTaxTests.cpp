/*
 * Checks ZVTax in an open document: default names and rate normalisation, then importing into
 * another document compared with copying a whole document, then deletion with undo. The cases work
 * through the fixture's library and manager, so the order of creating, adding and saving within
 * each test matters. The last test covers both a tax held in the library's list and one that never
 * joined it.
 */
#include "ZVModelTestSupport.h"

#include "accounts/ZVTax.h"
#include "platform/QBUndoManager.h"
#include "store/QBDatabaseManagerCopy.h"

namespace {

using ZVTaxTest = ZVModelTest;

TEST_F(ZVTaxTest, DefaultNamesAreNumberedAndRatesAbsolute)
{
    // The first tax joins the library before the second is created; the second is then expected to
    // carry the suffix 2 without having been added itself.
    auto* first = QBDatabaseObject::create<ZVTax>(manager.get());
    library->addTaxes({first});
    auto* second = QBDatabaseObject::create<ZVTax>(manager.get());
    EXPECT_EQ(first->name(), "New Tax");
    EXPECT_EQ(second->name(), "New Tax 2");
    EXPECT_EQ(second->rate().toString(), "0");

    struct Case {
        QBDecimal given;
        const char* stored;
    };
    for (const Case& c : {Case{decimal("-0.2"), "0.2"}, Case{QBDecimal::notANumber(), "0"}, Case{decimal("0.2"), "0.2"}})
    {
        first->setRate(c.given);
        EXPECT_EQ(first->rate().toString(), c.stored);
    }
    // 0.20 equals the stored 0.2, so the modification count must not move.
    const qint64 modifications = first->modificationsCount();
    first->setRate(decimal("0.20"));
    EXPECT_EQ(first->modificationsCount(), modifications);
    first->setName("VAT");
    first->setRate(decimal("0.196"));
    EXPECT_EQ(first->title(), "VAT (19.6%)");
}

TEST_F(ZVTaxTest, ImportMakesTheNameUniqueCopyKeepsIt)
{
    ZVTax* vat = addTax("VAT", "0.2");
    auto other = openDocument("other.zdb");
    auto* existing = QBDatabaseObject::create<ZVTax>(other.get());
    existing->setName("VAT");
    other->library()->addTaxes({existing});
    auto* imported = dynamic_cast<ZVTax*>(vat->importInDatabaseManager(other.get()));
    ASSERT_TRUE(imported);
    EXPECT_EQ(imported->name(), "VAT 2");
    EXPECT_EQ(imported->rate().toString(), "0.2");
    // Nothing here adds the imported tax to the list, so a size of two shows that the import did
    // it.
    EXPECT_EQ(other->library()->taxes().size(), 2);

    auto copy = QB::copyDatabaseManager(*other);
    EXPECT_EQ(copy->objectWithID<ZVTax>(imported->ID())->name(), "VAT 2");
}

TEST_F(ZVTaxTest, DeletingLeavesTheListOrOnlyMarks)
{
    ZVTax* vat = addTax("VAT");
    ZVTax* other = addTax("Other");
    step([&] { vat->deleteObject(); });
    EXPECT_EQ(library->taxes(), QList<ZVTax*>({other}));
    // The index closes up: the remaining tax moves from 1 to 0.
    EXPECT_EQ(other->index(), 0);
    undo();
    EXPECT_EQ(library->taxes(), QList<ZVTax*>({vat, other}));

    // This tax is never added to the library, so deleting it may only mark it and must leave the
    // two listed taxes alone, also after a reload.
    auto* loose = QBDatabaseObject::create<ZVTax>(manager.get());
    loose->setIndex(-1);
    loose->deleteObject();
    EXPECT_TRUE(loose->isDeleted());
    EXPECT_EQ(library->taxes().size(), 2);
    saveAndReopen();
    EXPECT_EQ(library->taxes().size(), 2);
    EXPECT_EQ(library->taxes()[0]->name(), "VAT");
}

} // namespace
