#pragma once

#include "foundation/QBObserver.h"

#include <QString>

// The filter of a sidebar tree: objects whose name holds the search text, case and
// accents aside (every object when it is empty), and hidden objects left out unless the
// hidden items are shown.
namespace QBLibraryTreeFilter {
QBObserverFilter namedAndShown(const QString& searchString, bool showsHiddenItems);
} // namespace QBLibraryTreeFilter
