// Zelvano: the program. One application object and one application delegate; a
// second start hands its files and URLs to the running one and quits.
#include "document/QBSingleInstanceChannel.h"
#include "platform/QBLocalizedString.h"
#include "shell/ZVAppDelegate.h"

#include <QApplication>

int main(int argc, char** argv)
{
    QApplication application(argc, argv);
    QCoreApplication::setOrganizationName(QStringLiteral("Zelvano"));
    QCoreApplication::setApplicationName(QStringLiteral("Zelvano"));
    QGuiApplication::setDesktopFileName(QStringLiteral("zelvano"));
    QBSetApplicationStringsFolder(QStringLiteral(":/app/strings"));

    QStringList arguments = QCoreApplication::arguments();
    arguments.removeFirst();

    QBSingleInstanceChannel channel(QBSingleInstanceChannel::defaultName());
    if (channel.sendToRunningInstance(arguments))
        return 0;

    ZVAppDelegate delegate;
    if (channel.listen())
        QObject::connect(&channel, &QBSingleInstanceChannel::argumentsReceived, &delegate,
                         &ZVAppDelegate::handOverArguments);
    delegate.launch(arguments);
    QObject::connect(&application, &QCoreApplication::aboutToQuit, &delegate, &ZVAppDelegate::applicationWillTerminate);
    return QApplication::exec();
}
