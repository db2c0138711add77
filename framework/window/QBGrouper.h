#pragma once

#include <QString>
#include <QVariant>

#include <algorithm>
#include <functional>
#include <limits>
#include <optional>

class QBRuntimeObject;

// The rule of a grouped list: a grouping value per row, and a title per group.
class QBGrouper {
public:
    using ValueBlock = std::function<QVariant(QBRuntimeObject* object)>;
    using TitleBlock = std::function<QString(QBRuntimeObject* object, const QVariant& value)>;
    // A grouping value that is a whole number (noNumber for no value): a long list's rows are
    // told apart by the numbers, without a QVariant per row. (A plain number: an optional
    // comes back from the block through memory, which each row would wait for.)
    using NumberBlock = std::function<qint64(QBRuntimeObject* object)>;
    static constexpr qint64 noNumber = std::numeric_limits<qint64>::max();
    // The object of a row of the list being grouped, by its index.
    using ObjectAt = std::function<QBRuntimeObject*(qsizetype index)>;
    // For a list whose rows lie together by group (one sorted by what the grouping reads):
    // the end of the run of rows that starts at `start` among `count`, found by reading a
    // few of them (the first row after the run, or count). A grouper without one reads
    // every row.
    using RunEndBlock = std::function<qsizetype(qsizetype start, qsizetype count, const ObjectAt& objectAt)>;

    QBGrouper(ValueBlock valueBlock, TitleBlock titleBlock)
        : valueBlock_(std::move(valueBlock)), titleBlock_(std::move(titleBlock))
    {
    }
    // Its values are the numbers as qlonglong (a null value for none).
    static QBGrouper byNumber(NumberBlock numberBlock, TitleBlock titleBlock)
    {
        QBGrouper grouper({}, std::move(titleBlock));
        grouper.numberBlock_ = std::move(numberBlock);
        return grouper;
    }

    bool groupsByNumber() const { return bool(numberBlock_); }
    void setRunEndBlock(RunEndBlock runEndBlock) { runEndBlock_ = std::move(runEndBlock); }
    bool findsRunEnds() const { return bool(runEndBlock_); }
    // Only for a grouper that finds them; always past start.
    qsizetype runEnd(qsizetype start, qsizetype count, const ObjectAt& objectAt) const
    {
        return std::max(start + 1, runEndBlock_(start, count, objectAt));
    }
    // Only for a grouper made by number.
    std::optional<qint64> numberForObject(QBRuntimeObject* object) const
    {
        const qint64 number = numberBlock_(object);
        return number == noNumber ? std::nullopt : std::optional<qint64>(number);
    }
    // None without a value block.
    QVariant valueForObject(QBRuntimeObject* object) const
    {
        if (numberBlock_)
            return valueOfNumber(numberForObject(object));
        return valueBlock_ ? valueBlock_(object) : QVariant();
    }
    // The title block's answer, or the value's text without one.
    QString titleForObject(QBRuntimeObject* object) const
    {
        const QVariant value = valueForObject(object);
        return titleBlock_ ? titleBlock_(object, value) : value.toString();
    }
    static QVariant valueOfNumber(const std::optional<qint64>& number)
    {
        return number ? QVariant(qlonglong(*number)) : QVariant();
    }

private:
    ValueBlock valueBlock_;
    TitleBlock titleBlock_;
    NumberBlock numberBlock_;
    RunEndBlock runEndBlock_;
};
