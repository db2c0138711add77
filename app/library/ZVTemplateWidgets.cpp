/*
 * Builds the pop-up menus with which rule templates let the user choose an object of the library
 * or a constant. A PopUp describes the tree through key paths and callbacks; popUpOver hands the
 * key paths to the widget as its observer source and also walks the callbacks at once to fill the
 * items. A choice travels from the widget's action into the parameter, and selectValue brings a
 * stored value back to the widget.
 */
#include "library/ZVTemplateWidgets.h"

#include <QSet>

#include "accounts/ZVAbstractAccount.h"
#include "accounts/ZVAccountsGroup.h"
#include "accounts/ZVCategory.h"
#include "library/ZVLibrary.h"
#include "store/QBLibraryObject.h"
#include "platform/QBKeyValueCoding.h"
#include "platform/QBLocalizedString.h"
#include "rules/QBParameter.h"
#include "store/QBDatabaseObject.h"

namespace {

// Depth first; a node with children is listed only when groups can be chosen.
// A node met twice (a stored loop) is not walked again.
void appendNodes(const QVariantList& nodes, const ZVTemplateWidgets::PopUp& popUp, QVariantList& out,
                 QSet<const void*>& seen)
{
    for (const QVariant& node : nodes) {
        const QBRuntimeObject* object = qbUnwrap(node);
        // The set is shared by the whole recursion, so a loop from A to B and back to A lists each
        // of them at most once.
        if (object && seen.contains(object))
            continue;
        // A value that is not an object unwraps to null. The null entry does no harm, because the
        // test above looks only at real objects, and several constants can follow one another.
        seen.insert(object);
        const QVariantList children = popUp.children ? popUp.children(node) : QVariantList();
        const auto* libraryObject = dynamic_cast<const QBLibraryObject*>(object);
        // A library object must call itself a leaf and have no children. An empty group is
        // therefore no leaf and does not turn up as a choice where groups cannot be chosen.
        const bool leaf = libraryObject && popUp.children ? libraryObject->isLeaf() && children.isEmpty()
                                                          : children.isEmpty();
        // A node that is refused here is only left out itself; its children are still visited.
        if ((leaf || popUp.selectsGroups) && (!popUp.filter || popUp.filter(node)))
            out.append(node);
        appendNodes(children, popUp, out, seen);
    }
}

template <class T>
QVariantList wrapped(const QList<T*>& objects)
{
    QVariantList list;
    list.reserve(objects.size());
    for (T* object : objects)
        list.append(qbWrap(object));
    return list;
}

QBTemplateWidgetPointer popUpOver(const QVariant& root, const QVariantList& constants,
                                  const ZVTemplateWidgets::PopUp& popUp,
                                  const std::function<QBParameter*()>& parameter)
{
    auto widget = std::make_shared<QBTemplateWidget>(QBTemplateWidget::PopUp, QBTemplateWidget::Control::PopUpButton);
    QBTemplateWidget::ObserverSource source;
    source.observedObject = root;
    source.observedKeyPath = popUp.observedKeyPath;
    source.childrenKeyPath = popUp.childrenKeyPath;
    source.leafKeyPath = popUp.leafKeyPath;
    source.constants = constants;
    source.imageKeyPath = popUp.imageKeyPath;
    // Without a key there is no empty choice at all, while an empty key gives that choice an empty
    // title.
    if (popUp.emptyTitleKey)
        source.emptyTitle = popUp.emptyTitleKey->isEmpty() ? QString() : QBLocalizedString(*popUp.emptyTitleKey);
    source.selectsGroups = popUp.selectsGroups;
    source.filter = popUp.filter;
    widget->setObserverSource(source);
    widget->setTitleKeyPath(popUp.titleKeyPath);

    QVariantList items;
    // The empty choice is an invalid QVariant in first place; selectValue looks for exactly that.
    if (popUp.emptyTitleKey)
        items.append(QVariant());
    QSet<const void*> seen;
    const ZVLibrary* library = qbUnwrap<ZVLibrary>(root);
    // Falls back to the constants when the root is not a library. A library pop-up passes none, so
    // without a library only the empty choice can remain.
    const QVariantList nodes = library && popUp.roots ? popUp.roots(*library) : constants;
    appendNodes(nodes, popUp, items, seen);
    widget->setItems(items);
    // The callback is copied into the action and asked at the moment of the choice, so the widget
    // holds no parameter pointer that could go stale. If it returns null, the choice is dropped.
    widget->setAction([parameter](QBTemplateWidget&, const QVariant& item) {
        if (QBParameter* target = parameter ? parameter() : nullptr)
            target->setValue(item);
    });
    return widget;
}

} // namespace

QBTemplateWidgetPointer ZVTemplateWidgets::libraryPopUp(QBDatabaseManager* manager, const PopUp& popUp,
                                                        const std::function<QBParameter*()>& parameter)
{
    return popUpOver(qbWrap(library(manager)), {}, popUp, parameter);
}

QBTemplateWidgetPointer ZVTemplateWidgets::constantsPopUp(const QVariantList& constants, const PopUp& popUp,
                                                          const std::function<QBParameter*()>& parameter)
{
    // The invalid root is what makes popUpOver use the constants.
    return popUpOver(QVariant(), constants, popUp, parameter);
}

void ZVTemplateWidgets::selectValue(QBTemplateWidget& widget, const QVariant& value)
{
    // Null and invalid values both mean no choice and select the empty item; if the pop-up has no
    // such item, nothing matches.
    const bool none = !value.isValid() || value.isNull();
    widget.selectItem([&](const QVariant& item) {
        if (none)
            return !item.isValid();
        return item.isValid() && item == value;
    });
}

QBDatabaseObject* ZVTemplateWidgets::liveObject(const QBParameter* parameter)
{
    auto* object = parameter ? qbUnwrap<QBDatabaseObject>(parameter->value()) : nullptr;
    // A parameter can still refer to an object that was deleted since; callers get null for it, as
    // for no value.
    return object && !object->isDeleted() ? object : nullptr;
}

void ZVTemplateWidgets::clearValue(QBParameter* parameter)
{
    // An empty parameter is left alone, so clearing twice sets the value only once.
    if (parameter && parameter->value().isValid())
        parameter->setValue({});
}

ZVTemplateWidgets::PopUp ZVTemplateWidgets::accountsPopUp()
{
    PopUp popUp;
    popUp.observedKeyPath = QStringLiteral("accounts");
    popUp.childrenKeyPath = QStringLiteral("accounts");
    popUp.leafKeyPath = QStringLiteral("leaf");
    popUp.titleKeyPath = QStringLiteral("name");
    popUp.imageKeyPath = QStringLiteral("roundedIcon");
    popUp.emptyTitleKey = QStringLiteral("NoAccount");
    popUp.roots = [](const ZVLibrary& library) { return wrapped(library.accounts()); };
    popUp.children = [](const QVariant& node) {
        // A node that is no group has no children, which ends the walk at the accounts.
        // selectsGroups is not set here, unlike for categories, so this description does not ask
        // for groups as choices.
        const auto* group = qbUnwrap<ZVAccountsGroup>(node);
        return group ? wrapped(group->accounts()) : QVariantList();
    };
    return popUp;
}

ZVTemplateWidgets::PopUp ZVTemplateWidgets::categoriesPopUp()
{
    PopUp popUp;
    popUp.observedKeyPath = QStringLiteral("categories");
    popUp.childrenKeyPath = QStringLiteral("categories");
    popUp.leafKeyPath = QStringLiteral("leaf");
    popUp.titleKeyPath = QStringLiteral("name");
    popUp.imageKeyPath = QStringLiteral("icon");
    popUp.emptyTitleKey = QStringLiteral("NoCategory");
    // A category with subcategories can be chosen itself, so parents are listed ahead of their
    // children.
    popUp.selectsGroups = true;
    popUp.roots = [](const ZVLibrary& library) { return wrapped(library.categories()); };
    popUp.children = [](const QVariant& node) {
        const auto* category = qbUnwrap<ZVCategory>(node);
        return category ? wrapped(category->categories()) : QVariantList();
    };
    return popUp;
}

