#pragma once

#include "store/QBDatabaseObject.h"

class ZVCategory;

// One line of an invoice. Declared with the operations the categories call;
// its own table, fields and behaviour come with its subsystem.
class ZVInvoiceItem : public QBDatabaseObject {
    QB_RUNTIME_CLASS(ZVInvoiceItem)
public:
    ZVInvoiceItem();
    ~ZVInvoiceItem() override;

    ZVCategory* category() const { return category_; }
    // Leaves the old category's invoice items and joins the new one's, with undo.
    void setCategory(ZVCategory* category);

private:
    ZVCategory* category_ = nullptr;
};
