#pragma once

#include <QString>
#include <QVariant>

#include <functional>
#include <optional>

#include "rules/QBTemplateWidget.h"

class QBDatabaseManager;
class QBDatabaseObject;
class QBParameter;
class ZVLibrary;

// The value controls the application's rule templates share: pop-ups over
// the library's trees or over a constants list, described for the editors,
// with their items filled from the tree as it is now.
class ZVTemplateWidgets {
public:
    struct PopUp {
        QString observedKeyPath;  // of the library: "accounts", "categories", ...
        QString childrenKeyPath;  // none: a flat list
        QString leafKeyPath;      // "leaf"
        QString titleKeyPath;
        QString imageKeyPath;
        std::optional<QString> emptyTitleKey; // the main table's text for no value
        bool selectsGroups = false;
        QBTemplateWidget::ItemTest filter;
        // The tree as it is now: the library's top-level nodes and a node's
        // children (none: a flat list).
        std::function<QVariantList(const ZVLibrary& library)> roots;
        std::function<QVariantList(const QVariant& node)> children;
    };

    // The library's trees and lists, for the pop-ups.
    static PopUp accountsPopUp();
    static PopUp categoriesPopUp();

    // A pop-up over the library of the manager; choosing an item writes it
    // into the parameter (none for the empty entry).
    static QBTemplateWidgetPointer libraryPopUp(QBDatabaseManager* manager, const PopUp& popUp,
                                                const std::function<QBParameter*()>& parameter);
    // The same over a fixed list.
    static QBTemplateWidgetPointer constantsPopUp(const QVariantList& constants, const PopUp& popUp,
                                                  const std::function<QBParameter*()>& parameter);
    // Selects the item equal to the value (the empty entry for none).
    static void selectValue(QBTemplateWidget& widget, const QVariant& value);

    // A filter accepting stored objects of the class (and its subclasses).
    template <class T>
    static QBTemplateWidget::ItemTest kindFilter()
    {
        return [](const QVariant& item) { return qbUnwrap<T>(item) != nullptr; };
    }

    // The parameter's value when it is a live (not deleted) object of the class; none otherwise.
    template <class T>
    static T* referencedObject(const QBParameter* parameter);
    // Clears the parameter's value when it is not such an object.
    template <class T>
    static void clearUnlessKindOf(QBParameter* parameter);
    static QBDatabaseObject* liveObject(const QBParameter* parameter);
    static void clearValue(QBParameter* parameter);
};

template <class T>
T* ZVTemplateWidgets::referencedObject(const QBParameter* parameter)
{
    return dynamic_cast<T*>(liveObject(parameter));
}

template <class T>
void ZVTemplateWidgets::clearUnlessKindOf(QBParameter* parameter)
{
    if (liveObject(parameter) && !referencedObject<T>(parameter))
        clearValue(parameter);
}
