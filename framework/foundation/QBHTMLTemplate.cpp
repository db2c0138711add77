/*
 * Fills a page template in one left-to-right scan, and maps template names to paths: the framework
 * prefix leads to the built-in resources, other names to the caller's folder.
 */
#include "foundation/QBHTMLTemplate.h"

#include "platform/QBLocalizedString.h"

#include <QStringView>

namespace QB {

QString fillHTMLTemplate(const QString& templateText, const QString& content, double width)
{
    static const QString contentMark = QStringLiteral("{{content}}");
    static const QString widthMark = QStringLiteral("{{width}}");
    QString html;
    html.reserve(templateText.size() + content.size());
    qsizetype from = 0;
    while (from < templateText.size()) {
        const qsizetype mark = templateText.indexOf(QStringLiteral("{{"), from);
        if (mark < 0)
            break;
        html += QStringView(templateText).mid(from, mark - from);
        if (QStringView(templateText).mid(mark).startsWith(contentMark)) {
            // The scan resumes behind the mark in the template, not in the output, so a
            // "{{width}}" inside the content stays text.
            html += content;
            from = mark + contentMark.size();
        } else if (QStringView(templateText).mid(mark).startsWith(widthMark)) {
            html += QString::number(width, 'f', 0);
            from = mark + widthMark.size();
        } else {
            // An unknown mark is copied as it stands, and both braces are passed over:
            // "{{{width}}" comes out unchanged.
            html += QStringLiteral("{{");
            from = mark + 2;
        }
    }
    html += QStringView(templateText).mid(from);
    return html;
}

QString HTMLTemplatePath(const QString& name, const QString& applicationFolder)
{
    if (name.startsWith(QBFrameworkStringPrefix))
        return QStringLiteral(":/framework/html/") + name.mid(QBFrameworkStringPrefix.size()) + QStringLiteral(".html");
    return applicationFolder + QLatin1Char('/') + name + QStringLiteral(".html");
}

} // namespace QB
