/*
 * Drives the categories list, the currencies list and the colour swatch cell against a real
 * in-memory model. A fixture template builds a data source, gives it to a sections controller and
 * keeps a raw pointer, so a list test first creates its objects, then calls show(), then selects
 * nodes and issues commands. Results are mostly read back from the model (deletion, order, rates,
 * colours), while the swatch image and the bold marker are read from cells. The colour test needs
 * no list and works on cells and the shared panel directly.
 */
#include "shell/ZVCategoriesControllerView.h"
#include "shell/ZVCategoriesDataSource.h"
#include "shell/ZVCategoryColorCell.h"
#include "shell/ZVCurrenciesDataSource.h"

#include "ZVModelTestSupport.h"
#include "accounts/ZVCategory.h"
#include "accounts/ZVCurrency.h"
#include "platform/QBUndoManager.h"
#include "transactions/ZVTransaction.h"
#include "transactions/ZVTransactionSplit.h"
#include "window/QBOutlineView.h"
#include "window/QBSingleDataSourceSectionsController.h"
#include "window/QBStandardTableCellView.h"

#include <QColorDialog>
#include <QLineEdit>
#include <QMimeData>

namespace {

QStringList namesOf(const QList<ZVCategory*>& categories)
{
    QStringList names;
    for (const ZVCategory* category : categories)
        names.append(category->name());
    return names;
}

// A list shown by a sections controller, as the settings screens show it.
template <class DataSource>
class ZVListScreenTest : public ZVModelTest {
protected:
    void show()
    {
        // The raw pointer has to be taken before the move, because the controller owns the data
        // source afterwards. It stays usable only as long as the controller lives.
        auto owned = std::make_unique<DataSource>();
        source = owned.get();
        controller->setDataSource(std::move(owned));
        controller->setDatabaseManager(manager.get());
        outline = new QBOutlineView;
        controller->setTreeView(outline);
        controller->loadSections();
    }
    void TearDown() override
    {
        // The controller holds a raw pointer to the manager, so it goes before the base class
        // tears its own state down.
        controller.reset();
        ZVModelTest::TearDown();
    }
    QBTreeNode* nodeOf(QBRuntimeObject* object) const
    {
        // Nodes are found through the ID derived from the object, so a test can name a row by its
        // model object.
        return source->nodeWithID(QBTreeNodesDataSource::IDOfObject(object));
    }
    void select(const QList<QBRuntimeObject*>& objects) { source->setSelectedObjects(objects); }

    std::unique_ptr<QBSingleDataSourceSectionsController> controller =
        std::make_unique<QBSingleDataSourceSectionsController>();
    DataSource* source = nullptr;
    QBOutlineView* outline = nullptr;
};

using ZVCategoriesDataSourceTest = ZVListScreenTest<ZVCategoriesDataSource>;
using ZVCurrenciesDataSourceTest = ZVListScreenTest<ZVCurrenciesDataSource>;

} // namespace

TEST_F(ZVCategoriesDataSourceTest, MergeClearIconAndSortFollowTheSelection)
{
    ZVCategory* food = addCategory(QStringLiteral("Food"));
    ZVCategory* car = addCategory(QStringLiteral("Car"));
    ZVCategory* fuel = addCategory(QStringLiteral("Fuel"), car);
    ZVCategory* bakery = addCategory(QStringLiteral("Bakery"));
    auto* transaction = QBDatabaseObject::create<ZVTransaction>(manager.get());
    transaction->setCategory(bakery);
    auto* fuelTransaction = QBDatabaseObject::create<ZVTransaction>(manager.get());
    fuelTransaction->setCategory(fuel);
    show();
    EXPECT_EQ(source->name(), "Categories");

    int canMergeChanges = 0;
    const QBObservation token = source->observe(QStringLiteral("canMerge"),
        [&](QBRuntimeObject*, const QString&, const QBKeyValueChange&) { ++canMergeChanges; });
    select({food});
    EXPECT_FALSE(source->canMerge());
    EXPECT_FALSE(source->validateMenuItem(QStringLiteral("merge:")));
    // Called although the menu item is disabled: with one category selected the command itself
    // must also do nothing.
    source->merge();
    EXPECT_FALSE(food->isDeleted());

    // Fuel is left out of the selection on purpose. It is a child of Car, so it must follow its
    // parent into Food, the first selected category.
    select({food, car, bakery});
    EXPECT_TRUE(source->canMerge());
    // Two selections were made since the observer was attached, hence at least two notifications;
    // extra ones are tolerated.
    EXPECT_GE(canMergeChanges, 2);
    food->setIcon(QImage(4, 4, QImage::Format_ARGB32));
    source->clearIcon();
    EXPECT_TRUE(food->rawIcon().isNull());

    source->merge();
    EXPECT_TRUE(car->isDeleted());
    EXPECT_TRUE(bakery->isDeleted());
    EXPECT_FALSE(food->isDeleted());
    // The model folds the merged subtrees into the first category.
    EXPECT_TRUE(fuel->isDeleted());
    // Both transactions must end on Food: one pointed at a selected category, the other at the
    // child of one.
    EXPECT_EQ(transaction->splits().first()->category(), food);
    EXPECT_EQ(fuelTransaction->splits().first()->category(), food);

    addCategory(QStringLiteral("Alpha"));
    addCategory(QStringLiteral("Bills"), food);
    source->sortAlphabetically();
    // Only two roots are left after the merge. Alpha was added after Food, so the expected order
    // shows that the sort moved it.
    EXPECT_EQ(namesOf(library->categories()), QStringList({"Alpha", "Food"}));
    addCategory(QStringLiteral("Alarm"), food);
    source->sortAlphabetically();
    // The sort reaches child lists too: Alarm was added after Bills and comes out before it.
    EXPECT_EQ(namesOf(food->categories()), QStringList({"Alarm", "Bills"}));
}

TEST_F(ZVCategoriesDataSourceTest, TheColourPanelChangesOnlyTheLastSwatchClicked)
{
    ZVCategory* food = addCategory(QStringLiteral("Food"));
    ZVCategory* car = addCategory(QStringLiteral("Car"));
    food->setColor(Qt::red);
    car->setColor(Qt::blue);
    auto* screen = new ZVCategoriesControllerView;
    auto& cell = *new ZVCategoryColorCell(screen);
    cell.setObjectValue(food);
    EXPECT_EQ(cell.swatch()->image(), food->colorIcon());
    food->setColor(Qt::darkRed);
    EXPECT_EQ(cell.swatch()->image(), food->colorIcon()) << "the swatch follows its category";

    cell.showColorPanel();
    QColorDialog* panel = ZVCategoryColorCell::sharedColorPanel();
    EXPECT_EQ(panel->currentColor(), QColor(Qt::darkRed));
    // The same cell paints the next row, and its swatch is clicked there.
    auto& other = *new ZVCategoryColorCell(screen);
    other.setObjectValue(car);
    // The panel goes from Food's dark red to Car's blue here. That programmatic change must not be
    // written to Food, the previous target.
    other.showColorPanel();
    EXPECT_EQ(panel, ZVCategoryColorCell::sharedColorPanel()) << "one panel for the application";
    EXPECT_EQ(food->color(), QColor(Qt::darkRed)) << "setting the panel's colour reached no old target";
    // Now both cells show Car. The green picked next must reach Car, although this cell opened the
    // panel while it showed Food.
    cell.setObjectValue(car);
    step([&] { panel->setCurrentColor(Qt::green); });
    EXPECT_EQ(car->color(), QColor(Qt::green));
    EXPECT_EQ(food->color(), QColor(Qt::darkRed));

    undo();
    EXPECT_EQ(car->color(), QColor(Qt::blue)) << "a stored change, undone like any other";

    // The screen leaving closes the panel.
    auto* window = new QWidget;
    // Putting the screen in a window and taking it out again imitates the screen being left.
    screen->setParent(window);
    screen->setParent(nullptr);
    EXPECT_FALSE(ZVCategoryColorCell::hasSharedColorPanel());
    delete window;
    delete screen;
}

TEST_F(ZVCurrenciesDataSourceTest, MovingACurrencyToTheTopRebasesTheRatesAndMovesTheBoldMarker)
{
    ZVCurrency* euro = addCurrency(QStringLiteral("EUR"));
    ZVCurrency* dollar = addCurrency(QStringLiteral("USD"), QStringLiteral("0.9"));
    show();
    EXPECT_EQ(source->name(), "Currencies");
    // A fresh cell is requested at each call, so the answer reflects the currency order of that
    // moment. The font size is checked along the way.
    const auto isBold = [this](ZVCurrency* currency) {
        auto* cell = static_cast<QBStandardTableCellView*>(source->viewForItem(nodeOf(currency), QString()));
        EXPECT_EQ(cell->textField()->font().pointSize(), ZVCurrenciesDataSource::FontSize);
        return cell->textField()->font().bold();
    };
    EXPECT_TRUE(isBold(euro));
    EXPECT_FALSE(isBold(dollar));

    // Dragging USD above EUR: the list's move, a removal and an insertion.
    const std::unique_ptr<QMimeData> data = source->mimeDataForItems({nodeOf(dollar)});
    QBDraggingInfo info;
    info.data = data.get();
    info.sourceView = info.destinationView = outline;
    info.resolveFullID = [this](const QString& fullID) { return controller->nodeWithID(fullID); };
    // A null parent with index 0 means the top of the root list.
    ASSERT_NE(source->validateDrop(info, nullptr, 0), Qt::IgnoreAction);
    step([&] { ASSERT_TRUE(source->acceptDrop(info, nullptr, 0)); });
    ASSERT_EQ(library->currencies(), QList<ZVCurrency*>({dollar, euro}));
    EXPECT_EQ(dollar->changeRate().toString(), "1");
    // Rebasing divides the rates by the old rate of the new first currency: USD becomes 0.9 / 0.9
    // = 1 and EUR becomes 1 / 0.9 = 1.1111…
    EXPECT_EQ(euro->changeRate(), QBDecimal::one() / decimal(QStringLiteral("0.9")));
    EXPECT_TRUE(euro->changeRate().toString().startsWith(QStringLiteral("1.1111")));
    EXPECT_TRUE(isBold(dollar));
    EXPECT_FALSE(isBold(euro));

    // A currency added at the end rebases nothing.
    ZVCurrency* pound = QBDatabaseObject::create<ZVCurrency>(manager.get());
    pound->setCode(QStringLiteral("GBP"));
    pound->setChangeRate(decimal(QStringLiteral("1.2")));
    source->addNewObject(pound);
    EXPECT_EQ(library->currencies().last(), pound);
    EXPECT_EQ(pound->changeRate().toString(), "1.2");
    EXPECT_EQ(dollar->changeRate().toString(), "1");
}

TEST_F(ZVCurrenciesDataSourceTest, TheLastCurrencyCanNeverBeRemoved)
{
    ZVCurrency* euro = addCurrency(QStringLiteral("EUR"));
    ZVCurrency* dollar = addCurrency(QStringLiteral("USD"), QStringLiteral("0.9"));
    show();
    select({euro, dollar});
    // Removing both would leave no currency at all, so a selection covering the whole list is
    // refused.
    EXPECT_FALSE(source->canRemove());
    select({euro});
    EXPECT_TRUE(source->canRemove());
    source->removeObjects({euro}, false);
    EXPECT_EQ(library->currencies(), QList<ZVCurrency*>({dollar}));
    EXPECT_EQ(dollar->changeRate().toString(), "1") << "the new first currency is the reference";
    // Pending changes are applied to the list first, so that the next selection is judged without
    // the removed euro.
    source->observer()->makeUpdates();
    select({dollar});
    EXPECT_FALSE(source->canRemove());
}
