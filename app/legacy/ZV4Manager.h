#pragma once

#include "legacy/ZV4Model.h"
#include "legacy/ZV4ObjectsManager.h"
#include "legacy/ZV4Rule.h"

#include "platform/QBKeyedUnarchiver.h"

class QBUserDefaults;

// The list wrapper of the older preference data ("TSKTypes", "TSKCurrencies").
class ZV4ObjectsContainer : public QBRuntimeObject, public QBCoding {
    QB_RUNTIME_CLASS(ZV4ObjectsContainer)
public:
    const QVariantList& objects() const { return objects_; }
    void setObjects(const QVariantList& objects) { objects_ = objects; }
    void encodeWithCoder(QBKeyedArchiver& coder) const override;
    void initWithCoder(QBKeyedUnarchiver& coder) override;

private:
    QVariantList objects_;
};

// The root of a v4 document ("zelva" file): six sections, plain or enciphered with
// the document password, in the "4.0" layout or the older flat one.
//
// Reading is strict: only the format's class table and the values its sections
// hold are decoded, within size, count and depth limits; every failure is an error
// value naming the file, and no partial root is handed back. A missing or wrong
// password is not an error: the root reports failedDecryption.
class ZV4Manager : public ZV4ObjectsManager {
    QB_RUNTIME_CLASS(ZV4Manager)
public:
    ZV4Manager() { version_ = classVersion(); }

    static QString classVersion() { return QStringLiteral("4.0"); }
    // The "4.0" layout: a version not ordered before "4.0" by plain text comparison
    // (so "10.0" is older).
    static bool isCurrentLayout(const QString& version);

    static std::unique_ptr<ZV4Manager> managerWithContentsOfFile(const QString& path, const QString& password,
                                                                 QBError* error = nullptr);
    static std::unique_ptr<ZV4Manager> managerWithData(const QByteArray& data, const QString& password,
                                                       QBError* error = nullptr);
    // The preference data of the older layout; the application's own when unset.
    static void setUserDefaults(QBUserDefaults* defaults);

    // The archive of the root in its version's layout; a "3.0" root is rewritten flat
    // in place first (so a root is written once).
    QByteArray data(QBError* error = nullptr);
    // The archive written plain, with an empty truth database; both are restored.
    QByteArray unencryptedData(QBError* error = nullptr);
    // Through a temporary file renamed over the target.
    bool writeToFile(const QString& path, QBError* error = nullptr);

    const QList<ZV4OperationType*>& types() const { return types_; }
    void setTypes(const QList<ZV4OperationType*>& types) { types_ = types; }
    const QList<ZV4Currency*>& currencies() const { return currencies_; }
    void setCurrencies(const QList<ZV4Currency*>& currencies) { currencies_ = currencies; }
    const QList<ZV4Person*>& people() const { return people_; }
    void setPeople(const QList<ZV4Person*>& people) { people_ = people; }
    const QList<ZV4Account*>& accounts() const { return accounts_; }
    void setAccounts(const QList<ZV4Account*>& accounts) { accounts_ = accounts; }
    const QList<ZV4Budget*>& budgets() const { return budgets_; }
    void setBudgets(const QList<ZV4Budget*>& budgets) { budgets_ = budgets; }
    const QList<ZV4Rule*>& rules() const { return rules_; }
    void setRules(const QList<ZV4Rule*>& rules) { rules_ = rules; }

    // Regrouping of flat categories named by their full paths.
    QList<ZV4OperationType*> createTypesGroups(const QList<ZV4OperationType*>& flat);

    // The format's class-name table, both ways.
    static void configureKeyedArchiver(QBKeyedArchiver& archiver, bool flatLayout);
    static void configureKeyedUnarchiver(QBKeyedUnarchiver& unarchiver);
    // The limits a document is read within.
    static QBKeyedUnarchiver::Limits readingLimits();

    void encodeWithCoder(QBKeyedArchiver& coder) const override;
    void initWithCoder(QBKeyedUnarchiver& coder) override;

protected:
    QVariant unarchive(const QByteArray& bytes, QBError* error) override;
    QByteArray archive(const QVariant& root, QBError* error) const override;

private:
    void flattenForOlderLayout();
    template <class T>
    QList<T*> decodeSection(QBKeyedUnarchiver& coder, const QString& plainKey, const QString& encryptedKey);
    QList<ZV4Rule*> decodeRules(QBKeyedUnarchiver& coder);
    QVariantList preferenceList(const QString& defaultsKey, QBKeyedUnarchiver& coder);

    QList<ZV4OperationType*> types_;
    QList<ZV4Currency*> currencies_;
    QList<ZV4Person*> people_;
    QList<ZV4Account*> accounts_;
    QList<ZV4Budget*> budgets_;
    QList<ZV4Rule*> rules_;
    bool flattened_ = false;
};
