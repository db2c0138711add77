/*
 * Walks the sources under the widget folder and fails for each quoted include that does not
 * resolve to a file inside that folder.
 */
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <gtest/gtest.h>

// The quick-entry program and the exchange library link no library of the system, so
// their sources include only Qt, libplist, the standard library and each other.
TEST(QuickEntryLayering, SourcesIncludeNothingOfTheFrameworkOrTheApplication)
{
    const QString widget = QStringLiteral(ZV_SOURCE_DIR "/widget");
    // MultilineOption lets ^ match at each line's start. Angle-bracket includes do not match and
    // so go unchecked.
    static const QRegularExpression include(QStringLiteral("^#include \"([^\"]+)\""), QRegularExpression::MultilineOption);
    QDirIterator sources(widget, {QStringLiteral("*.h"), QStringLiteral("*.cpp")}, QDir::Files, QDirIterator::Subdirectories);
    int checked = 0;
    while (sources.hasNext()) {
        const QString path = sources.next();
        if (path.contains(QLatin1String("/tests/")))
            continue;
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        const QString text = QString::fromUtf8(file.readAll());
        for (auto match = include.globalMatch(text); match.hasNext();) {
            const QString header = match.next().captured(1);
            // Looks beside the including file first, then in widget, then in widget/exchange; one
            // hit is enough.
            const bool local = QFileInfo::exists(QFileInfo(path).absolutePath() + QLatin1Char('/') + header)
                || QFileInfo::exists(widget + QLatin1Char('/') + header)
                || QFileInfo::exists(widget + QStringLiteral("/exchange/") + header);
            EXPECT_TRUE(local) << path.toStdString() << " includes " << header.toStdString();
        }
        ++checked;
    }
    // Guards against a walk that finds nothing, for example under a wrong source path, which would
    // otherwise pass without checking a file.
    EXPECT_GT(checked, 10);
}
