#pragma once

#include "controls/QBPopUpButton.h"
#include "store/QBStoredObject.h"
