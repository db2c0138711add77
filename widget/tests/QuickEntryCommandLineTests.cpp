/*
 * Starts the built quick-entry program as a child process and checks its exit code and printed
 * text for the help options and for an unknown argument. Tests assert that the run finished before
 * they look at the rest, since a run cut off by the time limit keeps the default exit code and
 * empty texts.
 */
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

struct ProgramRun {
    bool finished = false;
    // Stays -1 for a run that was killed or crashed, so it matches neither 0 nor 1.
    int exitCode = -1;
    QString output;
    QString errors;
};

// The program as a user starts it; one that opens its window instead never ends on its own.
ProgramRun runQuickEntry(const QStringList& arguments)
{
    QTemporaryDir home;
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // Needs no display, so a window opened by mistake shows up as a run that does not finish.
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    environment.insert(QStringLiteral("XDG_DATA_HOME"), home.path());
    process.setProcessEnvironment(environment);
    process.start(QStringLiteral(ZV_QUICK_ENTRY), arguments);
    ProgramRun run;
    run.finished = process.waitForFinished(10000);
    if (!run.finished) {
        process.kill();
        // Collects the killed child before the QProcess object goes away.
        process.waitForFinished(2000);
        return run;
    }
    run.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    run.output = QString::fromLocal8Bit(process.readAllStandardOutput());
    run.errors = QString::fromLocal8Bit(process.readAllStandardError());
    return run;
}

} // namespace

TEST(QuickEntryCommandLine, HelpPrintsTheUsageAndOpensNoWindow)
{
    for (const QString& option : {QStringLiteral("--help"), QStringLiteral("-h")}) {
        SCOPED_TRACE(option.toStdString());
        const ProgramRun run = runQuickEntry({option});
        ASSERT_TRUE(run.finished);
        EXPECT_EQ(run.exitCode, 0);
        EXPECT_TRUE(run.output.startsWith(QStringLiteral("usage: zelvano-quick-entry")));
    }
}

TEST(QuickEntryCommandLine, AnUnknownArgumentIsNamedWithTheUsage)
{
    // No such file has to exist: Qt leaves the word among its arguments, and main names it and
    // returns 1.
    const ProgramRun run = runQuickEntry({QStringLiteral("statement.qif")});
    ASSERT_TRUE(run.finished);
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_TRUE(run.errors.contains(QStringLiteral("statement.qif")));
    EXPECT_TRUE(run.errors.contains(QStringLiteral("usage: zelvano-quick-entry")));
}
