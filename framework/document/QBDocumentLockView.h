#pragma once

#include <QWidget>

#include "controls/QBSecureTextField.h"
class QPushButton;

// Sets, changes or removes a document's password: the current password
// (hidden when there is none), the new one twice, Lock, Remove and Cancel.
class QBDocumentLockView : public QWidget {
    Q_OBJECT
public:
    explicit QBDocumentLockView(QWidget* parent = nullptr);

    // Shows the current-password field and the remove button only with a password.
    void setHasPassword(bool hasPassword);
    void clearFields();

    QBSecureTextField* currentPasswordField() const { return current_; }
    QBSecureTextField* newPasswordField() const { return new_; }
    QBSecureTextField* confirmPasswordField() const { return confirm_; }
    QPushButton* lockButton() const { return lock_; }
    QPushButton* removeButton() const { return remove_; }
    QPushButton* cancelButton() const { return cancel_; }

signals:
    void lockRequested();
    void removeLockRequested();
    void cancelRequested();

private:
    QBSecureTextField* current_ = nullptr;
    QBSecureTextField* new_ = nullptr;
    QBSecureTextField* confirm_ = nullptr;
    QPushButton* lock_ = nullptr;
    QPushButton* remove_ = nullptr;
    QPushButton* cancel_ = nullptr;
};
