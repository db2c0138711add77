#pragma once

#include "import/screens/ZVImportPluginCustomSettingsController.h"

// The JSON configuration's own pane: where its accounts, their name and number, the
// transactions and their splits are found in the tree.
class ZVJSONImportPluginSettingsController : public ZVImportPluginCustomSettingsController {
    Q_OBJECT
public:
    explicit ZVJSONImportPluginSettingsController(ZVImportPlugin* plugin);
    ~ZVJSONImportPluginSettingsController() override;

    QLineEdit* accountsPathField() const { return fieldForKey(QStringLiteral("accountsPath")); }
    QLineEdit* accountNamePathField() const { return fieldForKey(QStringLiteral("accountNamePath")); }
    QLineEdit* accountNumberPathField() const { return fieldForKey(QStringLiteral("accountNumberPath")); }
    QLineEdit* transactionsPathField() const { return fieldForKey(QStringLiteral("transactionsPath")); }
    QLineEdit* splitsPathField() const { return fieldForKey(QStringLiteral("splitsPath")); }

protected:
    void loadView() override;
};
