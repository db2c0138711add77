/*
 * Turns a template text and a map of variables into output in two passes. The Parser cuts the text
 * into a tree of nodes; the Renderer then walks that tree, looks values up, applies filters and
 * escapes what it prints. Both passes send errors through one callback, which processTemplate ties
 * to the user's handler. Parsing ends before the first value is read, so syntax errors arrive
 * before errors about values. Limits on block depth, steps and output size end a pass early, and
 * the text made so far is still returned.
 */
#include "invoicing/ZVTemplateEngine.h"

#include <QDate>
#include <QDateTime>
#include <QRegularExpression>

#include <memory>
#include <vector>

#include "foundation/QBDateFormatter.h"
#include "foundation/QBStringExtensions.h"
#include "platform/QBDecimal.h"

QString ZVTemplateError::localizedDescription() const
{
    // The message is put in last, so a "%1" that it quotes from a template is not taken for a
    // place marker.
    return QStringLiteral("line %1, column %2: %3").arg(line).arg(column).arg(message);
}

namespace {

// Node visits and loop turns one rendering may take: nested loops over long
// lists that print little would otherwise run for ever.
constexpr qint64 MaxSteps = 5'000'000;

struct Location {
    int line = 1;
    int column = 1;
};

struct Filter {
    QString name;
    QString argument;
    // Tells date:"" (an empty argument) from a plain date: both leave the argument text empty.
    bool hasArgument = false;
};

struct Expression {
    QStringList path;
    QList<Filter> filters;
    // False until the path has parsed. The renderer must check it, or usable for blocks, before a
    // look-up, because lookUp takes the first element of the path.
    bool valid = false;
};

// A parent owns its nodes through unique_ptr, so a node keeps its address while the vectors grow.
// The parser's stack of raw pointers depends on that.
struct Node {
    enum Kind { Text, Output, For, If };
    Kind kind = Text;
    Location location;
    QString text;             // Text
    Expression expression;    // Output; the condition of If; the list of For
    QString loopVariable;     // For
    bool negated = false;     // If
    bool usable = true;       // a statement that failed to parse renders nothing
    std::vector<std::unique_ptr<Node>> children;
    std::vector<std::unique_ptr<Node>> otherwise; // If: the else branch
    bool inElse = false;      // parsing state of If
};

using Report = std::function<void(const Location&, const QString&, bool continuing)>;

class Parser {
public:
    Parser(const QString& text, Report report)
        : text_(text)
        , report_(std::move(report))
    {
    }

    // Alternates between plain text and tags. For "Hi {{ name }}!" the tag opens at 3 and closes
    // at 11, which gives the text "Hi ", an output node for "name", and parsing goes on at 13 with
    // "!". The first closing mark after the opening ends the tag, even inside a quoted filter
    // argument.
    std::unique_ptr<Node> parse()
    {
        auto root = std::make_unique<Node>();
        stack_.push_back(root.get());
        qsizetype at = 0;
        while (at < text_.size()) {
            const qsizetype open = nextTag(at);
            if (open < 0) {
                appendText(text_.mid(at));
                break;
            }
            appendText(text_.mid(at, open - at));
            const bool statement = text_[open + 1] == u'%';
            const QString closing = statement ? QStringLiteral("%}") : QStringLiteral("}}");
            const qsizetype close = text_.indexOf(closing, open + 2);
            const Location location = locationOf(open);
            // Without a closing mark the rest of the template, opening braces included, becomes
            // plain text in the block that is open at this point.
            if (close < 0) {
                report_(location, QStringLiteral("Unclosed tag"), true);
                appendText(text_.mid(open));
                break;
            }
            const QString inner = text_.mid(open + 2, close - open - 2).trimmed();
            at = close + 2;
            if (statement) {
                if (!handleStatement(inner, location))
                    break;
            } else {
                auto node = std::make_unique<Node>();
                node->kind = Node::Output;
                node->location = location;
                node->expression = parseExpression(inner, location);
                append(std::move(node));
            }
        }
        // Entry 0 is the root and is no block. Blocks still open are reported from the innermost
        // outwards; they already hang in the tree, so they render with the content they have. This
        // also runs after the depth limit ended the loop.
        for (size_t i = stack_.size(); i > 1; --i) {
            const Node* open = stack_[i - 1];
            report_(open->location,
                    QStringLiteral("Unclosed block \"%1\"").arg(open->kind == Node::For ? QStringLiteral("for")
                                                                                         : QStringLiteral("if")),
                    true);
        }
        return root;
    }

private:
    qsizetype nextTag(qsizetype from) const
    {
        // Stops one short of the end, so a hit always has a second character for parse to read. A
        // lone "{" stays plain text.
        for (qsizetype i = from; i + 1 < text_.size(); ++i) {
            if (text_[i] == u'{' && (text_[i + 1] == u'{' || text_[i + 1] == u'%'))
                return i;
        }
        return -1;
    }

    Location locationOf(qsizetype offset)
    {
        // Offsets only grow, so counting goes on from the last one.
        for (; scanned_ < offset; ++scanned_) {
            if (text_[scanned_] == u'\n') {
                ++scannedLocation_.line;
                scannedLocation_.column = 1;
            } else {
                ++scannedLocation_.column;
            }
        }
        return scannedLocation_;
    }

    // The list that new nodes go to: that of the innermost open block, or its else branch once
    // "else" was read.
    std::vector<std::unique_ptr<Node>>& current()
    {
        Node* top = stack_.back();
        return top->inElse ? top->otherwise : top->children;
    }

    void append(std::unique_ptr<Node> node) { current().push_back(std::move(node)); }

    void appendText(const QString& text)
    {
        if (text.isEmpty())
            return;
        auto node = std::make_unique<Node>();
        node->text = text;
        append(std::move(node));
    }

    // Reads a path and its filters. A bad path gives an invalid expression with no path at all,
    // whereas a malformed filter is reported and left out while the others still apply. An empty
    // tag fails the path pattern too, since splitFilters returns at least one part.
    Expression parseExpression(const QString& inner, const Location& location)
    {
        static const QRegularExpression pathPattern(QStringLiteral(R"(^[A-Za-z_][A-Za-z0-9_]*(\.[A-Za-z0-9_]+)*$)"));
        static const QRegularExpression filterPattern(
            QStringLiteral(R"re(^([A-Za-z_][A-Za-z0-9_]*)(?:\s*:\s*"([^"]*)")?$)re"));
        Expression expression;
        const QStringList parts = splitFilters(inner);
        const QString path = parts.value(0).trimmed();
        if (!pathPattern.match(path).hasMatch()) {
            report_(location, QStringLiteral("Invalid expression \"%1\"").arg(inner), true);
            return expression;
        }
        expression.path = path.split(u'.');
        expression.valid = true;
        for (qsizetype i = 1; i < parts.size(); ++i) {
            const QRegularExpressionMatch match = filterPattern.match(parts[i].trimmed());
            if (!match.hasMatch()) {
                report_(location, QStringLiteral("Invalid filter \"%1\"").arg(parts[i].trimmed()), true);
                continue;
            }
            Filter filter{match.captured(1), match.captured(2), match.capturedStart(2) >= 0};
            if (filter.name != u"date" && filter.name != u"safe")
                report_(location, QStringLiteral("Unknown filter \"%1\"").arg(filter.name), true);
            expression.filters.append(filter);
        }
        return expression;
    }

    // The parts between "|" outside quotes.
    static QStringList splitFilters(const QString& inner)
    {
        // For a|date:"d|m" the parts are a and date:"d|m". A quote that is never closed keeps the
        // rest in one part, which then fails the pattern it is matched against.
        QStringList parts;
        QString part;
        bool quoted = false;
        for (const QChar c : inner) {
            if (c == u'"')
                quoted = !quoted;
            if (c == u'|' && !quoted) {
                parts.append(part);
                part.clear();
            } else {
                part.append(c);
            }
        }
        parts.append(part);
        return parts;
    }

    // False stops parsing (nesting too deep).
    bool handleStatement(const QString& inner, const Location& location)
    {
        // Words are split at white space without regard to quotes, so the expression of a block
        // must be written without spaces: "if a|safe" has two words and is accepted, "if a | safe"
        // has four and is not.
        const QStringList words = inner.split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts);
        const QString keyword = words.value(0);
        if (keyword == u"for" || keyword == u"if") {
            // The stack also holds the root, so with 64 blocks open its size is 65 and the next
            // block is refused. Blocks up to and including the 64th pass.
            if (int(stack_.size()) > ZVTemplateEngine::MaxDepth) {
                report_(location, QStringLiteral("Blocks nested deeper than %1").arg(ZVTemplateEngine::MaxDepth), false);
                return false;
            }
            auto node = std::make_unique<Node>();
            node->location = location;
            if (keyword == u"for") {
                node->kind = Node::For;
                static const QRegularExpression variable(QStringLiteral("^[A-Za-z_][A-Za-z0-9_]*$"));
                if (words.size() == 4 && words[2] == u"in" && variable.match(words[1]).hasMatch()) {
                    node->loopVariable = words[1];
                    node->expression = parseExpression(words[3], location);
                    node->usable = node->expression.valid;
                } else {
                    report_(location, QStringLiteral("Invalid statement \"%1\"").arg(inner), true);
                    // The block is still opened below, so that its own end statement finds a
                    // partner and its content is dropped with it instead of landing in the block
                    // around it.
                    node->usable = false;
                }
            } else {
                node->kind = Node::If;
                const bool negated = words.size() == 3 && words[1] == u"not";
                if (words.size() == 2 || negated) {
                    node->negated = negated;
                    node->expression = parseExpression(words.last(), location);
                    node->usable = node->expression.valid;
                } else {
                    report_(location, QStringLiteral("Invalid statement \"%1\"").arg(inner), true);
                    node->usable = false;
                }
            }
            Node* opened = node.get();
            // Append before push: append goes to the innermost open block, which must still be the
            // parent here.
            append(std::move(node));
            stack_.push_back(opened);
            return true;
        }
        Node* top = stack_.size() > 1 ? stack_.back() : nullptr;
        if (keyword == u"endfor" || keyword == u"endif") {
            const Node::Kind wanted = keyword == u"endfor" ? Node::For : Node::If;
            // Only the innermost block can be closed. An "endif" inside an open "for" is reported
            // and leaves the stack as it was, so the later "endfor" still matches.
            if (top && top->kind == wanted && words.size() == 1)
                stack_.pop_back();
            else
                report_(location, QStringLiteral("Unexpected \"%1\"").arg(inner), true);
            return true;
        }
        if (keyword == u"else") {
            // From here on current() returns the other list. A second "else" in the same block is
            // reported and changes nothing.
            if (top && top->kind == Node::If && !top->inElse && words.size() == 1)
                top->inElse = true;
            else
                report_(location, QStringLiteral("Unexpected \"%1\"").arg(inner), true);
            return true;
        }
        report_(location, QStringLiteral("Unknown statement \"%1\"").arg(keyword.isEmpty() ? inner : keyword), true);
        return true;
    }

    // A reference: the text must outlive the parser. The nodes hold their own strings, so the
    // finished tree does not need it.
    const QString& text_;
    Report report_;
    std::vector<Node*> stack_;
    qsizetype scanned_ = 0;
    Location scannedLocation_;
};

// Decides the branch of an if block. A decimal that is not a number counts as false, like zero.
bool isTrue(const QVariant& value)
{
    if (!value.isValid() || value.isNull())
        return false;
    if (value.canConvert<ZVTemplateSafeText>() && value.metaType() == QMetaType::fromType<ZVTemplateSafeText>())
        return !value.value<ZVTemplateSafeText>().text.isEmpty();
    if (value.metaType() == QMetaType::fromType<QBDecimal>()) {
        const QBDecimal number = value.value<QBDecimal>();
        return !number.isNaN() && !number.isZero();
    }
    switch (value.typeId()) {
    case QMetaType::QString:
        return !value.toString().isEmpty();
    case QMetaType::QVariantList:
    case QMetaType::QStringList:
        return !value.toList().isEmpty();
    case QMetaType::QVariantMap:
        return !value.toMap().isEmpty();
    case QMetaType::QVariantHash:
        return !value.toHash().isEmpty();
    case QMetaType::Bool:
        return value.toBool();
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Long:
    case QMetaType::ULong:
    case QMetaType::Short:
    case QMetaType::UShort:
        return value.toLongLong() != 0 || value.toULongLong() != 0;
    case QMetaType::Double:
    case QMetaType::Float:
        return value.toDouble() != 0;
    default:
        // Types not listed above, dates among them, are true once they have passed the null test
        // at the top.
        return true;
    }
}

bool isDate(const QVariant& value)
{
    return value.typeId() == QMetaType::QDateTime || value.typeId() == QMetaType::QDate;
}

// Only for values that passed isDate. A plain date becomes the start of its day, so that one
// formatter call serves both types.
QDateTime dateOf(const QVariant& value)
{
    if (value.typeId() == QMetaType::QDate)
        return value.toDate().startOfDay();
    return value.toDateTime();
}

// The printed form of a value before escaping.
QString plainText(const QVariant& value)
{
    if (!value.isValid() || value.isNull())
        return QString();
    if (value.metaType() == QMetaType::fromType<QBDecimal>())
        return value.value<QBDecimal>().toString();
    if (isDate(value))
        return QBDateFormatter::formatDate(dateOf(value), QBDateFormatter::ShortStyle);
    switch (value.typeId()) {
    case QMetaType::QString:
        return value.toString();
    case QMetaType::Bool:
        return value.toBool() ? QStringLiteral("1") : QStringLiteral("0");
    case QMetaType::Double:
    case QMetaType::Float:
        // The shortest digits that read back as the same number: 0.1 prints as 0.1, with a point
        // in every locale.
        return QString::number(value.toDouble(), 'g', QLocale::FloatingPointShortest);
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::Long:
    case QMetaType::Short:
        return QString::number(value.toLongLong());
    case QMetaType::UInt:
    case QMetaType::ULongLong:
    case QMetaType::ULong:
    case QMetaType::UShort:
        return QString::number(value.toULongLong());
    default:
        // Lists, maps and other objects print nothing.
        return QString();
    }
}

// Serves for one rendering: output, step count and the stopped state build up and are not reset.
// The variables are held by reference and must outlive it.
class Renderer {
public:
    Renderer(const QVariantMap& variables, Report report)
        : variables_(variables)
        , report_(std::move(report))
    {
    }

    QString render(const Node& root)
    {
        renderChildren(root.children);
        return output_;
    }

private:
    // Counts one step and tells whether to go on. A loop over 3 items with 2 plain nodes inside
    // costs 1 + 3 * (1 + 2) = 10 steps; the turn itself counts, so a loop with an empty body
    // reaches the limit too. Once stopped it returns false without reporting again.
    bool step()
    {
        if (stopped_)
            return false;
        if (++steps_ > MaxSteps) {
            stop(Location{}, QStringLiteral("The template takes too many steps"));
            return false;
        }
        return true;
    }

    // Sets the flag that step and write test; the walk then unwinds through its normal returns, so
    // loop scopes are still popped.
    void stop(const Location& location, const QString& message)
    {
        stopped_ = true;
        report_(location, message, false);
    }

    void write(const QString& text, const Location& location)
    {
        if (stopped_)
            return;
        // Output of exactly MaxOutput characters is allowed. A text that would pass the limit is
        // cut to the room left, and rendering ends there.
        if (output_.size() + text.size() > ZVTemplateEngine::MaxOutput) {
            output_.append(QStringView(text).left(std::max<qsizetype>(ZVTemplateEngine::MaxOutput - output_.size(), 0)));
            stop(location, QStringLiteral("The output is larger than %1 characters").arg(ZVTemplateEngine::MaxOutput));
            return;
        }
        output_.append(text);
    }

    // Loop variables are searched from the innermost outwards and hide template variables of the
    // same name, even when the item is null. Further path parts are keys of maps: on a list or a
    // plain value, "lines.0" gives an absent value and no error.
    QVariant lookUp(const QStringList& path) const
    {
        QVariant value;
        bool found = false;
        for (auto scope = scopes_.rbegin(); scope != scopes_.rend(); ++scope) {
            if (scope->first == path.first()) {
                value = scope->second;
                found = true;
                break;
            }
        }
        if (!found)
            value = variables_.value(path.first());
        for (qsizetype i = 1; i < path.size(); ++i) {
            if (value.typeId() == QMetaType::QVariantMap)
                value = value.toMap().value(path[i]);
            else if (value.typeId() == QMetaType::QVariantHash)
                value = value.toHash().value(path[i]);
            else
                return QVariant();
        }
        return value;
    }

    QVariant evaluate(const Expression& expression) const
    {
        QVariant value = lookUp(expression.path);
        // Filters run from left to right and the order matters: d|date:"yyyy"|safe formats the
        // date and then marks the text, while d|safe|date:"yyyy" prints the short style first and
        // leaves nothing for "date" to work on.
        for (const Filter& filter : expression.filters) {
            if (filter.name == u"safe") {
                // A value that is already marked must be left alone, because plainText returns an
                // empty string for that type.
                if (value.metaType() != QMetaType::fromType<ZVTemplateSafeText>())
                    value = ZVTemplateEngine::safeText(plainText(value));
            } else if (filter.name == u"date" && isDate(value)) {
                const QDateTime date = dateOf(value);
                value = filter.hasArgument ? QBDateFormatter::formatDate(date, filter.argument)
                                           : QBDateFormatter::formatDate(date, QBDateFormatter::ShortStyle);
            }
            // Unknown filters were reported when read: the value passes through.
        }
        return value;
    }

    void renderChildren(const std::vector<std::unique_ptr<Node>>& nodes)
    {
        for (const auto& node : nodes) {
            if (!step())
                return;
            renderNode(*node);
        }
    }

    void renderNode(const Node& node)
    {
        switch (node.kind) {
        case Node::Text:
            write(node.text, node.location);
            return;
        case Node::Output: {
            if (!node.expression.valid)
                return;
            const QVariant value = evaluate(node.expression);
            if (value.metaType() == QMetaType::fromType<ZVTemplateSafeText>())
                write(value.value<ZVTemplateSafeText>().text, node.location);
            else
                write(QB::stringForEmbeddingInHTML(plainText(value)), node.location);
            return;
        }
        case Node::If:
            if (!node.usable)
                return;
            // The test differs from "negated" when the main branch applies: for "if not x" with x
            // absent, false != true selects children. Without an "else" the other list is empty
            // and nothing prints.
            renderChildren(isTrue(evaluate(node.expression)) != node.negated ? node.children : node.otherwise);
            return;
        case Node::For: {
            if (!node.usable)
                return;
            const QVariant list = evaluate(node.expression);
            // An absent or null list counts as empty and is not reported; any other value that is
            // no list is reported, and rendering goes on after the block.
            if (!list.isValid() || list.isNull())
                return;
            if (list.typeId() != QMetaType::QVariantList && list.typeId() != QMetaType::QStringList) {
                report_(node.location, QStringLiteral("\"%1\" is not a list").arg(node.expression.path.join(u'.')), true);
                return;
            }
            const QVariantList items = list.toList();
            for (const QVariant& item : items) {
                if (!step())
                    return;
                // The item is visible only while its turn renders. Pushing and popping in pairs
                // keeps the scopes of outer loops intact for the nodes after this block.
                scopes_.emplace_back(node.loopVariable, item);
                renderChildren(node.children);
                scopes_.pop_back();
            }
            return;
        }
        }
    }

    const QVariantMap& variables_;
    Report report_;
    // The open loops, outermost first, each as variable name and current item.
    std::vector<std::pair<QString, QVariant>> scopes_;
    QString output_;
    qint64 steps_ = 0;
    bool stopped_ = false;
};

} // namespace

QString ZVTemplateEngine::processTemplate(const QString& text, const QVariantMap& variables)
{
    // The handler is optional; without one, errors are dropped and the output is the same.
    const Report report = [this](const Location& location, const QString& message, bool continuing) {
        if (errorHandler_)
            errorHandler_(ZVTemplateError{location.line, location.column, message}, continuing);
    };
    Parser parser(text, report);
    const std::unique_ptr<Node> root = parser.parse();
    Renderer renderer(variables, report);
    // Rendering follows whatever the parser reported: a template with errors still gives the
    // output of the nodes that could be read.
    return renderer.render(*root);
}
