#pragma once

class ZV5DocumentExporter;
class ZV5ManagedObject;
class ZVAbstractBudget;
class ZVBudgetItem;
class ZVBudgetItemPeriod;

// The v5 export of the budget tree: budgets with their items, periods and the
// allocations between periods. Budgets are written before the accounts they
// name, which they therefore request.
class ZV5BudgetExporter {
public:
    explicit ZV5BudgetExporter(ZV5DocumentExporter& exporter) : exporter_(exporter) {}

    ZV5ManagedObject* exportBudget(ZVAbstractBudget* budget);
    ZV5ManagedObject* exportBudgetItem(ZVBudgetItem* item);

private:
    ZV5ManagedObject* exportPeriod(ZVBudgetItemPeriod* period);

    ZV5DocumentExporter& exporter_;
};
