/*
 * Builds a vertical stack of title bar, content area, thin line and button strip. The outer layout
 * has no margins or spacing, so the backgrounds meet the edges and each other, and the inner
 * layouts supply the padding. Only the content area stretches, so extra height goes there.
 */
#include "controls/QBModalPanelFrame.h"

#include "controls/QBLineSeparator.h"
#include "controls/QBModalPanelAccessoryView.h"
#include "controls/QBModalPanelBar.h"
#include "controls/QBModalPanelLabel.h"

#include <QAbstractButton>
#include <QHBoxLayout>
#include <QVBoxLayout>

QBModalPanelFrame::QBModalPanelFrame(QWidget* parent) : QWidget(parent)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    bar_ = new QBModalPanelBar(this);
    bar_->setObjectName(QStringLiteral("modalPanelBar"));
    auto* barLayout = new QHBoxLayout(bar_);
    barLayout->setContentsMargins(16, 10, 16, 10);
    titleLabel_ = new QBModalPanelLabel(bar_);
    titleLabel_->setObjectName(QStringLiteral("modalPanelTitle"));
    barLayout->addWidget(titleLabel_, 1);
    layout->addWidget(bar_);

    contentLayout_ = new QVBoxLayout;
    contentLayout_->setContentsMargins(16, 12, 16, 12);
    layout->addLayout(contentLayout_, 1);

    separator_ = new QBLineSeparator(this);
    separator_->setFixedHeight(1);
    layout->addWidget(separator_);

    accessoryView_ = new QBModalPanelAccessoryView(this);
    accessoryView_->setObjectName(QStringLiteral("modalPanelButtons"));
    buttonsLayout_ = new QHBoxLayout(accessoryView_);
    buttonsLayout_->setContentsMargins(16, 8, 16, 8);
    // The stretch comes first and takes the spare width, which pushes every button added after it
    // to the trailing edge.
    buttonsLayout_->addStretch(1);
    layout->addWidget(accessoryView_);
}

void QBModalPanelFrame::setTitle(const QString& title)
{
    titleLabel_->setStringValue(title);
}

QString QBModalPanelFrame::title() const
{
    return titleLabel_->stringValue();
}

void QBModalPanelFrame::addButton(QAbstractButton* button)
{
    // The accessory view becomes the button's parent and deletes it along with itself.
    button->setParent(accessoryView_);
    buttonsLayout_->addWidget(button);
}
