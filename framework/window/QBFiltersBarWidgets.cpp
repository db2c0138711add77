// QBFiltersBar: its widgets, their layout, the height and the drawing.
#include "window/QBFiltersBar.h"

#include "controls/QBBackgroundView.h"
#include "controls/QBDateField.h"
#include "controls/QBImageExtensions.h"
#include "controls/QBMenu.h"
#include "controls/QBTextField.h"
#include "controls/QBViewExtensions.h"
#include "foundation/QBNumberFormatter.h"
#include "foundation/QBObserver.h"
#include "platform/QBLocalizedString.h"
#include "window/QBFiltersBarButton.h"
#include "window/QBFiltersBarData.h"
#include "window/QBFiltersBarLayout.h"
#include "window/QBMenuExtensions.h"
#include "window/QBSavedCondition.h"

#include <QEvent>
#include <QHash>
#include <QPainter>
#include <QRegularExpression>
#include <QVariantAnimation>

#include <cmath>

namespace {

// Dynamic property that carries a widget's group tag from its creation to the layout pass, which
// compares tags to decide where separators go.
const char* const tagProperty = "qbFiltersBarTag";

QString frameworkText(const char* key)
{
    return QBFrameworkLocalizedString(QString::fromLatin1(key));
}

// A widget that never got a tag reads as 0, because an invalid QVariant converts to 0; the Sort,
// All and Advanced buttons rely on that.
qint64 tagOf(const QWidget* widget)
{
    return widget->property(tagProperty).toLongLong();
}

void setTagOf(QWidget* widget, qint64 tag)
{
    widget->setProperty(tagProperty, tag);
}

// Switches on or off every visible content item of the menu (items with a
// submenu only when groups can be selected).
void switchContentItems(QMenu* menu, bool on, bool canSelectGroups)
{
    for (QAction* item : menu->actions()) {
        if (!QBMenu::isContent(item) || !item->isVisible())
            continue;
        if (item->menu() && !canSelectGroups)
            continue;
        // Checkable comes first, since Qt lets only checkable actions be on.
        item->setCheckable(true);
        item->setChecked(on);
    }
}

void addSelectionItems(QMenu* menu, QBFiltersBar* bar, QBFiltersBarPopUpButton* popUp)
{
    menu->addSeparator();
    // The handlers outlive this call, so they hold weak pointers and do nothing once the bar or
    // the pop-up is gone.
    QPointer<QBFiltersBar> weakBar(bar);
    QPointer<QBFiltersBarPopUpButton> weakPopUp(popUp);
    for (const bool on : {true, false}) {
        QB::addItemWithTitle(menu, frameworkText(on ? "SelectAll" : "DeselectAll"), [weakBar, weakPopUp, on](QBMenuItem* item) {
            if (!weakBar || !weakPopUp)
                return;
            // The menu the item was chosen in: the pop-up's own or one of its submenus.
            QMenu* chosenIn = nullptr;
            for (QWidget* widget : item->associatedWidgets())
                if ((chosenIn = qobject_cast<QMenu*>(widget)))
                    break;
            switchContentItems(chosenIn ? chosenIn : weakPopUp->observerMenu(), on, weakPopUp->canSelectGroups());
            // One filter call after the whole menu has been switched, not one for each item.
            weakBar->filter(weakPopUp);
        });
    }
}

} // namespace

// Factories ------------------------------------------------------------------------

QBButton* QBFiltersBar::makeButtonWithTitle(const QString& title)
{
    // The size has to be settled here, because the layout pass reads it from the widget. The
    // button stays hidden until updateWidgets finds a place for it.
    auto* button = new QBFiltersBarButton(this);
    button->setTitle(title);
    button->sizeToFit();
    button->hide();
    return button;
}

QBFiltersBarPopUpButton* QBFiltersBar::makePopUpButtonWithTitle(const QString& title)
{
    auto* popUp = new QBFiltersBarPopUpButton(this);
    popUp->setTitle(title);
    popUp->sizeToFit();
    popUp->hide();
    return popUp;
}

QBFiltersBarPopUpButton* QBFiltersBar::makeFilterPopUpButtonWithTitle(const QString& title)
{
    QBFiltersBarPopUpButton* popUp = makePopUpButtonWithTitle(title);
    // Ten points more than the title needs now: updatePopUpButton later appends a count such as "
    // (3)" and makes no resize call of its own.
    popUp->resize(popUp->width() + 10, popUp->height());
    QBMenu* menu = popUp->observerMenu();
    addSelectionItems(menu, this, popUp);
    // The submenu template gets the same two items, which is why their handler looks up the menu
    // it was chosen in instead of assuming the pop-up's own.
    if (QMenu* submenuTemplate = menu->submenuTemplate())
        addSelectionItems(submenuTemplate, this, popUp);
    QPointer<QBFiltersBar> self(this);
    QPointer<QBFiltersBarPopUpButton> weakPopUp(popUp);
    menu->setBlock([self, weakPopUp](QBMenu*, QAction* item, QBRuntimeObject*) {
        if (!self || !weakPopUp || !item)
            return;
        // A checkable item was toggled by the trigger itself.
        if (!item->isCheckable()) {
            item->setCheckable(true);
            item->setChecked(true);
        }
        self->filter(weakPopUp);
    });
    menu->setContentChangedBlock([self](QBMenu*) {
        if (!self)
            return;
        self->restoreValues();
        self->filter(nullptr);
    });
    return popUp;
}

void QBFiltersBar::configureField(QBTextField* field, const QString& title)
{
    field->setBezeled(true);
    field->setFont(widgetFont());
    field->setTextColor(textColor());
    if (QLineEdit* editor = field->editor())
        editor->setPlaceholderText(title);
    field->setSendsActionOnEndEditing(true);
    QPointer<QBFiltersBar> self(this);
    connect(field, &QBTextField::action, this, [self](QBTextField* sender) {
        if (self)
            self->filter(sender);
    });
    // Asked for only after the bezel and font are set, so that the height suits them. The width is
    // a fixed 120, whatever the title's length.
    const QSize fitted = field->sizeHint();
    field->resize(120, fitted.height());
    field->hide();
}

QWidget* QBFiltersBar::makeSeparator()
{
    auto* separator = new QBBackgroundView(this);
    // Must agree with QBFiltersBarLayout::separatorSize, since the layout centres a 1 x 18 view
    // without ever seeing this widget.
    separator->setGeometry(0, 0, 1, 18);
    separator->setColor(borderColor());
    separator->setTag(QBFiltersBarLayout::separatorTag);
    setTagOf(separator, QBFiltersBarLayout::separatorTag);
    return separator;
}

// Builds the widget for a filter on first use and stores it in the filter, so later layout passes
// reuse it with its state. Returns null for an unknown type, and updateWidgets then skips that
// filter.
QWidget* QBFiltersBar::makeWidgetForFilter(QBFilter* filter)
{
    QWidget* widget = nullptr;
    switch (filter->type()) {
    case QBFilterTypeButton: {
        QBButton* button = makeButtonWithTitle(filter->title());
        QPointer<QBFiltersBar> self(this);
        // Capturing the raw button is fine because it is the sender: the connection ends when the
        // button is destroyed.
        connect(button, &QPushButton::clicked, this, [self, button] {
            if (self)
                self->filter(button);
        });
        widget = button;
        break;
    }
    case QBFilterTypePopUp: {
        QBFiltersBarPopUpButton* popUp = makeFilterPopUpButtonWithTitle(filter->title());
        // Tests for null, not for empty: an empty title that was set on purpose still becomes the
        // placeholder.
        if (!filter->noObjectTitle().isNull())
            popUp->setNullPlaceholder(filter->noObjectTitle());
        widget = popUp;
        break;
    }
    case QBFilterTypeText:
        widget = makeField<QBTextField>(filter->title());
        break;
    case QBFilterTypeDate:
        widget = makeField<QBDateField>(filter->title());
        break;
    case QBFilterTypeNumber: {
        auto* field = makeField<QBTextField>(filter->title());
        field->setFormatter(std::make_unique<QBNumberFormatter>());
        widget = field;
        break;
    }
    default:
        return nullptr; // unknown kinds get no widget and no place
    }
    setTagOf(widget, filter->tag());
    filter->setWidget(widget);
    return widget;
}

// Pop-up titles ------------------------------------------------------------------------

void QBFiltersBar::updatePopUpButton(QBFiltersBarPopUpButton* popUp)
{
    if (!popUp)
        return;
    // Strips the count of the previous update before a new one is added, so counts don't pile up:
    // "Status (2)" with three items on becomes "Status" and then "Status (3)"; with none on it
    // stays "Status".
    static const QRegularExpression counted(QStringLiteral("^(.*) \\([0-9]+\\)$"),
                                            QRegularExpression::CaseInsensitiveOption
                                                | QRegularExpression::DotMatchesEverythingOption);
    QString title = popUp->title();
    const QRegularExpressionMatch match = counted.match(title);
    if (match.hasMatch())
        title = match.captured(1);
    const qsizetype on = QB::activatedItems(popUp->observerMenu()).size();
    if (on > 0)
        title += QStringLiteral(" (%1)").arg(on);
    if (!title.isEmpty())
        popUp->setTitle(title);
    popUp->setShowsBorderOnlyWhileMouseInside(on == 0);
    popUp->update();
}

// Content and layout -----------------------------------------------------------------------

void QBFiltersBar::updateWidgets()
{
    // Everything is hidden first and only what the layout kept is shown again at the end. Widgets
    // of disabled or hidden filters, and views too wide for the bar, thus disappear without being
    // deleted.
    for (QWidget* child : findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly))
        child->hide();
    // Separators are the exception: each pass makes new ones, so the old ones are deleted. A
    // QPointer whose widget is already gone yields null, which delete ignores.
    for (const QPointer<QWidget>& separator : std::as_const(separators_))
        delete separator.data();
    separators_.clear();

    // Must exist with its final size before the layout is constructed, because its width decides
    // which view of the first line has to move down.
    if (!expandButton_) {
        expandButton_ = new QBFiltersBarButton(this);
        expandButton_->setCheckable(false);
        QPointer<QBFiltersBar> self(this);
        connect(expandButton_, &QPushButton::clicked, this, [self] {
            if (self)
                self->toggleExpanded();
        });
        updateExpandButton();
        expandButton_->resize(20, 18);
        expandButton_->hide();
    }

    QBFiltersBarLayout layout(width(), expandButton_->size());
    QHash<qint64, QWidget*> byKey;
    auto place = [&](QWidget* widget) {
        // Keys count up from 0 in placing order, so they can't collide with the negative keys the
        // layout gives its separators.
        const qint64 key = byKey.size();
        byKey.insert(key, widget);
        layout.place(key, widget->size(), tagOf(widget));
    };

    if (showsSortButton_) {
        if (!sortButton_) {
            sortButton_ = makeButtonWithTitle(frameworkText("Sort"));
            sortButton_->setState(1);
            QPointer<QBFiltersBar> self(this);
            QBButton* sort = sortButton_;
            connect(sort, &QPushButton::clicked, this, [self, sort] {
                if (self)
                    self->editSortDescriptors(sort);
            });
        }
        place(sortButton_);
        layout.placeSeparator();
    }
    if (!allButton_) {
        allButton_ = makeButtonWithTitle(frameworkText("All"));
        allButton_->setState(1);
        QPointer<QBFiltersBar> self(this);
        QBButton* all = allButton_;
        connect(all, &QPushButton::clicked, this, [self, all] {
            if (self)
                self->filter(all);
        });
    }
    place(allButton_);
    layout.placeSeparator();
    if (savedConditionsController_) {
        if (!savedConditionsButton_) {
            savedConditionsButton_ = makePopUpButtonWithTitle(frameworkText("SavedConditions"));
            // Runs once, when the button is created, and only after the member is assigned,
            // because the method reads the button from savedConditionsButton_.
            populateSavedConditionsMenu();
        }
        place(savedConditionsButton_);
        layout.placeSeparator();
    }
    if (conditionsController_) {
        if (!editButton_) {
            editButton_ = makeButtonWithTitle(frameworkText("Advanced"));
            QPointer<QBFiltersBar> self(this);
            connect(editButton_, &QPushButton::clicked, this, [self] {
                if (self)
                    self->edit();
            });
        }
        place(editButton_);
        layout.placeSeparator();
    }
    const QBFilter* previous = nullptr;
    for (const auto& filter : std::as_const(filters_)) {
        if (!filter->isEnabled() || filter->isHidden())
            continue;
        QWidget* widget = filter->widget() ? filter->widget() : makeWidgetForFilter(filter.get());
        if (!widget)
            continue;
        // A separator marks a change of tag between neighbours: tags 1, 1, 2 get a single one,
        // before the third filter. Skipped filters don't update previous, so a hidden filter
        // doesn't split its group.
        if (previous && previous->tag() != filter->tag())
            layout.placeSeparator();
        place(widget);
        previous = filter.get();
    }

    for (const QBFiltersBarLayout::View& view : layout.subviews()) {
        QWidget* widget = nullptr;
        // A negative key is a separator the layout made up, which has no widget yet; the others
        // are looked up among the widgets placed above.
        if (view.key < 0) {
            widget = makeSeparator();
            separators_.append(widget);
        } else {
            widget = byKey.value(view.key);
        }
        widget->move(view.origin.toPoint());
        widget->show();
        widget->raise();
    }
    expandButton_->move(layout.expandButtonOrigin().toPoint());
    expandButton_->setVisible(layout.showsExpandButton());
    // Only recorded here, for example 50 for two lines. The bar changes height when
    // updateHeightAnimated runs afterwards.
    expandedHeight_ = layout.expandedHeight();
}

void QBFiltersBar::populateSavedConditionsMenu()
{
    QBFiltersBarPopUpButton* popUp = savedConditionsButton_;
    popUp->setTitleKeyPath(QStringLiteral("name"));
    popUp->setImageKeyPath(QStringLiteral("icon"));
    QBMenu* menu = popUp->observerMenu();
    QPointer<QBFiltersBar> self(this);
    menu->setBlock([self](QBMenu*, QAction*, QBRuntimeObject* object) {
        if (self)
            self->chooseSavedCondition(object);
    });
    // The key is the one under which QBFiltersBarData announces changes to its list. The bar owns
    // the observer and the menu gets a bare pointer; what is observed is the data_ held at this
    // moment.
    savedConditionsObserver_ = std::make_unique<QBObserver>(QStringLiteral("savedConditions"), QString(), QString());
    menu->setObserver(savedConditionsObserver_.get());
    savedConditionsObserver_->setObservedObject(data_.get());
    QAction* separator = menu->addSeparator();
    QB::addItemWithTitle(menu, frameworkText("SaveCondition"), [self](QBMenuItem* item) {
        if (self)
            self->saveCondition(item);
    });
    QB::addItemWithTitle(menu, frameworkText("ManageSavedConditions"), [self](QBMenuItem*) {
        if (self)
            self->manageSavedConditions();
    });
    // The separator shows only when there are saved conditions above it.
    connect(menu, &QMenu::aboutToShow, this, [self, separator] {
        if (self)
            separator->setVisible(self->data_ && !self->data_->savedConditions().isEmpty());
    });
    // Sets the state for now; the connection above evaluates it again at each opening, because the
    // list can change in between. Without data the separator is hidden too.
    separator->setVisible(data_ && !data_->savedConditions().isEmpty());
}

// Height ------------------------------------------------------------------------------------

void QBFiltersBar::setHeightConstant(qreal height)
{
    // The unrounded height is kept for comparisons and as the start of the next animation; the
    // widget itself gets whole points.
    heightConstant_ = height;
    setFixedHeight(int(std::lround(height)));
}

void QBFiltersBar::updateHeightAnimated(bool animated)
{
    const qreal target = expanded_ ? expandedHeight_ : lineHeight();
    // While an animation runs, the height it is heading for counts, not the current one. At 40 on
    // the way from 25 to 75, another request for 75 returns early, whereas a request for 25 goes
    // on and turns the animation round.
    const qreal from = heightAnimation_ && heightAnimation_->state() == QAbstractAnimation::Running
                           ? heightAnimation_->endValue().toReal()
                           : heightConstant_;
    if (std::abs(from - target) < 0.000001)
        return;
    // Tells resizeEvent that the coming size changes are the bar's own. Without it each animation
    // step would rebuild the whole layout.
    updatingHeight_ = true;
    if (!animated) {
        if (heightAnimation_)
            heightAnimation_->stop();
        setHeightConstant(target);
        updatingHeight_ = false;
        return;
    }
    if (!heightAnimation_) {
        heightAnimation_ = new QVariantAnimation(this);
        heightAnimation_->setDuration(250);
        connect(heightAnimation_, &QVariantAnimation::valueChanged, this,
                [this](const QVariant& value) { setHeightConstant(value.toReal()); });
        // Stopping an animation midway doesn't emit finished in Qt, so the flag stays set across
        // the stop and restart below and is cleared only when the last run ends.
        connect(heightAnimation_, &QVariantAnimation::finished, this, [this] { updatingHeight_ = false; });
    }
    heightAnimation_->stop();
    // Starts from the height reached so far, so that a reversal midway doesn't jump.
    heightAnimation_->setStartValue(heightConstant_);
    heightAnimation_->setEndValue(target);
    heightAnimation_->start();
}

void QBFiltersBar::setExpanded(bool expanded, bool animated)
{
    if (expanded == expanded_)
        return;
    expanded_ = expanded;
    updateExpandButton();
    updateHeightAnimated(animated);
}

void QBFiltersBar::toggleExpanded()
{
    setExpanded(!expanded_, true);
}

void QBFiltersBar::updateExpandButton()
{
    // setExpanded can come before the first layout pass. Nothing is lost then, since updateWidgets
    // calls this again as soon as it has created the button.
    if (!expandButton_)
        return;
    const QColor colour = QB::hasDarkAppearance(this) ? QColor(Qt::white) : textColor();
    const QImage image = QB::libraryImageNamed(expanded_ ? QStringLiteral("Shrink") : QStringLiteral("Expand"));
    expandButton_->setImage(QB::tintedImageWithColor(image, colour, false));
}

// Drawing and frame changes -------------------------------------------------------------------

void QBFiltersBar::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const QRectF bounds = rect();
    // The fill leaves the bottom row to the border. At height 25 it covers 0 to 24, and the line
    // of width 1 centred on 24.5 covers 24 to 25.
    painter.fillRect(QRectF(bounds.x(), bounds.y(), bounds.width(), bounds.height() - 1), backgroundColor());
    painter.setPen(QPen(borderColor(), 1));
    const qreal y = bounds.y() + bounds.height() - 0.5;
    painter.drawLine(QPointF(bounds.x(), y), QPointF(bounds.x() + bounds.width(), y));
}

void QBFiltersBar::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    if (updatingHeight_)
        return;
    // The layout goes first, because it computes the expandedHeight_ that the height update reads.
    // A new width can change the number of lines, and the height follows at once, without
    // animation.
    updateWidgets();
    updateHeightAnimated(false);
}

void QBFiltersBar::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    // The tint is baked into the button's image, so a change of palette or style needs a new
    // image, not just a repaint.
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::StyleChange)
        updateExpandButton();
}
