/*
 * Shows a small form and turns its two texts into one appended note. The Add button and Enter in
 * either field lead to add(), which stamps the time, hands the note to ZVExchangeFile and waits
 * for the answer. Failure puts the message in the label under the fields; success emits
 * dismissRequested and leaves removing the form to the receiver.
 */
#include "AddViewController.h"

#include "ZVExchangeFile.h"

#include <QDateTime>
#include <QFormLayout>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QLoggingCategory>
#include <QPushButton>
#include <QVBoxLayout>

Q_LOGGING_CATEGORY(lcQuickEntry, "zelvano.quickentry")

AddViewController::AddViewController(QWidget* parent)
    : QWidget(parent), URL_(QUrl::fromLocalFile(ZVExchangeFile::defaultPath()))
{
    nameField_ = new QLineEdit(this);
    nameField_->setObjectName(QStringLiteral("nameField"));
    amountField_ = new QLineEdit(this);
    amountField_->setObjectName(QStringLiteral("amountField"));
    addButton_ = new QPushButton(tr("Add"), this);
    addButton_->setDefault(true);
    errorLabel_ = new QLabel(this);
    errorLabel_->setWordWrap(true);
    // The message can carry a file path and system text, so anything in it that resembles markup
    // must appear literally.
    errorLabel_->setTextFormat(Qt::PlainText);
    errorLabel_->setStyleSheet(QStringLiteral("color: #b00020;"));
    // Hidden explicitly, so showing the form does not bring up the empty label with it.
    errorLabel_->hide();

    auto* fields = new QFormLayout;
    fields->addRow(tr("Name"), nameField_);
    fields->addRow(tr("Amount"), amountField_);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(fields);
    layout->addWidget(errorLabel_);
    layout->addWidget(addButton_, 0, Qt::AlignRight);
    layout->addStretch();

    // Outside a dialog the default button does not see Enter; the fields pass it on.
    connect(addButton_, &QPushButton::clicked, this, &AddViewController::add);
    connect(nameField_, &QLineEdit::returnPressed, this, &AddViewController::add);
    connect(amountField_, &QLineEdit::returnPressed, this, &AddViewController::add);
}

void AddViewController::add()
{
    // Both texts go in as typed: nothing here trims them or parses the amount as a number.
    const ZVRawUnclassifiedTransaction entry{QDateTime::currentDateTimeUtc(), nameField_->text(), amountField_->text()};
    ZVExchangeFile file(URL_.toLocalFile());
    ZVExchangeError error;
    // The append waits for the lock for a few seconds at most.
    QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    // Runs in the calling thread, so the form does not react until it returns. The cursor is
    // restored before the branch below, which covers both outcomes.
    const bool stored = file.appendRawEntry(entry, &error);
    QGuiApplication::restoreOverrideCursor();
    if (!stored) {
        qCWarning(lcQuickEntry).noquote() << QStringLiteral("Error adding raw unclassified transaction : %1").arg(error.message);
        showError(error.message);
        return;
    }
    errorLabel_->hide();
    emit dismissRequested();
}

void AddViewController::showError(const QString& message)
{
    errorLabel_->setText(message);
    errorLabel_->show();
}
