/*
 * Builds the sheet that places the provider list above the settings pane and a row of buttons, and
 * ties them to one data source. The data source does the adding, the removing and the exchange of
 * panes; this controller gives it the widgets to work on and follows its selection to enable
 * removal. The view is made on first use, so the widget getters call view() before they return a
 * pointer. Launch and Done both go through validateSheet(), and launching continues only when that
 * succeeds.
 */
#include "ZVImportDataProvidersController.h"

#include "ZVImportDataProviderSettingsController.h"
#include "ZVImportDataProvidersDataSource.h"

#include "platform/QBLocalizedString.h"
#include "window/QBAccessoryView.h"
#include "window/QBAttachedWindow.h"
#include "window/QBOutlineView.h"

#include <QHBoxLayout>
#include <QMenu>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

ZVImportDataProvidersController::ZVImportDataProvidersController(QObject* parent)
    : QBSingleDataSourceSectionsController(parent)
{
    setDataSource(std::make_unique<ZVImportDataProvidersDataSource>());
}

ZVImportDataProvidersController::~ZVImportDataProvidersController()
{
    // The observation ends before the pane is dropped, so no selection change reaches
    // updateButtons() during teardown.
    selectionObservation_.reset();
    // The pane's view leaves the accessory view before either goes.
    providersDataSource()->setAccessoryView(nullptr);
    providersDataSource()->setSettingsController(nullptr);
}

ZVImportDataProvidersDataSource* ZVImportDataProvidersController::providersDataSource() const
{
    // The static cast holds because the constructor installs this type; replacing the data source
    // with another type would break it.
    return static_cast<ZVImportDataProvidersDataSource*>(dataSource());
}

QToolButton* ZVImportDataProvidersController::addButton()
{
    view();
    return addButton_;
}

QToolButton* ZVImportDataProvidersController::removeButton()
{
    view();
    return removeButton_;
}

QPushButton* ZVImportDataProvidersController::launchButton()
{
    view();
    return launchButton_;
}

QBAccessoryView* ZVImportDataProvidersController::accessoryView()
{
    view();
    return accessoryView_;
}

bool ZVImportDataProvidersController::validateSheet()
{
    // Testing isViewLoaded() first keeps this check from building the view just to find that it
    // has no sheet. A view in some other kind of window counts as having no sheet and gives true.
    auto* sheet = isViewLoaded() ? qobject_cast<QBAttachedWindow*>(view()->window()) : nullptr;
    return !sheet || sheet->validateSheet();
}

void ZVImportDataProvidersController::done()
{
    // The result is not needed: when the edited field refuses its value, the sheet simply stays
    // open.
    validateSheet();
}

// The sheet ends first: the import sheet then comes up on a free document window.
void ZVImportDataProvidersController::launch()
{
    if (!validateSheet())
        return;
    if (launchHandler_)
        launchHandler_();
}

void ZVImportDataProvidersController::loadView()
{
    // The base class runs first, since treeView() is used right after it; its outline then moves
    // into the new root, which setView() makes the controller's view.
    QBSingleDataSourceSectionsController::loadView();
    ZVImportDataProvidersDataSource* list = providersDataSource();
    QBOutlineView* outline = treeView();
    outline->setObjectName(QStringLiteral("ZVImportDataProvidersList"));
    auto* root = new QWidget;
    root->setObjectName(QStringLiteral("ZVImportDataProvidersController"));
    auto* layout = new QVBoxLayout(root);
    layout->setContentsMargins(8, 8, 8, 8);
    layout->setSpacing(6);
    layout->addWidget(outline, 1);
    accessoryView_ = new QBAccessoryView(root);
    accessoryView_->setObjectName(QStringLiteral("accessoryView"));
    // The same stretch factor as the list, so the two split the height evenly unless a minimum
    // height prevents it.
    layout->addWidget(accessoryView_, 1);

    auto* buttons = new QHBoxLayout;
    addButton_ = new QToolButton(root);
    addButton_->setObjectName(QStringLiteral("addButton"));
    addButton_->setText(QStringLiteral("+"));
    addButton_->setPopupMode(QToolButton::InstantPopup);
    addMenu_ = list->makeAddMenu();
    // QToolButton does not take ownership of a menu, so addMenu_ keeps it alive for the button.
    addButton_->setMenu(addMenu_.get());
    removeButton_ = new QToolButton(root);
    removeButton_->setObjectName(QStringLiteral("removeButton"));
    removeButton_->setText(QStringLiteral("-"));
    connect(removeButton_, &QToolButton::clicked, this, [list] { list->remove(); });
    launchButton_ = new QPushButton(QBLocalizedString(QStringLiteral("Launch")), root);
    launchButton_->setObjectName(QStringLiteral("launch:"));
    connect(launchButton_, &QPushButton::clicked, this, &ZVImportDataProvidersController::launch);
    auto* doneButton = new QPushButton(QBLocalizedString(QStringLiteral("Done")), root);
    doneButton->setObjectName(QStringLiteral("done:"));
    doneButton->setDefault(true);
    connect(doneButton, &QPushButton::clicked, this, &ZVImportDataProvidersController::done);
    buttons->addWidget(addButton_);
    buttons->addWidget(removeButton_);
    buttons->addStretch(1);
    buttons->addWidget(launchButton_);
    buttons->addWidget(doneButton);
    layout->addLayout(buttons);
    root->resize(520, 560);
    setView(root);

    // The data source needs both widgets before a selection opens a pane: it puts the pane into
    // the accessory view and sets the minimum height on the outline.
    list->setScrollView(outline);
    list->setAccessoryView(accessoryView_);
    selectionObservation_ = list->observe(QStringLiteral("selectedNodes"),
                                          [this](QBRuntimeObject*, const QString&, const QBKeyValueChange&) { updateButtons(); });
    // Sets the button's first state, without waiting for a selection change.
    updateButtons();
}

void ZVImportDataProvidersController::updateButtons()
{
    // The guarded pointer is null before the view is built and after the button is destroyed.
    if (removeButton_)
        removeButton_->setEnabled(providersDataSource()->canRemove());
}
