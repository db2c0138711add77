#pragma once

#include "bank/ZVLinxoLoginWindowFactory.h"

#include <memory>

class QBOAuthLoginWindow;

// The program's log-in windows of the aggregation service: the framework's web log-in
// window, one at a time, centred and in front. Opening another drops the one before.
class ZVLinxoWebLoginWindowFactory : public ZVLinxoLoginWindowFactory {
public:
    ZVLinxoWebLoginWindowFactory();
    ~ZVLinxoWebLoginWindowFactory() override;

    void openWindow(const QString& title, const QUrl& start, const QUrl& redirectURI, Completion completion) override;
    void openWindow(const QString& title, const QUrl& start, const QUrl& redirectURI, const QUrl& reloadURI,
                    Completion completion) override;

    // The window opened last, while the factory keeps it.
    QBOAuthLoginWindow* window() const { return window_.get(); }

private:
    std::unique_ptr<QBOAuthLoginWindow> window_;
};
