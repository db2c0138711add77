#pragma once

#include <QString>

#include <optional>

// ICU regular expressions for patterns that come from stored rules: case-sensitive,
// no options, with a bounded match time and stack so that a hostile pattern fails
// instead of freezing the program.

// The longest text a replacement may produce, in UTF-16 units (2 MB).
inline constexpr qsizetype qbMaximumReplacementLength = 1024 * 1024;

// Every match of the pattern in the text replaced by the replacement template
// ("$1" inserts group 1, a backslash takes the next character literally).
// nullopt when the pattern or template is invalid, the matcher ran out of time
// or stack, or the result would be longer than qbMaximumReplacementLength
// (logged); the caller keeps its text unchanged then. A pattern that ran out of
// time or stack is refused for the rest of the thread's life.
std::optional<QString> qbReplaceAllMatches(const QString& text, const QString& pattern, const QString& replacement);

// The text as a pattern that matches it literally.
QString qbEscapedPattern(const QString& text);

// The text as a replacement template that inserts it literally.
QString qbEscapedReplacementTemplate(const QString& text);
