/*
 * Checks that a device's identity stays the same across loads and is split between two stores, and
 * that a pairing code depends on both keys and both nonces. The first test uses the real keychain
 * and is skipped where the identity cannot be made.
 */
#include "sync/peer/QBPeerIdentity.h"
#include "sync/peer/QBPeerPairing.h"

#include "platform/QBKeychainManager.h"
#include "platform/QBUserDefaults.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

TEST(QBPeerIdentityTest, IdentityIsMadeOnceWithItsKeyInTheKeychainOnly)
{
    QTemporaryDir folder;
    QBUserDefaults defaults(folder.filePath(QStringLiteral("d.ini")));
    QBError error;
    const auto first = QBPeerIdentity::loadOrCreate(&defaults, &error);
    if (!first)
        GTEST_SKIP() << "no secret service: " << error.message().toStdString();
    // This load has to join the certificate from the settings with the key from the keychain; an
    // equal fingerprint and an equal key show that nothing was made anew.
    const auto second = QBPeerIdentity::loadOrCreate(&defaults);
    ASSERT_TRUE(second);
    EXPECT_EQ(second->fingerprint(), first->fingerprint());
    EXPECT_EQ(second->privateKey().toPem(), first->privateKey().toPem());
    const QString stored = defaults.stringForKey(QBPeerIdentity::CertificateDefaultsKey);
    EXPECT_TRUE(stored.contains(QStringLiteral("BEGIN CERTIFICATE")));
    EXPECT_FALSE(stored.contains(QStringLiteral("PRIVATE KEY")));
    EXPECT_EQ(first->privateKey().algorithm(), QSsl::Ec);
    // The temporary folder takes the settings file with it, but the keychain entry would outlive
    // the process.
    QBKeychainManager::deletePassword(QBPeerIdentity::KeychainService, QBPeerIdentity::KeychainAccount);
}

TEST(QBPeerPairingTest, CodeIsSixDigitsSharedByBothSidesAndBoundToKeysAndNonces)
{
    const QByteArray initiatorNonce = QBPeerPairing::makeNonce();
    const QByteArray answererNonce = QBPeerPairing::makeNonce();
    EXPECT_EQ(initiatorNonce.size(), QBPeerPairing::NonceLength);
    EXPECT_NE(initiatorNonce, answererNonce);
    const QString code = QBPeerPairing::code(QStringLiteral("aa"), QStringLiteral("bb"), initiatorNonce, answererNonce);
    EXPECT_EQ(code.size(), 6);
    EXPECT_EQ(code, QBPeerPairing::code(QStringLiteral("aa"), QStringLiteral("bb"), initiatorNonce, answererNonce));
    // A device in the middle holds another key: the codes differ (in all but one case in a million).
    EXPECT_NE(code, QBPeerPairing::code(QStringLiteral("aa"), QStringLiteral("cc"), initiatorNonce, answererNonce));
    // The order of the nonces counts: both sides must pass the initiator's first, whichever side
    // they are.
    EXPECT_NE(code, QBPeerPairing::code(QStringLiteral("aa"), QStringLiteral("bb"), answererNonce, initiatorNonce));

    const QByteArray commitment = QBPeerPairing::commitment(initiatorNonce);
    EXPECT_TRUE(QBPeerPairing::isCommitmentOf(commitment, initiatorNonce));
    EXPECT_FALSE(QBPeerPairing::isCommitmentOf(commitment, answererNonce));
    // A nonce that never arrived must fail the check just like a wrong one.
    EXPECT_FALSE(QBPeerPairing::isCommitmentOf(commitment, QByteArray()));
}
