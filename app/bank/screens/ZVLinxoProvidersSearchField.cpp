/*
 * Turns typing into a bank search and shows the answer in a popover under the field. An edit
 * restarts a single-shot timer; its timeout runs the search, which cancels a running request and
 * asks the user object for institutions. The answer fills the list controller and opens, resizes
 * or closes the popover, while the connection, reported through a second callback, switches the
 * spinner at the right end. Both callbacks hold the field through a QPointer, as they may run
 * after it has gone.
 */
#include "bank/screens/ZVLinxoProvidersSearchField.h"

#include "bank/ZVLinxo2ImportDataProvider.h"
#include "bank/ZVLinxoProvider.h"
#include "bank/ZVUser.h"
#include "bank/screens/ZVLinxoProvidersController.h"
#include "bank/screens/ZVRequestIndicator.h"
#include "controls/QBImageExtensions.h"
#include "controls/QBPopover.h"
#include "sync/http/QBURLConnection.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QStyle>
#include <QTimer>

#include <algorithm>

ZVLinxoProvidersSearchField::ZVLinxoProvidersSearchField(ZVUser* user, QWidget* parent)
    : QBTextField(parent), user_(user ? user : ZVLinxo2ImportDataProvider::serviceUser()),
      providersController_(std::make_unique<ZVLinxoProvidersController>()), searchTimer_(new QTimer(this)),
      magnifier_(new QLabel(this))
{
    setObjectName(QStringLiteral("ZVLinxoProvidersSearchField"));
    QImage image = QB::libraryImageNamed(QStringLiteral("SearchTemplate"));
    const QPixmap pixmap = image.isNull() ? style()->standardPixmap(QStyle::SP_FileDialogContentsView) : QPixmap::fromImage(image);
    magnifier_->setPixmap(pixmap.scaled(11, 11, Qt::KeepAspectRatio, Qt::SmoothTransformation));
    magnifier_->setGeometry(5, 0, 11, height());
    magnifier_->setAlignment(Qt::AlignCenter);
    setLeftAccessoryView(magnifier_);
    searchTimer_->setSingleShot(true);
    searchTimer_->setInterval(SearchDelayMs);
    connect(searchTimer_, &QTimer::timeout, this, &ZVLinxoProvidersSearchField::search);
    // textEdited fires for typing but not for text set by code, so filling the field from the
    // program starts no search.
    connect(editor(), &QLineEdit::textEdited, this, &ZVLinxoProvidersSearchField::textDidChange);
}

ZVLinxoProvidersSearchField::~ZVLinxoProvidersSearchField()
{
    searchTimer_->stop();
    if (providersConnection_)
        providersConnection_->cancel();
    // The list controller still exists in this body, so its view can be taken out of the popover
    // before either of them is destroyed.
    closePopover();
}

void ZVLinxoProvidersSearchField::setPlaceholderText(const QString& text) { editor()->setPlaceholderText(text); }

void ZVLinxoProvidersSearchField::textDidChange()
{
    // Each keystroke restarts the pause: only a pause in typing sends a request.
    searchTimer_->start();
}

void ZVLinxoProvidersSearchField::search()
{
    searchTimer_->stop();
    // Without this, a late answer for an earlier text could replace the list of the newer one.
    if (providersConnection_) {
        providersConnection_->cancel();
        setProvidersConnection(nullptr);
    }
    // While the editor shows, it holds what is being typed; otherwise the field's stored value is
    // searched.
    const QString typed = editor()->isVisible() ? editor()->text() : stringValue();
    // The test trims but the text does not change: " ab " is passed on with its spaces, while "  "
    // closes the list without a request.
    if (typed.trimmed().isEmpty() || !user_ || !user_->hasServiceURL()) {
        setProviders(std::nullopt);
        return;
    }
    QPointer<ZVLinxoProvidersSearchField> self(this);
    user_->getLinxoProviders(
        typed,
        [self](const Providers& providers, const QString&) {
            if (self)
                self->setProviders(providers);
        },
        [self](QBURLConnection* connection) {
            if (self)
                self->setProvidersConnection(connection);
        });
}

void ZVLinxoProvidersSearchField::setProvidersConnection(QBURLConnection* connection)
{
    if (connection == providersConnection_.get())
        return;
    if (indicator_)
        indicator_->deleteLater();
    indicator_.clear();
    // Makes the field a co-owner of the connection. One that no shared_ptr holds gives null here
    // and counts as no connection.
    providersConnection_ = connection ? connection->weak_from_this().lock() : nullptr;
    if (!providersConnection_) {
        setRightAccessoryView(nullptr);
        return;
    }
    auto* indicator = new ZVRequestIndicator(this);
    indicator->setFixedSize(16, 16);
    indicator_ = indicator;
    placeIndicator();
    indicator->show();
    setRightAccessoryView(indicator);
}

void ZVLinxoProvidersSearchField::placeIndicator()
{
    // Five pixels from the right edge and centred: in a field of 200 by 22 the 16 pixel spinner
    // lands at x 179, y 3.
    if (indicator_)
        indicator_->move(width() - indicator_->width() - 5, qRound(height() / 2.0 - indicator_->height() / 2.0));
    magnifier_->setGeometry(5, 0, 11, height());
}

void ZVLinxoProvidersSearchField::resizeEvent(QResizeEvent* event)
{
    QBTextField::resizeEvent(event);
    placeIndicator();
}

void ZVLinxoProvidersSearchField::setProviders(const Providers& providers)
{
    providers_ = providers;
    // Loads the list's view before the rows are set.
    providersController_->view();
    providersController_->setProviders(providers_.value_or(QList<std::shared_ptr<ZVLinxoProvider>>()));
    if (!providers_ || providers_->isEmpty()) {
        closePopover();
        return;
    }
    showPopover();
}

void ZVLinxoProvidersSearchField::showPopover()
{
    QWidget* content = providersController_->view();
    if (!popover_) {
        // Opening the popover may disturb the editor, so its cursor and selection are noted first
        // and put back after setFocus below.
        QLineEdit* typing = editor()->isVisible() ? editor() : nullptr;
        const int cursor = typing ? typing->cursorPosition() : 0;
        const int selectionStart = typing ? typing->selectionStart() : -1;
        const int selectionLength = typing ? typing->selectionLength() : 0;
        QBPopover* shown = QBPopover::popoverWithContentView(content);
        // The list is for reading: the field keeps the keyboard while it shows.
        shown->setWindowFlags(Qt::ToolTip | Qt::FramelessWindowHint);
        shown->setAttribute(Qt::WA_ShowWithoutActivating);
        QPointer<ZVLinxoProvidersSearchField> self(this);
        shown->showRelativeToRect(rect(), this, QBPopover::MaxYEdge, [self, content](QBPopover* closed) {
            // The list belongs to the field's controller: it outlives the popover.
            if (content && content->parentWidget() == closed)
                content->setParent(nullptr);
            // Compared first, so that the late end of an old popover does not clear the pointer to
            // a newer one.
            if (self && self->popover_ == closed)
                self->popover_ = nullptr;
            closed->deleteLater();
        });
        popover_ = shown;
        if (typing) {
            typing->setFocus();
            // selectionStart is -1 when nothing is selected; then the cursor alone is put back.
            if (selectionStart >= 0)
                typing->setSelection(selectionStart, selectionLength);
            else
                typing->setCursorPosition(cursor);
        }
    }
    // setProviders comes here with at least one institution. Three rows give 3 x 30 = 90 pixels,
    // 25 are cut to ten and give 300; the frame is added at top and bottom.
    const int rows = std::min<int>(int(providers_->size()), MaximumVisibleRows);
    const int height = rows * ZVLinxoProvidersController::RowHeight + (rows - 1) * ZVLinxoProvidersController::IntercellSpacing;
    content->setFixedHeight(height + 2 * providersController_->treeView()->frameWidth());
    content->setFixedWidth(std::max(width(), 280));
    popover_->adjustSize();
}

void ZVLinxoProvidersSearchField::closePopover()
{
    if (!popover_)
        return;
    // popover_ is cleared before close so that the field no longer counts the popover as open, and
    // a guarded copy is kept because closing may delete it. The list's view is detached below if
    // the close callback has not done so, since a deleted popover takes its children with it.
    QPointer<QBPopover> closing = popover_;
    popover_ = nullptr;
    closing->close();
    QWidget* content = providersController_->isViewLoaded() ? providersController_->view() : nullptr;
    if (closing && content && content->parentWidget() == closing)
        content->setParent(nullptr);
    if (closing)
        closing->deleteLater();
}
