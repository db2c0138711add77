#pragma once

#include "budgets/ZVBudget.h"
#include "shell/ZVDocument.h"
