#pragma once

#include "accounts/ZVAccount.h"
