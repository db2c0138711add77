/*
 * Makes an elliptic curve key with a self-signed certificate through OpenSSL, carries both over to
 * Qt's SSL types as PEM text, and keeps them between runs. loadOrCreate looks for a stored
 * certificate first, and only if there is one asks the keychain for the key; otherwise, or if
 * either half cannot be read, it calls create and stores the result.
 */
#include "sync/peer/QBPeerIdentity.h"

#include "platform/QBKeychainManager.h"
#include "platform/QBUserDefaults.h"

#include <QCryptographicHash>

#include <optional>

#include <openssl/ec.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rand.h>
#include <openssl/x509.h>

namespace {

const QString ErrorDomain = QStringLiteral("QBPeerIdentityErrorDomain");

// The pointer from BIO_get_mem_data leads into the BIO's own buffer, so the bytes are copied
// before the BIO is freed.
QByteArray bioBytes(BIO* bio)
{
    char* data = nullptr;
    const long length = BIO_get_mem_data(bio, &data);
    return QByteArray(data, int(length));
}

struct OpenSSLPEM {
    QByteArray key, certificate;
};

std::optional<OpenSSLPEM> makeSelfSigned(const QString& commonName)
{
    std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> key(EVP_EC_gen("P-256"), EVP_PKEY_free);
    if (!key)
        return std::nullopt;
    std::unique_ptr<X509, decltype(&X509_free)> x509(X509_new(), X509_free);
    // X.509 versions count from zero: 2 stands for version 3.
    X509_set_version(x509.get(), 2);
    unsigned char serial[16];
    RAND_bytes(serial, sizeof serial);
    // With the top bit clear, the serial number needs no extra sign byte in ASN.1 and fits in 16
    // bytes; a first byte of 0xff becomes 0x7f.
    serial[0] &= 0x7f;
    BIGNUM* serialNumber = BN_bin2bn(serial, sizeof serial, nullptr);
    BN_to_ASN1_INTEGER(serialNumber, X509_get_serialNumber(x509.get()));
    BN_free(serialNumber);
    // Valid since yesterday, so a peer whose clock runs a few hours behind does not see a
    // certificate from the future.
    X509_gmtime_adj(X509_getm_notBefore(x509.get()), -24 * 3600);
    X509_gmtime_adj(X509_getm_notAfter(x509.get()), 20L * 365 * 24 * 3600);
    X509_set_pubkey(x509.get(), key.get());
    X509_NAME* name = X509_get_subject_name(x509.get());
    // X.509 limits a common name to 64 characters, so a longer one is cut before it is encoded.
    const QByteArray cn = commonName.left(60).toUtf8();
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_UTF8, reinterpret_cast<const unsigned char*>(cn.constData()),
                               int(cn.size()), -1, 0);
    // Issuer and subject are the same name, as in any self-signed certificate. Signing comes last
    // because the signature covers the fields set above.
    X509_set_issuer_name(x509.get(), name);
    if (X509_sign(x509.get(), key.get(), EVP_sha256()) == 0)
        return std::nullopt;

    OpenSSLPEM pem;
    std::unique_ptr<BIO, decltype(&BIO_free)> keyBio(BIO_new(BIO_s_mem()), BIO_free);
    PEM_write_bio_PrivateKey(keyBio.get(), key.get(), nullptr, nullptr, 0, nullptr, nullptr);
    pem.key = bioBytes(keyBio.get());
    std::unique_ptr<BIO, decltype(&BIO_free)> certBio(BIO_new(BIO_s_mem()), BIO_free);
    PEM_write_bio_X509(certBio.get(), x509.get());
    pem.certificate = bioBytes(certBio.get());
    return pem;
}

void setError(QBError* error, const QString& message)
{
    if (error)
        *error = QBError(ErrorDomain, 1, message);
}

} // namespace

std::shared_ptr<QBPeerIdentity> QBPeerIdentity::create(const QString& commonName, QBError* error)
{
    const std::optional<OpenSSLPEM> pem = makeSelfSigned(commonName);
    if (!pem) {
        setError(error, QStringLiteral("The peer identity could not be made"));
        return nullptr;
    }
    auto identity = std::make_shared<QBPeerIdentity>();
    identity->privateKey_ = QSslKey(pem->key, QSsl::Ec, QSsl::Pem);
    identity->certificate_ = QSslCertificate(pem->certificate, QSsl::Pem);
    // Qt reports PEM text it cannot read as a null object, not as an error.
    if (identity->privateKey_.isNull() || identity->certificate_.isNull()) {
        setError(error, QStringLiteral("The peer identity could not be read back"));
        return nullptr;
    }
    return identity;
}

std::shared_ptr<QBPeerIdentity> QBPeerIdentity::loadOrCreate(QBUserDefaults* defaults, QBError* error)
{
    const QByteArray storedCertificate = defaults->stringForKey(CertificateDefaultsKey).toLatin1();
    if (!storedCertificate.isEmpty()) {
        const QString key = QBKeychainManager::password(KeychainService, KeychainAccount, error);
        auto identity = std::make_shared<QBPeerIdentity>();
        identity->privateKey_ = QSslKey(key.toLatin1(), QSsl::Ec, QSsl::Pem);
        identity->certificate_ = QSslCertificate(storedCertificate, QSsl::Pem);
        // A new identity has another fingerprint, so after this fallback former peers have to pair
        // again.
        if (!identity->privateKey_.isNull() && !identity->certificate_.isNull())
            return identity;
    }
    std::shared_ptr<QBPeerIdentity> identity = create(QStringLiteral("Zelvano peer"), error);
    if (!identity)
        return nullptr;
    // The key is stored first: if the keychain refuses it, no new certificate is written without
    // its key.
    if (!QBKeychainManager::setPassword(QString::fromLatin1(identity->privateKey_.toPem()), KeychainService,
                                        KeychainAccount, error))
        return nullptr;
    defaults->setObject(QString::fromLatin1(identity->certificate_.toPem()), CertificateDefaultsKey);
    return identity;
}

QString QBPeerIdentity::fingerprintOf(const QSslCertificate& certificate)
{
    if (certificate.isNull())
        return {};
    // The hash covers the DER form and gives 64 lowercase hex digits.
    return QString::fromLatin1(QCryptographicHash::hash(certificate.toDer(), QCryptographicHash::Sha256).toHex());
}
