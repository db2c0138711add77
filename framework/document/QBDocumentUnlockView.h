#pragma once

#include <QWidget>

class QLabel;
#include "controls/QBSecureTextField.h"
class QPushButton;

// What covers a locked document's window: the "UnlockDocument" text, a
// password field and the Unlock button.
class QBDocumentUnlockView : public QWidget {
    Q_OBJECT
public:
    explicit QBDocumentUnlockView(QWidget* parent = nullptr);

    QBSecureTextField* passwordField() const { return passwordField_; }
    QPushButton* unlockButton() const { return unlockButton_; }

signals:
    void unlockRequested(const QString& password);

private:
    void requestUnlock();

    QLabel* message_ = nullptr;
    QBSecureTextField* passwordField_ = nullptr;
    QPushButton* unlockButton_ = nullptr;
};
