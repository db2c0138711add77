#pragma once

#include <QByteArray>
#include <QString>

// The short code two users compare when they pair their devices. The initiator
// commits to its nonce (sends its hash) before it sees the answerer's nonce, then
// reveals it, so neither side can steer the code by choosing its key or nonce. The
// code covers both certificates' fingerprints, so a device in the middle, holding
// other keys, makes the two screens show different codes.
namespace QBPeerPairing {
constexpr int NonceLength = 32;
QByteArray makeNonce();
QByteArray commitment(const QByteArray& nonce);
bool isCommitmentOf(const QByteArray& commitment, const QByteArray& nonce);
// Six digits, the same on both sides.
QString code(const QString& initiatorFingerprint, const QString& answererFingerprint,
             const QByteArray& initiatorNonce, const QByteArray& answererNonce);
} // namespace QBPeerPairing
