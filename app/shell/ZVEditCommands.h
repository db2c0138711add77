#pragma once

#include <QString>
#include <QStringList>

class QWidget;

// Cut, Copy, Paste, Delete, Duplicate and Select All of the Edit menu: they go to the
// window's focused text field, or to the focused list's own command of that name (the
// lists validate and run them, with their keys). Main thread.
class ZVEditCommands {
public:
    static const QStringList& commands();
    // The key the focused field or list answers to, shown beside the item.
    static QString keyText(const QString& command);
    static bool validate(const QWidget* window, const QString& command);
    static void perform(QWidget* window, const QString& command);
};
