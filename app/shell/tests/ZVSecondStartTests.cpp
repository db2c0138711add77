// The program as a user meets it on a desktop: started, its last document closed, started
// again. Offscreen has no windows to count, so this runs the real program under a private
// X server (with twm when it is there) and skips when there is none.
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

namespace {

// Waits at most this long for a program under AddressSanitizer to show or end.
constexpr int programTimeoutMs = 30000;

QProcessEnvironment programEnvironment(const QString& display, const QString& home)
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("DISPLAY"), display);
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    // Settings, working copies and the running instance's socket of this test only.
    environment.insert(QStringLiteral("HOME"), home);
    for (const char* variable : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_RUNTIME_DIR"})
        environment.remove(QString::fromLatin1(variable));
    environment.insert(QStringLiteral("TMPDIR"), home);
    environment.insert(QStringLiteral("ASAN_OPTIONS"), QStringLiteral("detect_leaks=0:intercept_tls_get_addr=0"));
    return environment;
}

// A private X server on the first free display, with a window manager when one is installed.
class PrivateDisplay {
public:
    bool start(const QString& folder)
    {
        const QString server = QStandardPaths::findExecutable(QStringLiteral("Xvfb"));
        if (server.isEmpty() || QStandardPaths::findExecutable(QStringLiteral("xdotool")).isEmpty())
            return false;
        for (int number = 140; number < 200; ++number) {
            if (QFileInfo::exists(QStringLiteral("/tmp/.X%1-lock").arg(number)))
                continue;
            server_.start(server, {QStringLiteral(":%1").arg(number), QStringLiteral("-screen"), QStringLiteral("0"),
                                   QStringLiteral("1280x900x24"), QStringLiteral("-nolisten"), QStringLiteral("tcp")});
            const QString socket = QStringLiteral("/tmp/.X11-unix/X%1").arg(number);
            if (server_.waitForStarted(5000)
                && QTest::qWaitFor([&] { return QFileInfo::exists(socket) || server_.state() == QProcess::NotRunning; }, 10000)
                && server_.state() == QProcess::Running) {
                display_ = QStringLiteral(":%1").arg(number);
                startWindowManager(folder);
                return true;
            }
            server_.kill();
            server_.waitForFinished(2000);
        }
        return false;
    }
    ~PrivateDisplay()
    {
        for (QProcess* process : {&windowManager_, &server_}) {
            process->kill();
            process->waitForFinished(5000);
        }
    }
    QString name() const { return display_; }

private:
    void startWindowManager(const QString& folder)
    {
        const QString twm = QStandardPaths::findExecutable(QStringLiteral("twm"));
        if (twm.isEmpty())
            return;
        // The one font every X server has: twm's own fonts may not be installed.
        const QString configuration = QDir(folder).filePath(QStringLiteral("twmrc"));
        QFile file(configuration);
        if (file.open(QIODevice::WriteOnly))
            file.write("TitleFont \"fixed\"\nResizeFont \"fixed\"\nMenuFont \"fixed\"\nIconFont \"fixed\"\n"
                       "IconManagerFont \"fixed\"\nRandomPlacement\n");
        file.close();
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("DISPLAY"), display_);
        windowManager_.setProcessEnvironment(environment);
        windowManager_.setStandardErrorFile(QProcess::nullDevice());
        windowManager_.start(twm, {QStringLiteral("-f"), configuration});
        windowManager_.waitForStarted(5000);
    }

    QProcess server_;
    QProcess windowManager_;
    QString display_;
};

// xdotool on the private display; the output, or nothing once the timeout passed.
QString xdotool(const QString& display, const QStringList& arguments, int timeoutMs = programTimeoutMs)
{
    QProcess tool;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("DISPLAY"), display);
    tool.setProcessEnvironment(environment);
    tool.start(QStringLiteral("xdotool"), arguments);
    if (!tool.waitForFinished(timeoutMs)) {
        tool.kill();
        tool.waitForFinished(2000);
        return {};
    }
    return QString::fromLocal8Bit(tool.readAllStandardOutput()).trimmed();
}

// The first visible window of a process, waited for.
QString visibleWindowOf(const QString& display, const QProcess& process, int timeoutMs = programTimeoutMs)
{
    return xdotool(display,
                   {QStringLiteral("search"), QStringLiteral("--sync"), QStringLiteral("--onlyvisible"), QStringLiteral("--pid"),
                    QString::number(process.processId())},
                   timeoutMs)
        .section(QLatin1Char('\n'), 0, 0);
}

} // namespace

// The welcome window's close button only hid it: the process stayed without a window, and
// a later start, handed over to it, showed nothing.
TEST(ZVSecondStart, AStartAfterTheLastWindowClosedShowsAWindow)
{
    QTemporaryDir home;
    PrivateDisplay display;
    if (!display.start(home.path()))
        GTEST_SKIP() << "no X server (Xvfb and xdotool) to start the program on";

    QProcess first;
    first.setProcessEnvironment(programEnvironment(display.name(), home.path()));
    first.start(QStringLiteral(ZV_PROGRAM), QStringList());
    ASSERT_TRUE(first.waitForStarted(10000));
    const QString welcome = visibleWindowOf(display.name(), first);
    ASSERT_FALSE(welcome.isEmpty()) << "the welcome window shows";
    // Its close button (16 points at 8, 8) appears once the pointer is inside.
    xdotool(display.name(), {QStringLiteral("mousemove"), QStringLiteral("--sync"), QStringLiteral("--window"), welcome,
                             QStringLiteral("200"), QStringLiteral("200")});
    xdotool(display.name(), {QStringLiteral("mousemove"), QStringLiteral("--sync"), QStringLiteral("--window"), welcome,
                             QStringLiteral("16"), QStringLiteral("16")});
    xdotool(display.name(), {QStringLiteral("click"), QStringLiteral("1")});

    // Either the program went with its last window, or the next start is shown a window.
    const bool quit = first.waitForFinished(programTimeoutMs);
    QProcess second;
    second.setProcessEnvironment(programEnvironment(display.name(), home.path()));
    second.start(QStringLiteral(ZV_PROGRAM), QStringList());
    ASSERT_TRUE(second.waitForStarted(10000));
    const QProcess& shown = quit ? second : first;
    EXPECT_FALSE(visibleWindowOf(display.name(), shown).isEmpty())
        << (quit ? "the new start shows no window" : "the running program shows nothing for the new start");
    for (QProcess* process : {&second, &first}) {
        if (process->state() != QProcess::NotRunning) {
            process->terminate();
            if (!process->waitForFinished(10000)) {
                process->kill();
                process->waitForFinished(5000);
            }
        }
    }
}
