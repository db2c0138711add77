#pragma once

#include <QFileDialog>

// File ▸ Open's panel. Documents are files, but an earlier program's document is a
// package: a folder holding its store. Entering a package, by a double click or by
// its typed path, chooses it instead of showing what it holds; other folders open
// as usual.
class ZVDocumentOpenPanel : public QFileDialog {
public:
    explicit ZVDocumentOpenPanel(QWidget* parent, const QString& folder);

    // The chosen document, empty until one is chosen.
    QString chosenPath() const { return chosenPath_; }
    // Runs the panel modally: the chosen document, or empty when cancelled.
    static QString choose(QWidget* parent, const QString& folder);

    void accept() override;

private:
    // True when the folder is a package and was taken as the choice.
    bool choosePackage(const QString& path);

    QString chosenPath_;
};
