#pragma once

#include <QList>
#include <QString>
#include <QStringList>

// The program's place in the desktop session: document types, start at log-in and
// composing mail, over the freedesktop conventions.

// A kind of file the program opens; a type named "Import" is read but never written.
struct QBDocumentType {
    QString name;
    QStringList extensions;
};

namespace QB {
// The program's document types, in order; compiled in, replaceable by the program at start.
QList<QBDocumentType> documentTypes();
void setDocumentTypes(const QList<QBDocumentType>& types);
// The extensions of every type but "Import", in order; the first is the current format's.
QStringList documentExtensions();
QStringList documentExtensions(const QList<QBDocumentType>& types);

// The session's autostart folder ($XDG_CONFIG_HOME/autostart) and the entry the program writes there.
QString autostartFolder();
QString autostartEntryPath();
// Whether an autostart entry runs the program's path (QCoreApplication::applicationFilePath).
bool isLaunchedAtLogin();
// Writes or removes the autostart entry; a state that already holds changes nothing.
// False when the folder cannot be written.
bool setLaunchedAtLogin(bool launched);
bool isLaunchedAtLogin(const QString& folder, const QString& programPath);
bool setLaunchedAtLogin(bool launched, const QString& folder, const QString& programPath, const QString& entryName);

// One argument of a desktop entry's Exec key: quoted by the Desktop Entry rules when it
// holds a reserved character, then escaped as a string value ("%" doubled).
QString desktopEntryExecArgument(const QString& argument);
// The program of an Exec value (its first argument, unquoted); empty when malformed.
QString desktopEntryExecProgram(const QString& execValue);

// Composes a message in the user's mail program through xdg-email, never a shell; false
// when it could not be started. Recipients travel in one percent-encoded "mailto:".
bool sendMail(const QString& subject, const QString& content, const QStringList& recipients,
              const QStringList& attachments);
QStringList mailArguments(const QString& subject, const QString& content, const QStringList& recipients,
                          const QStringList& attachments);
} // namespace QB
