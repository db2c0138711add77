// zelvano-quick-entry: notes a transaction for Zelvano without opening it.
#include "TodayViewController.h"

#include <QApplication>

#include <cstdio>
#include <cstring>

namespace {

constexpr const char* usage =
    "usage: zelvano-quick-entry\n"
    "Notes transactions for Zelvano without opening it; the program takes them\n"
    "into its open document the next time it runs.\n";

// Asked before the application object: a request for help opens no window.
bool asksForHelp(int argc, char** argv)
{
    for (int i = 1; i < argc; ++i)
        if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0)
            return true;
    return false;
}

} // namespace

int main(int argc, char** argv)
{
    if (asksForHelp(argc, argv)) {
        std::fputs(usage, stdout);
        return 0;
    }
    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("zelvano-quick-entry"));
    QApplication::setDesktopFileName(QStringLiteral("zelvano-quick-entry"));
    // Whatever Qt left is not ours: say how the program is run instead of ignoring it.
    if (QApplication::arguments().size() > 1) {
        std::fprintf(stderr, "zelvano-quick-entry: unknown argument %s\n%s",
                     QApplication::arguments().at(1).toLocal8Bit().constData(), usage);
        return 1;
    }
    TodayViewController window;
    window.show();
    return application.exec();
}
