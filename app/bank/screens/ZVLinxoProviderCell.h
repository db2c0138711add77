#pragma once

#include "window/QBTableCellView.h"

#include <QPointer>

class QLabel;

// One institution of the bank search: its logo (the default image until it has come),
// its name and, at the right end, its country.
class ZVLinxoProviderCell : public QBTableCellView {
    Q_OBJECT
public:
    explicit ZVLinxoProviderCell(QWidget* parent = nullptr);
    ~ZVLinxoProviderCell() override;

    QLabel* countryField() const { return countryField_; }
    void setObjectValue(QBRuntimeObject* object) override;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void layoutCountry();

    QPointer<QLabel> countryField_;
};
