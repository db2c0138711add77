#pragma once

#include "platform/QBError.h"

#include <QSslCertificate>
#include <QSslKey>
#include <QString>

#include <memory>

class QBUserDefaults;

// This installation's identity towards peers: a P-256 key pair and a self-signed
// certificate made once. The private key lives in the keychain only; the
// certificate (public) in the user defaults. A peer is known by the SHA-256
// fingerprint of its certificate, never by what it announces.
class QBPeerIdentity {
public:
    // The keychain item of the private key.
    static inline const QString KeychainService = QStringLiteral("Zelvano peer identity");
    static inline const QString KeychainAccount = QStringLiteral("privateKey");
    static inline const QString CertificateDefaultsKey = QStringLiteral("QBPeerIdentityCertificate");

    // A fresh identity kept nowhere (tests, and the first step of loadOrCreate).
    static std::shared_ptr<QBPeerIdentity> create(const QString& commonName, QBError* error = nullptr);
    // The stored identity, or a new one stored first; nothing when the keychain
    // cannot keep the key (then no peer connection is possible).
    static std::shared_ptr<QBPeerIdentity> loadOrCreate(QBUserDefaults* defaults, QBError* error = nullptr);

    const QSslCertificate& certificate() const { return certificate_; }
    const QSslKey& privateKey() const { return privateKey_; }
    QString fingerprint() const { return fingerprintOf(certificate_); }

    static QString fingerprintOf(const QSslCertificate& certificate);

private:
    QSslCertificate certificate_;
    QSslKey privateKey_;
};
