#pragma once

#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

// One #include directive of a source file.
struct QBSourceInclude {
    // The directive as written, trimmed.
    QString line;
    // A quoted include, resolved as the build finds it: relative to the root
    // ("framework/store/QBDatabaseManager.h", "app/budgets/ZVBudget.h"), empty
    // when it lies in neither include root.
    QString target;
    // An angled include's header name ("QWidget", "QtWidgets/QMenu").
    QString header;
};

// Reads the sources of a tree laid out as this one. A quoted include names the
// file beside the includer when there is one (always when it names no folder or
// starts with "."), else a file of the include root (framework/, then app/)
// with the folder it starts with. Tests folders are never scanned, so a fixture
// tree can sit under one of them.
class QBIncludeScan {
public:
    explicit QBIncludeScan(QString root);

    const QString& root() const { return root_; }
    // The .h and .cpp files under the root's folder, relative to the root, sorted.
    QStringList sourceFiles(const QString& folder) const;
    QList<QBSourceInclude> includes(const QString& file) const;
    // The file's text with its comments blanked out (strings and line breaks kept).
    QString code(const QString& file) const;

    // The names of Qt Widgets' headers, from the installed headers.
    static const QSet<QString>& widgetHeaders();
    static bool isWidgetHeader(const QString& name);
    static QString withoutComments(const QString& text);

private:
    QString text(const QString& file) const;
    QString resolve(const QString& file, const QString& written) const;

    QString root_;
};
