/*
 * Keeps a list of bindings, each joining a control to a property key through a reader and a
 * writer, and moves values both ways. User edits go from the control's signal to commit, which
 * writes inside an undo group, while property changes arrive through observations and go to show.
 * The showing_ flag separates the two directions, so a value being displayed is not written back.
 * Bindings may be added before or after the object is set, because add and setObject both renew
 * the observations and refresh the controls.
 */
#include "export/screens/ZVExportPaneBinder.h"

#include "platform/QBUndoManager.h"
#include "store/QBDatabaseManager.h"
#include "store/QBDatabaseObject.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QLineEdit>
#include <QScopedValueRollback>
#include <QSignalBlocker>

ZVExportPaneBinder::ZVExportPaneBinder(QObject* parent)
    : QObject(parent)
{
}

ZVExportPaneBinder::~ZVExportPaneBinder() = default;

QBDatabaseObject* ZVExportPaneBinder::object() const
{
    // The cast holds because setObject, the one place that fills object_, takes a
    // QBDatabaseObject.
    return static_cast<QBDatabaseObject*>(object_.get());
}

void ZVExportPaneBinder::setObject(QBDatabaseObject* object)
{
    if (object == object_.get())
        return;
    object_.reset(object);
    observeAll();
    for (const Binding& binding : std::as_const(bindings_))
        show(binding);
}

void ZVExportPaneBinder::bindText(QLineEdit* field, const QString& key, const QString& actionName, Reader read,
                                  Writer write)
{
    add({Kind::Text, field, key, actionName, false, std::move(read), std::move(write)});
    // The slot keeps an index and not a reference, since a later append may move the list's
    // storage. Bindings are not removed, so the index stays right.
    const qsizetype index = bindings_.size() - 1;
    connect(field, &QLineEdit::editingFinished, this, [this, index, field] {
        commit(bindings_[index], field->text());
    });
}

void ZVExportPaneBinder::bindChoice(QComboBox* button, const QString& key, const QString& actionName, Reader read,
                                    Writer write)
{
    add({Kind::Choice, button, key, actionName, false, std::move(read), std::move(write)});
    const qsizetype index = bindings_.size() - 1;
    connect(button, &QComboBox::activated, this, [this, index, button](int row) {
        commit(bindings_[index], button->itemData(row));
    });
}

void ZVExportPaneBinder::bindCheck(QAbstractButton* box, const QString& key, const QString& actionName, bool negated,
                                   Reader read, Writer write)
{
    add({Kind::Check, box, key, actionName, negated, std::move(read), std::move(write)});
    const qsizetype index = bindings_.size() - 1;
    connect(box, &QAbstractButton::toggled, this, [this, index](bool checked) {
        const Binding& binding = bindings_[index];
        // For a negated binding, ticking the box commits false and clearing it commits true.
        commit(binding, binding.negated ? !checked : checked);
    });
}

void ZVExportPaneBinder::add(Binding binding)
{
    bindings_.append(std::move(binding));
    observeAll();
    show(bindings_.last());
}

void ZVExportPaneBinder::observeAll()
{
    // The old observations go first, so the previous object no longer drives the controls and no
    // key is observed twice after a new binding is added.
    observations_.clear();
    QBRuntimeObject* object = object_.get();
    if (!object)
        return;
    for (qsizetype index = 0; index < bindings_.size(); ++index)
        observations_.push_back(object->observe(bindings_[index].key, [this, index](QBRuntimeObject*, const QString&,
                                                                                     const QBKeyValueChange&) {
            show(bindings_[index]);
        }));
}

void ZVExportPaneBinder::show(const Binding& binding)
{
    // The control is held weakly and may have been destroyed before its binder.
    if (!binding.control)
        return;
    QBRuntimeObject* object = object_.get();
    // Without an object the value is an invalid QVariant: text becomes empty, a pop-up finds no
    // row, and a check box reads false, which ticks a negated one.
    const QVariant value = object ? binding.read(object) : QVariant();
    // setText and the like can set off signals that end in commit, which returns while this flag
    // is true. The old value comes back when the function ends.
    const QScopedValueRollback<bool> guard(showing_, true);
    switch (binding.kind) {
    case Kind::Text:
        static_cast<QLineEdit*>(binding.control.data())->setText(value.toString());
        break;
    case Kind::Choice: {
        auto* button = static_cast<QComboBox*>(binding.control.data());
        // findData gives -1 for a value no row holds, which leaves the pop-up without a selection.
        button->setCurrentIndex(button->findData(value));
        break;
    }
    case Kind::Check: {
        auto* box = static_cast<QAbstractButton*>(binding.control.data());
        const QSignalBlocker blocker(box);
        box->setChecked(binding.negated ? !value.toBool() : value.toBool());
        break;
    }
    }
}

void ZVExportPaneBinder::commit(const Binding& binding, const QVariant& value)
{
    QBRuntimeObject* object = object_.get();
    if (showing_ || !object)
        return;
    // editingFinished also comes when a field loses focus unedited. An equal value therefore makes
    // no undo step and just refreshes the control.
    if (binding.read(object) == value) {
        show(binding);
        return;
    }
    undoStep(this->object(), binding.actionName, [&] { binding.write(object, value); });
    // The setter may store something else (a default for an empty value).
    show(binding);
}

void ZVExportPaneBinder::undoStep(QBDatabaseObject* object, const QString& actionName, const std::function<void()>& change)
{
    // The object may have no database manager or no undo manager. The change still runs then, but
    // without a group.
    QBUndoManager* undo = object && object->databaseManager() ? object->databaseManager()->undoManager() : nullptr;
    if (undo)
        undo->beginUndoGrouping();
    change();
    if (undo) {
        // The name is set while the group is still open, so that it belongs to this step.
        undo->setActionName(actionName);
        undo->endUndoGrouping();
    }
}
