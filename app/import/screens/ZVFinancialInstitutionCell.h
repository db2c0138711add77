#pragma once

#include "window/QBTableCellView.h"

#include <QPointer>

class QLabel;

// A bank list row: the logo (downloaded once, the default image meanwhile), the name and,
// at the right end, the country.
class ZVFinancialInstitutionCell : public QBTableCellView {
    Q_OBJECT
public:
    explicit ZVFinancialInstitutionCell(QWidget* parent = nullptr);
    ~ZVFinancialInstitutionCell() override;

    QLabel* countryField() const { return countryField_; }
    void setObjectValue(QBRuntimeObject* object) override;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void layoutCountry();

    QPointer<QLabel> countryField_;
};
