#pragma once

#include "library/screens/ZVInstitutionCell.h"

// One institution of the bank search: its logo (the default image until it has come),
// its name and, at the right end, its country.
class ZVLinxoProviderCell : public ZVInstitutionCell {
    Q_OBJECT
public:
    explicit ZVLinxoProviderCell(QWidget* parent = nullptr);

    void setObjectValue(QBRuntimeObject* object) override;
};
