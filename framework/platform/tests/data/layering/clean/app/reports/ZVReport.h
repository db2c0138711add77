#pragma once

#include <QImage>

#include "library/ZVLibrary.h"
