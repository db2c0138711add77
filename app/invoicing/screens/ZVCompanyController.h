#pragma once

#include "ZVInvoicingEditor.h"

class QLabel;

// The company editor: name, logo, numbers, contact fields, next invoice number
// and currency of the selected company or companies. The logo shows at its
// stored scale, up to the well's size.
class ZVCompanyController : public ZVInvoicingEditor {
    Q_OBJECT
public:
    static constexpr int LogoWellSize = 120;

    explicit ZVCompanyController(QObject* parent = nullptr);
    QLabel* logoWell() const { return logoWell_; }
    void refresh() override;

protected:
    void addFields() override;

private:
    QLabel* logoWell_ = nullptr;
};
