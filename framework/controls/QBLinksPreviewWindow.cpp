/*
 * Previews one link of a list at a time by choosing between an image, a text and a file page.
 * setLinks() and the arrow buttons lead to showLinkAtIndex(), which tries the image or text reader
 * and falls back to the file page when the type does not fit or the reader gives nothing. The page
 * widgets are built once and refilled, and kind_ tells which of them is current. The links are
 * plain pointers, so the owner has to set a new list before they are deleted.
 */
#include "controls/QBLinksPreviewWindow.h"

#include "foundation/QBLink.h"
#include "platform/QBLocalizedString.h"

#include <QFile>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QImageReader>
#include <QLabel>
#include <QLocale>
#include <QMimeDatabase>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QStringDecoder>
#include <QVBoxLayout>

namespace {
QImage boundedImage(const QString& path)
{
    // A refused file gives a null image, and the caller then shows the file page. The limit itself
    // still passes: exactly 64 MiB is read, one byte more is not.
    if (QFileInfo(path).size() > QBLinksPreviewWindow::QBLinksPreviewMaximumImageBytes)
        return {};
    QImageReader reader(path);
    // The size is asked for before decoding, so an oversized picture costs no pixel memory. A
    // format that does not tell its size is refused too.
    const QSize size = reader.size();
    if (!size.isValid() || size.width() > QBLinksPreviewWindow::QBLinksPreviewMaximumImageSide ||
        size.height() > QBLinksPreviewWindow::QBLinksPreviewMaximumImageSide)
        return {};
    return reader.read();
}

std::optional<QString> boundedText(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    // A longer file shows just its first 256 KiB. The cut may fall inside a character; invalid
    // bytes become replacement characters and cause no failure.
    const QByteArray bytes = file.read(QBLinksPreviewWindow::QBLinksPreviewMaximumTextBytes);
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    // An empty file gives an empty text, not nullopt, and so still gets the text page.
    return QString(decoder(bytes));
}
} // namespace

QBLinksPreviewWindow::QBLinksPreviewWindow(QWidget* parent)
    : QWidget(parent, Qt::Window)
    , pages_(new QStackedWidget(this))
    , imageLabel_(new QLabel)
    , textView_(new QPlainTextEdit)
    , fileIcon_(new QLabel)
    , fileDescription_(new QLabel)
    , showInFolder_(new QPushButton(QBFrameworkLocalizedString(QStringLiteral("Show in folder"))))
    , previous_(new QPushButton(QStringLiteral("\u25C0")))
    , next_(new QPushButton(QStringLiteral("\u25B6")))
    , title_(new QLabel)
{
    imageLabel_->setAlignment(Qt::AlignCenter);
    textView_->setReadOnly(true);
    fileIcon_->setAlignment(Qt::AlignCenter);
    fileDescription_->setAlignment(Qt::AlignCenter);
    // File names reach these labels. Left to guess the format, a label would draw a name such as
    // "<b>x</b>" as bold text.
    fileDescription_->setTextFormat(Qt::PlainText);
    title_->setTextFormat(Qt::PlainText);

    auto* filePage = new QWidget;
    auto* fileLayout = new QVBoxLayout(filePage);
    fileLayout->addStretch();
    fileLayout->addWidget(fileIcon_);
    fileLayout->addWidget(fileDescription_);
    fileLayout->addWidget(showInFolder_, 0, Qt::AlignCenter);
    fileLayout->addStretch();
    // The blank page must stay first, since showLinkAtIndex() selects it by index 0; the others
    // are selected by widget.
    pages_->addWidget(new QWidget);
    pages_->addWidget(imageLabel_);
    pages_->addWidget(textView_);
    pages_->addWidget(filePage);

    auto* bar = new QHBoxLayout;
    bar->addWidget(previous_);
    bar->addWidget(title_, 1);
    bar->addWidget(next_);
    // The controls were made without a parent. Adding them to the pages and to this layout hands
    // them to the window, which deletes them.
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(bar);
    layout->addWidget(pages_, 1);
    resize(520, 420);

    connect(previous_, &QPushButton::clicked, this, &QBLinksPreviewWindow::showPrevious);
    connect(next_, &QPushButton::clicked, this, &QBLinksPreviewWindow::showNext);
    connect(showInFolder_, &QPushButton::clicked, this, [this] {
        if (index_ >= 0 && index_ < links_.size())
            links_[index_]->show(); // reveals the folder only
    });
}

void QBLinksPreviewWindow::setLinks(const QList<QBLink*>& links)
{
    links_ = links;
    // With no current index, an empty list leads to the blank page and any other list starts at
    // its first link.
    index_ = -1;
    showLinkAtIndex(0);
}

void QBLinksPreviewWindow::showLinkAtIndex(qsizetype index)
{
    previous_->setVisible(links_.size() > 1);
    next_->setVisible(links_.size() > 1);
    // Outside a list that has links, the current page stays, so showNext() on the last link does
    // nothing. Only an empty list clears the window.
    if (index < 0 || index >= links_.size()) {
        if (links_.isEmpty()) {
            index_ = -1;
            kind_ = Kind::Nothing;
            title_->clear();
            pages_->setCurrentIndex(0);
        }
        return;
    }
    index_ = index;
    previous_->setEnabled(index > 0);
    next_->setEnabled(index + 1 < links_.size());
    QBLink* link = links_[index];
    title_->setText(link->previewItemTitle().isEmpty() ? link->name() : link->previewItemTitle());
    setWindowTitle(title_->text());
    const QUrl url = link->previewItemURL();
    // A link without a local file leaves the path empty, which leads to the file page without a
    // size or folder button.
    const QString path = url.isLocalFile() ? url.toLocalFile() : QString();
    if (!path.isEmpty() && QFileInfo(path).isFile()) {
        const QMimeType type = QMimeDatabase().mimeTypeForFile(path);
        // An image that cannot be shown goes on to the file page and is not tried as text, even if
        // its type also derives from plain text.
        if (type.name().startsWith(QLatin1String("image/"))) {
            const QImage image = boundedImage(path);
            if (!image.isNull()) {
                showImage(image);
                return;
            }
        } else if (type.inherits(QStringLiteral("text/plain"))) {
            if (const std::optional<QString> text = boundedText(path)) {
                showText(*text);
                return;
            }
        }
    }
    showFile(link, path);
}

void QBLinksPreviewWindow::showImage(const QImage& image)
{
    kind_ = Kind::Image;
    // Larger images shrink with their proportions kept: 1000 by 500 in 480 by 360 becomes 480 by
    // 240. Smaller ones are not enlarged.
    const QSize room = pages_->size().isEmpty() ? QSize(480, 360) : pages_->size();
    const QImage shown = image.width() > room.width() || image.height() > room.height()
                             ? image.scaled(room, Qt::KeepAspectRatio, Qt::SmoothTransformation)
                             : image;
    imageLabel_->setPixmap(QPixmap::fromImage(shown));
    pages_->setCurrentWidget(imageLabel_);
}

void QBLinksPreviewWindow::showText(const QString& text)
{
    kind_ = Kind::Text;
    textView_->setPlainText(text);
    pages_->setCurrentWidget(textView_);
}

void QBLinksPreviewWindow::showFile(QBLink* link, const QString& path)
{
    kind_ = Kind::File;
    const QImage icon = link->icon();
    fileIcon_->setPixmap(icon.isNull() ? QPixmap() : QPixmap::fromImage(icon.scaled(
                                                         QSize(64, 64), Qt::KeepAspectRatio, Qt::SmoothTransformation)));
    QString description = link->name();
    if (!path.isEmpty() && QFileInfo(path).isFile())
        description += QLatin1Char('\n') + QLocale().formattedDataSize(QFileInfo(path).size());
    fileDescription_->setText(description);
    showInFolder_->setVisible(!path.isEmpty());
    // The icon's parent is the file page itself; putting the icon into a nested widget would break
    // this lookup.
    pages_->setCurrentWidget(fileIcon_->parentWidget());
}

QString QBLinksPreviewWindow::shownText() const
{
    // The text view keeps its old content while another page is shown, so kind_ decides whether
    // that content counts.
    return kind_ == Kind::Text ? textView_->toPlainText() : QString();
}

QString QBLinksPreviewWindow::shownFileDescription() const
{
    return kind_ == Kind::File ? fileDescription_->text() : QString();
}
