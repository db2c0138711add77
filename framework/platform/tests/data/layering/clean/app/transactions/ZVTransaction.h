#pragma once

#include "accounts/ZVAccountKind.h"
#include "library/ZVLibrary.h"
