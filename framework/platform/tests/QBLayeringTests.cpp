#include "QBIncludeScan.h"

#include <QHash>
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

struct Violation {
    QString file;
    QString include;
};

QList<Violation> violations(const QBIncludeScan& scan)
{
    QList<Violation> found;
    for (const QString& file : scan.sourceFiles(QStringLiteral("framework"))) {
        const QString folder = file.section(u'/', 1, 1);
        if (!layers().contains(folder))
            continue;
        for (const QBSourceInclude& include : scan.includes(file)) {
            if (!include.target.isEmpty()) {
                if (!include.target.startsWith(QStringLiteral("framework/")))
                    continue;
                const QString target = include.target.section(u'/', 1, 1);
                if (!layers().contains(target) || target == folder || oneLayer(folder, target))
                    continue;
                if (layers().value(target) >= layers().value(folder))
                    found.append({file, include.line});
            } else if (!include.header.isEmpty() && !draws(folder) && QBIncludeScan::isWidgetHeader(include.header)) {
                found.append({file, include.line});
            }
        }
    }
    return found;
}

TEST(Layering, NoFolderIncludesALayerAboveItAndOnlyDrawingFoldersIncludeWidgets)
{
    ASSERT_TRUE(QBIncludeScan::widgetHeaders().contains(QStringLiteral("QMenu"))) << "Qt Widgets' headers not found";
    for (const Violation& violation : violations(QBIncludeScan(QStringLiteral(ZV_SOURCE_DIR))))
        ADD_FAILURE() << violation.file.toStdString() << ": " << violation.include.toStdString();
}

} // namespace
