#pragma once

#include "library/screens/ZVInstitutionCell.h"

// A bank list row: the logo (downloaded once, the default image meanwhile), the name and,
// at the right end, the country.
class ZVFinancialInstitutionCell : public ZVInstitutionCell {
    Q_OBJECT
public:
    using ZVInstitutionCell::ZVInstitutionCell;

    void setObjectValue(QBRuntimeObject* object) override;
};
