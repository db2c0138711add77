#include "library/ZVLibrary.h"
#include "store/QBStoredObject.h"
