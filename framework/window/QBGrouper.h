#pragma once

#include <QString>
#include <QVariant>

#include <functional>

class QBRuntimeObject;

// The rule of a grouped list: a grouping value per row, and a title per group.
class QBGrouper {
public:
    using ValueBlock = std::function<QVariant(QBRuntimeObject* object)>;
    using TitleBlock = std::function<QString(QBRuntimeObject* object, const QVariant& value)>;

    QBGrouper(ValueBlock valueBlock, TitleBlock titleBlock)
        : valueBlock_(std::move(valueBlock)), titleBlock_(std::move(titleBlock))
    {
    }

    // None without a value block.
    QVariant valueForObject(QBRuntimeObject* object) const { return valueBlock_ ? valueBlock_(object) : QVariant(); }
    // The title block's answer, or the value's text without one.
    QString titleForObject(QBRuntimeObject* object) const
    {
        const QVariant value = valueForObject(object);
        return titleBlock_ ? titleBlock_(object, value) : value.toString();
    }

private:
    ValueBlock valueBlock_;
    TitleBlock titleBlock_;
};
