#pragma once

#include "sync/QBDatabaseManagerSynchronization.h"
#include "sync/session/QBDatabaseSynchronizationSession.h"
#include "sync/session/QBDatabaseSynchronizationSessionPresenter.h"

#include <QTimer>

#include <memory>

class QThread;

// Runs a session step by step: open the other copy and compare on the session queue,
// prepare and apply on the main thread, and offer a review only when a presenter is on
// screen and there are changes (else the defaults are applied at once). The completion
// runs exactly once: (true, none) cancelled, (false, text) failed, (false, none) applied.
class QBDatabaseSynchronizationSessionController : public QBDatabaseSynchronizationSessionControllerProtocol {
public:
    using Completion = QBDatabaseManagerDocumentSynchronization::Completion;
    // The pause between the end of a comparison and its review.
    static constexpr int ReviewDelayMilliseconds = 500;
    static inline const QString QueueName = QStringLiteral("QBDatabaseSynchronizationSession Queue");

    QBDatabaseSynchronizationSessionController(std::shared_ptr<QBDatabaseSynchronizationSession> session,
                                               Completion completion);
    // A run still going ends as failed, with nothing more of it applied.
    ~QBDatabaseSynchronizationSessionController() override;
    QBDatabaseSynchronizationSessionController(const QBDatabaseSynchronizationSessionController&) = delete;
    QBDatabaseSynchronizationSessionController& operator=(const QBDatabaseSynchronizationSessionController&) = delete;

    // Not owned; may be none (a run in the background).
    void setPresenter(QBDatabaseSynchronizationSessionPresenter* presenter) { presenter_ = presenter; }
    const std::shared_ptr<QBDatabaseSynchronizationSession>& session() const { return session_; }

    void start();
    // The user's validation of a reviewed step (and the path of an unreviewed one).
    void validate();
    void cancel() override;
    void cancelAndWait() override;
    bool hasEnded() const { return ended_; }
    bool isWaitingForValidation() const { return waitingForValidation_; }

private:
    void prepare();
    void compute();
    void changesComputed();
    void dismiss(bool canceled, const QString& error);
    // Runs work on the session queue, then then on the main thread while this controller lives.
    void runOnQueue(std::function<void()> work, std::function<void()> then);
    void showProgress();

    std::shared_ptr<QBDatabaseSynchronizationSession> session_;
    Completion completion_;
    QBDatabaseSynchronizationSessionPresenter* presenter_ = nullptr;
    std::unique_ptr<QThread> queue_;
    std::shared_ptr<int> alive_ = std::make_shared<int>(0);
    QTimer progressTimer_;
    bool ended_ = false;
    bool waitingForValidation_ = false;
};
