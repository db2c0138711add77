#pragma once

#include "window/QBTableCellView.h"

#include <QPointer>

class QImage;
class QLabel;

// A row of a list of banks: the logo, the name and, at the right end, the country in
// grey. Subclasses read the logo and the country off their own kind of row.
class ZVInstitutionCell : public QBTableCellView {
    Q_OBJECT
public:
    explicit ZVInstitutionCell(QWidget* parent = nullptr);
    ~ZVInstitutionCell() override;

    QLabel* countryField() const { return countryField_; }

protected:
    // Shows the row's logo and country; a null logo clears the image.
    void showInstitution(const QImage& logo, const QString& country);
    void resizeEvent(QResizeEvent* event) override;

private:
    void layoutCountry();

    QPointer<QLabel> countryField_;
};
