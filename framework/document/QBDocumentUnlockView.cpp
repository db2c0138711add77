/*
 * Lays out the lock screen and turns both the Return key and the button into one unlockRequested
 * signal. It does not check the password itself: whoever receives the signal decides, and an empty
 * password is sent on like any other.
 */
#include "document/QBDocumentUnlockView.h"

#include "platform/QBLocalizedString.h"

#include <QLabel>
#include "controls/QBSecureTextField.h"
#include <QPushButton>
#include <QVBoxLayout>

QBDocumentUnlockView::QBDocumentUnlockView(QWidget* parent)
    : QWidget(parent)
    , message_(new QLabel(QBFrameworkLocalizedString(QStringLiteral("UnlockDocument")), this))
    , passwordField_(new QBSecureTextField(this))
    , unlockButton_(new QPushButton(QBFrameworkLocalizedString(QStringLiteral("Unlock")), this)) {
    // A child widget paints no background by default, so without this the window's content would
    // show through.
    setAutoFillBackground(true);
    message_->setAlignment(Qt::AlignCenter);
    message_->setTextFormat(Qt::PlainText);
    passwordField_->setEchoMode(QLineEdit::Password);
    passwordField_->setMaximumWidth(260);
    unlockButton_->setDefault(true);
    auto* layout = new QVBoxLayout(this);
    layout->addStretch();
    layout->addWidget(message_);
    layout->addWidget(passwordField_, 0, Qt::AlignHCenter);
    layout->addWidget(unlockButton_, 0, Qt::AlignHCenter);
    layout->addStretch();
    connect(passwordField_, &QBSecureTextField::returnPressed, this, &QBDocumentUnlockView::requestUnlock);
    connect(unlockButton_, &QPushButton::clicked, this, &QBDocumentUnlockView::requestUnlock);
}

void QBDocumentUnlockView::requestUnlock() {
    // Copied before the field is cleared, since the signal needs the text afterwards.
    const QString password = passwordField_->text();
    // The field never keeps a typed password longer than one try.
    passwordField_->clear();
    emit unlockRequested(password);
}
