#pragma once

#include "sync/peer/QBDataConnection.h"
#include "sync/peer/QBNetServicesModel.h"
#include "sync/peer/QBPeerDocument.h"
#include "sync/peer/QBPeerIdentity.h"
#include "sync/peer/QBTCPClient.h"
#include "sync/peer/QBTCPClientControllerPresenter.h"

#include <QByteArray>

#include <memory>
#include <optional>

class QBUserDefaults;

// The local-network half of a document's synchronization pane, without its look:
// lists the peers found, connects to the one chosen and carries out the
// conversation in either role. The initiator logs in and chooses "synchronize"
// (same document only: the session runs here, the merged result goes back),
// "send" (the peer's document is replaced by this one) or "get" (the other way);
// the answering copy serves those requests. One conversation at a time.
//
// Every connection is mutual TLS with this installation's identity. A peer is
// trusted only by its certificate's fingerprint, once the two users paired the
// devices by comparing a 6-digit code; the answering side checks it for every
// message and answers "ConnectionRefused" otherwise. An accepted peer that has not
// paired gets a few seconds to start pairing, carries no files, and its
// conversation shows the user nothing but the code to compare.
class QBTCPClientController : public QBTCPClientDelegate,
                              public QBTCPConnectionDelegate,
                              public QBDataConnectionDelegate {
public:
    using Mode = QBTCPClientControllerPresenter::Mode;
    static constexpr int PairingTimeoutMs = 120000;

    // Asked for this installation's identity at the first conversation (Connect, or a
    // peer accepted), again after a refusal; nothing means no conversation.
    using IdentityProvider = QBTCPConnectionOptions::IdentityProvider;

    QBTCPClientController(QBPeerDocument* document, QBTCPClientControllerPresenter* presenter,
                          QBUserDefaults* defaults, IdentityProvider identityProvider);
    QBTCPClientController(QBPeerDocument* document, QBTCPClientControllerPresenter* presenter,
                          QBUserDefaults* defaults, std::shared_ptr<const QBPeerIdentity> identity);
    ~QBTCPClientController() override;
    QBTCPClientController(const QBTCPClientController&) = delete;
    QBTCPClientController& operator=(const QBTCPClientController&) = delete;

    // Installs a client (none while the pane is off screen): browsing "_zdb._tcp" and
    // a server published under the document's name.
    void setClient(std::unique_ptr<QBTCPClient> client);
    // The time-outs of the connections made from now on (the identity stays this
    // installation's); also what an answered peer that has not paired is given.
    void setConnectionOptions(const QBTCPConnectionOptions& options);
    QBTCPClient* client() const { return client_.get(); }
    QBNetServicesModel* peerList() { return &peerList_; }

    // The user chose a peer of the list, or typed one.
    void handleDoubleClick(int row);
    void connectToHost(const QString& host, quint16 port);

    std::shared_ptr<QBDataConnection> activeConnection() const { return active_; }
    // Forgets a paired peer: it has to pair again.
    void removePairedPeer(const QString& fingerprint);

    // QBTCPClientDelegate
    void clientDidCreateConnection(QBTCPClient* client, const std::shared_ptr<QBTCPConnection>& connection,
                                   const QBNetService& service) override;
    void clientWillTryToResolveNetService(QBTCPClient* client, const QBNetService& service) override;
    void clientDidFailToResolveNetService(QBTCPClient* client, const QBNetService& service) override;
    // QBTCPConnectionDelegate
    void connectionDidOpen(QBTCPConnection* connection) override;
    void connectionDidClose(QBTCPConnection* connection) override;
    void connectionDidReachProgress(QBTCPConnection* connection, float progress) override;
    // QBDataConnectionDelegate
    void connectionDidReceiveMessage(QBDataConnection* connection, const QVariantMap& message,
                                     const QMap<QString, QString>& files) override;

private:
    struct Pairing {
        QByteArray ownNonce, peerNonce, peerCommitment;
        bool confirmedHere = false;
        bool confirmedThere = false;
        bool asked = false; // the code was put to this side's user
    };

    // Loads the identity once; false while it cannot be had (or this controller went meanwhile).
    bool loadIdentity();
    void setIdentityOptions();
    bool isActive(const QBTCPConnection* connection) const { return active_ && active_.get() == connection; }
    void makeActive(std::shared_ptr<QBDataConnection> connection, bool answering);
    void endConversation();
    void sendError(QBDataConnection* connection, const QString& code, const QString& reason = {});
    void showProgress(const QString& textKey);
    std::function<void()> ifStillActive(std::function<void()> action);

    // Pairing.
    bool isPaired(const QBTCPConnection* connection) const;
    void startPairing();
    void handlePairingAsInitiator(const QVariantMap& message);
    bool handlePairingAsAnswerer(const QVariantMap& message);
    void confirmPairing(const QString& initiatorFingerprint, const QString& answererFingerprint);
    void finishPairingIfAgreed();
    void pairingTimedOut();
    void expectPairingWithin(int milliseconds);
    void markPaired();

    // Initiating side.
    void sendLogin();
    void handleAsInitiator(const QVariantMap& message, const QMap<QString, QString>& files);
    void modeChosen(std::optional<Mode> mode, bool synchronizeEnabled);
    void sendDocument();
    void synchronizeWithReceivedArchive(const QString& archive);

    // Answering side.
    void handleAsAnswerer(const QVariantMap& message, const QMap<QString, QString>& files);
    void sendDocumentReply(const QString& action);
    void restoreFromReceivedArchive(const QString& archive);

    QBPeerDocument* document_;
    QBTCPClientControllerPresenter* presenter_;
    QBUserDefaults* defaults_;
    IdentityProvider identityProvider_;
    std::shared_ptr<const QBPeerIdentity> identity_;
    bool loadingIdentity_ = false;
    QBTCPConnectionOptions options_;
    std::unique_ptr<QBTCPClient> client_;
    QBNetServicesModel peerList_;
    std::shared_ptr<QBDataConnection> active_;
    bool answering_ = false;
    bool loggedIn_ = false;
    bool ending_ = false;
    std::optional<Pairing> pairing_;
    // The document's change count when the answering side zipped it for the initiator.
    std::optional<quint64> zippedChangeCount_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};
