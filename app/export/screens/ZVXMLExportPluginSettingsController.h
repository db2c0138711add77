#pragma once

#include "export/screens/ZVExportPluginCustomSettingsController.h"

// The XML writer's pane: the five paths that place accounts, their name and
// number, transactions and splits in the file.
class ZVXMLExportPluginSettingsController : public ZVExportPluginCustomSettingsController {
    Q_OBJECT
public:
    using ZVExportPluginCustomSettingsController::ZVExportPluginCustomSettingsController;

    // By path name: "accountsPath", "accountNamePath", "accountNumberPath",
    // "transactionsPath", "splitsPath".
    QLineEdit* pathField(const QString& name) const { return field(name); }

protected:
    void loadView() override;
};
