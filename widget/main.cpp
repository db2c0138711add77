// zelvano-quick-entry: notes a transaction for Zelvano without opening it.
#include "TodayViewController.h"

#include <QApplication>

int main(int argc, char** argv)
{
    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("zelvano-quick-entry"));
    QApplication::setDesktopFileName(QStringLiteral("zelvano-quick-entry"));
    TodayViewController window;
    window.show();
    return application.exec();
}
