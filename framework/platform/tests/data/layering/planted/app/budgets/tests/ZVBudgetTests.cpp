#include <QWidget>

#include "budgets/screens/ZVBudgetView.h"
#include "shell/ZVDocument.h"
