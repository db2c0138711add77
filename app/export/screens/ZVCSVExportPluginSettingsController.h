#pragma once

#include "export/screens/ZVExportPluginCustomSettingsController.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPointer>


// The CSV writer's pane: the field separator and the titles of the account
// name and number columns (empty: no such column).
class ZVCSVExportPluginSettingsController : public ZVExportPluginCustomSettingsController {
    Q_OBJECT
public:
    using ZVExportPluginCustomSettingsController::ZVExportPluginCustomSettingsController;

    QComboBox* separatorButton() const { return separatorButton_; }
    QLineEdit* accountNameColumnField() const { return accountNameColumnField_; }
    QLineEdit* accountNumberColumnField() const { return accountNumberColumnField_; }

protected:
    void loadView() override;

private:
    QPointer<QComboBox> separatorButton_;
    QPointer<QLineEdit> accountNameColumnField_;
    QPointer<QLineEdit> accountNumberColumnField_;
};
