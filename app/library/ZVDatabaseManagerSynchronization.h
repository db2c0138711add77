#pragma once

#include "sync/QBDatabaseManagerSynchronization.h"

// The application's synchronization steps: step 1 compares every class whose
// priority is below the budget item periods' (2000), step 2 the rest
// (periods, transactions, splits and every class without a priority, the
// library among them). Before each step the document's side takes the other
// side's identifiers where both made the same record on their own.
class ZVLibrary;

class ZVDatabaseManagerSynchronization : public QBDatabaseManagerSynchronization {
public:
    // The synchronization priority of the budget item periods.
    static constexpr quint64 FirstStepPriorityBound = 2000;

    using QBDatabaseManagerSynchronization::QBDatabaseManagerSynchronization;

    int numberOfSynchronizationSteps() const override { return 2; }
    quint64 maximumSynchronizationPriorityForStep(int step) const override;
    void prepareSynchronization(int step, QBDatabaseManager& other) override;

private:
    // The features' parts align their records (ZVLibraryFeature::prepareSynchronizationStep).
    void prepareFeatures(int step, QBDatabaseManager& other);
    void prepareEveryStep(QBDatabaseManager& other);
    void synchronizeAccountSchedules(ZVLibrary& own, QBDatabaseManager& other);
    void synchronizeFreeSchedules(ZVLibrary& own, QBDatabaseManager& other);
};
