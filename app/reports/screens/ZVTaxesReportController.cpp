/*
 * Sets up the splits report screen with the columns for taxes.
 */
#include "ZVTaxesReportController.h"

#include "ZVStatisticsDataSource.h"

ZVTaxesReportController::ZVTaxesReportController(QObject* parent)
    : ZVSplitsReportController(ZVStatisticsDataSource::taxesReportColumns(), parent)
{
}
