#pragma once

#include <QList>

#include <functional>
#include <memory>

class QMenu;
class ZVAbstractAccount;
class ZVAbstractTransaction;
class ZVCategory;
class ZVLibrary;

// Pop-up menus that mirror the library's account and category trees, so that
// every screen offers the same trees the same way. Each item's handler holds
// its node weakly (its ID, found again through the library's manager when the
// item is chosen: a node deleted meanwhile makes the item do nothing).
//
// The only part of the library's folder that draws: it is built into the
// widget side of the program, never into the model library.
class ZVLibraryMenus {
public:
    using AccountFilter = std::function<bool(const ZVAbstractAccount* account)>;
    using CategoryFilter = std::function<bool(const ZVCategory* category)>;
    using AccountHandler = std::function<void(ZVAbstractAccount* account)>;
    // Called with none for "NoCategory".
    using CategoryHandler = std::function<void(ZVCategory* category)>;
    // Exactly one of the two set: a category, or an account to transfer to.
    using CategoryOrTransferHandler = std::function<void(ZVCategory* category, ZVAbstractAccount* account)>;

    // The account tree: a node the filter accepts (every node without a filter)
    // is an item, a group also a submenu of its accepted descendants; a rejected
    // group with accepted descendants only opens its submenu; anything else
    // gives no item. Icons fitted to 16 x 16 points.
    static std::unique_ptr<QMenu> buildAccountsMenu(ZVLibrary& library, const AccountFilter& filter,
                                                    AccountHandler handler);
    // "NoCategory" (white swatch) first, the category tree (icons fitted to
    // 64 x 16 points), a separator and "NewCategory", which appends a new
    // top-level category and hands it over.
    static std::unique_ptr<QMenu> buildCategoriesMenu(ZVLibrary& library, const CategoryFilter& filter,
                                                      CategoryHandler handler);
    // The categories menu, a separator and "Transfer" with the accounts menu of
    // the bank accounts that are neither an account of the transactions nor a
    // person owning one of those accounts.
    static std::unique_ptr<QMenu> buildCategoriesAndTransferMenu(ZVLibrary& library,
                                                                 const QList<ZVAbstractTransaction*>& transactions,
                                                                 CategoryOrTransferHandler handler);
    // The accounts those transactions may transfer to, as the "Transfer" submenu offers them.
    static AccountFilter transferFilter(const QList<ZVAbstractTransaction*>& transactions);
};
