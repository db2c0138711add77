#pragma once

#include <QUrl>
#include <QWidget>

class QLabel;
class QLineEdit;
class QPushButton;

// The entry form: a name, an amount as typed, and Add. A note is stored under the
// exchange file's lock; the form goes away only once it is safely in the file, and
// otherwise says why and keeps what was typed.
class AddViewController : public QWidget {
    Q_OBJECT
public:
    explicit AddViewController(QWidget* parent = nullptr);

    QUrl URL() const { return URL_; }

    // Appends the note; asks to be dismissed when it is stored.
    void add();

    QLineEdit* nameField() const { return nameField_; }
    QLineEdit* amountField() const { return amountField_; }
    QPushButton* addButton() const { return addButton_; }
    QLabel* errorLabel() const { return errorLabel_; }

signals:
    void dismissRequested();

private:
    QUrl URL_;
    QLineEdit* nameField_ = nullptr;
    QLineEdit* amountField_ = nullptr;
    QPushButton* addButton_ = nullptr;
    QLabel* errorLabel_ = nullptr;

    void showError(const QString& message);
};
