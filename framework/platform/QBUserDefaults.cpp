/*
 * Looks a key up in the QSettings store first and in an in-memory map of defaults second, then
 * shapes the result for the caller. The typed getters all go through objectForKey, so they share
 * its choice of domain and its conversion of stored text. Changes follow one pattern: read the
 * effective value, alter the store or the map, then call announce, which compares old and new and
 * tells the signal's receivers and the observers when they differ. The mutex covers the observer
 * table and the token counter.
 */
#include "platform/QBUserDefaults.h"

#include "platform/QBKeyedArchiver.h"
#include "platform/QBKeyedUnarchiver.h"
#include "platform/QBRuntimeObject.h"

#include <QCoreApplication>
#include <QSettings>

namespace {

// Gates both the conversion of stored text and the numeric getters. Adding a type to the list
// changes which defaults pull text towards a number as well as which values the getters accept.
bool isNumericOrBool(const QVariant& v)
{
    switch (v.typeId()) {
    case QMetaType::Bool:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Double:
    case QMetaType::Float:
        return true;
    default:
        return false;
    }
}

// Has three outcomes: true, false, or nothing when the text has no truth value, which lets
// convertedLike keep the text and boolForKey choose false. Words are matched first, then other
// numbers: "2" and "0.5" give true, "0.0" gives false, "maybe" gives nothing. Blank text counts as
// false.
std::optional<bool> boolFromText(const QString& text)
{
    const QString t = text.trimmed().toLower();
    if (t == u"true" || t == u"yes" || t == u"1")
        return true;
    if (t == u"false" || t == u"no" || t == u"0" || t.isEmpty())
        return false;
    bool ok = false;
    const double d = t.toDouble(&ok);
    if (ok)
        return d != 0;
    return std::nullopt;
}

// Converts a stored text back to the type of its registered default.
QVariant convertedLike(const QVariant& stored, const QVariant& like)
{
    // A value that already has a type passes unchanged, as does text whose registered default is
    // itself text or is absent.
    if (stored.typeId() != QMetaType::QString || !isNumericOrBool(like))
        return stored;
    const QString text = stored.toString();
    if (like.typeId() == QMetaType::Bool) {
        if (auto b = boolFromText(text))
            return *b;
        // Text without a truth value stays as it is rather than turning into false, so
        // objectForKey and stringForKey still show what was stored.
        return stored;
    }
    bool ok = false;
    if (like.typeId() == QMetaType::Double || like.typeId() == QMetaType::Float) {
        const double d = text.toDouble(&ok);
        return ok ? QVariant(d) : stored;
    }
    // An integer default brings the value back as qlonglong, whatever its own width. "42" becomes
    // 42; "1.5" fails here and becomes the double 1.5 below, keeping its fraction; "abc" stays
    // text.
    const qlonglong i = text.toLongLong(&ok);
    if (ok)
        return i;
    const double d = text.toDouble(&ok);
    return ok ? QVariant(d) : stored;
}

} // namespace

QBUserDefaults* QBUserDefaults::standardUserDefaults()
{
    // Lives as long as the process: objects that observe the defaults may go after the
    // application object (a leaked window, a static fixture) and still remove their
    // observers. The settings reach the disk as the application object goes.
    static QBUserDefaults* instance = [] {
        // QSettings without arguments takes the organisation and application names as they are at
        // this moment, so they must be set before the first call.
        auto* defaults = new QBUserDefaults(std::make_unique<QSettings>(), nullptr);
        qAddPostRoutine([] { standardUserDefaults()->synchronize(); });
        return defaults;
    }();
    return instance;
}

QBUserDefaults::QBUserDefaults(const QString& settingsFile, QObject* parent)
    : QBUserDefaults(std::make_unique<QSettings>(settingsFile, QSettings::IniFormat), parent)
{
}

QBUserDefaults::QBUserDefaults(std::unique_ptr<QSettings> settings, QObject* parent)
    : QObject(parent), settings_(std::move(settings))
{
    Q_ASSERT(settings_);
}

QBUserDefaults::~QBUserDefaults() = default;

// A stored value normally hides the new default, and then nothing is announced. Registering can
// still change how a stored text reads: "1" under a key without a default is text, and once false
// is registered it reads as true, which is announced.
void QBUserDefaults::registerDefaults(const QVariantMap& defaults)
{
    for (auto it = defaults.begin(); it != defaults.end(); ++it) {
        const QVariant before = objectForKey(it.key());
        registered_.insert(it.key(), it.value());
        announce(it.key(), before);
    }
}

bool QBUserDefaults::hasStoredValue(const QString& key) const
{
    return settings_->contains(key);
}

QVariant QBUserDefaults::objectForKey(const QString& key) const
{
    // Fetched even when a stored value exists, because the type of the default steers the
    // conversion. Without a default this is an invalid variant and stored text stays text.
    const QVariant registered = registered_.value(key);
    if (settings_->contains(key))
        return convertedLike(settings_->value(key), registered);
    return registered;
}

QString QBUserDefaults::stringForKey(const QString& key) const
{
    const QVariant v = objectForKey(key);
    if (v.typeId() == QMetaType::QString)
        return v.toString();
    if (isNumericOrBool(v))
        return v.toString();
    return {};
}

bool QBUserDefaults::boolForKey(const QString& key) const
{
    const QVariant v = objectForKey(key);
    // Unrecognised text reads as false, not as the registered default.
    if (v.typeId() == QMetaType::QString)
        return boolFromText(v.toString()).value_or(false);
    return isNumericOrBool(v) && v.toBool();
}

qint64 QBUserDefaults::integerForKey(const QString& key) const
{
    const QVariant v = objectForKey(key);
    if (v.typeId() == QMetaType::Bool)
        return v.toBool() ? 1 : 0;
    // The cast drops the fraction: 2.9 gives 2 and -2.9 gives -2, in line with the text case
    // further down.
    if (v.typeId() == QMetaType::Double || v.typeId() == QMetaType::Float)
        return qint64(v.toDouble());
    if (isNumericOrBool(v))
        return v.toLongLong();
    if (v.typeId() == QMetaType::QString) {
        bool ok = false;
        const qint64 i = v.toString().trimmed().toLongLong(&ok);
        if (ok)
            return i;
        // Text such as "7.9" fails the integer parse and gives 7 by way of double. The integer
        // parse goes first because a double cannot hold every 64-bit integer exactly.
        const double d = v.toString().trimmed().toDouble(&ok);
        return ok ? qint64(d) : 0;
    }
    return 0;
}

double QBUserDefaults::doubleForKey(const QString& key) const
{
    const QVariant v = objectForKey(key);
    if (isNumericOrBool(v))
        return v.toDouble();
    if (v.typeId() == QMetaType::QString) {
        bool ok = false;
        const double d = v.toString().trimmed().toDouble(&ok);
        return ok ? d : 0.0;
    }
    return 0.0;
}

QByteArray QBUserDefaults::dataForKey(const QString& key) const
{
    const QVariant v = objectForKey(key);
    // Text is not turned into bytes. unarchivedObjectForKey relies on the empty result to treat a
    // value of another type as no archive.
    return v.typeId() == QMetaType::QByteArray ? v.toByteArray() : QByteArray();
}

QStringList QBUserDefaults::stringArrayForKey(const QString& key) const
{
    const QVariant v = objectForKey(key);
    if (v.typeId() == QMetaType::QStringList)
        return v.toStringList();
    // The settings file writes a one-item list as its lone text and reads it back so.
    if (v.typeId() == QMetaType::QString)
        return v.toString().isEmpty() ? QStringList() : QStringList{v.toString()};
    if (v.typeId() != QMetaType::QVariantList)
        return {};
    // One item of another type rejects the whole list: "a" followed by 3 gives an empty list, not
    // "a" alone.
    QStringList out;
    for (const QVariant& item : v.toList()) {
        if (item.typeId() != QMetaType::QString)
            return {}; // not a list of texts
        out.append(item.toString());
    }
    return out;
}

QVariantList QBUserDefaults::arrayForKey(const QString& key) const
{
    const QVariant v = objectForKey(key);
    if (v.typeId() == QMetaType::QVariantList || v.typeId() == QMetaType::QStringList)
        return v.toList();
    if (v.typeId() == QMetaType::QString && !v.toString().isEmpty())
        return {v}; // a one-item list, as the settings file reads it back
    return {};
}

QVariantMap QBUserDefaults::dictionaryForKey(const QString& key) const
{
    const QVariant v = objectForKey(key);
    if (v.typeId() == QMetaType::QVariantMap)
        return v.toMap();
    if (v.typeId() == QMetaType::QVariantHash) {
        QVariantMap out;
        const QVariantHash h = v.toHash();
        for (auto it = h.begin(); it != h.end(); ++it)
            out.insert(it.key(), it.value());
        return out;
    }
    return {};
}

QUrl QBUserDefaults::URLForKey(const QString& key) const
{
    const QVariant v = objectForKey(key);
    if (v.typeId() == QMetaType::QUrl)
        return v.toUrl();
    if (v.typeId() == QMetaType::QString && !v.toString().isEmpty()) {
        // Stored as text; a plain path is taken as a file.
        const QString text = v.toString();
        const QUrl url(text);
        // Undoes setURL, which stores a local file as its bare path: "/tmp/a.zdb" has no scheme
        // and becomes a file URL again, while text with a scheme is parsed as it stands.
        return url.scheme().isEmpty() ? QUrl::fromLocalFile(text) : url;
    }
    return {};
}

QDateTime QBUserDefaults::dateForKey(const QString& key) const
{
    const QVariant v = objectForKey(key);
    if (v.typeId() == QMetaType::QDateTime)
        return v.toDateTime().toUTC();
    return {};
}

void QBUserDefaults::setObject(const QVariant& value, const QString& key)
{
    if (!value.isValid() || value.isNull()) {
        removeObjectForKey(key);
        return;
    }
    // Has to be read before the write; afterwards announce would compare the new value with itself
    // and stay silent.
    const QVariant before = objectForKey(key);
    settings_->setValue(key, value.typeId() == QMetaType::QDateTime ? QVariant(value.toDateTime().toUTC()) : value);
    announce(key, before);
}

void QBUserDefaults::setURL(const QUrl& url, const QString& key)
{
    if (url.isEmpty())
        removeObjectForKey(key);
    else
        setObject(url.isLocalFile() ? url.toLocalFile() : url.toString(), key);
}

// With 5 stored over a default of 3, observers receive 3. With 3 stored over 3 the key goes
// without an announcement, as the effective value stays the same.
void QBUserDefaults::removeObjectForKey(const QString& key)
{
    if (!settings_->contains(key))
        return;
    const QVariant before = objectForKey(key);
    settings_->remove(key);
    announce(key, before);
}

bool QBUserDefaults::synchronize(QBError* error)
{
    // Also loads changes made to the store elsewhere. Those do not pass through announce, so
    // observers are not told of them.
    settings_->sync();
    if (settings_->status() != QSettings::NoError) {
        QBError::set(error, QStringLiteral("QBUserDefaultsErrorDomain"), int(settings_->status()),
                     QStringLiteral("The settings file \"%1\" could not be written.").arg(settings_->fileName()));
        return false;
    }
    return true;
}

QVariant QBUserDefaults::unarchivedObjectForKey(const QString& key, const QList<const QBClass*>& allowedClasses,
                                                std::vector<std::unique_ptr<QBRuntimeObject>>* owned,
                                                QBError* error) const
{
    const QByteArray bytes = dataForKey(key);
    // Returns without touching *error, so a null result for an absent archive carries no new
    // error.
    if (bytes.isEmpty())
        return {};
    return QBKeyedUnarchiver::unarchivedObject(bytes, allowedClasses, owned, error);
}

bool QBUserDefaults::archiveObject(const QVariant& object, const QString& key, QBError* error)
{
    // A variant can be valid and still hold a null object pointer, so isValid alone would not
    // catch that case.
    if (!object.isValid() || (object.metaType() == QMetaType::fromType<QBRuntimeObject*>() && !qbUnwrap(object))) {
        removeObjectForKey(key);
        return true;
    }
    const QByteArray bytes = QBKeyedArchiver::archivedData(object, error);
    // An empty archive marks failure. Leaving before setObject keeps whatever was stored under the
    // key earlier.
    if (bytes.isEmpty())
        return false;
    setObject(bytes, key);
    return true;
}

int QBUserDefaults::addObserver(const QString& key, Observer observer)
{
    std::lock_guard lock(observersMutex_);
    // Tokens count up and are not handed out again, so one kept after its observer has gone does
    // not remove a later observer.
    const int token = nextToken_++;
    observers_.insert(token, {key, std::move(observer)});
    return token;
}

void QBUserDefaults::removeObserver(int token)
{
    std::lock_guard lock(observersMutex_);
    observers_.remove(token);
}

bool QBUserDefaults::isObserving(int token) const
{
    std::lock_guard lock(observersMutex_);
    return observers_.contains(token);
}

// Expects the change to be complete already, with the value from before it passed in. The signal
// goes out first, then the handlers, in no particular order since they sit in a hash.
void QBUserDefaults::announce(const QString& key, const QVariant& before)
{
    const QVariant after = objectForKey(key);
    if (before == after)
        return;
    emit valueChanged(key, after);
    // Copy: an observer may remove itself or others, and handlers run outside the lock.
    QHash<int, Registration> observers;
    {
        std::lock_guard lock(observersMutex_);
        observers = observers_;
    }
    for (auto it = observers.begin(); it != observers.end(); ++it) {
        // An observer removed by an earlier handler of this round is still in the copy, so its
        // registration is checked again just before the call. One added meanwhile first hears of
        // the next change. isObserving locks the mutex itself, and std::mutex is not recursive, so
        // the lock must not be held here.
        if (it->key == key && isObserving(it.key()))
            it->observer(after);
    }
}
