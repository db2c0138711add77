#include "import/screens/ZVImportPluginsController.h"

#include "import/ZVLibraryImport.h"
#include "import/plugins/ZVImportPlugin.h"
#include "import/plugins/ZVImportPluginsList.h"
#include "import/screens/ZVImportPluginSettingsController.h"
#include "library/ZVLibrary.h"
#include "platform/QBLocalizedString.h"
#include "platform/QBUndoManager.h"
#include "store/QBDatabaseManager.h"
#include "store/QBPluginsManager.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QMenu>
#include <QPushButton>
#include <QScrollArea>
#include <QSplitter>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>

namespace {

QString text(const QString& key)
{
    return QBLocalizedString(key, QStringLiteral("ZVImportSessionController"));
}

constexpr int PluginRole = Qt::UserRole + 1;

ZVImportPlugin* pluginOf(const QTreeWidgetItem* item)
{
    return item ? reinterpret_cast<ZVImportPlugin*>(item->data(0, PluginRole).value<quintptr>()) : nullptr;
}

} // namespace

ZVImportPluginsController::ZVImportPluginsController() = default;

ZVImportPluginsController::~ZVImportPluginsController()
{
    settingsController_.reset();
}

void ZVImportPluginsController::setDatabaseManager(QBDatabaseManager* manager)
{
    QBViewController::setDatabaseManager(manager);
    if (isViewLoaded())
        reloadPlugins();
}

QList<ZVImportPlugin*> ZVImportPluginsController::plugins() const
{
    QList<ZVImportPlugin*> all;
    ZVLibrary* root = library(databaseManager());
    if (!root)
        return all;
    for (QBDatabaseObject* object : ZVLibraryImport::of(root).importPluginsLists())
        if (auto* list = dynamic_cast<ZVImportPluginsList*>(object); list && !list->isDeleted())
            for (ZVImportPlugin* plugin : list->plugins())
                if (!plugin->isDeleted())
                    all.append(plugin);
    // By format, then by name as a reader sorts words.
    std::sort(all.begin(), all.end(), [](const ZVImportPlugin* left, const ZVImportPlugin* right) {
        if (const int byClass = QString::compare(left->formatDescription(), right->formatDescription()))
            return byClass < 0;
        return QString::localeAwareCompare(left->name(), right->name()) < 0;
    });
    return all;
}

// The sheet ---------------------------------------------------------------------------------------

void ZVImportPluginsController::loadView()
{
    auto* root = new QWidget;
    root->setObjectName(QStringLiteral("ZVImportPluginsController"));
    auto* layout = new QVBoxLayout(root);
    auto* splitter = new QSplitter(Qt::Vertical, root);
    pluginsView_ = new QTreeWidget(splitter);
    pluginsView_->setObjectName(QStringLiteral("ImportPlugins"));
    pluginsView_->setHeaderHidden(true);
    pluginsView_->setSelectionMode(QAbstractItemView::ExtendedSelection);
    pluginsView_->setMinimumHeight(100);
    auto* scroll = new QScrollArea(splitter);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto* pane = new QWidget(scroll);
    paneLayout_ = new QVBoxLayout(pane);
    paneLayout_->setContentsMargins(0, 0, 0, 0);
    scroll->setWidget(pane);
    splitter->setStretchFactor(0, 1);
    splitter->setStretchFactor(1, 2);
    layout->addWidget(splitter, 1);

    auto* buttons = new QHBoxLayout;
    addButton_ = new QToolButton(root);
    addButton_->setObjectName(QStringLiteral("addButton"));
    addButton_->setText(QStringLiteral("+"));
    addButton_->setPopupMode(QToolButton::InstantPopup);
    auto* menu = new QMenu(addButton_);
    for (const QBClass* cls :
         QBPluginsManager::sharedManager().pluginsOfType(ZVImportPlugin::staticClass()).value_or(QList<const QBClass*>{})) {
        QAction* item = menu->addAction(ZVImportPlugin::formatDescriptionOfClass(cls));
        item->setData(QVariant::fromValue(reinterpret_cast<quintptr>(cls)));
        connect(item, &QAction::triggered, this, [this, cls] { addPlugin(*cls); });
    }
    addButton_->setMenu(menu);
    removeButton_ = new QToolButton(root);
    removeButton_->setObjectName(QStringLiteral("removeButton"));
    removeButton_->setText(QStringLiteral("−"));
    connect(removeButton_, &QToolButton::clicked, this, [this] { removeSelectedPlugins(); });
    buttons->addWidget(addButton_);
    buttons->addWidget(removeButton_);
    buttons->addStretch();
    auto* close = new QPushButton(QBFrameworkLocalizedString(QStringLiteral("OK")), root);
    close->setDefault(true);
    connect(close, &QPushButton::clicked, this, [this] {
        if (closeHandler_)
            closeHandler_();
    });
    buttons->addWidget(close);
    layout->addLayout(buttons);
    root->resize(560, 560);
    setView(root);
    connect(pluginsView_, &QTreeWidget::itemSelectionChanged, this, [this] {
        if (!reloading_)
            selectionDidChange();
    });
    reloadPlugins();
}

void ZVImportPluginsController::reloadPlugins()
{
    view();
    const QList<ZVImportPlugin*> kept = selectedPlugins();
    reloading_ = true;
    pluginsView_->clear();
    QTreeWidgetItem* group = nullptr;
    for (ZVImportPlugin* plugin : plugins()) {
        const QString format = plugin->formatDescription();
        if (!group || group->text(0) != format) {
            group = new QTreeWidgetItem(pluginsView_, {format});
            group->setFlags(Qt::ItemIsEnabled);
            QFont bold = group->font(0);
            bold.setBold(true);
            group->setFont(0, bold);
        }
        auto* row = new QTreeWidgetItem(group, {plugin->name()});
        row->setData(0, PluginRole, QVariant::fromValue(reinterpret_cast<quintptr>(plugin)));
    }
    pluginsView_->expandAll();
    reloading_ = false;
    setSelectedPlugins(kept);
}

QList<ZVImportPlugin*> ZVImportPluginsController::selectedPlugins() const
{
    QList<ZVImportPlugin*> selected;
    if (!pluginsView_)
        return selected;
    // In list order, whatever the order of the clicks.
    for (QTreeWidgetItemIterator it(pluginsView_); *it; ++it)
        if ((*it)->isSelected())
            if (ZVImportPlugin* plugin = pluginOf(*it))
                selected.append(plugin);
    return selected;
}

void ZVImportPluginsController::setSelectedPlugins(const QList<ZVImportPlugin*>& chosen)
{
    view();
    reloading_ = true;
    pluginsView_->clearSelection();
    for (QTreeWidgetItemIterator it(pluginsView_); *it; ++it)
        if (chosen.contains(pluginOf(*it)))
            (*it)->setSelected(true);
    reloading_ = false;
    selectionDidChange();
}

// The first selected configuration's pane below the list; none without a selection.
void ZVImportPluginsController::selectionDidChange()
{
    const QList<ZVImportPlugin*> selected = selectedPlugins();
    ZVImportPlugin* first = selected.value(0);
    removeButton_->setEnabled(!selected.isEmpty());
    if (settingsController_ && settingsController_->plugin() == first)
        return;
    settingsController_.reset();
    if (first) {
        settingsController_ = std::make_unique<ZVImportPluginSettingsController>(first);
        paneLayout_->addWidget(settingsController_->view());
    }
}

// Editing ------------------------------------------------------------------------------------------

void ZVImportPluginsController::undoStep(const QString& actionName, const std::function<void()>& block)
{
    QBUndoManager* undo = databaseManager() ? databaseManager()->undoManager() : nullptr;
    if (undo)
        undo->beginUndoGrouping();
    block();
    if (undo) {
        undo->setActionName(actionName);
        undo->endUndoGrouping();
    }
}

ZVImportPlugin* ZVImportPluginsController::addPlugin(const QBClass& pluginClass)
{
    ZVLibrary* root = library(databaseManager());
    if (!root)
        return nullptr;
    ZVImportPlugin* made = nullptr;
    undoStep(text(QStringLiteral("NewImportPlugin")), [&] {
        made = dynamic_cast<ZVImportPlugin*>(QBDatabaseObject::create(pluginClass, databaseManager()));
        if (ZVImportPluginsList* list = made ? ZVLibraryImport::of(root).importPluginsList(pluginClass) : nullptr)
            list->addPlugins({made});
    });
    reloadPlugins();
    if (made)
        setSelectedPlugins({made});
    return made;
}

void ZVImportPluginsController::removeSelectedPlugins()
{
    const QList<ZVImportPlugin*> selected = selectedPlugins();
    if (selected.isEmpty())
        return;
    settingsController_.reset();
    undoStep(text(QStringLiteral("DeleteImportPlugins")), [&selected] {
        for (ZVImportPlugin* plugin : selected) {
            if (ZVImportPluginsList* list = plugin->list())
                list->removePlugins({plugin});
            plugin->deleteObject();
        }
    });
    reloadPlugins();
}
