#include "transaction-editor/ZVCompletingField.h"

#include "controls/QBComboBox.h"

#include <QLineEdit>
#include <QResizeEvent>

namespace {
constexpr int ListButtonWidth = 22;
}

ZVCompletingField::ZVCompletingField(QWidget* parent) : QBTextField(parent), comboBox_(new QBComboBox(this))
{
    comboBox_->setObjectName(QStringLiteral("completions"));
    // The field edits; the combo box only matches and lists.
    comboBox_->setFocusPolicy(Qt::NoFocus);
    comboBox_->setFixedWidth(ListButtonWidth);
    comboBox_->setUpdatesCompletions(false);
    setRightAccessoryView(comboBox_);
    connect(editor(), &QLineEdit::textEdited, this, &ZVCompletingField::textEdited);
    connect(comboBox_, &QComboBox::activated, this,
            [this](int index) { chooseCompletion(comboBox_->itemText(index)); });
}

void ZVCompletingField::setCompletionsSet(QBCountedSet* set)
{
    comboBox_->setCompletionsSet(set);
}

void ZVCompletingField::chooseCompletion(const QString& text)
{
    setStringValue(text);
    sendAction();
}

void ZVCompletingField::textEdited(const QString& text)
{
    // Only typing at the end completes: deleting (the completed rest too) or editing
    // inside keeps the text as typed.
    const bool inserted = text.size() > typed_.size() && editor()->cursorPosition() == text.size();
    typed_ = text;
    if (!inserted)
        return;
    const std::optional<QVariant> completion = comboBox_->completedString(text);
    if (!completion)
        return;
    const QString shown = comboBox_->displayString(*completion);
    if (shown.size() <= text.size())
        return;
    // The typed part in the user's letters, the rest selected so that typing on replaces it.
    editor()->setText(text + shown.mid(text.size()));
    editor()->setSelection(int(text.size()), int(shown.size() - text.size()));
}

void ZVCompletingField::editingDidBegin()
{
    QBTextField::editingDidBegin();
    typed_.clear();
}

void ZVCompletingField::resizeEvent(QResizeEvent* event)
{
    const QRect frame = rect();
    comboBox_->setGeometry(frame.right() - ListButtonWidth, frame.top(), ListButtonWidth, frame.height());
    QBTextField::resizeEvent(event);
}
