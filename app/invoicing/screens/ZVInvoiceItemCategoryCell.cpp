/*
 * Offers an invoice line the categories that suit the sign of its amount and stores the picked
 * one. The category tree is first flattened, parents before children, then filtered by
 * categoryChoices, which is static so that it can serve callers without a cell. choicesFor puts
 * the "no category" entry in front itself; categoryChoices does not include it.
 */
#include "ZVInvoiceItemCategoryCell.h"

#include "accounts/ZVCategory.h"
#include "invoicing/ZVInvoiceItem.h"
#include "library/ZVLibrary.h"
#include "platform/QBDecimal.h"
#include "platform/QBLocalizedString.h"
#include "platform/QBRuntimeObject.h"

namespace {

void flattenCategories(const QList<ZVCategory*>& nodes, QList<ZVCategory*>& out, int depth = 0)
{
    // Stored trees can hold a cycle: the depth bounds the walk.
    if (depth > 64)
        return;
    // Skipping a deleted category also skips everything below it, even children that are not
    // deleted themselves.
    for (ZVCategory* category : nodes) {
        if (!category || category->isDeleted())
            continue;
        out.append(category);
        flattenCategories(category->categories(), out, depth + 1);
    }
}

} // namespace

ZVInvoiceItemCategoryCell::ZVInvoiceItemCategoryCell(QWidget* parent)
    : ZVInvoicingChoiceCell(QStringLiteral("ChangeCategory"), parent)
{
}

ZVInvoicingChoiceCell::Choices ZVInvoiceItemCategoryCell::categoryChoices(const ZVLibrary* library, const QBDecimal& amount,
                                                                          const QBRuntimeObject* current)
{
    Choices choices;
    if (!library)
        return choices;
    QList<ZVCategory*> all;
    flattenCategories(library->categories(), all);
    // An amount of 5 leaves only incomes, -5 only expenses, while 0 passes both tests and offers
    // both. NaN is tested first, so an unknown amount also offers both without relying on how NaN
    // compares.
    const bool known = !amount.isNaN();
    const bool notBelow = !known || amount >= QBDecimal::zero();
    const bool notAbove = !known || amount <= QBDecimal::zero();
    for (ZVCategory* category : std::as_const(all))
        if (category == current || (notBelow && category->isIncome()) || (notAbove && category->isExpense()))
            choices.append({category->fullName(), qbWrap(category)});
    return choices;
}

ZVInvoicingChoiceCell::Choices ZVInvoiceItemCategoryCell::choicesFor(const QBRuntimeObject* object) const
{
    // The wrapped null of this first entry matches what currentValue returns for a line without a
    // category.
    Choices choices{{QBLocalizedString(QStringLiteral("NoCategory")), qbWrap(nullptr)}};
    const auto* item = dynamic_cast<const ZVInvoiceItem*>(object);
    if (item)
        choices += categoryChoices(ZVLibrary::libraryOf(item->databaseManager()), item->amount(), item->category());
    return choices;
}

QVariant ZVInvoiceItemCategoryCell::currentValue(const QBRuntimeObject* object) const
{
    const auto* item = dynamic_cast<const ZVInvoiceItem*>(object);
    return qbWrap(item ? item->category() : nullptr);
}

QString ZVInvoiceItemCategoryCell::textFor(const QBRuntimeObject* object) const
{
    const auto* item = dynamic_cast<const ZVInvoiceItem*>(object);
    return item && item->category() ? item->category()->fullName() : QString();
}

void ZVInvoiceItemCategoryCell::apply(QBRuntimeObject* object, const QVariant& value) const
{
    // Picking "no category" unwraps to null, and that null is what clears the line's category.
    if (auto* item = dynamic_cast<ZVInvoiceItem*>(object))
        item->setCategory(dynamic_cast<ZVCategory*>(qbUnwrap(value)));
}
