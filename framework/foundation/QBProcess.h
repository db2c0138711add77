#pragma once

#include <QString>
#include <QStringList>

// Runs a program and answers what it wrote to its standard output.
class QBProcess {
public:
    // The program is started directly with the arguments (no shell, so no
    // argument is ever interpreted); standard output is read to its end and
    // decoded as UTF-8. Standard error goes to the null device: a pipe nobody
    // reads would fill and block the program for good. A program that cannot
    // be started answers the empty text.
    static QString resultOfTask(const QString& program, const QStringList& arguments);
};
