/*
 * Draws one version as a line of text with a busy bar and an error button. setVersion fixes the
 * text and then calls updateUI, which derives the visibility of the other two from the version's
 * status. A later status change therefore needs only updateUI, while a new title or date needs
 * setVersion.
 */
#include "document/QBDocumentVersionCell.h"

#include "controls/QBAlert.h"
#include "foundation/QBDateFormatter.h"
#include "platform/QBLocalizedString.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QStyle>

QBDocumentVersionCell::QBDocumentVersionCell(QWidget* parent)
    : QBStandardTableCellView(parent)
    , titleLabel_(new QLabel(this))
    , activityIndicator_(new QProgressBar(this))
    , errorButton_(new QToolButton(this))
{
    // The base class's text field gives way to titleLabel_, which shares the row with the other
    // widgets.
    textField()->hide();
    // Plain text keeps a title that contains markup from being rendered as such.
    titleLabel_->setTextFormat(Qt::PlainText);
    activityIndicator_->setObjectName(QStringLiteral("activityIndicator"));
    // A range of 0 to 0 makes the bar a busy indicator without a percentage.
    activityIndicator_->setRange(0, 0);
    activityIndicator_->setTextVisible(false);
    activityIndicator_->setFixedWidth(40);
    activityIndicator_->hide();
    errorButton_->setObjectName(QStringLiteral("showError:"));
    errorButton_->setIcon(QApplication::style()->standardIcon(QStyle::SP_MessageBoxWarning));
    errorButton_->setAutoRaise(true);
    errorButton_->hide();
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(4, 0, 4, 0);
    layout->addWidget(titleLabel_, 1);
    layout->addWidget(activityIndicator_);
    layout->addWidget(errorButton_);
    connect(errorButton_, &QToolButton::clicked, this, &QBDocumentVersionCell::showError);
}

void QBDocumentVersionCell::setVersion(const QBDocumentVersionPtr& version)
{
    version_ = version;
    QString text;
    if (version_) {
        text = version_->title();
        if (version_->modificationDate().isValid())
            text += QStringLiteral(" — ")
                    + QBDateFormatter::formatDate(version_->modificationDate(), QBDateFormatter::MediumStyle,
                                                  QBDateFormatter::ShortStyle);
    }
    titleLabel_->setText(text);
    updateUI();
}

void QBDocumentVersionCell::updateUI()
{
    // No version counts as Waiting, which hides both the bar and the button.
    const int status = version_ ? version_->status() : QBDocumentVersion::Waiting;
    QString tip;
    if (status == QBDocumentVersion::GettingData)
        tip = QBFrameworkLocalizedString(QStringLiteral("GettingData"));
    else if (status == QBDocumentVersion::Synchronizing)
        tip = QBFrameworkLocalizedString(QStringLiteral("Synchronizing"));
    // The tip doubles as the busy flag: it is filled only for GettingData and Synchronizing.
    activityIndicator_->setVisible(!tip.isEmpty());
    setToolTip(tip);
    activityIndicator_->setToolTip(tip);
    // A failure without a text gets no button, as there would be nothing to show.
    errorButton_->setVisible(status == QBDocumentVersion::Failed && !version_->error().isEmpty());
}

void QBDocumentVersionCell::showError()
{
    if (!version_)
        return;
    QBAlert alert(QBFrameworkLocalizedString(QStringLiteral("Error")), version_->error(), QString(),
                  {QBFrameworkLocalizedString(QStringLiteral("OK"))}, window());
    alert.showUsingBlock({});
}
