/*
 * A modal file dialog that also takes a v5 package, which is a folder on disk: entering or
 * confirming one ends the dialog with that folder as the chosen path, while other folders stay
 * browsable.
 */
#include "shell/ZVDocumentOpenPanel.h"

#include "library/screens/ZVDocumentType.h"
#include "platform/QBLocalizedString.h"

#include <QFileInfo>

ZVDocumentOpenPanel::ZVDocumentOpenPanel(QWidget* parent, const QString& folder)
    : QFileDialog(parent, QBLocalizedString(QStringLiteral("Open")), folder,
                  QStringLiteral("Zelvano (*.zdb *.zelva *.zelvadb)"))
{
    // The platform's own panel cannot be told that a folder is a document.
    setOption(QFileDialog::DontUseNativeDialog);
    setFileMode(QFileDialog::ExistingFile);
    setAcceptMode(QFileDialog::AcceptOpen);
    connect(this, &QFileDialog::directoryEntered, this, [this](const QString& path) {
        if (choosePackage(path))
            QDialog::accept();
    });
}

QString ZVDocumentOpenPanel::choose(QWidget* parent, const QString& folder)
{
    ZVDocumentOpenPanel panel(parent, folder);
    if (panel.exec() != QDialog::Accepted)
        return {};
    return panel.chosenPath();
}

void ZVDocumentOpenPanel::accept()
{
    const QStringList selected = selectedFiles();
    // Checked before the base class runs, because in ExistingFile mode it would navigate into a
    // selected folder instead of returning it.
    if (selected.size() == 1 && choosePackage(selected.first())) {
        QDialog::accept();
        return;
    }
    QFileDialog::accept();
    // The base call can return with the dialog still open, for example after moving into a plain
    // folder, so the path is stored only once accepted.
    if (result() == QDialog::Accepted && chosenPath_.isEmpty() && !selectedFiles().isEmpty())
        chosenPath_ = selectedFiles().first();
}

bool ZVDocumentOpenPanel::choosePackage(const QString& path)
{
    const QFileInfo info(path);
    if (!info.isDir() || ZVDocumentType::kindOfFile(info.absoluteFilePath()) != ZVDocumentType::PackageV5)
        return false;
    chosenPath_ = info.absoluteFilePath();
    return true;
}
