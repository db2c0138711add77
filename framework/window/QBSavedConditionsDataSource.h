#pragma once

#include "window/QBTreeNodesDataSource.h"

// The flat, ordered list of the saved conditions of the observed
// QBFiltersBarData: adding, removing and reordering go through its
// "savedConditions" list operations.
class QBSavedConditionsDataSource : public QBTreeNodesDataSource {
    QB_RUNTIME_CLASS(QBSavedConditionsDataSource)
public:
    QBSavedConditionsDataSource();
    ~QBSavedConditionsDataSource() override;

    // Sorts the observed data's saved conditions by name, as one undoable step.
    void sortAlphabetically();
};
