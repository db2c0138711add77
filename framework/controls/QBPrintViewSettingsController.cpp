/*
 * Exposes a set of print settings as keys that a print panel's accessory can read, write and
 * observe. The default settings decide which keys exist, while the current values live in the
 * print info, so without one the keys read as empty. Writing a key, or a notice that a print info
 * changed, runs the settings block with the print view.
 */
#include "controls/QBPrintViewSettingsController.h"

#include "controls/QBPrintInfo.h"
#include "controls/QBPrintView.h"
#include "platform/QBClass.h"
#include "platform/QBKeyDeclarations.h"
#include "platform/QBLocalizedString.h"

#include <QWidget>

// No keys are declared here; the setting names differ per instance and are served by the
// undefined-key methods below.
QB_DEFINE_RUNTIME_CLASS(QBPrintViewSettingsController, QBRuntimeObject, [](QBClassBuilder<QBPrintViewSettingsController>&) {})

QBPrintViewSettingsController::QBPrintViewSettingsController(QVariantMap defaultSettings,
                                                             SettingsChangedBlock settingsChangedBlock)
    : defaultSettings_(std::move(defaultSettings)), settingsChangedBlock_(std::move(settingsChangedBlock))
{
    // Its keys are the print settings it is given, announced when the panel opens.
    QBKeyDeclarations::allowUndeclaredKeys(staticClass());
    // The callback captures this, so the registration must not outlive the controller. It ignores
    // the notification's content, so it does not check which print info changed.
    observer_ = QBNotificationCenter::defaultCenter().addObserver(
        QBPrintInfoDidChangeNotification, nullptr, [this](const QBNotification&) { printInfoDidChange(); });
}

QBPrintViewSettingsController::~QBPrintViewSettingsController() = default;

void QBPrintViewSettingsController::setRepresentedObject(QBPrintInfo* printInfo)
{
    // Held without ownership: the print info must stay alive until another one or null is set.
    printInfo_ = printInfo;
    if (printInfo_ != nullptr) {
        // The defaults replace values the print info already has under these keys; its other
        // settings stay.
        for (auto it = defaultSettings_.cbegin(); it != defaultSettings_.cend(); ++it)
            printInfo_->printSettings().insert(it.key(), it.value());
    }
    // Announced after the defaults are in place, so an observer that reads the summary at once
    // gets them.
    didChangeValueForKey("localizedSummaryItems");
}

QSet<QString> QBPrintViewSettingsController::keyPathsForValuesAffectingPreview() const
{
    // Each setting counts as affecting the preview.
    const QStringList keys = defaultSettings_.keys();
    return QSet<QString>(keys.cbegin(), keys.cend());
}

QList<QBPrintViewSettingsController::SummaryItem> QBPrintViewSettingsController::localizedSummaryItems() const
{
    QList<SummaryItem> items;
    // The map is sorted by key, so the items come in key order, not in the order the defaults were
    // written.
    for (auto it = defaultSettings_.cbegin(); it != defaultSettings_.cend(); ++it) {
        QString name = QBLocalizedString(it.key());
        if (name == it.key())
            name.clear(); // no text in the application's table: the empty fallback
        // Without a print info the value is an invalid variant and its text is empty.
        const QVariant value = printInfo_ != nullptr ? printInfo_->printSettings().value(it.key()) : QVariant();
        items.append({name, value.toString()});
    }
    return items;
}

QVariant QBPrintViewSettingsController::valueForUndefinedKey(const QString& key) const
{
    // Only keys among the defaults are settings; others go to the base class, as they do when
    // writing.
    if (!defaultSettings_.contains(key))
        return QBRuntimeObject::valueForUndefinedKey(key);
    return printInfo_ != nullptr ? printInfo_->printSettings().value(key) : QVariant();
}

bool QBPrintViewSettingsController::setValueForUndefinedKey(const QVariant& value, const QString& key)
{
    if (!defaultSettings_.contains(key))
        return QBRuntimeObject::setValueForUndefinedKey(value, key);
    // Stored before the block runs, so a block that reads the print settings sees the new value.
    if (printInfo_ != nullptr)
        printInfo_->printSettings().insert(key, value);
    if (settingsChangedBlock_)
        settingsChangedBlock_(printView_);
    return true;
}

void QBPrintViewSettingsController::printInfoDidChange()
{
    // The values may have been changed directly in the print info, so each key is announced
    // without comparing old and new. The block runs last, after observers have been told.
    for (auto it = defaultSettings_.cbegin(); it != defaultSettings_.cend(); ++it)
        didChangeValueForKey(it.key());
    didChangeValueForKey("localizedSummaryItems");
    if (settingsChangedBlock_)
        settingsChangedBlock_(printView_);
}
