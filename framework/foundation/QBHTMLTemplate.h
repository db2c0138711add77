#pragma once

#include <QString>

// Generated pages (help, logs, invoices) are shown inside an HTML template of
// our own: "lib:Name" names a framework template, other names the program's.
namespace QB {

// "{{content}}" and "{{width}}" replaced in one pass: the content is never read as a template.
QString fillHTMLTemplate(const QString& templateText, const QString& content, double width);

// The resource path of a template; the program's templates live in `applicationFolder`.
QString HTMLTemplatePath(const QString& name, const QString& applicationFolder);

} // namespace QB
