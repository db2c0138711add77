#pragma once

#include "store/QBStoredObject.h"
