#pragma once

#include "foundation/QBConstant.h"

#include <QImage>

// How a report is computed and drawn, stored as "ZVReportType.<Name>".
// Registered as SplitsReport, ComparativeReport, TaxesReport, PieChart, BarChart
// (values 0 to 4).
class ZVReportType : public QBConstantClass<ZVReportType> {
public:
    using QBConstantClass::QBConstantClass;

    static QString staticClassName() { return QStringLiteral("ZVReportType"); }
    static void registerConstants();

    static const ZVReportType* splitsReport();
    static const ZVReportType* comparativeReport();
    static const ZVReportType* taxesReport();
    static const ZVReportType* pieChart();
    static const ZVReportType* barChart();

    // The application image named after the constant, marked as a template.
    QImage icon() const;
};
