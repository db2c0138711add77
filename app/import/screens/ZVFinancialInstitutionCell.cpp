/*
 * Passes the row's object to the base cell and shows its icon and country, both empty for anything
 * but an institution.
 */
#include "ZVFinancialInstitutionCell.h"

#include "accounts/ZVFinancialInstitution.h"

#include <QImage>

void ZVFinancialInstitutionCell::setObjectValue(QBRuntimeObject* object)
{
    QBTableCellView::setObjectValue(object);
    auto* institution = dynamic_cast<ZVFinancialInstitution*>(object);
    showInstitution(institution ? institution->roundedIcon() : QImage(), institution ? institution->country() : QString());
}
