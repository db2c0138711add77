#pragma once

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

class QBRuntimeObject;
class QObject;

// Merges bursts of identical calls to one target into one call at the next
// turn of the thread's event loop. A call is named by its operation and its
// text arguments (the key); the first call recorded under a key is the one
// that runs, later ones with that key change nothing until it has run:
//   QBBufferedCaller::forTarget(this).send("makeUpdates", [this] { makeUpdates(); });
//   QBBufferedCaller::forTarget(this).send("notifyObservers:", {keyPath}, [this, keyPath] { notifyObservers(keyPath); });
// Pending calls run in the order they were first recorded, across every
// caller of the thread. A target that is destroyed loses its pending calls.
// One caller per target and thread; everything here is per thread.
class QBBufferedCaller : public std::enable_shared_from_this<QBBufferedCaller> {
public:
    ~QBBufferedCaller();
    QBBufferedCaller(const QBBufferedCaller&) = delete;
    QBBufferedCaller& operator=(const QBBufferedCaller&) = delete;

    static QBBufferedCaller& forTarget(QBRuntimeObject* target);
    static QBBufferedCaller& forTarget(QObject* target);

    // The call key: the operation followed by the text arguments, joined with nothing.
    static QString callKey(const QString& operation, const QStringList& textArguments = {});

    void send(const QString& operation, const QStringList& textArguments, std::function<void()> call);
    void send(const QString& operation, std::function<void()> call) { send(operation, {}, std::move(call)); }

    // The next send() removes the pending call with its key instead of recording one.
    QBBufferedCaller& prepareToCancel()
    {
        cancelling_ = true;
        return *this;
    }
    bool isCancelling() const { return cancelling_; }
    void setCancelling(bool cancelling) { cancelling_ = cancelling; }

    // While disabled, sends are dropped (not deferred).
    void disableRegistration() { ++disableRegistrationCount_; }
    void enableRegistration() { --disableRegistrationCount_; }
    bool shouldRegister() const { return disableRegistrationCount_ == 0; }
    int disableRegistrationCount() const { return disableRegistrationCount_; }
    void setDisableRegistrationCount(int count) { disableRegistrationCount_ = count; }

    // The keys of the pending calls, in the order they were recorded.
    QStringList pendingKeys() const;
    bool hasTarget() const;

    // Drops every pending call of the target's caller on this thread and forgets the caller.
    static void clearInvocationsForTarget(const void* target);

    // The thread's callers and the order number the next recorded call gets.
    static qsizetype callerCount();
    static quint64 nextOrder();

    struct Target;

private:
    struct Pending {
        std::function<void()> call;
        quint64 order;
    };

    explicit QBBufferedCaller(std::unique_ptr<Target> target);
    static QBBufferedCaller& forKey(const void* key, const std::function<std::unique_ptr<Target>()>& makeTarget);
    void invoke(const QString& key, quint64 order);

    std::unique_ptr<Target> target_;
    QHash<QString, Pending> invocations_;
    bool cancelling_ = false;
    int disableRegistrationCount_ = 0;
};
