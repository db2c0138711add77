#include "platform/QBApplicationExtensions.h"

#include "platform/QBLogging.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSaveFile>
#include <QStandardPaths>
#include <QUrl>

namespace {

QList<QBDocumentType>& registeredTypes()
{
    static QList<QBDocumentType> types{{QStringLiteral("Zelvano Document"), {QStringLiteral("zdb")}}};
    return types;
}

// Undoes the string-value escapes of a desktop entry (\s \n \t \r \\).
QString unescapeStringValue(const QString& value)
{
    QString result;
    for (qsizetype i = 0; i < value.size(); ++i) {
        const QChar c = value.at(i);
        if (c != u'\\' || i + 1 == value.size()) {
            result.append(c);
            continue;
        }
        const QChar next = value.at(++i);
        switch (next.unicode()) {
        case 's': result.append(u' '); break;
        case 'n': result.append(u'\n'); break;
        case 't': result.append(u'\t'); break;
        case 'r': result.append(u'\r'); break;
        default: result.append(next); break;
        }
    }
    return result;
}

QString execValueOfEntry(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly) || file.size() > 64 * 1024)
        return {};
    bool inEntry = false;
    for (const QByteArray& rawLine : file.readAll().split('\n')) {
        const QString line = QString::fromUtf8(rawLine).trimmed();
        if (line.startsWith(u'['))
            inEntry = line == QStringLiteral("[Desktop Entry]");
        else if (inEntry && line.startsWith(QStringLiteral("Exec=")))
            return line.mid(5);
    }
    return {};
}

QString resolvedPath(const QString& path)
{
    const QString canonical = QFileInfo(path).canonicalFilePath();
    return canonical.isEmpty() ? QFileInfo(path).absoluteFilePath() : canonical;
}

bool entryRunsProgram(const QString& entryPath, const QString& programPath)
{
    const QString program = QB::desktopEntryExecProgram(execValueOfEntry(entryPath));
    return !program.isEmpty() && resolvedPath(program) == resolvedPath(programPath);
}

QStringList autostartEntries(const QString& folder)
{
    QStringList paths;
    const QDir dir(folder);
    for (const QString& name : dir.entryList({QStringLiteral("*.desktop")}, QDir::Files, QDir::Name))
        paths.append(dir.filePath(name));
    return paths;
}

} // namespace

namespace QB {

QList<QBDocumentType> documentTypes()
{
    return registeredTypes();
}

void setDocumentTypes(const QList<QBDocumentType>& types)
{
    registeredTypes() = types;
}

QStringList documentExtensions()
{
    return documentExtensions(registeredTypes());
}

QStringList documentExtensions(const QList<QBDocumentType>& types)
{
    QStringList extensions;
    for (const QBDocumentType& type : types) {
        if (type.name != QStringLiteral("Import"))
            extensions.append(type.extensions);
    }
    return extensions;
}

QString autostartFolder()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + QStringLiteral("/autostart");
}

QString autostartEntryPath()
{
    const QString name = QCoreApplication::applicationName().isEmpty() ? QStringLiteral("zelvano")
                                                                        : QCoreApplication::applicationName().toLower();
    return autostartFolder() + u'/' + name + QStringLiteral(".desktop");
}

bool isLaunchedAtLogin()
{
    return isLaunchedAtLogin(autostartFolder(), QCoreApplication::applicationFilePath());
}

bool setLaunchedAtLogin(bool launched)
{
    return setLaunchedAtLogin(launched, autostartFolder(), QCoreApplication::applicationFilePath(),
                              QFileInfo(autostartEntryPath()).fileName());
}

bool isLaunchedAtLogin(const QString& folder, const QString& programPath)
{
    for (const QString& entry : autostartEntries(folder)) {
        if (entryRunsProgram(entry, programPath))
            return true;
    }
    return false;
}

bool setLaunchedAtLogin(bool launched, const QString& folder, const QString& programPath, const QString& entryName)
{
    if (launched == isLaunchedAtLogin(folder, programPath))
        return true;
    if (!launched) {
        for (const QString& entry : autostartEntries(folder)) {
            if (entryRunsProgram(entry, programPath))
                return QFile::remove(entry);
        }
        return true;
    }
    if (!QDir().mkpath(folder))
        return false;
    QSaveFile file(QDir(folder).filePath(entryName));
    if (!file.open(QIODevice::WriteOnly))
        return false;
    const QString name = QCoreApplication::applicationName().isEmpty() ? QStringLiteral("Zelvano")
                                                                        : QCoreApplication::applicationName();
    const QString text = QStringLiteral("[Desktop Entry]\nType=Application\nName=%1\nExec=%2\nX-GNOME-Autostart-enabled=true\n")
                             .arg(name.simplified(), desktopEntryExecArgument(programPath));
    file.write(text.toUtf8());
    return file.commit();
}

QString desktopEntryExecArgument(const QString& argument)
{
    static const QString reserved = QStringLiteral(" \t\n\"'\\><~|&;$*?#()`");
    bool needsQuotes = argument.isEmpty();
    for (const QChar c : argument)
        needsQuotes = needsQuotes || reserved.contains(c);
    QString quoted;
    if (needsQuotes) {
        quoted.append(u'"');
        for (const QChar c : argument) {
            if (c == u'"' || c == u'`' || c == u'$' || c == u'\\')
                quoted.append(u'\\');
            quoted.append(c);
        }
        quoted.append(u'"');
    } else {
        quoted = argument;
    }
    quoted.replace(u'%', QStringLiteral("%%"));
    // The string-value escapes apply on top of the quoting.
    QString escaped;
    for (const QChar c : quoted) {
        switch (c.unicode()) {
        case '\\': escaped.append(QStringLiteral("\\\\")); break;
        case '\n': escaped.append(QStringLiteral("\\n")); break;
        case '\t': escaped.append(QStringLiteral("\\t")); break;
        case '\r': escaped.append(QStringLiteral("\\r")); break;
        default: escaped.append(c); break;
        }
    }
    return escaped;
}

QString desktopEntryExecProgram(const QString& execValue)
{
    const QString value = unescapeStringValue(execValue).trimmed();
    QString program;
    if (value.startsWith(u'"')) {
        qsizetype i = 1;
        for (; i < value.size() && value.at(i) != u'"'; ++i) {
            if (value.at(i) == u'\\' && i + 1 < value.size())
                ++i;
            program.append(value.at(i));
        }
        if (i == value.size())
            return {};
    } else {
        program = value.section(u' ', 0, 0);
    }
    return program.replace(QStringLiteral("%%"), QStringLiteral("%"));
}

QStringList mailArguments(const QString& subject, const QString& content, const QStringList& recipients,
                          const QStringList& attachments)
{
    QStringList arguments{QStringLiteral("--utf8")};
    if (!subject.isEmpty())
        arguments << QStringLiteral("--subject") << subject;
    if (!content.isNull())
        arguments << QStringLiteral("--body") << content;
    for (const QString& path : attachments)
        arguments << QStringLiteral("--attach") << QFileInfo(path).absoluteFilePath();
    QStringList encoded;
    for (const QString& recipient : recipients)
        encoded.append(QString::fromLatin1(QUrl::toPercentEncoding(recipient.trimmed(), "@")));
    arguments << QStringLiteral("mailto:") + encoded.join(u',');
    return arguments;
}

bool sendMail(const QString& subject, const QString& content, const QStringList& recipients,
              const QStringList& attachments)
{
    const bool started = QProcess::startDetached(QStringLiteral("xdg-email"),
                                                 mailArguments(subject, content, recipients, attachments));
    if (!started)
        qCWarning(lcQBPlatform) << "xdg-email could not be started";
    return started;
}

} // namespace QB
