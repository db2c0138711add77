#pragma once

#include <QColor>
#include <QString>
#include <QVariant>

#include <functional>
#include <memory>
#include <optional>

#include "foundation/QBFormatter.h"
#include "foundation/QBOrderedMap.h"

// The description of one control made from a widget key, filled from a record
// and carrying the action that writes the user's input back. The editor turns
// it into the control its Control names and calls the trigger functions when
// the user acts.
class QBTemplateWidget {
public:
    enum Kind { Label, Field, PopUp, CheckBox, ColorPicker, Custom };
    // The control that shows it: a closed list, so that the editor's mapping
    // from descriptions to widgets is checked by the compiler. Custom: a
    // control of the application's, named by customKind().
    enum class Control { TextField, DateField, DurationField, PopUpButton, Button, ColorPicker, Custom };
    using ItemTest = std::function<bool(const QVariant& item)>;

    // Where a pop-up's items come from, for an editor that keeps them up to date
    // through a QBObserver: the tree at observedKeyPath of the observed object
    // (children at childrenKeyPath, none for a flat list; leaves told by
    // leafKeyPath), or a fixed list of constants. The items() filled by the
    // template are that tree flattened depth first at the time it was made.
    struct ObserverSource {
        QVariant observedObject;
        QString observedKeyPath;
        QString childrenKeyPath;
        QString leafKeyPath;
        QVariantList constants;
        QString imageKeyPath;
        // The title of the entry for no value (the first item, a null QVariant); none: no such entry.
        std::optional<QString> emptyTitle;
        // Whether nodes with children can be chosen too.
        bool selectsGroups = false;
        // Which nodes may be chosen (a class test, for example); none: all.
        ItemTest filter;
    };

    // Size wishes of a custom control, in points; below 0: none.
    struct SizeConstraints {
        double width = -1;
        int widthPriority = 1000;
        double height = -1;
        int heightPriority = 1000;
    };
    using Action = std::function<void(QBTemplateWidget& widget, const QVariant& value)>;

    QBTemplateWidget(Kind kind, Control control);

    Kind kind() const { return kind_; }
    Control control() const { return control_; }

    // Label.
    const QString& text() const { return text_; }
    void setText(const QString& text) { text_ = text; }
    bool isEditable() const { return kind_ == Field; }

    // Field: a number or percentage formatter, or none.
    const QBFormatter* formatter() const { return formatter_.get(); }
    void setFormatter(std::unique_ptr<QBFormatter> formatter) { formatter_ = std::move(formatter); }
    const QVariant& objectValue() const { return objectValue_; }
    void setObjectValue(const QVariant& value) { objectValue_ = value; }

    // Pop-up: the items and the key path of their shown titles (none: the item itself).
    const QVariantList& items() const { return items_; }
    void setItems(const QVariantList& items) { items_ = items; }
    const QString& titleKeyPath() const { return titleKeyPath_; }
    void setTitleKeyPath(const QString& keyPath) { titleKeyPath_ = keyPath; }
    QStringList titles() const;
    // -1 for none.
    qsizetype selectedIndex() const { return selectedIndex_; }
    void selectItemAtIndex(qsizetype index);
    // The first item for which the test holds is selected; none when no item does.
    void selectItem(const std::function<bool(const QVariant& item)>& test);

    const ObserverSource& observerSource() const { return observerSource_; }
    void setObserverSource(ObserverSource source) { observerSource_ = std::move(source); }

    // Check box: 0 off, 1 on.
    int state() const { return state_; }
    void setState(int state) { state_ = state ? 1 : 0; }

    // Colour picker.
    const QColor& color() const { return color_; }
    void setColor(const QColor& color) { color_ = color; }

    // Custom: the application's control kind ("ownersView"), the object it
    // shows and its size wishes.
    const QString& customKind() const { return customKind_; }
    void setCustomKind(const QString& kind) { customKind_ = kind; }
    const QVariant& customObject() const { return customObject_; }
    void setCustomObject(const QVariant& object) { customObject_ = object; }
    const SizeConstraints& sizeConstraints() const { return sizeConstraints_; }
    void setSizeConstraints(const SizeConstraints& constraints) { sizeConstraints_ = constraints; }

    void setAction(Action action) { action_ = std::move(action); }
    bool hasAction() const { return bool(action_); }

    // What the editor calls when the user acts.
    void editField(const QVariant& value); // a field reports an edit
    void chooseItemAtIndex(qsizetype index);
    void toggle();
    void pickColor(const QColor& color);

private:
    void perform(const QVariant& value);

    Kind kind_;
    Control control_;
    QString text_;
    std::unique_ptr<QBFormatter> formatter_;
    QVariant objectValue_;
    QVariantList items_;
    QString titleKeyPath_;
    qsizetype selectedIndex_ = -1;
    int state_ = 0;
    QColor color_;
    ObserverSource observerSource_;
    QString customKind_;
    QVariant customObject_;
    SizeConstraints sizeConstraints_;
    Action action_;
};

using QBTemplateWidgetPointer = std::shared_ptr<QBTemplateWidget>;
// Controls of one record by widget key, in the order of the active keys.
using QBTemplateWidgetMap = QBOrderedMap<QString, QBTemplateWidgetPointer>;
