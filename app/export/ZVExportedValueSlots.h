#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <utility>
#include <vector>

#include "export/ZVExportedTransaction.h"

// A writer's columns matched to a record's values: the columns are sorted by
// name once, so that the record's sorted values find their columns in one
// walk rather than one look-up per column. A column named twice takes the
// value at each of its places.
class ZVExportedValueSlots {
public:
    explicit ZVExportedValueSlots(const QStringList& columns);

    void fill(const ZVExportedValues& values);
    // The value of the column in the last filled record; none when it has none.
    const QVariant* value(qsizetype column) const { return slots_[size_t(column)]; }
    QString text(qsizetype column) const { return slots_[size_t(column)] ? slots_[size_t(column)]->toString() : QString(); }

private:
    QList<std::pair<QString, qsizetype>> sorted_;
    std::vector<const QVariant*> slots_;
};
