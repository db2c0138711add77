/*
 * Turns typing into a delayed bank search and shows the results in a list under the field. Typing
 * restarts a timer; when it fires, search() drops the request under way and starts a new one,
 * whose end comes back through finishSearch(). That builds institutions from the reply and hands
 * them to setFactorySettings(), which refills the list and opens or closes the popover.
 * connection_ identifies the current request and drives the spinner, while institutions_ owns the
 * objects that the list only points at. A row picked in the list comes back through choose().
 */
#include "ZVFactorySettingsSearchField.h"

#include "ZVBankListReader.h"
#include "ZVFactorySettingsController.h"
#include "ZVFactorySettingsDataSource.h"

#include "accounts/ZVFinancialInstitution.h"
#include "foundation/QBObserver.h"
#include "platform/QBLocalizedString.h"
#include "platform/QBUserDefaults.h"
#include "sync/http/QBURLConnection.h"
#include "window/QBOutlineView.h"

#include <QFrame>
#include <QProgressBar>
#include <QUrlQuery>
#include <QVBoxLayout>

#include <algorithm>

ZVFactorySettingsSearchField::ZVFactorySettingsSearchField(QWidget* parent) : QLineEdit(parent)
{
    setObjectName(QStringLiteral("searchField"));
    setClearButtonEnabled(true);
    searchTimer_.setSingleShot(true);
    searchTimer_.setInterval(SearchDelayMs);
    connect(&searchTimer_, &QTimer::timeout, this, &ZVFactorySettingsSearchField::search);
    // textEdited, unlike textChanged, is not emitted by setText(), so the name that choose() puts
    // in the field starts no new search.
    connect(this, &QLineEdit::textEdited, this, &ZVFactorySettingsSearchField::textDidChange);
    spinner_ = new QProgressBar(this);
    spinner_->setObjectName(QStringLiteral("searchSpinner"));
    // An empty range makes Qt draw a busy indicator instead of a percentage.
    spinner_->setRange(0, 0);
    spinner_->setTextVisible(false);
    spinner_->setFixedSize(16, 16);
    spinner_->hide();
    updateAvailability();
}

ZVFactorySettingsSearchField::~ZVFactorySettingsSearchField()
{
    searchTimer_.stop();
    if (connection_)
        connection_->cancel();
    // Must run while controller_ still exists, because the list's view has to leave the popover
    // before the popover is deleted.
    closePopover();
}

QUrl ZVFactorySettingsSearchField::bankListURL()
{
    const QUrl url(QBUserDefaults::standardUserDefaults()->stringForKey(BankListURLKey), QUrl::StrictMode);
    // A plain http address or one without a host gives an empty URL, which the rest of the class
    // reads as "not configured".
    return url.isValid() && url.scheme() == QLatin1String("https") && !url.host().isEmpty() ? url : QUrl();
}

void ZVFactorySettingsSearchField::updateAvailability()
{
    // The default is read at each call and not watched, so a changed address shows in the field
    // only after the next call.
    const bool available = !bankListURL().isEmpty();
    setEnabled(available);
    setPlaceholderText(QBLocalizedString(available ? QStringLiteral("SearchBank") : QStringLiteral("BankListNotConfigured")));
}

QUrl ZVFactorySettingsSearchField::searchURL(const QString& text) const
{
    QUrl url = bankListURL();
    if (url.isEmpty())
        return {};
    // One trailing slash is dropped, so the paths "/list" and "/list/" both become
    // "/list/banks.php".
    QString path = url.path();
    if (path.endsWith(u'/'))
        path.chop(1);
    url.setPath(path + QStringLiteral("/banks.php"));
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("mode"), QStringLiteral("plist"));
    // Items are appended, not replaced, so the parameters keep their order and a repeated name
    // stays repeated.
    for (const auto& [name, value] : parameters_)
        query.addQueryItem(name, value);
    query.addQueryItem(QStringLiteral("search"), text);
    url.setQuery(query);
    return url;
}

// Only a pause in typing sends a request.
void ZVFactorySettingsSearchField::textDidChange()
{
    // Starting a running timer restarts it: with keys at 0, 200 and 400 ms, one search goes out at
    // 900 ms.
    searchTimer_.start();
}

void ZVFactorySettingsSearchField::search()
{
    // search() can also be called directly; a timer still waiting would then send the same text a
    // second time.
    searchTimer_.stop();
    if (connection_)
        connection_->cancel();
    // Forgetting the old connection makes finishSearch() ignore it should its block still run, and
    // hides the spinner if nothing new is sent.
    setFactorySettingsConnection(nullptr);
    const QString searched = text().trimmed();
    const QUrl url = searched.isEmpty() ? QUrl() : searchURL(searched);
    if (url.isEmpty()) {
        setFactorySettings({});
        return;
    }
    // The reply may come after the field is gone, so the block holds it weakly. It does not
    // capture the connection either, which would make the connection keep itself alive.
    QPointer<ZVFactorySettingsSearchField> self(this);
    std::shared_ptr<QBURLConnection> connection
        = QBURLConnection::create(QBURLRequest(url), [self](QBURLConnection* finished, bool failed) {
              if (self)
                  self->finishSearch(finished, failed);
          });
    connection->setMaximumBodySize(ZVBankListReader::MaximumBytes);
    setFactorySettingsConnection(std::move(connection));
}

void ZVFactorySettingsSearchField::finishSearch(QBURLConnection* connection, bool failed)
{
    // A reply counts only if it belongs to the latest search; an older one must neither replace
    // the list nor clear the newer connection.
    if (connection != connection_.get())
        return;
    // This copy keeps the connection alive to the end of the method, although connection_ lets go
    // of it below while its own block is still running.
    const std::shared_ptr<QBURLConnection> finished = connection_;
    if (!failed) {
        std::vector<std::unique_ptr<ZVFinancialInstitution>> found;
        // found stays empty both for an unreadable reply and for one without records, and
        // setFactorySettings() treats the two alike.
        if (const std::optional<QList<QVariantMap>> records = ZVBankListReader::read(finished->data()))
            for (const QVariantMap& record : *records)
                found.push_back(std::make_unique<ZVFinancialInstitution>(record));
        setFactorySettings(std::move(found));
    }
    setFactorySettingsConnection(nullptr);
}

QBURLConnection* ZVFactorySettingsSearchField::factorySettingsConnection() const
{
    return connection_.get();
}

void ZVFactorySettingsSearchField::setFactorySettingsConnection(std::shared_ptr<QBURLConnection> connection)
{
    connection_ = std::move(connection);
    spinner_->setVisible(connection_ != nullptr);
    // Comes after the visibility change, because the text margin depends on whether the spinner is
    // visible.
    placeSpinner();
}

void ZVFactorySettingsSearchField::placeSpinner()
{
    // At the right end, 5 points in, centred vertically; the text keeps clear of it.
    spinner_->move(width() - spinner_->width() - 5, (height() - spinner_->height()) / 2);
    // With the 16 point spinner in a field 200 by 24, the spinner sits at x 179, y 4, and the text
    // stops 21 points short of the right end.
    setTextMargins(0, 0, spinner_->isVisible() ? spinner_->width() + 5 : 0, 0);
}

void ZVFactorySettingsSearchField::resizeEvent(QResizeEvent* event)
{
    QLineEdit::resizeEvent(event);
    placeSpinner();
}

QList<ZVFinancialInstitution*> ZVFactorySettingsSearchField::factorySettings() const
{
    // The pointers are borrowed and last only until the next setFactorySettings().
    QList<ZVFinancialInstitution*> list;
    for (const std::unique_ptr<ZVFinancialInstitution>& institution : institutions_)
        list << institution.get();
    return list;
}

ZVFactorySettingsController* ZVFactorySettingsSearchField::factorySettingsController()
{
    // Made on first use and then kept, so the handler is installed once.
    if (!controller_) {
        controller_ = std::make_unique<ZVFactorySettingsController>();
        controller_->view();
        QPointer<ZVFactorySettingsSearchField> self(this);
        controller_->factorySettingsDataSource()->setDoubleClickHandler(
            [self](QBTreeNodesDataSource*, QBTreeNode*, QBRuntimeObject* object) {
                if (self)
                    self->choose(dynamic_cast<ZVFinancialInstitution*>(object));
            });
    }
    return controller_.get();
}

void ZVFactorySettingsSearchField::setFactorySettings(std::vector<std::unique_ptr<ZVFinancialInstitution>> institutions)
{
    ZVFactorySettingsDataSource* list = factorySettingsController()->factorySettingsDataSource();
    QList<QBRuntimeObject*> children;
    for (const std::unique_ptr<ZVFinancialInstitution>& institution : institutions)
        children << institution.get();
    // The list lets go of the old objects before they go.
    list->observer()->setChildren(children);
    list->observer()->makeUpdates();
    // Moving the vector moves the pointers, not the institutions, so the addresses just given to
    // the list stay valid. The previous institutions are destroyed here.
    institutions_ = std::move(institutions);
    if (institutions_.empty())
        closePopover();
    else
        showPopover();
}

int ZVFactorySettingsSearchField::popoverContentHeight() const
{
    if (!controller_)
        return 0;
    const int rows = std::min<int>(int(institutions_.size()), MaximumVisibleRows);
    // At least one point per row, so a row height of 0 cannot collapse the list.
    const int rowHeight = std::max(1, int(controller_->rowHeight()));
    const int spacing = 0; // the outline draws its rows without intercell spacing
    // Three rows of 20 points give 60; 25 results count as 10 rows and give 200.
    return rows * rowHeight + std::max(0, rows - 1) * spacing;
}

void ZVFactorySettingsSearchField::showPopover()
{
    if (!popover_) {
        // A tool window: it never takes the focus, so the field keeps its typing and selection.
        popover_ = new QFrame(this, Qt::ToolTip | Qt::FramelessWindowHint);
        popover_->setObjectName(QStringLiteral("factorySettingsPopover"));
        popover_->setAttribute(Qt::WA_ShowWithoutActivating);
        popover_->setFrameShape(QFrame::StyledPanel);
        auto* layout = new QVBoxLayout(popover_);
        layout->setContentsMargins(1, 1, 1, 1);
        layout->addWidget(factorySettingsController()->view());
    }
    // The 2 points are the layout's margins of 1 above and below the list.
    const int height = popoverContentHeight() + 2;
    popover_->setFixedSize(std::max(width(), 260), height);
    // The popover is a window of its own and is placed in screen coordinates, its top at the
    // field's bottom edge.
    popover_->move(mapToGlobal(QPoint(0, this->height())));
    popover_->show();
}

void ZVFactorySettingsSearchField::closePopover()
{
    if (!popover_)
        return;
    // The list's view goes back to its controller.
    if (controller_ && controller_->isViewLoaded())
        controller_->view()->setParent(nullptr);
    // Deleting the frame deletes its child widgets too, hence the view was taken out first.
    // popover_ becomes null by itself, and the next showPopover() builds a new frame around the
    // same view.
    delete popover_.data();
}

void ZVFactorySettingsSearchField::choose(ZVFinancialInstitution* institution)
{
    // Null also when the row's object was not an institution, as the handler's cast then fails.
    if (!institution)
        return;
    setText(institution->name());
    if (selectBlock_)
        selectBlock_(this, institution);
    // Later: the choice came from the list, whose objects go with the popover's results.
    QPointer<ZVFactorySettingsSearchField> self(this);
    QTimer::singleShot(0, this, [self] {
        if (self)
            self->closePopover();
    });
}
