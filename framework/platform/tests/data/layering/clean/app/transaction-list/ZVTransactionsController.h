#pragma once

#include <QTreeView>

#include "library/screens/ZVLibraryMenu.h"
#include "transactions/ZVTransaction.h"
