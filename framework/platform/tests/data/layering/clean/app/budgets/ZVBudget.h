#pragma once

#include "accounts/ZVAccount.h"
#include "reports/ZVReport.h"
