#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QHash>
#include <QLibraryInfo>
#include <QRegularExpression>
#include <QSet>
#include <gtest/gtest.h>

// The framework's layers, lowest first: a folder includes only its own layer's
// headers and those of the layers below it, and only the drawing folders
// include Qt Widgets. Tests are not scanned. The window framework and the
// controls form one layer: lists show badges, popovers and fields, and the
// controls present themselves through view controllers and menus.
namespace {

const QHash<QString, int>& layers()
{
    static const QHash<QString, int> levels{
        {"platform", 0}, {"foundation", 1}, {"store", 2}, {"rules", 3}, {"sync", 4},
        {"window", 5},   {"controls", 5},   {"document", 6}, {"editors", 6},
    };
    return levels;
}

// Folders of one layer that may include each other (siblings such as document and
// editors may not).
bool oneLayer(const QString& folder, const QString& target)
{
    static const QSet<QString> drawingCore{QStringLiteral("window"), QStringLiteral("controls")};
    return drawingCore.contains(folder) && drawingCore.contains(target);
}

bool draws(const QString& folder)
{
    return layers().value(folder, -1) >= layers().value("window");
}

// The names of Qt Widgets' headers, from the installed headers.
QSet<QString> widgetHeaders()
{
    QSet<QString> names;
    QDirIterator it(QLibraryInfo::path(QLibraryInfo::HeadersPath) + QStringLiteral("/QtWidgets"), QDir::Files);
    while (it.hasNext())
        names.insert(QFileInfo(it.next()).fileName());
    return names;
}

struct Violation {
    QString file;
    QString include;
};

QList<Violation> violations()
{
    const QString root = QStringLiteral(ZV_SOURCE_DIR "/framework");
    const QSet<QString> widgets = widgetHeaders();
    static const QRegularExpression quoted(QStringLiteral(R"(^\s*#\s*include\s+"([a-z]+)/[^"]+")"));
    static const QRegularExpression angled(QStringLiteral(R"(^\s*#\s*include\s+<([^>]+)>)"));
    QList<Violation> found;
    QDirIterator it(root, {QStringLiteral("*.h"), QStringLiteral("*.cpp")}, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QString relative = QDir(root).relativeFilePath(path);
        if (relative.contains(QStringLiteral("/tests/")))
            continue;
        const QString folder = relative.section(u'/', 0, 0);
        if (!layers().contains(folder))
            continue;
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
            continue;
        const QStringList lines = QString::fromUtf8(file.readAll()).split(u'\n');
        for (const QString& line : lines) {
            if (const auto match = quoted.match(line); match.hasMatch()) {
                const QString target = match.captured(1);
                if (!layers().contains(target) || target == folder || oneLayer(folder, target))
                    continue;
                if (layers().value(target) >= layers().value(folder))
                    found.append({relative, line.trimmed()});
            } else if (const auto header = angled.match(line); header.hasMatch() && !draws(folder)) {
                const QString name = header.captured(1);
                if (name.startsWith(QStringLiteral("QtWidgets/")) || widgets.contains(name))
                    found.append({relative, line.trimmed()});
            }
        }
    }
    return found;
}

TEST(Layering, NoFolderIncludesALayerAboveItAndOnlyDrawingFoldersIncludeWidgets)
{
    ASSERT_TRUE(widgetHeaders().contains(QStringLiteral("QMenu"))) << "Qt Widgets' headers not found";
    for (const Violation& violation : violations())
        ADD_FAILURE() << violation.file.toStdString() << ": " << violation.include.toStdString();
}

} // namespace
