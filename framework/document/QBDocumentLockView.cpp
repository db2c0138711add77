/*
 * Builds the password panel and turns its buttons and the Return key into three request signals.
 * It checks and changes no password itself: whoever receives a signal reads the fields, and calls
 * `setHasPassword` and `clearFields` to prepare the view. Until `setHasPassword` is called, every
 * field and button is visible.
 */
#include "document/QBDocumentLockView.h"

#include "platform/QBLocalizedString.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include "controls/QBSecureTextField.h"
#include <QPushButton>
#include <QVBoxLayout>

namespace {

QBSecureTextField* passwordField(QWidget* parent) {
    auto* field = new QBSecureTextField(parent);
    field->setEchoMode(QLineEdit::Password);
    return field;
}

} // namespace

QBDocumentLockView::QBDocumentLockView(QWidget* parent)
    : QWidget(parent)
    , current_(passwordField(this))
    , new_(passwordField(this))
    , confirm_(passwordField(this))
    , lock_(new QPushButton(QBFrameworkLocalizedString(QStringLiteral("Lock")), this))
    , remove_(new QPushButton(QBFrameworkLocalizedString(QStringLiteral("Remove Password")), this))
    , cancel_(new QPushButton(QBFrameworkLocalizedString(QStringLiteral("Cancel")), this)) {
    setAutoFillBackground(true);
    auto* form = new QFormLayout;
    form->addRow(QBFrameworkLocalizedString(QStringLiteral("Current password:")), current_);
    form->addRow(QBFrameworkLocalizedString(QStringLiteral("New password:")), new_);
    form->addRow(QBFrameworkLocalizedString(QStringLiteral("Confirm:")), confirm_);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(remove_);
    buttons->addStretch();
    buttons->addWidget(cancel_);
    buttons->addWidget(lock_);
    // A panel of a readable width in the middle of the window.
    auto* panel = new QWidget(this);
    panel->setMaximumWidth(440);
    auto* panelLayout = new QVBoxLayout(panel);
    panelLayout->addLayout(form);
    panelLayout->addLayout(buttons);
    auto* layout = new QVBoxLayout(this);
    // Equal stretches above and below the panel keep it in the vertical middle at any window
    // height.
    layout->addStretch();
    layout->addWidget(panel, 0, Qt::AlignHCenter);
    layout->addStretch();
    lock_->setDefault(true);
    connect(lock_, &QPushButton::clicked, this, &QBDocumentLockView::lockRequested);
    // Return in any field is the Lock button's, as in a dialog.
    for (QBSecureTextField* field : {current_, new_, confirm_})
        connect(field, &QBSecureTextField::returnPressed, this, &QBDocumentLockView::lockRequested);
    connect(remove_, &QPushButton::clicked, this, &QBDocumentLockView::removeLockRequested);
    connect(cancel_, &QPushButton::clicked, this, &QBDocumentLockView::cancelRequested);
}

void QBDocumentLockView::setHasPassword(bool hasPassword) {
    static_cast<QWidget*>(current_)->setVisible(hasPassword);
    // The form layout is not kept in a member, so it is searched for; the search is recursive and
    // finds it inside the panel. Hiding the row takes the "Current password:" label away with the
    // field, which hiding the field alone would not ensure.
    if (auto* form = findChild<QFormLayout*>())
        form->setRowVisible(current_, hasPassword);
    remove_->setVisible(hasPassword);
}

// Empties all three fields, the hidden one included, so that no typed password stays behind in the
// view.
void QBDocumentLockView::clearFields() {
    current_->clear();
    new_->clear();
    confirm_->clear();
}
