#include "bank/screens/ZVLinxoProviderCell.h"

#include "bank/ZVLinxoProvider.h"
#include "controls/QBImageView.h"
#include "controls/QBTextField.h"
#include "foundation/QBObjectExtensions.h"

#include <QHBoxLayout>

namespace {

QBTextField* label(const QString& name)
{
    auto* field = new QBTextField;
    field->setObjectName(name);
    field->setEditable(false);
    field->setBezeled(false);
    return field;
}

} // namespace

ZVLinxoProviderCell::ZVLinxoProviderCell(QWidget* parent)
    : QWidget(parent), imageView_(new QBImageView), textField_(label(QStringLiteral("textField"))),
      countryField_(label(QStringLiteral("countryField")))
{
    setObjectName(QStringLiteral("ZVLinxoProviderCell"));
    imageView_->setFixedSize(24, 24);
    countryField_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(4, 2, 4, 2);
    row->addWidget(imageView_);
    row->addWidget(textField_, 1);
    row->addWidget(countryField_);
}

ZVLinxoProviderCell::~ZVLinxoProviderCell() = default;

void ZVLinxoProviderCell::setObjectValue(const std::shared_ptr<ZVLinxoProvider>& provider)
{
    provider_ = provider;
    QB::bindProperty(imageView_, QStringLiteral("image"), provider_.get(), QStringLiteral("icon"));
    QB::bindProperty(textField_, QStringLiteral("stringValue"), provider_.get(), QStringLiteral("name"));
    QB::bindProperty(countryField_, QStringLiteral("stringValue"), provider_.get(), QStringLiteral("country"));
    // The default image until the logo's download ends; the binding shows the logo then.
    if (provider_)
        imageView_->setImage(provider_->icon());
}
