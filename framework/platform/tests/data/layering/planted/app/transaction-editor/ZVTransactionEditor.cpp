#include "library/screens/ZVLibraryMenu.h"
#include "shell/ZVDocument.h"
