/*
 * Each request becomes one QtKeychain job, set up by makeJob(). The synchronous calls pass their
 * job to runAndWait() and read the outcome from captured locals; the asynchronous ones connect it
 * to the caller's context object and return at once. Storing and deleting share one path, in which
 * an empty password selects a delete job. A missing item is not an error when reading or deleting.
 * An empty service or account is answered before a job is created.
 */
#include "platform/QBKeychainManager.h"

#include "platform/QBLogging.h"

#include <qt6keychain/keychain.h>

#include <QEventLoop>
#include <QObject>
#include <QStringDecoder>

namespace {

// Turns a failed job into a QBError. The action is a bare verb ("read", "store", "delete") that is
// spliced into the sentence, so it has to fit after "to" and "could not".
QBError errorOf(const QKeychain::Job& job, const QString& action)
{
    int code = QBKeychainErrorFailed;
    QString text;
    switch (job.error()) {
    case QKeychain::NoBackendAvailable:
    case QKeychain::NotImplemented:
        code = QBKeychainErrorNoService;
        text = QStringLiteral("No secret service is available to %1 the password. Start the desktop's keyring "
                              "(for example GNOME Keyring or KWallet) and try again.")
                   .arg(action);
        break;
    case QKeychain::AccessDenied:
    case QKeychain::AccessDeniedByUser:
        code = QBKeychainErrorAccessDenied;
        text = QStringLiteral("The secret service refused to %1 the password.").arg(action);
        break;
    default:
        // Without a reachable service (no session bus, no keyring daemon) QtKeychain says only
        // "other error"; its own text tells the user what is missing.
        text = QStringLiteral("The secret service could not %1 the password: %2").arg(action, job.errorString());
        break;
    }
    // The service's own message never holds the secret; keep it for the details.
    return QBError(QBKeychainErrorDomain, code, text, {{QStringLiteral("reason"), job.errorString()}});
}

// The returned job belongs to itself: it is deleted after it has finished, so the caller must
// start it and must not use the pointer after that.
template <typename JobType>
JobType* makeJob(const QString& service, const QString& account)
{
    auto* job = new JobType(service);
    job->setAutoDelete(true);
    job->setInsecureFallback(false);
    job->setKey(account);
    return job;
}

// Runs the job to its end on a local event loop; the job deletes itself afterwards.
void runAndWait(QKeychain::Job* job, const std::function<void(QKeychain::Job*)>& onFinished)
{
    // The loop is also the connection's context. If exec() ends before the job does, destroying
    // the loop drops the connection, so the lambda cannot run later with references to dead
    // locals. User input is held back during the wait, but timers and other events still run.
    QEventLoop loop;
    bool done = false;
    QObject::connect(job, &QKeychain::Job::finished, &loop, [&](QKeychain::Job* finished) {
        // The result is stored before quit(), so it is complete when the waiting caller goes on.
        onFinished(finished);
        done = true;
        loop.quit();
    });
    job->start();
    // A job that fails at once may finish inside start(); quit() before exec() would be lost.
    if (!done)
        loop.exec(QEventLoop::ExcludeUserInputEvents);
}

QKeychain::Job* writeJob(const QString& password, const QString& service, const QString& account)
{
    if (password.isEmpty())
        return makeJob<QKeychain::DeletePasswordJob>(service, account);
    auto* job = makeJob<QKeychain::WritePasswordJob>(service, account);
    // Must stay the counterpart of decodedPassword(), which reads these bytes as UTF-8.
    job->setBinaryData(password.toUtf8());
    return job;
}

// Deleting an item that does not exist is not a failure.
bool writeSucceeded(const QKeychain::Job& job, bool deleting)
{
    return job.error() == QKeychain::NoError || (deleting && job.error() == QKeychain::EntryNotFound);
}

// A secret that cannot be decoded comes back as a null text, like a missing item; only the log
// tells them apart.
QString decodedPassword(const QByteArray& bytes)
{
    QStringDecoder decoder(QStringConverter::Utf8);
    // decode() converts only when its result is assigned to the QString, so hasError() has to be
    // asked after this line.
    const QString text = decoder.decode(bytes);
    if (decoder.hasError()) {
        qCWarning(lcQBPlatform) << "keychain: the stored secret is not UTF-8 text";
        return {};
    }
    // Null means "no item" to callers, so an item stored with no bytes is returned as an empty but
    // non-null text.
    return text.isNull() ? QStringLiteral("") : text;
}

} // namespace

QString QBKeychainManager::password(const QString& service, const QString& account, QBError* error)
{
    if (service.isEmpty() || account.isEmpty())
        return {};
    QString result;
    auto* job = makeJob<QKeychain::ReadPasswordJob>(service, account);
    // The caller's error is written only on a real failure; on success or for a missing item it
    // keeps its earlier value.
    runAndWait(job, [&](QKeychain::Job* finished) {
        if (finished->error() == QKeychain::NoError)
            result = decodedPassword(static_cast<QKeychain::ReadPasswordJob*>(finished)->binaryData());
        else if (finished->error() != QKeychain::EntryNotFound && error)
            *error = errorOf(*finished, QStringLiteral("read"));
    });
    return result;
}

bool QBKeychainManager::setPassword(const QString& password, const QString& service, const QString& account,
                                    QBError* error)
{
    if (service.isEmpty() || account.isEmpty())
        return true;
    // Must be the same test as in writeJob(), since it decides whether a missing item counts as
    // success.
    const bool deleting = password.isEmpty();
    bool ok = false;
    runAndWait(writeJob(password, service, account), [&](QKeychain::Job* finished) {
        ok = writeSucceeded(*finished, deleting);
        if (!ok && error)
            *error = errorOf(*finished, deleting ? QStringLiteral("delete") : QStringLiteral("store"));
    });
    return ok;
}

bool QBKeychainManager::deletePassword(const QString& service, const QString& account, QBError* error)
{
    return setPassword(QString(), service, account, error);
}

void QBKeychainManager::readPassword(const QString& service, const QString& account, QObject* context,
                                     PasswordCompletion completion)
{
    if (service.isEmpty() || account.isEmpty()) {
        // Queued, so that the completion never runs inside this call, even when there is nothing
        // to read.
        QMetaObject::invokeMethod(context, [completion] { completion(QString(), QBError()); }, Qt::QueuedConnection);
        return;
    }
    auto* job = makeJob<QKeychain::ReadPasswordJob>(service, account);
    // With context as the receiver, destroying it only cuts off the completion; the job still runs
    // to its end and deletes itself.
    QObject::connect(job, &QKeychain::Job::finished, context, [completion](QKeychain::Job* finished) {
        if (finished->error() == QKeychain::NoError)
            completion(decodedPassword(static_cast<QKeychain::ReadPasswordJob*>(finished)->binaryData()), QBError());
        else if (finished->error() == QKeychain::EntryNotFound)
            completion(QString(), QBError());
        else
            completion(QString(), errorOf(*finished, QStringLiteral("read")));
    });
    job->start();
}

void QBKeychainManager::writePassword(const QString& password, const QString& service, const QString& account,
                                      QObject* context, Completion completion)
{
    if (service.isEmpty() || account.isEmpty()) {
        QMetaObject::invokeMethod(context, [completion] { completion(true, QBError()); }, Qt::QueuedConnection);
        return;
    }
    const bool deleting = password.isEmpty();
    QKeychain::Job* job = writeJob(password, service, account);
    QObject::connect(job, &QKeychain::Job::finished, context, [completion, deleting](QKeychain::Job* finished) {
        const bool ok = writeSucceeded(*finished, deleting);
        completion(ok, ok ? QBError()
                          : errorOf(*finished, deleting ? QStringLiteral("delete") : QStringLiteral("store")));
    });
    job->start();
}
