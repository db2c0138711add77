#pragma once

#include "platform/QBError.h"

#include <QDateTime>
#include <QHash>
#include <QObject>
#include <QStringList>
#include <QUrl>
#include <QVariant>

#include <functional>
#include <memory>
#include <mutex>
#include <vector>

class QBClass;
class QBRuntimeObject;
class QSettings;

// User defaults over QSettings with a registration domain.
//
// A value read is the value written (persisted through QSettings) or else the
// registered default, which lives in memory only and is never written to disk.
// QSettings' text format keeps scalars as text; reading a key whose registered
// default is a number or a boolean converts a stored text back to that type, and the
// typed getters convert in any case ("true"/"YES"/"1" read as true).
class QBUserDefaults : public QObject {
    Q_OBJECT
public:
    // The program's defaults: QSettings with the application's organisation and name.
    static QBUserDefaults* standardUserDefaults();

    // Defaults kept in the given settings file (INI format); used by tests and tools.
    explicit QBUserDefaults(const QString& settingsFile, QObject* parent = nullptr);
    explicit QBUserDefaults(std::unique_ptr<QSettings> settings, QObject* parent = nullptr);
    ~QBUserDefaults() override;

    // Adds to the registration domain; later registrations of a key replace earlier ones.
    void registerDefaults(const QVariantMap& defaults);
    QVariantMap registeredDefaults() const { return registered_; }

    // The stored value, else the registered one, else a null QVariant.
    QVariant objectForKey(const QString& key) const;
    bool hasStoredValue(const QString& key) const;

    QString stringForKey(const QString& key) const;
    bool boolForKey(const QString& key) const;
    qint64 integerForKey(const QString& key) const;
    double doubleForKey(const QString& key) const;
    QByteArray dataForKey(const QString& key) const;
    QStringList stringArrayForKey(const QString& key) const;
    QVariantList arrayForKey(const QString& key) const;
    QVariantMap dictionaryForKey(const QString& key) const;
    QUrl URLForKey(const QString& key) const;
    QDateTime dateForKey(const QString& key) const;

    // Stores the value; a null QVariant removes the key.
    void setObject(const QVariant& value, const QString& key);
    void setBool(bool value, const QString& key) { setObject(value, key); }
    void setInteger(qint64 value, const QString& key) { setObject(value, key); }
    void setDouble(double value, const QString& key) { setObject(value, key); }
    void setURL(const QUrl& url, const QString& key);
    // Removes the stored value; the registered default shows again.
    void removeObjectForKey(const QString& key);

    // Writes pending changes to disk; false (with the reason) when that failed.
    bool synchronize(QBError* error = nullptr);

    // Archived objects: the keyed-archive bytes of an object kept under a key. Decoding
    // accepts only the listed classes (plain values always); objects the unarchiver made
    // are handed to *owned. Null without data under the key, or on failure (with the error).
    QVariant unarchivedObjectForKey(const QString& key, const QList<const QBClass*>& allowedClasses,
                                    std::vector<std::unique_ptr<QBRuntimeObject>>* owned,
                                    QBError* error = nullptr) const;
    // Stores the object's keyed archive; a null object removes the key. False when the
    // object cannot be archived (nothing is stored then).
    bool archiveObject(const QVariant& object, const QString& key, QBError* error = nullptr);

    // Calls the handler with the new effective value each time the key's value changes
    // through this object. Answers a token for removeObserver. Both may be called from
    // any thread: objects that observe a default are made on workers too (a document's
    // copies); the handlers run on the thread that changes the value.
    using Observer = std::function<void(const QVariant& value)>;
    int addObserver(const QString& key, Observer observer);
    void removeObserver(int token);

signals:
    // The effective value of the key changed (set, removed, or a new registered default).
    void valueChanged(const QString& key, const QVariant& value);

private:
    void announce(const QString& key, const QVariant& before);
    bool isObserving(int token) const;

    std::unique_ptr<QSettings> settings_;
    QVariantMap registered_;
    struct Registration {
        QString key;
        Observer observer;
    };
    mutable std::mutex observersMutex_;
    QHash<int, Registration> observers_;
    int nextToken_ = 1;
};
