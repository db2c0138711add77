#pragma once

#include <QString>

// Pasteboard types as MIME types. Every type text of the framework ("<identifier>.<name>")
// becomes its MIME name through mimeTypeForType, so that no two places name one type
// differently: "application/x-" followed by the text as it stands. The platform's own
// text types keep their MIME names.
class QBPasteboardType {
public:
    static inline const QString PlainText = QStringLiteral("text/plain");
    static inline const QString URIList = QStringLiteral("text/uri-list");
    static inline const QString FrameworkIdentifier = QStringLiteral("org.zelvano.QBAdditions");

    static QString mimeTypeForType(const QString& type);
    // The application's identifier (set once by the application, QBApplicationInfo).
    static QString applicationIdentifier();
    // The type of copied objects of a class: the application's identifier, ".", the class name.
    static QString objectsType(const QString& className);
    // A type of the framework's own editors: its identifier followed by the suffix (".Class.kind").
    static QString frameworkType(const QString& suffix);
};
