/*
 * Keeps ZVApplicationModalState in step with Qt by filtering the application's events and asking
 * again for the current modal window, never tracking windows itself.
 */
#include "shell/ZVModalWindowWatcher.h"

#include "library/ZVApplicationModalState.h"

#include <QEvent>
#include <QGuiApplication>
#include <QWindow>

ZVModalWindowWatcher::ZVModalWindowWatcher(QObject* parent) : QObject(parent)
{
    // Without a QGuiApplication there are no windows to watch, and nothing is installed.
    auto* application = qobject_cast<QGuiApplication*>(QCoreApplication::instance());
    if (!application)
        return;
    application->installEventFilter(this);
    connect(application, &QGuiApplication::focusWindowChanged, this, [] { update(); });
    update();
}

ZVModalWindowWatcher::~ZVModalWindowWatcher()
{
    // Clears the flag so that it does not stay set with nobody left to update it.
    ZVApplicationModalState::setModalWindowUp(false);
}

bool ZVModalWindowWatcher::eventFilter(QObject* watched, QEvent* event)
{
    switch (event->type()) {
    case QEvent::Show:
    case QEvent::Hide:
    case QEvent::Close:
    case QEvent::WindowBlocked:
    case QEvent::WindowUnblocked:
        // An application filter sees events of every object, widgets included; only real windows
        // matter here.
        if (qobject_cast<QWindow*>(watched)) {
            update();
            // A window's modality is taken up or let go around its event: look again after it.
            QMetaObject::invokeMethod(this, [] { update(); }, Qt::QueuedConnection);
        }
        break;
    default:
        break;
    }
    // The event is only observed, so the base answer lets it continue.
    return QObject::eventFilter(watched, event);
}

void ZVModalWindowWatcher::update()
{
    ZVApplicationModalState::setModalWindowUp(QGuiApplication::modalWindow() != nullptr);
}
