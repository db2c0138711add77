#include "invoicing/ZVInvoiceItem.h"

#include "accounts/ZVCategory.h"
#include "store/QBStoredClassBuilder.h"

QB_DEFINE_STORED_CLASS(ZVInvoiceItem, QBDatabaseObject, [](QBStoredClassBuilder<ZVInvoiceItem>& c) {
    c.creatable();
    c.property(QStringLiteral("category"), &ZVInvoiceItem::category, &ZVInvoiceItem::setCategory);
})

ZVInvoiceItem::ZVInvoiceItem() = default;
ZVInvoiceItem::~ZVInvoiceItem() = default;

void ZVInvoiceItem::setCategory(ZVCategory* category)
{
    ZVCategory* old = category_;
    if (!setStoredValue<&ZVInvoiceItem::setCategory>(category_, category))
        return;
    if (old)
        old->invoiceItems().remove(this);
    if (category)
        category->invoiceItems().insert(this);
}
