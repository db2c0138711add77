#pragma once

#include "platform/QBPredicate.h"
#include "platform/QBClass.h"
#include "platform/QBExpression.h"
#include "platform/QBRuntimeObject.h"

#include <QPointer>
#include <QString>
#include <QVariant>
#include <QWidget>

#include <memory>
#include <optional>

// The kinds of filter widget; the stored and passed value is the number.
enum QBFilterType : qint32 {
    QBFilterTypeButton = 0, // push-on/push-off button; value: its state
    QBFilterTypePopUp = 1,  // pull-down of items switched on and off; value: the items' objects
    QBFilterTypeText = 2,   // text field
    QBFilterTypeDate = 3,   // date field, stored as "yyyy-MM-dd"
    QBFilterTypeNumber = 4, // text field with a number formatter
};

// One criterion of a filters bar: a plain description the screen gives the bar.
// Filters with a value carry a predicate template in which the variable "value"
// (valueExpression()) stands for the widget's value; the bar substitutes the
// value as a constant, so a stored or typed value never becomes predicate text.
// "enabled" and "hidden" are observable; the bar observes them.
class QBFilter : public QBRuntimeObject {
    QB_RUNTIME_CLASS(QBFilter)
public:
    QBFilter(const QString& name, qint32 type, const QBPredicate& predicate, qint64 tag = 0, bool enabled = true,
             bool hidden = false);

    const QString& name() const { return name_; }
    qint32 type() const { return type_; }
    const QBPredicate& predicate() const { return predicate_; }
    qint64 tag() const { return tag_; }
    bool isEnabled() const { return enabled_; }
    void setEnabled(bool enabled) { setAndNotify(enabled_, enabled, u"enabled"); }
    bool isHidden() const { return hidden_; }
    void setHidden(bool hidden) { setAndNotify(hidden_, hidden, u"hidden"); }
    // The control the bar built for the filter (owned by the bar's widget tree).
    QWidget* widget() const { return widget_; }
    void setWidget(QWidget* widget) { widget_ = widget; }
    // The application's text for the key name + "Filter" (the key itself when missing).
    QString title() const;

    // A pop-up's entry that stands for no object ("no client"): the items' objects cannot
    // say it, so the entry carries its own predicate, taken as one more alternative while
    // the entry is on. A null title means no such entry.
    const QString& noObjectTitle() const { return noObjectTitle_; }
    const std::optional<QBPredicate>& noObjectPredicate() const { return noObjectPredicate_; }
    void setNoObjectEntry(const QString& title, const QBPredicate& predicate);

    // False only for two different filters of the same non-zero tag that are both
    // enabled and visible: they behave like radio choices.
    bool isCompatibleWithFilter(const QBFilter* other) const;

    // The variable "value" of predicate templates.
    static QBExpression valueExpression();
    // "keyPath operator $value" (operators as QBPredicate::comparisonPredicate reads
    // them: "=", ">=", "CONTAINS[cd]", "isSameOrDescendantOfCategory:", ...).
    static std::optional<QBPredicate> predicateTemplate(const QString& keyPath, const QString& operatorText,
                                                        QBError* error = nullptr);
    // The template with every occurrence of the variable replaced by the constant value.
    static QBPredicate predicateWithValue(const QBPredicate& templatePredicate, const QVariant& value);

private:
    QString name_;
    qint32 type_ = QBFilterTypeButton;
    QBPredicate predicate_;
    qint64 tag_ = 0;
    bool enabled_ = true;
    bool hidden_ = false;
    QString noObjectTitle_;
    std::optional<QBPredicate> noObjectPredicate_;
    QPointer<QWidget> widget_;
};

using QBFilterList = QList<std::shared_ptr<QBFilter>>;
