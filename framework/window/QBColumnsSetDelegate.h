#pragma once

class QBColumn;
class QBColumnsSet;

// Told about a column set's resizes and title clicks; both do nothing by default.
class QBColumnsSetDelegate {
public:
    virtual ~QBColumnsSetDelegate() = default;

    // After every fit and every separator resize, also when no width changed.
    virtual void columnsSetDidResize(QBColumnsSet* set) { (void)set; }
    // A single click on a column's title in the header.
    virtual void columnsSetColumnWasClicked(QBColumnsSet* set, QBColumn* column)
    {
        (void)set;
        (void)column;
    }
};
