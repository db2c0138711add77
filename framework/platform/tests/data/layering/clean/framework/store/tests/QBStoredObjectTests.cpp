/*
 * Includes an application header and holds its name as text.
 */
#include "accounts/ZVAccount.h"

const char* name = "ZVAccount";
