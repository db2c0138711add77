/*
 * Lays out the configurations sheet and passes its commands to the data source, which holds the
 * list, the selection and the settings pane. loadView builds the widgets, gives the outline and
 * the accessory view to the data source and only then loads the sections. Reads of the list first
 * run the observer's pending updates, so that a change just made is already in the rows. Adding,
 * removing and selecting each end by bringing the remove button up to date.
 */
#include "import/screens/ZVImportPluginsController.h"

#include "import/plugins/ZVImportPlugin.h"
#include "import/screens/ZVImportPluginSettingsController.h"
#include "import/screens/ZVImportPluginsDataSource.h"
#include "platform/QBLocalizedString.h"
#include "window/QBAccessoryView.h"
#include "window/QBAttachedWindow.h"
#include "window/QBOutlineView.h"
#include "window/QBTableColumn.h"
#include "window/QBTreeNode.h"

#include <QHBoxLayout>
#include <QItemSelectionModel>
#include <QMenu>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

ZVImportPluginsController::ZVImportPluginsController(QObject* parent)
    : QBGroupsController(std::make_unique<ZVImportPluginsDataSource>(), parent)
{
}

// This body runs before the base class is destroyed, while the data source handed to it in the
// constructor can still be there. accessoryView_ is null if the view was never loaded or its
// widget has already gone.
ZVImportPluginsController::~ZVImportPluginsController()
{
    // The pane goes with the data source; the accessory view must not hold its view.
    if (accessoryView_)
        accessoryView_->setContentView(nullptr, false);
}

ZVImportPluginsDataSource* ZVImportPluginsController::pluginsDataSource() const
{
    // The unchecked cast relies on the constructor, which gives the base a data source of exactly
    // this class.
    return static_cast<ZVImportPluginsDataSource*>(masterDataSource());
}

ZVImportPluginSettingsController* ZVImportPluginsController::settingsController() const
{
    return pluginsDataSource()->settingsController();
}

QList<ZVImportPlugin*> ZVImportPluginsController::plugins() const
{
    ZVImportPluginsDataSource* list = pluginsDataSource();
    // Without this, a configuration added or removed a moment ago could be absent from the rows or
    // still among them.
    list->observer()->makeUpdates();
    QList<ZVImportPlugin*> all;
    // The rows hold group nodes as well; the cast leaves out each node whose object is not a
    // configuration.
    for (QBTreeNode* node : list->rows())
        if (auto* plugin = dynamic_cast<ZVImportPlugin*>(list->objectForItem(node)))
            all.append(plugin);
    return all;
}

QList<ZVImportPlugin*> ZVImportPluginsController::selectedPlugins() const
{
    const QList<QBRuntimeObject*> chosen = pluginsDataSource()->selectedObjects();
    QList<ZVImportPlugin*> selected = plugins();
    // Filtering the ordered list, instead of converting the selection, gives the list's order:
    // with rows A, B, C and a selection of C then A, the result is A, C. Selected objects that are
    // not configurations drop out too.
    selected.removeIf([&chosen](ZVImportPlugin* plugin) { return !chosen.contains(plugin); });
    return selected;
}

void ZVImportPluginsController::setSelectedPlugins(const QList<ZVImportPlugin*>& chosen)
{
    // Loads the view if needed, since loadView is what connects the outline to the data source; a
    // selection needs rows to land on.
    view();
    pluginsDataSource()->observer()->makeUpdates();
    // In the list's order: the pane is the first row's, whatever the order asked.
    QList<QBRuntimeObject*> objects;
    for (ZVImportPlugin* plugin : plugins())
        if (chosen.contains(plugin))
            objects.append(plugin);
    // Configurations that are not in the list were dropped without notice, so objects may be
    // empty.
    pluginsDataSource()->setSelectedObjects(objects);
    updateRemoveButton();
}

ZVImportPlugin* ZVImportPluginsController::addPlugin(const QBClass& pluginClass)
{
    // Null when the data source refuses: no library, a class that is not an import format, or no
    // list for it.
    ZVImportPlugin* made = pluginsDataSource()->addPluginOfClass(pluginClass);
    updateRemoveButton();
    return made;
}

void ZVImportPluginsController::removeSelectedPlugins()
{
    const QList<ZVImportPlugin*> selected = selectedPlugins();
    // Leaving here keeps an empty selection from reaching the data source.
    if (selected.isEmpty())
        return;
    // The false means the objects are not being moved, so they are deleted and not only taken off
    // their lists.
    pluginsDataSource()->removeObjects(QList<QBRuntimeObject*>(selected.cbegin(), selected.cend()), false);
    // The rows must be gone before the button is updated, as its state is read from the selected
    // nodes.
    pluginsDataSource()->observer()->makeUpdates();
    updateRemoveButton();
}

// The sheet ---------------------------------------------------------------------------------------

void ZVImportPluginsController::loadView()
{
    ZVImportPluginsDataSource* list = pluginsDataSource();
    auto* root = new QWidget;
    root->setObjectName(QStringLiteral("ZVImportPluginsController"));
    auto* layout = new QVBoxLayout(root);
    // The list and the pane share the height; the list keeps its least height while a pane shows.
    pluginsView_ = new QBOutlineView(root);
    pluginsView_->setObjectName(QStringLiteral("importPluginsOutline"));
    layout->addWidget(pluginsView_, 1);
    // The pane scrolls in its half: a long pane would otherwise stretch the sheet past its window.
    auto* paneArea = new QScrollArea(root);
    paneArea->setObjectName(QStringLiteral("importPluginSettingsArea"));
    // The accessory view takes the width of the area, which matters because the horizontal scroll
    // bar is switched off.
    paneArea->setWidgetResizable(true);
    paneArea->setFrameShape(QFrame::NoFrame);
    paneArea->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    accessoryView_ = new QBAccessoryView(paneArea);
    accessoryView_->setObjectName(QStringLiteral("importPluginSettingsView"));
    paneArea->setWidget(accessoryView_);
    layout->addWidget(paneArea, 1);

    auto* buttons = new QHBoxLayout;
    addButton_ = new QToolButton(root);
    addButton_->setObjectName(QStringLiteral("addButton"));
    addButton_->setText(QStringLiteral("+"));
    addButton_->setToolTip(QBLocalizedString(QStringLiteral("NewImportPlugin"), QStringLiteral("ZVImportSessionController")));
    // A press opens the menu at once; the button has no action of its own.
    addButton_->setPopupMode(QToolButton::InstantPopup);
    auto* menu = new QMenu(addButton_);
    menu->setObjectName(QStringLiteral("addMenu"));
    // The menu is filled once, when the view loads, so a format registered later is not in it.
    for (const QBClass* reader : ZVImportPluginsDataSource::readerClasses()) {
        QAction* item = menu->addAction(ZVImportPlugin::formatDescriptionOfClass(reader));
        item->setData(reader->name());
        // Only the pointer is captured, so the class object must live as long as the menu.
        connect(item, &QAction::triggered, this, [this, reader] { addPlugin(*reader); });
    }
    addButton_->setMenu(menu);
    removeButton_ = new QToolButton(root);
    removeButton_->setObjectName(QStringLiteral("removeButton"));
    removeButton_->setText(QStringLiteral("−"));
    removeButton_->setToolTip(QBLocalizedString(QStringLiteral("DeleteImportPlugins"), QStringLiteral("ZVImportSessionController")));
    connect(removeButton_, &QToolButton::clicked, this, [this] { removeSelectedPlugins(); });
    buttons->addWidget(addButton_);
    buttons->addWidget(removeButton_);
    buttons->addStretch();
    auto* close = new QPushButton(QBFrameworkLocalizedString(QStringLiteral("OK")), root);
    close->setObjectName(QStringLiteral("validateButton"));
    close->setDefault(true);
    // Each edit is already its own step: closing only ends the sheet.
    connect(close, &QPushButton::clicked, this, [this, root] {
        // The handler is looked up at the click, so it may be set after the view was loaded.
        // Without one, the button ends the sheet it stands in, and does nothing in another kind of
        // window.
        if (closeHandler_)
            closeHandler_();
        else if (auto* sheet = qobject_cast<QBAttachedWindow*>(root->window()))
            sheet->validateSheet();
    });
    buttons->addWidget(close);
    layout->addLayout(buttons);
    root->resize(560, 560);

    setTreeView(pluginsView_);
    setTableColumns({std::make_shared<QBTableColumn>(QStringLiteral("name"),
                                                     QBLocalizedString(QStringLiteral("ImportPlugin.name"),
                                                                       QStringLiteral("Synchronization")))});
    list->setScrollView(pluginsView_);
    list->setAccessoryView(accessoryView_);
    setView(root);
    loadSections();
    // A Qt item view has no selection model before it has a model, and a new model brings a new
    // one. Connecting after loadSections therefore reaches the one in use.
    if (pluginsView_->selectionModel())
        connect(pluginsView_->selectionModel(), &QItemSelectionModel::selectionChanged, this, [this] { updateRemoveButton(); });
    updateRemoveButton();
}

void ZVImportPluginsController::updateRemoveButton()
{
    // addPlugin can be called before the view is loaded, when there is no button yet.
    if (removeButton_)
        removeButton_->setEnabled(!pluginsDataSource()->selectedNodes().isEmpty());
}
