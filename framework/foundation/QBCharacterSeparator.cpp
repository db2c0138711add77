/*
 * Holds the fixed separators as single objects, each made at the first call of its accessor, and
 * finds one by its text. registerConstants() adds them to the list that constantWithCharacter()
 * searches; a text not found there gets an object of its own.
 */
#include "foundation/QBCharacterSeparator.h"

namespace {
// Initialised with the file's other globals, so the registration call needs no explicit caller.
const bool registeredForArchives = QBCharacterSeparator::registerForArchives();

const QBCharacterSeparator* makeSeparator(const char* name, char16_t character)
{
    // The character's code doubles as the constant's value; code 0 gives a separator without text.
    // The object is never deleted, so its pointer stays good until the program ends.
    return new QBCharacterSeparator(QString::fromLatin1(name), character,
                                    character ? QString(QChar(character)) : QString());
}
} // namespace

const QBCharacterSeparator* QBCharacterSeparator::noSeparator()
{
    static const QBCharacterSeparator* constant = makeSeparator("NoSeparator", 0);
    return constant;
}
const QBCharacterSeparator* QBCharacterSeparator::spaceSeparator()
{
    static const QBCharacterSeparator* constant = makeSeparator("SpaceSeparator", u' ');
    return constant;
}
const QBCharacterSeparator* QBCharacterSeparator::dotSeparator()
{
    static const QBCharacterSeparator* constant = makeSeparator("DotSeparator", u'.');
    return constant;
}
const QBCharacterSeparator* QBCharacterSeparator::commaSeparator()
{
    static const QBCharacterSeparator* constant = makeSeparator("CommaSeparator", u',');
    return constant;
}
const QBCharacterSeparator* QBCharacterSeparator::quoteSeparator()
{
    // This is the apostrophe, not the double quote that encloses CSV fields.
    static const QBCharacterSeparator* constant = makeSeparator("QuoteSeparator", u'\'');
    return constant;
}
const QBCharacterSeparator* QBCharacterSeparator::semicolonSeparator()
{
    static const QBCharacterSeparator* constant = makeSeparator("SemicolonSeparator", u';');
    return constant;
}
const QBCharacterSeparator* QBCharacterSeparator::tabSeparator()
{
    static const QBCharacterSeparator* constant = makeSeparator("TabSeparator", u'\t');
    return constant;
}

void QBCharacterSeparator::registerConstants()
{
    addConstant(noSeparator());
    addConstant(spaceSeparator());
    addConstant(dotSeparator());
    addConstant(commaSeparator());
    addConstant(quoteSeparator());
    addConstant(semicolonSeparator());
    addConstant(tabSeparator());
}

std::shared_ptr<const QBCharacterSeparator> QBCharacterSeparator::constantWithCharacter(const QString& text)
{
    // Locales group digits with a no-break space (U+00A0) or a narrow one (U+202F, French).
    const bool noBreakSpace = text == QString(QChar(0x00A0)) || text == QString(QChar(0x202F));
    const QString character = noBreakSpace ? QStringLiteral(" ") : text;
    for (const QBCharacterSeparator* separator : constants()) {
        // The empty deleter keeps the shared pointer from destroying a constant that its accessor
        // still hands out.
        if (separator->character() == character)
            return std::shared_ptr<const QBCharacterSeparator>(separator, [](const QBCharacterSeparator*) {});
    }
    // Each call makes a new object, so two results for an unregistered text such as "|" are equal
    // in character() but not as pointers.
    return std::make_shared<QBCharacterSeparator>(character, -1, character);
}
