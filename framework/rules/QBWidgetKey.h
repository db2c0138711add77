#pragma once

#include <QColor>
#include <QString>
#include <QVariant>

#include <functional>
#include <memory>

#include "foundation/QBFormatter.h"
#include "foundation/QBOrderedMap.h"

// A widget key: kind ":" argument, the description of one control of a
// template's editor row ("Label:lib:SetVarAction.with", "TextField:parameter1.value",
// "Button:parameter1.value|lib:SimpleAction.value;value|...").
class QBWidgetKey {
public:
    QBWidgetKey() = default;
    explicit QBWidgetKey(const QString& key);

    const QString& key() const { return key_; }
    // Before the first ":"; empty (no kind) for a key without ":".
    const QString& kind() const { return kind_; }
    // Everything after the first ":".
    const QString& argument() const { return argument_; }
    bool hasKind() const { return hasKind_; }
    bool isField() const { return hasKind_ && kind_.endsWith(QLatin1String("Field")); }

    // The key path a field or button edits ("Button": the argument up to its first "|").
    QString keyPath() const;
    // The items of a "Button" key's menu source: maps of "title" (localized) and
    // "value". A button key without "|" has no items.
    QVariantList menuItems() const;

    // A key of the application's table, or of the framework's with "lib:" in front;
    // a key without an entry answers the key itself.
    static QString localizedText(const QString& key);

private:
    QString key_;
    QString kind_;
    QString argument_;
    bool hasKind_ = false;
};

// The description of one control made from a widget key, filled from a record
// and carrying the action that writes the user's input back. The editor turns
// it into the platform control named by controlClassName and calls the trigger
// functions when the user acts.
class QBTemplateWidget {
public:
    enum Kind { Label, Field, PopUp, CheckBox, ColorPicker };
    using Action = std::function<void(QBTemplateWidget& widget, const QVariant& value)>;

    QBTemplateWidget(Kind kind, const QString& controlClassName);

    Kind kind() const { return kind_; }
    // "QBTextField", "QBDateField", "QBDurationField", "QBObserverPopUpButton",
    // "QBButton", "QBInlineColorPicker".
    const QString& controlClassName() const { return controlClassName_; }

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

    // Check box: 0 off, 1 on.
    int state() const { return state_; }
    void setState(int state) { state_ = state ? 1 : 0; }

    // Colour picker.
    const QColor& color() const { return color_; }
    void setColor(const QColor& color) { color_ = color; }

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
    QString controlClassName_;
    QString text_;
    std::unique_ptr<QBFormatter> formatter_;
    QVariant objectValue_;
    QVariantList items_;
    QString titleKeyPath_;
    qsizetype selectedIndex_ = -1;
    int state_ = 0;
    QColor color_;
    Action action_;
};

using QBTemplateWidgetPointer = std::shared_ptr<QBTemplateWidget>;
// Controls of one record by widget key, in the order of the active keys.
using QBTemplateWidgetMap = QBOrderedMap<QString, QBTemplateWidgetPointer>;
