#pragma once

#include "budgets/screens/ZVBudgetView.h"
#include "reports/screens/ZVReportView.h"
