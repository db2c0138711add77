#pragma once

#include <QByteArray>
#include <QHash>
#include <QObject>
#include <QStringList>

class QLocalServer;
class QLocalSocket;

// Keeps the program to one running instance per user: the first start listens on a
// local socket only its user may open; a later start hands its files and URLs to it and
// quits. What arrives is bounded (64 KiB, 100 lines, 4 KiB a line) and each line must be
// a URL or an existing file's absolute path; the rest is dropped and logged.
//
// At start: when sendToRunningInstance() succeeds the program quits; otherwise it
// listen()s and connects argumentsReceived to QBAppDelegate::openArguments.
class QBSingleInstanceChannel : public QObject {
    Q_OBJECT
public:
    static constexpr qint64 maximumMessageSize = 64 * 1024;
    static constexpr int maximumLineCount = 100;
    static constexpr int maximumLineLength = 4096;

    // The server's name: the identifier and the user's id, so users never meet.
    explicit QBSingleInstanceChannel(const QString& name, QObject* parent = nullptr);
    ~QBSingleInstanceChannel() override;

    static QString defaultName();

    // Sends the arguments to a running instance; true when one took them.
    bool sendToRunningInstance(const QStringList& arguments, int timeoutMs = 1000);
    // Starts listening (removing a stale socket file); false when that failed.
    bool listen();
    bool isListening() const;

    // The lines that are a URL or an existing file's absolute path, in order.
    static QStringList acceptedArguments(const QByteArray& message);

signals:
    void argumentsReceived(const QStringList& arguments);

private:
    void acceptConnection();
    void readFrom(QLocalSocket* socket);

    QString name_;
    QLocalServer* server_ = nullptr;
    QHash<QLocalSocket*, QByteArray> buffers_;
};
