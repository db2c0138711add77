#pragma once

#include <QString>
#include <QUrl>

#include <functional>

// Hands addresses and files to the desktop's default handlers (the browser, the mail
// program, the file manager), never running or fetching anything itself.
namespace QB {
// False when no handler took it.
bool openURL(const QUrl& url);
// Replaces the desktop for the calls that follow (tests); an empty function restores it.
void setURLOpener(std::function<bool(const QUrl&)> opener);

// Where file panels start: the user's documents folder, or the home folder when the
// desktop names none that exists (never the program's working folder).
QString documentsFolder();

// A localised format whose one placeholder ("%@" or "%1") receives the value; the value
// itself is never read as a format.
QString formatWithValue(const QString& format, const QString& value);
} // namespace QB
