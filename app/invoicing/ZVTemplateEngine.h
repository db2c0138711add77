#pragma once

#include <QMetaType>
#include <QString>
#include <QVariant>

#include <functional>

// A text that is already HTML: printed as it stands. Every other printed
// value is escaped.
struct ZVTemplateSafeText {
    QString text;
    friend bool operator==(const ZVTemplateSafeText&, const ZVTemplateSafeText&) = default;
};
Q_DECLARE_METATYPE(ZVTemplateSafeText)

// An error of a template, located by line and column (both from 1).
struct ZVTemplateError {
    int line = 0;
    int column = 0;
    QString message;
    // "line L, column C: message".
    QString localizedDescription() const;
};

// The invoice templates' text engine: data in, text out, nothing else (no
// include, file, network or code). Markers: "{{ a.b.c|filter:"arg" }}" over
// maps and the current loop item; "{% for x in list %}…{% endfor %}",
// "{% if [not] x %}…{% else %}…{% endif %}", nested. Absent, null, empty
// text, list or map, 0 and false are false. Filters: "date" (a Unicode date
// pattern in the user's locale, the short style without argument, also for a
// date printed without filter) and "safe". Errors reach the handler and the
// output stays defined: an unknown filter passes the value through, an
// unknown statement prints nothing, an unclosed block runs to the end, and
// blocks nested deeper than MaxDepth or output past MaxOutput stop there.
class ZVTemplateEngine {
public:
    static constexpr int MaxDepth = 64;
    static constexpr qsizetype MaxOutput = 16 * 1024 * 1024;
    // Called for each error; continuing is false when rendering stopped there.
    using ErrorHandler = std::function<void(const ZVTemplateError& error, bool continuing)>;

    void setErrorHandler(ErrorHandler handler) { errorHandler_ = std::move(handler); }
    QString processTemplate(const QString& text, const QVariantMap& variables);

    static QVariant safeText(const QString& text) { return QVariant::fromValue(ZVTemplateSafeText{text}); }

private:
    ErrorHandler errorHandler_;
};
