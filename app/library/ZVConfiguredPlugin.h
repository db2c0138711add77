#pragma once

#include <QList>
#include <QString>

#include "platform/QBWeakPointer.h"
#include "store/QBDatabaseObject.h"

class QBCharacterSeparator;
class QBStringEncoding;
class QLoggingCategory;
class ZVConfiguredPluginsList;

// What every stored plug-in configuration has, whichever feature it
// configures: a format word, the list of its class that owns it and keeps its
// name unique, the encoding and date format of its files, the flags of its two
// settings pages and, never stored, the runners using it (held weakly; the
// title joins their names). A feature's configuration class (the import's,
// the export's) derives from it and declares the stored fields of its table,
// with the same keys for the setters declared here.
//
// The features' stored-class descriptors keep QBDatabaseObject as their
// superclass, so keyed archives and the plug-in registry see the class chains
// they always saw; staticClass() here is no stored class, only the table in
// which setStoredValue finds the keys of this class's setters.
class ZVConfiguredPlugin : public QBDatabaseObject {
public:
    static const QBClass& staticClass();
    ~ZVConfiguredPlugin() override;

    // The format word ("QIF", "CSV" ...); none in the base.
    virtual QString formatDescription() const { return {}; }
    // The format word of a plug-in class, from a transient instance, once per class.
    static QString formatDescriptionOfClass(const QBClass* cls);
    // The plug-in class a stored class name names: a class the plug-in
    // registry lists for type and that derives from it; none otherwise.
    static const QBClass* registeredPluginClass(const QBClass& type, const QString& className);

    const QString& name() const { return name_; }
    // Empty: the kind's new-configuration text; unique among the list's names.
    void setName(const QString& name);
    const QBStringEncoding* encoding() const { return encoding_; }
    // None means UTF-8 (kept as none only while values are stored raw).
    void setEncoding(const QBStringEncoding* encoding);
    const QString& dateFormat() const { return dateFormat_; }
    // Empty means the locale's pattern for the template "yyyyMMdd".
    void setDateFormat(const QString& dateFormat);
    static QString localeDateFormat();
    // The choices the settings page offers.
    virtual QList<const QBStringEncoding*> availableEncodings() const;
    static QList<const QBCharacterSeparator*> availableDecimalSeparators();
    static QList<const QBCharacterSeparator*> availableGroupingSeparators();
    bool showSettings() const { return showSettings_; }
    void setShowSettings(bool value);
    bool showMapping() const { return showMapping_; }
    void setShowMapping(bool value);

    // Transient state, never stored or copied.
    void addRunner(QBRuntimeObject* runner);
    void removeRunner(QBRuntimeObject* runner);
    QList<QBRuntimeObject*> runners() const;
    QString title() const;
    bool settingsShown() const { return settingsShown_; }
    void setSettingsShown(bool shown) { settingsShown_ = shown; }
    bool mappingShown() const { return mappingShown_; }
    void setMappingShown(bool shown) { mappingShown_ = shown; }

    QString synchronizationDescription() const override;

protected:
    // The localization keys of a new configuration's name and of the
    // synchronization description.
    ZVConfiguredPlugin(QString newNameKey, QString synchronizationKey);

    ZVConfiguredPluginsList* configuredList() const { return list_; }
    // Made unique in the new list (except while undoing); no undo here.
    void setConfiguredList(ZVConfiguredPluginsList* list);
    // The object as a list of this kind; none when it is another object.
    virtual ZVConfiguredPluginsList* ownList(QBDatabaseObject* object) const = 0;
    virtual const QLoggingCategory& logCategory() const = 0;
    bool storesRawValues() const;

    void readColumns(QBDatabaseResultSet& row) override;
    void takeValuesFrom(const QBDatabaseObject& source) override;
    // Leaves the list; the runners drop the configuration.
    void deleteOwnedObjects(bool recordTombstone) override;
    // The locale's date format.
    void awakeFromCreation() override;

private:
    friend class ZVConfiguredPluginsList;

    QString newNameKey_;
    QString synchronizationKey_;
    ZVConfiguredPluginsList* list_ = nullptr;
    QString name_;
    const QBStringEncoding* encoding_;
    QString dateFormat_;
    bool showSettings_ = true;
    bool showMapping_ = true;

    QList<QBWeakPointer<QBRuntimeObject>> runners_;
    bool settingsShown_ = false;
    bool mappingShown_ = false;
};
