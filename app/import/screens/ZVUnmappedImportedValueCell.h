#pragma once

#include <QWidget>

#include <memory>

class QComboBox;
class QLabel;
class QRadioButton;
class QBObserverPopUpButton;
class ZVUnmappedImportedValue;

// One raw value no mapping resolves: its kind and text, "create" (when the
// kind can be created) or "use existing value" with the choices of its kind
// (a library tree or a set of constants). The choice lives in the value until
// the page applies it.
class ZVUnmappedImportedValueCell : public QWidget {
    Q_OBJECT
public:
    explicit ZVUnmappedImportedValueCell(QWidget* parent = nullptr);
    ~ZVUnmappedImportedValueCell() override;

    ZVUnmappedImportedValue* objectValue() const { return value_.get(); }
    void setObjectValue(const std::shared_ptr<ZVUnmappedImportedValue>& value);

    QLabel* titleLabel() const { return titleLabel_; }
    QRadioButton* createButton() const { return createButton_; }
    QRadioButton* useExistingButton() const { return useExistingButton_; }
    // The tree of a library collection, or none for constants.
    QBObserverPopUpButton* mapButton() const { return mapButton_; }
    QComboBox* constantsButton() const { return constantsButton_; }

private:
    void showChoice();

    std::shared_ptr<ZVUnmappedImportedValue> value_;
    QLabel* titleLabel_ = nullptr;
    QRadioButton* createButton_ = nullptr;
    QRadioButton* useExistingButton_ = nullptr;
    QBObserverPopUpButton* mapButton_ = nullptr;
    QComboBox* constantsButton_ = nullptr;
};
