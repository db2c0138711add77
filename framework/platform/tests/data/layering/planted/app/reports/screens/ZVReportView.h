#pragma once

#include "budgets/screens/ZVBudgetView.h"
#include "library/screens/ZVLibraryMenu.h"
