#pragma once

#include "platform/QBError.h"

#include <QPageLayout>
#include <QString>

#include <functional>

class QPrinter;

// Lays HTML text out off screen, `width` points wide with relative names
// resolving in the application's resource folder, and prints it or writes it
// as PDF. The web views' library provides the one the program registers with
// QBDocument::setHTMLPrinter; a build without web views has none.
class QBHTMLPrinter {
public:
    // A null error for success.
    using Completion = std::function<void(const QBError& error)>;

    virtual ~QBHTMLPrinter() = default;
    // The printer is set up and stays alive until the completion.
    virtual void print(const QString& html, qreal width, QPrinter* printer, Completion completion) = 0;
    // Written whole or not at all.
    virtual void exportPDF(const QString& html, qreal width, const QPageLayout& layout, const QString& path,
                           Completion completion) = 0;
};
