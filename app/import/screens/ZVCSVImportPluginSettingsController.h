#pragma once

#include "import/screens/ZVImportPluginCustomSettingsController.h"

class QCheckBox;
class QComboBox;

// The CSV configuration's own pane: the field separator, the first line read, whether
// that line names the columns, and the columns of the account's name and number and of
// the splits' count.
class ZVCSVImportPluginSettingsController : public ZVImportPluginCustomSettingsController {
    Q_OBJECT
public:
    explicit ZVCSVImportPluginSettingsController(ZVImportPlugin* plugin);
    ~ZVCSVImportPluginSettingsController() override;

    QComboBox* separatorButton() const { return separatorButton_; }
    QLineEdit* firstLineField() const { return firstLineField_; }
    QCheckBox* hasHeaderButton() const { return hasHeaderButton_; }
    QLineEdit* accountNameColumnField() const { return fieldForKey(QStringLiteral("accountNameColumn")); }
    QLineEdit* accountNumberColumnField() const { return fieldForKey(QStringLiteral("accountNumberColumn")); }
    QLineEdit* splitsCountColumnField() const { return fieldForKey(QStringLiteral("splitsCountColumn")); }

protected:
    void loadView() override;

    void showValues() override;

private:
    void writeFirstLine();

    QComboBox* separatorButton_ = nullptr;
    QLineEdit* firstLineField_ = nullptr;
    QCheckBox* hasHeaderButton_ = nullptr;
};
