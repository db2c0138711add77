#pragma once

#include <QString>
#include <QUrl>

#include <functional>
#include <optional>

// Opens the web log-in window of the aggregation service. The program's window layer sets
// the factory that shows the real window; tests answer with a redirect address or none.
// Without a factory no window opens and the log-in ends as if the window had been closed.
class ZVLinxoLoginWindowFactory {
public:
    // The address that reached the redirect URI, or none when the user closed the window.
    using Completion = std::function<void(const std::optional<QUrl>& url)>;

    virtual ~ZVLinxoLoginWindowFactory() = default;

    // A centred window in front, titled, starting at the address and ended by the redirect URI
    // (matched by scheme, host, port and path).
    virtual void openWindow(const QString& title, const QUrl& start, const QUrl& redirectURI, Completion completion) = 0;
    // The same, loading the start address again whenever the page reaches the reload URI (a
    // bank's return to the aggregation widget). Factories without reloads ignore it.
    virtual void openWindow(const QString& title, const QUrl& start, const QUrl& redirectURI, const QUrl& reloadURI,
                            Completion completion)
    {
        Q_UNUSED(reloadURI);
        openWindow(title, start, redirectURI, std::move(completion));
    }

    static ZVLinxoLoginWindowFactory* shared();
    static void setShared(ZVLinxoLoginWindowFactory* factory);
};
