#include "accounts/ZVAccount.h"
#include "library/screens/ZVLibraryMenu.h"
