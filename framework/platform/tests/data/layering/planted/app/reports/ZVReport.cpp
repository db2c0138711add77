#include "budgets/ZVBudget.h"
#include "screens/ZVReportView.h"
