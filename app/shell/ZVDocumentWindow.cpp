#include "shell/ZVDocumentWindow.h"

#include "transaction-list/ZVTransactionsController.h"

#include "document/QBWorkspace.h"
#include "shell/ZVAppDelegate.h"
#include "shell/ZVCategoryChooser.h"
#include "shell/ZVDocument.h"
#include "shell/ZVDocumentOpenPanel.h"
#include "shell/ZVImportExportCommands.h"
#include "library/screens/ZVLegacyDocumentFormats.h"
#include "shell/ZVLibraryController.h"
#include "shell/ZVAccountsBalanceView.h"
#include "shell/ZVDocumentsMenu.h"
#include "shell/ZVEditCommands.h"
#include "transaction-list/ZVAbstractTransactionsDataSource.h"
#include "transactions/ZVAbstractTransaction.h"
#include "window/QBMainViewController.h"
#include "window/QBMainViewControllerButton.h"
#include "controls/QBInlineColorPicker.h"
#include "platform/QBUserDefaults.h"

#include "document/QBDocumentController.h"
#include "platform/QBLocalizedString.h"
#include "platform/QBUndoManager.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QFileInfo>
#include <QMessageBox>
#include <QSet>
#include <QToolButton>
#include <QCloseEvent>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QScreen>
#include <QToolBar>

namespace {

QBDocumentController* documentController()
{
    if (ZVAppDelegate* delegate = ZVDocument::applicationDelegate())
        return delegate->documentController();
    return QBDocumentController::sharedDocumentController();
}

QString text(const QString& key)
{
    return QBLocalizedString(key);
}

QString text(const char* key)
{
    return QBLocalizedString(QString::fromLatin1(key));
}

QBUserDefaults* applicationDefaults()
{
    if (ZVAppDelegate* delegate = ZVDocument::applicationDelegate())
        return delegate->userDefaults();
    return QBUserDefaults::standardUserDefaults();
}

void openDocumentFromPanel(QWidget* parent)
{
    const QString path = ZVDocumentOpenPanel::choose(parent, QB::documentsFolder());
    if (path.isEmpty())
        return;
    if (ZVAppDelegate* delegate = ZVDocument::applicationDelegate())
        delegate->openDocument(QUrl::fromLocalFile(path));
    else
        documentController()->openDocumentWithContentsOfURL(QUrl::fromLocalFile(path), true, {});
}

} // namespace

namespace {

// The window manager's title bar and borders are unknown before the first show.
constexpr int frameAllowance = 40;

} // namespace

QSize ZVDocumentWindow::initialSize()
{
    // Room for the sidebar, the list and its editor, within the screen.
    const QSize wanted(1200, 860);
    const QScreen* screen = QGuiApplication::primaryScreen();
    return screen ? wanted.boundedTo(screen->availableGeometry().size() * 0.95 - QSize(0, frameAllowance)) : wanted;
}

void ZVDocumentWindow::fitToScreen()
{
    const QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen)
        return;
    const QRect available = screen->availableGeometry();
    resize(size().boundedTo(available.size() - QSize(0, frameAllowance)));
    const int left = available.left() + (available.width() - width()) / 2;
    const int top = available.top() + frameAllowance + (available.height() - frameAllowance - height()) / 2;
    // Placed through the window's own geometry: its top edge stays below the title bar.
    setGeometry(QRect(QPoint(left, top), size()));
}

ZVDocumentWindow::ZVDocumentWindow(ZVDocument* document) : document_(document)
{
    setObjectName(ZVDocument::WindowNibName);
    setAttribute(Qt::WA_DeleteOnClose, false);
    resize(initialSize());
    fitToScreen();
    // The transactions screens of every window pick categories by typing.
    ZVCategoryChooser::installAsTransactionsCategoryChooser();
    buildToolBar();
    buildMenus();
    updateTitle();
    connect(document, &QBDocument::documentEditedChanged, this, &ZVDocumentWindow::updateTitle);
    connect(document, &QBDocument::fileURLChanged, this, &ZVDocumentWindow::updateTitle);
}

ZVDocumentWindow::~ZVDocumentWindow()
{
    // The base's teardown moves the focus: no shortcut bookkeeping for a window that is going.
    disconnect(qApp, nullptr, this, nullptr);
}

void ZVDocumentWindow::updateTitle()
{
    if (!document_)
        return;
    // A file the user may not write says so from the start, not at the first failed save.
    const QString name = document_->isFileReadOnly()
        ? QBLocalizedString(QStringLiteral("DocumentWindowTitleReadOnly")).arg(document_->displayName())
        : document_->displayName();
    setWindowTitle(name + QStringLiteral("[*]"));
    setWindowModified(document_->isDocumentEdited());
    if (document_->fileURL().isLocalFile())
        setWindowFilePath(document_->fileURL().toLocalFile());
}

QWidget* ZVDocumentWindow::toolBarItemWithTag(int tag) const
{
    return toolBarItems_.value(tag);
}

void ZVDocumentWindow::buildToolBar()
{
    toolBar_ = addToolBar(QStringLiteral("Toolbar"));
    toolBar_->setObjectName(QStringLiteral("ZVDocumentToolbar"));
    toolBar_->setMovable(false);
    // Tag 1: the slot the window set-up fills with the pane switch.
    auto* paneSwitch = new QWidget;
    paneSwitch->setObjectName(QStringLiteral("ZVPaneSwitchItem"));
    paneSwitch->setProperty("qbTag", 1);
    auto* layout = new QHBoxLayout(paneSwitch);
    layout->setContentsMargins(0, 0, 0, 0);
    toolBar_->addWidget(paneSwitch);
    toolBarItems_.insert(1, paneSwitch);

    auto* spacer = new QWidget;
    spacer->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    toolBar_->addWidget(spacer);

    searchField_ = new QLineEdit;
    searchField_->setObjectName(QStringLiteral("ZVSearchField"));
    searchField_->setClearButtonEnabled(true);
    searchField_->setFixedWidth(220);
    searchMenuAction_ = searchField_->addAction(QIcon::fromTheme(QStringLiteral("edit-find")), QLineEdit::LeadingPosition);
    connect(searchMenuAction_, &QAction::triggered, this, [this] {
        if (searchMenu_)
            searchMenu_->popup(searchField_->mapToGlobal(QPoint(0, searchField_->height())));
    });
    connect(searchField_, &QLineEdit::textChanged, this, [this](const QString& text) {
        if (document_)
            document_->search(text);
    });
    toolBar_->addWidget(searchField_);
}

void ZVDocumentWindow::setSearchMenu(QMenu* menu)
{
    if (searchMenu_ && searchMenu_ != menu)
        searchMenu_->deleteLater();
    searchMenu_ = menu;
    if (menu)
        menu->setParent(this, menu->windowFlags());
}

QAction* ZVDocumentWindow::addCommand(QMenu* menu, const QString& command, const QString& title,
                                      const QKeySequence& shortcut, std::function<void()> perform)
{
    QAction* action = menu->addAction(title);
    action->setObjectName(command);
    if (!shortcut.isEmpty()) {
        action->setShortcut(shortcut);
        ownShortcuts_.insert(action, shortcut);
    }
    connect(action, &QAction::triggered, this, [perform = std::move(perform)] { perform(); });
    actions_.insert(command, action);
    return action;
}

QAction* ZVDocumentWindow::addValidatedCommand(QMenu* menu, const QString& command, const QString& title,
                                               const QKeySequence& shortcut, std::function<void()> perform)
{
    auto guard = std::make_shared<QPointer<QAction>>();
    // A key reaches the command whatever the menu showed last: it checks for itself.
    QAction* action = addCommand(menu, command, title, shortcut, [this, guard, perform = std::move(perform)] {
        if (document_ && *guard && document_->validateCommand((*guard)->objectName()))
            perform();
    });
    *guard = action;
    document_->addValidatedAction(action);
    return action;
}

QAction* ZVDocumentWindow::addSettingCommand(QMenu* menu, const QString& command, const QString& title,
                                             const QString& key, std::optional<qint64> value, QActionGroup* group)
{
    QAction* action = addValidatedCommand(menu, value ? command + QString::number(*value) : command, title, {}, [key, value] {
        QBUserDefaults* defaults = applicationDefaults();
        if (!value)
            defaults->setBool(!defaults->boolForKey(key), key);
        else if (key == QBAppDelegate::QBUserInterfaceSize && ZVDocument::applicationDelegate())
            ZVDocument::applicationDelegate()->setUserInterfaceSize(*value);
        else
            defaults->setInteger(*value, key);
    });
    // The validation knows the command without its value.
    action->setObjectName(command);
    action->setCheckable(true);
    action->setProperty("qbDefaultsKey", key);
    if (value)
        action->setData(*value);
    if (group)
        group->addAction(action);
    return action;
}

void ZVDocumentWindow::buildMenus()
{
    buildFileMenu();
    buildEditMenu();
    buildViewMenu();
    buildAccountsMenu();
    buildTransactionsMenu();
    buildWindowMenu();
    buildHelpMenu();
    for (QMenu* menu : menuBar()->findChildren<QMenu*>())
    {
        connect(menu, &QMenu::aboutToShow, this, [this] {
            if (document_)
                document_->validateMenus();
            updateUndoTitles();
            updateSettingItems();
            updatePaneItems();
        });
        // Closed menus leave every key live again.
        connect(menu, &QMenu::aboutToHide, this, [this] {
            if (document_)
                document_->updateValidatedActions();
        });
    }
    connect(qApp, &QApplication::focusChanged, this, [this] { resolveShortcutConflicts(); });
}

void ZVDocumentWindow::buildFileMenu()
{
    ZVDocument* document = document_;
    QMenu* file = menuBar()->addMenu(text("MenuFile"));
    addValidatedCommand(file, QStringLiteral("newDocument:"), text("MenuNew"), QKeySequence(QStringLiteral("Ctrl+N")), [] {
        QBError error;
        if (!documentController()->openUntitledDocumentAndDisplay(true, &error) && ZVDocument::applicationDelegate())
            ZVDocument::applicationDelegate()->presentError(error);
    });
    addValidatedCommand(file, QStringLiteral("openDocument:"), text("MenuOpen"), QKeySequence(QStringLiteral("Ctrl+O")),
                        [this] { openDocumentFromPanel(this); });
    buildOpenRecentMenu(file);
    file->addSeparator();
    addValidatedCommand(file, QStringLiteral("performClose:"), text("MenuClose"), QKeySequence(QStringLiteral("Ctrl+W")),
                        [this] { close(); });
    addValidatedCommand(file, QStringLiteral("saveDocument:"), text("MenuSave"), QKeySequence(QStringLiteral("Ctrl+S")),
                        [document] { document->saveDocument(); });
    addValidatedCommand(file, QStringLiteral("saveDocumentAs:"), text("MenuSaveAs"),
                        QKeySequence(QStringLiteral("Ctrl+Shift+S")), [document] {
                            const QUrl url = document->chooseSaveURL();
                            if (!url.isEmpty())
                                document->saveDocumentAs(url);
                        });
    addValidatedCommand(file, QStringLiteral("duplicateDocument:"), text("MenuDuplicateDocument"), {},
                        [document] { document->duplicateFromMenu(); });
    addValidatedCommand(file, QStringLiteral("revertDocumentToSaved:"), text("MenuRevertToSaved"), {},
                        [document] { document->revertDocumentToSavedFromMenu(); });
    file->addSeparator();
    addValidatedCommand(file, QStringLiteral("showLockView:"), text("MenuPassword"), {},
                        [document] { document->showLockView(); });
    QMenu* older = file->addMenu(text("ExportInOlderFormat"));
    older->setObjectName(QStringLiteral("exportInOlderFormatMenu"));
    const QStringList titles = {text("ExportV4Version3"), text("ExportV4"), text("ExportV5")};
    for (int tag = 1; tag <= 3; ++tag) {
        QAction* item = addValidatedCommand(older, QStringLiteral("exportInOlderFormat:%1").arg(tag), titles[tag - 1], {},
                                            [document, tag] { document->exportInOlderFormat(tag); });
        item->setObjectName(QStringLiteral("exportInOlderFormat:"));
        item->setData(tag);
    }
    file->addSeparator();
    ZVImportExportCommands* commands = document->importExportCommands();
    addValidatedCommand(file, QStringLiteral("import:"), text("MenuImport"), QKeySequence(QStringLiteral("Ctrl+Shift+I")),
                        [commands] { commands->importStatements(); });
    addValidatedCommand(file, QStringLiteral("export:"), text("MenuExport"), QKeySequence(QStringLiteral("Ctrl+Shift+E")),
                        [commands] { commands->exportTransactions(); });
    addValidatedCommand(file, QStringLiteral("launchImportDataProviders:"), text("MenuLaunchImportDataProviders"), {},
                        [commands] { commands->launchImportDataProviders(); });
    for (const char* command : {"manageImportDataProviders:", "manageImportPlugins:", "manageExportPlugins:",
                                "showUserController:"}) {
        const QString name = QString::fromLatin1(command);
        addValidatedCommand(file, name, text(QStringLiteral("Menu_%1").arg(name)), {},
                            [document, name] { document->showSheet(name); });
    }
    file->addSeparator();
    buildOpenCopyFromMenu(file);
    file->addSeparator();
    addValidatedCommand(file, QStringLiteral("printDocument:"), text("MenuPrint"), QKeySequence(QStringLiteral("Ctrl+P")),
                        [document] { document->printDocument(); });
    file->addSeparator();
    QAction* quit = addValidatedCommand(file, QStringLiteral("terminate:"), text("MenuQuit"),
                                        QKeySequence(QStringLiteral("Ctrl+Q")), [] {
                                            // Each document closes the way its window does (an edited untitled one asks).
                                            QMetaObject::invokeMethod(qApp, &QApplication::closeAllWindows, Qt::QueuedConnection);
                                        });
    quit->setMenuRole(QAction::QuitRole);
}

void ZVDocumentWindow::buildOpenRecentMenu(QMenu* file)
{
    openRecentMenu_ = file->addMenu(text("MenuOpenRecent"));
    openRecentMenu_->setObjectName(QStringLiteral("openRecentMenu"));
    connect(openRecentMenu_, &QMenu::aboutToShow, this, &ZVDocumentWindow::fillOpenRecentMenu);
    fillOpenRecentMenu();
}

void ZVDocumentWindow::fillOpenRecentMenu()
{
    for (QAction* item : openRecentMenu_->actions()) {
        actions_.remove(item->objectName() + item->data().toString());
        document_->removeValidatedAction(item);
        item->deleteLater();
        openRecentMenu_->removeAction(item);
    }
    QBDocumentController* controller = documentController();
    for (const QUrl& url : controller->recentDocumentURLs()) {
        const QString title = url.isLocalFile() ? QFileInfo(url.toLocalFile()).fileName() : url.toDisplayString();
        QAction* item = addValidatedCommand(openRecentMenu_, QStringLiteral("openRecentDocument:") + url.toString(), title, {},
                                            [url] {
                                                // A file that is gone says so and leaves the list.
                                                if (ZVAppDelegate* delegate = ZVDocument::applicationDelegate())
                                                    delegate->openDocument(url);
                                                else
                                                    documentController()->openDocumentWithContentsOfURL(url, true, {});
                                            });
        item->setObjectName(QStringLiteral("openRecentDocument:"));
        item->setData(url.toString());
        item->setToolTip(url.toLocalFile());
    }
    openRecentMenu_->addSeparator();
    addValidatedCommand(openRecentMenu_, QStringLiteral("clearRecentDocuments:"), text("MenuClearRecent"), {},
                        [] { documentController()->clearRecentDocuments(); });
}

void ZVDocumentWindow::buildOpenCopyFromMenu(QMenu* file)
{
    // One documents menu per service that keeps copies of documents on other devices.
    QMenu* copies = file->addMenu(text("MenuOpenCopyFrom"));
    copies->setObjectName(QStringLiteral("openCopyFromMenu"));
    const QList<ZVDocumentCopySource*> sources = ZVDocumentsMenu::copySources();
    copies->setEnabled(!sources.isEmpty());
    for (ZVDocumentCopySource* source : sources) {
        QMenu* menu = copies->addMenu(source->description());
        auto* filler = new ZVDocumentsMenu(
            source,
            [this](const QString& title, const QString& message) {
                return QMessageBox::warning(this, title, message, QMessageBox::Ok | QMessageBox::Cancel) == QMessageBox::Ok;
            },
            [](QBDocument* opened, const QBError& error) {
                if (opened)
                    opened->showWindows();
                else if (ZVAppDelegate* delegate = ZVDocument::applicationDelegate())
                    delegate->presentError(error);
            },
            menu);
        documentsMenus_.append(filler);
        connect(menu, &QMenu::aboutToShow, filler, [filler, menu] { filler->menuNeedsUpdate(menu); });
    }
}

void ZVDocumentWindow::buildEditMenu()
{
    ZVDocument* document = document_;
    QMenu* edit = menuBar()->addMenu(text("MenuEdit"));
    addValidatedCommand(edit, QStringLiteral("undo:"), text("MenuUndo"), QKeySequence(QStringLiteral("Ctrl+Z")), [document] {
        if (document->undoManager() && document->undoManager()->canUndo())
            document->undoManager()->undo();
    });
    addValidatedCommand(edit, QStringLiteral("redo:"), text("MenuRedo"), QKeySequence(QStringLiteral("Ctrl+Shift+Z")),
                        [document] {
                            if (document->undoManager() && document->undoManager()->canRedo())
                                document->undoManager()->redo();
                        });
    edit->addSeparator();
    // The focused field or list acts; their own keys stay theirs (the items show them only).
    const QList<QPair<const char*, const char*>> editing = {
        {"cut:", "MenuCut"}, {"copy:", "MenuCopy"}, {"paste:", "MenuPaste"}, {"delete:", "MenuDelete"},
        {"duplicate:", "MenuDuplicate"}, {"selectAll:", "MenuSelectAll"}};
    for (const auto& [command, title] : editing) {
        const QString name = QString::fromLatin1(command);
        QAction* item = addValidatedCommand(edit, name, text(title), {}, [this, name] { ZVEditCommands::perform(this, name); });
        item->setProperty("qbKeyText", ZVEditCommands::keyText(name));
        item->setText(item->text() + QLatin1Char('\t') + ZVEditCommands::keyText(name));
    }
    edit->addSeparator();
    addValidatedCommand(edit, QStringLiteral("selectSearchField:"), text("MenuFind"), QKeySequence(QStringLiteral("Ctrl+F")),
                        [document] { document->selectSearchField(); });
    edit->addSeparator();
    QAction* preferences = addValidatedCommand(edit, QStringLiteral("showPreferencesWindow:"), text("MenuPreferences"),
                                               QKeySequence(QStringLiteral("Ctrl+,")), [] {
                                                   if (ZVAppDelegate* delegate = ZVDocument::applicationDelegate())
                                                       delegate->showPreferencesWindow();
                                               });
    preferences->setMenuRole(QAction::PreferencesRole);
}

void ZVDocumentWindow::buildViewMenu()
{
    QMenu* view = menuBar()->addMenu(text("MenuView"));
    const QList<QPair<int, const char*>> panes = {{1, "MenuShowSidebar"}, {2, "MenuShowBottomPane"}, {3, "MenuShowRightPane"}};
    for (const auto& [tag, title] : panes) {
        QAction* item = addCommand(view, QStringLiteral("togglePane:%1").arg(tag), text(title), {}, [this, tag] {
            if (!document_ || document_->isProtected())
                return;
            if (QToolButton* button = document_->mainViewControllerObject()->viewControlButton(tag); button && button->isEnabled())
                button->click();
        });
        item->setObjectName(QStringLiteral("togglePane:"));
        item->setData(tag);
        item->setCheckable(true);
    }
    view->addSeparator();
    addSettingCommand(view, QStringLiteral("toggleSingleLineMode:"), text("MenuSingleLineTransactions"),
                      ZVAbstractTransactionsDataSource::ZVTransactionsListSingleLineMode, std::nullopt, nullptr);
    QMenu* badges = view->addMenu(text("MenuBadges"));
    auto* badgeGroup = new QActionGroup(badges);
    const QStringList badgeTitles = {text("MenuBadgeBalance"), text("MenuBadgeCleared"), text("MenuBadgeBoth")};
    for (int mode = 0; mode < 3; ++mode)
        addSettingCommand(badges, QStringLiteral("setBadgeMode:"), badgeTitles[mode], ZVAccountsBalanceView::BadgeModeKey,
                          mode, badgeGroup);
    badges->addSeparator();
    addSettingCommand(badges, QStringLiteral("toggleBalanceWithoutTaxes:"), text("MenuBalanceWithoutTaxes"),
                      ZVAccountsBalanceView::DisplayBalanceWithoutTaxesKey, std::nullopt, nullptr);
    QMenu* sizes = view->addMenu(text("MenuInterfaceSize"));
    auto* sizeGroup = new QActionGroup(sizes);
    const QStringList sizeTitles = {text("MenuSizeSmall"), text("MenuSizeMedium"), text("MenuSizeLarge")};
    for (int size = 1; size <= 3; ++size)
        addSettingCommand(sizes, QStringLiteral("setUserInterfaceSize:"), sizeTitles[size - 1],
                          QBAppDelegate::QBUserInterfaceSize, size, sizeGroup);
    QMenu* appearance = view->addMenu(text("MenuAppearance"));
    auto* appearanceGroup = new QActionGroup(appearance);
    const QStringList appearanceTitles = {text("MenuAppearanceSystem"), text("MenuAppearanceLight"), text("MenuAppearanceDark")};
    for (int mode = 0; mode < 3; ++mode)
        addSettingCommand(appearance, QStringLiteral("setAppearanceMode:"), appearanceTitles[mode],
                          QBAppDelegate::QBAppearanceMode, mode, appearanceGroup);
}

void ZVDocumentWindow::updateSettingItems()
{
    QBUserDefaults* defaults = applicationDefaults();
    for (QAction* item : std::as_const(actions_)) {
        const QString key = item->property("qbDefaultsKey").toString();
        if (key.isEmpty())
            continue;
        if (!item->data().isValid()) {
            item->setChecked(defaults->boolForKey(key));
            continue;
        }
        qint64 value = defaults->integerForKey(key);
        // An appearance other than light or dark follows the system.
        if (key == QBAppDelegate::QBAppearanceMode && value != 1 && value != 2)
            value = 0;
        item->setChecked(value == item->data().toLongLong());
    }
}

void ZVDocumentWindow::updatePaneItems()
{
    if (!document_)
        return;
    for (int tag = 1; tag <= 3; ++tag) {
        QAction* item = actions_.value(QStringLiteral("togglePane:%1").arg(tag));
        QToolButton* button = document_->mainViewControllerObject()->viewControlButton(tag);
        item->setEnabled(!document_->isProtected() && button && button->isEnabled());
        item->setChecked(button && button->isChecked());
    }
}

void ZVDocumentWindow::buildAccountsMenu()
{
    ZVDocument* document = document_;
    QMenu* accounts = menuBar()->addMenu(text("MenuAccounts"));
    accounts->setObjectName(QStringLiteral("accountsMenu"));
    addValidatedCommand(accounts, QStringLiteral("addAccount:"), text("NewAccount"), QKeySequence(QStringLiteral("Ctrl+Shift+N")),
                        [document] { document->addAccount(); });
    addValidatedCommand(accounts, QStringLiteral("addAccountsGroup:"), text("NewAccountsGroup"), {},
                        [document] { document->addAccountsGroup(); });
    addValidatedCommand(accounts, QStringLiteral("addPerson:"), text("NewPerson"), {}, [document] { document->addPerson(); });
    addValidatedCommand(accounts, QStringLiteral("addPersonFromAddressBook:"), text("MenuNewPersonFromAddressBook"), {},
                        [document] { document->addPersonFromAddressBook(); });
    accounts->addSeparator();
    addValidatedCommand(accounts, QStringLiteral("editAccount:"), text("MenuEditAccount"), {},
                        [document] { document->editAccount(); });
    addValidatedCommand(accounts, QStringLiteral("deleteAccount:"), text("MenuDeleteAccount"), {},
                        [document] { document->deleteAccount(); });
    // The transactions clean-up joins after this separator.
    accounts->addSeparator()->setObjectName(QStringLiteral("cleanUpSection"));
    addValidatedCommand(accounts, QStringLiteral("cleanTransactions:"), text("CleanUpTransactions"), {},
                        [document] { document->libraryController()->cleanTransactions(); });
    addValidatedCommand(accounts, QStringLiteral("openBankWebSite:"), text("OpenBankWebSite"), {}, [document] {
        if (ZVTransactionsController* screen = document->libraryController()->transactionsController())
            screen->setShowsBrowser(true);
    });
    accounts->addSeparator();
    for (const auto& [command, title] : {std::pair{"addBudget:", "NewBudget"}, std::pair{"addBudgetsGroup:", "NewBudgetsGroup"}})
        addValidatedCommand(accounts, QString::fromLatin1(command), text(title), {},
                            [document, command] { document->performListCommand(QString::fromLatin1(command)); });
    accounts->addSeparator();
    for (const char* command : {"addSplitsReport:", "addComparativeReport:", "addTaxesReport:", "addPieChart:",
                                "addBarChart:", "addReportsGroup:"}) {
        const QString name = QString::fromLatin1(command);
        const QString key = QStringLiteral("New") + name.mid(3).chopped(1);
        addValidatedCommand(accounts, name, QBLocalizedString(key), {}, [document, name] { document->performListCommand(name); });
    }
}

void ZVDocumentWindow::buildTransactionsMenu()
{
    ZVDocument* document = document_;
    transactionsMenu_ = menuBar()->addMenu(text("MenuTransactions"));
    transactionsMenu_->setObjectName(QStringLiteral("transactionsMenu"));
    addValidatedCommand(transactionsMenu_, QStringLiteral("addTransaction:"), text("NewTransaction"),
                        QKeySequence(QStringLiteral("Ctrl+T")), [document] { document->addTransaction(); });
    transactionsListItemsEnd_ = transactionsMenu_->addSeparator();
    // The highlight row: the palette of the transactions' highlight colours.
    auto* highlight = new QBInlineColorPickerMenuItem(text("MenuHighlight"), transactionsMenu_);
    highlight->setObjectName(QStringLiteral("setHighlightColor:"));
    highlight->picker()->setColors(ZVAbstractTransaction::highlightColors());
    connect(highlight, &QAction::triggered, this, [this, highlight] {
        if (document_)
            document_->setHighlightColorOfSelectedTransactions(highlight->picker()->selectedColor());
    });
    transactionsMenu_->addAction(highlight);
    actions_.insert(QStringLiteral("setHighlightColor:"), highlight);
    document->addValidatedAction(highlight);
    connect(transactionsMenu_, &QMenu::aboutToShow, this, &ZVDocumentWindow::fillTransactionsMenu);
}

void ZVDocumentWindow::fillTransactionsMenu()
{
    // The shown list fills a menu of its own; its items join between New Transaction and
    // the highlight row, and the window's items keep their keys.
    delete transactionsListItems_.data();
    if (!document_ || document_->isProtected())
        return;
    transactionsListItems_ = new QMenu(this);
    document_->libraryController()->transactionsMenuNeedsUpdate(transactionsListItems_);
    QList<QAction*> items = transactionsListItems_->actions();
    items.erase(std::remove_if(items.begin(), items.end(),
                               [](QAction* item) { return item->objectName() == QLatin1String("add:"); }),
                items.end());
    while (!items.isEmpty() && items.first()->isSeparator())
        items.removeFirst();
    if (!items.isEmpty())
        items.prepend(transactionsListItems_->addSeparator());
    transactionsMenu_->insertActions(transactionsListItemsEnd_, items);
}

void ZVDocumentWindow::buildWindowMenu()
{
    windowMenu_ = menuBar()->addMenu(text("MenuWindow"));
    addValidatedCommand(windowMenu_, QStringLiteral("performMiniaturize:"), text("MenuMinimize"),
                        QKeySequence(QStringLiteral("Ctrl+M")), [this] { showMinimized(); });
    addValidatedCommand(windowMenu_, QStringLiteral("performZoom:"), text("MenuZoom"), {}, [this] {
        if (isMaximized())
            showNormal();
        else
            showMaximized();
    });
    windowMenu_->addSeparator();
    addValidatedCommand(windowMenu_, QStringLiteral("openCalculator:"), text("MenuCalculator"), {}, [] {
        if (ZVAppDelegate* delegate = ZVDocument::applicationDelegate())
            delegate->openCalculator();
    });
    windowListStart_ = windowMenu_->addSeparator();
    connect(windowMenu_, &QMenu::aboutToShow, this, &ZVDocumentWindow::fillWindowMenu);
}

void ZVDocumentWindow::fillWindowMenu()
{
    const QList<QAction*> items = windowMenu_->actions();
    for (qsizetype index = items.indexOf(windowListStart_) + 1; index < items.size(); ++index) {
        document_->removeValidatedAction(items[index]);
        windowMenu_->removeAction(items[index]);
        items[index]->deleteLater();
    }
    // The open documents' windows, this one checked.
    for (QBDocument* open : documentController()->documents()) {
        auto* ledger = dynamic_cast<ZVDocument*>(open);
        QPointer<ZVDocumentWindow> shown = ledger ? ledger->window() : nullptr;
        if (!shown)
            continue;
        QAction* item = windowMenu_->addAction(shown->windowTitle().remove(QStringLiteral("[*]")));
        item->setObjectName(QStringLiteral("makeKeyAndOrderFront:"));
        item->setCheckable(true);
        item->setChecked(shown == this);
        connect(item, &QAction::triggered, shown, [shown] {
            if (!shown)
                return;
            shown->showNormal();
            shown->raise();
            shown->activateWindow();
        });
        document_->addValidatedAction(item);
    }
}

void ZVDocumentWindow::buildHelpMenu()
{
    QMenu* help = menuBar()->addMenu(text("MenuHelp"));
    const auto delegateCommand = [](void (ZVAppDelegate::*command)()) {
        return [command] {
            if (ZVAppDelegate* delegate = ZVDocument::applicationDelegate())
                (delegate->*command)();
        };
    };
    addValidatedCommand(help, QStringLiteral("showHelp:"), text("MenuHelpContents"), QKeySequence(Qt::Key_F1),
                        delegateCommand(&ZVAppDelegate::showHelp));
    addValidatedCommand(help, QStringLiteral("checkForUpdates:"), text("MenuCheckForUpdates"), {},
                        delegateCommand(&ZVAppDelegate::checkForUpdates));
    addValidatedCommand(help, QStringLiteral("openSampleDocument:"), text("MenuOpenSampleDocument"), {},
                        delegateCommand(&ZVAppDelegate::openSampleDocument));
    help->addSeparator();
    QAction* about = addValidatedCommand(help, QStringLiteral("orderFrontStandardAboutPanel:"), text("MenuAbout"), {},
                                         [this] { showAboutPanel(); });
    about->setMenuRole(QAction::AboutRole);
}

void ZVDocumentWindow::showAboutPanel()
{
    auto* panel = new QMessageBox(QMessageBox::NoIcon, text("AboutTitle"),
                                  text("AboutText").replace(QStringLiteral("%1"), QCoreApplication::applicationVersion()),
                                  QMessageBox::Ok, this);
    panel->setObjectName(QStringLiteral("AboutPanel"));
    panel->setAttribute(Qt::WA_DeleteOnClose);
    panel->setWindowModality(Qt::NonModal);
    panel->show();
}

void ZVDocumentWindow::resolveShortcutConflicts()
{
    QWidget* focus = QApplication::focusWidget();
    QSet<QKeySequence> taken;
    for (QWidget* widget = focus; widget && widget != this && isAncestorOf(widget); widget = widget->parentWidget())
        for (QAction* own : widget->actions())
            if (own->isEnabled() && !own->shortcut().isEmpty()
                && (own->shortcutContext() == Qt::WidgetShortcut || own->shortcutContext() == Qt::WidgetWithChildrenShortcut)
                && (own->shortcutContext() == Qt::WidgetWithChildrenShortcut || widget == focus))
                taken.insert(own->shortcut());
    for (auto it = ownShortcuts_.cbegin(); it != ownShortcuts_.cend(); ++it)
        it.key()->setShortcut(taken.contains(it.value()) ? QKeySequence() : it.value());
}

void ZVDocumentWindow::updateUndoTitles()
{
    QBUndoManager* manager = document_ ? document_->undoManager() : nullptr;
    const QString undoName = manager ? manager->undoActionName() : QString();
    const QString redoName = manager ? manager->redoActionName() : QString();
    const QString undoTitle = QBLocalizedString(QStringLiteral("MenuUndo"));
    const QString redoTitle = QBLocalizedString(QStringLiteral("MenuRedo"));
    actions_.value(QStringLiteral("undo:"))->setText(undoName.isEmpty() ? undoTitle : undoTitle + QLatin1Char(' ') + undoName);
    actions_.value(QStringLiteral("redo:"))->setText(redoName.isEmpty() ? redoTitle : redoTitle + QLatin1Char(' ') + redoName);
}

void ZVDocumentWindow::closeEvent(QCloseEvent* event)
{
    if (closingConfirmed_ || !document_) {
        event->accept();
        return;
    }
    // The document decides (saving in place, or asking); it closes this window itself.
    event->ignore();
    QBDocumentController* controller = documentController();
    if (controller->documents().contains(document_.data()))
        controller->closeDocument(document_, {});
    else
        document_->close();
}

void ZVDocumentWindow::closeWithoutAsking()
{
    closingConfirmed_ = true;
    close();
}
