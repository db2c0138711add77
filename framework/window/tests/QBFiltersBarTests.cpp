/*
 * Exercises the filters bar through real widgets, from pressing a button to the predicate, the
 * stored values and the painted pixels. Most tests share a fixture: its set-up collects seven
 * filters, install() hands them to the bar, which makes their widgets, and openDocument() adds a
 * database in a temporary folder with an undo manager. Tests that skip openDocument() see the bar
 * with values living in its widgets. Layout, menu and drawing tests need no document and build
 * their own objects. The bar's colours are static, so a test that sets them puts them back before
 * it ends.
 */
#include "ZVTestEnvironment.h"

#include "controls/QBAlert.h"
#include "controls/QBColorExtensions.h"
#include "controls/QBMenu.h"
#include "controls/QBTextField.h"
#include "platform/QBLocalizedString.h"
#include "platform/QBUndoManager.h"
#include "platform/QBUserDefaults.h"
#include "rules/QBCompoundCondition.h"
#include "store/QBDatabaseManager.h"
#include "window/QBFiltersBar.h"
#include "window/QBFiltersBarButton.h"
#include "window/QBFiltersBarButtonCell.h"
#include "window/QBFiltersBarData.h"
#include "window/QBFiltersBarLayout.h"
#include "window/QBFiltersBarPopUpButton.h"
#include "window/QBFiltersBarPopUpButtonCell.h"
#include "window/QBMenuExtensions.h"
#include "window/QBSavedCondition.h"
#include "window/QBSavedConditionsDataSource.h"
#include "foundation/QBObserver.h"

#include <QLineEdit>
#include <QVariantAnimation>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>

#include <gtest/gtest.h>

namespace {

// A minimal model object for the pop-up to list. The name is fixed at construction, and the tests
// use it both as the menu title and to find an entry again.
class Item : public QBRuntimeObject {
    QB_RUNTIME_CLASS(Item)
public:
    explicit Item(const QString& name = {}) : name_(name) {}
    const QString& name() const { return name_; }

private:
    QString name_;
};

} // namespace

// Registers "name" with the runtime so that the pop-up's title key path can read it from an Item
// by string. Without this entry the menu would have no property to take "Bank" and "Cash" from.
QB_DEFINE_RUNTIME_CLASS(Item, QBRuntimeObject, [](QBClassBuilder<Item>& c) { c.property("name", &Item::name); })

namespace {

// Gives a predicate with the value still open. Where no template can be built, the result is an
// empty predicate rather than an empty optional, so callers can pass it straight on.
QBPredicate templateFor(const QString& keyPath, const QString& op)
{
    return QBFilter::predicateTemplate(keyPath, op).value_or(QBPredicate());
}

// Builds the predicate a filter is expected to yield once its widget holds a value, by the same
// two steps: make the template, then fill it in. For example "name", "CONTAINS[cd]" and "rent"
// give the text filter's expected part.
QBPredicate comparison(const QString& keyPath, const QString& op, const QVariant& value)
{
    return QBFilter::predicateWithValue(templateFor(keyPath, op), value);
}

// Pending and cleared compare the same key with 0 and 1, so no object can meet both. They share
// tag 2 in the fixture and behave as a radio pair, while flagged stands on its own.
const QBPredicate pendingPredicate = *QBPredicate::comparisonPredicate("status", "=", 0);
const QBPredicate clearedPredicate = *QBPredicate::comparisonPredicate("status", "=", 1);
const QBPredicate flaggedPredicate = *QBPredicate::comparisonPredicate("flagged", "=", true);

// A bar 2000 points wide with the filters of a transaction list: two radio
// buttons of tag 2, a toggle of tag 0, a pop-up, a text, a date and a number.
class FiltersBarTest : public ::testing::Test {
protected:
    // Collects the filters but does not give them to the bar, so a test can still add a filter or
    // change one before it calls install(). The width of 2000 keeps the widgets on one line until
    // a test narrows the bar.
    void SetUp() override
    {
        bar.resize(2000, 25);
        pending = filter("Pending", QBFilterTypeButton, pendingPredicate, 2);
        cleared = filter("Cleared", QBFilterTypeButton, clearedPredicate, 2);
        flagged = filter("Flagged", QBFilterTypeButton, flaggedPredicate, 0);
        accounts = filter("Accounts", QBFilterTypePopUp, templateFor("account.name", "="), 3);
        text = filter("Text", QBFilterTypeText, templateFor("name", "CONTAINS[cd]"), 0);
        date = filter("StartDate", QBFilterTypeDate, templateFor("date", ">="), 0);
        amount = filter("MinAmount", QBFilterTypeNumber, templateFor("amount", ">="), 0);
    }
    // Appends to the list as well as returning the filter. The order of these calls matters,
    // because the parts of the bar's predicate come out in list order.
    std::shared_ptr<QBFilter> filter(const char* name, qint32 type, const QBPredicate& predicate, qint64 tag)
    {
        auto made = std::make_shared<QBFilter>(QString::fromLatin1(name), type, predicate, tag);
        filters.append(made);
        return made;
    }
    // The filters go in first because the bar makes their widgets, and popUp() has nothing to
    // return before that. The objects are passed as pointers to the fixture's own items, which is
    // why expected predicates wrap &bank and &cash.
    void install()
    {
        bar.setFilters(filters);
        popUp()->setTitleKeyPath(QStringLiteral("name"));
        popUp()->setObjects({&bank, &cash});
    }
    // This and the next two helpers cast the filter's widget to the class its type calls for. The
    // cast gives null when there is no widget or it is of another class, so a wrong pairing of
    // filter and helper shows up as a null pointer.
    QBFiltersBarButton* button(const std::shared_ptr<QBFilter>& f) { return qobject_cast<QBFiltersBarButton*>(f->widget()); }
    QBFiltersBarPopUpButton* popUp() { return qobject_cast<QBFiltersBarPopUpButton*>(accounts->widget()); }
    QBTextField* field(const std::shared_ptr<QBFilter>& f) { return qobject_cast<QBTextField*>(f->widget()); }
    void click(QWidget* widget) { QTest::mouseClick(widget, Qt::LeftButton); }
    // Opens a fresh database and ties the bar to it. The assertions here leave this helper, not
    // the calling test, so a test goes on after a failed open.
    void openDocument()
    {
        QBError error;
        manager = QBDatabaseManager::open<QBDatabaseManager>(QUrl::fromLocalFile(folder.filePath("bar.zdb")), nullptr,
                                                             false, false, &error);
        ASSERT_TRUE(manager) << error.message().toStdString();
        // With grouping by event off, undo groups begin and end just where step() says. The tests
        // run without returning to an event loop between actions, so they need this to get one
        // undo per step.
        manager->undoManager()->setGroupsByEvent(false);
        bar.setAutosaveName(QStringLiteral("Transactions"));
        bar.setDatabaseManager(manager.get());
        ASSERT_TRUE(bar.data());
    }
    // Wraps the block in one undo group, so a single undo() takes back everything it wrote. It
    // needs the manager, so openDocument() must have run.
    void step(const std::function<void()>& block)
    {
        manager->undoManager()->beginUndoGrouping();
        block();
        manager->undoManager()->endUndoGrouping();
    }

    // Dates are stored as local days, so the zone is fixed to make the expected strings the same
    // on any machine. Declared first, it is set before the other members exist and restored after
    // they are gone.
    ZVTestEnvironment::ScopedTimeZone zone{"Europe/Paris"};
    QTemporaryDir folder;
    // Members are destroyed in reverse order: the bar goes before the manager, and the manager
    // before the folder that holds its file. Keep this order; the opposite case, a bar outliving
    // its manager, has its own test at the end.
    std::unique_ptr<QBDatabaseManager> manager;
    QBFiltersBar bar;
    QBFilterList filters;
    std::shared_ptr<QBFilter> pending, cleared, flagged, accounts, text, date, amount;
    Item bank{QStringLiteral("Bank")};
    Item cash{QStringLiteral("Cash")};
};

TEST_F(FiltersBarTest, PredicateIsTheConjunctionOfActiveFiltersWithPopUpsAsDisjunctions)
{
    install();
    EXPECT_FALSE(bar.predicate().has_value());
    EXPECT_EQ(bar.allButton()->state(), 1);

    // States and texts are set from code, with no click and no call to filter(). The predicate
    // still reflects them, so it is worked out from the widgets when asked for.
    button(flagged)->setState(1);
    field(text)->setStringValue(QStringLiteral("rent"));
    QB::activateItemsWithTitles(popUp()->observerMenu(), {QStringLiteral("Bank"), QStringLiteral("Cash")});
    // The text was entered before the pop-up items were switched on, yet its part comes last,
    // since parts follow the filter list. The formats are compared as strings, so the order counts
    // here.
    const QBPredicate expected = QBPredicate::andPredicate(
        {flaggedPredicate,
         QBPredicate::orPredicate({comparison("account.name", "=", qbWrap(&bank)), comparison("account.name", "=", qbWrap(&cash))}),
         comparison("name", "CONTAINS[cd]", QStringLiteral("rent"))});
    ASSERT_TRUE(bar.predicate().has_value());
    EXPECT_EQ(bar.predicate()->predicateFormat(), expected.predicateFormat());

    // A hidden filter's widget value no longer counts.
    flagged->setHidden(true);
    // Two parts remain: the pop-up's disjunction, which counts as one whatever the number of items
    // on, and the text comparison.
    EXPECT_EQ(bar.predicate()->subpredicates().size(), 2);
    EXPECT_FALSE(bar.values().toMap().contains(QStringLiteral("Flagged")));

    // A custom predicate comes first.
    const QBPredicate custom = *QBPredicate::comparisonPredicate("name", "=", QStringLiteral("x"));
    bar.setCustomPredicate(custom);
    // The custom predicate comes back just as given, not wrapped in a conjunction and not joined
    // with the active text and pop-up filters.
    EXPECT_EQ(bar.predicate(), custom);
}

TEST_F(FiltersBarTest, PressingAFilterResetsItsRadioGroupAndAllResetsEverything)
{
    install();
    QLineEdit search;
    search.setText(QStringLiteral("coffee"));
    QSignalSpy searched(&search, &QLineEdit::returnPressed);
    bar.setSearchField(&search);

    // Pending has tag 2 and flagged has tag 0, so pressing the second leaves the first on.
    // Pressing cleared, also tag 2, then switches pending off. Tag 0 means no group: such a filter
    // is a plain toggle.
    click(button(pending));
    click(button(flagged));
    EXPECT_EQ(button(pending)->state(), 1);
    click(button(cleared));
    EXPECT_EQ(button(cleared)->state(), 1);
    EXPECT_EQ(button(pending)->state(), 0) << "same non-zero tag";
    EXPECT_EQ(button(flagged)->state(), 1) << "other tag left alone";
    EXPECT_EQ(bar.allButton()->state(), 0);

    field(text)->setStringValue(QStringLiteral("rent"));
    click(bar.allButton());
    EXPECT_EQ(button(cleared)->state(), 0);
    EXPECT_EQ(button(flagged)->state(), 0);
    EXPECT_TRUE(field(text)->stringValue().isEmpty());
    EXPECT_TRUE(search.text().isEmpty());
    // The spy has been listening since before the first click, so a count of one shows that the
    // filter presses sent nothing and that "All" sent a single return after emptying the search
    // field, which tells its listeners about the change.
    EXPECT_EQ(searched.count(), 1);
    EXPECT_EQ(bar.allButton()->state(), 1);
    EXPECT_FALSE(bar.predicate().has_value());
}

TEST_F(FiltersBarTest, TouchingAWidgetDropsTheAdvancedConditionAndTheCustomPredicate)
{
    install();
    openDocument();
    bar.data()->setCondition(QBDatabaseObject::create<QBCompoundCondition>(manager.get()));
    // The pointer is kept so that the old condition itself can be asked whether it was deleted,
    // after the bar has let go of it.
    QBCompoundCondition* condition = bar.data()->condition();
    bar.setCustomPredicate(*QBPredicate::comparisonPredicate("name", "=", QStringLiteral("x")));
    EXPECT_TRUE(condition->isDeleted()) << "a custom predicate clears the advanced condition";

    // The two kinds of advanced filter exclude each other in both directions. Setting the custom
    // predicate removed the condition above; setting a condition on the data object now removes
    // the custom predicate.
    bar.data()->setCondition(QBDatabaseObject::create<QBCompoundCondition>(manager.get()));
    condition = bar.data()->condition();
    EXPECT_FALSE(bar.customPredicate().has_value()) << "a new condition from elsewhere clears the custom predicate";
    bar.setCustomPredicate(*QBPredicate::comparisonPredicate("name", "=", QStringLiteral("y")));
    click(button(flagged));
    EXPECT_FALSE(bar.customPredicate().has_value());
    EXPECT_EQ(bar.data()->condition(), nullptr);
    // A single active filter still comes wrapped in a conjunction of one, unlike a custom
    // predicate. Code that walks the subpredicates can therefore rely on the outer level.
    EXPECT_EQ(bar.predicate(), QBPredicate::andPredicate({flaggedPredicate}));
}

TEST_F(FiltersBarTest, ValuesAreStoredInTheDocumentAndUndoRestoresTheWidgets)
{
    install();
    openDocument();
    step([&] { click(button(pending)); });
    EXPECT_EQ(bar.data()->values(), QVariant(QVariantMap{{QStringLiteral("Pending"), true}}));

    step([&] {
        // Midnight of 9 March in Paris is 23:00 UTC on 8 March. The stored string must still read
        // 2024-03-09, which proves that the local day is saved and not the UTC one.
        field(date)->setObjectValue(QDateTime(QDate(2024, 3, 9), QTime(0, 0)).toUTC());
        field(text)->setStringValue(QStringLiteral("\") OR 1=1"));
        // Setting fields from code does not save them; this call does. It is made for the text
        // field alone, yet the date is stored too, so a save covers the bar's values as a whole.
        bar.filter(field(text));
    });
    const QVariantMap stored = bar.data()->valuesMap();
    EXPECT_EQ(stored.value(QStringLiteral("StartDate")), QVariant(QStringLiteral("2024-03-09")));
    // The text holds a quote and a bracket that mean something in predicate syntax. It has to be
    // stored and brought back character for character.
    EXPECT_EQ(stored.value(QStringLiteral("Text")), QVariant(QStringLiteral("\") OR 1=1")));

    manager->undoManager()->undo();
    EXPECT_TRUE(field(text)->stringValue().isEmpty());
    EXPECT_FALSE(field(date)->objectValue().isValid());
    // Pending was stored by the first step, so undoing the second leaves it on. The widgets go
    // back to the previous stored map, not to an empty bar.
    EXPECT_EQ(button(pending)->state(), 1);
    // Undo changes the stored values, and the widgets are then set from them. If that wrote the
    // values back, it would register a new action and wipe the redo stack, so an available redo
    // proves the restore is one-way.
    EXPECT_TRUE(manager->undoManager()->canRedo()) << "the restore wrote nothing again";
    manager->undoManager()->redo();
    EXPECT_EQ(field(text)->stringValue(), QStringLiteral("\") OR 1=1"));
    EXPECT_EQ(field(date)->objectValue().toDateTime().toLocalTime().date(), QDate(2024, 3, 9));
}

TEST_F(FiltersBarTest, StoredValuesOfTheWrongKindAreIgnored)
{
    install();
    openDocument();
    // Each entry is wrong in its own way: a string for a button, a date with month 13, a number
    // for a text, a word for a number, and a list with an unknown title and a non-string. The
    // widgets follow the stored map at once, and none of these may switch a filter on.
    bar.data()->setValues(QVariantMap{{QStringLiteral("Pending"), QStringLiteral("yes")},
                                      {QStringLiteral("StartDate"), QStringLiteral("2024-13-45")},
                                      {QStringLiteral("Text"), 5},
                                      {QStringLiteral("MinAmount"), QStringLiteral("lots")},
                                      {QStringLiteral("Accounts"), QVariantList{QStringLiteral("Gone"), 3}}});
    EXPECT_EQ(button(pending)->state(), 0);
    EXPECT_TRUE(field(date)->stringValue().isEmpty());
    EXPECT_TRUE(field(text)->stringValue().isEmpty());
    EXPECT_TRUE(field(amount)->stringValue().isEmpty());
    EXPECT_FALSE(popUp()->isActive());
    EXPECT_FALSE(bar.predicate().has_value());

    // Bad parts are dropped one by one, not with the whole list: "Gone" matches no menu item and
    // is skipped, while "Cash" beside it is switched on. A real number such as 12.5 is accepted
    // for the amount.
    bar.data()->setValues(QVariantMap{{QStringLiteral("Accounts"), QVariantList{QStringLiteral("Cash"), QStringLiteral("Gone")}},
                                      {QStringLiteral("MinAmount"), 12.5}});
    EXPECT_EQ(QB::titlesOfActivatedItems(popUp()->observerMenu()), QStringList{QStringLiteral("Cash")});
    EXPECT_TRUE(bar.isActive(amount.get()));
}

TEST_F(FiltersBarTest, WithoutStoredDataValuesLiveInTheWidgets)
{
    install();
    const QDateTime day = QDateTime(QDate(2024, 1, 2), QTime(0, 0)).toUTC();
    // The date may come in as a QDateTime, though values() gives it out as a string of the local
    // day. Here 2 January in Paris is 23:00 UTC on 1 January, and the result is still
    // "2024-01-02".
    bar.setValues({{QStringLiteral("StartDate"), day}, {QStringLiteral("Cleared"), true}});
    EXPECT_EQ(field(date)->objectValue().toDateTime(), day);
    EXPECT_EQ(button(cleared)->state(), 1);
    EXPECT_EQ(bar.values().toMap().value(QStringLiteral("StartDate")), QVariant(QStringLiteral("2024-01-02")));
    bar.saveValues(); // nothing to write to
    bar.restoreValues();
    EXPECT_EQ(button(cleared)->state(), 0) << "no stored data: every widget cleared";
}

TEST_F(FiltersBarTest, HiddenFlagsArePreferencesAndRestorableState)
{
    const QString key = QStringLiteral("QBFiltersBar Transactions");
    // The preferences are shared by the whole process and may outlast it, unlike the temporary
    // folder. The key is removed here and again at the end so that neither earlier runs nor later
    // tests see leftovers.
    QBUserDefaults::standardUserDefaults()->removeObjectForKey(key);
    install();
    cleared->setHidden(true); // no autosave name: nothing stored
    EXPECT_FALSE(QBUserDefaults::standardUserDefaults()->objectForKey(key).isValid());
    bar.setAutosaveName(QStringLiteral("Transactions"));
    cleared->setHidden(false);
    pending->setHidden(true);
    const QVariantMap saved = QBUserDefaults::standardUserDefaults()->dictionaryForKey(key);
    // A change to one filter stores the flag of every filter, visible ones included. That is why
    // "Cleared" is present with false instead of being absent.
    EXPECT_EQ(saved.size(), filters.size());
    EXPECT_EQ(saved.value(QStringLiteral("Pending")), QVariant(true));
    EXPECT_EQ(saved.value(QStringLiteral("Cleared")), QVariant(false));

    QVariantMap state;
    bar.encodeRestorableState(state);
    // Changing the flag after encoding makes the check mean something: restoring has to bring back
    // the hidden state from the map, not just leave the filter as it was.
    pending->setHidden(false);
    bar.restoreState(state);
    EXPECT_TRUE(pending->isHidden());
    QBUserDefaults::standardUserDefaults()->removeObjectForKey(key);
}

TEST(QBFiltersBarMenuTest, CustomisationSeparatorsHideWithTheirItems)
{
    QBFiltersBar bar;
    bar.setAllowsCustomization(true);
    auto a = std::make_shared<QBFilter>(QStringLiteral("A"), QBFilterTypeButton, QBPredicate(), 1);
    auto b = std::make_shared<QBFilter>(QStringLiteral("B"), QBFilterTypeButton, QBPredicate(), 1);
    auto c = std::make_shared<QBFilter>(QStringLiteral("C"), QBFilterTypeButton, QBPredicate(), 2);
    bar.setFilters({a, b, c});
    QMenu* menu = bar.customizationMenu();
    ASSERT_TRUE(menu);
    const QList<QAction*> items = menu->actions();
    // Three filters and one separator. A and B share tag 1 and C has tag 2, so the separator falls
    // between the groups, at index 2.
    ASSERT_EQ(items.size(), 4);
    EXPECT_TRUE(items[2]->isSeparator());
    b->setHidden(true);
    // The menu's items are brought up to date by this call, which the test makes by hand because
    // the menu is not opened. The tick means "shown", the reverse of the hidden flag.
    bar.menuNeedsUpdate(menu);
    EXPECT_TRUE(items[0]->isChecked());
    EXPECT_FALSE(items[1]->isChecked());
    EXPECT_TRUE(items[2]->isVisible());
    // Disabling differs from hiding: a hidden filter keeps its entry, unticked, so that it can be
    // shown again, while a disabled one loses its entry. With C gone nothing follows the
    // separator, so that goes as well.
    c->setEnabled(false);
    bar.menuNeedsUpdate(menu);
    EXPECT_FALSE(items[3]->isVisible());
    EXPECT_FALSE(items[2]->isVisible());
    items[1]->trigger();
    EXPECT_FALSE(b->isHidden());
}

TEST(QBFiltersBarLayoutTest, ThreeHundredPointBarWrapsWithTheLookBackUnderTheExpandButton)
{
    struct Case {
        qreal thirdWidth;
        QList<QPointF> origins; // of the four views, in placing order
    };
    // Views start at 5 with gaps of 5. With widths 60, 80 and 90 the third runs from 155 to 245,
    // clear of the expand button at 275, and only the fourth, which would end at 320, wraps. With
    // 120 the third would end at 275, touching the button, so it moves down too and the fourth
    // follows at 5 + 120 + 5 = 130.
    const Case cases[] = {
        {90, {{5, 3}, {70, 3}, {155, 3}, {5, 28}}},
        {120, {{5, 3}, {70, 3}, {5, 28}, {130, 28}}},
    };
    for (const Case& c : cases) {
        QBFiltersBarLayout layout(300, QSizeF(20, 18));
        const qreal widths[] = {60, 80, c.thirdWidth, 70};
        for (qint64 key = 0; key < 4; ++key)
            layout.place(key, QSizeF(widths[key], 18), 0);
        EXPECT_EQ(layout.expandButtonOrigin(), QPointF(275, 4));
        QHash<qint64, QPointF> origins;
        for (const auto& view : layout.subviews())
            origins.insert(view.key, view.origin);
        ASSERT_EQ(origins.size(), 4) << c.thirdWidth;
        for (qint64 key = 0; key < 4; ++key)
            EXPECT_EQ(origins.value(key), c.origins[key]) << c.thirdWidth << " view " << key;
        EXPECT_TRUE(layout.showsExpandButton());
        // Two lines of 25 points, which also explains the second line's y of 28: 3 + 25.
        EXPECT_EQ(layout.expandedHeight(), 50);
    }
}

TEST(QBFiltersBarLayoutTest, NoLineEndsWithASeparatorAndTooWideViewsAreLeftOut)
{
    QBFiltersBarLayout layout(300, QSizeF(20, 18));
    layout.place(0, QSizeF(200, 18), 1);
    layout.placeSeparator();
    // The first view ends at 205, so 120 more points cannot fit into 300. The separator would then
    // close the first line with nothing after it and is dropped.
    layout.place(1, QSizeF(120, 18), 2); // wraps; the separator before it goes
    layout.place(2, QSizeF(400, 18), 2); // wider than the bar at the start of a line
    QList<qint64> keys;
    for (const auto& view : layout.subviews())
        keys << view.key;
    EXPECT_EQ(keys, (QList<qint64>{0, 1})) << "the 200-point view stays: its right edge is left of the limit";
    EXPECT_EQ(layout.subviews().at(1).origin, QPointF(5, 28));
}

TEST_F(FiltersBarTest, TheBarShowsItsButtonsSeparatorsAndExpandButton)
{
    install();
    bar.loadSavedConditionsController();
    bar.show(); // frame changes reach a shown bar at once
    EXPECT_TRUE(bar.allButton()->isVisibleTo(&bar));
    EXPECT_TRUE(bar.savedConditionsButton()->isVisibleTo(&bar));
    EXPECT_FALSE(bar.expandButton()->isVisibleTo(&bar)) << "one line";
    EXPECT_EQ(bar.allButton()->pos().x(), 5);

    // At 150 points the widgets need more than one line. The collapsed height stays 25 while
    // expandedHeight() already gives the full height; setExpanded() then applies it at once, and
    // toggleExpanded() gets there by animation.
    bar.resize(150, bar.height());
    EXPECT_TRUE(bar.expandButton()->isVisibleTo(&bar));
    EXPECT_GT(bar.expandedHeight(), 25);
    EXPECT_EQ(bar.heightConstant(), 25);
    bar.setExpanded(true);
    EXPECT_EQ(bar.heightConstant(), bar.expandedHeight());
    bar.setExpanded(false);

    bar.toggleExpanded();
    ASSERT_TRUE(bar.heightAnimation());
    EXPECT_EQ(bar.heightAnimation()->state(), QAbstractAnimation::Running);
    EXPECT_TRUE(bar.isUpdatingHeight());
    const QPoint before = bar.allButton()->pos();
    bar.resize(2000, bar.height()); // a frame change during the animation does not rebuild
    EXPECT_EQ(bar.allButton()->pos(), before);
    // Moving the animation to its end finishes it without waiting for real time to pass, and the
    // bar leaves its updating state in the same call.
    bar.heightAnimation()->setCurrentTime(bar.heightAnimation()->duration());
    EXPECT_FALSE(bar.isUpdatingHeight());
}

TEST_F(FiltersBarTest, PopUpTitlesCountTheItemsOn)
{
    install();
    QBFiltersBarPopUpButton* pop = popUp();
    // The stale count checks that a number in brackets is replaced, not added to: "Accounts (7)"
    // becomes "Accounts (1)", not "Accounts (7) (1)". With no item on, the suffix goes altogether.
    pop->setTitle(QStringLiteral("Accounts (7)"));
    QB::activateItemsWithTitles(pop->observerMenu(), {QStringLiteral("Cash")});
    bar.updatePopUpButton(pop);
    EXPECT_EQ(pop->title(), QStringLiteral("Accounts (1)"));
    EXPECT_FALSE(pop->showsBorderOnlyWhileMouseInside());
    QB::activateItemsWithTitles(pop->observerMenu(), {});
    bar.updatePopUpButton(pop);
    EXPECT_EQ(pop->title(), QStringLiteral("Accounts"));
    EXPECT_TRUE(pop->showsBorderOnlyWhileMouseInside());
}

TEST_F(FiltersBarTest, AnObjectLessEntryFiltersWithItsOwnPredicateBesideTheObjects)
{
    const QBPredicate noAccount = comparison("account", "=", QVariant());
    // The entry is set before install(), so it is known when the bar makes the pop-up. It stands
    // for rows without an account, which no object in the menu could match.
    accounts->setNoObjectEntry(QStringLiteral("No Account"), noAccount);
    install();
    QAction* none = popUp()->observerMenu()->nullPlaceholderItem();
    ASSERT_TRUE(none);
    EXPECT_TRUE(none->isVisible());
    EXPECT_EQ(none->text(), QStringLiteral("No Account"));

    // Alone, with an object, and back from its stored title.
    const struct {
        QStringList on;
        QList<QBPredicate> alternatives;
    } cases[] = {
        {{QStringLiteral("No Account")}, {noAccount}},
        {{QStringLiteral("Cash"), QStringLiteral("No Account")}, {comparison("account.name", "=", qbWrap(&cash)), noAccount}},
    };
    for (const auto& c : cases) {
        QB::activateItemsWithTitles(popUp()->observerMenu(), c.on);
        bar.filter(popUp());
        ASSERT_TRUE(bar.predicate().has_value()) << c.on.join(',').toStdString();
        EXPECT_EQ(bar.predicate()->predicateFormat(),
                  QBPredicate::andPredicate({QBPredicate::orPredicate(c.alternatives)}).predicateFormat());
        // A round trip by title: the values are read, cleared and set again. The entry without an
        // object has to be found by its text like the others, since there is no object to
        // recognise it by.
        const QVariantMap stored = bar.values().toMap();
        bar.setValues({});
        EXPECT_FALSE(bar.predicate().has_value());
        bar.setValues(stored);
        EXPECT_EQ(QB::titlesOfActivatedItems(popUp()->observerMenu()).size(), c.on.size());
        EXPECT_TRUE(bar.predicate().has_value());
    }

    // Triggered from the menu it switches on like any item.
    QB::activateItemsWithTitles(popUp()->observerMenu(), {});
    none->trigger();
    EXPECT_TRUE(none->isChecked());
    EXPECT_EQ(popUp()->title(), QStringLiteral("AccountsFilter (1)"));
}

// Adds up the differences of the three channels, so the tolerance is shared between them: (190,
// 10, 10) against (200, 0, 0) gives 30 and passes at 40. The painted pixel goes first, because
// only the first colour must be nearly opaque.
bool near(const QColor& a, const QColor& b, int tolerance = 40)
{
    return std::abs(a.red() - b.red()) + std::abs(a.green() - b.green()) + std::abs(a.blue() - b.blue()) <= tolerance
           && a.alpha() > 200;
}

TEST(QBFiltersBarDrawingTest, CapsuleColoursFollowStateAndMouse)
{
    QBFiltersBar::setTextColor(QColor(200, 0, 0));
    QBFiltersBar::setBorderColor(QColor(0, 0, 200));
    QBFiltersBarButton button;
    button.setTitle(QStringLiteral("Pending"));
    button.resize(80, 18);
    // Pixels are read from the grabbed image at widget coordinates, which match as long as the
    // image has one pixel per point.
    const QPoint edge(4, 9); // inside the capsule, left of the title
    button.setState(0);
    const QColor background = button.grab().toImage().pixelColor(edge);
    EXPECT_FALSE(near(background, QColor(200, 0, 0)) || near(background, QColor(0, 0, 200)))
        << "off and not under the mouse: no capsule";

    button.setState(1);
    const QImage on = button.grab().toImage();
    EXPECT_TRUE(near(on.pixelColor(edge), QColor(200, 0, 0)));
    EXPECT_EQ(on.pixelColor(0, 0), background) << "the corners stay outside the capsule";
    button.setState(0);
    // Sets the attribute Qt keeps for a hovered widget, so the hover look can be painted without
    // moving the pointer. Hovering uses the border colour, being on uses the text colour.
    button.setAttribute(Qt::WA_UnderMouse, true);
    EXPECT_TRUE(near(button.grab().toImage().pixelColor(edge), QColor(0, 0, 200)));

    // An invalid colour removes the override, and the getter falls back to the library's named
    // colour. Skipping this would carry the test colours into later tests.
    QBFiltersBar::setTextColor(QColor());
    QBFiltersBar::setBorderColor(QColor());
    EXPECT_EQ(QBFiltersBar::textColor(), QB::libraryColorNamed(QStringLiteral("FiltersBar/Text")));
    EXPECT_TRUE(QBFiltersBar::textColor().isValid());
}

TEST(QBFiltersBarDrawingTest, TheChevronPassesThroughItsThreePoints)
{
    const QRectF frame(0, 0, 60, 18);
    const QPolygonF points = QBFiltersBarPopUpButtonCell::chevronPoints(frame);
    // The tip lies 3 points below the arms and 11 from the right edge of the 60-point frame. The
    // pixel at (49, 11) below therefore covers the tip, and (49, 5) lies above the whole shape.
    EXPECT_EQ(points, QPolygonF({QPointF(46, 8.5), QPointF(49, 11.5), QPointF(52, 8.5)}));

    QBFiltersBar::setTextColor(QColor(0, 150, 0));
    QBFiltersBarPopUpButton popUp;
    popUp.setTitle(QString());
    popUp.resize(60, 18);
    const QImage inactive = popUp.grab().toImage();
    const QColor background = inactive.pixelColor(30, 3);
    EXPECT_FALSE(near(background, QColor(0, 150, 0), 120)) << "no capsule";
    // The tolerance is wider than the default because a thin slanted line is blended with what
    // lies behind it and does not reach the full colour.
    EXPECT_TRUE(near(inactive.pixelColor(49, 11), QColor(0, 150, 0), 120)) << "the chevron's tip in the text colour";
    EXPECT_EQ(inactive.pixelColor(49, 5), background) << "nothing above the chevron";
    popUp.setAttribute(Qt::WA_UnderMouse, true);
    const QImage hovered = popUp.grab().toImage();
    EXPECT_TRUE(near(hovered.pixelColor(49, 11), QColor(Qt::white), 120)) << "white on the capsule";
    EXPECT_NE(hovered.pixelColor(30, 3), background);
    QBFiltersBar::setTextColor(QColor());
}

TEST_F(FiltersBarTest, SavedConditionsAreMadeFromTheCurrentFilterAndChosenAsDuplicates)
{
    install();
    bar.loadSavedConditionsController();
    openDocument();
    click(button(flagged));
    bar.saveConditionNamed(QString());
    EXPECT_TRUE(bar.data()->savedConditions().isEmpty()) << "an empty name saves nothing";
    bar.saveConditionNamed(QStringLiteral("Mine"));
    ASSERT_EQ(bar.data()->savedConditions().size(), 1);
    QBSavedCondition* saved = bar.data()->savedConditions().first();
    EXPECT_EQ(saved->name(), QStringLiteral("Mine"));
    ASSERT_TRUE(saved->condition());

    bar.chooseSavedCondition(saved);
    ASSERT_TRUE(bar.data()->condition());
    // The bar deletes its own condition when a custom predicate is set, as an earlier test shows.
    // Using the saved object directly would let that destroy the user's saved entry, so the bar
    // must work on a copy.
    EXPECT_NE(bar.data()->condition(), saved->condition()) << "a duplicate";
    EXPECT_TRUE(bar.data()->values().isNull());
    EXPECT_EQ(button(flagged)->state(), 0) << "the widgets follow the cleared values";
    EXPECT_EQ(bar.editButton(), nullptr) << "no conditions editor loaded";
}

TEST_F(FiltersBarTest, SelectAllSwitchesOnTheContentItemsAndFilters)
{
    install();
    QBMenu* menu = popUp()->observerMenu();
    QAction* selectAll = nullptr;
    QAction* deselectAll = nullptr;
    // The two commands are found by their localized text, so the test does not depend on the
    // language or on their place in the menu.
    for (QAction* item : menu->actions()) {
        if (item->text() == QBFrameworkLocalizedString(QStringLiteral("SelectAll")))
            selectAll = item;
        if (item->text() == QBFrameworkLocalizedString(QStringLiteral("DeselectAll")))
            deselectAll = item;
    }
    ASSERT_TRUE(selectAll && deselectAll);
    selectAll->trigger();
    // Just the two objects are on: the commands themselves do not count as activated items.
    // Triggering also refreshes the title and the predicate without a further call.
    EXPECT_EQ(QB::titlesOfActivatedItems(menu), (QStringList{QStringLiteral("Bank"), QStringLiteral("Cash")}));
    EXPECT_EQ(popUp()->title(), QStringLiteral("AccountsFilter (2)"));
    ASSERT_TRUE(bar.predicate().has_value());
    EXPECT_EQ(bar.predicate()->subpredicates().first().subpredicates().size(), 2);
    deselectAll->trigger();
    EXPECT_FALSE(bar.predicate().has_value());
    EXPECT_EQ(popUp()->title(), QStringLiteral("AccountsFilter"));
}

TEST_F(FiltersBarTest, TheSavedConditionsListSortsByNameInOneUndoStep)
{
    openDocument();
    QBFiltersBarData* data = bar.data();
    for (const char* name : {"pear", "Apple"}) {
        auto* saved = QBDatabaseObject::create<QBSavedCondition>(manager.get());
        saved->setName(QString::fromLatin1(name));
        data->addSavedConditions({saved});
    }
    // Forgets the actions of the set-up, so the sort is the one thing left to undo. After one
    // undo() the order is back and canUndo() is false, which proves the sort did not spread over
    // several groups.
    manager->undoManager()->removeAllActions();
    QBSavedConditionsDataSource dataSource;
    dataSource.observer()->setObservedObject(data);
    step([&] { dataSource.sortAlphabetically(); });
    EXPECT_EQ(data->savedConditions().first()->name(), QStringLiteral("Apple"));
    manager->undoManager()->undo();
    EXPECT_EQ(data->savedConditions().first()->name(), QStringLiteral("pear"));
    EXPECT_FALSE(manager->undoManager()->canUndo());
}

TEST_F(FiltersBarTest, FiltersOfAnUnknownKindGetNoWidgetAndNoPlace)
{
    // Added before install() so that the bar meets it with the others. Its predicate is complete
    // and needs no value, so without a check for the widget it could filter with no way to turn it
    // off.
    auto strange = filter("Strange", 9, flaggedPredicate, 0);
    install();
    EXPECT_EQ(strange->widget(), nullptr);
    bar.setAutosaveName(QString());
    bar.saveValues();
    EXPECT_FALSE(bar.values().toMap().contains(QStringLiteral("Strange")));
    // Nothing the user can switch off keeps filtering: "All" stays lit.
    EXPECT_FALSE(bar.isActive(strange.get()));
    bar.filter(nullptr);
    EXPECT_FALSE(bar.predicate().has_value());
    ASSERT_TRUE(bar.allButton());
    EXPECT_EQ(bar.allButton()->state(), 1);
}

TEST_F(FiltersBarTest, TheSaveSheetAsksForANameInAFieldOf180By20)
{
    install();
    bar.loadSavedConditionsController();
    openDocument();
    bar.show();
    click(button(flagged));
    bar.saveCondition(nullptr);
    // saveCondition() returns while the alert is still open, so the test can look it up among the
    // bar's children, fill in the name and press the button itself.
    auto* alert = bar.findChild<QBAlert*>();
    ASSERT_TRUE(alert);
    auto* name = qobject_cast<QBTextField*>(alert->accessoryView());
    ASSERT_TRUE(name);
    EXPECT_EQ(name->size(), QSize(180, 20));
    name->setStringValue(QStringLiteral("Flagged ones"));
    ASSERT_FALSE(alert->buttons().isEmpty());
    alert->buttons().first()->click(); // "OK"
    ASSERT_EQ(bar.data()->savedConditions().size(), 1);
    EXPECT_EQ(bar.data()->savedConditions().first()->name(), QStringLiteral("Flagged ones"));
}

TEST(QBFiltersBarDrawingTest, TitleColoursFollowStateMouseAndAppearance)
{
    QBFiltersBar::setTextColor(QColor(1, 2, 3));
    QBFiltersBar::setBackgroundColor(QColor(4, 5, 6));
    struct Case {
        bool dark, on, inside;
        QColor colour;
    };
    // On a light appearance the title turns white when the button is on or hovered. On a dark one
    // it takes the background colour when on, and keeps the text colour when merely hovered.
    const Case cases[] = {
        {false, false, false, QColor(1, 2, 3)}, {false, true, false, Qt::white}, {false, false, true, Qt::white},
        {true, true, false, QColor(4, 5, 6)},   {true, false, true, QColor(1, 2, 3)},
    };
    for (const Case& c : cases)
        EXPECT_EQ(QBFiltersBarButtonCell::titleColor(c.dark, c.on, c.inside), c.colour) << c.dark << c.on << c.inside;
    QBFiltersBar::setTextColor(QColor());
    QBFiltersBar::setBackgroundColor(QColor());
    EXPECT_EQ(QBFiltersBar::backgroundColor(), QB::libraryColorNamed(QStringLiteral("FiltersBar/Background")));
}

TEST(QBFiltersBarContentTest, WithoutFilterWidgetsTheContentEndsWithTheSeparatorAfterAll)
{
    QBFiltersBar bar;
    bar.resize(400, 25);
    bar.updateWidgets();
    QWidget* last = nullptr;
    // Looks for the rightmost visible direct child. The expand button is left out because its
    // place is at the bar's right end, whatever the content.
    for (QWidget* child : bar.findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly))
        if (child->isVisibleTo(&bar) && child != bar.expandButton() && (!last || child->x() > last->x()))
            last = child;
    ASSERT_TRUE(last);
    EXPECT_EQ(last->size(), QSize(1, 18));
    // QRect::right() is one less than x plus width, hence the + 1 before the gap of 5. A button at
    // x 5 and 40 wide has right() 44, so the separator would stand at 50.
    EXPECT_EQ(last->x(), bar.allButton()->geometry().right() + 1 + 5);
}

TEST(QBFiltersBarContentTest, ABarOutlivingItsDocumentForgetsTheStoredData)
{
    QTemporaryDir folder;
    QBError error;
    auto manager = QBDatabaseManager::open<QBDatabaseManager>(QUrl::fromLocalFile(folder.filePath("bar.zdb")), nullptr,
                                                              false, false, &error);
    ASSERT_TRUE(manager) << error.message().toStdString();
    QBFiltersBar bar;
    bar.setAutosaveName(QStringLiteral("Transactions"));
    bar.setDatabaseManager(manager.get());
    ASSERT_TRUE(bar.data());
    // Closes the document while the bar still exists, which the fixture's member order rules out.
    // The bar has to drop its pointer to the data, and the two calls below then find nothing to
    // write to or read from.
    manager.reset();
    EXPECT_EQ(bar.data(), nullptr);
    bar.saveValues();
    bar.restoreValues();
}

} // namespace
