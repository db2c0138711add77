/*
 * Builds the form for one or more invoice lines and keeps its tax list in step with the document.
 * Most fields are bound by key, but a tax stands for two properties, name and rate, so its combo
 * box is filled by refresh and written by pickTax. Both index the library's taxes in the same
 * order, shifted by one for the leading "no tax" entry; a change to one must be matched in the
 * other.
 */
#include "ZVInvoiceItemController.h"

#include "ZVInvoiceItemCategoryCell.h"

#include "accounts/ZVCategory.h"
#include "accounts/ZVTax.h"
#include "foundation/QBMasterObject.h"
#include "invoicing/ZVInvoiceItem.h"
#include "library/ZVLibrary.h"
#include "platform/QBLocalizedString.h"
#include "platform/QBRuntimeObject.h"

#include <QComboBox>
#include <QFormLayout>
#include <QLineEdit>
#include <QPalette>

ZVInvoiceItemController::ZVInvoiceItemController(QObject* parent)
    : ZVInvoicingEditor(QStringLiteral("EditInvoiceItemsAction"), parent)
{
}

void ZVInvoiceItemController::addFields()
{
    addText(QStringLiteral("title"), QStringLiteral("InvoiceItemTitle"));
    addLongText(QStringLiteral("details"), QStringLiteral("InvoiceItemDetails"));
    addDecimal(QStringLiteral("amount"), QStringLiteral("InvoiceItemAmount"));
    addCheck(QStringLiteral("amountIncludesTaxes"), QStringLiteral("InvoiceItemAmountIncludesTaxes"));
    addDecimal(QStringLiteral("quantity"), QStringLiteral("InvoiceItemQuantity"));
    taxesButton_ = new QComboBox;
    taxesButton_->setObjectName(QStringLiteral("taxes"));
    form()->addRow(QBLocalizedString(QStringLiteral("InvoiceItemTaxes")), taxesButton_);
    // activated fires only when the user picks an entry. Rebuilding the list in refresh therefore
    // does not write a tax back to the lines.
    connect(taxesButton_, &QComboBox::activated, this, &ZVInvoiceItemController::pickTax);
    // The combo box is not bound to a key like the other fields, so the two properties behind it
    // are observed explicitly.
    observe(QStringLiteral("taxesName"));
    observe(QStringLiteral("taxesRate"));
    addText(QStringLiteral("taxesCategory"), QStringLiteral("InvoiceItemTaxesCategory"));
    totalWithoutTaxesField_ = addDecimal(QStringLiteral("totalWithoutTaxes"), QStringLiteral("InvoiceItemTotalWithoutTaxes"), true);
    totalField_ = addDecimal(QStringLiteral("total"), QStringLiteral("InvoiceItemTotal"), true);
    addCheck(QStringLiteral("free"), QStringLiteral("InvoiceItemFree"));
    addChoice(
        QStringLiteral("category"), QStringLiteral("InvoiceItemCategory"),
        [this] {
            // Read each time the list is built, so the categories follow the amount as it stands
            // then. With no valid amount, NaN asks for incomes and expenses alike.
            const QVariant amount = value(QStringLiteral("amount"));
            return ZVInvoiceItemCategoryCell::categoryChoices(
                ZVLibrary::libraryOf(databaseManager()),
                amount.isValid() ? amount.value<QBDecimal>() : QBDecimal::notANumber(),
                qbUnwrap(value(QStringLiteral("category"))));
        },
        QStringLiteral("NoCategory"));
}

void ZVInvoiceItemController::pickTax(int index)
{
    const ZVLibrary* library = ZVLibrary::libraryOf(databaseManager());
    if (!proxy() || !library)
        return;
    // Entry 0 is "no tax".
    const ZVTax* tax = index > 0 && index - 1 < library->taxes().size() ? library->taxes()[index - 1] : nullptr;
    // Index 2 picks taxes()[1]. Name and rate are written together, because refresh recognises a
    // tax only when both match; "no tax" writes an empty name and NaN.
    change([&] {
        for (QBRuntimeObject* object : objects())
            if (auto* item = dynamic_cast<ZVInvoiceItem*>(object)) {
                item->setTaxesName(tax ? tax->name() : QString());
                item->setTaxesRate(tax ? tax->rate() : QBDecimal::notANumber());
            }
    });
    refresh();
}

void ZVInvoiceItemController::refresh()
{
    ZVInvoicingEditor::refresh();
    // The base class may refresh before addFields has created the combo box.
    if (!taxesButton_)
        return;
    taxesButton_->setEnabled(proxy() != nullptr);
    taxesButton_->clear();
    taxesButton_->addItem(QBLocalizedString(QStringLiteral("NoTax")));
    const ZVLibrary* library = ZVLibrary::libraryOf(databaseManager());
    // Stays 0, "no tax", unless a listed tax has both the name and the rate of the line. Two taxes
    // that share a name but differ in rate are thus told apart.
    int selected = 0;
    const QString name = value(QStringLiteral("taxesName")).toString();
    const QBDecimal rate = value(QStringLiteral("taxesRate")).value<QBDecimal>();
    if (library && proxy())
        for (const ZVTax* tax : library->taxes()) {
            taxesButton_->addItem(tax->name());
            if (!name.isEmpty() && tax->name() == name && !rate.isNaN() && tax->rate() == rate)
                selected = taxesButton_->count() - 1;
        }
    // A tax no longer in the list still shows as the line's "name (rate %)".
    const QString title = value(QStringLiteral("taxesTitle")).toString();
    if (selected == 0 && !title.isEmpty()) {
        taxesButton_->addItem(title);
        selected = taxesButton_->count() - 1;
    }
    taxesButton_->setCurrentIndex(selected);
    // The colour is set on both outcomes, so a line that is no longer free gets the application's
    // default text colour back.
    const bool free = value(QStringLiteral("free")).toBool();
    for (QLineEdit* field : {totalWithoutTaxesField_, totalField_}) {
        QPalette palette = field->palette();
        palette.setColor(QPalette::Text, free ? QColor(Qt::gray) : QPalette().color(QPalette::Text));
        field->setPalette(palette);
    }
}
