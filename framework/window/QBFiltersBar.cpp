/*
 * Turns a row of filter widgets into one predicate for a data source and keeps their values in a
 * stored data object. A widget's action reaches filter(), which resets rival filters, saves the
 * values and tells the data source. Outside changes of the stored data arrive in
 * valuesDidChange(), which rewrites the widgets and calls filter() without a sender. The flags
 * filtering_ and restoringState_ keep the bar's own writes from coming back as outside changes.
 * Saved conditions and the advanced editor work on the stored condition, and their sheets borrow
 * the view of a controller the bar owns.
 */
#include "window/QBFiltersBar.h"

#include "controls/QBAlert.h"
#include "controls/QBBackgroundView.h"
#include "controls/QBColorExtensions.h"
#include "controls/QBDateField.h"
#include "controls/QBImageExtensions.h"
#include "controls/QBMenu.h"
#include "controls/QBTextField.h"
#include "controls/QBViewExtensions.h"
#include "foundation/QBDateFormatter.h"
#include "foundation/QBNumberFormatter.h"
#include "foundation/QBObserver.h"
#include "platform/QBLocalizedString.h"
#include "platform/QBLogging.h"
#include "platform/QBUserDefaults.h"
#include "rules/QBCompoundCondition.h"
#include "store/QBDatabaseManager.h"
#include "window/QBAttachedWindow.h"
#include "window/QBFiltersBarButton.h"
#include "window/QBFiltersBarData.h"
#include "window/QBFiltersBarLayout.h"
#include "window/QBMenuExtensions.h"
#include "window/QBSavedCondition.h"
#include "window/QBSavedConditionsDataSource.h"
#include "window/QBSectionsController.h"
#include "window/QBSingleDataSourceSectionsController.h"
#include "window/QBTreeNodesDataSource.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QHBoxLayout>
#include <QPainter>
#include <QRegularExpression>
#include <QVariantAnimation>

#include <cmath>

namespace {

// Dates are written, checked and read back with this one format; changing it would make dates that
// are already stored fail the check in storedValueFits().
const QString storedDateFormat = QStringLiteral("yyyy-MM-dd");

QString frameworkText(const char* key)
{
    return QBFrameworkLocalizedString(QString::fromLatin1(key));
}

struct ClassColours {
    QColor background;
    QColor border;
    QColor text;
};

ClassColours& classColours()
{
    // One set of colours is shared by all bars and built on first use. An invalid QColor means
    // "not set" and lets the getters fall back to the library colour.
    static ClassColours colours;
    return colours;
}

QBFiltersBar::ConditionsEditor& installedConditionsEditor()
{
    // Empty until setConditionsEditor() is called, so its functions are tested before each call.
    static QBFiltersBar::ConditionsEditor editor;
    return editor;
}

QMenu* menuOf(const QBFilter* filter)
{
    // The cast gives null both for a filter without a widget and for a widget of another kind, so
    // callers that have not checked the type must test the result.
    auto* popUp = qobject_cast<QBFiltersBarPopUpButton*>(filter->widget());
    return popUp ? popUp->observerMenu() : nullptr;
}

// The object-less entry is the menu's null item: on only while checked and shown.
bool noObjectEntryIsOn(const QBFilter* filter)
{
    const auto* popUp = qobject_cast<QBFiltersBarPopUpButton*>(filter->widget());
    const QAction* item = popUp && filter->noObjectPredicate() ? popUp->observerMenu()->nullPlaceholderItem() : nullptr;
    return item && item->isChecked() && item->isVisible();
}

QBTextField* fieldOf(const QBFilter* filter)
{
    return qobject_cast<QBTextField*>(filter->widget());
}

QBButton* buttonOf(const QBFilter* filter)
{
    return qobject_cast<QBButton*>(filter->widget());
}

bool isNumber(const QVariant& value)
{
    switch (value.metaType().id()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Double:
    case QMetaType::Float:
        return true;
    default:
        // The decimal type is recognised by its registered name, as it has no built-in type id. An
        // invalid value has no name, which compares as empty and gives false.
        return QByteArray(value.metaType().name()) == "QBDecimal";
    }
}

bool isTextList(const QVariant& value)
{
    // Both list forms are accepted: storedValueOf() writes a QVariantList, while a caller may hand
    // over a QStringList. An empty list passes, because all_of() is true when there is nothing to
    // test.
    if (value.metaType().id() == QMetaType::QStringList)
        return true;
    if (value.metaType().id() != QMetaType::QVariantList)
        return false;
    const QVariantList list = value.toList();
    return std::all_of(list.cbegin(), list.cend(),
                       [](const QVariant& element) { return element.metaType().id() == QMetaType::QString; });
}

// Stored values come from documents and synchronized copies: each is checked
// against its filter's type before it reaches a widget.
bool storedValueFits(const QBFilter* filter, const QVariant& value)
{
    switch (filter->type()) {
    case QBFilterTypeButton:
        return value.metaType().id() == QMetaType::Bool;
    case QBFilterTypePopUp:
        return isTextList(value);
    case QBFilterTypeText:
        return value.metaType().id() == QMetaType::QString;
    case QBFilterTypeDate:
        return value.metaType().id() == QMetaType::QString
               && QDate::fromString(value.toString(), storedDateFormat).isValid();
    case QBFilterTypeNumber:
        return isNumber(value);
    default:
        return false;
    }
}

// A stand-in controller that shows another controller's view in a sheet and
// hands it back when the sheet goes.
class SheetContentController : public QBViewController {
public:
    // The content stays the property of its own controller and is merely lent to the sheet; the
    // QPointer turns null if that controller deletes it first.
    explicit SheetContentController(QWidget* content) : content_(content) {}
    ~SheetContentController() override { release(); }
    // A widget deletes its children, so the borrowed view must leave the container before the
    // container goes. Calling this twice does no harm: the end of the sheet calls it, and the
    // destructor calls it again for a sheet that went without ending.
    void release()
    {
        if (content_) {
            content_->hide();
            content_->setParent(nullptr);
        }
    }

protected:
    void loadView() override
    {
        // The borrowed view sits inside a container of its own, so the sheet can destroy its root
        // view without taking the content along.
        auto* container = new QWidget;
        auto* layout = new QHBoxLayout(container);
        layout->setContentsMargins(0, 0, 0, 0);
        if (content_) {
            layout->addWidget(content_);
            content_->show();
        }
        setView(container);
    }

private:
    QPointer<QWidget> content_;
};

// Shows the controller's view in a sheet and calls ended, which may be empty, after the view has
// been handed back. With an activity queue the sheet is started through that queue, otherwise
// directly on the window.
void showControllerInSheet(QBSectionsController* controller, const QString& frameAutosaveName, QWidget* window,
                           QBActivityQueue* activities, std::function<void()> ended)
{
    QWidget* content = controller->view();
    QBAttachedWindow* sheet = QBAttachedWindow::attachedWindowWithRootViewController(
        std::make_unique<SheetContentController>(content), frameAutosaveName, window);
    // The view is released first, so ended() already sees it detached from the sheet. The sheet
    // goes through deleteLater() because it is still running this very block.
    auto block = [ended = std::move(ended)](QBAttachedWindow* ending) {
        if (auto* stand = dynamic_cast<SheetContentController*>(ending->rootViewController()))
            stand->release();
        if (ended)
            ended();
        ending->deleteLater();
    };
    if (activities)
        sheet->beginSheetInWindow(window, *activities, std::move(block));
    else
        sheet->beginSheetInWindow(window, std::move(block));
}

} // namespace

// Class-wide look ---------------------------------------------------------------

QColor QBFiltersBar::backgroundColor()
{
    const QColor& set = classColours().background;
    return set.isValid() ? set : QB::libraryColorNamed(QStringLiteral("FiltersBar/Background"));
}

void QBFiltersBar::setBackgroundColor(const QColor& color)
{
    classColours().background = color;
}

QColor QBFiltersBar::borderColor()
{
    const QColor& set = classColours().border;
    return set.isValid() ? set : QB::libraryColorNamed(QStringLiteral("FiltersBar/Border"));
}

void QBFiltersBar::setBorderColor(const QColor& color)
{
    classColours().border = color;
}

QColor QBFiltersBar::textColor()
{
    const QColor& set = classColours().text;
    return set.isValid() ? set : QB::libraryColorNamed(QStringLiteral("FiltersBar/Text"));
}

void QBFiltersBar::setTextColor(const QColor& color)
{
    classColours().text = color;
}

QFont QBFiltersBar::widgetFont()
{
    QFont font = QApplication::font();
    font.setPointSizeF(10);
    font.setBold(true);
    return font;
}

void QBFiltersBar::setConditionsEditor(ConditionsEditor editor)
{
    installedConditionsEditor() = std::move(editor);
}

// Life -------------------------------------------------------------------------

QBFiltersBar::QBFiltersBar(QWidget* parent)
    : QWidget(parent)
{
    setHeightConstant(lineHeight());
}

QBFiltersBar::~QBFiltersBar()
{
    // The saved-conditions menu points at the observer this bar owns.
    delete savedConditionsButton_.data();
    // The observation blocks capture this bar, so they are dropped before the members they use are
    // destroyed.
    filterObservations_.clear();
    dataObservations_.clear();
    // A running animation must not step on a bar that is being destroyed.
    if (heightAnimation_)
        heightAnimation_->stop();
}

QSize QBFiltersBar::sizeHint() const
{
    // The height comes from heightConstant_, cut to whole pixels: 23.9 gives 23. The width stays
    // what the layout asks for.
    return QSize(QWidget::sizeHint().width(), int(heightConstant_));
}

void QBFiltersBar::setShowsSortButton(bool shows)
{
    showsSortButton_ = shows;
}

// Filters ----------------------------------------------------------------------

void QBFiltersBar::setFilters(const QBFilterList& filters)
{
    // The lists hold shared pointers, so equal means the same filter objects in the same order;
    // new filters with the same contents still go through the full setup.
    if (filters == filters_)
        return;
    filters_ = filters;
    // Observation of the old filters ends here, before anything below can change a flag. Values
    // are restored after updateWidgets() because restoreValues() passes over a filter that has no
    // widget. The closing filter() call has no sender, so it refreshes the buttons and the data
    // source without saving.
    observeFilters();
    updateWidgets();
    updateHeightAnimated(false);
    restoreState();
    restoreValues();
    filter(nullptr);
    if (allowsCustomization_)
        buildCustomizationMenu();
}

void QBFiltersBar::observeFilters()
{
    filterObservations_.clear();
    for (const auto& filter : std::as_const(filters_)) {
        for (const QString key : {QStringLiteral("enabled"), QStringLiteral("hidden")}) {
            filterObservations_.push_back(filter->observe(key, [this](QBRuntimeObject*, const QString&, const QBKeyValueChange&) {
                // restoreState() sets hidden flags itself; without this test each restored flag
                // would rebuild the bar and save a half-restored state.
                if (!restoringState_)
                    filtersDidChange();
            }));
        }
    }
}

QBFilter* QBFiltersBar::filterNamed(const QString& name) const
{
    // The first match wins. Names also key the stored values and hidden flags, so they have to be
    // unique within a bar: two filters with one name would share an entry.
    for (const auto& filter : filters_)
        if (filter->name() == name)
            return filter.get();
    return nullptr;
}

QBFilter* QBFiltersBar::filterForWidget(const QObject* widget) const
{
    // A filter without a widget returns null from widget(), so a null argument would match it by
    // mistake.
    if (!widget)
        return nullptr;
    for (const auto& filter : filters_)
        if (filter->widget() == widget)
            return filter.get();
    return nullptr;
}

void QBFiltersBar::filtersDidChange()
{
    // The widgets are brought up to date before the predicate is worked out again. That last step
    // is needed because a hidden or disabled filter no longer counts as active and its part drops
    // out.
    updateWidgets();
    updateHeightAnimated(true);
    saveState();
    filter(nullptr);
}

// Activity and values ----------------------------------------------------------

bool QBFiltersBar::isActive(const QBFilter* filter) const
{
    // A hidden or disabled filter keeps its widget's content but adds nothing to the predicate or
    // to the saved values.
    if (!filter || !filter->isEnabled() || filter->isHidden())
        return false;
    switch (filter->type()) {
    case QBFilterTypeText:
    case QBFilterTypeDate:
    case QBFilterTypeNumber: {
        const QBTextField* field = fieldOf(filter);
        return field && !field->stringValue().isEmpty();
    }
    case QBFilterTypePopUp: {
        const QMenu* menu = menuOf(filter);
        return menu && !QB::activatedItems(menu).isEmpty();
    }
    case QBFilterTypeButton: {
        const QBButton* button = buttonOf(filter);
        return button && button->state() != 0;
    }
    default:
        // No widget to show a choice: such a filter never keeps "All" dark.
        return false;
    }
}

bool QBFiltersBar::hasUnreadableValue(const QBFilter* filter) const
{
    if (!filter || !filter->widget() || !isActive(filter))
        return false;
    const QVariant value = fieldOf(filter) ? fieldOf(filter)->objectValue() : QVariant();
    switch (filter->type()) {
    case QBFilterTypeDate:
        // The type is tested first because toDateTime() would also convert a string such as
        // "2024-01-31". A value that is still a string counts as text the field could not turn
        // into a date.
        return value.metaType().id() == QMetaType::QString || !value.toDateTime().isValid();
    case QBFilterTypeNumber:
        return value.metaType().id() == QMetaType::QString || !isNumber(value);
    default:
        return false;
    }
}

// Colours the text and sets a tooltip on fields whose content cannot be used. Such a field is
// still active, yet predicate() passes over it, so this mark tells the user why it has no effect.
void QBFiltersBar::markUnreadableFields()
{
    for (const auto& filter : std::as_const(filters_)) {
        QBTextField* field = filter->widget() ? fieldOf(filter.get()) : nullptr;
        if (!field)
            continue;
        const bool unreadable = hasUnreadableValue(filter.get());
        // The property remembers the last mark, so palette and tooltip are touched only when the
        // state changes.
        if (field->property(UnreadableProperty).toBool() == unreadable)
            continue;
        field->setProperty(UnreadableProperty, unreadable);
        QPalette palette = field->palette();
        palette.setColor(QPalette::Text, unreadable ? QColor(0xc0, 0x1c, 0x28) : QApplication::palette(field).color(QPalette::Text));
        field->setPalette(palette);
        field->setToolTip(unreadable ? frameworkText("FilterValueUnreadable") : QString());
    }
}

// Gives the form that goes into the stored data, which differs from the one predicates use: a
// pop-up yields its items' titles instead of their objects, a date yields text. The filter must
// have its widget, as the fields and buttons are used without a test; values() makes sure of that
// through isActive(). An invalid result means there is nothing to store.
QVariant QBFiltersBar::storedValueOf(const QBFilter* filter) const
{
    switch (filter->type()) {
    case QBFilterTypeButton:
        return buttonOf(filter)->state() != 0;
    case QBFilterTypePopUp:
        return QVariant(QB::titlesOfActivatedItems(menuOf(filter))).toList();
    case QBFilterTypeDate: {
        const QDateTime date = fieldOf(filter)->objectValue().toDateTime();
        // The time of day is dropped: 31 January 2024, 15:30 is stored as "2024-01-31".
        return date.isValid() ? QVariant(QBDateFormatter::formatDate(date, storedDateFormat)) : QVariant();
    }
    case QBFilterTypeText:
        return fieldOf(filter)->objectValue();
    case QBFilterTypeNumber: {
        // Stored as a JSON number.
        const QVariant value = fieldOf(filter)->objectValue();
        if (value.metaType().id() == QMetaType::QString || !isNumber(value))
            return {};
        // A decimal goes through its text to a double, because a custom type has no JSON form;
        // other numbers are kept as they are.
        return QByteArray(value.metaType().name()) == "QBDecimal" ? QVariant(value.toString().toDouble()) : value;
    }
    default:
        return {};
    }
}

// A pop-up gives a list of objects, which predicate() joins with "or". A button gives an invalid
// value, which tells predicate() to use the filter's predicate unchanged.
QVariant QBFiltersBar::predicateValueOf(const QBFilter* filter) const
{
    switch (filter->type()) {
    case QBFilterTypeText:
    case QBFilterTypeDate:
    case QBFilterTypeNumber:
        return fieldOf(filter)->objectValue();
    case QBFilterTypePopUp:
        return QB::activatedObjects(menuOf(filter));
    default:
        return {};
    }
}

QVariant QBFiltersBar::values() const
{
    QVariantMap values;
    for (const auto& filter : filters_) {
        if (!isActive(filter.get()))
            continue;
        const QVariant value = storedValueOf(filter.get());
        if (value.isValid())
            values.insert(filter->name(), value);
    }
    // With nothing to store the result is a null value and not an empty map, so that comparing
    // with data_->values() and testing isNull() both work.
    return values.isEmpty() ? QVariant() : QVariant(values);
}

// The stored flag matters for dates alone: true means text in the storage format, false means a
// value the field takes directly. A null value clears the widget. The filter must have a widget of
// the kind its type calls for.
void QBFiltersBar::writeWidgetValue(QBFilter* filter, const QVariant& value, bool stored)
{
    switch (filter->type()) {
    case QBFilterTypeButton:
        buttonOf(filter)->setState(value.toBool() ? 1 : 0);
        break;
    case QBFilterTypePopUp:
        QB::activateItemsWithTitles(menuOf(filter), value.toStringList());
        updatePopUpButton(qobject_cast<QBFiltersBarPopUpButton*>(filter->widget()));
        break;
    case QBFilterTypeDate:
        if (stored) {
            // Text that cannot be parsed clears the field in the same way as a null value.
            const std::optional<QDateTime> date = value.isNull() ? std::nullopt
                                                                : QBDateFormatter::parseString(value.toString(), storedDateFormat);
            fieldOf(filter)->setObjectValue(date ? QVariant(*date) : QVariant());
        } else {
            fieldOf(filter)->setObjectValue(value);
        }
        break;
    case QBFilterTypeText:
    case QBFilterTypeNumber:
        fieldOf(filter)->setObjectValue(value);
        break;
    default:
        break;
    }
}

void QBFiltersBar::saveValues()
{
    if (!data_)
        return;
    const QVariant current = values();
    // Writing only a real difference avoids needless change notifications and undo steps for the
    // stored data.
    if (current != data_->values())
        data_->setValues(current);
}

// Writes to every filter that has a widget: a name missing from the stored map gives a null value,
// which clears that widget. Without a data object the map is empty, so all the widgets are
// cleared.
void QBFiltersBar::restoreValues()
{
    const QVariantMap stored = data_ ? data_->valuesMap() : QVariantMap();
    for (const auto& filter : std::as_const(filters_)) {
        if (!filter->widget())
            continue;
        QVariant value = stored.value(filter->name());
        // A value of the wrong type is treated as missing, so one bad entry does not stop the
        // other filters from being restored.
        if (!value.isNull() && !storedValueFits(filter.get(), value)) {
            qCWarning(lcQBStore) << "stored value of filter" << filter->name() << "does not fit its type; ignored";
            value = QVariant();
        }
        if (filter->type() == QBFilterTypePopUp && !value.isNull()) {
            // The items are switched on here first so that the titles that took effect can be
            // compared with the stored ones. With "A" and "B" stored and only "A" left in the
            // menu, "B" is logged. writeWidgetValue() then repeats the switch and updates the
            // button's text.
            QB::activateItemsWithTitles(menuOf(filter.get()), value.toStringList());
            const QStringList shown = QB::titlesOfActivatedItems(menuOf(filter.get()));
            for (const QString& path : value.toStringList())
                if (!shown.contains(path))
                    qCInfo(lcQBStore) << "filter" << filter->name() << "has no item" << path << "any more";
        }
        writeWidgetValue(filter.get(), value, true);
    }
}

void QBFiltersBar::setValues(const QVariantMap& values)
{
    // With a data object the map goes into it, and the widgets follow through valuesDidChange(),
    // so dates must be in their stored text form. Without one the values go straight to the
    // widgets, and dates are passed on unparsed. A condition has to go first, since it would take
    // precedence over the values.
    if (data_) {
        deleteCondition();
        data_->setValues(values.isEmpty() ? QVariant() : QVariant(values));
        return;
    }
    for (const auto& filter : std::as_const(filters_))
        if (filter->widget())
            writeWidgetValue(filter.get(), values.value(filter->name()), false);
    filter(nullptr);
}

// Predicate ---------------------------------------------------------------------

std::optional<QBPredicate> QBFiltersBar::predicate() const
{
    // A custom predicate beats the stored condition, and the condition beats the filters. A
    // condition that yields no predicate falls through to the filters.
    if (customPredicate_)
        return customPredicate_;
    if (data_ && data_->condition()) {
        if (std::optional<QBPredicate> condition = data_->condition()->predicate())
            return condition;
    }
    QList<QBPredicate> parts;
    for (const auto& filter : filters_) {
        if (!isActive(filter.get()) || hasUnreadableValue(filter.get()))
            continue;
        const QVariant value = filter->widget() ? predicateValueOf(filter.get()) : QVariant();
        if (value.metaType().id() == QMetaType::QVariantList) {
            // Each chosen object fills the template once. With clients A and B on, "client =
            // $value" becomes "client = A OR client = B"; a price filter that is also active is
            // then joined to this with "and".
            QList<QBPredicate> alternatives;
            for (const QVariant& element : value.toList())
                alternatives.append(QBFilter::predicateWithValue(filter->predicate(), element));
            if (noObjectEntryIsOn(filter.get()))
                alternatives.append(*filter->noObjectPredicate());
            parts.append(QBPredicate::orPredicate(alternatives));
        } else if (value.isValid()) {
            parts.append(QBFilter::predicateWithValue(filter->predicate(), value));
        } else {
            // A button filter has no value to fill in, so its predicate is used as it was given.
            parts.append(filter->predicate());
        }
    }
    // No value, as opposed to an empty predicate, means nothing is filtered; filter() lights the
    // "All" button on it.
    if (parts.isEmpty())
        return std::nullopt;
    return QBPredicate::andPredicate(parts);
}

QBCondition::ConditionFactory QBFiltersBar::conditionTemplates() const
{
    const ConditionsEditor& editor = installedConditionsEditor();
    // Templates depend on the controller being edited, so there are none until
    // loadConditionsController() has made one.
    if (editor.templates && conditionsController_)
        return editor.templates(conditionsController_.get());
    return {};
}

// Always aims for a compound condition at the root, as the stored condition and the editor expect
// one. No predicate is treated as an empty "and". The result can be null when the root object
// cannot be created.
QBCompoundCondition* QBFiltersBar::conditionFromPredicate(const std::optional<QBPredicate>& predicate) const
{
    const QBPredicate source = predicate.value_or(QBPredicate::andPredicate({}));
    QBCondition* made = QBCondition::conditionFromPredicate(source, conditionTemplates(), databaseManager_);
    if (auto* compound = dynamic_cast<QBCompoundCondition*>(made))
        return compound;
    // A lone comparison (or nothing convertible) goes under an and-combination.
    auto* root = QBDatabaseObject::create<QBCompoundCondition>(databaseManager_);
    if (root) {
        root->setType(QBCompoundCondition::And);
        if (made)
            root->addConditions({made});
    }
    return root;
}

void QBFiltersBar::setPredicate(const QBPredicate& predicate)
{
    if (!data_ || !databaseManager_)
        return;
    // The order matters: the values go first, then the old condition, and the new condition is set
    // last. Its notification reaches valuesDidChange(), which also drops a custom predicate.
    clearStoredValues();
    deleteCondition();
    data_->setCondition(conditionFromPredicate(predicate));
}

void QBFiltersBar::clearStoredValues()
{
    if (data_ && !data_->values().isNull())
        data_->setValues(QVariant());
}

void QBFiltersBar::deleteCondition()
{
    // Replacing the condition deletes it (with its tombstone, undoably).
    if (data_ && data_->condition())
        data_->setCondition(nullptr);
}

void QBFiltersBar::setCustomPredicate(const std::optional<QBPredicate>& predicate)
{
    if (predicate == customPredicate_)
        return;
    // Set before the stored data is cleared: both calls below notify valuesDidChange(), which
    // keeps the custom predicate as long as values and condition are null. Taking the predicate
    // away returns early and leaves the refresh to the caller, which in filter() follows anyway.
    customPredicate_ = predicate;
    if (!predicate)
        return;
    clearStoredValues();
    deleteCondition();
    filter(nullptr);
}

// The filter action -------------------------------------------------------------

void QBFiltersBar::activateFilter(QBFilter* filter)
{
    if (filter && filter->type() == QBFilterTypePopUp)
        updatePopUpButton(qobject_cast<QBFiltersBarPopUpButton*>(filter->widget()));
}

void QBFiltersBar::resetFilter(QBFilter* filter)
{
    if (!filter || !filter->widget())
        return;
    switch (filter->type()) {
    case QBFilterTypeText:
    case QBFilterTypeDate:
    case QBFilterTypeNumber:
        fieldOf(filter)->setObjectValue(QVariant());
        break;
    case QBFilterTypePopUp:
        QB::activateItemsWithTitles(menuOf(filter), {});
        updatePopUpButton(qobject_cast<QBFiltersBarPopUpButton*>(filter->widget()));
        break;
    case QBFilterTypeButton:
        buttonOf(filter)->setState(0);
        break;
    default:
        break;
    }
}

namespace {
// The window a control sits in; none for a missing or unplaced one.
QWidget* windowOf(const QObject* object)
{
    const auto* widget = qobject_cast<const QWidget*>(object);
    if (!widget)
        return nullptr;
    QWidget* window = widget->window();
    // A widget that is its own window and is not visible has not been placed anywhere, for example
    // the editor's view after its sheet has released it.
    return window == widget && !widget->isVisible() ? nullptr : window;
}
} // namespace

// The sender decides how much happens. A control inside the conditions sheet just validates that
// sheet, a control of the bar changes filters and stored data, and null only refreshes the buttons
// and the data source. The methods that have already changed the state themselves therefore pass
// null.
void QBFiltersBar::filter(QObject* sender)
{
    // The writes to data_ below notify valuesDidChange(), which returns at once while this is set;
    // otherwise it would restore the widgets and call this method again in the middle of its work.
    filtering_ = true;
    QWidget* conditionsView = conditionsController_ && conditionsController_->isViewLoaded() ? conditionsController_->view()
                                                                                            : nullptr;
    QWidget* conditionsWindow = windowOf(conditionsView);
    // With no sheet placed and no sender both sides are null, so this branch is taken and the cast
    // finds nothing to validate.
    if (windowOf(sender) == conditionsWindow) {
        if (auto* sheet = qobject_cast<QBAttachedWindow*>(conditionsWindow))
            sheet->validateSheet();
    } else if (sender) {
        QBFilter* changed = filterForWidget(sender);
        if (changed)
            activateFilter(changed);
        const bool all = sender == allButton_;
        for (const auto& other : std::as_const(filters_)) {
            // "All" resets every filter. Otherwise only rivals of the changed filter are reset:
            // with A and B in tag 3, clicking A switches B off, while a filter with tag 0 keeps
            // its value. The changed filter is compatible with itself and so stays as it is.
            if (all || (changed && !changed->isCompatibleWithFilter(other.get())))
                resetFilter(other.get());
        }
        // Using a filter gives up the condition and the custom predicate, which would otherwise
        // hide the filters in predicate(). The values are saved after the rivals have been reset,
        // so the stored map matches the widgets.
        deleteCondition();
        setCustomPredicate(std::nullopt);
        saveValues();
        if (all && searchField_) {
            searchField_->clear();
            // Clearing a line edit from code does not emit returnPressed, so it is emitted here
            // for whoever runs the search.
            Q_EMIT searchField_->returnPressed();
        }
    }
    markUnreadableFields();
    // Computed after the resets and the save, so that the buttons and the data source see the
    // final state.
    if (allButton_)
        allButton_->setState(predicate() ? 0 : 1);
    if (editButton_)
        editButton_->setState(data_ && data_->condition() ? 1 : 0);
    if (dataSource_)
        dataSource_->updateFilterPredicate();
    filtering_ = false;
}

// Stored data -------------------------------------------------------------------

void QBFiltersBar::setDatabaseManager(QBDatabaseManager* manager)
{
    if (manager == databaseManager_)
        return;
    databaseManager_ = manager;
    if (savedConditionsController_)
        savedConditionsController_->setDatabaseManager(manager);
    if (conditionsController_)
        conditionsController_->setDatabaseManager(manager);
    QBFiltersBarData* data = nullptr;
    // Data is looked up by the autosave name. Without a manager or a name the result is null, and
    // setData() then detaches the bar from its former data.
    if (manager && !autosaveName_.isEmpty())
        data = dynamic_cast<QBFiltersBarData*>(manager->filtersBarData(autosaveName_));
    setData(data);
}

void QBFiltersBar::setData(QBFiltersBarData* data)
{
    if (data == data_.get())
        return;
    // Observation of the old object ends before the pointer changes, so a late change there cannot
    // be taken for one of the new data.
    dataObservations_.clear();
    data_ = data;
    if (data_) {
        for (const QString key : {QStringLiteral("values"), QStringLiteral("condition")}) {
            dataObservations_.push_back(data_->observe(key, [this](QBRuntimeObject*, const QString& keyPath, const QBKeyValueChange&) {
                valuesDidChange(keyPath);
            }));
        }
    }
    // The menu and the list of saved conditions observe the same data object, so both have to be
    // moved along with the bar.
    if (savedConditionsObserver_)
        savedConditionsObserver_->setObservedObject(data_.get());
    if (savedConditionsController_) {
        savedConditionsController_->view(); // the list's observer is reached through its view
        if (auto* single = dynamic_cast<QBSingleDataSourceSectionsController*>(savedConditionsController_.get()))
            if (single->dataSource() && single->dataSource()->observer())
                single->dataSource()->observer()->setObservedObject(data_.get());
    }
    // Without data the widgets keep what they show and no refresh is made.
    if (data_) {
        restoreValues();
        filter(nullptr);
    }
}

void QBFiltersBar::valuesDidChange(const QString& key)
{
    // The bar's own writes from filter() end here; only changes from elsewhere, such as an undo or
    // a call of setValues(), go on.
    if (filtering_)
        return;
    if (!data_)
        return;
    QWidget* conditionsView = conditionsController_ && conditionsController_->isViewLoaded() ? conditionsController_->view()
                                                                                            : nullptr;
    // The condition has gone while its editor is still on screen, so the sheet is asked to
    // validate.
    if (!data_->condition() && conditionsView && conditionsView->window()->isVisible()) {
        if (auto* sheet = qobject_cast<QBAttachedWindow*>(conditionsView->window()))
            sheet->validateSheet();
    }
    // Only data that now holds something replaces the custom predicate. A value that became null
    // may come from setCustomPredicate() clearing the stored data, and the new custom predicate
    // has to survive that.
    if ((key == QStringLiteral("values") && !data_->values().isNull())
        || (key == QStringLiteral("condition") && data_->condition()))
        customPredicate_.reset();
    restoreValues();
    filter(nullptr);
}

// Hidden flags --------------------------------------------------------------------

void QBFiltersBar::saveState()
{
    if (autosaveName_.isEmpty())
        return;
    QVariantMap hidden;
    for (const auto& filter : std::as_const(filters_))
        hidden.insert(filter->name(), filter->isHidden());
    // The whole dictionary is replaced, so flags of filters that are not in the present list are
    // dropped. The key contains the autosave name, which keeps the flags of different bars apart.
    QBUserDefaults::standardUserDefaults()->setObject(hidden, StateKeyFormat.arg(autosaveName_));
}

void QBFiltersBar::restoreState()
{
    // Keeps the observers from treating each restored flag as a user's change; see
    // observeFilters().
    restoringState_ = true;
    if (!autosaveName_.isEmpty()) {
        const QVariantMap hidden = QBUserDefaults::standardUserDefaults()->dictionaryForKey(StateKeyFormat.arg(autosaveName_));
        for (const auto& filter : std::as_const(filters_)) {
            const QVariant entry = hidden.value(filter->name());
            // A filter without an entry keeps the hidden flag it was created with.
            if (entry.isValid())
                filter->setHidden(entry.toBool());
        }
    }
    restoringState_ = false;
}

void QBFiltersBar::encodeRestorableState(QVariantMap& state) const
{
    for (const auto& filter : filters_)
        state.insert(filter->name(), filter->isHidden());
}

void QBFiltersBar::restoreState(const QVariantMap& state)
{
    restoringState_ = true;
    for (const auto& filter : std::as_const(filters_)) {
        const QVariant entry = state.value(filter->name());
        // Only a real boolean is taken; a missing entry or one of another type leaves the filter
        // alone.
        if (entry.metaType().id() == QMetaType::Bool)
            filter->setHidden(entry.toBool());
    }
    restoringState_ = false;
}

// Customisation menu ----------------------------------------------------------------

void QBFiltersBar::buildCustomizationMenu()
{
    delete customizationMenu_;
    auto* menu = new QMenu(this);
    const QBFilter* previous = nullptr;
    for (const auto& filter : std::as_const(filters_)) {
        // A separator goes wherever the tag changes between neighbours: tags 1, 1, 2 give one
        // before the third item. Filters of one group therefore need to stand together in the
        // list.
        if (previous && previous->tag() != filter->tag())
            menu->addSeparator();
        // The menu item holds the filter weakly, so an old menu neither keeps a filter alive nor
        // touches a deleted one. Toggling the flag is enough, since the observer then updates the
        // bar.
        std::weak_ptr<QBFilter> weak = filter;
        QBMenuItem* item = QB::addItemWithTitle(menu, filter->title(), [weak](QBMenuItem*) {
            if (auto shared = weak.lock())
                shared->setHidden(!shared->isHidden());
        });
        // menuNeedsUpdate() finds the filter again by this name, not by the translated title.
        item->setData(filter->name());
        item->setCheckable(true);
        previous = filter.get();
    }
    connect(menu, &QMenu::aboutToShow, this, [this, menu] { menuNeedsUpdate(menu); });
    // An empty menu is kept as null, which makes contextMenuEvent() fall back to the default
    // handling.
    customizationMenu_ = menu->actions().isEmpty() ? nullptr : menu;
    if (!customizationMenu_)
        menu->deleteLater();
}

void QBFiltersBar::menuNeedsUpdate(QMenu* menu)
{
    QAction* separator = nullptr;
    for (QAction* item : menu->actions()) {
        if (item->isSeparator()) {
            // Each separator starts hidden and is shown once a visible item follows it. With
            // groups A, B and C and all of B disabled, the first separator stays hidden and the
            // second appears before C, so A and C have a single line between them.
            item->setVisible(false);
            separator = item;
            continue;
        }
        const QBFilter* filter = filterNamed(item->data().toString());
        const bool visible = filter && filter->isEnabled();
        item->setVisible(visible);
        item->setChecked(filter && !filter->isHidden());
        if (visible && separator)
            separator->setVisible(true);
    }
}

void QBFiltersBar::contextMenuEvent(QContextMenuEvent* event)
{
    if (!customizationMenu_) {
        QWidget::contextMenuEvent(event);
        return;
    }
    customizationMenu_->popup(event->globalPos());
}

// Controllers, saved conditions and the advanced filter -----------------------------

void QBFiltersBar::loadSavedConditionsController()
{
    if (savedConditionsController_)
        return;
    auto controller = std::make_unique<QBSingleDataSourceSectionsController>();
    controller->setDataSource(std::make_unique<QBSavedConditionsDataSource>());
    savedConditionsController_ = std::move(controller);
    updateWidgets();
    updateHeightAnimated(false);
}

void QBFiltersBar::unloadSavedConditionsController()
{
    if (!savedConditionsController_)
        return;
    savedConditionsController_.reset();
    updateWidgets();
    updateHeightAnimated(false);
}

void QBFiltersBar::loadConditionsController()
{
    if (conditionsController_)
        return;
    const ConditionsEditor& editor = installedConditionsEditor();
    // Without an installed editor the controller stays null, and edit() then does nothing.
    if (!editor.make) {
        qCWarning(lcQBStore) << "no conditions editor is installed; the advanced filter is unavailable";
        return;
    }
    conditionsController_ = editor.make();
    updateWidgets();
    updateHeightAnimated(false);
}

void QBFiltersBar::unloadConditionsController()
{
    if (!conditionsController_)
        return;
    conditionsController_.reset();
    updateWidgets();
    updateHeightAnimated(false);
}

void QBFiltersBar::chooseSavedCondition(QBRuntimeObject* object)
{
    auto* saved = dynamic_cast<QBSavedCondition*>(object);
    if (!data_ || !saved)
        return;
    clearStoredValues();
    deleteCondition();
    // The bar gets a copy, so editing its condition leaves the saved one alone, and
    // deleteCondition() deletes just the copy. A saved entry without a condition leaves the bar
    // with none.
    QBCompoundCondition* copy = saved->condition() ? dynamic_cast<QBCompoundCondition*>(saved->condition()->duplicate())
                                                   : nullptr;
    data_->setCondition(copy);
}

void QBFiltersBar::saveCondition(QAction* sender)
{
    auto* single = dynamic_cast<QBSingleDataSourceSectionsController*>(savedConditionsController_.get());
    if (!single || !single->dataSource() || !single->dataSource()->canAdd())
        return;
    auto* alert = new QBAlert(sender ? sender->text() : frameworkText("SaveCondition"), frameworkText("EnterFilterName"),
                              frameworkText("Cancel"), {frameworkText("OK")});
    auto* field = new QBTextField;
    field->resize(180, 20);
    field->setFixedSize(180, 20);
    alert->setAccessoryView(field);
    // The alert is answered later, when the bar or the field may already be gone; guarded pointers
    // let the block notice that. The alert itself is deleted in either case.
    QPointer<QBFiltersBar> self(this);
    QPointer<QBTextField> name(field);
    QWidget* window = savedConditionsButton_ ? savedConditionsButton_->window() : this->window();
    auto ended = [self, name](QBAlert* ended, qint64 index) {
        if (self && name && index == 0) // "OK"; the cancel button comes last
            self->saveConditionNamed(name->stringValue());
        ended->deleteLater();
    };
    if (activities_)
        alert->showInWindow(window, *activities_, std::move(ended));
    else
        alert->showInWindow(window, std::move(ended));
}

void QBFiltersBar::saveConditionNamed(const QString& name)
{
    auto* single = dynamic_cast<QBSingleDataSourceSectionsController*>(savedConditionsController_.get());
    // The checks of saveCondition() are repeated because the controller or its data source may
    // have changed while the alert was open. An empty name saves nothing.
    if (name.isEmpty() || !single || !single->dataSource() || !single->dataSource()->canAdd() || !data_)
        return;
    auto* saved = dynamic_cast<QBSavedCondition*>(single->dataSource()->newObject());
    if (!saved)
        return;
    saved->setName(name);
    // A present condition is duplicated so that the saved entry has its own objects. Otherwise the
    // current predicate is converted, with the widgets' values fixed in it as constants; if
    // nothing is filtered, an empty "and" is saved.
    QBCompoundCondition* condition = data_->condition()
                                         ? dynamic_cast<QBCompoundCondition*>(data_->condition()->duplicate())
                                         : conditionFromPredicate(predicate());
    saved->setCondition(condition);
    single->dataSource()->addNewObject(saved);
}

void QBFiltersBar::manageSavedConditions()
{
    if (!savedConditionsController_)
        return;
    QWidget* window = savedConditionsButton_ ? savedConditionsButton_->window() : this->window();
    showControllerInSheet(savedConditionsController_.get(), QStringLiteral("Saved Conditions"), window, activities_, {});
}

void QBFiltersBar::edit()
{
    if (!conditionsController_ || !data_)
        return;
    // The editor needs a condition to work on, so one is made from the active filters; a custom
    // predicate is not converted and the editor starts empty. predicate() is evaluated before
    // setPredicate() clears the values it is built from.
    if (!data_->condition())
        setPredicate(customPredicate_ ? QBPredicate::andPredicate({}) : predicate().value_or(QBPredicate::andPredicate({})));
    const ConditionsEditor& editor = installedConditionsEditor();
    if (editor.setRootCondition)
        editor.setRootCondition(conditionsController_.get(), data_->condition());
    QPointer<QBFiltersBar> self(this);
    QWidget* window = editButton_ ? editButton_->window() : this->window();
    showControllerInSheet(conditionsController_.get(), QStringLiteral("Advanced Filter"), window, activities_, [self] {
        // The bar or its controller may have gone while the sheet was open. The editor's root is
        // then set to null, so it does not hold on to a condition that a later filter action
        // deletes.
        if (!self || !self->conditionsController_)
            return;
        const ConditionsEditor& installed = installedConditionsEditor();
        if (installed.setRootCondition)
            installed.setRootCondition(self->conditionsController_.get(), nullptr);
        self->filter(nullptr);
    });
}

void QBFiltersBar::editSortDescriptors(QBButton* sender)
{
    if (sender)
        sender->setState(1);
    if (dataSource_)
        dataSource_->editSortDescriptors(sender);
}

void QBFiltersBar::setEnabled(bool enabled)
{
    // QWidget::setEnabled() is not virtual, so a call through a plain QWidget pointer does not
    // come here. The controls are set one by one, because a widget disabled explicitly stays
    // disabled when its parent is enabled again.
    QWidget::setEnabled(enabled);
    for (QWidget* widget : {static_cast<QWidget*>(sortButton_), static_cast<QWidget*>(allButton_),
                            static_cast<QWidget*>(savedConditionsButton_), static_cast<QWidget*>(editButton_),
                            static_cast<QWidget*>(expandButton_)})
        if (widget)
            widget->setEnabled(enabled);
    for (const auto& filter : std::as_const(filters_))
        if (filter->widget())
            filter->widget()->setEnabled(enabled);
}
