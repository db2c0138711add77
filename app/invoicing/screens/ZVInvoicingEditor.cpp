/*
 * Builds a form whose widgets read and write the edited objects through one proxy. An edit goes
 * from a widget's signal to setValue, which drops unchanged values, writes inside an undo group
 * and refreshes the form; changes made elsewhere arrive through key observers, which queue one
 * refresh for a later turn of the event loop. The refreshing_ flag separates the two directions:
 * while it is set, setValue writes nothing. Long text waits on a timer, and commitTyping writes it
 * early when the focus leaves or the objects are about to change.
 */
#include "ZVInvoicingEditor.h"

#include "foundation/QBConstant.h"
#include "foundation/QBMasterObject.h"
#include "platform/QBDecimal.h"
#include "platform/QBLocalizedString.h"
#include "platform/QBRuntimeObject.h"
#include "platform/QBUndoManager.h"
#include "store/QBDatabaseManager.h"
#include "store/QBDatabaseObject.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QFormLayout>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QEvent>
#include <QTimer>

namespace {

// Decides which widget class refreshField casts to, so a field's kind must match the widget its
// add method created.
enum class Kind { Text, LongText, Decimal, Date, Check, Choice };

// Objects compare by identity, constants too; anything else by value.
bool sameValue(const QVariant& a, const QVariant& b)
{
    if (a.metaType() == QMetaType::fromType<QBRuntimeObject*>() || b.metaType() == QMetaType::fromType<QBRuntimeObject*>())
        return qbUnwrap(a) == qbUnwrap(b);
    if (a.metaType() == QMetaType::fromType<const QBConstant*>() || b.metaType() == QMetaType::fromType<const QBConstant*>())
        return a.value<const QBConstant*>() == b.value<const QBConstant*>();
    // An invalid value equals only another invalid one, which keeps a missing value distinct from
    // an empty text or a zero.
    if (!a.isValid() || !b.isValid())
        return a.isValid() == b.isValid();
    return a == b;
}

} // namespace

struct ZVInvoicingEditor::Field {
    QString key;
    Kind kind;
    // Goes null when the widget is destroyed; refreshField and commitTyping then skip the field.
    QPointer<QWidget> widget;
    Choices choices;
    QString noneKey;
    // Runs parallel to the combo box's entries: entry 2 of the box stands for values[2], so both
    // are always rebuilt together.
    QList<QVariant> values;
};

ZVInvoicingEditor::ZVInvoicingEditor(const QString& actionKey, QObject* parent)
    : QBEditViewController(parent), actionKey_(actionKey)
{
}

ZVInvoicingEditor::~ZVInvoicingEditor()
{
    // The members outlive the destructor's body, so the proxy still exists while its observers are
    // taken off.
    if (proxy_)
        for (const QString& key : std::as_const(observedKeys_))
            proxy_->removeObserver(this, key);
}

void ZVInvoicingEditor::setObjects(const QList<QBRuntimeObject*>& objects)
{
    // An empty list has no proxy by design, so for it equality alone is enough to stop here.
    if (objects == objects_ && (proxy_ || objects.isEmpty()))
        return;
    // Must run before the proxy is replaced, or text still waiting on its timer would be written
    // to the newly set objects.
    commitTyping();
    if (proxy_)
        for (const QString& key : std::as_const(observedKeys_))
            proxy_->removeObserver(this, key);
    proxy_.reset();
    objects_ = objects;
    if (!objects.isEmpty()) {
        proxy_ = std::make_unique<QBMasterObject>(objects);
        // Observers belong to one proxy, so a new one needs all the collected keys registered
        // again.
        for (const QString& key : std::as_const(observedKeys_))
            proxy_->addObserver(this, key, [this](QBMasterObject*, const QString&, void*) { scheduleRefresh(); });
    }
    view();
    refresh();
}

QWidget* ZVInvoicingEditor::field(const QString& key) const
{
    for (const std::shared_ptr<Field>& field : fields_)
        if (field->key == key)
            return field->widget;
    return nullptr;
}

QVariant ZVInvoicingEditor::value(const QString& key) const
{
    return proxy_ ? proxy_->valueForKey(key) : QVariant();
}

void ZVInvoicingEditor::change(const std::function<void()>& apply)
{
    // The undo manager comes from the first object alone; without one the change still runs, only
    // ungrouped.
    auto* object = objects_.isEmpty() ? nullptr : dynamic_cast<QBDatabaseObject*>(objects_.first());
    QBUndoManager* undo = object && object->databaseManager() ? object->databaseManager()->undoManager() : nullptr;
    if (undo)
        undo->beginUndoGrouping();
    apply();
    if (undo) {
        undo->setActionName(QBLocalizedString(actionKey_));
        undo->endUndoGrouping();
    }
}

void ZVInvoicingEditor::setValue(const QString& key, const QVariant& value)
{
    // Signals that widgets emit while the form fills them end here instead of being written back.
    if (!proxy_ || refreshing_)
        return;
    // An unchanged value opens no undo group, for example when Return is pressed in a field whose
    // text is already the stored one.
    if (sameValue(proxy_->valueForKey(key), value))
        return;
    change([&] { proxy_->setValueForKey(value, key); });
    // A setter may normalise the value (an empty title becomes the default).
    refresh();
}

void ZVInvoicingEditor::loadView()
{
    auto* root = new QWidget;
    root->setObjectName(metaObject()->className());
    // Set before addFields, because the add methods put their rows into form_.
    form_ = new QFormLayout(root);
    addFields();
    setView(root);
    refresh();
}

bool ZVInvoicingEditor::eventFilter(QObject* watched, QEvent* event)
{
    // Only long text fields install this filter. Leaving one writes its text at once instead of
    // after the pause, and the event still goes on to the base class.
    if (event->type() == QEvent::FocusOut)
        commitTyping();
    return QBEditViewController::eventFilter(watched, event);
}

void ZVInvoicingEditor::commitTyping()
{
    for (const std::shared_ptr<Field>& field : std::as_const(fields_)) {
        if (field->kind != Kind::LongText || !field->widget)
            continue;
        auto* pause = field->widget->findChild<QTimer*>(QString(), Qt::FindDirectChildrenOnly);
        // A running timer is the sign of unwritten typing. It is stopped before the write so that
        // the same text is not written again at the timeout, and so that the refresh at the end of
        // setValue no longer skips this field as still being typed in.
        if (pause && pause->isActive()) {
            pause->stop();
            setValue(field->key, static_cast<QPlainTextEdit*>(field->widget.data())->toPlainText());
        }
    }
}

void ZVInvoicingEditor::observe(const QString& key)
{
    // Two fields on one key share a single observer. The key is remembered even without a proxy,
    // and setObjects registers it once there is one.
    if (observedKeys_.contains(key))
        return;
    observedKeys_ << key;
    if (proxy_)
        proxy_->addObserver(this, key, [this](QBMasterObject*, const QString&, void*) { scheduleRefresh(); });
}

void ZVInvoicingEditor::scheduleRefresh()
{
    // Any number of notifications before the timer fires end in one refresh: a change that touches
    // five keys fills the form once.
    if (refreshPending_)
        return;
    refreshPending_ = true;
    QTimer::singleShot(0, this, [this] {
        // Cleared before the refresh, so a change reported while it runs can queue another one.
        // With this object as the timer's context, nothing runs after its destruction.
        refreshPending_ = false;
        refresh();
    });
}

QLineEdit* ZVInvoicingEditor::addText(const QString& key, const QString& labelKey)
{
    auto* edit = new QLineEdit;
    edit->setObjectName(key);
    form_->addRow(QBLocalizedString(labelKey), edit);
    fields_ << std::make_shared<Field>(Field{key, Kind::Text, edit, {}, {}, {}});
    // This signal comes on Return or when the focus leaves, so the text is written whole and not
    // at each keystroke.
    connect(edit, &QLineEdit::editingFinished, this, [this, edit, key] { setValue(key, edit->text()); });
    observe(key);
    return edit;
}

QPlainTextEdit* ZVInvoicingEditor::addLongText(const QString& key, const QString& labelKey)
{
    auto* edit = new QPlainTextEdit;
    edit->setObjectName(key);
    edit->setTabChangesFocus(true);
    edit->setMaximumHeight(80);
    form_->addRow(QBLocalizedString(labelKey), edit);
    fields_ << std::make_shared<Field>(Field{key, Kind::LongText, edit, {}, {}, {}});
    // A burst of typing is one change: written after a pause or when the focus leaves.
    auto* pause = new QTimer(edit);
    pause->setSingleShot(true);
    pause->setInterval(TypingPauseMilliseconds);
    connect(pause, &QTimer::timeout, this, [this, edit, key] { setValue(key, edit->toPlainText()); });
    // Each edit restarts the pause: with 1000 milliseconds, keystrokes at 0, 400 and 900 give one
    // write at 1900. Text put in by refresh is not typing and must not start it.
    connect(edit, &QPlainTextEdit::textChanged, pause, [this, pause] {
        if (!refreshing_)
            pause->start();
    });
    edit->installEventFilter(this);
    observe(key);
    return edit;
}

QLineEdit* ZVInvoicingEditor::addDecimal(const QString& key, const QString& labelKey, bool readOnly)
{
    auto* edit = new QLineEdit;
    edit->setObjectName(key);
    edit->setReadOnly(readOnly);
    form_->addRow(QBLocalizedString(labelKey), edit);
    fields_ << std::make_shared<Field>(Field{key, Kind::Decimal, edit, {}, {}, {}});
    // A read-only field gets no write handler, yet it is registered and observed like the others
    // and so keeps following its value.
    if (!readOnly)
        connect(edit, &QLineEdit::editingFinished, this, [this, edit, key] {
            const QString text = edit->text().trimmed();
            bool ok = false;
            // A comma counts as the decimal point, so "12,5" is parsed as "12.5". When parsing
            // fails, the refresh below replaces the typed text with the stored value.
            const QBDecimal number = QBDecimal::fromString(QString(text).replace(QLatin1Char(','), QLatin1Char('.')), &ok);
            // An unreadable number changes nothing; an empty one clears the value.
            if (text.isEmpty())
                setValue(key, QVariant::fromValue(QBDecimal::notANumber()));
            else if (ok)
                setValue(key, QVariant::fromValue(number));
            else
                refresh();
        });
    observe(key);
    return edit;
}

QDateEdit* ZVInvoicingEditor::addDate(const QString& key, const QString& labelKey)
{
    auto* edit = new QDateEdit;
    edit->setObjectName(key);
    edit->setCalendarPopup(true);
    form_->addRow(QBLocalizedString(labelKey), edit);
    fields_ << std::make_shared<Field>(Field{key, Kind::Date, edit, {}, {}, {}});
    connect(edit, &QDateEdit::editingFinished, this, [this, edit, key] {
        // The field holds no time of day, so the value written is local midnight of the chosen
        // day.
        setValue(key, QDateTime(edit->date(), QTime(0, 0)));
    });
    observe(key);
    return edit;
}

QCheckBox* ZVInvoicingEditor::addCheck(const QString& key, const QString& labelKey)
{
    auto* box = new QCheckBox(QBLocalizedString(labelKey));
    box->setObjectName(key);
    form_->addRow(QString(), box);
    fields_ << std::make_shared<Field>(Field{key, Kind::Check, box, {}, {}, {}});
    // Unlike toggled, clicked is not emitted by setChecked, so filling the form does not trigger
    // it.
    connect(box, &QCheckBox::clicked, this, [this, key](bool checked) { setValue(key, checked); });
    observe(key);
    return box;
}

QComboBox* ZVInvoicingEditor::addChoice(const QString& key, const QString& labelKey, Choices choices,
                                        const QString& noneKey)
{
    auto* box = new QComboBox;
    box->setObjectName(key);
    form_->addRow(QBLocalizedString(labelKey), box);
    auto field = std::make_shared<Field>(Field{key, Kind::Choice, box, std::move(choices), noneKey, {}});
    fields_ << field;
    // The handler looks the value up at the moment of the pick, since each refresh rebuilds the
    // list and a captured copy would go stale. The weak pointer keeps the connection from
    // prolonging the field's life.
    std::weak_ptr<Field> weak = field;
    connect(box, &QComboBox::activated, this, [this, weak](int index) {
        std::shared_ptr<Field> chosen = weak.lock();
        if (chosen && index >= 0 && index < chosen->values.size())
            setValue(chosen->key, chosen->values[index]);
    });
    observe(key);
    return box;
}

QPushButton* ZVInvoicingEditor::addButton(const QString& name, const QString& titleKey, std::function<void()> run)
{
    auto* button = new QPushButton(QBLocalizedString(titleKey));
    button->setObjectName(name);
    // Keeps Return in a field from pressing the button when the form sits in a dialog.
    button->setAutoDefault(false);
    form_->addRow(QString(), button);
    buttons_ << button;
    // The action runs as given, outside any undo group; one that edits objects can wrap its work
    // in change.
    connect(button, &QPushButton::clicked, this, [run = std::move(run)] { run(); });
    return button;
}

void ZVInvoicingEditor::refresh()
{
    // Until loadView has made the form there is nothing to fill.
    if (!form_)
        return;
    // Covers the whole pass, because setting a widget's content emits the same signals as an edit
    // by the user.
    refreshing_ = true;
    for (const std::shared_ptr<Field>& field : std::as_const(fields_))
        refreshField(*field);
    for (const QPointer<QWidget>& button : std::as_const(buttons_))
        if (button)
            button->setEnabled(proxy_ != nullptr);
    refreshing_ = false;
}

void ZVInvoicingEditor::refreshField(Field& field)
{
    if (!field.widget)
        return;
    const bool editing = proxy_ != nullptr;
    field.widget->setEnabled(editing);
    // Without a proxy this is invalid, which shows as empty text, an unchecked box or today's date
    // in a disabled field.
    const QVariant current = value(field.key);
    switch (field.kind) {
    case Kind::Text: {
        auto* edit = static_cast<QLineEdit*>(field.widget.data());
        // Setting equal text again would still move the cursor to the end, so it is left alone.
        if (edit->text() != current.toString())
            edit->setText(current.toString());
        break;
    }
    case Kind::LongText: {
        auto* edit = static_cast<QPlainTextEdit*>(field.widget.data());
        // A burst still being typed is the user's: it is written at its pause, not replaced.
        const auto* pause = edit->findChild<QTimer*>(QString(), Qt::FindDirectChildrenOnly);
        if (pause && pause->isActive())
            break;
        if (edit->toPlainText() != current.toString())
            edit->setPlainText(current.toString());
        break;
    }
    case Kind::Decimal: {
        auto* edit = static_cast<QLineEdit*>(field.widget.data());
        const QBDecimal number = current.value<QBDecimal>();
        // An emptied field is written as not-a-number, so that value is shown as empty text again.
        const QString text = !current.isValid() || number.isNaN() ? QString() : number.toString();
        if (edit->text() != text)
            edit->setText(text);
        break;
    }
    case Kind::Date: {
        auto* edit = static_cast<QDateEdit*>(field.widget.data());
        const QDate date = current.toDateTime().date();
        // A date field has no empty state, so a missing date is displayed as today.
        edit->setDate(date.isValid() ? date : QDate::currentDate());
        break;
    }
    case Kind::Check:
        static_cast<QCheckBox*>(field.widget.data())->setChecked(current.toBool());
        break;
    case Kind::Choice: {
        auto* box = static_cast<QComboBox*>(field.widget.data());
        // The entries are asked for anew at each refresh, since the choices may depend on the
        // objects now edited.
        box->clear();
        field.values.clear();
        // The entry for no choice comes first and carries a null object pointer, so picking it
        // writes null.
        if (!field.noneKey.isEmpty()) {
            box->addItem(QBLocalizedString(field.noneKey));
            field.values << QVariant::fromValue(static_cast<QBRuntimeObject*>(nullptr));
        }
        if (editing && field.choices)
            for (const auto& [title, choice] : field.choices()) {
                box->addItem(title);
                field.values << choice;
            }
        int selected = -1;
        // With an invalid current value only an entry holding an object pointer may match, such as
        // the null one of the no-choice entry; constants and plain values then stay unselected.
        for (int i = 0; i < field.values.size(); ++i)
            if (sameValue(field.values[i], current) &&
                (current.isValid() || field.values[i].metaType() == QMetaType::fromType<QBRuntimeObject*>())) {
                selected = i;
                break;
            }
        // Adding the first entry to the empty box made it current, so a failed search must set -1
        // explicitly.
        box->setCurrentIndex(selected);
        break;
    }
    }
}
