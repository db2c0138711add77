#pragma once

#include "../../shell/ZVDocument.h"
#include "accounts/ZVAccount.h"
