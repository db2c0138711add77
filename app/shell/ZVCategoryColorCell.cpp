/*
 * Lets category rows edit their colour through one shared, non-modal panel. A click on a swatch
 * makes that cell the panel's target, and each colour the panel reports goes to that cell's
 * changeColor, which stores it in the category remembered at the click. The panel and its target
 * are shared by all cells, so at most one cell receives changes at a time.
 */
#include "ZVCategoryColorCell.h"

#include "accounts/ZVCategory.h"
#include "foundation/QBPropertyBinder.h"

#include <QColorDialog>
#include <QHBoxLayout>
#include <QPixmap>

namespace {

QPointer<QColorDialog>& panel()
{
    // A QPointer turns null when the dialog is deleted, which makes sharedColorPanel build a new
    // one.
    static QPointer<QColorDialog> shared;
    return shared;
}

// The cell whose changes the panel sends; cleared before the panel's colour is set.
QPointer<ZVCategoryColorCell>& panelTarget()
{
    static QPointer<ZVCategoryColorCell> target;
    return target;
}

} // namespace

ZVColorSwatchButton::ZVColorSwatchButton(QWidget* parent) : QToolButton(parent)
{
    setAutoRaise(true);
    setIconSize(QSize(16, 16));
}

void ZVColorSwatchButton::setImage(const QImage& image)
{
    image_ = image;
    setIcon(image.isNull() ? QIcon() : QIcon(QPixmap::fromImage(image)));
}

ZVCategoryColorCell::ZVCategoryColorCell(QWidget* parent)
    : QBStandardTableCellView(parent)
    , swatch_(new ZVColorSwatchButton(this))
    , binder_(new QBPropertyBinder(swatch_, QStringLiteral("image"), QStringLiteral("colorIcon"), nullptr, this))
{
    textField()->hide();
    setControl(swatch_);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(swatch_, 0, Qt::AlignCenter);
    connect(swatch_, &QToolButton::clicked, this, &ZVCategoryColorCell::showColorPanel);
}

ZVCategoryColorCell::~ZVCategoryColorCell() = default;

void ZVCategoryColorCell::setObjectValue(QBRuntimeObject* object)
{
    QBStandardTableCellView::setObjectValue(object);
    binder_->setObservedObject(object);
}

// Null when another cell or no cell is the target, even if this one still remembers a category.
ZVCategory* ZVCategoryColorCell::targetCategory() const
{
    return panelTarget() == this ? dynamic_cast<ZVCategory*>(target_) : nullptr;
}

void ZVCategoryColorCell::showColorPanel()
{
    auto* category = dynamic_cast<ZVCategory*>(objectValue());
    if (!category)
        return;
    QColorDialog* dialog = sharedColorPanel();
    panelTarget() = nullptr;
    // setCurrentColor emits currentColorChanged during the call when the colour differs, so the
    // target must be empty here and is set afterwards.
    dialog->setCurrentColor(category->color());
    target_ = category;
    panelTarget() = this;
    dialog->show();
    dialog->raise();
    dialog->activateWindow();
}

// An invalid or unchanged colour is dropped, so reporting the colour the category already has
// stores nothing.
void ZVCategoryColorCell::changeColor(const QColor& color)
{
    if (ZVCategory* category = targetCategory(); category && color.isValid() && color != category->color())
        category->setColor(color);
}

QColorDialog* ZVCategoryColorCell::sharedColorPanel()
{
    if (!panel()) {
        panel() = new QColorDialog();
        panel()->setOption(QColorDialog::NoButtons);
        panel()->setModal(false);
        panel()->setAttribute(Qt::WA_DeleteOnClose, false);
        // One connection serves every cell: the panel is its own context, so the connection ends
        // with it.
        QObject::connect(panel(), &QColorDialog::currentColorChanged, panel(), [](const QColor& color) {
            if (ZVCategoryColorCell* target = panelTarget())
                target->changeColor(color);
        });
    }
    return panel();
}

bool ZVCategoryColorCell::hasSharedColorPanel()
{
    return !panel().isNull();
}

void ZVCategoryColorCell::closeSharedColorPanel()
{
    panelTarget() = nullptr;
    // Made again on the next use: nothing of the panel outlives the screen.
    delete panel().data();
}
