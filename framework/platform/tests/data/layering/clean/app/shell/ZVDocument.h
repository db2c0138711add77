#pragma once

#include <QMainWindow>

#include "budgets/screens/ZVBudgetView.h"
#include "document/QBDocument.h"
#include "transaction-list/ZVTransactionsController.h"
