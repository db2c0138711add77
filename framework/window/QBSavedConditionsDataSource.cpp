/*
 * Sets up an editable, orderable list of saved conditions with multiple selection over a
 * "savedConditions" observer, and forwards sorting to the object that observer watches.
 */
#include "window/QBSavedConditionsDataSource.h"

#include "foundation/QBObserver.h"
#include "window/QBFiltersBarData.h"
#include "window/QBSavedCondition.h"

QB_DEFINE_RUNTIME_CLASS(QBSavedConditionsDataSource, QBTreeNodesDataSource,
                        [](QBClassBuilder<QBSavedConditionsDataSource>&) {})

QBSavedConditionsDataSource::QBSavedConditionsDataSource()
    : QBTreeNodesDataSource(QStringLiteral("SavedConditions"))
{
    setObjectsClass(&QBSavedCondition::staticClass());
    setCanSelectMultipleNodes(true);
    setCanEdit(true);
    setDeleteObjectsOnRemove(true);
    setCanBeOrdered(true);
    setObserver(std::make_unique<QBObserver>(QStringLiteral("savedConditions"), QString(), QString()));
}

QBSavedConditionsDataSource::~QBSavedConditionsDataSource() = default;

void QBSavedConditionsDataSource::sortAlphabetically()
{
    // Does nothing without an observer, or while it observes nothing or an object that isn't a
    // QBFiltersBarData.
    if (auto* data = dynamic_cast<QBFiltersBarData*>(observer() ? observer()->observedObject() : nullptr))
        data->sortSavedConditionsAlphabetically();
}
