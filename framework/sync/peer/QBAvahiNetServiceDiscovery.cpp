/*
 * Publishes, browses and resolves DNS-SD services through Avahi's client library, or answers null
 * from the factory when built without it. Avahi asks for its watches and timeouts through the
 * function table in qtPoll(), which maps them to Qt socket notifiers and timers, so its callbacks
 * arrive from the Qt event loop. One client carries one published group, one browser and a set of
 * running resolvers. Browsing records where each service was seen, and resolve() needs that
 * record, so a service has to be found before it can be resolved.
 */
#include "sync/peer/QBNetServiceDiscovery.h"

#ifndef ZV_HAVE_AVAHI

// Built without Avahi's client library: no discovery.
std::unique_ptr<QBNetServiceDiscovery> makeAvahiNetServiceDiscovery()
{
    return nullptr;
}

#else

#include "sync/http/QBNetworkLogging.h"

#include <QHash>
#include <QSocketNotifier>
#include <QTimer>

#include <avahi-client/client.h>
#include <avahi-client/lookup.h>
#include <avahi-client/publish.h>
#include <avahi-common/error.h>
#include <avahi-common/malloc.h>

#include <sys/time.h>

// Avahi's main loop over Qt's: socket notifiers and timers on the thread that made it.
struct AvahiWatch {
    AvahiPoll* api = nullptr;
    int fd = -1;
    AvahiWatchEvent events{};
    // Set only while fire() is running the callback: watchGetEvents() answers this value, the
    // event that occurred, and not the events being waited for.
    AvahiWatchEvent happened{};
    AvahiWatchCallback callback = nullptr;
    void* userdata = nullptr;
    std::unique_ptr<QSocketNotifier> read, write;

    // Replaces the whole set of notifiers: a direction missing from wanted ends up without one.
    // Only the in and out events have a notifier of their own.
    void arm(AvahiWatchEvent wanted)
    {
        events = wanted;
        read.reset();
        write.reset();
        if (events & AVAHI_WATCH_IN) {
            read = std::make_unique<QSocketNotifier>(fd, QSocketNotifier::Read);
            QObject::connect(read.get(), &QSocketNotifier::activated, [this] { fire(AVAHI_WATCH_IN); });
        }
        if (events & AVAHI_WATCH_OUT) {
            write = std::make_unique<QSocketNotifier>(fd, QSocketNotifier::Write);
            QObject::connect(write.get(), &QSocketNotifier::activated, [this] { fire(AVAHI_WATCH_OUT); });
        }
    }
    void fire(AvahiWatchEvent event)
    {
        happened = event;
        callback(reinterpret_cast<::AvahiWatch*>(this), fd, event, userdata);
        happened = AvahiWatchEvent{};
    }
};

struct AvahiTimeout {
    QTimer timer;
    AvahiTimeoutCallback callback = nullptr;
    void* userdata = nullptr;

    // Avahi gives an absolute wall-clock time, while QTimer wants a delay. A null time disarms the
    // timer but keeps the object, which a later update can arm again.
    void arm(const struct timeval* tv)
    {
        timer.stop();
        if (!tv)
            return;
        struct timeval now;
        gettimeofday(&now, nullptr);
        // For a target of 100 s 500000 µs and a current time of 99 s 750000 µs this is 1000 - 250
        // = 750 ms. A time already past gives a negative number, raised to 0 so that it fires on
        // the next pass of the event loop.
        const qint64 ms = (qint64(tv->tv_sec) - now.tv_sec) * 1000 + (qint64(tv->tv_usec) - now.tv_usec) / 1000;
        timer.start(int(std::max<qint64>(0, ms)));
    }
};

namespace {

::AvahiWatch* watchNew(const AvahiPoll* api, int fd, AvahiWatchEvent event, AvahiWatchCallback callback, void* userdata)
{
    auto* watch = new AvahiWatch;
    watch->api = const_cast<AvahiPoll*>(api);
    watch->fd = fd;
    watch->callback = callback;
    watch->userdata = userdata;
    watch->arm(event);
    return reinterpret_cast<::AvahiWatch*>(watch);
}
void watchUpdate(::AvahiWatch* w, AvahiWatchEvent event) { reinterpret_cast<AvahiWatch*>(w)->arm(event); }
AvahiWatchEvent watchGetEvents(::AvahiWatch* w) { return reinterpret_cast<AvahiWatch*>(w)->happened; }
void watchFree(::AvahiWatch* w) { delete reinterpret_cast<AvahiWatch*>(w); }

::AvahiTimeout* timeoutNew(const AvahiPoll*, const struct timeval* tv, AvahiTimeoutCallback callback, void* userdata)
{
    auto* timeout = new AvahiTimeout;
    timeout->callback = callback;
    timeout->userdata = userdata;
    // A timeout fires once for each arming; Avahi calls timeoutUpdate() when it wants another.
    timeout->timer.setSingleShot(true);
    QObject::connect(&timeout->timer, &QTimer::timeout, [timeout] {
        timeout->callback(reinterpret_cast<::AvahiTimeout*>(timeout), timeout->userdata);
    });
    timeout->arm(tv);
    return reinterpret_cast<::AvahiTimeout*>(timeout);
}
void timeoutUpdate(::AvahiTimeout* t, const struct timeval* tv) { reinterpret_cast<AvahiTimeout*>(t)->arm(tv); }
void timeoutFree(::AvahiTimeout* t) { delete reinterpret_cast<AvahiTimeout*>(t); }

const AvahiPoll* qtPoll()
{
    // Static because the client keeps using the table for as long as it lives. The entries are
    // positional and must follow the field order of AvahiPoll; the leading null is its userdata,
    // which these functions do not need.
    static const AvahiPoll poll{nullptr, watchNew, watchUpdate, watchGetEvents, watchFree,
                                timeoutNew, timeoutUpdate, timeoutFree};
    return &poll;
}

void logError(int code)
{
    qCWarning(lcQBNetwork).noquote() << QStringLiteral("DNS-SD error %1 (Avahi: %2)").arg(code).arg(
        QString::fromUtf8(avahi_strerror(code)));
}

class QBAvahiNetServiceDiscovery final : public QBNetServiceDiscovery {
public:
    // Creation can fail, so it happens here and not in the constructor. Without flags, Avahi
    // refuses to make a client when its daemon is not running. The half-made object is then
    // destroyed with a null client_, which the destructor allows for.
    static std::unique_ptr<QBAvahiNetServiceDiscovery> make()
    {
        auto discovery = std::unique_ptr<QBAvahiNetServiceDiscovery>(new QBAvahiNetServiceDiscovery);
        int error = 0;
        discovery->client_ = avahi_client_new(qtPoll(), AvahiClientFlags(0), &clientChanged, discovery.get(), &error);
        if (!discovery->client_) {
            logError(error);
            return nullptr;
        }
        return discovery;
    }

    ~QBAvahiNetServiceDiscovery() override
    {
        // The browser, the group and the resolvers go before the client: avahi_client_free() frees
        // whatever is still attached to it, and their pointers would dangle afterwards. Resolves
        // still running end here without their completion being called.
        stopBrowsing();
        withdraw();
        for (AvahiServiceResolver* resolver : resolvers_.keys())
            avahi_service_resolver_free(resolver);
        if (client_)
            avahi_client_free(client_);
    }

    // Replaces whatever was published before. True means that the group was committed, not that
    // the name is established: Avahi reports a collision later, to groupChanged().
    bool publish(const QString& name, const QString& type, quint16 port) override
    {
        withdraw();
        group_ = avahi_entry_group_new(client_, &groupChanged, this);
        // The null domain and host select Avahi's defaults, and the last null ends an empty list
        // of TXT strings. Without a group the client's error code takes the place of the result,
        // so one check below covers both failures.
        int result = group_ ? avahi_entry_group_add_service(group_, AVAHI_IF_UNSPEC, AVAHI_PROTO_UNSPEC,
                                                            AvahiPublishFlags(0), name.toUtf8().constData(),
                                                            type.toUtf8().constData(), nullptr, nullptr, port, nullptr)
                            : avahi_client_errno(client_);
        if (result == 0)
            result = avahi_entry_group_commit(group_);
        if (result != 0) {
            logError(result);
            withdraw();
            return false;
        }
        published_ = name;
        return true;
    }

    // Freeing the group is what takes the service off the network. Can be called with nothing
    // published, as publish() and the destructor do.
    void withdraw() override
    {
        if (group_)
            avahi_entry_group_free(group_);
        group_ = nullptr;
        published_.clear();
    }

    QString publishedName() const override { return published_; }

    void browse(const QString& type, BrowseCallbacks callbacks) override
    {
        stopBrowsing();
        callbacks_ = std::move(callbacks);
        // Announced before the browser exists, so that willSearch precedes any didFind of this
        // search.
        if (callbacks_.willSearch)
            callbacks_.willSearch();
        browser_ = avahi_service_browser_new(client_, AVAHI_IF_UNSPEC, AVAHI_PROTO_UNSPEC, type.toUtf8().constData(),
                                             nullptr, AvahiLookupFlags(0), &browserEvent, this);
        if (!browser_) {
            logError(avahi_client_errno(client_));
            if (callbacks_.didNotSearch)
                callbacks_.didNotSearch(avahi_client_errno(client_));
        }
    }

    // Forgets the services found as well, so resolve() refuses them until a new search reports
    // them again. Resolvers already running are left alone.
    void stopBrowsing() override
    {
        if (browser_)
            avahi_service_browser_free(browser_);
        browser_ = nullptr;
        found_.clear();
    }

    void resolve(const QBNetService& service, int timeoutMs,
                 std::function<void(bool, const QBNetService&)> completion) override
    {
        // The interface and protocol come from the browser's report. For a name not on record the
        // completion is called with false before resolve() returns, so callers must be ready for
        // an immediate answer.
        const auto found = found_.constFind(service.name);
        if (found == found_.constEnd()) {
            completion(false, service);
            return;
        }
        AvahiServiceResolver* resolver = avahi_service_resolver_new(
            client_, found->interface, found->protocol, service.name.toUtf8().constData(),
            service.type.toUtf8().constData(), service.domain.toUtf8().constData(), AVAHI_PROTO_UNSPEC,
            AvahiLookupFlags(0), &resolverEvent, this);
        if (!resolver) {
            logError(avahi_client_errno(client_));
            completion(false, service);
            return;
        }
        auto pending = std::make_shared<Pending>();
        pending->service = service;
        pending->completion = std::move(completion);
        resolvers_.insert(resolver, pending);
        // The timer refers to the request and not to the resolver's address, which Avahi could
        // reuse for a later resolver once this one is freed. The weak pointer does not keep a
        // finished request alive: lock() then gives null and the loop does not run.
        std::weak_ptr<Pending> weak = pending;
        QTimer::singleShot(timeoutMs, &context_, [this, weak] {
            const std::shared_ptr<Pending> waiting = weak.lock();
            for (auto it = resolvers_.cbegin(); waiting && it != resolvers_.cend(); ++it)
                if (it.value() == waiting) {
                    // finishResolve() takes the entry out of the hash being iterated, so the
                    // iterator must not be used again.
                    finishResolve(it.key(), false, {});
                    return;
                }
        });
    }

private:
    struct Found {
        AvahiIfIndex interface;
        AvahiProtocol protocol;
    };
    struct Pending {
        QBNetService service;
        std::function<void(bool, const QBNetService&)> completion;
    };

    QBAvahiNetServiceDiscovery() = default;

    // Can run while avahi_client_new() is still executing, before client_ is set; it therefore
    // relies on the state alone.
    static void clientChanged(AvahiClient*, AvahiClientState state, void*)
    {
        if (state == AVAHI_CLIENT_FAILURE)
            qCWarning(lcQBNetwork) << "DNS-SD daemon connection lost";
    }

    static void groupChanged(AvahiEntryGroup* group, AvahiEntryGroupState state, void*)
    {
        if (state == AVAHI_ENTRY_GROUP_COLLISION || state == AVAHI_ENTRY_GROUP_FAILURE)
            logError(avahi_client_errno(avahi_entry_group_get_client(group)));
    }

    static void browserEvent(AvahiServiceBrowser*, AvahiIfIndex interface, AvahiProtocol protocol,
                             AvahiBrowserEvent event, const char* name, const char* type, const char* domain,
                             AvahiLookupResultFlags, void* userdata)
    {
        auto* self = static_cast<QBAvahiNetServiceDiscovery*>(userdata);
        if (event == AVAHI_BROWSER_FAILURE) {
            const int code = avahi_client_errno(self->client_);
            logError(code);
            if (self->callbacks_.didNotSearch)
                self->callbacks_.didNotSearch(code);
            return;
        }
        // The remaining events only describe the progress of the search and carry no service.
        if (event != AVAHI_BROWSER_NEW && event != AVAHI_BROWSER_REMOVE)
            return;
        QBNetService service;
        service.name = QString::fromUtf8(name);
        service.type = QString::fromUtf8(type);
        service.domain = QString::fromUtf8(domain);
        if (event == AVAHI_BROWSER_NEW) {
            // Recorded before the callback, so that didFind may call resolve() on the service
            // straight away. A later report of the same name, such as one from another interface,
            // replaces the record.
            self->found_.insert(service.name, Found{interface, protocol});
            if (self->callbacks_.didFind)
                self->callbacks_.didFind(service);
        } else {
            self->found_.remove(service.name);
            if (self->callbacks_.didRemove)
                self->callbacks_.didRemove(service);
        }
    }

    // The first answer settles the request: finishResolve() frees the resolver, so the result
    // holds a single address even for a host that has several.
    static void resolverEvent(AvahiServiceResolver* resolver, AvahiIfIndex, AvahiProtocol, AvahiResolverEvent event,
                              const char*, const char*, const char*, const char* host, const AvahiAddress* address,
                              uint16_t port, AvahiStringList*, AvahiLookupResultFlags, void* userdata)
    {
        auto* self = static_cast<QBAvahiNetServiceDiscovery*>(userdata);
        if (event != AVAHI_RESOLVER_FOUND || !address) {
            logError(avahi_client_errno(self->client_));
            self->finishResolve(resolver, false, {});
            return;
        }
        char text[AVAHI_ADDRESS_STR_MAX];
        avahi_address_snprint(text, sizeof text, address);
        QBNetService resolved;
        resolved.hostName = QString::fromUtf8(host);
        resolved.port = port;
        resolved.addresses = {QHostAddress(QString::fromLatin1(text))};
        self->finishResolve(resolver, true, resolved);
    }

    // Single end of a request, whether by answer, failure or time-out. Taking the entry out first
    // means that whichever comes second finds nothing and returns, so the completion runs at most
    // once.
    void finishResolve(AvahiServiceResolver* resolver, bool resolved, const QBNetService& result)
    {
        std::shared_ptr<Pending> pending = resolvers_.take(resolver);
        if (!pending)
            return;
        avahi_service_resolver_free(resolver);
        // Name, type and domain come from the request, since result carries only the host, port
        // and addresses. On failure the service goes back as it was passed in.
        QBNetService service = pending->service;
        if (resolved) {
            service.hostName = result.hostName;
            service.port = result.port;
            service.addresses = result.addresses;
        }
        // Last on purpose: the entry is gone and the resolver freed, so the completion may start
        // another resolve. The local pointer keeps the function alive while it runs.
        pending->completion(resolved, service);
    }

    AvahiClient* client_ = nullptr;
    AvahiEntryGroup* group_ = nullptr;
    AvahiServiceBrowser* browser_ = nullptr;
    QString published_;
    BrowseCallbacks callbacks_;
    QHash<QString, Found> found_;
    // Holds the lasting reference to each request; removing an entry is what makes its time-out do
    // nothing.
    QHash<AvahiServiceResolver*, std::shared_ptr<Pending>> resolvers_;
    QObject context_; // ends the time-outs with the discovery
};

} // namespace

std::unique_ptr<QBNetServiceDiscovery> makeAvahiNetServiceDiscovery()
{
    return QBAvahiNetServiceDiscovery::make();
}

#endif
