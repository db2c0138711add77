// zelvano-thumbnailer: thumbnails of Zelvano documents for file managers
// (-s SIZE INPUT OUTPUT) and a preview window (--preview INPUT [OUTPUT]).
// File managers run it on every document they show, whoever made it: the
// input is hostile, and the process is bounded in time and memory.
#include <QApplication>
#include <QFileInfo>
#include <QGuiApplication>
#include <QSaveFile>
#include <QUrl>
#include <csignal>
#include <cstdio>
#include <memory>
#include <optional>
#include <unistd.h>

#include "ZVPreviewGenerator.h"
#include "ZVPreviewWindow.h"
#include "ZVSQLiteSafety.h"

namespace {

constexpr int ExitDrawn = 0;
constexpr int ExitFailed = 1;
constexpr int ExitNothingToDraw = 2;
constexpr unsigned WatchdogSeconds = 10;
constexpr int MaximumThumbnailSize = 4096;

struct Arguments {
    bool preview = false;
    int size = 0;
    QString input;
    QString output; // empty: show the preview in a window
};

void fail(const QString& message)
{
    std::fprintf(stderr, "zelvano-thumbnailer: %s\n", message.toLocal8Bit().constData());
}

void watchdogFired(int)
{
    static const char message[] = "zelvano-thumbnailer: gave up after 10 seconds\n";
    [[maybe_unused]] const ssize_t written = ::write(STDERR_FILENO, message, sizeof message - 1);
    ::_exit(ExitFailed);
}

void armWatchdog(unsigned seconds)
{
    std::signal(SIGALRM, &watchdogFired);
    ::alarm(seconds);
}

std::optional<Arguments> parseArguments(int argc, char** argv)
{
    Arguments arguments;
    const QStringList list = [&] {
        QStringList all;
        for (int i = 1; i < argc; ++i)
            all.append(QString::fromLocal8Bit(argv[i]));
        return all;
    }();
    if (list.size() == 4 && list.at(0) == QLatin1String("-s")) {
        bool ok = false;
        arguments.size = list.at(1).toInt(&ok);
        if (!ok || arguments.size < 1 || arguments.size > MaximumThumbnailSize)
            return std::nullopt;
        arguments.input = list.at(2);
        arguments.output = list.at(3);
        return arguments.output.isEmpty() ? std::nullopt : std::optional(arguments);
    }
    if ((list.size() == 2 || list.size() == 3) && list.at(0) == QLatin1String("--preview")) {
        arguments.preview = true;
        arguments.input = list.at(1);
        if (list.size() == 3) {
            arguments.output = list.at(2);
            if (arguments.output.isEmpty())
                return std::nullopt;
        }
        return arguments;
    }
    return std::nullopt;
}

// A path, or a local file: URI as file managers pass it.
QUrl inputURL(const QString& input)
{
    if (input.startsWith(QLatin1String("file:"))) {
        const QUrl url(input);
        return url.isLocalFile() ? url : QUrl();
    }
    return input.isEmpty() ? QUrl() : QUrl::fromLocalFile(QFileInfo(input).absoluteFilePath());
}

// All or nothing: a failed write leaves no partial image behind.
bool writePNG(const QImage& image, const QString& path)
{
    QSaveFile file(path);
    return file.open(QIODevice::WriteOnly) && image.save(&file, "PNG") && file.commit();
}

// Standard error carries our one line, not the platform's chatter.
void quietMessages(QtMsgType, const QMessageLogContext&, const QString&) {}

int generate(const Arguments& arguments, const QUrl& url, qreal pixelRatio, ZVImageRequest* request)
{
    request->maximumPixelSize = arguments.size;
    request->pixelRatio = pixelRatio;
    const int status = arguments.preview ? GeneratePreviewForURL(request, url) : GenerateThumbnailForURL(request, url);
    if (status != ZVPreviewStatusOK) {
        fail(QStringLiteral("%1: %2").arg(arguments.input, request->problem));
        return ExitFailed;
    }
    return request->image.isNull() ? ExitNothingToDraw : ExitDrawn;
}

int writeImage(const Arguments& arguments, const QUrl& url)
{
    ZVImageRequest request;
    const int result = generate(arguments, url, 1, &request);
    if (result == ExitNothingToDraw)
        fail(QStringLiteral("%1: nothing to draw: %2").arg(arguments.input, request.problem));
    if (result != ExitDrawn)
        return result;
    if (!writePNG(request.image, arguments.output)) {
        fail(QStringLiteral("%1: cannot be written").arg(arguments.output));
        return ExitFailed;
    }
    return ExitDrawn;
}

int showPreview(const Arguments& arguments, const QUrl& url, QApplication& application)
{
    ZVImageRequest request;
    const int result = generate(arguments, url, application.devicePixelRatio(), &request);
    // The window stays as long as the user wants it.
    ::alarm(0);
    if (result == ExitFailed)
        return result;
    ZVPreviewWindow window(request.image, url.toLocalFile());
    window.show();
    application.exec();
    return ExitDrawn;
}

} // namespace

int main(int argc, char** argv)
{
    armWatchdog(WatchdogSeconds);
    const std::optional<Arguments> arguments = parseArguments(argc, argv);
    if (!arguments) {
        fail(QStringLiteral("usage: zelvano-thumbnailer -s SIZE INPUT OUTPUT | --preview INPUT [OUTPUT]"));
        return ExitFailed;
    }
    ZVSQLiteSafety::install();
    const bool toFile = !arguments->output.isEmpty();
    // Desktops run thumbnailers without a display, sometimes in a sandbox.
    if (toFile) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        qInstallMessageHandler(&quietMessages);
    }
    const QUrl url = inputURL(arguments->input);
    if (!url.isValid()) {
        fail(QStringLiteral("%1: not a local file").arg(arguments->input));
        return ExitFailed;
    }
    // Qt sees only the program's name: no file name may pass for one of its options.
    int qtArgc = 1;
    if (toFile) {
        QGuiApplication application(qtArgc, argv);
        return writeImage(*arguments, url);
    }
    QApplication application(qtArgc, argv);
    return showPreview(*arguments, url, application);
}
