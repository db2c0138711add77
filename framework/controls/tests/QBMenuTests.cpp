/*
 * Checks that a menu mirrors a tree of model objects seen through an observer. Model setters
 * announce their changes by key, the observer turns them into updates, and the menu adds, renames,
 * moves or removes its items to match. Tests write a tree as text, such as "A,G(C,D)", attach it,
 * change the model, call update() and compare the rendered menu with an expected string or with
 * the rendered model. The fixture owns the models and observers, which have to live longer than
 * the menus that use them.
 */
#include "controls/QBMenu.h"

#include "platform/QBClass.h"

#include <QAction>
#include <QApplication>
#include <QRandomGenerator>

#include <deque>

#include <gtest/gtest.h>

namespace {

// A node of a test model: a name, an optional image, a group flag and
// ordered children.
class MenuItemModel : public QBRuntimeObject {
    QB_RUNTIME_CLASS(MenuItemModel)
public:
    explicit MenuItemModel(QString name = {}, bool group = false) : name_(std::move(name)), group_(group) {}

    const QString& name() const { return name_; }
    void setName(const QString& name) { setAndNotify(name_, name, u"name"); }
    const QImage& image() const { return image_; }
    void setImage(const QImage& image)
    {
        // Assigned without a comparison, so setting an equal image again is announced as well.
        image_ = image;
        didChangeValueForKey(u"image");
    }
    bool isGroup() const { return group_; }
    void setGroup(bool group) { setAndNotify(group_, group, u"isGroup"); }
    const QList<MenuItemModel*>& items() const { return items_; }
    void insertItem(MenuItemModel* item, qsizetype index)
    {
        items_.insert(index, item);
        // The list is changed first and the index reported afterwards, so whoever reacts already
        // finds the new item at that place. Removal keeps the same order, and there the index is
        // the one the item had before.
        didChangeValueForKey(u"items", QBKeyValueChange::insertion({index}));
    }
    void removeItemAt(qsizetype index)
    {
        items_.removeAt(index);
        didChangeValueForKey(u"items", QBKeyValueChange::removal({index}));
    }
    void append(MenuItemModel* item) { insertItem(item, items_.size()); }

private:
    QString name_;
    QImage image_;
    bool group_ = false;
    // Plain pointers without ownership; in these tests the fixture's pool keeps the children
    // alive, even after they are removed from a list.
    QList<MenuItemModel*> items_;
};

} // namespace

QB_DEFINE_RUNTIME_CLASS(MenuItemModel, QBRuntimeObject, [](QBClassBuilder<MenuItemModel>& c) {
    c.property("name", &MenuItemModel::name, &MenuItemModel::setName);
    c.property("image", &MenuItemModel::image, &MenuItemModel::setImage);
    c.property("isGroup", &MenuItemModel::isGroup, &MenuItemModel::setGroup);
    // A leaf answers with no value and an empty group with an empty list, which is how the two
    // stay distinct. Since the answer rests on the flag, a change of "isGroup" has to count as a
    // change of "items".
    c.list("items", [](const MenuItemModel& item) -> QVariant {
         return item.isGroup() ? qbWrapList(item.items()) : QVariant();
     })
        .insert(&MenuItemModel::insertItem)
        .removeAt(&MenuItemModel::removeItemAt)
        .dependsOn({"isGroup"});
})

namespace {

// The visible items as "title" or "title(children)"; fixed items in brackets.
QString render(const QMenu* menu)
{
    QStringList parts;
    for (QAction* item : menu->actions()) {
        // The placeholder item stays in the menu while hidden, so it must be skipped here for the
        // text to equal the model's.
        if (!item->isVisible())
            continue;
        // Content is shown by its plain title, since text() has ampersands doubled; fixed items
        // have only their text.
        QString text = QBMenu::isContent(item) ? QBMenu::itemTitle(item) : "[" + item->text() + "]";
        if (QBMenu::isContent(item) && item->menu())
            text += "(" + render(item->menu()) + ")";
        parts << text;
    }
    return parts.join(",");
}

// Has to use the same format as render(), down to "G()" for an empty group, because the random
// test compares the two strings directly.
QString renderModel(const MenuItemModel* parent)
{
    QStringList parts;
    for (const MenuItemModel* item : parent->items())
        parts << (item->isGroup() ? item->name() + "(" + renderModel(item) + ")" : item->name());
    return parts.join(",");
}

class MenuTest : public testing::Test {
public:
    // Runs before the members are destroyed, so objects waiting for a deferred delete go while the
    // models and observers still exist.
    ~MenuTest() override { QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }
    // A deque keeps its elements in place when it grows at the end, so the pointers given out by
    // make() stay valid.
    std::deque<MenuItemModel> pool;
    std::vector<std::unique_ptr<QBObserver>> observers; // outlive the menus of a test
    QBObserver* observer = nullptr;
    MenuItemModel* make(const QString& name, bool group = false) { return &pool.emplace_back(name, group); }
    // Builds a tree from text, with the innermost open group on top of the stack. For "A,G(C,D),E"
    // the first comma adds A, "(" turns the pending G into a group and opens it, the next comma
    // adds C, and ")" adds D and closes G. The comma after it finds no pending name and adds
    // nothing, and the last flush adds E.
    MenuItemModel* tree(const QString& text)
    {
        MenuItemModel* root = make("root", true);
        QList<MenuItemModel*> stack{root};
        QString name;
        auto flush = [&] {
            if (!name.isEmpty())
                stack.last()->append(make(name.trimmed()));
            name.clear();
        };
        for (const QChar c : text) {
            if (c == '(') {
                MenuItemModel* group = make(name.trimmed(), true);
                name.clear();
                stack.last()->append(group);
                stack << group;
            } else if (c == ')') {
                flush();
                stack.removeLast();
            } else if (c == ',') {
                flush();
            } else {
                name += c;
            }
        }
        flush();
        return root;
    }
    // Searches by current name in order of creation, so a renamed model is found only under its
    // new name, and one taken out of the tree is still found.
    MenuItemModel* find(const QString& name)
    {
        for (MenuItemModel& item : pool)
            if (item.name() == name)
                return &item;
        return nullptr;
    }
    // Searches depth first and looks at hidden items too; an item is compared before its submenu,
    // so a group wins over a child with the same title.
    QAction* itemNamed(const QMenu* menu, const QString& title)
    {
        for (QAction* item : menu->actions()) {
            if (QBMenu::isContent(item) && QBMenu::itemTitle(item) == title)
                return item;
            if (item->menu())
                if (QAction* found = itemNamed(item->menu(), title))
                    return found;
        }
        return nullptr;
    }
    void attach(QBMenu& menu, MenuItemModel* root)
    {
        // The raw pointer stays good when the vector grows, since only the owning pointers move.
        // It refers to the latest attachment, so update() does not reach an earlier menu's
        // observer.
        observer = observers.emplace_back(std::make_unique<QBObserver>("items", "items", QString())).get();
        observer->setObservedObject(root);
        menu.setTitleKeyPath("name");
        menu.setImageKeyPath("image");
        menu.setObserver(observer);
    }
    void update() { observer->makeUpdates(); }
};

TEST_F(MenuTest, ContentGoesAfterThePlacementItemBeforeTheFixedItemsAfterIt)
{
    auto* first = new QAction("First");
    QBMenu::setTag(first, 1);
    auto* last = new QAction("Last");
    // The second argument is the tag of the item after which the content goes. Here that is
    // "First", so the placeholder takes index 1, A and B follow, and "Last" ends up at 4.
    QBMenu menu({first, last}, 1);
    menu.setNullPlaceholder("None");
    attach(menu, tree("A,B"));
    EXPECT_EQ(render(&menu), "[First],None,A,B,[Last]");
    EXPECT_EQ(menu.contentPlacementIndex(), 1);
    EXPECT_EQ(menu.actions().indexOf(menu.nullPlaceholderItem()), 1);

    // No item has tag 7, so the content goes to the front: hidden placeholder at 0, X at 1,
    // "Fixed" at 2.
    QBMenu untagged({new QAction("Fixed")}, 7);
    attach(untagged, tree("X"));
    EXPECT_EQ(untagged.actions().indexOf(untagged.nullPlaceholderItem()), 0);
    EXPECT_EQ(render(&untagged), "X,[Fixed]"); // the placeholder is hidden without a text
    EXPECT_EQ(QBMenu::itemTitle(untagged.actions()[1]), "X");
}

TEST_F(MenuTest, GroupsHaveSubmenusAndAreSelectableOnlyWhenAllowed)
{
    QBMenu menu({}, 0);
    QList<QString> chosen;
    menu.setBlock([&](QBMenu*, QAction*, QBRuntimeObject* object) {
        chosen << (object ? static_cast<MenuItemModel*>(object)->name() : QString("nil"));
    });
    attach(menu, tree("A,G(C,D),E"));
    EXPECT_EQ(render(&menu), "A,G(C,D),E");
    itemNamed(&menu, "G")->trigger();
    itemNamed(&menu, "C")->trigger();
    menu.nullPlaceholderItem()->trigger();
    // Three triggers give two entries: the group is ignored by default, and the placeholder
    // reports a null object.
    EXPECT_EQ(chosen, QStringList({"C", "nil"}));

    QBMenu groups({}, 0);
    groups.setCanSelectGroups(true);
    bool chose = false;
    groups.setBlock([&](QBMenu*, QAction*, QBRuntimeObject*) { chose = true; });
    attach(groups, tree("G(C)"));
    itemNamed(&groups, "G")->trigger();
    EXPECT_TRUE(chose);
}

TEST_F(MenuTest, FilteredGroupShownForItsChildrenIsNotSelectable)
{
    QBMenu menu({}, 0);
    menu.setCanSelectGroups(true);
    attach(menu, tree("G(X,Y),H(Z)"));
    // G fails the filter itself and is shown only because X passes, so it stays unselectable
    // although groups are allowed. H passes on its own.
    observer->setFilterPredicate(QBObserverFilter([](const QBRuntimeObject* object) {
        const QString name = static_cast<const MenuItemModel*>(object)->name();
        return name == "X" || name == "H" || name == "Z";
    }));
    update();
    EXPECT_EQ(render(&menu), "G(X),H(Z)");
    EXPECT_FALSE(QBMenu::isSelectable(itemNamed(&menu, "G")));
    EXPECT_TRUE(QBMenu::isSelectable(itemNamed(&menu, "H")));
    EXPECT_NE(itemNamed(&menu, "G")->menu(), nullptr);
}

TEST_F(MenuTest, RenamesAndImagesFollowTheObjectsAndTitlesShowAsWritten)
{
    QBMenu menu({}, 0);
    attach(menu, tree("A,G(C)"));
    QAction* group = itemNamed(&menu, "G");
    find("G")->setName("Tom & Jerry");
    update();
    EXPECT_EQ(itemNamed(&menu, "Tom & Jerry"), group); // the same item, renamed
    // Qt reads a single ampersand in a menu text as a shortcut mark, so it is doubled to be drawn
    // as written.
    EXPECT_EQ(group->text(), "Tom && Jerry");
    EXPECT_EQ(group->menu()->title(), "Tom && Jerry");

    QImage big(128, 128, QImage::Format_ARGB32);
    big.fill(Qt::red);
    find("A")->setImage(big);
    update();
    const QSize shown = itemNamed(&menu, "A")->icon().availableSizes().value(0);
    EXPECT_LE(shown.width(), 64 * 4);
    // Needed beside the size check: without an icon the list of sizes is empty and value(0) gives
    // a width of -1, which would pass as small enough.
    EXPECT_FALSE(itemNamed(&menu, "A")->icon().isNull());
    find("A")->setImage(QImage());
    update();
    EXPECT_TRUE(itemNamed(&menu, "A")->icon().isNull());

    // Made directly because tree() drops empty names. The item still gets its place, which shows
    // as the trailing comma in the rendered text.
    MenuItemModel* nameless = make(QString());
    find("root")->append(nameless);
    update();
    EXPECT_EQ(render(&menu), "A,Tom & Jerry(C),");
}

TEST_F(MenuTest, NonIncrementalObserverRebuildsTheContent)
{
    QBMenu menu({}, 0);
    attach(menu, tree("A,B"));
    observer->setProvidesIncrementalUpdates(false);
    find("root")->append(make("C"));
    update();
    EXPECT_EQ(render(&menu), "A,B,C");
    EXPECT_EQ(menu.actions().size(), 4); // placeholder and three items: nothing left over
}

TEST_F(MenuTest, SameObserverOrObjectsAgainDoNothing)
{
    QBMenu menu({}, 0);
    menu.setTitleKeyPath("name");
    QList<QBRuntimeObject*> objects{make("A"), make("B")};
    // The menu makes its own observer here. The fixture's observer pointer stays null in this
    // test, so update() must not be called.
    menu.setObjects(objects);
    EXPECT_EQ(render(&menu), "A,B");
    QBObserver* made = menu.observer();
    QAction* first = itemNamed(&menu, "A");
    menu.setObjects(objects);
    menu.setObserver(made);
    EXPECT_EQ(menu.observer(), made);
    EXPECT_EQ(itemNamed(&menu, "A"), first);
}

TEST_F(MenuTest, RandomBurstsKeepTheMenuEqualToTheTree)
{
    QBMenu menu({}, 0);
    MenuItemModel* root = tree("G1(a,b),c,G2(d),e");
    attach(menu, root);
    // The fixed seed makes every run perform the same steps, so a failing burst can be repeated.
    QRandomGenerator random(7);
    // The groups are looked up before the loop, because the rename step may change their names.
    QList<MenuItemModel*> groups{root, find("G1"), find("G2")};
    int counter = 0;
    for (int burst = 0; burst < 60; ++burst) {
        const int steps = 1 + int(random.bounded(5));
        for (int step = 0; step < steps; ++step) {
            MenuItemModel* parent = groups[random.bounded(qsizetype(groups.size()))];
            const qsizetype count = parent->items().size();
            switch (random.bounded(4)) {
            case 0: // add
                // bounded() excludes its limit, so count + 1 also allows the position after the
                // last child.
                parent->insertItem(make(QString("n%1").arg(++counter)), random.bounded(count + 1));
                break;
            case 1: // remove a leaf
                if (count > 0 && !parent->items()[random.bounded(count)]->isGroup())
                    parent->removeItemAt(parent->items().indexOf(parent->items()[random.bounded(count)]));
                break;
            case 2: // move a leaf to another place or group
                if (count > 0) {
                    const qsizetype from = random.bounded(count);
                    MenuItemModel* moved = parent->items()[from];
                    if (moved->isGroup())
                        break;
                    parent->removeItemAt(from);
                    MenuItemModel* target = groups[random.bounded(qsizetype(groups.size()))];
                    // The target's size is read after the removal, so the index is in range even
                    // when the leaf returns to the same parent.
                    target->insertItem(moved, random.bounded(target->items().size() + 1));
                }
                break;
            default: // rename
                if (count > 0)
                    parent->items()[random.bounded(count)]->setName(QString("r%1").arg(++counter));
                break;
            }
        }
        // One update covers the one to five steps of a burst, so the menu has to cope with several
        // changes at once, such as an item added and renamed in between.
        update();
        ASSERT_EQ(render(&menu), renderModel(root)) << "burst " << burst;
    }
}

// Counts the items a menu gains and loses.
class MenuTouchCounter : public QObject {
public:
    int touches = 0;
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::ActionAdded || event->type() == QEvent::ActionRemoved)
            ++touches;
        // Returning false lets the event go on to the menu, which still has to handle it.
        return false;
    }
};

TEST_F(MenuTest, ALongMoveTouchesTheMenuForTheMovedItemOnly)
{
    QBMenu menu({}, 0);
    QStringList names;
    for (int i = 0; i < 300; ++i)
        names << QString("i%1").arg(i);
    MenuItemModel* root = tree(names.join(","));
    attach(menu, root);
    MenuTouchCounter counter;
    // Installed only after the 300 items are in place, so filling the menu is not counted.
    menu.installEventFilter(&counter);

    MenuItemModel* moved = root->items().first();
    root->removeItemAt(0);
    root->insertItem(moved, root->items().size());
    update();

    EXPECT_EQ(render(&menu), renderModel(root));
    // One removal and one insertion are allowed; shifting the other 299 items one by one would go
    // far beyond that.
    EXPECT_LE(counter.touches, 2);
}

} // namespace
