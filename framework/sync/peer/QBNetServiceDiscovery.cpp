#include "sync/peer/QBNetServiceDiscovery.h"

#include <mutex>

namespace {

std::mutex factoryMutex;
std::function<std::unique_ptr<QBNetServiceDiscovery>()> defaultFactory;

// No DNS-SD on this machine: nothing is found, nothing is published; the user
// connects by host and port.
class QBNoNetServiceDiscovery final : public QBNetServiceDiscovery {
public:
    bool publish(const QString&, const QString&, quint16) override { return false; }
    void withdraw() override {}
    QString publishedName() const override { return {}; }
    // Reports that the search began and then stays silent.
    void browse(const QString&, BrowseCallbacks callbacks) override
    {
        if (callbacks.willSearch)
            callbacks.willSearch();
    }
    void stopBrowsing() override {}
    void resolve(const QBNetService& service, int,
                 std::function<void(bool, const QBNetService&)> completion) override
    {
        // Runs before resolve returns, so callers must be ready for that.
        completion(false, service);
    }
};

} // namespace

std::unique_ptr<QBNetServiceDiscovery> makeAvahiNetServiceDiscovery();

std::unique_ptr<QBNetServiceDiscovery> QBNetServiceDiscovery::makeDefault()
{
    {
        // The factory runs under this lock and must not call makeDefault or setDefaultFactory,
        // which would lock it again.
        std::lock_guard lock(factoryMutex);
        if (defaultFactory)
            return defaultFactory();
    }
    if (std::unique_ptr<QBNetServiceDiscovery> avahi = makeAvahiNetServiceDiscovery())
        return avahi;
    return std::make_unique<QBNoNetServiceDiscovery>();
}

void QBNetServiceDiscovery::setDefaultFactory(std::function<std::unique_ptr<QBNetServiceDiscovery>()> factory)
{
    std::lock_guard lock(factoryMutex);
    defaultFactory = std::move(factory);
}
