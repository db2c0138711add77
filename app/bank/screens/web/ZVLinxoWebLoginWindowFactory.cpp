#include "bank/screens/web/ZVLinxoWebLoginWindowFactory.h"

#include "controls/web/QBOAuthLoginWindow.h"

#include <QGuiApplication>
#include <QScreen>

ZVLinxoWebLoginWindowFactory::ZVLinxoWebLoginWindowFactory() = default;
ZVLinxoWebLoginWindowFactory::~ZVLinxoWebLoginWindowFactory() = default;

void ZVLinxoWebLoginWindowFactory::openWindow(const QString& title, const QUrl& start, const QUrl& redirectURI,
                                              Completion completion)
{
    openWindow(title, start, redirectURI, QUrl(), std::move(completion));
}

void ZVLinxoWebLoginWindowFactory::openWindow(const QString& title, const QUrl& start, const QUrl& redirectURI,
                                              const QUrl& reloadURI, Completion completion)
{
    // The window before may be the one whose completion opens this one: it goes once that returns.
    if (window_)
        window_.release()->deleteLater();
    window_ = std::make_unique<QBOAuthLoginWindow>(title, start, redirectURI, std::move(completion));
    window_->setReloadURL(reloadURI);
    if (QScreen* screen = QGuiApplication::primaryScreen())
        window_->move(screen->availableGeometry().center() - window_->rect().center());
    window_->show();
    window_->raise();
    window_->activateWindow();
}
