#pragma once

#include <QList>

#include "store/QBDatabaseObject.h"

class ZVBudgetItemPeriod;
class ZVCategory;

// One line of a budget, for one category, over periods. Declared with the
// operations the categories call; its own table, fields and behaviour come
// with its subsystem.
class ZVBudgetItem : public QBDatabaseObject {
    QB_RUNTIME_CLASS(ZVBudgetItem)
public:
    ZVBudgetItem();
    ~ZVBudgetItem() override;

    const QList<ZVBudgetItemPeriod*>& periods() const { return periods_; }
    ZVCategory* category() const { return category_; }
    // Leaves the old category's budget items and joins the new one's, with undo.
    void setCategory(ZVCategory* category);

private:
    QList<ZVBudgetItemPeriod*> periods_;
    ZVCategory* category_ = nullptr;
};
