/*
 * Drives the invoicing screens through a real document window in one long Google Test case,
 * working on the widgets the way a user would and checking the model after each stage. The fixture
 * replaces what would reach outside the test: the HTML printer becomes a text document printer,
 * the mail command becomes a recording script, and the cache moves into a temporary directory.
 * Helpers type, choose and answer alerts, then run the event loop so that pending updates land
 * before the next check. The stages share their objects and one undo stack, so their order
 * matters: the last part undoes the earlier edits and relies on the sequence in which they were
 * made.
 */
#include "ZVModelTestSupport.h"
#include "ZVWindowWalkTest.h"

#include "accounts/ZVAccount.h"
#include "accounts/ZVCurrency.h"
#include "accounts/ZVTax.h"
#include "controls/QBAlert.h"
#include "controls/QBHTMLPrinter.h"
#include "controls/QBVCardReader.h"
#include "foundation/QBCurrencyFormatter.h"
#include "invoicing/QBZVClient.h"
#include "invoicing/ZVCompany.h"
#include "invoicing/ZVInvoice.h"
#include "invoicing/ZVInvoiceItem.h"
#include "invoicing/ZVInvoiceTemplate.h"
#include "invoicing/ZVLibraryInvoicing.h"
#include "invoicing/screens/ZVClientController.h"
#include "invoicing/screens/ZVClientsDataSource.h"
#include "invoicing/screens/ZVCompanyController.h"
#include "invoicing/screens/ZVInvoiceController.h"
#include "invoicing/screens/ZVInvoiceItemController.h"
#include "invoicing/screens/ZVInvoiceItemsDataSource.h"
#include "invoicing/screens/ZVInvoicesController.h"
#include "invoicing/screens/ZVInvoicesDataSource.h"
#include "invoicing/screens/ZVInvoicingListController.h"
#include "invoicing/screens/ZVInvoicingRowHeights.h"
#include "library/ZVDatabaseManager.h"
#include "library/ZVLibrary.h"
#include "platform/QBLocalizedString.h"
#include "platform/QBUndoManager.h"
#include "platform/QBUserDefaults.h"
#include "shell/ZVDocument.h"
#include "shell/ZVLibraryController.h"
#include "shell/ZVListCommands.h"
#include "transactions/ZVAbstractTransactionSplit.h"
#include "transactions/ZVTransaction.h"
#include "transaction-list/ZVTransactionsPreviewController.h"
#include "window/QBMainViewController.h"
#include "window/QBMainViewControllerButton.h"
#include "window/QBOutlineView.h"
#include "window/QBSectionsController.h"
#include "window/QBStandardTableCellView.h"
#include "window/QBTableColumn.h"
#include "window/QBTreeNode.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QHeaderView>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPdfWriter>
#include <QPlainTextEdit>
#include <QPrinter>
#include <QProcess>
#include <QProgressDialog>
#include <QPushButton>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QTextDocument>
#include <QTimer>

#include <gtest/gtest.h>

#include <algorithm>

namespace {

// The web view's printer is tested with its own suite: here the HTML goes
// through a text document, whose PDF carries the text too.
class TextDocumentPrinter : public QBHTMLPrinter {
public:
    // Prints synchronously but hands the completion to a zero timer, so the caller has returned to
    // the event loop before it is called. A caller that relied on an immediate completion would be
    // caught here. The scale argument has no effect on the text document.
    void print(const QString& html, qreal, QPrinter* printer, Completion completion) override
    {
        QTextDocument text;
        text.setHtml(html);
        text.print(printer);
        QTimer::singleShot(0, [completion] { completion({}); });
    }
    void exportPDF(const QString& html, qreal, const QPageLayout& layout, const QString& path,
                   Completion completion) override
    {
        {
            // The inner scope destroys the writer first, which closes the PDF before the export is
            // counted and its completion queued.
            QTextDocument text;
            text.setHtml(html);
            QPdfWriter writer(path);
            writer.setPageLayout(layout);
            text.print(&writer);
        }
        // Printing to a PDF file and mailing can both come through here, so the test reads the
        // count right after the print stage, while it should still be 1.
        ++exports;
        QTimer::singleShot(0, [completion] { completion({}); });
    }
    int exports = 0;
};

// Gives the text of a PDF, the "-" argument sending it to standard output instead of a file. A
// tool that cannot start or takes longer than 30 seconds gives an empty string, which would fail a
// contains check, so callers first find out whether pdftotext is installed.
QString pdfText(const QString& path)
{
    QProcess process;
    process.start(QStringLiteral("pdftotext"), {path, QStringLiteral("-")});
    if (!process.waitForFinished(30000))
        return {};
    return QString::fromUtf8(process.readAllStandardOutput());
}

// From the Pro section through the invoicing screens of the household
// document: a company and a client edited, an invoice made from the company
// menu with a taxed and an untaxed line, printed to a PDF file, mailed and
// booked into an account, saved and read back, then undone.
class ZVInvoicesWalkTest : public ZVWindowWalkTest {
protected:
    // The environment, the printer and the Pro default are put in place before the base SetUp and
    // the window, so whatever those create already finds them.
    void SetUp() override
    {
        ASSERT_TRUE(home.isValid());
        // The mail program is a script that records its arguments, one a line.
        const QString bin = home.filePath(QStringLiteral("bin"));
        ASSERT_TRUE(QDir().mkpath(bin));
        record = home.filePath(QStringLiteral("xdg-email.txt"));
        QFile script(bin + QStringLiteral("/xdg-email"));
        ASSERT_TRUE(script.open(QIODevice::WriteOnly));
        // The arguments go to a .tmp file that is then renamed, so the record appears complete or
        // not at all, and the test can wait for its mere existence. arg() fills in the three %1
        // marks and leaves the shell's %s alone.
        script.write(QStringLiteral("#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > '%1.tmp'\nmv '%1.tmp' '%1'\n")
                         .arg(record)
                         .toUtf8());
        // Closing flushes the script and gives up the write handle; Linux refuses to execute a
        // file that is still open for writing.
        script.close();
        script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        savedPath = qgetenv("PATH");
        savedCache = qgetenv("XDG_CACHE_HOME");
        // The script's directory comes first, so it is found ahead of an installed xdg-email,
        // while the rest of the path still serves mv and pdftotext.
        qputenv("PATH", (bin + QLatin1Char(':')).toUtf8() + savedPath);
        // Qt takes its cache location from this variable on Linux, so cached files land in the
        // temporary directory and go away with it.
        qputenv("XDG_CACHE_HOME", home.filePath(QStringLiteral("cache")).toUtf8());
        previousPrinter = QBDocument::htmlPrinter();
        // The document class holds a pointer to a member of this fixture, so TearDown has to put
        // the previous printer back before the fixture is destroyed.
        QBDocument::setHTMLPrinter(&printer);
        QBUserDefaults::standardUserDefaults()->setBool(true, ZVLibraryController::ZVEnableProFeatures);
        ZVWindowWalkTest::SetUp();
        openWindow({1300, 850});
    }
    // The base is torn down first, while the replaced printer and environment are still in force;
    // the process-wide settings are restored after that.
    void TearDown() override
    {
        ZVWindowWalkTest::TearDown();
        for (const QString& key : {ZVLibraryController::ZVEnableProFeatures, QStringLiteral("ZVShowPlannedTransactions")})
            QBUserDefaults::standardUserDefaults()->setObject(QVariant(), key);
        QBDocument::setHTMLPrinter(previousPrinter);
        qputenv("PATH", savedPath);
        // qgetenv gives a null array for a variable that was not set and an empty one for a
        // variable set to nothing. Telling them apart matters, because writing back an empty value
        // would leave the variable defined.
        if (savedCache.isNull())
            qunsetenv("XDG_CACHE_HOME");
        else
            qputenv("XDG_CACHE_HOME", savedCache);
    }
    // Handles the events pending now and returns. It does not wait for timers that fall due later,
    // which is why checks on delayed work use qWaitFor instead.
    static void endEvent() { QCoreApplication::processEvents(); }
    // Both accessors go through the document on each call, so the fixture keeps no pointer of its
    // own to the library or the undo manager.
    ZVLibrary* library() const { return document->zvDatabaseManager()->library(); }
    QBUndoManager* undoManager() const { return document->zvDatabaseManager()->undoManager(); }
    // Checks the name of the next step before undoing it, so a step too many or too few shows up
    // where the sequence first differs. A mismatch leaves the helper without undoing, but the test
    // itself goes on.
    void undoStep(const QString& key)
    {
        ASSERT_EQ(undoManager()->undoActionName(), QBLocalizedString(key));
        undoManager()->undo();
        endEvent();
    }
    // Brings the row's screen forward and answers its controller.
    QObject* showRow(const QString& name)
    {
        ZVLibraryController* sidebar = document->libraryController();
        QBTreeNodesDataSource* row = sidebar->dataSourceNamed(name);
        // EXPECT is used with an explicit return because the ASSERT macros need a function
        // returning void. A missing row gives null, which the callers' qobject_cast passes on to
        // their own ASSERT.
        EXPECT_TRUE(row) << name.toStdString();
        if (!row)
            return nullptr;
        row->selectAllNodes();
        // The selection is given a turn of the event loop to take effect before the row's screen
        // is asked for its controller.
        endEvent();
        const ZVLibraryController::Screen* screen = sidebar->screenNamed(name);
        return screen && screen->target ? screen->target() : nullptr;
    }
    static void type(QWidget* field, const QString& text)
    {
        // A null field or one of another class fails here, so a wrong field name in a caller ends
        // as a test failure and not a crash.
        auto* edit = qobject_cast<QLineEdit*>(field);
        ASSERT_TRUE(edit);
        edit->setText(text);
        // setText replaces the whole text but does not emit editingFinished, which Qt sends when a
        // user presses Return or leaves the field, so it is emitted by hand.
        emit edit->editingFinished();
        endEvent();
    }
    static void choose(QWidget* field, const QString& title)
    {
        auto* box = qobject_cast<QComboBox*>(field);
        ASSERT_TRUE(box);
        // findText wants the exact title and gives -1 when there is none; the titles gathered
        // below then show in the failure message what the box did offer.
        const int index = box->findText(title);
        QStringList shown;
        for (int i = 0; i < box->count(); ++i)
            shown << box->itemText(i);
        ASSERT_GE(index, 0) << title.toStdString() << " among " << shown.join(u'|').toStdString();
        box->setCurrentIndex(index);
        // Qt emits activated for a user's choice and not for setCurrentIndex, so a handler
        // connected to it would otherwise miss the change.
        emit box->activated(index);
        endEvent();
    }
    // The open alert of that name, answered with its first (default) button.
    static void answer(const QString& name, const QString& pick = {})
    {
        // The search covers all widgets, so an alert embedded in a window is found as well as a
        // separate one. The visibility test passes over a closed alert of the same name that still
        // exists, which matters for the template chooser, answered once for printing and again for
        // mailing.
        QBAlert* alert = nullptr;
        for (QWidget* top : QApplication::allWidgets())
            if (auto* candidate = qobject_cast<QBAlert*>(top); candidate && candidate->objectName() == name &&
                                                                candidate->isVisible())
                alert = candidate;
        ASSERT_TRUE(alert) << name.toStdString();
        // Without a pick the alert's preset choice stands; with one, the accessory view has to be
        // a combo box that offers that title.
        if (!pick.isEmpty())
            choose(alert->accessoryView(), pick);
        QTest::mouseClick(alert->buttons().first(), Qt::LeftButton);
        endEvent();
    }

    // Holds the mail script, its record, the cache and the PDFs, and removes them when the fixture
    // is destroyed.
    QTemporaryDir home;
    QString record;
    QByteArray savedPath;
    QByteArray savedCache;
    TextDocumentPrinter printer;
    QBHTMLPrinter* previousPrinter = nullptr;
};

// The stages build on one another: the client made first is the one invoiced, mailed and read
// back. An undoable edit inserted between the item edits, the template and the booking also needs
// its counterpart in the undo part, which goes through those steps one at a time.
TEST_F(ZVInvoicesWalkTest, ACompanyClientAndInvoicePrintMailBookSaveAndUndo)
{
    ZVLibraryInvoicing& invoicing = ZVLibraryInvoicing::of(library());
    ASSERT_TRUE(document->libraryController()->sectionNamed(ZVLibraryController::ProSection));

    // The company renamed in its editor.
    auto* companies = qobject_cast<ZVInvoicingListController*>(showRow(QStringLiteral("Companies")));
    ASSERT_TRUE(companies);
    ZVCompany* company = invoicing.companies().first();
    // Selecting the company is what fills the editor, so the events have to run before its name
    // field is typed into.
    companies->dataSource()->setSelectedObjects({company});
    endEvent();
    type(companies->editor()->field(QStringLiteral("name")), QStringLiteral("Morgan & Daughters"));
    EXPECT_EQ(company->name(), QStringLiteral("Morgan & Daughters"));
    // Read before an invoice exists. The new invoice must take this number, and once it is undone
    // the company must offer the same number again.
    const QString expectedNumber = company->nextInvoiceNumber();

    // A client with a mail, added from the list's bar.
    auto* clientsScreen = qobject_cast<ZVInvoicingListController*>(showRow(QStringLiteral("Clients")));
    ASSERT_TRUE(clientsScreen);
    const ZVLibraryController::Screen* clientsRow = document->libraryController()->screenNamed(QStringLiteral("Clients"));
    ASSERT_TRUE(clientsRow && clientsRow->commands);
    clientsRow->commands()->perform(ZVListCommands::Add);
    endEvent();
    // Adding leaves the new client selected alone, so the editor's single object is the one just
    // made.
    ASSERT_EQ(clientsScreen->editor()->objects().size(), 1);
    auto* client = dynamic_cast<QBZVClient*>(clientsScreen->editor()->objects().first());
    ASSERT_TRUE(client);
    // The new row's name is in edit in the list, as after any add.
    auto* inPlace = qobject_cast<QLineEdit*>(QApplication::focusWidget());
    ASSERT_TRUE(inPlace);
    // Selecting the whole text makes the typed name replace the one the new row started with. Real
    // key events go to the focused editor here, so the Return that commits the edit is tested too.
    inPlace->selectAll();
    QTest::keyClicks(inPlace, QStringLiteral("Zoe Walker"));
    QTest::keyClick(inPlace, Qt::Key_Return);
    endEvent();
    EXPECT_EQ(client->name(), QStringLiteral("Zoe Walker"));
    type(clientsScreen->editor()->field(QStringLiteral("mail")), QStringLiteral("zoe+bills@walker.example"));
    EXPECT_EQ(client->mail(), QStringLiteral("zoe+bills@walker.example"));
    // Typed right after the mail (its refresh still pending, which must not wipe the typing), a
    // five-line address gives its row five lines; the row is measured again on its own.
    QBTreeNodesDataSource* clientsList = clientsScreen->dataSource();
    auto* clientsData = dynamic_cast<ZVClientsDataSource*>(clientsList);
    ASSERT_TRUE(clientsData);
    // Applies the list's pending updates before measuring, so the height belongs to the current
    // rows and not to those from before the last edit.
    const auto clientRowHeight = [&] {
        clientsList->observer()->makeUpdates();
        for (QBTreeNode* row : clientsList->rows())
            if (row->representedObject() == client)
                return clientsList->heightOfRowByItem(row);
        return -1.0;
    };
    const double withoutAddress = clientRowHeight();
    auto* addressField = qobject_cast<QPlainTextEdit*>(clientsScreen->editor()->field(QStringLiteral("address")));
    ASSERT_TRUE(addressField);
    // Taken before the address is set, so a higher count later shows that the rows were measured
    // again because of this edit.
    const int notedBefore = clientsData->rowHeights()->notedCount();
    addressField->setPlainText(QStringLiteral("Flat 2\n1 Main Street\nNorth Side\n75001 Paris\nFrance"));
    // Five lines hold four line breaks. The address reaches the client with a delay, so the test
    // polls for it, for up to five seconds.
    ASSERT_TRUE(QTest::qWaitFor([&] { return client->address().count(QLatin1Char('\n')) == 4; }, 5000))
        << client->address().toStdString();
    ASSERT_TRUE(QTest::qWaitFor([&] { return clientsData->rowHeights()->notedCount() > notedBefore; }, 5000));
    // The factor leaves room for margins: a row 20 high without the address must come out above 50
    // with its five lines.
    EXPECT_GT(clientRowHeight(), withoutAddress * 2.5);

    // With no contacts folder set, the actions menu's contact-card item asks for a vCard
    // file through the file dialog and adds the picked card as one step.
    QBUserDefaults* defaults = QBUserDefaults::standardUserDefaults();
    // The user's default is kept here and put back at the end of this stage, since a set folder
    // would keep the file dialog from being asked for.
    const QVariant savedFolder = defaults->objectForKey(QBVCardContactsSource::FolderKey);
    defaults->setObject(QVariant(), QBVCardContactsSource::FolderKey);
    const QString cards = folder.filePath(QStringLiteral("people.vcf"));
    {
        QFile file(cards);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        // The name is written as UTF-8 bytes. Its final a is spelled \x61 because a plain a after
        // \xa9 would be read as one more hexadecimal digit of that escape.
        file.write("BEGIN:VCARD\r\nVERSION:3.0\r\nN:Roux;L\xc3\xa9\x61;;;\r\nFN:L\xc3\xa9\x61 Roux\r\n"
                   "EMAIL:lea@roux.example\r\nEND:VCARD\r\n");
    }
    QAction* fromContacts = nullptr;
    // The menu is not popped up, so aboutToShow is emitted by hand to let it bring its items up to
    // date before they are searched.
    emit clientsRow->commands()->actionsMenu()->aboutToShow();
    for (QAction* action : clientsRow->commands()->actionsMenu()->actions())
        if (action->text() == QBLocalizedString(QStringLiteral("NewClientFromAddressBook")))
            fromContacts = action;
    // Triggering a disabled action does nothing, so the enabled state is checked first to fail
    // here and not at the missing button later.
    ASSERT_TRUE(fromContacts && fromContacts->isEnabled());
    fromContacts->trigger();
    endEvent();
    QPushButton* chooseFile = nullptr;
    for (QWidget* top : QApplication::topLevelWidgets())
        if (auto* found = top->isVisible() ? top->findChild<QPushButton*>(QStringLiteral("chooseFolder:")) : nullptr)
            chooseFile = found;
    ASSERT_TRUE(chooseFile);
    EXPECT_EQ(chooseFile->text(), QBLocalizedString(QStringLiteral("ChooseContactsFile")));
    // The click below stays inside the modal dialog's own event loop until the dialog closes, so
    // nothing after it could answer the dialog. A timer polls every 10 ms from within that loop,
    // and the flag keeps a later tick from accepting a second time.
    bool answered = false;
    QTimer dialogWatch;
    dialogWatch.setInterval(10);
    QObject::connect(&dialogWatch, &QTimer::timeout, [&] {
        auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        if (!dialog || answered)
            return;
        answered = true;
        dialog->selectFile(cards);
        // QFileDialog declares accept as protected while QDialog has it public, so the call goes
        // through the base class and still reaches the override.
        static_cast<QDialog*>(dialog)->accept(); // the file dialog's own accept reads the chosen file
    });
    dialogWatch.start();
    QTest::mouseClick(chooseFile, Qt::LeftButton);
    dialogWatch.stop();
    EXPECT_TRUE(answered) << "no file dialog";
    auto* pickerList = chooseFile->parentWidget()->findChild<QListWidget*>();
    ASSERT_TRUE(pickerList);
    // The file holds a single card, so the picker must list one entry, and Return in its search
    // field adds that one.
    ASSERT_EQ(pickerList->count(), 1);
    auto* pickerSearch = chooseFile->parentWidget()->findChild<QLineEdit*>();
    ASSERT_TRUE(pickerSearch);
    const qsizetype clientsBefore = invoicing.clients().size();
    QTest::keyClick(pickerSearch, Qt::Key_Return);
    endEvent();
    ASSERT_EQ(invoicing.clients().size(), clientsBefore + 1);
    // Kept in a local list so that the search's begin, its end and the iterator found all belong
    // to the same container.
    const QList<ZVAbstractClient*> clientsAfter = invoicing.clients();
    const auto carded = std::find_if(clientsAfter.cbegin(), clientsAfter.cend(),
                                     [](const ZVAbstractClient* each) { return each->name() == QStringLiteral("Léa Roux"); });
    ASSERT_NE(carded, clientsAfter.cend());
    EXPECT_EQ(dynamic_cast<QBZVClient*>(*carded)->mail(), QStringLiteral("lea@roux.example"));
    EXPECT_EQ(document->zvDatabaseManager()->undoManager()->undoActionName(), QBLocalizedString(QStringLiteral("NewClient")));
    EXPECT_TRUE(defaults->stringForKey(QBVCardContactsSource::FolderKey).isEmpty()) << "the chosen file is no folder";
    defaults->setObject(savedFolder, QBVCardContactsSource::FolderKey);

    // New Invoice from the company menu of the add button.
    auto* screen = qobject_cast<ZVInvoicesController*>(showRow(QStringLiteral("Invoices")));
    ASSERT_TRUE(screen);
    ZVInvoicesDataSource* invoices = screen->invoicesDataSource();
    // Number and title have no cell of their own: the list draws them in the cells' size.
    QBOutlineView* invoicesList = screen->treeView();
    ASSERT_TRUE(invoicesList);
    // The column loop needs a first row to look at, so the document has to come with at least one
    // invoice.
    ASSERT_GT(invoicesList->model()->rowCount(), 0);
    const QModelIndex firstRow = invoicesList->model()->index(0, 0);
    for (int column = 0; column < invoicesList->model()->columnCount(); ++column) {
        const QString identifier = screen->tableColumns().at(column)->identifier();
        QBTableCellView* cell = invoicesList->cellViewForIndex(firstRow.siblingAtColumn(column));
        // A column without a cell view is drawn in the list's own font, so that is the font
        // compared for it.
        const QFont font = cell ? cell->textField()->font() : invoicesList->font();
        EXPECT_EQ(font.pointSizeF(), QBStandardTableCellView::fontSize()) << identifier.toStdString();
    }
    EXPECT_FALSE(invoicesList->rootIsDecorated()) << "invoices never nest";
    QBOutlineView* linesList = invoices->itemsController()->treeView();
    ASSERT_TRUE(linesList);
    EXPECT_EQ(linesList->font().pointSizeF(), QBStandardTableCellView::fontSize());
    EXPECT_FALSE(linesList->rootIsDecorated()) << "lines never nest";
    QMenu* menu = screen->addButton()->menu();
    ASSERT_TRUE(menu);
    emit menu->aboutToShow();
    // The menu offers one action per company. The first is triggered, and the invoice is then
    // expected to belong to the first company, the one renamed above.
    ASSERT_EQ(menu->actions().size(), invoicing.companies().size());
    menu->actions().first()->trigger();
    endEvent();
    ASSERT_EQ(invoices->selectedInvoices().size(), 1);
    ZVInvoice* invoice = invoices->selectedInvoices().first();
    EXPECT_EQ(invoice->company(), company);
    EXPECT_EQ(invoice->number(), expectedNumber);
    ZVInvoiceController* editor = invoices->invoiceController();
    choose(editor->field(QStringLiteral("client")), QStringLiteral("Zoe Walker"));
    EXPECT_EQ(invoice->client(), client);

    // Two lines, the first taxed at 20 %.
    auto* tax = static_cast<ZVTax*>(QBDatabaseObject::create(ZVTax::staticClass(), document->zvDatabaseManager()));
    // The tax is made directly in the model, without a screen, and has to be in the library before
    // the item editor is asked to choose it by name.
    tax->setName(QStringLiteral("VAT"));
    tax->setRate(QBDecimal::fromString(u"0.2"));
    library()->addTaxes({tax});
    ZVInvoiceItemsDataSource* items = invoices->itemsDataSource();
    ZVInvoiceItemController* itemEditor = items->itemController();
    screen->addInvoiceItem();
    endEvent();
    ASSERT_EQ(invoice->items().size(), 1);
    type(itemEditor->field(QStringLiteral("title")), QStringLiteral("Portrait session"));
    type(itemEditor->field(QStringLiteral("amount")), QStringLiteral("250"));
    type(itemEditor->field(QStringLiteral("quantity")), QStringLiteral("2"));
    // Chosen while the first line is the one being edited; the second line is added afterwards and
    // gets no tax.
    choose(itemEditor->taxesButton(), QStringLiteral("VAT"));
    screen->addInvoiceItem();
    endEvent();
    ASSERT_EQ(invoice->items().size(), 2);
    type(itemEditor->field(QStringLiteral("title")), QStringLiteral("Travel"));
    type(itemEditor->field(QStringLiteral("amount")), QStringLiteral("40"));
    type(itemEditor->field(QStringLiteral("quantity")), QStringLiteral("1"));
    ZVInvoiceItem* taxed = invoice->items()[0];
    EXPECT_EQ(taxed->title(), QStringLiteral("Portrait session"));
    EXPECT_EQ(taxed->taxesName(), QStringLiteral("VAT"));
    EXPECT_EQ(taxed->taxesRate(), QBDecimal::fromString(u"0.2"));
    // 250 × 2 plus 40 × 1 makes 540 without taxes. The 20 % applies to the first line alone, 500 ×
    // 0.2 = 100, which gives 640.
    EXPECT_EQ(invoice->amountWithoutTaxes(), QBDecimal::fromString(u"540"));
    EXPECT_EQ(invoice->amount(), QBDecimal::fromString(u"640"));
    EXPECT_TRUE(invoices->infoLabel()->text().contains(
        QBCurrencyFormatter::formatValue(QBDecimal::fromString(u"540"), invoice->currency())));

    // The right pane follows the list worked in: a line's editor, then the invoice's again.
    QBMainViewController* panes = document->mainViewControllerObject();
    ASSERT_TRUE(panes);
    EXPECT_EQ(panes->rightView(), screen->itemControllerButton()->view());
    // Clearing the selection first makes the next call a real change, since this invoice was
    // already the selected one.
    invoices->setSelectedObjects({});
    invoices->setSelectedObjects({invoice});
    endEvent();
    EXPECT_EQ(panes->rightView(), screen->invoiceControllerButton()->view());

    // A three-line title makes its row taller while the title column shows.
    auto* itemsSections = dynamic_cast<QBSectionsController*>(items->controller());
    ASSERT_TRUE(itemsSections);
    // Applies updates still pending and then measures the item's row. This list may have no
    // observer at the time, hence the check.
    const auto rowHeight = [&](ZVInvoiceItem* item) {
        if (items->observer())
            items->observer()->makeUpdates();
        for (QBTreeNode* row : items->rows())
            if (row->representedObject() == item)
                return items->heightOfRowByItem(row);
        return -1.0;
    };
    ZVInvoiceItem* travel = invoice->items()[1];
    const double oneLine = rowHeight(travel);
    items->setSelectedObjects({travel});
    endEvent();
    EXPECT_EQ(panes->rightView(), screen->itemControllerButton()->view());
    auto* detailsField = qobject_cast<QPlainTextEdit*>(itemEditor->field(QStringLiteral("details")));
    ASSERT_TRUE(detailsField);
    detailsField->setPlainText(QStringLiteral("Train\nTaxi\nParking"));
    // Three lines hold two line breaks; the text arrives in the item with a delay, as the client's
    // address did.
    ASSERT_TRUE(QTest::qWaitFor([&] { return travel->details().count(QLatin1Char('\n')) == 2; }, 5000));
    const double threeLines = rowHeight(travel);
    EXPECT_GT(threeLines, oneLine * 1.5);
    ASSERT_TRUE(QTest::qWaitFor([&] { return items->rowHeights()->notedCount() > 0; }, 5000));
    std::shared_ptr<QBTableColumn> details;
    for (const std::shared_ptr<QBTableColumn>& column : itemsSections->tableColumns())
        if (column->identifier() == QStringLiteral("details"))
            details = column;
    ASSERT_TRUE(details);
    // With its column hidden, the three-line text must no longer count, and the row goes back to
    // exactly the height it had with one line.
    details->setHidden(true);
    EXPECT_EQ(rowHeight(travel), oneLine);
    details->setHidden(false);
    // Narrowing the title column wraps a two-word title and measures the rows again.
    const qsizetype titleIndex = itemsSections->tableColumns().indexOf(
        *std::find_if(itemsSections->tableColumns().cbegin(), itemsSections->tableColumns().cend(),
                      [](const std::shared_ptr<QBTableColumn>& column) { return column->identifier() == u"title"; }));
    // Count and height are both taken before the resize, so the wait and the comparison that
    // follow measure the effect of the narrower column alone.
    const int notedBeforeResize = items->rowHeights()->notedCount();
    const double wide = rowHeight(taxed);
    // At 30 pixels "Portrait session" no longer fits on one line. The column's position in the
    // list serves as the header's section number.
    itemsSections->treeView()->header()->resizeSection(int(titleIndex), 30);
    ASSERT_TRUE(QTest::qWaitFor([&] { return items->rowHeights()->notedCount() > notedBeforeResize; }, 5000));
    EXPECT_GT(rowHeight(taxed), wide);
    invoices->setSelectedObjects({invoice});
    endEvent();

    // A template from the default resource, added in the templates list.
    QBTreeNodesDataSource* templates = invoices->templatesController()->dataSource();
    templates->add();
    endEvent();
    // A new template goes to the end of the list, so the last one is the one just added.
    auto* added = dynamic_cast<ZVInvoiceTemplate*>(invoicing.invoiceTemplates().last());
    ASSERT_TRUE(added);
    // The source directory macro is a string literal that the compiler joins to the path, so the
    // expected text is read from the source tree itself.
    QFile resource(QStringLiteral(ZV_SOURCE_DIR "/resources/app/DefaultInvoiceTemplate.html"));
    ASSERT_TRUE(resource.open(QIODevice::ReadOnly));
    EXPECT_EQ(added->content(), QString::fromUtf8(resource.readAll()));
    invoices->setSelectedObjects({invoice});
    endEvent();

    const QString total = QBCurrencyFormatter::formatValue(invoice->amount(), invoice->currency());
    // The checks on PDF text are left out where the tool is not installed; the checks that the
    // files exist still run.
    const bool hasPdfToText = !QStandardPaths::findExecutable(QStringLiteral("pdftotext")).isEmpty();
    // Print to the dialog's PDF file: written through the PDF export.
    const QString printed = home.filePath(QStringLiteral("printed.pdf"));
    {
        // This printer is gone before the template chooser is answered, so print has to take the
        // file name and the layout from it while the call lasts.
        QPrinter dialogPrinter;
        dialogPrinter.setOutputFormat(QPrinter::PdfFormat);
        dialogPrinter.setOutputFileName(printed);
        ASSERT_TRUE(screen->print(&dialogPrinter));
    }
    answer(QStringLiteral("ZVInvoiceTemplateChooser"), added->name());
    ASSERT_TRUE(QTest::qWaitFor([&] { return QFile::exists(printed); }, 10000));
    // The export writes its file within one call on this thread, so the file is complete as soon
    // as the wait can see it. The count shows that the PDF went through exportPDF and not through
    // print.
    EXPECT_EQ(printer.exports, 1);
    if (hasPdfToText) {
        const QString text = pdfText(printed);
        EXPECT_TRUE(text.contains(invoice->number())) << text.toStdString();
        EXPECT_TRUE(text.contains(QStringLiteral("Zoe Walker"))) << text.toStdString();
        EXPECT_TRUE(text.contains(total)) << total.toStdString() << "\n" << text.toStdString();
    }

    // Mail: one message with the subject, the client's address and the PDF.
    screen->mail();
    answer(QStringLiteral("ZVInvoiceTemplateChooser"), added->name());
    // The script's closing rename creates this file, so its existence means that all the arguments
    // are in it.
    ASSERT_TRUE(QTest::qWaitFor([&] { return QFile::exists(record); }, 10000));
    // The PDFs' progress goes with the last one written.
    const auto progressShown = [] {
        // Hidden widgets are searched as well, so the wait ends when the progress dialog has been
        // destroyed, not merely closed.
        for (QWidget* widget : QApplication::allWidgets())
            if (qobject_cast<QProgressDialog*>(widget) && widget->objectName() == QStringLiteral("ZVInvoicePDFProgress"))
                return true;
        return false;
    };
    ASSERT_TRUE(QTest::qWaitFor([&] { return !progressShown(); }, 5000));
    QFile recorded(record);
    ASSERT_TRUE(recorded.open(QIODevice::ReadOnly));
    // One argument a line. Skipping empty parts drops the piece after the final line break, so
    // last() is the address itself.
    const QStringList arguments = QString::fromUtf8(recorded.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    const qsizetype subject = arguments.indexOf(QStringLiteral("--subject"));
    ASSERT_GE(subject, 0);
    // value() gives an empty string past the end of the list, so an option without its argument
    // fails the comparison and does not stop the program.
    EXPECT_EQ(arguments.value(subject + 1), invoice->title());
    // The plus sign must arrive as %2B, because some programs read a bare plus in an address as a
    // space.
    EXPECT_EQ(arguments.last(), QStringLiteral("mailto:zoe%2Bbills@walker.example"));
    const qsizetype attach = arguments.indexOf(QStringLiteral("--attach"));
    ASSERT_GE(attach, 0);
    const QString attachment = arguments.value(attach + 1);
    EXPECT_TRUE(QFile::exists(attachment)) << attachment.toStdString();
    // The inner call finds the folder that holds the attachment and the outer one reads that
    // folder's permissions: neither group nor others may read it.
    EXPECT_EQ(QFileInfo(QFileInfo(attachment).path()).permissions() & (QFile::ReadGroup | QFile::ReadOther), 0);
    if (hasPdfToText)
        EXPECT_TRUE(pdfText(attachment).contains(invoice->number()));

    // Create Payment: the account's list shows exactly that transaction.
    ZVAccount* account = nullptr;
    // Stops at the first node that is an account proper, passing over other kinds. The pointer is
    // assigned on each turn, so it ends as null when no node fits.
    for (ZVAbstractAccount* node : library()->flatAccounts(false))
        if ((account = dynamic_cast<ZVAccount*>(node)))
            break;
    ASSERT_TRUE(account);
    screen->createTransaction();
    answer(QStringLiteral("ZVInvoiceAccountChooser"), account->name());
    // One transaction, a split per tax of the lines.
    QSet<ZVAbstractTransaction*> booked;
    // The set folds splits of the same transaction together: the taxed line and the untaxed one
    // give two splits but a single entry.
    for (ZVAbstractTransactionSplit* split : invoice->splits())
        booked.insert(split->transaction());
    ASSERT_EQ(booked.size(), 1);
    EXPECT_EQ(invoice->splits().size(), 2);
    auto* transaction = dynamic_cast<ZVTransaction*>(*booked.cbegin());
    ASSERT_TRUE(transaction);
    endEvent();
    // The preview lists the payment, as wide as the invoices list.
    {
        // The caller owns the preview it is given, so the pointer deletes it at the end of this
        // block.
        std::unique_ptr<QWidget> preview(invoices->previewViewControllerForObjects({invoice}));
        ASSERT_TRUE(preview);
        auto* payments = preview->findChild<ZVTransactionsPreviewController*>();
        ASSERT_TRUE(payments);
        EXPECT_EQ(payments->transactions(), QSet<ZVTransaction*>{transaction});
        EXPECT_EQ(preview->width(), screen->treeView()->width());
    }
    QBTreeNodesDataSource* shown = document->libraryController()->transactionsMasterDataSource();
    ASSERT_TRUE(shown);
    if (shown->observer())
        shown->observer()->makeUpdates();
    endEvent();
    QList<QBRuntimeObject*> listed;
    // Rows that stand for something other than a transaction are passed over. Comparing the whole
    // list then proves that no other transaction is shown beside the payment.
    for (QBTreeNode* row : shown->rows())
        if (dynamic_cast<ZVTransaction*>(row->representedObject()))
            listed << row->representedObject();
    EXPECT_EQ(listed, QList<QBRuntimeObject*>{static_cast<QBRuntimeObject*>(transaction)});

    // The list printed: the client by name, the amounts in the invoice's currency.
    showRow(QStringLiteral("Invoices"));
    // With nothing selected, print puts out the list itself, without asking for a template and
    // before it returns. The writer's scope then closes the file so that its text can be read.
    invoices->setSelectedObjects({});
    endEvent();
    const QString listPath = home.filePath(QStringLiteral("list.pdf"));
    {
        QPdfWriter writer(listPath);
        ASSERT_TRUE(screen->print(&writer));
    }
    if (hasPdfToText) {
        const QString text = pdfText(listPath);
        EXPECT_TRUE(text.contains(QStringLiteral("Zoe Walker"))) << text.toStdString();
        EXPECT_TRUE(text.contains(total)) << total.toStdString() << "\n" << text.toStdString();
    }

    // Saved, then read back.
    document->saveDocument();
    // Saving may still be under way when saveDocument returns, so the file is opened again only
    // after this wait.
    document->waitForSaving();
    endEvent();
    {
        // Declared before the database that refers to it, so it is destroyed after it.
        ZVTestDocument reader;
        QBError error;
        std::unique_ptr<ZVDatabaseManager> reopened
            = QBDatabaseManager::open<ZVDatabaseManager>(QUrl::fromLocalFile(path), &reader, true, false, &error);
        ASSERT_TRUE(reopened) << error.message().toStdString();
        // The reopened database has objects of its own, so the invoice is looked up by its ID and
        // compared by value, not by pointer.
        auto* stored = reopened->objectWithID<ZVInvoice>(invoice->ID());
        ASSERT_TRUE(stored);
        EXPECT_EQ(stored->number(), invoice->number());
        ASSERT_TRUE(stored->client());
        EXPECT_EQ(stored->client()->mail(), QStringLiteral("zoe+bills@walker.example"));
        ASSERT_EQ(stored->items().size(), 2);
        EXPECT_EQ(stored->items()[0]->taxesName(), QStringLiteral("VAT"));
        EXPECT_EQ(stored->amount(), QBDecimal::fromString(u"640"));
        EXPECT_EQ(stored->splits().size(), 2);
        auto* storedCompany = reopened->objectWithID<ZVCompany>(company->ID());
        ASSERT_TRUE(storedCompany);
        EXPECT_EQ(storedCompany->name(), QStringLiteral("Morgan & Daughters"));
    }

    // Undone, last step first: the booking is one step for its invoices.
    undoStep(QStringLiteral("CreateInvoicePaymentAction"));
    // One undo takes back the transaction's link to the invoice along with both splits.
    EXPECT_TRUE(invoice->splits().isEmpty());
    undoManager()->undo(); // the template added
    endEvent();
    EXPECT_FALSE(invoicing.invoiceTemplates().contains(added));
    // The second line's details, then its three edits, each a step of the item editor.
    for (int i = 0; i < 4; ++i)
        undoStep(QStringLiteral("EditInvoiceItemsAction"));
    // The four steps took back the details, the quantity 1, the amount 40 and the title "Travel",
    // in that order. Hiding and resizing columns left no steps among them, or the name checks
    // would have failed. The line itself remains, as it was when first added.
    ASSERT_EQ(invoice->items().size(), 2);
    EXPECT_EQ(invoice->items()[1]->title(), QBLocalizedString(QStringLiteral("NewInvoiceItem")));
    // A fresh line has no amount yet, which is held as NaN and not as zero.
    EXPECT_TRUE(invoice->items()[1]->amount().isNaN());
    // Back to before the invoice, then its company's name.
    while (undoManager()->canUndo() && ZVLibraryInvoicing::of(library()).invoices().contains(invoice))
        undoManager()->undo();
    endEvent();
    // The loop above looks for the invoice by its pointer alone and also stops when nothing is
    // left to undo, so it cannot run for ever.
    EXPECT_EQ(company->nextInvoiceNumber(), expectedNumber);
    // The number of steps for the clients and the rest is not fixed here: undoing goes on until
    // the company's name changes, or until the stack is empty, in which case the next check fails.
    while (undoManager()->canUndo() && company->name() == QStringLiteral("Morgan & Daughters"))
        undoManager()->undo();
    EXPECT_EQ(company->name(), QStringLiteral("Morgan Consulting"));
}

} // namespace
