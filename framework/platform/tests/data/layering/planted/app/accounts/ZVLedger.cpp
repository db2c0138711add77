#include "accounts/ZVAccount.h"
#include "budgets/ZVBudget.h"
