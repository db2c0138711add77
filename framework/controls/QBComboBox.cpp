/*
 * Offers type-ahead completion in an editable combo box, ignoring case and accents. completions_
 * holds the full list, foldedCompletions_ its search keys at the same indexes, and
 * currentCompletions_ the values last loaded into the rows. Each edit runs through textEdited,
 * where typing at the end calls completedString to find the first match, and the untyped rest is
 * added as a selection. userString_ keeps what the user typed apart from the completed text, and
 * it is null between editing sessions.
 */
#include "controls/QBComboBox.h"

#include "foundation/QBBufferedCaller.h"
#include "foundation/QBFormatter.h"

#include <QFocusEvent>
#include <QLineEdit>
#include <QStringListModel>

namespace {

// Reduces one UTF-16 unit to its search form, or to a null QChar for a combining mark. "É"
// decomposes to "E" plus an accent; the first unit is kept and folded to "e".
QChar foldedChar(QChar c)
{
    if (c.isSurrogate())
        return c;
    if (c.category() == QChar::Mark_NonSpacing || c.category() == QChar::Mark_Enclosing
        || c.category() == QChar::Mark_SpacingCombining)
        return QChar();
    if (c.unicode() >= 0x80) {
        const QString decomposed = QString(c).normalized(QString::NormalizationForm_D);
        if (!decomposed.isEmpty())
            c = decomposed.at(0);
    }
    return c.toCaseFolded();
}

} // namespace

QBComboBox::QBComboBox(QWidget* parent) : QComboBox(parent), model_(new QStringListModel(this))
{
    // The line edit exists only once the box is editable, so this must come before attachLineEdit.
    setEditable(true);
    setInsertPolicy(QComboBox::NoInsert);
    setModel(model_);
    attachLineEdit();
}

QBComboBox::~QBComboBox()
{
    // The observer captures this and must be removed before the object goes; a set that is already
    // gone is not touched.
    if (isSetAlive())
        completionsSet_->removeChangeObserver(observerID_);
}

void QBComboBox::attachLineEdit()
{
    QLineEdit* editor = lineEdit();
    setCompleter(nullptr); // completion is ours
    connect(editor, &QLineEdit::textEdited, this, &QBComboBox::textEdited);
}

// Folding

QString QBComboBox::foldedString(const QString& text)
{
    QString folded;
    folded.reserve(text.size());
    for (QChar c : text)
        if (const QChar f = foldedChar(c); !f.isNull())
            folded.append(f);
    return folded;
}

qsizetype QBComboBox::commonPrefixLength(const QString& a, const QString& b)
{
    // Marks are not dropped here, so the result is an index valid in both strings: "Berlin" and
    // "bex" give 2.
    const qsizetype length = std::min(a.size(), b.size());
    qsizetype p = 0;
    while (p < length && foldedChar(a.at(p)) == foldedChar(b.at(p)))
        ++p;
    return p;
}

// Completions

void QBComboBox::setCompletionsSet(QBCountedSet* set)
{
    // A new set can sit at the address of a destroyed one, so an equal pointer counts as unchanged
    // only while the old set is alive.
    if (set == completionsSet_ && isSetAlive())
        return;
    if (isSetAlive())
        completionsSet_->removeChangeObserver(observerID_);
    completionsSet_ = set;
    setLifetime_ = set ? set->lifetime() : std::weak_ptr<const int>();
    if (set) {
        // A burst of changes gives one update, after the current event.
        observerID_ = set->addChangeObserver([this] {
            QBBufferedCaller::forTarget(static_cast<QObject*>(this)).send(QStringLiteral("updateCompletions"),
                                                                           [this] { updateCompletions(); });
        });
    }
    updateCompletions();
}

void QBComboBox::updateCompletions()
{
    QVariantList values;
    if (isSetAlive()) {
        const QList<QString>& sorted = completionsSet_->sortedObjects();
        values.reserve(sorted.size());
        for (const QString& value : sorted)
            values.append(value);
    }
    setCompletions(values);
}

void QBComboBox::setCompletions(const QVariantList& completions)
{
    if (completions == completions_)
        return;
    completions_ = completions;
    // Must follow the assignment, because completedString reads both lists with one index.
    refold();
    setCurrentCompletions(completions_);
}

void QBComboBox::refold()
{
    foldedCompletions_.clear();
    foldedCompletions_.reserve(completions_.size());
    for (const QVariant& completion : std::as_const(completions_))
        foldedCompletions_.append(foldedString(displayString(completion)));
}

void QBComboBox::setCurrentCompletions(const QVariantList& completions)
{
    if (completions == currentCompletions_ && completions.size() == model_->rowCount())
        return;
    currentCompletions_ = completions;
    reloadData();
}

void QBComboBox::reloadData()
{
    QStringList shown;
    shown.reserve(currentCompletions_.size());
    for (const QVariant& completion : std::as_const(currentCompletions_))
        shown.append(displayString(completion));
    // Replacing the rows must leave the typed text alone.
    QLineEdit* editor = lineEdit();
    // Replacing the rows and the index can overwrite the edit field, so text, cursor and selection
    // are saved and put back. Meanwhile reloading_ makes textEdited return at once.
    const QString text = editor->text();
    const int cursor = editor->cursorPosition();
    const int start = editor->selectionStart();
    const int length = editor->selectedText().size();
    reloading_ = true;
    model_->setStringList(shown);
    setCurrentIndex(-1);
    editor->setText(text);
    if (start >= 0 && length > 0)
        editor->setSelection(start, length);
    else
        editor->setCursorPosition(cursor);
    reloading_ = false;
}

void QBComboBox::setUsesDataSource(bool uses)
{
    usesDataSource_ = uses;
}

void QBComboBox::setFormatter(QBFormatter* formatter)
{
    formatter_ = formatter;
    // The values stay the same but their display strings may not, so both search keys and rows are
    // rebuilt.
    refold();
    reloadData();
}

QString QBComboBox::displayString(const QVariant& completion) const
{
    if (formatter_)
        return formatter_->stringForObjectValue(completion);
    return completion.toString();
}

qsizetype QBComboBox::indexOfItemWithStringValue(const QString& text) const
{
    // Compares exactly, case included, and only with the current completions; the first of several
    // equal ones wins.
    for (qsizetype i = 0; i < currentCompletions_.size(); ++i)
        if (displayString(currentCompletions_[i]) == text)
            return i;
    return -1;
}

std::optional<QVariant> QBComboBox::completedString(const QString& typed)
{
    const qsizetype p = userString_.isNull() ? 0 : commonPrefixLength(userString_, typed);
    // Keeps the user's spelling where the completed text differs only in case or accents: "b"
    // completed to "Berlin" and extended by "e" arrives as "Be" and is recorded as "be".
    userString_ = p > 0 ? userString_.left(p) + typed.mid(p) : (typed.isNull() ? QString("") : typed);

    const QString folded = foldedString(typed);
    QVariantList matches;
    std::optional<QVariant> first;
    if (usesDataSource_) {
        for (qsizetype i = 0; i < completions_.size(); ++i) {
            // Empty text is a prefix of everything, so it matches the first completion.
            if (foldedCompletions_[i].startsWith(folded)) {
                if (!first)
                    first = completions_[i];
                if (!updatesCompletions_)
                    break; // only the first is needed
                matches.append(completions_[i]);
            }
        }
    } else {
        for (int i = 0; i < count(); ++i) {
            if (foldedString(itemText(i)).startsWith(folded)) {
                if (!first)
                    first = itemText(i);
                matches.append(itemText(i));
            }
        }
    }
    if (updatesCompletions_ && usesDataSource_)
        setCurrentCompletions(matches);
    // With no match left, the field goes back to the user's spelling: "Bex", typed over a "Berlin"
    // completion, becomes "bex".
    if (!first && lineEdit()->text() != userString_)
        lineEdit()->setText(userString_);
    return first;
}

// Editing

void QBComboBox::textEdited(const QString& text)
{
    if (reloading_)
        return;
    // Completion needs text that grew with the cursor at its end, so deleting a suggested tail
    // does not bring it straight back.
    const bool inserted = text.size() > previousText_.size() && lineEdit()->cursorPosition() == text.size();
    previousText_ = text;
    if (inserted) {
        if (const auto completion = completedString(text)) {
            const QString shown = displayString(*completion);
            if (shown.size() > text.size()) {
                // QLineEdit::setText does not emit textEdited, so this does not recurse. With "B"
                // typed and "Berlin" found, "erlin" is selected and the next key replaces it.
                lineEdit()->setText(shown);
                lineEdit()->setSelection(int(text.size()), int(shown.size() - text.size()));
            }
        }
    }
    textDidChange(lineEdit()->text());
    // Leaves out the selected tail so that the next key counts as growth: "Be" is compared with
    // "B", not with "Berlin". Without a selection, left(-1) returns the whole string.
    previousText_ = lineEdit()->text().left(lineEdit()->hasSelectedText() ? lineEdit()->selectionStart() : -1);
}

void QBComboBox::textDidChange(const QString& text)
{
    if (userString_.isNull())
        return;
    const qsizetype p = commonPrefixLength(userString_, text);
    // Drops what the user deleted: "bex" against "be" becomes "be", while a completion that
    // extends the typed text cuts nothing.
    if (p < userString_.size())
        userString_.truncate(p);
}

void QBComboBox::editingDidBegin()
{
    previousText_ = currentText();
    // Called for its side effects: it starts userString_ and can narrow the list to the text
    // already present.
    completedString(currentText());
}

void QBComboBox::editingDidEnd()
{
    completedString(currentText());
    // Must come after completedString, which fills userString_ again.
    userString_ = QString();
}

void QBComboBox::focusInEvent(QFocusEvent* event)
{
    QComboBox::focusInEvent(event);
    // Opening a popup or switching windows does not count as starting an edit; focusOutEvent skips
    // the same two reasons, so userString_ survives both.
    if (event->reason() != Qt::PopupFocusReason && event->reason() != Qt::ActiveWindowFocusReason)
        editingDidBegin();
}

void QBComboBox::focusOutEvent(QFocusEvent* event)
{
    QComboBox::focusOutEvent(event);
    if (event->reason() != Qt::PopupFocusReason && event->reason() != Qt::ActiveWindowFocusReason)
        editingDidEnd();
}
