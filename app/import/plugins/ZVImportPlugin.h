#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <functional>
#include <memory>
#include <optional>

#include "library/ZVConfiguredPlugin.h"
#include "platform/QBError.h"

class QBCharacterSeparator;
class QBDatabaseManager;
class QBStringEncoding;
class ZVAbstractAccount;
class ZVImportPluginsList;
class ZVImportProgress;
class ZVImportedAccount;
class ZVTransaction;
class ZVUnmappedImportedValue;

using ZVImportedAccountList = QList<std::shared_ptr<ZVImportedAccount>>;

// A raw text of a statement and the document account of its imported
// account (none when unmapped) to a value of the target property, or none.
// The text is read where the statement keeps it; a converter copies what it keeps.
using ZVImportValueConverter = std::function<QVariant(QStringView text, const ZVAbstractAccount* account)>;
// Target key path to converter; made afresh for each check or creation step.
using ZVImportValueConverters = QHash<QString, ZVImportValueConverter>;

// A stored import configuration for one statement format: how the bytes
// decode, how dates and numbers read, which statement field feeds which
// transaction or split key path, the raw values already translated, the
// statement accounts already mapped, and the options the import session
// applies. Every format plug-in subclasses it; one table "ZVImportPlugin"
// holds them all, told apart by "class". A configuration belongs to the
// ZVImportPluginsList of its class, which keeps names unique.
class ZVImportPlugin : public ZVConfiguredPlugin {
    QB_RUNTIME_CLASS(ZVImportPlugin)
public:
    ZVImportPlugin();
    ~ZVImportPlugin() override;

    // Format contract (beside the format word): the file name extensions and
    // the MIME types of the format; none in the base.
    virtual QStringList extensions() const { return {}; }
    virtual QStringList MIMETypes() const { return {}; }
    // Decodes the bytes with the encoding and hands the text back (none when
    // the bytes are not text in it, with the decoder's error), then reads it.
    virtual std::optional<ZVImportedAccountList> parseData(const QByteArray& data, std::optional<QString>* text,
                                                           QBError* error = nullptr);
    // Whether the bytes read as their own Latin-1 text (ASCII in a charset that keeps it), so
    // that the log shows them as they stand and parseData need not hand a decoded copy back;
    // false in the base.
    virtual bool dataIsItsOwnText(const QByteArray& data) const;
    // Reads a statement; none when the text is not one of the format.
    virtual std::optional<ZVImportedAccountList> parseText(const std::optional<QString>& text);
    virtual std::optional<QStringList> possibleTransactionsFieldsForKeyPath(const QString& keyPath) const;
    virtual std::optional<QStringList> possibleSplitsFieldsForKeyPath(const QString& keyPath) const;

    ZVImportPluginsList* list() const;
    // Made unique in the new list (except while undoing); no undo here. A new
    // configuration's name is the "NewImportPlugin" text.
    void setList(ZVImportPluginsList* list);

    // The pair is both set or both absent: setting one gives the other its
    // counterpart, clearing one clears the other.
    const QBCharacterSeparator* decimalSeparator() const { return decimalSeparator_; }
    void setDecimalSeparator(const QBCharacterSeparator* separator);
    const QBCharacterSeparator* groupingSeparator() const { return groupingSeparator_; }
    void setGroupingSeparator(const QBCharacterSeparator* separator);

    // Text to text (and JSON null in the mapped values); other entries are
    // dropped, logged.
    const QVariantMap& accountsMapping() const { return accountsMapping_; }
    void setAccountsMapping(const QVariantMap& mapping);
    const QVariantMap& transactionsMapping() const { return transactionsMapping_; }
    void setTransactionsMapping(const QVariantMap& mapping);
    const QVariantMap& splitsMapping() const { return splitsMapping_; }
    void setSplitsMapping(const QVariantMap& mapping);
    const QVariantMap& mappedValues() const { return mappedValues_; }
    void setMappedValues(const QVariantMap& mapping);

    QString accountIDForDescription(const QString& description) const;
    void mapAccountID(const QString& accountID, const QString& description);
    void mapTransactionsField(const QString& field, const QString& keyPath);
    void mapSplitsField(const QString& field, const QString& keyPath);
    // A null text stores JSON null: the key counts as mapped to nothing.
    void mapValue(const QString& value, const QString& key);
    QString mappedValueForKey(const QString& key) const;
    bool isValueMapped(const QString& key) const { return mappedValues_.contains(key); }
    // The key of a raw text for a target type: "%@.%@".
    static QString mappingKey(const QString& className, const QString& text);
    // A null text (not merely empty) from a stored mapping entry.
    QString transactionsField(const QString& keyPath) const { return transactionsMapping_.value(keyPath).toString(); }
    QString splitsField(const QString& keyPath) const { return splitsMapping_.value(keyPath).toString(); }

    bool categorize() const { return categorize_; }
    void setCategorize(bool value);
    bool setClearedStatusByDefault() const { return setClearedStatusByDefault_; }
    void setSetClearedStatusByDefault(bool value);
    bool applyRules() const { return applyRules_; }
    void setApplyRules(bool value);
    bool reconcile() const { return reconcile_; }
    void setReconcile(bool value);
    bool reconcileUsingName() const { return reconcileUsingName_; }
    void setReconcileUsingName(bool value);
    bool reconcileUsingDate() const { return reconcileUsingDate_; }
    void setReconcileUsingDate(bool value);
    int numberOfDays() const { return numberOfDays_; }
    // A negative number of days counts as 0.
    void setNumberOfDays(int days);
    bool updateDate() const { return updateDate_; }
    void setUpdateDate(bool value);
    bool updateValueDate() const { return updateValueDate_; }
    void setUpdateValueDate(bool value);
    bool updateName() const { return updateName_; }
    void setUpdateName(bool value);
    bool updateComment() const { return updateComment_; }
    void setUpdateComment(bool value);
    bool updateStatus() const { return updateStatus_; }
    void setUpdateStatus(bool value);
    bool canModifyNumberOfDays() const { return reconcile_ && reconcileUsingDate_; }

    // Transient state, never stored or copied. The data providers using the
    // configuration are its runners (each adds and removes itself).
    void addDataProvider(QBRuntimeObject* provider) { addRunner(provider); }
    void removeDataProvider(QBRuntimeObject* provider) { removeRunner(provider); }
    QList<QBRuntimeObject*> dataProviders() const { return runners(); }
    // Mapping key to the raw value waiting for the user's choice.
    QMap<QString, std::shared_ptr<ZVUnmappedImportedValue>>& unmappedValues() { return unmappedValues_; }
    const QMap<QString, std::shared_ptr<ZVUnmappedImportedValue>>& unmappedValues() const { return unmappedValues_; }

    // The converters of every target key path, over the manager's library
    // and this configuration's settings as they are now.
    ZVImportValueConverters transformersForDatabaseManager(QBDatabaseManager* manager);
    // The distinct texts of the mapped date field that do not read as dates (at most
    // MaximumUnreadableDates of them).
    static constexpr qsizetype MaximumUnreadableDates = 10;
    QStringList unreadableDates(const ZVImportedAccountList& accounts, QBDatabaseManager* manager);
    // The same with converters made beforehand: a creation that follows the check reads
    // each date text once when both take the same converters.
    // With readDates, each line's date as read, in line order (none for a blank text), for a
    // creation with the same converters.
    QStringList unreadableDates(const ZVImportedAccountList& accounts, const ZVImportValueConverters& converters,
                                QList<QVariant>* readDates = nullptr);
    // Collects the raw values no converter resolves into unmappedValues.
    void checkUnmappedValues(const ZVImportedAccountList& accounts, QBDatabaseManager* manager);
    // One transaction per imported transaction, with its splits, in the
    // imported accounts' document accounts.
    QList<ZVTransaction*> createTransactions(const ZVImportedAccountList& accounts, QBDatabaseManager* manager);
    // readDates: what unreadableDates read with these converters, so that no date is read twice.
    QList<ZVTransaction*> createTransactions(const ZVImportedAccountList& accounts, QBDatabaseManager* manager,
                                             const ZVImportValueConverters& converters,
                                             const QList<QVariant>* readDates = nullptr);
    // Advanced once per transaction created, and looked at between them: a cancelled
    // creation stops at the next line. Transient, for the creation under way.
    void setCreationProgress(ZVImportProgress* progress) { creationProgress_ = progress; }

    // The registered import plug-in class a stored class name names: a
    // subclass of ZVImportPlugin in the plug-in registry; none otherwise.
    static const QBClass* pluginClassNamed(const QString& className);

protected:
    // Format plug-ins set their own defaults in awakeFromCreation, after the base's.
    void readColumns(QBDatabaseResultSet& row) override;
    ZVConfiguredPluginsList* ownList(QBDatabaseObject* object) const override;
    const QLoggingCategory& logCategory() const override;

private:
    const QBCharacterSeparator* decimalSeparator_ = nullptr;
    const QBCharacterSeparator* groupingSeparator_ = nullptr;
    QVariantMap accountsMapping_;
    QVariantMap transactionsMapping_;
    QVariantMap splitsMapping_;
    QVariantMap mappedValues_;
    bool categorize_ = false;
    bool setClearedStatusByDefault_ = false;
    bool applyRules_ = true;
    bool reconcile_ = true;
    bool reconcileUsingName_ = false;
    bool reconcileUsingDate_ = true;
    int numberOfDays_ = 3;
    bool updateDate_ = false;
    bool updateValueDate_ = true;
    bool updateName_ = false;
    bool updateComment_ = false;
    bool updateStatus_ = true;

    QMap<QString, std::shared_ptr<ZVUnmappedImportedValue>> unmappedValues_;
    ZVImportProgress* creationProgress_ = nullptr;
};
