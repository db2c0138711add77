#pragma once

#include "controls/QBTextField.h"

class QBComboBox;

#include "foundation/QBCountedSet.h"

// A text field of the editor whose typing completes from a completion set (the texts
// already used in the document, most used first), through the completing combo box at
// its right edge: the combo box matches (ignoring case and diacritics) and lists the
// completions; the field keeps its own edit, so that only a changed text commits. A
// completion chosen from the list commits at once.
class ZVCompletingField : public QBTextField {
    Q_OBJECT
public:
    explicit ZVCompletingField(QWidget* parent = nullptr);

    QBComboBox* comboBox() const { return comboBox_; }
    // Not owned; the manager's sets outlive its screens.
    void setCompletionsSet(QBCountedSet* set);
    // The list entry shown as that text, committed as if typed.
    void chooseCompletion(const QString& text);

protected:
    void resizeEvent(QResizeEvent* event) override;
    void editingDidBegin() override;

private:
    void textEdited(const QString& text);

    QBComboBox* comboBox_;
    // What the user typed at the last change, without the completed rest.
    QString typed_;
};
