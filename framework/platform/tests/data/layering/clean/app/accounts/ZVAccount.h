#pragma once

#include <QString>

#include "ZVAccountKind.h"
#include "store/QBStoredObject.h"
#include "transactions/ZVTransaction.h"
