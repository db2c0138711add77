#pragma once

#include <QWidget>

#include "ZVBudgetCell.h"
#include "budgets/ZVBudget.h"
#include "library/screens/ZVLibraryMenu.h"
#include "reports/ZVReport.h"
#include "window/QBViewController.h"
