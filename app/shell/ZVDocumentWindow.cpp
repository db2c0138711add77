#include "shell/ZVDocumentWindow.h"

#include "document/QBWorkspace.h"
#include "shell/ZVAppDelegate.h"
#include "shell/ZVCategoryChooser.h"
#include "shell/ZVDocument.h"
#include "shell/ZVImportExportCommands.h"
#include "library/screens/ZVLegacyDocumentFormats.h"
#include "shell/ZVLibraryController.h"

#include "document/QBDocumentController.h"
#include "platform/QBLocalizedString.h"
#include "platform/QBUndoManager.h"

#include <QAction>
#include <QCloseEvent>
#include <QFileDialog>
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

void openDocumentFromPanel(QWidget* parent)
{
    const QString path = QFileDialog::getOpenFileName(parent, QBLocalizedString(QStringLiteral("Open")), QB::documentsFolder(),
                                                      QStringLiteral("Zelvano (*.zdb *.zelva *.zelvadb)"));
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

ZVDocumentWindow::~ZVDocumentWindow() = default;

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
    if (!shortcut.isEmpty())
        action->setShortcut(shortcut);
    connect(action, &QAction::triggered, this, [perform = std::move(perform)] { perform(); });
    actions_.insert(command, action);
    return action;
}

void ZVDocumentWindow::buildMenus()
{
    ZVDocument* document = document_;
    const auto text = [](const char* key) { return QBLocalizedString(QString::fromLatin1(key)); };

    QMenu* file = menuBar()->addMenu(text("MenuFile"));
    addCommand(file, QStringLiteral("newDocument:"), text("MenuNew"), QKeySequence::New, [] {
        QBError error;
        if (!documentController()->openUntitledDocumentAndDisplay(true, &error) && ZVDocument::applicationDelegate())
            ZVDocument::applicationDelegate()->presentError(error);
    });
    addCommand(file, QStringLiteral("openDocument:"), text("MenuOpen"), QKeySequence::Open,
               [this] { openDocumentFromPanel(this); });
    file->addSeparator();
    addCommand(file, QStringLiteral("performClose:"), text("MenuClose"), QKeySequence::Close, [this] { close(); });
    QAction* save = addCommand(file, QStringLiteral("saveDocument:"), text("MenuSave"), QKeySequence::Save,
                               [document] { document->saveDocument(); });
    QAction* saveAs = addCommand(file, QStringLiteral("saveDocumentAs:"), text("MenuSaveAs"), QKeySequence::SaveAs,
                                 [document] {
                                     const QUrl url = document->chooseSaveURL();
                                     if (!url.isEmpty())
                                         document->saveDocumentAs(url);
                                 });
    document->addValidatedAction(save);
    document->addValidatedAction(saveAs);
    if (ZVLegacyDocumentFormats::hasWriter()) {
        QMenu* older = file->addMenu(text("ExportInOlderFormat"));
        const QStringList titles = {text("ExportV4Version3"), text("ExportV4"), text("ExportV5")};
        for (int tag = 1; tag <= 3; ++tag) {
            QAction* item = addCommand(older, QStringLiteral("exportInOlderFormat:%1").arg(tag), titles[tag - 1], {},
                                       [document, tag] { document->exportInOlderFormat(tag); });
            item->setObjectName(QStringLiteral("exportInOlderFormat:"));
            item->setData(tag);
            document->addValidatedAction(item);
        }
    }
    file->addSeparator();
    ZVImportExportCommands* commands = document->importExportCommands();
    document->addValidatedAction(addCommand(file, QStringLiteral("import:"), text("MenuImport"),
                                            QKeySequence(QStringLiteral("Ctrl+Shift+I")), [commands] { commands->importStatements(); }));
    document->addValidatedAction(addCommand(file, QStringLiteral("export:"), text("MenuExport"),
                                            QKeySequence(QStringLiteral("Ctrl+Shift+E")), [commands] { commands->exportTransactions(); }));
    document->addValidatedAction(addCommand(file, QStringLiteral("launchImportDataProviders:"),
                                            text("MenuLaunchImportDataProviders"), {},
                                            [commands] { commands->launchImportDataProviders(); }));
    file->addSeparator();
    document->addValidatedAction(addCommand(file, QStringLiteral("printDocument:"), text("MenuPrint"),
                                            QKeySequence::Print, [document] { document->printDocument(); }));

    QMenu* edit = menuBar()->addMenu(text("MenuEdit"));
    QAction* undo = addCommand(edit, QStringLiteral("undo:"), text("MenuUndo"), QKeySequence::Undo, [document] {
        if (document->undoManager() && document->undoManager()->canUndo())
            document->undoManager()->undo();
    });
    QAction* redo = addCommand(edit, QStringLiteral("redo:"), text("MenuRedo"), QKeySequence::Redo, [document] {
        if (document->undoManager() && document->undoManager()->canRedo())
            document->undoManager()->redo();
    });
    document->addValidatedAction(undo);
    document->addValidatedAction(redo);
    edit->addSeparator();
    document->addValidatedAction(addCommand(edit, QStringLiteral("selectSearchField:"), text("MenuFind"),
                                            QKeySequence::Find, [document] { document->selectSearchField(); }));

    QMenu* accounts = menuBar()->addMenu(text("MenuAccounts"));
    document->addValidatedAction(addCommand(accounts, QStringLiteral("addAccount:"), text("NewAccount"),
                                            QKeySequence(QStringLiteral("Ctrl+Shift+N")), [document] { document->addAccount(); }));
    document->addValidatedAction(addCommand(accounts, QStringLiteral("addAccountsGroup:"), text("NewAccountsGroup"), {},
                                            [document] { document->addAccountsGroup(); }));
    document->addValidatedAction(addCommand(accounts, QStringLiteral("addPerson:"), text("NewPerson"), {},
                                            [document] { document->addPerson(); }));
    QMenu* transactions = menuBar()->addMenu(text("MenuTransactions"));
    document->addValidatedAction(addCommand(transactions, QStringLiteral("addTransaction:"), text("NewTransaction"),
                                            QKeySequence(QStringLiteral("Ctrl+T")), [document] { document->addTransaction(); }));

    QMenu* reports = menuBar()->addMenu(text("MenuReports"));
    for (const char* command : {"addSplitsReport:", "addComparativeReport:", "addTaxesReport:", "addPieChart:",
                                "addBarChart:", "addReportsGroup:"}) {
        const QString name = QString::fromLatin1(command);
        const QString key = QStringLiteral("New") + name.mid(3).chopped(1);
        addCommand(reports, name, QBLocalizedString(key), {}, [document, name] { document->performListCommand(name); });
    }
    connect(transactions, &QMenu::aboutToShow, this, [this, transactions] {
        if (document_)
            document_->libraryController()->transactionsMenuNeedsUpdate(transactions);
    });
    for (QMenu* menu : {file, edit, accounts, transactions, reports})
        connect(menu, &QMenu::aboutToShow, this, [this] {
            if (document_)
                document_->updateValidatedActions();
            updateUndoTitles();
        });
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
