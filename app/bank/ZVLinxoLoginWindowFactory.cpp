#include "bank/ZVLinxoLoginWindowFactory.h"

namespace {

ZVLinxoLoginWindowFactory* sharedFactory = nullptr;

} // namespace

ZVLinxoLoginWindowFactory* ZVLinxoLoginWindowFactory::shared()
{
    return sharedFactory;
}

void ZVLinxoLoginWindowFactory::setShared(ZVLinxoLoginWindowFactory* factory)
{
    sharedFactory = factory;
}
