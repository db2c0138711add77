#pragma once

#include "platform/QBClass.h"
#include "platform/QBNotificationCenter.h"
#include "platform/QBRuntimeObject.h"

#include <QPointer>
#include <QSet>
#include <QVariantMap>

#include <functional>

class QBPrintInfo;
class QBPrintView;
class QWidget;

// The print panel's accessory: its controls bind to the keys of the default settings,
// which this controller serves from the represented print info's print settings (the
// runtime's undefined-key hooks); each change reaches the print view's owner through
// the block. A new print info starts from the defaults.
class QBPrintViewSettingsController : public QBRuntimeObject {
    QB_RUNTIME_CLASS(QBPrintViewSettingsController)
public:
    using SettingsChangedBlock = std::function<void(QBPrintView* printView)>;

    QBPrintViewSettingsController(QVariantMap defaultSettings, SettingsChangedBlock settingsChangedBlock);
    ~QBPrintViewSettingsController() override;

    const QVariantMap& defaultSettings() const { return defaultSettings_; }
    void setSettingsChangedBlock(SettingsChangedBlock block) { settingsChangedBlock_ = std::move(block); }

    QBPrintView* printView() const { return printView_; }
    void setPrintView(QBPrintView* printView) { printView_ = printView; }

    // The accessory's widgets, owned by the print dialog once shown.
    QWidget* view() const { return view_; }
    void setView(QWidget* view) { view_ = view; }

    QBPrintInfo* representedObject() const { return printInfo_; }
    void setRepresentedObject(QBPrintInfo* printInfo);

    QSet<QString> keyPathsForValuesAffectingPreview() const;

    struct SummaryItem {
        QString name;
        QString description;
    };
    QList<SummaryItem> localizedSummaryItems() const;

protected:
    QVariant valueForUndefinedKey(const QString& key) const override;
    bool setValueForUndefinedKey(const QVariant& value, const QString& key) override;

private:
    void printInfoDidChange();

    QVariantMap defaultSettings_;
    SettingsChangedBlock settingsChangedBlock_;
    QPointer<QBPrintView> printView_;
    QPointer<QWidget> view_;
    QBPrintInfo* printInfo_ = nullptr;
    QBNotificationToken observer_;
};
