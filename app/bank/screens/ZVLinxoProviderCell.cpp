#include "bank/screens/ZVLinxoProviderCell.h"

#include "bank/ZVLinxoProvider.h"

#include <QImage>

ZVLinxoProviderCell::ZVLinxoProviderCell(QWidget* parent) : ZVInstitutionCell(parent)
{
    setObjectName(QStringLiteral("ZVLinxoProviderCell"));
}

void ZVLinxoProviderCell::setObjectValue(QBRuntimeObject* object)
{
    QBTableCellView::setObjectValue(object);
    // Asking starts the logo's one download; its end redraws the row.
    auto* provider = dynamic_cast<ZVLinxoProvider*>(object);
    showInstitution(provider ? provider->icon() : QImage(), provider ? provider->country() : QString());
}
