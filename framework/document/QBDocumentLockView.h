#pragma once

#include <QWidget>

class QLineEdit;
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

    QLineEdit* currentPasswordField() const { return current_; }
    QLineEdit* newPasswordField() const { return new_; }
    QLineEdit* confirmPasswordField() const { return confirm_; }
    QPushButton* lockButton() const { return lock_; }
    QPushButton* removeButton() const { return remove_; }
    QPushButton* cancelButton() const { return cancel_; }

signals:
    void lockRequested();
    void removeLockRequested();
    void cancelRequested();

private:
    QLineEdit* current_ = nullptr;
    QLineEdit* new_ = nullptr;
    QLineEdit* confirm_ = nullptr;
    QPushButton* lock_ = nullptr;
    QPushButton* remove_ = nullptr;
    QPushButton* cancel_ = nullptr;
};
