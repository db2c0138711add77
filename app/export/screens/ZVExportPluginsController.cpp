/*
 * Presents the saved export configurations as an outline, with the settings of the selection below
 * and buttons to add, remove and close. The list logic sits in the data source made in the
 * constructor; this class builds the widgets, hands the outline and the accessory view to that
 * source and then loads the sections. The add menu and the remove button call straight into the
 * data source, and the remove button is enabled according to its selection.
 */
#include "export/screens/ZVExportPluginsController.h"

#include "export/ZVExportPlugin.h"
#include "export/screens/ZVExportPluginsDataSource.h"
#include "platform/QBClass.h"
#include "platform/QBLocalizedString.h"
#include "window/QBAccessoryView.h"
#include "window/QBAttachedWindow.h"
#include "window/QBOutlineView.h"
#include "window/QBTableColumn.h"

#include <QHBoxLayout>
#include <QMenu>
#include <QPushButton>
#include <QVBoxLayout>

// The data source is handed to the base class, which owns it from here on.
ZVExportPluginsController::ZVExportPluginsController(QObject* parent)
    : QBGroupsController(std::make_unique<ZVExportPluginsDataSource>(), parent)
{
}

ZVExportPluginsController::~ZVExportPluginsController()
{
    // The pane goes with the data source; the accessory view must not hold its view.
    if (accessoryView_)
        accessoryView_->setContentView(nullptr, false);
}

ZVExportPluginsDataSource* ZVExportPluginsController::pluginsDataSource() const
{
    // The cast is valid because the constructor gave the base a data source of this type.
    return static_cast<ZVExportPluginsDataSource*>(masterDataSource());
}

void ZVExportPluginsController::loadView()
{
    ZVExportPluginsDataSource* list = pluginsDataSource();
    auto* root = new QWidget;
    root->setObjectName(QStringLiteral("ZVExportPluginsController"));
    auto* layout = new QVBoxLayout(root);
    auto* outline = new QBOutlineView(root);
    outline->setObjectName(QStringLiteral("exportPluginsOutline"));
    layout->addWidget(outline, 1);
    accessoryView_ = new QBAccessoryView(root);
    accessoryView_->setObjectName(QStringLiteral("exportPluginSettingsView"));
    layout->addWidget(accessoryView_, 1);

    auto* bar = new QHBoxLayout;
    addButton_ = new QPushButton(QStringLiteral("+"), root);
    addButton_->setObjectName(QStringLiteral("addButton"));
    addButton_->setToolTip(QBLocalizedString(QStringLiteral("NewExportPlugin")));
    auto* menu = new QMenu(addButton_);
    menu->setObjectName(QStringLiteral("addMenu"));
    // The menu is filled once, when the view loads, with one item per writer class.
    fillAddMenu(menu);
    addButton_->setMenu(menu);
    removeButton_ = new QPushButton(QStringLiteral("−"), root);
    removeButton_->setObjectName(QStringLiteral("removeButton"));
    removeButton_->setToolTip(QBLocalizedString(QStringLiteral("Delete")));
    connect(removeButton_, &QPushButton::clicked, this, [this] {
        pluginsDataSource()->remove();
        // The selected nodes may be gone after the removal, so the button's state is worked out
        // again.
        updateRemoveButton();
    });
    bar->addWidget(addButton_);
    bar->addWidget(removeButton_);
    bar->addStretch(1);
    auto* done = new QPushButton(QBLocalizedString(QStringLiteral("OK")), root);
    done->setObjectName(QStringLiteral("validateButton"));
    done->setDefault(true);
    // Each edit is already stored as its own step: closing only ends the sheet.
    connect(done, &QPushButton::clicked, root, [root] {
        // The window is looked up at click time, since root is placed in one after loadView.
        // Outside an attached window the cast gives null and the click does nothing.
        if (auto* sheet = qobject_cast<QBAttachedWindow*>(root->window()))
            sheet->validateSheet();
    });
    bar->addWidget(done);
    layout->addLayout(bar);

    // The outline, its column and the accessory view are set up before loadSections, so that the
    // loaded rows have a view to appear in and a place for their settings.
    setTreeView(outline);
    setTableColumns({std::make_shared<QBTableColumn>(QStringLiteral("name"),
                                                     QBLocalizedString(QStringLiteral("ExportPlugin.name"),
                                                                       QStringLiteral("Synchronization")))});
    list->setScrollView(outline);
    list->setAccessoryView(accessoryView_);
    setView(root);
    loadSections();
    // A Qt item view gets its selection model along with its data model, so the connection is made
    // after loading and skipped if there is none.
    if (outline->selectionModel())
        connect(outline->selectionModel(), &QItemSelectionModel::selectionChanged, this, [this] { updateRemoveButton(); });
    // Sets the starting state, as no selection signal need have come by now.
    updateRemoveButton();
}

void ZVExportPluginsController::fillAddMenu(QMenu* menu)
{
    for (const QBClass* writer : ZVExportPluginsDataSource::writerClasses()) {
        QAction* item = menu->addAction(ZVExportPlugin::formatDescriptionOfClass(writer));
        item->setData(writer->name());
        // The slot keeps the class pointer, so the class object has to outlive the menu. The data
        // source is fetched when the item is chosen.
        connect(item, &QAction::triggered, this, [this, writer] { pluginsDataSource()->addPluginOfClass(*writer); });
    }
}

// Enables removal while at least one node is selected. It asks the data source and not the
// outline, because that is where remove() takes place.
void ZVExportPluginsController::updateRemoveButton()
{
    if (removeButton_)
        removeButton_->setEnabled(!pluginsDataSource()->selectedNodes().isEmpty());
}
