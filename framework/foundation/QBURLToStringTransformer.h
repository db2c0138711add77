#pragma once

#include <QString>
#include <QUrl>

// Reversible conversion between URLs and their text, for settings fields bound
// to URL-valued properties.
class QBURLToStringTransformer {
public:
    static bool allowsReverseTransformation() { return true; }

    // The URL's full text.
    static QString transformedValue(const QUrl& url);
    // A text that begins with "/" is a file path; any other text is parsed as a
    // URL, and an invalid one gives an empty QUrl.
    static QUrl reverseTransformedValue(const QString& text);
};
