#pragma once

#include "sync/peer/QBTCPClientControllerPresenter.h"

#include <QPointer>
#include <QWidget>

class QBAlert;
class QBTCPClientController;
class QLabel;
class QLineEdit;
class QListView;
class QProgressBar;
class QPushButton;
class QSpinBox;

// The local-network panel of the synchronization pane: the peers found (a
// double-click connects), a peer typed as host and port where discovery finds
// nothing, the resolve indicator, and the controller's alerts as sheets on the
// document's window. At most one alert shows; a new one replaces it and the
// replaced one's answer is dropped.
class ZVPeerPresenter : public QWidget, public QBTCPClientControllerPresenter {
    Q_OBJECT
public:
    static constexpr int progressSteps = 1000;
    static constexpr int progressBarWidth = 180;
    // The program's icon at the head of every alert, in points.
    static constexpr int alertIconSize = 32;

    explicit ZVPeerPresenter(QWidget* parent = nullptr);
    ~ZVPeerPresenter() override;

    // The controller whose peers and alerts this panel shows; none while the pane is hidden.
    void setController(QBTCPClientController* controller);
    void setWindowForSheet(QWidget* window) { window_ = window; }
    // Shown in place of the peers when no peer connection can be made here.
    void setUnavailableReason(const QString& reason);

    QBAlert* currentAlert() const { return alert_; }
    QListView* peerList() const { return peerList_; }
    QLineEdit* hostField() const { return hostField_; }
    QSpinBox* portField() const { return portField_; }
    QPushButton* connectButton() const { return connectButton_; }
    QLabel* ownPortLabel() const { return ownPortLabel_; }
    bool isResolving() const;
    // The spinner shown on the chosen peer's row while it resolves.
    QProgressBar* resolvingIndicator() const { return resolving_; }

    // QBTCPClientControllerPresenter
    void showError(const QString& text) override;
    void chooseMode(const QString& title, bool synchronizeEnabled,
                    std::function<void(std::optional<Mode> mode)> answer) override;
    void showProgress(const QString& title, const QString& text, std::function<void()> cancel) override;
    void setProgress(float progress) override;
    void dismissAlert() override;
    void confirmPairing(const QString& title, const QString& code, std::function<void(bool agreed)> answer) override;
    void setResolving(bool resolving) override;
    void beep() override;

private:
    // Replaces the alert on screen; the block runs only for a button the user pressed.
    void present(QBAlert* alert, std::function<void(QBAlert* alert, qint64 index)> answered);
    void dropAlert();
    void connectToTypedHost();
    void updateOwnPort();
    void placeResolvingIndicator();

    QBTCPClientController* controller_ = nullptr;
    QPointer<QWidget> window_;
    QPointer<QBAlert> alert_;
    QPointer<QProgressBar> progressBar_;
    std::function<void()> resumeProgress_;
    QListView* peerList_;
    QProgressBar* resolving_;
    QLabel* unavailable_;
    QLineEdit* hostField_;
    QSpinBox* portField_;
    QPushButton* connectButton_;
    QLabel* ownPortLabel_;
};
