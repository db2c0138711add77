/*
 * Builds the account and category pop-up menus by walking the library's trees through one
 * template, TreeMenuBuilder, which takes the filter, the handler and the way to reach children and
 * images as functions. Menus are filled when built, while a chosen node is looked up again by ID
 * at click time, so a menu may outlive the nodes it shows. The combined menu is the categories
 * menu with an accounts submenu appended, both reporting through one two-argument handler.
 * Ownership of submenus passes to their parent menu by setParent, since QAction::setMenu takes
 * none.
 */
#include "library/screens/ZVLibraryMenus.h"

#include <QIcon>
#include <QMenu>
#include <QPixmap>
#include <QSet>

#include "accounts/ZVAbstractAccount.h"
#include "accounts/ZVAccountsGroup.h"
#include "accounts/ZVCategory.h"
#include "accounts/ZVOwner.h"
#include "accounts/ZVPerson.h"
#include "foundation/QBImageExtensions.h"
#include "library/ZVApplicationResources.h"
#include "library/ZVLibrary.h"
#include "platform/QBLocalizedString.h"
#include "platform/QBWeakPointer.h"
#include "store/QBDatabaseManager.h"
#include "transactions/ZVAbstractTransaction.h"
#include "window/QBMenuExtensions.h"

namespace {

const QSizeF accountIconSize(16, 16);
const QSizeF categoryIconSize(64, 16);

// A null image leaves the item without an icon.
void setImage(QAction* item, const QImage& image, const QSizeF& maxSize)
{
    if (!image.isNull())
        item->setIcon(QIcon(QPixmap::fromImage(QB::resizedImageWithMaxSize(image, maxSize))));
}

// The node again, by its ID through the library's manager: none once the
// library or the node is gone or deleted.
template <class Node>
Node* nodeWithID(const QBWeakPointer<ZVLibrary>& library, const QString& ID)
{
    // Each step may give null and ends the search: the library gone, no manager, no object under
    // the ID. A found object marked deleted counts as gone too.
    ZVLibrary* root = library.get();
    QBDatabaseManager* manager = root ? root->databaseManager() : nullptr;
    Node* node = manager ? manager->objectWithID<Node>(ID) : nullptr;
    return node && !node->isDeleted() ? node : nullptr;
}

// One level of a tree menu; the caller's filter and handler, the node type's
// children and image.
template <class Node>
struct TreeMenuBuilder {
    // The builder lives only while a menu is built, so the items' lambdas take copies of these
    // members and never refer to the builder itself.
    QBWeakPointer<ZVLibrary> library;
    std::function<bool(const Node*)> filter;
    std::function<void(Node*)> handler;
    std::function<QList<Node*>(const Node*)> children;
    std::function<QImage(const Node*)> image;
    QSizeF iconSize;

    void fill(QMenu* menu, const QList<Node*>& nodes) const
    {
        for (Node* node : nodes)
            addNode(menu, node);
    }

    void addNode(QMenu* menu, Node* node) const
    {
        // The submenu is built first and without a parent: only once it is filled is it known
        // whether any descendant gave an item. An empty one is dropped here and the node is then
        // treated like a leaf.
        auto sub = std::make_unique<QMenu>();
        fill(sub.get(), children(node));
        if (sub->actions().isEmpty())
            sub.reset();
        // An empty filter accepts every node; calling it unchecked would throw
        // std::bad_function_call.
        const bool selectable = !filter || filter(node);
        QAction* item = nullptr;
        if (selectable) {
            // The ID is captured instead of the node pointer, which could dangle by the time the
            // item is chosen.
            const QString ID = node->ID();
            item = QB::addItemWithTitle(menu, node->name(), [library = library, ID, handler = handler](QBMenuItem*) {
                if (Node* chosen = nodeWithID<Node>(library, ID); chosen && handler)
                    handler(chosen);
            });
        } else if (sub) {
            // A rejected node with accepted descendants gets a plain action with no handler, there
            // only to carry the submenu.
            item = menu->addAction(node->name());
        }
        // Rejected and without a submenu: the node adds nothing, which lets a parent group turn
        // out empty in its own call.
        if (!item)
            return;
        setImage(item, image(node), iconSize);
        if (sub) {
            // The window flags are passed again because setParent with the parent alone would
            // clear them, and the menu would no longer be a pop-up window. The parent then deletes
            // the submenu, so release() leaks nothing.
            sub->setParent(menu, sub->windowFlags());
            item->setMenu(sub.release());
        }
    }
};

QList<ZVAbstractAccount*> accountChildren(const ZVAbstractAccount* node)
{
    // An account that is not a group has no children, which ends the recursion.
    const auto* group = dynamic_cast<const ZVAccountsGroup*>(node);
    return group ? group->accounts() : QList<ZVAbstractAccount*>();
}

} // namespace

std::unique_ptr<QMenu> ZVLibraryMenus::buildAccountsMenu(ZVLibrary& library, const AccountFilter& filter,
                                                         AccountHandler handler)
{
    auto menu = std::make_unique<QMenu>(QString());
    TreeMenuBuilder<ZVAbstractAccount> builder{
        QBWeakPointer<ZVLibrary>(&library), filter, std::move(handler), accountChildren,
        [](const ZVAbstractAccount* node) { return node->roundedIcon(); }, accountIconSize};
    builder.fill(menu.get(), library.accounts());
    return menu;
}

std::unique_ptr<QMenu> ZVLibraryMenus::buildCategoriesMenu(ZVLibrary& library, const CategoryFilter& filter,
                                                           CategoryHandler handler)
{
    auto menu = std::make_unique<QMenu>(QString());
    // The handler is copied, not moved, because the two items added below need it as well.
    TreeMenuBuilder<ZVCategory> builder{
        QBWeakPointer<ZVLibrary>(&library), filter, handler,
        [](const ZVCategory* node) { return node->categories(); },
        [](const ZVCategory* node) { return node->icon(); }, categoryIconSize};
    builder.fill(menu.get(), library.categories());

    // Inserted at index 0 after the tree is filled, so it stands first whatever the tree holds,
    // even with no categories.
    QBMenuItem* none = QB::insertItemWithTitle(
        menu.get(), QBLocalizedString(QStringLiteral("NoCategory")),
        [handler](QBMenuItem*) {
            if (handler)
                handler(nullptr);
        },
        {}, 0);
    setImage(none, QB::colorIcon(Qt::white, accountIconSize), accountIconSize);

    menu->addSeparator();
    QBWeakPointer<ZVLibrary> weakLibrary(&library);
    QBMenuItem* create = QB::addItemWithTitle(menu.get(), QBLocalizedString(QStringLiteral("NewCategory")),
                                              [weakLibrary, handler](QBMenuItem*) {
                                                  // The library may have gone while the menu was open;
                                                  // then no category is created.
                                                  ZVLibrary* root = weakLibrary.get();
                                                  if (!root)
                                                      return;
                                                  auto* category = QBDatabaseObject::create<ZVCategory>(
                                                      root->databaseManager());
                                                  if (!category)
                                                      return;
                                                  // The category joins the library before the handler
                                                  // sees it, so the handler gets one that is already
                                                  // in the tree.
                                                  root->addCategories({category});
                                                  if (handler)
                                                      handler(category);
                                              });
    setImage(create, ZVApplicationImageNamed(QStringLiteral("Categories")), accountIconSize);
    return menu;
}

std::unique_ptr<QMenu> ZVLibraryMenus::buildCategoriesAndTransferMenu(ZVLibrary& library,
                                                                      const QList<ZVAbstractTransaction*>& transactions,
                                                                      CategoryOrTransferHandler handler)
{
    // The empty filter offers every category. Its handler fills only the first argument, the
    // accounts submenu below only the second; choosing "NoCategory" therefore gives null for both.
    std::unique_ptr<QMenu> menu = buildCategoriesMenu(library, {}, [handler](ZVCategory* category) {
        if (handler)
            handler(category, nullptr);
    });
    menu->addSeparator();
    QAction* transfer = menu->addAction(QBLocalizedString(QStringLiteral("Transfer")));

    std::unique_ptr<QMenu> accounts = buildAccountsMenu(
        library, transferFilter(transactions),
        [handler](ZVAbstractAccount* account) {
            if (handler)
                handler(nullptr, account);
        });
    accounts->setParent(menu.get(), accounts->windowFlags());
    transfer->setMenu(accounts.release());
    return menu;
}

ZVLibraryMenus::AccountFilter ZVLibraryMenus::transferFilter(const QList<ZVAbstractTransaction*>& transactions)
{
    // Null transactions, and those without an account, exclude nothing. For one transaction on
    // account A owned by person P, the set holds A and P, so another leaf account B is still
    // offered.
    QSet<const ZVAbstractAccount*> excluded;
    for (const ZVAbstractTransaction* transaction : transactions) {
        const ZVAbstractAccount* account = transaction ? transaction->account() : nullptr;
        if (!account)
            continue;
        excluded.insert(account);
        for (const ZVOwner* owner : account->owners())
            if (owner && owner->person())
                excluded.insert(owner->person());
    }
    // The set is captured by value and its pointers are only compared, never followed. Non-leaf
    // accounts are refused here, so in the menu they show only as openers of a submenu with
    // accepted accounts.
    return [excluded](const ZVAbstractAccount* account) { return account->isLeaf() && !excluded.contains(account); };
}
