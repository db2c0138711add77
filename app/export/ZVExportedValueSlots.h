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
// value at each of its places. Records of one run name their fields with the
// same shared texts: a key whose text is the one seen at its place in the
// last record takes that record's columns without comparing texts.
class ZVExportedValueSlots {
public:
    explicit ZVExportedValueSlots(const QStringList& columns);

    void fill(const ZVExportedValues& values);
    // The value of the column in the last filled record; none when it has none.
    const QVariant* value(qsizetype column) const { return slots_[size_t(column)]; }
    QString text(qsizetype column) const { return slots_[size_t(column)] ? slots_[size_t(column)]->toString() : QString(); }
    // The same without a copy when the value is a text; other values are made into scratch.
    const QString& text(qsizetype column, QString& scratch) const
    {
        const QVariant* value = slots_[size_t(column)];
        if (value && value->metaType() == QMetaType::fromType<QString>())
            return *static_cast<const QString*>(value->constData());
        scratch = value ? value->toString() : QString();
        return scratch;
    }

private:
    // The key at one place of the last record and its columns in sorted_. The
    // text is held, so that no other text can take its address meanwhile.
    struct Seen {
        QString key;
        qsizetype first = 0;
        qsizetype end = 0;
    };
    void place(const Seen& seen, const QVariant& value);

    QList<std::pair<QString, qsizetype>> sorted_;
    std::vector<const QVariant*> slots_;
    std::vector<Seen> seen_;
};
