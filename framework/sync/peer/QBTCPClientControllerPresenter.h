#pragma once

#include <QString>

#include <functional>
#include <optional>

// The screens' side of the peer synchronization: alerts, the mode choice, the
// pairing question and progress. At most one alert shows at a time; showing one
// replaces the one on screen. An answer given after dismissAlert() is ignored.
class QBTCPClientControllerPresenter {
public:
    enum class Mode { Synchronize = 0, Send = 1, Get = 2 };

    virtual ~QBTCPClientControllerPresenter() = default;
    // An "Error" alert with the text and "OK".
    virtual void showError(const QString& text) = 0;
    // The mode alert ("SelectSynchronizationMode"): row 0 preselected, enabled only
    // when asked; no mode is Cancel.
    virtual void chooseMode(const QString& title, bool synchronizeEnabled,
                            std::function<void(std::optional<Mode> mode)> answer) = 0;
    // A progress alert with "Cancel"; progress starts at 0.
    virtual void showProgress(const QString& title, const QString& text, std::function<void()> cancel) = 0;
    virtual void setProgress(float progress) { (void)progress; }
    // Takes the mode or progress alert off screen.
    virtual void dismissAlert() = 0;
    // Both screens show the code; the user confirms that the two agree.
    virtual void confirmPairing(const QString& title, const QString& code, std::function<void(bool agreed)> answer) = 0;
    virtual void setResolving(bool resolving) { (void)resolving; }
    virtual void beep() {}
};
