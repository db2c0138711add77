#pragma once

#include "ZVSplitsReportController.h"

// The taxes report: the statistics table with the amounts without taxes and the taxes.
class ZVTaxesReportController : public ZVSplitsReportController {
    Q_OBJECT
public:
    explicit ZVTaxesReportController(QObject* parent = nullptr);
};
