#pragma once

#include <QMenu>

#include "accounts/ZVAccount.h"
#include "controls/QBPopUpButton.h"
