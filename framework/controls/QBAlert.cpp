/*
 * Runs a message box with a headline, a detail text, an optional accessory widget and a row of
 * buttons, either blocking or as a window-modal sheet. A button ends the dialog with
 * FirstButtonReturn plus its index, and the caller's block gets the index back by subtraction.
 * showUsingBlock calls the block itself after exec(), while a sheet is answered by alertDidEnd on
 * the finished signal; sheetPending_ tells the two apart. A box without buttons gets an OK button
 * when it is shown.
 */
#include "controls/QBAlert.h"

#include "platform/QBActivityQueue.h"
#include "platform/QBLocalizedString.h"

#include <QCoreApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace {

// The plain format keeps Qt from taking a text with tags in it for rich text. The mouse can select
// the text, for copying.
QLabel* plainLabel(QWidget* parent)
{
    auto* label = new QLabel(parent);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    return label;
}

// Room the window manager takes beside a title (buttons, margins).
constexpr int titleBarAllowance = 140;
constexpr int minimumTextWidth = 320;
constexpr int maximumTextWidth = 560;
constexpr int maximumTitleLength = 80;

// A document window's title without its edited marker.
QString documentTitle(const QWidget* window)
{
    // "[*]" is the place where Qt puts the modified marker. No window gives an empty string, which
    // sends updateWindowTitle on to the message.
    return window ? QString(window->windowTitle()).remove(QStringLiteral("[*]")).trimmed() : QString();
}

} // namespace

QBAlert::QBAlert(const QString& title, const QString& message, const QString& cancelButtonTitle,
                 const QStringList& otherButtonTitles, QWidget* parent)
    : QDialog(parent)
    , messageLabel_(plainLabel(this))
    , informativeLabel_(plainLabel(this))
    , accessoryLayout_(new QVBoxLayout)
    , buttonsLayout_(new QHBoxLayout)
{
    QFont bold = messageLabel_->font();
    bold.setBold(true);
    messageLabel_->setFont(bold);
    messageLabel_->setText(title.isNull() ? QString("") : title);
    informativeLabel_->setText(message.isNull() ? QString("") : message);

    auto* layout = new QVBoxLayout(this);
    // The dialog keeps to its layout's size hint, so it follows a change of accessory and cannot
    // be resized by hand.
    layout->setSizeConstraint(QLayout::SetFixedSize);
    layout->addWidget(messageLabel_);
    layout->addWidget(informativeLabel_);
    accessoryLayout_->setContentsMargins(0, 0, 0, 0);
    layout->addLayout(accessoryLayout_);
    buttonsLayout_->addStretch(1);
    layout->addLayout(buttonsLayout_);

    // Indexes follow the order of adding, the cancel button last: with two other titles, those get
    // 0 and 1 and cancel gets 2. A null cancel title makes no cancel button, while an empty one
    // still does.
    for (const QString& other : otherButtonTitles)
        addButtonWithTitle(other);
    if (!cancelButtonTitle.isNull()) {
        cancelButtonIndex_ = buttons_.size();
        hasCancelButton_ = true;
        addButtonWithTitle(cancelButtonTitle);
    }
    connect(this, &QDialog::finished, this, &QBAlert::alertDidEnd);
    updateWindowTitle(parent);
}

void QBAlert::updateWindowTitle(const QWidget* about)
{
    // What the alert is about: its document's window, else its own message; never the
    // program's name alone, which a narrow box cuts to nothing.
    QString text = documentTitle(about ? about->window() : nullptr);
    if (text.isEmpty())
        text = messageLabel_->text().section(QLatin1Char('\n'), 0, 0).trimmed();
    // A text of 100 characters keeps its first 79 and gets the ellipsis, 80 in all.
    if (text.size() > maximumTitleLength)
        text = text.left(maximumTitleLength - 1) + QChar(0x2026);
    if (text.isEmpty())
        text = QCoreApplication::applicationName();
    setWindowTitle(text);
    // Wide enough for the title in the title bar, so that the box is sized to its text.
    const int wanted = fontMetrics().horizontalAdvance(text) + titleBarAllowance;
    // A title 100 pixels wide asks for 240 and is raised to 320, one of 300 gets its 440, and
    // beyond 420 the width stays at 560.
    messageLabel_->setMinimumWidth(std::clamp(wanted, minimumTextWidth, maximumTextWidth));
}

QBAlert::~QBAlert() = default;

QString QBAlert::messageText() const
{
    return messageLabel_->text();
}

QString QBAlert::informativeText() const
{
    return informativeLabel_->text();
}

QPushButton* QBAlert::addButtonWithTitle(const QString& title)
{
    auto* button = new QPushButton(this);
    // Set directly so an "&" in outside text stays a character, not a mnemonic.
    button->setText(QString(title).replace(QLatin1Char('&'), QStringLiteral("&&")));
    // In a dialog a push button is auto-default, and the focused one would take over the Enter
    // key. With that off, the first button added stays the default.
    button->setAutoDefault(false);
    const qint64 index = buttons_.size();
    if (index == 0)
        button->setDefault(true);
    // The index is fixed when the button is made, so buttons_ must keep its order for reject() and
    // the blocks to mean the same button.
    connect(button, &QPushButton::clicked, this, [this, index] { buttonPressed(index); });
    buttonsLayout_->addWidget(button);
    buttons_.append(button);
    return button;
}

void QBAlert::setAccessoryView(QWidget* view)
{
    // Setting the present view again has to stop here, as the steps below would delete it and then
    // add it to the layout.
    if (view == accessoryView_)
        return;
    if (accessoryView_) {
        accessoryLayout_->removeWidget(accessoryView_);
        delete accessoryView_;
    }
    accessoryView_ = view;
    if (view)
        accessoryLayout_->addWidget(view);
}

// Puts the view in a scroll area of at most maxHeight, which becomes the accessory and owns the
// view. The view needs its final size beforehand: its width and height are read here, and the area
// does not resize it.
void QBAlert::setAccessoryView(QWidget* view, double maxHeight)
{
    if (!view)
        return setAccessoryView(nullptr);
    const double viewHeight = view->height();
    const int height = int(std::isnan(viewHeight) ? maxHeight : std::min(viewHeight, maxHeight));
    auto* scrollView = new QScrollArea;
    scrollView->setFrameShape(QFrame::NoFrame);
    scrollView->setBackgroundRole(QPalette::NoRole);
    scrollView->viewport()->setAutoFillBackground(false);
    scrollView->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scrollView->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    scrollView->setWidgetResizable(false);
    scrollView->setWidget(view);
    // A view 400 high under a limit of 300 scrolls, so the bar's width is added beside it and
    // covers none of it. One of 200 keeps its height and gets no extra width.
    const int scroller = view->height() > height ? scrollView->verticalScrollBar()->sizeHint().width() : 0;
    scrollView->setFixedSize(view->width() + scroller, height);
    scrollView->verticalScrollBar()->setValue(0);
    setAccessoryView(scrollView);
}

// Takes the place of an accessory set earlier, which is deleted.
void QBAlert::addActivityIndicator()
{
    auto* indicator = new QProgressBar;
    indicator->setRange(0, 0); // indeterminate: runs at once
    indicator->setTextVisible(false);
    indicator->setMaximumWidth(120);
    indicator->setFixedHeight(indicator->sizeHint().height() / 2 + 4);
    setAccessoryView(indicator);
}

void QBAlert::ensureButton()
{
    if (buttons_.isEmpty())
        addButtonWithTitle(QBFrameworkLocalizedString(QStringLiteral("OK")));
}

void QBAlert::showUsingBlock(Block block)
{
    block_ = std::move(block);
    ensureButton();
    setWindowModality(Qt::ApplicationModal);
    // Cleared ahead of exec(), so that alertDidEnd leaves the block to the lines below and it is
    // not called twice.
    sheetPending_ = false;
    const int code = exec();
    if (block_)
        block_(this, qint64(code) - FirstButtonReturn);
}

void QBAlert::showInWindow(QWidget* window, Block block)
{
    block_ = std::move(block);
    ensureButton();
    // The window flags are passed along because setParent without them would turn the dialog into
    // a child drawn inside the window. A null window keeps the present parent and title.
    if (window && parentWidget() != window) {
        setParent(window, windowFlags() | Qt::Sheet);
        updateWindowTitle(window);
    }
    setWindowModality(Qt::WindowModal);
    // Set before open(), which returns at once; the answer arrives later through alertDidEnd.
    sheetPending_ = true;
    open();
    focusTextAccessory();
}

void QBAlert::showInWindow(QWidget* window, QBActivityQueue& activities, Block block)
{
    QPointer<QBAlert> self(this);
    QPointer<QWidget> parentWindow(window);
    // The wait in the queue may outlast the alert or the window, hence the guarded pointers. If
    // the alert is gone by its turn, the activity ends at once and the block is not called.
    activities.performActivity([self, parentWindow, block = std::move(block)](QBActivityQueue::Completion ended) {
        if (!self) {
            ended();
            return;
        }
        // The caller's block runs before ended(), so the activity is reported over after the
        // answer has been handled.
        self->showInWindow(parentWindow, [block, ended](QBAlert* alert, qint64 index) {
            if (block)
                block(alert, index);
            ended();
        });
    });
}

void QBAlert::dismiss()
{
    // A hidden alert has no run to end. For a visible one, the block receives StopReturn minus
    // FirstButtonReturn, as no button was pressed.
    if (isVisible())
        done(StopReturn);
}

// Escape and the window's close button arrive here. They count as a click on the cancel button, so
// the block gets its index; without a cancel button they do nothing and the alert stays open.
void QBAlert::reject()
{
    if (hasCancelButton_ && cancelButtonIndex_ >= 0 && cancelButtonIndex_ < buttons_.size())
        buttons_[cancelButtonIndex_]->click();
}

void QBAlert::buttonPressed(qint64 index)
{
    done(int(FirstButtonReturn + index));
}

void QBAlert::alertDidEnd(int returnCode)
{
    // The modal run answers its block itself, after exec() returns.
    if (!std::exchange(sheetPending_, false))
        return;
    // The member is emptied before the call, so the block can show this alert again with a new
    // block without that one being lost afterwards.
    if (Block block = std::exchange(block_, nullptr))
        block(this, qint64(returnCode) - FirstButtonReturn);
}

void QBAlert::focusTextAccessory()
{
    // Applies when the accessory itself is a line edit; one inside a scroll area is not looked
    // for. Without an accessory the cast gives null.
    if (auto* field = qobject_cast<QLineEdit*>(accessoryView_)) {
        activateWindow();
        field->setFocus(Qt::OtherFocusReason);
    }
}
