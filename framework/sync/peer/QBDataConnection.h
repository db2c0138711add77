#pragma once

#include "sync/peer/QBTCPConnection.h"

#include <QMap>
#include <QString>
#include <QVariantMap>

class QBDataConnection;

// Received messages; the files exist only during the call.
class QBDataConnectionDelegate {
public:
    virtual ~QBDataConnectionDelegate() = default;
    virtual void connectionDidReceiveMessage(QBDataConnection* connection, const QVariantMap& message,
                                             const QMap<QString, QString>& files)
    {
        (void)connection;
        (void)message;
        (void)files;
    }
};

// Messages between two copies of the program: one frame per message, a 20-byte
// header (marker, archive length N, total length T, big-endian), the envelope as a
// keyed archive (gzip when the marker ends in 2) and the files' raw bytes in name
// order; the 4 bytes 83 00 00 00 end the conversation.
//
// What a peer sends is bounded: the archive block, the files of a frame, the
// envelope's values; a frame that breaks a bound ends the connection. Received
// files are named by their index inside a fresh working folder. Until the owner
// says the peer is paired, a frame that carries files is refused before any of
// its bytes reach the disk: pairing messages carry none.
class QBDataConnection : public QBTCPConnection {
public:
    static constexpr quint64 MaximumArchiveLength = 1024 * 1024;
    static constexpr int MaximumFileCount = 16;
    static constexpr qsizetype MaximumEnvelopeLength = 4 * 1024 * 1024;

    // This side's identity in the envelope; the fingerprint of its certificate when
    // it has one. Set before the first send.
    static void setLocalAuthorizationID(const QString& identifier);

    bool wasTerminated() const { return wasTerminated_.load(); }
    bool usesCompression() const { return usesCompression_.load(); }
    void setUsesCompression(bool compress) { usesCompression_.store(compress); }
    QString application() const;
    QString version() const;
    // Whether the owner knows the peer (set from any thread; read on the connection's).
    bool isPaired() const { return paired_.load(); }
    void setPaired(bool paired) { paired_.store(paired); }

    // Sends the payload with the files (name → local path) on the connection's
    // thread; the handler runs on the main thread with the outcome. Nothing happens
    // (and the handler never runs) without a payload or on an invalid connection.
    void sendMessage(const QVariantMap& message, const QMap<QString, QString>& files = {},
                     std::function<void(bool)> completionHandler = {});
    // Ends the conversation with a terminate frame after the work asked before.
    void terminate();

    // The frame's archive block: the envelope archived (gzip when asked).
    static QByteArray encodeEnvelope(const QVariantMap& envelope, bool compress);
    // The envelope of an archive block, or nothing when it breaks the format or
    // holds anything but dictionaries, arrays, texts and integers.
    static std::optional<QVariantMap> decodeEnvelope(const QByteArray& block, bool compressed);

protected:
    const char* className() const override { return "QBDataConnection"; }
    void receiveData() override;

private:
    bool sendOnThread(const QVariantMap& message, const QMap<QString, QString>& files);
    void receiveFrame();
    bool readFiles(const QVariantList& entries, quint64 filesLength, const QString& folder,
                   QMap<QString, QString>& received);

    std::atomic<bool> wasTerminated_{false};
    std::atomic<bool> usesCompression_{false};
    std::atomic<bool> paired_{false};
    mutable std::mutex propertiesMutex_;
    QString application_, version_;
};
