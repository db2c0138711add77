/*
 * Lists the sources of a tree, finds the file or header that each include directive names, and
 * blanks the comments out of C++ text. File paths go in and come out relative to the root, so a
 * result of sourceFiles can be passed straight to includes or code. Both read through text, but
 * only code sends what it read through CommentStripper.
 */
#include "QBIncludeScan.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QLibraryInfo>
#include <QRegularExpression>

QBIncludeScan::QBIncludeScan(QString root)
    : root_(std::move(root))
{
}

QStringList QBIncludeScan::sourceFiles(const QString& folder) const
{
    const QDir root(root_);
    QStringList files;
    QDirIterator it(root.filePath(folder), {QStringLiteral("*.h"), QStringLiteral("*.cpp")}, QDir::Files,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        // Looks at the path below the root only, and at whole folder names: "app/tests/A.cpp" is
        // dropped, "app/contests/A.cpp" stays.
        const QString relative = root.relativeFilePath(it.next());
        if (!relative.split(u'/').contains(QStringLiteral("tests")))
            files.append(relative);
    }
    // QDirIterator promises no order; sorting makes results repeatable.
    files.sort();
    return files;
}

QString QBIncludeScan::text(const QString& file) const
{
    QFile source(QDir(root_).filePath(file));
    // A file that cannot be opened counts as empty, so it has no includes and no code.
    if (!source.open(QIODevice::ReadOnly | QIODevice::Text))
        return {};
    return QString::fromUtf8(source.readAll());
}

QList<QBSourceInclude> QBIncludeScan::includes(const QString& file) const
{
    // Only blanks may stand before the #, so a directive behind "//" does not match.
    static const QRegularExpression quoted(QStringLiteral(R"re(^\s*#\s*include\s+"([^"]+)")re"));
    static const QRegularExpression angled(QStringLiteral(R"(^\s*#\s*include\s+<([^>]+)>)"));
    QList<QBSourceInclude> found;
    for (const QString& line : text(file).split(u'\n')) {
        if (const auto match = quoted.match(line); match.hasMatch())
            found.append({line.trimmed(), resolve(file, match.captured(1)), {}});
        else if (const auto header = angled.match(line); header.hasMatch())
            found.append({line.trimmed(), {}, header.captured(1)});
    }
    return found;
}

QString QBIncludeScan::resolve(const QString& file, const QString& written) const
{
    // Example: "../platform/B.h" written in "framework/store/A.cpp" becomes
    // "framework/platform/B.h".
    const QString beside = QDir::cleanPath(QFileInfo(file).path() + u'/' + written);
    // The first two forms are returned without a look at the disk, so the target may name a file
    // that does not exist.
    if (!written.contains(u'/') || written.startsWith(u'.') || QFileInfo::exists(QDir(root_).filePath(beside)))
        return beside;
    const QString first = written.section(u'/', 0, 0);
    // Only the first folder has to exist, not the file: "store/X.h" gives "framework/store/X.h"
    // once framework/store is a folder. When both roots have such a folder, framework wins.
    for (const QString& includeRoot : {QStringLiteral("framework"), QStringLiteral("app")}) {
        if (QFileInfo(QDir(root_).filePath(includeRoot + u'/' + first)).isDir())
            return includeRoot + u'/' + written;
    }
    return {};
}

QString QBIncludeScan::code(const QString& file) const
{
    return withoutComments(text(file));
}

const QSet<QString>& QBIncludeScan::widgetHeaders()
{
    static const QSet<QString> names = [] {
        QSet<QString> found;
        // Without this folder the set stays empty, and isWidgetHeader can go by the "QtWidgets/"
        // prefix alone.
        QDirIterator it(QLibraryInfo::path(QLibraryInfo::HeadersPath) + QStringLiteral("/QtWidgets"), QDir::Files);
        while (it.hasNext())
            found.insert(QFileInfo(it.next()).fileName());
        return found;
    }();
    return names;
}

bool QBIncludeScan::isWidgetHeader(const QString& name)
{
    return name.startsWith(QStringLiteral("QtWidgets/")) || widgetHeaders().contains(name);
}

namespace {

// Walks C++ text once, telling comments from code; literals are code, so a
// "//" inside a string stays.
class CommentStripper {
public:
    explicit CommentStripper(const QString& text)
        : in_(text)
        , out_(text)
    {
    }

    QString run()
    {
        while (at_ < in_.size()) {
            // The order matters: a raw string must be recognised at its R, before its quote is
            // taken for the start of an ordinary literal that ends at the next quote. Literals are
            // jumped over whole, so comment markers inside them never get here.
            if (startsWith(u"//"))
                blankUntil(u"\n", false);
            else if (startsWith(u"/*"))
                blankUntil(u"*/", true);
            else if (startsWith(u"R\"") && !continuesIdentifier())
                skipRawString();
            else if (in_[at_] == u'"' || (in_[at_] == u'\'' && !isDigitSeparator()))
                skipQuoted(in_[at_]);
            else
                ++at_;
        }
        return out_;
    }

private:
    bool startsWith(QStringView token) const { return QStringView(in_).mid(at_).startsWith(token); }
    bool continuesIdentifier() const
    {
        // An R that ends a longer name starts no raw string, but the encoding prefixes u, U, L and
        // u8 may stand before it, hence the exempted characters.
        return at_ > 0 && (in_[at_ - 1].isLetterOrNumber() || in_[at_ - 1] == u'_') && in_[at_ - 1] != u'u'
               && in_[at_ - 1] != u'U' && in_[at_ - 1] != u'L' && in_[at_ - 1] != u'8';
    }
    // Tells the mark in 1'000 from the start of a character literal.
    bool isDigitSeparator() const { return at_ > 0 && in_[at_ - 1].isDigit(); }

    // Blanks the comment from here to its end marker (kept too when it belongs to the comment).
    void blankUntil(QStringView end, bool includingEnd)
    {
        const qsizetype found = in_.indexOf(end, at_ + 2);
        // Without an end marker the comment runs to the end of the text.
        const qsizetype stop = found < 0 ? in_.size() : found + (includingEnd ? end.size() : 0);
        for (qsizetype i = at_; i < stop; ++i)
            if (out_[i] != u'\n')
                out_[i] = u' ';
        at_ = stop;
    }

    void skipQuoted(QChar quote)
    {
        ++at_;
        // A backslash takes the next character with it, so the inner quote in "a\"b" does not end
        // the literal. A line break does, which keeps an unpaired quote from swallowing the
        // following lines.
        while (at_ < in_.size() && in_[at_] != quote && in_[at_] != u'\n')
            at_ += in_[at_] == u'\\' ? 2 : 1;
        ++at_;
    }

    void skipRawString()
    {
        const qsizetype open = in_.indexOf(u'(', at_);
        if (open < 0) {
            at_ = in_.size();
            return;
        }
        // Builds the closing marker from the delimiter between the quote and the parenthesis:
        // R"re( is closed by )re", so a plain )" inside does not end it.
        const QString close = u')' + in_.mid(at_ + 2, open - at_ - 2) + u'"';
        const qsizetype end = in_.indexOf(close, open);
        at_ = end < 0 ? in_.size() : end + close.size();
    }

    // Refers to the caller's text, which must outlive the stripper. Blanking replaces characters
    // one for one, so a position means the same place in in_ and out_.
    const QString& in_;
    QString out_;
    qsizetype at_ = 0;
};

} // namespace

QString QBIncludeScan::withoutComments(const QString& text)
{
    return CommentStripper(text).run();
}
