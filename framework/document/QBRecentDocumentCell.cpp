/*
 * Turns a document URL into a small row: setObjectValue() reads the local path and fills the icon,
 * name, folder and tooltip from it. The folder passes through abbreviatedFolder() with the result
 * of homeFolder(); both are static and keep no state, so they work without a cell.
 */
#include "document/QBRecentDocumentCell.h"

#include <QDir>
#include <QFileIconProvider>
#include <QFileInfo>
#include <QGridLayout>
#include <QLabel>

#include <pwd.h>
#include <unistd.h>

#include <vector>

QBRecentDocumentCell::QBRecentDocumentCell(QWidget* parent)
    : QWidget(parent)
    , imageView_(new QLabel(this))
    , textField_(new QLabel(this))
    , folderLabel_(new QLabel(this))
{
    imageView_->setFixedSize(32, 32);
    textField_->setTextFormat(Qt::PlainText);
    folderLabel_->setTextFormat(Qt::PlainText);
    QFont small = folderLabel_->font();
    small.setPointSizeF(small.pointSizeF() * 0.85);
    folderLabel_->setFont(small);
    folderLabel_->setForegroundRole(QPalette::PlaceholderText);
    auto* layout = new QGridLayout(this);
    layout->setContentsMargins(6, 4, 6, 4);
    layout->setHorizontalSpacing(8);
    layout->setVerticalSpacing(0);
    layout->addWidget(imageView_, 0, 0, 2, 1);
    layout->addWidget(textField_, 0, 1);
    layout->addWidget(folderLabel_, 1, 1);
    layout->setColumnStretch(1, 1);
}

void QBRecentDocumentCell::setObjectValue(const QUrl& url)
{
    objectValue_ = url;
    if (url.isEmpty())
        return;
    const QFileInfo info(url.toLocalFile());
    imageView_->setPixmap(QFileIconProvider().icon(info).pixmap(32, 32));
    textField_->setText(info.completeBaseName());
    folderLabel_->setText(abbreviatedFolder(info.absolutePath(), homeFolder()));
    setToolTip(info.absoluteFilePath());
}

QString QBRecentDocumentCell::abbreviatedFolder(const QString& folder, const QString& home)
{
    // Cleaning drops a trailing slash, so "/home/user/" becomes "/home/user". For
    // "/home/user/docs" the ten characters of the root are then cut and "~/docs" is left.
    QString root = QDir::cleanPath(home);
    // A home of "/" is not abbreviated, or the folder "/" would come out as "~".
    if (home.isEmpty() || root == QStringLiteral("/"))
        return folder;
    if (folder == root)
        return QStringLiteral("~");
    if (folder.startsWith(root + u'/'))
        return u'~' + folder.mid(root.size());
    return folder;
}

QString QBRecentDocumentCell::homeFolder()
{
    // sysconf() returns -1 when the system states no limit; the fixed size serves then.
    long size = sysconf(_SC_GETPW_R_SIZE_MAX);
    std::vector<char> buffer(size > 0 ? size_t(size) : 16384);
    passwd entry{};
    passwd* found = nullptr;
    // A zero result with found still null means there is no entry. pw_dir points into buffer, so
    // it is converted before buffer goes.
    if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found && found->pw_dir)
        return QString::fromLocal8Bit(found->pw_dir);
    return QDir::homePath();
}
