/*
 * Shows one record as a row: a pop-up of templates followed by the controls that the chosen
 * template describes. setObjectValue finds the template named in the record, builds the controls
 * through setWidgets and then starts observing the record. User acts go from a control to its
 * description, or from the pop-up through the template into the record; changes seen on the record
 * come back as queued work that selects the template again or updates the controls. Controls are
 * filed under their description's address, and recordAlive_ tells queued work that its record is
 * gone or was set anew.
 */
#include "editors/QBTemplateCell.h"

#include "controls/QBDateField.h"
#include "controls/QBDurationField.h"
#include "controls/QBInlineColorPicker.h"
#include "controls/QBPopUpButton.h"
#include "controls/QBTextField.h"
#include "foundation/QBFormatter.h"
#include "platform/QBUserDefaults.h"
#include "rules/QBTemplate.h"

#include <QAction>
#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QSignalBlocker>

namespace {

// A field's formatter that reads and writes through its description's (which
// the description keeps; the field needs one of its own).
class DescriptionFormatter : public QBFormatter {
public:
    explicit DescriptionFormatter(std::weak_ptr<QBTemplateWidget> description) : description_(std::move(description)) {}

    QString stringForObjectValue(const QVariant& value) const override
    {
        // The description may be gone while the field still exists; then, as with no formatter,
        // the value is shown as plain text.
        const auto description = description_.lock();
        return description && description->formatter() ? description->formatter()->stringForObjectValue(value)
                                                       : value.toString();
    }

    bool getObjectValue(QVariant* value, const QString& text, QString* errorDescription) const override
    {
        const auto description = description_.lock();
        if (description && description->formatter())
            return description->formatter()->getObjectValue(value, text, errorDescription);
        *value = text;
        return true;
    }

private:
    std::weak_ptr<QBTemplateWidget> description_;
};

// createControl draws a bezel only on editable fields, so a text field without one counts as a
// label.
bool isLabel(const QWidget* control)
{
    const auto* field = qobject_cast<const QBTextField*>(control);
    return field && !field->isBezeled();
}

QStringList itemTitles(const QBPopUpButton* button)
{
    QStringList titles;
    for (qsizetype index = 0; index < button->numberOfItems(); ++index)
        titles << button->itemAtIndex(index)->text();
    return titles;
}

void fillPopUp(QBPopUpButton* button, const QStringList& titles)
{
    if (itemTitles(button) == titles)
        return;
    button->itemsMenu()->clear();
    button->addItemsWithTitles(titles);
}

bool sameWidgets(const QBTemplateWidgetMap& a, const QBTemplateWidgetMap& b)
{
    // Descriptions compare by pointer: a newly made one counts as different even if it says the
    // same.
    return a.keys() == b.keys() && a.objects() == b.objects();
}

} // namespace

QBTemplateCell::QBTemplateCell(QWidget* parent)
    : QBTableCellView(parent)
    , rowLayout_(new QHBoxLayout(this))
{
    imageView()->hide();
    textField()->hide();
    rowLayout_->setContentsMargins(0, 0, Margin, 0);
    rowLayout_->setSpacing(Margin);
    templatesButton_ = new QBPopUpButton(false, this);
    connect(templatesButton_->itemsMenu(), &QMenu::triggered, this, [this](QAction*) { selectTemplate(); });
    // The callback captures this, so the destructor must remove it by this token.
    fontSizeToken_ = QBUserDefaults::standardUserDefaults()->addObserver(FontSizeKey, [this](const QVariant&) {
        applyFontSize();
    });
    applyFontSize();
    layoutRow();
}

QBTemplateCell::~QBTemplateCell()
{
    QBUserDefaults::standardUserDefaults()->removeObserver(fontSizeToken_);
    if (recordAlive_)
        *recordAlive_ = false;
}

// Templates ------------------------------------------------------------------------------------

void QBTemplateCell::setTemplates(const TemplateMap& templates)
{
    if (templates.keys() == templates_.keys() && templates.objects() == templates_.objects())
        return;
    templates_ = templates;
    fillTemplatesButton();
    setSelectedTemplate(templateNamedByRecord());
}

void QBTemplateCell::fillTemplatesButton()
{
    QStringList titles;
    for (const QBTemplate* entry : templates_.objects())
        titles << entry->title();
    // Refilling the menu is not a user's choice, so its signals stay blocked and selectTemplate is
    // not run.
    const QSignalBlocker blocker(templatesButton_->itemsMenu());
    fillPopUp(templatesButton_, titles);
}

void QBTemplateCell::setSelectedTemplate(const QBTemplate* selected)
{
    selectedTemplate_ = selected;
    {
        const QSignalBlocker blocker(templatesButton_->itemsMenu());
        // A template that is not on offer gives -1, and the pop-up then shows no selection.
        const qsizetype index = selected ? templates_.objects().indexOf(selected) : -1;
        if (index >= 0)
            templatesButton_->selectItemAtIndex(index);
        else
            templatesButton_->selectItem(nullptr);
    }
    QBRuntimeObject* record = objectValue();
    // Passing null gives the template no earlier descriptions to look at, unlike
    // scheduleWidgetsUpdate, which passes the present ones. Without a template or a record the
    // empty map removes the controls.
    setWidgets(selected && record ? selected->widgetsForObject(record, nullptr) : QBTemplateWidgetMap());
}

void QBTemplateCell::selectTemplate()
{
    const qsizetype index = templatesButton_->indexOfSelectedItem();
    QBRuntimeObject* record = objectValue();
    // Pop-up positions match the order of templates_, and at() below needs an index within it.
    if (!record || index < 0 || index >= templates_.count())
        return;
    // Only the record is changed here. The cell follows when the observed template name reports
    // the change.
    templates_.objects().at(index)->updateObject(record);
}

QString QBTemplateCell::templateNameKeyPath() const
{
    if (selectedTemplate_)
        return selectedTemplate_->objectTemplateNameKeyPath();
    return templates_.count() ? templates_.objects().first()->objectTemplateNameKeyPath() : QString();
}

const QBTemplate* QBTemplateCell::templateNamedByRecord() const
{
    const QString keyPath = templateNameKeyPath();
    if (!objectValue() || keyPath.isEmpty())
        return nullptr;
    return templates_.objectForKey(objectValue()->valueForKeyPath(keyPath).toString());
}

// Record -----------------------------------------------------------------------------------------

void QBTemplateCell::setObjectValue(QBRuntimeObject* object)
{
    // The old record's observations end first, and its flag is cleared so that work still queued
    // for it does nothing, even if the same record is set again.
    recordObservations_.clear();
    destructionObservation_ = QBObservation();
    if (recordAlive_)
        *recordAlive_ = false;
    // A new flag for each call: setting it must not revive work that was queued under the old one.
    recordAlive_ = std::make_shared<bool>(object != nullptr);
    QBTableCellView::setObjectValue(object);
    // Must come before observeRecord, which takes the key paths to watch from the selected
    // template.
    setSelectedTemplate(templateNamedByRecord());
    observeRecord();
}

void QBTemplateCell::observeRecord()
{
    QBRuntimeObject* record = objectValue();
    if (!record)
        return;
    destructionObservation_ = record->observeDestruction([this, alive = recordAlive_] {
        *alive = false;
        recordObservations_.clear();
        // The base setter is used because this class's own one would reset destructionObservation_
        // while its callback is running.
        QBTableCellView::setObjectValue(nullptr);
    });
    const QString keyPath = templateNameKeyPath();
    if (!keyPath.isEmpty())
        recordObservations_.push_back(
            record->observe(keyPath, [this](QBRuntimeObject*, const QString&, const QBKeyValueChange&) {
                scheduleTemplateSelection();
            }));
    // A record that names no known template is still watched through the first one, if there is
    // one.
    const QBTemplate* kind = selectedTemplate_ ? selectedTemplate_
                                               : (templates_.count() ? templates_.objects().first() : nullptr);
    if (!kind)
        return;
    for (const QString& observed : kind->objectKeyPathsToObserve())
        recordObservations_.push_back(
            record->observe(observed, [this](QBRuntimeObject*, const QString&, const QBKeyValueChange&) {
                scheduleWidgetsUpdate();
            }));
}

// The work runs only if the flag is still set and the cell still shows the same record. The
// address alone would not do, since a new record can be allocated where a deleted one was. The
// flag exists whenever this is called, because the calls come from observations that
// setObjectValue starts after making it.
void QBTemplateCell::schedule(std::function<void()> work)
{
    // Never inside the notification: the record may be half-way through a burst of edits.
    QMetaObject::invokeMethod(
        this,
        [this, alive = recordAlive_, record = objectValue(), work = std::move(work)] {
            if (*alive && objectValue() == record)
                work();
        },
        Qt::QueuedConnection);
}

void QBTemplateCell::scheduleTemplateSelection()
{
    schedule([this] { setSelectedTemplate(templateNamedByRecord()); });
}

void QBTemplateCell::scheduleWidgetsUpdate()
{
    schedule([this] {
        if (selectedTemplate_)
            setWidgets(selectedTemplate_->widgetsForObject(objectValue(), &widgets_));
    });
}

// Controls ---------------------------------------------------------------------------------------

void QBTemplateCell::setWidgets(const QBTemplateWidgetMap& widgets)
{
    if (sameWidgets(widgets, widgets_)) {
        for (const QBTemplateWidgetPointer& description : widgets_.objects())
            if (QWidget* control = controls_.value(description.get()))
                refreshControl(control, *description);
        return;
    }
    // Removing a control can run code that calls setWidgets again. Say this call takes generation
    // 5 and a nested one raises it to 6: after that removal 5 no longer equals 6, and this call
    // returns rather than overwrite the newer widgets.
    const quint64 generation = ++widgetsGeneration_;
    const QList<QBTemplateWidgetPointer> kept = widgets.objects();
    // A copy, because a nested call may replace widgets_ during the loop; it also keeps the old
    // descriptions alive until their controls are dealt with.
    const QList<QBTemplateWidgetPointer> present = widgets_.objects();
    for (const QBTemplateWidgetPointer& description : present) {
        if (kept.contains(description))
            continue;
        QPointer<QWidget> control = controls_.take(description.get());
        if (control) {
            rowLayout_->removeWidget(control);
            control->hide();
            // Deletion waits for the event loop, since the control may be the sender of the signal
            // being handled.
            control->deleteLater();
        }
        if (generation != widgetsGeneration_)
            return;
    }
    widgets_ = widgets;
    for (const QBTemplateWidgetPointer& description : widgets_.objects()) {
        if (QWidget* control = controls_.value(description.get())) {
            refreshControl(control, *description);
            continue;
        }
        QWidget* control = createControl(description);
        if (!control)
            continue;
        control->setParent(this);
        applyFontSize(control);
        controls_.insert(description.get(), control);
    }
    layoutRow();
}

QWidget* QBTemplateCell::controlForKey(const QString& key) const
{
    const QBTemplateWidgetPointer description = widgets_.objectForKey(key);
    return description ? controls_.value(description.get()).data() : nullptr;
}

QList<QWidget*> QBTemplateCell::rowViews() const
{
    QList<QWidget*> views{templatesButton_.data()};
    for (const QBTemplateWidgetPointer& description : widgets_.objects())
        if (QWidget* control = controls_.value(description.get()))
            views << control;
    return views;
}

QWidget* QBTemplateCell::createControl(const QBTemplateWidgetPointer& description)
{
    // The connections hold the description weakly: an act that arrives after the description is
    // gone does nothing, and the control does not keep it alive.
    const std::weak_ptr<QBTemplateWidget> weak = description;
    QWidget* control = nullptr;
    switch (description->control()) {
    case QBTemplateWidget::Control::TextField:
    case QBTemplateWidget::Control::DateField:
    case QBTemplateWidget::Control::DurationField: {
        QBTextField* field = description->control() == QBTemplateWidget::Control::DateField ? new QBDateField
                           : description->control() == QBTemplateWidget::Control::DurationField
                               ? static_cast<QBTextField*>(new QBDurationField)
                               : new QBTextField;
        const bool editable = description->isEditable();
        field->setEditable(editable);
        // isLabel reads the bezel later, so this also decides how layoutRow sizes the field.
        field->setBezeled(editable);
        if (editable && description->formatter()
            && description->control() == QBTemplateWidget::Control::TextField)
            field->setFormatter(std::make_unique<DescriptionFormatter>(weak));
        QObject::connect(field, &QBTextField::action, field, [weak](QBTextField* sender) {
            if (const auto target = weak.lock())
                target->editField(sender->objectValue());
        });
        control = field;
        break;
    }
    case QBTemplateWidget::Control::PopUpButton: {
        auto* button = new QBPopUpButton(false);
        QObject::connect(button->itemsMenu(), &QMenu::triggered, button, [weak, button](QAction* item) {
            if (const auto target = weak.lock())
                target->chooseItemAtIndex(button->itemsMenu()->actions().indexOf(item));
        });
        control = button;
        break;
    }
    case QBTemplateWidget::Control::Button: {
        auto* box = new QCheckBox;
        // clicked is not emitted by setChecked, so refreshControl can't toggle the description.
        QObject::connect(box, &QCheckBox::clicked, box, [weak] {
            if (const auto target = weak.lock())
                target->toggle();
        });
        control = box;
        break;
    }
    case QBTemplateWidget::Control::ColorPicker: {
        auto* picker = new QBInlineColorPicker;
        QObject::connect(picker, &QBInlineColorPicker::action, picker, [weak](QBInlineColorPicker* sender) {
            if (const auto target = weak.lock())
                target->pickColor(sender->selectedColor());
        });
        control = picker;
        break;
    }
    case QBTemplateWidget::Control::Custom:
        // The application's own controls (an owners view) come with its screens.
        break;
    }
    if (control)
        refreshControl(control, *description);
    return control;
}

void QBTemplateCell::refreshControl(QWidget* control, const QBTemplateWidget& description)
{
    const QSignalBlocker blocker(control);
    if (auto* field = qobject_cast<QBTextField*>(control)) {
        if (description.kind() == QBTemplateWidget::Label)
            field->setStringValue(description.text());
        else
            field->setObjectValue(description.objectValue());
    } else if (auto* button = qobject_cast<QBPopUpButton*>(control)) {
        // The menu is an object of its own that sends its own signals, so blocking the button
        // doesn't silence it.
        const QSignalBlocker menuBlocker(button->itemsMenu());
        fillPopUp(button, description.titles());
        if (description.selectedIndex() >= 0)
            button->selectItemAtIndex(description.selectedIndex());
        else
            button->selectItem(nullptr);
    } else if (auto* box = qobject_cast<QCheckBox*>(control)) {
        box->setText(description.text());
        box->setChecked(description.state() != 0);
    } else if (auto* picker = qobject_cast<QBInlineColorPicker*>(control)) {
        picker->setSelectedColor(description.color());
    }
}

// Layout -----------------------------------------------------------------------------------------

void QBTemplateCell::layoutRow()
{
    // takeAt hands over the layout item but not the widget, so deleting it empties the row and
    // leaves the controls alive.
    while (rowLayout_->count())
        delete rowLayout_->takeAt(0);
    for (QWidget* view : rowViews()) {
        // The order of the tests matters: a label is a QBTextField too, and must be caught before
        // the last branch gives it a fixed width.
        if (qobject_cast<QAbstractButton*>(view)) {
            // Pop-ups and check boxes give way first, never below the minimum.
            view->setMinimumWidth(MinimumControlWidth);
            view->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
        } else if (isLabel(view)) {
            // Labels keep their text the longest.
            view->setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Fixed);
            view->setMinimumWidth(view->sizeHint().width());
        } else if (qobject_cast<QBTextField*>(view)) {
            // A size hint of 40 gives 70, and one of 120 stays 120.
            view->setFixedWidth(std::max(view->sizeHint().width(), MinimumControlWidth));
        }
        rowLayout_->addWidget(view, 0, Qt::AlignVCenter);
        view->show();
    }
    rowLayout_->addStretch(1);
    updateGeometry();
}

void QBTemplateCell::applyFontSize()
{
    for (QWidget* view : rowViews())
        applyFontSize(view);
    // Widths were set from size hints, which change with the font. The constructor's own call
    // finds no controls yet, and the constructor lays out the row itself afterwards.
    if (!controls_.isEmpty())
        layoutRow();
}

void QBTemplateCell::applyFontSize(QWidget* widget) const
{
    const double size = QBUserDefaults::standardUserDefaults()->doubleForKey(FontSizeKey);
    // A size of zero or less leaves the widget's font as it is; setPointSizeF needs a positive
    // value.
    if (size <= 0)
        return;
    QFont font = widget->font();
    font.setPointSizeF(size);
    widget->setFont(font);
}
