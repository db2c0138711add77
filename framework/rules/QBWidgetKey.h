#pragma once

#include <QString>
#include <QVariant>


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
