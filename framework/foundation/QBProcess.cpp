#include "foundation/QBProcess.h"

#include <QProcess>

QString QBProcess::resultOfTask(const QString& program, const QStringList& arguments)
{
    QProcess process;
    process.setStandardErrorFile(QProcess::nullDevice());
    process.setStandardInputFile(QProcess::nullDevice());
    process.start(program, arguments, QIODevice::ReadOnly);
    if (!process.waitForStarted(-1))
        return {};
    // Waiting drains the output pipe into the process's buffer as it fills,
    // so a program writing more than a pipe holds never waits on us.
    process.waitForFinished(-1);
    return QString::fromUtf8(process.readAllStandardOutput());
}
