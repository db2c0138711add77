/*
 * Supplies the report types as shared constants, each built on first use, and hands them to the
 * base class for registration. An accessor returns the same pointer on every call, so types can be
 * compared by address.
 */
#include "reports/ZVReportType.h"

#include "library/ZVApplicationResources.h"

namespace {
// The initialiser runs for its side effect, when this unit's static objects are set up.
const bool registeredForArchives = ZVReportType::registerForArchives();
} // namespace

void ZVReportType::registerConstants()
{
    addConstant(splitsReport());
    addConstant(comparativeReport());
    addConstant(taxesReport());
    addConstant(pieChart());
    addConstant(barChart());
}

#define ZV_REPORT_TYPE(accessor, name, value)                                                                          \
    const ZVReportType* ZVReportType::accessor()                                                                       \
    {                                                                                                                  \
        static const ZVReportType* constant = new ZVReportType(QStringLiteral(name), value);                           \
        return constant;                                                                                               \
    }

// The name is stored in documents and also picks the icon's image, so renaming a constant affects
// both.
ZV_REPORT_TYPE(splitsReport, "SplitsReport", 0)
ZV_REPORT_TYPE(comparativeReport, "ComparativeReport", 1)
ZV_REPORT_TYPE(taxesReport, "TaxesReport", 2)
ZV_REPORT_TYPE(pieChart, "PieChart", 3)
ZV_REPORT_TYPE(barChart, "BarChart", 4)

#undef ZV_REPORT_TYPE

QImage ZVReportType::icon() const
{
    return ZVTemplateImageNamed(name());
}
