/*
 * Supplies the computations of a pairing: a random nonce, the hash that commits to it, the check
 * of a revealed nonce, and the code both users compare.
 */
#include "sync/peer/QBPeerPairing.h"

#include <QCryptographicHash>
#include <QRandomGenerator>
#include <QtEndian>

namespace QBPeerPairing {

QByteArray makeNonce()
{
    QByteArray nonce(NonceLength, Qt::Uninitialized);
    // The generator fills whole 32-bit words, here 8 for 32 bytes, so NonceLength has to stay a
    // multiple of 4.
    QRandomGenerator::system()->generate(reinterpret_cast<quint32*>(nonce.data()),
                                         reinterpret_cast<quint32*>(nonce.data() + NonceLength));
    return nonce;
}

QByteArray commitment(const QByteArray& nonce)
{
    return QCryptographicHash::hash(QByteArray("zelvano-pairing-commitment") + nonce, QCryptographicHash::Sha256);
}

bool isCommitmentOf(const QByteArray& value, const QByteArray& nonce)
{
    return nonce.size() == NonceLength && value == commitment(nonce);
}

QString code(const QString& initiatorFingerprint, const QString& answererFingerprint,
             const QByteArray& initiatorNonce, const QByteArray& answererNonce)
{
    QCryptographicHash hash(QCryptographicHash::Sha256);
    hash.addData(QByteArrayView("zelvano-pairing-code"));
    // The order is by role, not by own and peer; both sides must pass the same order to get the
    // same code.
    hash.addData(initiatorFingerprint.toLatin1());
    hash.addData(answererFingerprint.toLatin1());
    hash.addData(initiatorNonce);
    hash.addData(answererNonce);
    const QByteArray digest = hash.result();
    // Read as big-endian so that every machine gets the same number; a remainder of 42 is shown as
    // 000042.
    const quint64 value = qFromBigEndian<quint64>(digest.constData());
    return QStringLiteral("%1").arg(value % 1000000, 6, 10, QLatin1Char('0'));
}

} // namespace QBPeerPairing
