#pragma once

#include "foundation/QBCountedSet.h"

#include <QComboBox>
#include <QStringList>
#include <QVariant>

#include <memory>

class QBFormatter;
class QStringListModel;

// A combo box whose list and inline completion come from completions, usually the values
// of a counted set (most used first). While the user types, the text completes to the first
// completion that begins with it, ignoring case and diacritics, and, when asked, the list
// narrows to the matches. What the user typed is remembered in their own letter case, so the
// text falls back to it when nothing matches.
//
// Case and diacritics are folded once per change of the completions, never per keystroke.
class QBComboBox : public QComboBox {
    Q_OBJECT
public:
    explicit QBComboBox(QWidget* parent = nullptr);
    ~QBComboBox() override;

    // Not owned; a set destroyed first simply stops feeding the combo box.
    QBCountedSet* completionsSet() const { return completionsSet_; }
    void setCompletionsSet(QBCountedSet* set);
    void updateCompletions();

    const QVariantList& completions() const { return completions_; }
    void setCompletions(const QVariantList& completions);
    const QVariantList& currentCompletions() const { return currentCompletions_; }
    void setCurrentCompletions(const QVariantList& completions);

    bool updatesCompletions() const { return updatesCompletions_; }
    void setUpdatesCompletions(bool updates) { updatesCompletions_ = updates; }
    // With NO the candidates are the combo box's own items.
    bool usesDataSource() const { return usesDataSource_; }
    void setUsesDataSource(bool uses);
    // Not owned. Without one a completion shows as its text (or its description).
    QBFormatter* formatter() const { return formatter_; }
    void setFormatter(QBFormatter* formatter);

    // The text as the user typed it during the current edit (null outside an edit).
    const QString& userString() const { return userString_; }

    // Data source.
    qsizetype numberOfItems() const { return currentCompletions_.size(); }
    QVariant objectValueForItemAtIndex(qsizetype index) const { return currentCompletions_.value(index); }
    // Exact, case-sensitive lookup: the first shown completion showing that text, or -1.
    qsizetype indexOfItemWithStringValue(const QString& text) const;

    // The first completion beginning with the typed text, or none; remembers the typing,
    // narrows the list when asked and falls back to the typing when nothing matches.
    std::optional<QVariant> completedString(const QString& typed);
    QString displayString(const QVariant& completion) const;

    // Case and diacritics folded, one folded character per character (marks fold to nothing).
    static QString foldedString(const QString& text);
    // Length of the common prefix of two texts, ignoring case and diacritics.
    static qsizetype commonPrefixLength(const QString& a, const QString& b);

protected:
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    void attachLineEdit();
    void textEdited(const QString& text);
    void textDidChange(const QString& text);
    void editingDidBegin();
    void editingDidEnd();
    void reloadData();
    void refold();
    bool isSetAlive() const { return completionsSet_ && !setLifetime_.expired(); }

    QBCountedSet* completionsSet_ = nullptr;
    quint64 observerID_ = 0;
    std::weak_ptr<const int> setLifetime_;
    QVariantList completions_;
    QStringList foldedCompletions_;
    QVariantList currentCompletions_;
    QString userString_;
    QBFormatter* formatter_ = nullptr;
    QStringListModel* model_;
    QString previousText_;
    bool updatesCompletions_ = false;
    bool usesDataSource_ = true;
    bool reloading_ = false;
};
