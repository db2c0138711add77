/*
 * Lets the user decide what becomes of one imported value that has no mapping: create a new object
 * or use an existing one. setObjectValue fills the widgets from the value and showChoice selects
 * its current state; from then on the signal handlers write each choice straight back into the
 * value. Existing choices come from a combo box for constants or from an observer-driven pop-up
 * for library objects, with one of the two visible at a time.
 */
#include "import/screens/ZVUnmappedImportedValueCell.h"

#include "controls/QBObserverPopUpButton.h"
#include "foundation/QBConstant.h"
#include "import/plugins/ZVUnmappedImportedValue.h"
#include "platform/QBLocalizedString.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QRadioButton>

namespace {

// The lookup hands back the key itself when it finds no translation, so "3205.title" without an
// entry shows "Create".
QString text(const QString& key, const QString& fallback)
{
    const QString found = QBLocalizedString(key, QStringLiteral("ZVImportSessionController"));
    return found == key ? fallback : found;
}

} // namespace

ZVUnmappedImportedValueCell::ZVUnmappedImportedValueCell(QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("ZVUnmappedImportedValueCell"));
    auto* layout = new QHBoxLayout(this);
    titleLabel_ = new QLabel(this);
    // The title carries raw imported text, so anything in it that looks like markup is shown
    // literally.
    titleLabel_->setTextFormat(Qt::PlainText);
    titleLabel_->setMinimumWidth(180);
    createButton_ = new QRadioButton(text(QStringLiteral("3205.title"), QStringLiteral("Create")), this);
    useExistingButton_ = new QRadioButton(text(QStringLiteral("3209.title"), QStringLiteral("Use existing value:")), this);
    auto* group = new QButtonGroup(this);
    group->addButton(createButton_);
    group->addButton(useExistingButton_);
    mapButton_ = new QBObserverPopUpButton(false, this);
    constantsButton_ = new QComboBox(this);
    layout->addWidget(titleLabel_, 1);
    layout->addWidget(createButton_);
    layout->addWidget(useExistingButton_);
    layout->addWidget(mapButton_);
    layout->addWidget(constantsButton_);

    // Switching radio buttons emits toggled for both, so only the one turned on writes. There is
    // no value before the first setObjectValue.
    connect(createButton_, &QRadioButton::toggled, this, [this](bool on) {
        if (value_ && on)
            value_->setCreate(true);
    });
    connect(useExistingButton_, &QRadioButton::toggled, this, [this](bool on) {
        if (value_ && on)
            value_->setCreate(false);
    });
    // Picking an object also checks "use existing", whose handler then turns create off. Picking
    // the placeholder passes null and clears the mapping.
    mapButton_->setBlock([this](QBObserverPopUpButton*, QBRuntimeObject* chosen) {
        if (!value_)
            return;
        value_->setMappedObject(chosen ? qbWrap(chosen) : QVariant());
        useExistingButton_->setChecked(true);
    });
    // Qt emits activated for user choices only, so showChoice can set the index without writing to
    // the value. The placeholder row has no data and therefore clears the mapping.
    connect(constantsButton_, &QComboBox::activated, this, [this](int index) {
        if (!value_)
            return;
        const auto* constant = static_cast<const QBConstant*>(constantsButton_->itemData(index).value<const void*>());
        value_->setMappedObject(constant ? QVariant::fromValue(constant) : QVariant());
        useExistingButton_->setChecked(true);
    });
}

ZVUnmappedImportedValueCell::~ZVUnmappedImportedValueCell()
{
    // The value is released before the base class deletes the child button, so the button lets go
    // of the value's observer while that is still alive.
    mapButton_->setObserver(nullptr);
}

void ZVUnmappedImportedValueCell::setObjectValue(const std::shared_ptr<ZVUnmappedImportedValue>& value)
{
    // The value's observer serves one button at a time.
    mapButton_->setObserver(nullptr);
    value_ = value;
    if (!value_)
        return;
    // Both parts go in through one arg call, so a raw value that itself contains "%2" is not
    // substituted again.
    titleLabel_->setText(QStringLiteral("%1 : %2").arg(value_->keyPath(), value_->value()));
    const bool constants = !value_->constantChoices().isEmpty();
    mapButton_->setVisible(!constants);
    constantsButton_->setVisible(constants);
    if (constants) {
        constantsButton_->clear();
        if (!value_->nullPlaceholder().isNull())
            constantsButton_->addItem(value_->nullPlaceholder());
        for (const QBConstant* constant : value_->constantChoices())
            constantsButton_->addItem(constant->description(), QVariant::fromValue(static_cast<const void*>(constant)));
    } else {
        mapButton_->setTitleKeyPath(value_->titleKeyPath());
        mapButton_->setImageKeyPath(value_->imageKeyPath());
        mapButton_->setCanSelectGroups(value_->canSelectGroups());
        mapButton_->setNullPlaceholder(value_->nullPlaceholder());
        // Set last, once the key paths, group rule and placeholder the pop-up works with are in
        // place.
        mapButton_->setObserver(value_->observer());
    }
    createButton_->setEnabled(bool(value_->createBlock()));
    showChoice();
}

// Needs a value and filled choices, so setObjectValue calls it at the end.
void ZVUnmappedImportedValueCell::showChoice()
{
    const QVariant& mapped = value_->mappedObject();
    if (!value_->constantChoices().isEmpty()) {
        // Constants are matched by pointer, stored as void pointers in the item data. With a
        // placeholder in row 0, the second constant is found at row 2; no match falls back to row
        // 0.
        const int at = constantsButton_->findData(QVariant::fromValue(static_cast<const void*>(mapped.value<const QBConstant*>())));
        constantsButton_->setCurrentIndex(at >= 0 ? at : 0);
    } else {
        mapButton_->setSelectedRepresentedObject(qbUnwrap<QBRuntimeObject>(mapped));
    }
    // A value marked for creation still shows "use existing" when it has no create block.
    const bool create = value_->create() && value_->createBlock();
    (create ? createButton_ : useExistingButton_)->setChecked(true);
}
