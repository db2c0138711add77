#pragma once

#include <QMetaType>
#include <QVariant>

// The two markers a binding can read instead of a value: the bound objects
// hold different values, or there is no object to bind to. A multi-object
// proxy answers them through its results blocks; binders hand them to the
// control unchanged (never through a value transformer).
struct QBBindingMarker {
    enum Kind { MultipleValues, NoSelection };
    Kind kind = MultipleValues;
    friend bool operator==(const QBBindingMarker& a, const QBBindingMarker& b) { return a.kind == b.kind; }
};
Q_DECLARE_METATYPE(QBBindingMarker)

inline QVariant QBMultipleValuesMarker()
{
    return QVariant::fromValue(QBBindingMarker{QBBindingMarker::MultipleValues});
}

inline QVariant QBNoSelectionMarker()
{
    return QVariant::fromValue(QBBindingMarker{QBBindingMarker::NoSelection});
}

inline bool isBindingMarker(const QVariant& value)
{
    return value.metaType() == QMetaType::fromType<QBBindingMarker>();
}

inline bool isMultipleValuesMarker(const QVariant& value)
{
    return isBindingMarker(value) && value.value<QBBindingMarker>().kind == QBBindingMarker::MultipleValues;
}

inline bool isNoSelectionMarker(const QVariant& value)
{
    return isBindingMarker(value) && value.value<QBBindingMarker>().kind == QBBindingMarker::NoSelection;
}
