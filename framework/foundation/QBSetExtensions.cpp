#include "foundation/QBSetExtensions.h"
