// Zelvano: the program. The model and the screens live in ZelvanoApp; until the
// application shell exists this only starts the application object.
#include <QCoreApplication>
#include <QTextStream>

int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    QCoreApplication::setOrganizationName(QStringLiteral("Zelvano"));
    QCoreApplication::setApplicationName(QStringLiteral("Zelvano"));
    QTextStream(stderr) << "Zelvano: no document window yet; the model is built and tested.\n";
    return 0;
}
