#pragma once

#include "ZVLibraryController.h"

// The sidebar's screens of the scheduler, rules, taxes and securities rows; each screen's
// controller lives as long as the sidebar keeps the screen.
namespace ZVSettingsScreens {
ZVLibraryController::Screen schedulerScreen(ZVLibraryController* library);
ZVLibraryController::Screen rulesScreen();
ZVLibraryController::Screen taxesScreen();
ZVLibraryController::Screen securitiesScreen(ZVLibraryController* library);
} // namespace ZVSettingsScreens
