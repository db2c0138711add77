/*
 * Runs one conversation at a time between this copy's document and a peer's, as initiator or as
 * answerer. An opened connection goes through pairing unless the peer is already authorized; then
 * the initiator logs in, its user picks a mode, and zipped documents travel one way or both.
 * active_ is the connection in use, and the flags, pairing state and change count beside it belong
 * to that connection and are reset together in makeActive. Document callbacks can come late, so
 * they check weak pointers to alive_ and to their connection before they touch the controller.
 */
#include "sync/peer/QBTCPClientController.h"

#include "foundation/QBFileManagerExtensions.h"
#include "platform/QBDeferredCalls.h"
#include "platform/QBLocalizedString.h"
#include "platform/QBUserDefaults.h"
#include "sync/http/QBNetworkLogging.h"
#include "sync/peer/QBPeerPairing.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace {

// Keys and action names as they travel in messages. Both peers compare these exact spellings, so a
// changed one is not understood by a copy that has the former one.
const QString ActionKey = QStringLiteral("action");
const QString ErrorKey = QStringLiteral("error");
const QString ReasonKey = QStringLiteral("reason");
const QString FileKey = QStringLiteral("file");
const QString PairAction = QStringLiteral("pair");
const QString PairRevealAction = QStringLiteral("pairReveal");
const QString PairedAction = QStringLiteral("paired");

QString text(const QString& key)
{
    return QBFrameworkLocalizedString(key);
}

QString formatted(const QString& key, const QString& argument)
{
    QString format = text(key);
    // Every %@ in the text is replaced; a text without one comes back unchanged.
    return format.replace(QStringLiteral("%@"), argument);
}

QByteArray hexValue(const QVariantMap& message, const QString& key)
{
    // A missing key gives an empty array, and fromHex skips characters that are not hex digits, so
    // the result can have any length. Nonces are checked for their length after this.
    return QByteArray::fromHex(message.value(key).toString().toLatin1());
}

} // namespace

QBTCPClientController::QBTCPClientController(QBPeerDocument* document, QBTCPClientControllerPresenter* presenter,
                                             QBUserDefaults* defaults, IdentityProvider identityProvider)
    : document_(document), presenter_(presenter), defaults_(defaults), identityProvider_(std::move(identityProvider))
{
    // identity_ is still empty here, so the options carry the provider, and the identity is asked
    // for when first needed.
    setIdentityOptions();
}

QBTCPClientController::QBTCPClientController(QBPeerDocument* document, QBTCPClientControllerPresenter* presenter,
                                             QBUserDefaults* defaults, std::shared_ptr<const QBPeerIdentity> identity)
    : document_(document), presenter_(presenter), defaults_(defaults), identity_(std::move(identity))
{
    setIdentityOptions();
    // With a ready identity the authorization ID is known at once; in the other constructor's case
    // loadIdentity sets it later.
    if (identity_)
        QBDataConnection::setLocalAuthorizationID(identity_->fingerprint());
}

// Puts either the identity or a provider into the options, never both. Run again after loading, it
// replaces the provider by the identity.
void QBTCPClientController::setIdentityOptions()
{
    options_.identity = identity_;
    options_.identityProvider = nullptr;
    if (identity_ || !identityProvider_)
        return;
    std::weak_ptr<bool> alive = alive_;
    // The options are copied into the client, so this can be called by code that outlives the
    // controller; it then gives no identity.
    options_.identityProvider = [this, alive]() -> std::shared_ptr<const QBPeerIdentity> {
        if (!alive.lock() || !loadIdentity())
            return nullptr;
        return identity_;
    };
}

// True once identity_ is set. The provider may let other events run while it waits, so
// loadingIdentity_ turns away a nested call that would ask a second time.
bool QBTCPClientController::loadIdentity()
{
    if (identity_)
        return true;
    if (!identityProvider_ || loadingIdentity_)
        return false;
    loadingIdentity_ = true;
    std::weak_ptr<bool> alive = alive_;
    std::shared_ptr<const QBPeerIdentity> identity = identityProvider_();
    // The controller may have been destroyed during the call. No member may be touched then, not
    // even to clear loadingIdentity_.
    if (!alive.lock())
        return false;
    loadingIdentity_ = false;
    // A failure is not remembered: the next attempt asks the provider again.
    if (!identity)
        return false;
    identity_ = std::move(identity);
    QBDataConnection::setLocalAuthorizationID(identity_->fingerprint());
    setIdentityOptions();
    // The client has its own copy of the options, still with the provider, and needs the new ones.
    if (client_)
        client_->setConnectionOptions(options_);
    return true;
}

QBTCPClientController::~QBTCPClientController()
{
    *alive_ = false;
    // The pairing deadline captures this controller and must not fire after its destruction.
    QBDeferredCalls::cancelPreviousPerformRequests(this);
    if (active_) {
        // Without a delegate, terminate cannot report the close to a controller that is being
        // destroyed.
        active_->setDelegate(nullptr);
        active_->terminate();
    }
    setClient(nullptr);
}

void QBTCPClientController::setClient(std::unique_ptr<QBTCPClient> client)
{
    if (client_) {
        // The list model reads through a plain pointer, so it lets go of the old client before
        // that one is destroyed by the assignment below.
        peerList_.setClient(nullptr);
        client_->setDelegate(nullptr, nullptr);
        client_->stopServer();
    }
    client_ = std::move(client);
    if (!client_)
        return;
    client_->setConnectionClass(QBTCPConnection::classOf<QBDataConnection>());
    client_->setConnectionOptions(options_);
    // Protocol and delegates come before the server starts, because startServerWithName passes on
    // what is set at that time.
    client_->setProtocol(QStringLiteral("zdb"));
    client_->setDelegate(this, this);
    client_->startServerWithName(document_->name());
    peerList_.setClient(client_.get());
}

void QBTCPClientController::setConnectionOptions(const QBTCPConnectionOptions& options)
{
    options_ = options;
    // The identity in the given options is overwritten: this controller's own identity or provider
    // takes its place.
    setIdentityOptions();
    if (client_)
        client_->setConnectionOptions(options_);
}

void QBTCPClientController::handleDoubleClick(int row)
{
    if (!client_ || row < 0 || row >= client_->netServices().size())
        return;
    // The list may change while the keychain asks: the peer is taken first.
    const QBNetService service = client_->netServices().at(row);
    // If the controller was destroyed while loading, loadIdentity returns false and client_ is not
    // read. It is tested again because setClient may have cleared it in the meantime.
    if (loadIdentity() && client_)
        client_->createConnection(service);
}

void QBTCPClientController::connectToHost(const QString& host, quint16 port)
{
    // The first test spares the keychain request when there is no client; the second has the same
    // reason as in handleDoubleClick.
    if (client_ && loadIdentity() && client_)
        client_->connectToHost(host, port);
}

void QBTCPClientController::removePairedPeer(const QString& fingerprint)
{
    QBTCPServer::removeAuthorization(fingerprint, defaults_);
}

// Discovery

void QBTCPClientController::clientWillTryToResolveNetService(QBTCPClient*, const QBNetService&)
{
    presenter_->setResolving(true);
}

void QBTCPClientController::clientDidFailToResolveNetService(QBTCPClient*, const QBNetService& service)
{
    presenter_->setResolving(false);
    presenter_->showError(formatted(QStringLiteral("ErrorConnectingToServer"), service.name));
}

void QBTCPClientController::clientDidCreateConnection(QBTCPClient*, const std::shared_ptr<QBTCPConnection>& connection,
                                                      const QBNetService& service)
{
    presenter_->setResolving(false);
    auto dataConnection = std::dynamic_pointer_cast<QBDataConnection>(connection);
    if (!dataConnection)
        return;
    // The context is the name under which progress, mode choice and pairing code are shown to the
    // user.
    dataConnection->setContext(service.name);
    makeActive(std::move(dataConnection), false);
}

void QBTCPClientController::makeActive(std::shared_ptr<QBDataConnection> connection, bool answering)
{
    if (active_) {
        // The former conversation ends properly before the new one starts.
        std::shared_ptr<QBDataConnection> former = std::exchange(active_, nullptr);
        // active_ is already empty, so a close reported from within this call is not taken for the
        // end of the active conversation.
        former->terminate();
        presenter_->dismissAlert();
    }
    // A deadline set for the former peer would otherwise end the new conversation.
    QBDeferredCalls::cancelPreviousPerformRequests(this);
    active_ = std::move(connection);
    answering_ = answering;
    // Nothing may carry over from the former peer. A change count left behind, for example, could
    // make restoreFromReceivedArchive refuse the new peer's document.
    ending_ = false;
    loggedIn_ = false;
    pairing_.reset();
    zippedChangeCount_.reset();
}

// active_ stays set here; connectionDidClose clears it and settles what the user sees.
void QBTCPClientController::endConversation()
{
    ending_ = true; // what the peer still sends is not looked at
    if (active_)
        active_->terminate();
}

// Ties an action to the connection that is active at the time of this call. Wrapped while A is
// active, it does nothing once B has taken over or the controller is gone.
std::function<void()> QBTCPClientController::ifStillActive(std::function<void()> action)
{
    std::weak_ptr<bool> alive = alive_;
    std::weak_ptr<QBDataConnection> connection = active_;
    return [this, alive, connection, action = std::move(action)] {
        // active_ is tested by itself because an expired connection and an empty active_ would
        // compare as equal.
        if (alive.lock() && active_ && connection.lock() == active_)
            action();
    };
}

// Leaves the connection open. An initiator that receives the error shows it and ends the
// conversation; elsewhere the caller has to end it.
void QBTCPClientController::sendError(QBDataConnection* connection, const QString& code, const QString& reason)
{
    QVariantMap message{{ErrorKey, code}};
    if (!reason.isEmpty())
        message.insert(ReasonKey, reason);
    connection->sendMessage(message);
}

void QBTCPClientController::showProgress(const QString& textKey)
{
    // With no usable connection there is nothing to wait for, so a panel still on screen is
    // removed.
    if (!active_ || !active_->isValid()) {
        presenter_->dismissAlert();
        return;
    }
    // The action handed over ends just the conversation it was made for, even if it is called much
    // later.
    presenter_->showProgress(active_->context().toString(), text(textKey), ifStillActive([this] { endConversation(); }));
}

// Connections

void QBTCPClientController::connectionDidOpen(QBTCPConnection* connection)
{
    // A connection that is active before it opens was started here by clientDidCreateConnection;
    // accepted ones become active further down.
    if (isActive(connection)) {
        if (isPaired(connection)) {
            markPaired();
            sendLogin();
        } else {
            startPairing();
        }
        return;
    }
    auto* dataConnection = dynamic_cast<QBDataConnection*>(connection);
    if (!dataConnection)
        return;
    // A paired peer goes before one that has not paired and was not shown to the
    // user: an outsider that keeps reconnecting cannot keep the conversation.
    const bool outsiderHolds = active_ && answering_ && !active_->isPaired() && !(pairing_ && pairing_->asked);
    // With two callers that are both unpaired, outsiderHolds is true but isPaired is false for the
    // second, so the second is turned away. A paired caller gets through as long as the first
    // one's code has not been put to the user.
    if (active_ && !(outsiderHolds && isPaired(connection))) {
        // Ended after the answer, so that peers left connected take none of the server's places.
        sendError(dataConnection, QStringLiteral("ServerUnavailable"));
        dataConnection->terminate();
        return;
    }
    std::shared_ptr<QBDataConnection> accepted;
    // The callback brings a plain pointer, while active_ needs shared ownership, which comes from
    // the server's list. The static cast relies on the dynamic_cast above.
    if (client_ && client_->server())
        for (const std::shared_ptr<QBTCPConnection>& listed : client_->server()->connections())
            if (listed.get() == connection)
                accepted = std::static_pointer_cast<QBDataConnection>(listed);
    if (!accepted)
        return;
    if (active_)
        std::exchange(active_, nullptr)->terminate(); // nothing of it is on screen
    // makeActive cancels pending deferred calls, so the pairing deadline below has to be set after
    // it.
    makeActive(accepted, true);
    // The address serves as the peer's name until its login brings a better one.
    accepted->setContext(accepted->remoteAddress());
    if (isPaired(connection)) {
        markPaired();
        showProgress(QStringLiteral("Synchronizing"));
    } else {
        // Nothing on screen yet: an outsider that never pairs is never shown.
        expectPairingWithin(options_.pairingRequestTimeoutMs);
    }
}

void QBTCPClientController::connectionDidClose(QBTCPConnection* connection)
{
    if (!isActive(connection))
        return;
    // These three values depend on active_ and pairing_ and are read before both are cleared.
    const bool terminated = static_cast<QBDataConnection*>(connection)->wasTerminated();
    const bool neverPaired = answering_ && !active_->isPaired();
    const bool asked = pairing_ && pairing_->asked;
    // Keeps the connection alive until this method returns, since the call comes from that
    // connection.
    std::shared_ptr<QBDataConnection> ended = std::exchange(active_, nullptr);
    QBDeferredCalls::cancelPreviousPerformRequests(this);
    pairing_.reset();
    // An unpaired caller leaves without a message, and only a shown code is taken off the screen.
    // A terminated connection just removes the panel; any other close is reported as a lost
    // connection.
    if (neverPaired) {
        if (asked)
            presenter_->dismissAlert();
    } else if (terminated) {
        presenter_->dismissAlert();
    } else {
        presenter_->showError(text(QStringLiteral("ConnectionClosed")));
    }
}

void QBTCPClientController::connectionDidReachProgress(QBTCPConnection* connection, float progress)
{
    if (isActive(connection))
        presenter_->setProgress(progress);
}

void QBTCPClientController::connectionDidReceiveMessage(QBDataConnection* connection, const QVariantMap& message,
                                                        const QMap<QString, QString>& files)
{
    if (!isActive(connection) || ending_)
        return;
    // The same action means different things by role: "synchronize" asks an answerer for its
    // document, but brings that document to an initiator.
    if (answering_)
        handleAsAnswerer(message, files);
    else
        handleAsInitiator(message, files);
}

// Pairing

bool QBTCPClientController::isPaired(const QBTCPConnection* connection) const
{
    return QBTCPServer::isAuthorized(connection, defaults_);
}

// The messages of a pairing in order: pair with the initiator's commitment, pair with the
// answerer's nonce, pairReveal with the initiator's nonce, then paired from each side when its
// user agrees.
void QBTCPClientController::startPairing()
{
    pairing_ = Pairing{};
    pairing_->ownNonce = QBPeerPairing::makeNonce();
    active_->sendMessage({{ActionKey, PairAction},
                          {QStringLiteral("commitment"),
                           QString::fromLatin1(QBPeerPairing::commitment(pairing_->ownNonce).toHex())}});
    expectPairingWithin(PairingTimeoutMs);
}

// There is one deadline at a time: a new one replaces the former, whether shorter or longer.
void QBTCPClientController::expectPairingWithin(int milliseconds)
{
    QBDeferredCalls::cancelPreviousPerformRequests(this);
    QBDeferredCalls::performAfterDelay(this, [this] { pairingTimedOut(); }, milliseconds);
}

void QBTCPClientController::pairingTimedOut()
{
    // Also reached when one user has agreed and the other has not: a single agreement does not
    // stop the deadline.
    if (active_ && pairing_ && !(pairing_->confirmedHere && pairing_->confirmedThere)) {
        qCWarning(lcQBNetwork) << "Peer pairing timed out";
        if (pairing_->asked)
            presenter_->dismissAlert();
        endConversation();
    } else if (active_ && answering_ && !isPaired(active_.get())) {
        // Here no pairing is under way: the caller never began one, or it was refused and has not
        // hung up.
        qCInfo(lcQBNetwork) << "Ending a conversation with a peer that did not pair";
        endConversation();
    }
}

// Sets the mark on this connection, which connectionDidOpen and connectionDidClose read through
// active_->isPaired(). isPaired(connection) asks the stored authorizations instead.
void QBTCPClientController::markPaired()
{
    active_->setPaired(true);
}

void QBTCPClientController::confirmPairing(const QString& initiatorFingerprint, const QString& answererFingerprint)
{
    // Sorts the nonces by role, as the fingerprints already are, so that both sides compute the
    // code from the same sequence.
    const QByteArray initiatorNonce = answering_ ? pairing_->peerNonce : pairing_->ownNonce;
    const QByteArray answererNonce = answering_ ? pairing_->ownNonce : pairing_->peerNonce;
    const QString code = QBPeerPairing::code(initiatorFingerprint, answererFingerprint, initiatorNonce, answererNonce);
    // From now on the user sees this conversation: a paired caller no longer displaces it, and its
    // end has to remove the alert.
    pairing_->asked = true;
    // The presenter may answer after the controller or the conversation is gone.
    std::weak_ptr<bool> alive = alive_;
    presenter_->confirmPairing(active_->context().toString(), code, [this, alive](bool agreed) {
        if (!alive.lock())
            return;
        ifStillActive([this, agreed] {
            if (!pairing_)
                return;
            // An answerer reports the refusal and leaves hanging up to the peer; an initiator
            // simply closes.
            if (!agreed) {
                if (answering_) {
                    sendError(active_.get(), QStringLiteral("ConnectionRefused"));
                    // The refused peer hangs up; one that stays is ended.
                    expectPairingWithin(options_.pairingRequestTimeoutMs);
                } else {
                    endConversation();
                }
                pairing_.reset();
                return;
            }
            // The two agreements may come in either order; finishPairingIfAgreed acts on whichever
            // is second.
            pairing_->confirmedHere = true;
            active_->sendMessage({{ActionKey, PairedAction}});
            finishPairingIfAgreed();
        })();
    });
}

void QBTCPClientController::handlePairingAsInitiator(const QVariantMap& message)
{
    const QString action = message.value(ActionKey).toString();
    // One nonce is accepted. A second one, sent after this side has revealed its own, could be
    // picked to steer the code; it falls through to the last branch and ends the conversation.
    if (action == PairAction && pairing_->peerNonce.isEmpty()) {
        pairing_->peerNonce = hexValue(message, QStringLiteral("nonce"));
        if (pairing_->peerNonce.size() != QBPeerPairing::NonceLength) {
            endConversation();
            return;
        }
        // The own nonce goes out only now that the peer's is fixed.
        active_->sendMessage({{ActionKey, PairRevealAction},
                              {QStringLiteral("nonce"), QString::fromLatin1(pairing_->ownNonce.toHex())}});
        // This side is the initiator, so its own fingerprint goes first; the answerer passes the
        // same two in the same order.
        confirmPairing(identity_->fingerprint(), active_->peerFingerprint());
    } else if (action == PairedAction) {
        pairing_->confirmedThere = true;
        finishPairingIfAgreed();
    } else {
        endConversation();
    }
}

// Returns false for a message that does not fit the current step, and handleAsAnswerer then
// refuses it. True means the message was dealt with, even if by an error.
bool QBTCPClientController::handlePairingAsAnswerer(const QVariantMap& message)
{
    const QString action = message.value(ActionKey).toString();
    // A second pair message during a pairing matches no branch, so the first commitment cannot be
    // exchanged for another.
    if (action == PairAction && !pairing_) {
        pairing_ = Pairing{};
        pairing_->peerCommitment = hexValue(message, QStringLiteral("commitment"));
        pairing_->ownNonce = QBPeerPairing::makeNonce();
        active_->sendMessage({{ActionKey, PairAction},
                              {QStringLiteral("nonce"), QString::fromLatin1(pairing_->ownNonce.toHex())}});
        return true;
    }
    if (action == PairRevealAction && pairing_ && pairing_->peerNonce.isEmpty()) {
        pairing_->peerNonce = hexValue(message, QStringLiteral("nonce"));
        // A nonce of the wrong length, say 31 bytes, fails here as well as one with another hash.
        if (!QBPeerPairing::isCommitmentOf(pairing_->peerCommitment, pairing_->peerNonce)) {
            qCWarning(lcQBNetwork) << "Peer pairing refused: the revealed nonce does not match its commitment";
            pairing_.reset();
            sendError(active_.get(), QStringLiteral("ConnectionRefused"));
            return true;
        }
        // The users now compare codes: they get the longer time, and this side's user
        // sees the conversation from here on.
        expectPairingWithin(PairingTimeoutMs);
        showProgress(QStringLiteral("Synchronizing"));
        confirmPairing(active_->peerFingerprint(), identity_->fingerprint());
        return true;
    }
    // An agreement counts only after the reveal, since before it there is no code the peer's user
    // could have compared.
    if (action == PairedAction && pairing_ && !pairing_->peerNonce.isEmpty()) {
        pairing_->confirmedThere = true;
        finishPairingIfAgreed();
        return true;
    }
    return false;
}

// Each side keeps the other's fingerprint only once both users agreed.
void QBTCPClientController::finishPairingIfAgreed()
{
    // Called after either agreement; the first call returns here.
    if (!pairing_ || !pairing_->confirmedHere || !pairing_->confirmedThere)
        return;
    QBTCPServer::authorize(active_->peerFingerprint(), defaults_);
    markPaired();
    pairing_.reset();
    // The answerer waits for the login. Its deadline may still fire, but finds no pairing and an
    // authorized peer, and does nothing.
    if (!answering_)
        sendLogin();
}

// Initiating side

void QBTCPClientController::sendLogin()
{
    // The pairing deadline must not end a conversation that has moved on to the login.
    QBDeferredCalls::cancelPreviousPerformRequests(this);
    loggedIn_ = true;
    QVariantMap login{{ActionKey, QStringLiteral("login")}};
    // The own server name is sent along so that the answerer can show it in place of an address.
    if (client_ && client_->server() && !client_->server()->name().isEmpty())
        login.insert(QStringLiteral("context"), client_->server()->name());
    active_->sendMessage(login);
}

void QBTCPClientController::handleAsInitiator(const QVariantMap& message, const QMap<QString, QString>& files)
{
    // An error, such as a refusal by the peer's user, drops the pairing and goes on to the error
    // branch at the end. Everything else belongs to the pairing steps.
    if (pairing_) {
        if (message.contains(ErrorKey))
            pairing_.reset();
        else {
            handlePairingAsInitiator(message);
            return;
        }
    }
    // Before the login has been sent, an error is the only message that makes sense outside a
    // pairing.
    if (!loggedIn_ && !message.contains(ErrorKey)) {
        endConversation();
        return;
    }
    const QString action = message.value(ActionKey).toString();
    if (action == QStringLiteral("login")) {
        // Equal root IDs mean two copies of one document, and only those can be merged.
        const bool sameDocument = message.value(QStringLiteral("libraryID")).toString() == document_->rootObjectID();
        presenter_->chooseMode(active_->context().toString(), sameDocument,
                               [this, sameDocument, guard = std::weak_ptr<QBDataConnection>(active_),
                                alive = std::weak_ptr<bool>(alive_)](std::optional<Mode> mode) {
                                   // The guard is tested by itself because an expired one would
                                   // equal an empty active_.
                                   if (alive.lock() && guard.lock() && guard.lock() == active_)
                                       modeChosen(mode, sameDocument);
                               });
    } else if (action == QStringLiteral("synchronize")) {
        // A message without a file gives an empty path, which is reported as an error there.
        synchronizeWithReceivedArchive(files.value(FileKey));
    } else if (action == QStringLiteral("get")) {
        const QString archive = files.value(FileKey);
        std::weak_ptr<bool> alive = alive_;
        std::weak_ptr<QBDataConnection> guard = active_;
        document_->unzipAndRestore(archive, [this, alive, guard](const QString& error) {
            if (!alive.lock() || !guard.lock() || guard.lock() != active_)
                return;
            if (!error.isEmpty())
                presenter_->showError(error);
            // Getting is complete after the restore, so the conversation ends on success and on
            // failure alike.
            endConversation();
        });
    } else {
        const QString code = message.value(ErrorKey).toString();
        // Only listed codes serve as text keys: "SaveError" shows its own text, while an unknown
        // or missing code shows that of "ServerError". The peer therefore cannot pick an arbitrary
        // text.
        const QString key = code.isEmpty() || !QStringList{"ServerUnavailable", "ConnectionRefused", "SaveError",
                                                           "RestoreError", "ServerError"}.contains(code)
            ? QStringLiteral("ServerError")
            : code;
        presenter_->showError(formatted(key, message.value(ReasonKey).toString()));
        endConversation();
    }
}

void QBTCPClientController::modeChosen(std::optional<Mode> mode, bool synchronizeEnabled)
{
    if (!mode) {
        endConversation();
        return;
    }
    switch (*mode) {
    case Mode::Synchronize:
        // Checked again here, since the choice may come back as Synchronize for two different
        // documents.
        if (!synchronizeEnabled) {
            presenter_->beep();
            endConversation();
            return;
        }
        showProgress(QStringLiteral("GettingDocument"));
        active_->sendMessage({{ActionKey, QStringLiteral("synchronize")}});
        return;
    case Mode::Send:
        // Nothing was fetched from the peer before, so its change count is unset and it restores
        // without comparing counts.
        sendDocument();
        return;
    case Mode::Get:
        // Restoring keeps the current file as a version first, and a document never saved has no
        // such file.
        if (!document_->hasFile()) {
            presenter_->showError(text(QStringLiteral("DocumentNeverSaved")));
            endConversation();
            return;
        }
        showProgress(QStringLiteral("GettingDocument"));
        active_->sendMessage({{ActionKey, QStringLiteral("get")}});
        return;
    }
}

void QBTCPClientController::sendDocument()
{
    document_->saveAndZip([this, guard = std::weak_ptr<QBDataConnection>(active_),
                           alive = std::weak_ptr<bool>(alive_)](const QString& archive, const QString& error) {
        // The archive belongs to the receiver of this callback, so it is deleted even when there
        // is no one left to send it to.
        if (!alive.lock() || !guard.lock() || guard.lock() != active_) {
            if (!archive.isEmpty())
                QFile::remove(archive);
            return;
        }
        if (!error.isEmpty()) {
            presenter_->showError(error);
            endConversation();
            return;
        }
        // After this the initiator waits: the answerer closes the connection once it has restored
        // the document, or sends a RestoreError.
        showProgress(QStringLiteral("SendingDocument"));
        // The temporary archive has to last until the transfer is over, and is then deleted
        // whatever the result. The callback captures only the path, so it also works after the
        // controller is gone.
        active_->sendMessage({{ActionKey, QStringLiteral("send")}}, {{FileKey, archive}},
                             [archive](bool) { QFile::remove(archive); });
    });
}

void QBTCPClientController::synchronizeWithReceivedArchive(const QString& received)
{
    // The received file goes with the delivery call: keep it under a name of its own.
    const QString moved = QBFileManager::validPathForCreatingNewFileAtPath(
        QDir::temp().filePath(QStringLiteral("Peer document.zip")));
    if (received.isEmpty() || !QFile::rename(received, moved)) {
        presenter_->showError(text(QStringLiteral("ErrorZippingDocument")));
        endConversation();
        return;
    }
    // The progress panel makes way for the sheet that the document shows next.
    presenter_->dismissAlert();
    std::weak_ptr<bool> alive = alive_;
    std::weak_ptr<QBDataConnection> guard = active_;
    document_->synchronizeWithArchive(moved, [this, moved, alive, guard](bool cancelled, const QString& error) {
        // The moved file is this method's own, so it is deleted before the checks that may return
        // early.
        QFile::remove(moved);
        if (!alive.lock() || !guard.lock() || guard.lock() != active_)
            return;
        if (cancelled) {
            endConversation();
        } else if (!error.isEmpty()) {
            presenter_->showError(error);
            endConversation();
        } else {
            // The merged document goes back, so that the peer can restore the same contents. After
            // a cancel or an error nothing is sent and the peer's document stays as it was.
            sendDocument();
        }
    });
}

// Answering side

void QBTCPClientController::handleAsAnswerer(const QVariantMap& message, const QMap<QString, QString>& files)
{
    // The authorization is looked up for each message; a peer without one reaches nothing but the
    // pairing steps.
    if (!isPaired(active_.get())) {
        if (!handlePairingAsAnswerer(message))
            sendError(active_.get(), QStringLiteral("ConnectionRefused"));
        return;
    }
    // A deadline left from the pairing must not interrupt a save or a transfer.
    QBDeferredCalls::cancelPreviousPerformRequests(this);
    const QString action = message.value(ActionKey).toString();
    if (action == QStringLiteral("login")) {
        // The name comes from the peer and is shown on screen, so it is cut to 128 characters. An
        // empty one leaves the address in place.
        const QString context = message.value(QStringLiteral("context")).toString().left(128);
        if (!context.isEmpty())
            active_->setContext(context);
        showProgress(QStringLiteral("Synchronizing"));
        // The root ID lets the initiator decide whether merging can be offered.
        active_->sendMessage({{ActionKey, QStringLiteral("login")}, {QStringLiteral("libraryID"), document_->rootObjectID()}});
    } else if (action == QStringLiteral("synchronize") || action == QStringLiteral("get")) {
        sendDocumentReply(action);
    } else if (action == QStringLiteral("send")) {
        active_->detachFromServer();
        restoreFromReceivedArchive(files.value(FileKey));
    } else {
        sendError(active_.get(), QStringLiteral("ServerError"));
    }
}

void QBTCPClientController::sendDocumentReply(const QString& action)
{
    document_->saveAndZip([this, action, guard = std::weak_ptr<QBDataConnection>(active_),
                           alive = std::weak_ptr<bool>(alive_)](const QString& archive, const QString& error) {
        if (!alive.lock() || !guard.lock() || guard.lock() != active_) {
            if (!archive.isEmpty())
                QFile::remove(archive);
            return;
        }
        if (!error.isEmpty()) {
            // The failure is told to the peer and not shown here; the initiator ends the
            // conversation when it reads it.
            sendError(active_.get(), QStringLiteral("SaveError"), error);
            return;
        }
        // Noted once the archive is saved. At 12 now, a later edit makes it 13, and
        // restoreFromReceivedArchive then refuses the merged document. A "get" expects nothing
        // back and notes nothing.
        if (action == QStringLiteral("synchronize"))
            zippedChangeCount_ = document_->changeCount();
        active_->sendMessage({{ActionKey, action}}, {{FileKey, archive}}, [archive](bool) { QFile::remove(archive); });
    });
}

void QBTCPClientController::restoreFromReceivedArchive(const QString& archive)
{
    // The initiator merged what this copy sent; edits made here since would be lost.
    if (zippedChangeCount_ && document_->changeCount() != *zippedChangeCount_) {
        // This document stays untouched, and the initiator shows the reason.
        sendError(active_.get(), QStringLiteral("RestoreError"), text(QStringLiteral("DocumentChangedDuringSynchronization")));
        return;
    }
    if (archive.isEmpty()) {
        sendError(active_.get(), QStringLiteral("RestoreError"), text(QStringLiteral("ErrorUnzippingDocument")));
        return;
    }
    std::weak_ptr<bool> alive = alive_;
    std::weak_ptr<QBDataConnection> guard = active_;
    document_->unzipAndRestore(archive, [this, alive, guard](const QString& error) {
        // The connection need not be active_ any more: its peer still waits for the close or an
        // error.
        std::shared_ptr<QBDataConnection> connection = guard.lock();
        if (!alive.lock() || !connection)
            return;
        // Closing is the sign of success; no separate message confirms the restore.
        if (error.isEmpty())
            connection->terminate();
        else
            sendError(connection.get(), QStringLiteral("RestoreError"), error);
    });
}
