#pragma once

#include "ZVLibraryController.h"

class ZVSecurity;

// The sidebar's screens of the scheduler, rules, taxes and securities rows; each screen's
// controller lives as long as the sidebar keeps the screen.
namespace ZVSettingsScreens {
ZVLibraryController::Screen schedulerScreen(ZVLibraryController* library);
ZVLibraryController::Screen rulesScreen();
ZVLibraryController::Screen taxesScreen();
ZVLibraryController::Screen securitiesScreen(ZVLibraryController* library);
// The invoicing rows of the "Pro" section.
ZVLibraryController::Screen companiesScreen();
ZVLibraryController::Screen clientsScreen(ZVLibraryController* library);
ZVLibraryController::Screen invoicesScreen(ZVLibraryController* library);
// Brings the securities screen forward with the security selected (the positions
// pane's double click); nothing when the screen is not part of this build.
void openSecurity(ZVLibraryController* library, ZVSecurity* security);
} // namespace ZVSettingsScreens
