#include "sync/peer/QBNetServiceDiscovery.h"

// The Avahi adapter; without Avahi's client library there is no discovery.
std::unique_ptr<QBNetServiceDiscovery> makeAvahiNetServiceDiscovery()
{
    return nullptr;
}
