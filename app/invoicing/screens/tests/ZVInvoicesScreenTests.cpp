/*
 * Checks the invoicing screens' lists, cells, file names, printing, PDF progress and row heights
 * by making the calls a screen makes and reading back the result. File names, progress and text
 * heights need no library, so they are plain tests; the others share a fixture whose list of
 * invoices works on the same database manager as the model objects. An edit made through a cell, a
 * menu or a list is therefore read from the model and taken back through that manager's undo
 * manager. Rows and menu items are filled by observers, so a test runs their pending updates
 * before it reads them. Many expected texts come from the same formatters and localized strings
 * the screens use, which keeps them independent of the language.
 */
#include "invoicing/tests/ZVInvoicingTestSupport.h"

#include "accounts/ZVCategory.h"
#include "accounts/ZVTax.h"
#include "foundation/QBCurrencyFormatter.h"
#include "foundation/QBDateFormatter.h"
#include "foundation/QBNumberFormatter.h"
#include "foundation/QBMasterObject.h"
#include "invoicing/ZVInvoiceTemplate.h"
#include "foundation/QBAddressBookPerson.h"
#include "controls/QBPeoplePickerController.h"
#include "controls/QBVCardReader.h"
#include "invoicing/screens/ZVClientCurrencyCell.h"
#include "invoicing/screens/ZVClientNameCell.h"
#include "invoicing/screens/ZVClientsDataSource.h"
#include "invoicing/screens/ZVInvoiceAmountCell.h"
#include "invoicing/screens/ZVInvoiceController.h"
#include "invoicing/screens/ZVInvoiceFiles.h"
#include "invoicing/screens/ZVInvoiceItemsDataSource.h"
#include "invoicing/screens/ZVInvoiceItemCategoryCell.h"
#include "invoicing/screens/ZVInvoiceItemTaxCell.h"
#include "invoicing/screens/ZVInvoiceProgressCell.h"
#include "invoicing/screens/ZVInvoicesDataSource.h"
#include "library/screens/ZVTransactionsPreviews.h"
#include "window/QBViewController.h"
#include "invoicing/screens/ZVInvoicingChoiceCell.h"
#include "invoicing/screens/ZVInvoicePDFProgress.h"
#include "invoicing/screens/ZVInvoicingPrinting.h"
#include "invoicing/screens/ZVInvoicingRowHeights.h"
#include "foundation/QBPercentageFormatter.h"
#include "window/QBTableColumn.h"
#include "platform/QBLocalizedString.h"
#include "platform/QBUndoManager.h"
#include "platform/QBUserDefaults.h"
#include "controls/QBMenu.h"
#include "controls/QBObserverPopUpButton.h"
#include "window/QBFilter.h"
#include "window/QBFiltersBar.h"
#include "window/QBMenuExtensions.h"

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QListWidget>
#include <QMimeData>
#include <QPushButton>
#include <QCoreApplication>
#include <QEvent>
#include <QPainter>
#include <QPointer>
#include <QProgressDialog>

#include <sys/stat.h>

namespace {

// A title is free text, so it may hold path separators, control characters or nothing at all, yet
// it must end up as one file name inside the chosen folder. Each row below pairs a title with the
// base name expected for it, without an extension.
TEST(ZVInvoiceFilesTest, TitlesBecomeSafeBaseNames)
{
    // A slash becomes a colon and leading dots are dropped. For "../../etc/passwd" the slashes
    // give "..:..:etc:passwd", and dropping the first two dots leaves ":..:etc:passwd"; dots
    // further inside stay. A tab or line break turns into a space. A title with nothing left, such
    // as " . . ", falls back to "Invoice", and 500 letters are cut to MaxNameLength.
    const struct {
        QString title;
        QString name;
    } cases[] = {
        {QStringLiteral("March 2026"), QStringLiteral("March 2026")},
        {QStringLiteral("A/B"), QStringLiteral("A:B")},
        {QStringLiteral("../../etc/passwd"), QStringLiteral(":..:etc:passwd")},
        {QStringLiteral("..hidden"), QStringLiteral("hidden")},
        {QStringLiteral("Tab\tand\nnew line"), QStringLiteral("Tab and new line")},
        {QStringLiteral(""), QStringLiteral("Invoice")},
        {QStringLiteral(" . . "), QStringLiteral("Invoice")},
        {QString(500, QLatin1Char('x')), QString(ZVInvoiceFiles::MaxNameLength, QLatin1Char('x'))},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ZVInvoiceFiles::safeBaseName(c.title), c.name) << c.title.toStdString();
}

// Names are compared without regard to case, because a file system that ignores case would let the
// second file overwrite the first. "new invoice" therefore gets the number 2, and the last "New
// Invoice" gets 3 since 2 is taken. Each name keeps its own spelling, and the results stay in the
// order of the titles, so a caller can pair them by index.
TEST(ZVInvoiceFilesTest, NamesAreUniqueWithinOneSave)
{
    EXPECT_EQ(ZVInvoiceFiles::uniqueFileNames({QStringLiteral("New Invoice"), QStringLiteral("new invoice"),
                                               QStringLiteral("Other"), QStringLiteral("New Invoice")},
                                              QStringLiteral("html")),
              QStringList({QStringLiteral("New Invoice.html"), QStringLiteral("new invoice 2.html"),
                           QStringLiteral("Other.html"), QStringLiteral("New Invoice 3.html")}));
}

// Covers the life of a mail file: the folder is made for its owner alone, each new path differs,
// and files are removed once their lifetime has passed.
TEST(ZVInvoiceFilesTest, MailFilesLiveInAPrivateFolderForADay)
{
    QTemporaryDir base;
    // The folder is created under the base by this call, which gives back its path, or an empty
    // string when it can't be used.
    const QString folder = ZVInvoiceFiles::mailFolder(base.path());
    ASSERT_FALSE(folder.isEmpty());
    struct stat info {};
    ASSERT_EQ(::stat(QFile::encodeName(folder).constData(), &info), 0);
    // The mask keeps the nine permission bits and drops the file type bits that st_mode also
    // holds; 0700 leaves group and others without access.
    EXPECT_EQ(info.st_mode & 0777, 0700u);
    // The call hands out a path and the file is created further down, so the two paths must differ
    // even though neither file exists yet.
    const QString old = ZVInvoiceFiles::newMailFilePath(base.path());
    const QString fresh = ZVInvoiceFiles::newMailFilePath(base.path());
    EXPECT_NE(old, fresh);
    for (const QString& path : {old, fresh}) {
        // The file object is closed, and its bytes flushed, at the end of each turn, before the
        // removal below looks at the folder.
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("%PDF");
    }
    // The moment is passed to the removal, so the test moves the clock instead of waiting. It is
    // taken after both files were written: at half the lifetime they are kept, and at the lifetime
    // plus a minute they are both past it.
    const QDateTime now = QDateTime::currentDateTime();
    ZVInvoiceFiles::removeOldMailFiles(base.path(), now.addSecs(ZVInvoiceFiles::MailFileLifetimeSeconds / 2));
    EXPECT_TRUE(QFile::exists(old));
    ZVInvoiceFiles::removeOldMailFiles(base.path(), now.addSecs(ZVInvoiceFiles::MailFileLifetimeSeconds + 60));
    EXPECT_FALSE(QFile::exists(old));
    EXPECT_FALSE(QFile::exists(fresh));

    // A link put in the folder's place is not followed.
    QTemporaryDir other;
    QTemporaryDir linked;
    // The link carries the name that the mail folder would have below this base, so the call finds
    // the place taken by a link to another directory.
    ASSERT_TRUE(QFile::link(other.path(), linked.filePath(QStringLiteral("InvoiceMail"))));
    // Both calls answer with an empty string, which a caller has to check before it writes
    // anything.
    EXPECT_TRUE(ZVInvoiceFiles::mailFolder(linked.path()).isEmpty());
    EXPECT_TRUE(ZVInvoiceFiles::newMailFilePath(linked.path()).isEmpty());
}

// Adds a list of invoices and one template to the library that the base fixture sets up. A new
// fixture object is built for each test, so no invoice, filter choice or undo step carries over
// from one to the next.
class ZVInvoicesScreenTest : public ZVInvoicingTest {
protected:
    void SetUp() override
    {
        // Must come first: the lines below use the manager and the library, which the base class
        // prepares.
        ZVInvoicingTest::SetUp();
        // The list is built together with the fixture, before there is a manager, so it is
        // connected here.
        invoices.setDatabaseManager(manager.get());
        invoiceTemplate = QBDatabaseObject::create<ZVInvoiceTemplate>(manager.get());
        ZVLibraryInvoicing::of(library).addInvoiceTemplates({invoiceTemplate});
        // The rendered text holds the number and the title, which lets a test tell from a file's
        // content which invoice it was made from.
        invoiceTemplate->setContent(QStringLiteral("<p>{{ number }} {{ title }}</p>"));
    }
    ZVInvoiceTemplate* invoiceTemplate = nullptr;
    // As a member of the derived class it is destroyed before the members of the base class.
    ZVInvoicesDataSource invoices;
};

// The save returns the names of the files it could not write, so an empty list means success. One
// failure must not keep the other invoices from being written.
TEST_F(ZVInvoicesScreenTest, SavingAsHTMLKeepsEveryInvoiceAndListsWhatFailed)
{
    ZVInvoice* first = addInvoice();
    ZVInvoice* second = addInvoice();
    first->setNumber(QStringLiteral("A-1"));
    second->setNumber(QStringLiteral("A-2"));
    // The rest relies on both invoices having the same title: without this collision the second
    // file would not get its " 2" and the test would prove nothing about it.
    ASSERT_EQ(first->title(), second->title());
    QTemporaryDir out;
    EXPECT_TRUE(invoices.writeHTMLFiles(invoiceTemplate, {first, second}, out.path()).isEmpty());
    const QString name = first->title() + QStringLiteral(".html");
    const QString other = first->title() + QStringLiteral(" 2.html");
    QFile a(out.filePath(name));
    QFile b(out.filePath(other));
    ASSERT_TRUE(a.open(QIODevice::ReadOnly) && b.open(QIODevice::ReadOnly));
    // The numbers show that each invoice went to its own file, in the order given, and that
    // neither overwrote the other.
    EXPECT_TRUE(a.readAll().contains("A-1"));
    EXPECT_TRUE(b.readAll().contains("A-2"));

    // A folder in the way of one file: that one is listed, the other written.
    second->setTitle(QStringLiteral("Blocked"));
    // A directory of that name makes opening the file for writing fail on every platform, without
    // changing any access rights.
    ASSERT_TRUE(QDir(out.path()).mkdir(QStringLiteral("Blocked.html")));
    QStringList errors;
    // With its new title the second invoice no longer collides, so the names are the shared title
    // and "Blocked". The file of the first invoice already exists from the save above, and that is
    // no failure.
    EXPECT_EQ(invoices.writeHTMLFiles(invoiceTemplate, {first, second}, out.path(), &errors),
              QStringList{QStringLiteral("Blocked.html")});
    // The optional list receives one message for the one file that failed.
    EXPECT_EQ(errors.size(), 1);
    EXPECT_TRUE(QFileInfo(out.filePath(name)).isFile());

    // A template error names its place and writes nothing.
    invoiceTemplate->setContent(QStringLiteral("<p>{% for x in %}</p>"));
    // The loop tag names no list to run over, which the template engine reports as a syntax error.
    QString error;
    EXPECT_TRUE(ZVInvoicesDataSource::renderInvoice(invoiceTemplate, first, &error).isEmpty());
    // Only the start of the position is checked, as the exact column depends on where the engine
    // stops reading.
    EXPECT_TRUE(error.contains(QStringLiteral("line 1, column"))) << error.toStdString();
}

// The line gives the number of invoices, then their total, paid and remaining amounts before
// taxes. Amounts in one currency are summed in it; with mixed currencies they are converted.
TEST_F(ZVInvoicesScreenTest, TheInfoLineSumsInTheSharedOrFirstCurrency)
{
    // Builds the expected text with the formatter itself, so the test doesn't depend on separators
    // or on where the symbol stands.
    const auto amount = [&](const char* text, ZVCurrency* currency) {
        return QBCurrencyFormatter::formatValue(decimal(QString::fromLatin1(text)), currency);
    };
    // Without invoices there is no currency to share, and the sums are zero euros. The pattern
    // uses %2 three times, so one formatted zero serves the total, the paid and the remaining
    // amount. The flag is false for the whole list and true for a selection, which changes the
    // opening words.
    EXPECT_EQ(invoices.infoForInvoices({}, false),
              ZVModelSupport::fillFormat(QBLocalizedString(QStringLiteral("InvoiceInfo")), {QStringLiteral("0")}) +
                  QStringLiteral("   %1 : %2   %3 : %2   %4 : %2")
                      .arg(QBLocalizedString(QStringLiteral("TotalWithoutTaxes")), amount("0", euro),
                           QBLocalizedString(QStringLiteral("PaidAmountWithoutTaxes")),
                           QBLocalizedString(QStringLiteral("RemainingAmountWithoutTaxes"))));
    // The rate is the worth of one dollar in euros, which the mixed sums below are built on.
    ZVCurrency* dollar = addCurrency(QStringLiteral("USD"), QStringLiteral("0.5"));
    ZVInvoice* inEuros = addInvoice(euro);
    addItem(inEuros, {"100", "1"});
    ZVInvoice* inDollars = addInvoice(dollar);
    addItem(inDollars, {"30", "1"});
    // The payment covers part of the first invoice, so that paid and remaining differ from each
    // other and from the total.
    pay(inEuros, accountIn(euro), "40");
    // Dollars at half a euro: 30 USD count 15 EUR.
    const QString both = invoices.infoForInvoices({inEuros, inDollars}, true);
    EXPECT_TRUE(both.startsWith(ZVModelSupport::fillFormat(QBLocalizedString(QStringLiteral("SelectedInvoicesInfo")),
                                                           {QStringLiteral("2")})));
    // Total: 100 EUR plus 30 USD at 0.5, which is 100 + 15 = 115. Paid: the 40 EUR above and
    // nothing in dollars. Remaining: 115 - 40 = 75. Adding the plain numbers without converting
    // would give 130 and 90 instead.
    EXPECT_TRUE(both.contains(amount("115", euro))) << both.toStdString();
    EXPECT_TRUE(both.contains(amount("40", euro))) << both.toStdString();
    EXPECT_TRUE(both.contains(amount("75", euro))) << both.toStdString();
    // One currency shared: its own.
    EXPECT_TRUE(invoices.infoForInvoices({inDollars}, true).contains(amount("30", dollar)));
}

// One search text is looked up in the number and comment of the invoice, the name of its client,
// and the title and details of its items. A hit in one of them is enough.
TEST_F(ZVInvoicesScreenTest, SearchCoversInvoiceItemAndClientTexts)
{
    ZVInvoice* invoice = addInvoice();
    invoice->setNumber(QStringLiteral("2026-0042"));
    invoice->setComment(QStringLiteral("Paid on site"));
    invoice->setClient(addClient(QStringLiteral("Éloïse Martin")));
    ZVInvoiceItem* item = addItem(invoice, {"10"});
    item->setTitle(QStringLiteral("Portrait session"));
    item->setDetails(QStringLiteral("Studio, two hours"));
    // Part of a text is enough ("0042"), case is ignored ("SITE"), and so are accents: "eloise"
    // finds the client whose name is written with them. An empty search matches, so clearing the
    // field shows the list in full.
    const struct {
        const char* search;
        bool matches;
    } cases[] = {{"0042", true}, {"SITE", true}, {"eloise", true}, {"portrait", true},
                 {"studio", true}, {"wedding", false}, {"", true}};
    for (const auto& c : cases)
        EXPECT_EQ(ZVInvoicesDataSource::matches(invoice, QString::fromUtf8(c.search)), c.matches) << c.search;
}

// Three invoices are chosen so that each filter has something to leave out: one fully paid, one
// unpaid and overdue, and an estimate that is just as overdue.
TEST_F(ZVInvoicesScreenTest, StatusAndTypeFiltersPickTheirInvoicesAndExcludeTheirKind)
{
    ZVAccount* bank = accountIn(euro);
    ZVInvoice* paid = addInvoice();
    addItem(paid, {"100", "1"});
    pay(paid, bank, "100");
    ZVInvoice* late = addInvoice();
    addItem(late, {"50", "1"});
    // Three days back is clearly past due, whatever the time of day at which the test runs.
    late->setDueDate(QDateTime(QDate::currentDate().addDays(-3), QTime(0, 0)));
    ZVInvoice* estimate = addInvoice();
    addItem(estimate, {"70", "1"});
    estimate->setType(ZVInvoiceType::estimate());
    // The same due date as the late invoice, so it is the type alone that keeps the estimate out
    // of "Late".
    estimate->setDueDate(QDateTime(QDate::currentDate().addDays(-3), QTime(0, 0)));
    const QBFilterList filters = ZVInvoicesDataSource::invoiceFilters();
    // Pins the number of filters: adding or removing one has to be matched here.
    ASSERT_EQ(filters.size(), 14);
    // Gives back an empty pointer for an unknown name, which the assertion below reports by filter
    // name. Both return statements must have the same type for the lambda's type to be deduced,
    // hence the spelled-out pointer instead of nullptr.
    const auto named = [&](const QString& name) {
        for (const std::shared_ptr<QBFilter>& filter : filters)
            if (filter->name() == name)
                return filter;
        return std::shared_ptr<QBFilter>();
    };
    // "Pending" holds what is not fully paid, estimates included. "CreditNote" has no match here
    // and must give an empty list rather than everything.
    const struct {
        const char* filter;
        QList<ZVInvoice*> shown;
    } cases[] = {
        {"Pending", {late, estimate}}, {"Cleared", {paid}}, {"Late", {late}},
        {"Estimate", {estimate}},      {"Invoice", {paid, late}}, {"CreditNote", {}},
    };
    for (const auto& c : cases) {
        const std::shared_ptr<QBFilter> filter = named(QString::fromLatin1(c.filter));
        ASSERT_TRUE(filter) << c.filter;
        QList<ZVInvoice*> shown;
        // Collected in this fixed order, and the lists are compared with their order, so the
        // expected ones above are written as paid, late, estimate.
        for (ZVInvoice* invoice : {paid, late, estimate})
            if (filter->predicate().evaluateWithObject(invoice))
                shown << invoice;
        EXPECT_EQ(shown, c.shown) << c.filter;
    }
    // Filters of one kind, status or type, exclude each other, since an invoice can't be both
    // pending and cleared. Filters of different kinds combine, as with late estimates, which is
    // why the third check is the opposite.
    EXPECT_FALSE(named(QStringLiteral("Pending"))->isCompatibleWithFilter(named(QStringLiteral("Cleared")).get()));
    EXPECT_FALSE(named(QStringLiteral("Estimate"))->isCompatibleWithFilter(named(QStringLiteral("Invoice")).get()));
    EXPECT_TRUE(named(QStringLiteral("Estimate"))->isCompatibleWithFilter(named(QStringLiteral("Late")).get()));
    EXPECT_TRUE(named(QStringLiteral("MinAmount"))->isHidden());
}

// The pop-ups take their items from the library, and picking items narrows the list of invoices.
// The choices of both menus stay in force from one step to the next, so the order of the checks
// matters.
TEST_F(ZVInvoicesScreenTest, CompanyAndClientFiltersListTheLibraryAndPickTheirInvoices)
{
    company->setName(QStringLiteral("Main"));
    auto* other = QBDatabaseObject::create<ZVCompany>(manager.get());
    other->setName(QStringLiteral("Other"));
    ZVLibraryInvoicing::of(library).addCompanies({other});
    QBZVClient* zoe = addClient(QStringLiteral("Zoe"));
    QBZVClient* adam = addClient(QStringLiteral("adam"));
    ZVInvoice* forZoe = addInvoice();
    forZoe->setClient(zoe);
    ZVInvoice* fromOther = addInvoice();
    fromOther->setCompany(other);
    fromOther->setClient(adam);
    QBFiltersBar bar;
    bar.resize(2000, 25);
    invoices.setFiltersBar(&bar);
    // Finds a filter's pop-up by the filter's name and runs its pending updates, because its menu
    // is filled from the library by an observer and would otherwise still be empty.
    const auto popUp = [&](const char* name) {
        auto* button = qobject_cast<QBObserverPopUpButton*>(bar.filterNamed(QString::fromLatin1(name))->widget());
        EXPECT_TRUE(button) << name;
        button->observer()->makeUpdates();
        return button;
    };
    QBObserverPopUpButton* companies = popUp("Company");
    QBObserverPopUpButton* clients = popUp("Client");
    // The objects' items, in order; no item that would filter on nothing.
    const auto titles = [](const QMenu* menu) {
        // Items that carry an object are listed by their text and the "no client" item as "-".
        // Whatever else the menu holds, such as entries without an object, is left out of the
        // comparison.
        QStringList shown;
        for (const QAction* item : menu->actions())
            if (!item->data().isNull())
                shown << item->text();
            else if (item->text() == QBLocalizedString(QStringLiteral("NoClient")))
                shown << QStringLiteral("-");
        return shown;
    };
    // Companies have no "none" entry, while clients have one at the top.
    EXPECT_EQ(titles(companies->observerMenu()), (QStringList{"Main", "Other"}));
    // Sorted without regard to case: by character code, "Zoe" would come before "adam".
    EXPECT_EQ(titles(clients->observerMenu()), (QStringList{"-", "adam", "Zoe"}));

    // Makes the given objects the choice of one menu, applies the filter as the button would, and
    // runs the list's updates so that the shown invoices are current. The other menu is left as it
    // was; an empty list of objects lifts this menu's filter.
    const auto shownAfter = [&](QBObserverPopUpButton* button, const QList<QBRuntimeObject*>& picked) {
        QVariantList objects;
        for (QBRuntimeObject* object : picked)
            objects << qbWrap(object);
        QB::activateObjects(button->observerMenu(), objects);
        bar.filter(button);
        invoices.observer()->makeUpdates();
        return invoices.shownInvoices();
    };
    // The first invoice belongs to the fixture's company, so one invoice remains.
    EXPECT_EQ(shownAfter(companies, {other}), (QList<ZVInvoice*>{fromOther}));
    // The two menus combine; several clients are alternatives.
    EXPECT_TRUE(shownAfter(clients, {zoe}).isEmpty());
    // Lifting the company filter leaves the client picked in the line above in force, which brings
    // back that client's invoice.
    EXPECT_EQ(shownAfter(companies, {}), (QList<ZVInvoice*>{forZoe}));
    EXPECT_EQ(shownAfter(clients, {zoe, adam}).size(), 2);

    // "No Client" picks the invoices without one, alone or beside a client.
    ZVInvoice* anonymous = addInvoice();
    // This item stands for "no object" and carries none, so it can't be picked through a list of
    // objects like the others.
    QAction* none = clients->observerMenu()->nullPlaceholderItem();
    // Applies the given clients first, then ticks the "none" item by hand and filters again, so
    // the second result is the one that counts. The tick is removed at the end, or it would still
    // apply in the next call. A set is returned because the order of the rows is not the point
    // here.
    const auto withNone = [&](const QList<QBRuntimeObject*>& picked) {
        QList<ZVInvoice*> shown = shownAfter(clients, picked);
        none->setCheckable(true);
        none->setChecked(true);
        bar.filter(clients);
        invoices.observer()->makeUpdates();
        shown = invoices.shownInvoices();
        none->setChecked(false);
        return QSet<ZVInvoice*>(shown.cbegin(), shown.cend());
    };
    // With no client picked beside it, the item shows just the invoice without a client; it does
    // not fall back to showing the whole list.
    EXPECT_EQ(withNone({}), QSet<ZVInvoice*>({anonymous}));
    EXPECT_EQ(withNone({zoe}), QSet<ZVInvoice*>({anonymous, forZoe}));
}

// Runs four columns through the same steps: show the value, open the editor, pick another choice,
// undo. Each column has its own cell class on one shared base, so a new choice column can be
// covered by adding a row to the table.
TEST_F(ZVInvoicesScreenTest, ChoiceCellsShowAndEditTheirRowsInvoiceInOneStep)
{
    company->setName(QStringLiteral("Main"));
    auto* other = QBDatabaseObject::create<ZVCompany>(manager.get());
    other->setName(QStringLiteral("Other"));
    ZVLibraryInvoicing::of(library).addCompanies({other});
    ZVCurrency* dollar = addCurrency(QStringLiteral("USD"));
    QBZVClient* zoe = addClient(QStringLiteral("Zoe"));
    QBZVClient* adam = addClient(QStringLiteral("adam"), addClientsGroup(QStringLiteral("Friends")));
    ZVInvoice* first = addInvoice();
    first->setClient(zoe);
    ZVInvoice* second = addInvoice();
    // Registers the rows for the invoices just added; the loop takes its node from them.
    invoices.observer()->makeUpdates();
    QBUndoManager* undo = manager->undoManager();
    // A variant remembers the static type of the pointer it is given. The cast to the base
    // constant makes the value the same type as the one the cells hold, so that the two can be
    // compared.
    const auto wrapped = [](const ZVInvoiceType* type) { return QVariant::fromValue(static_cast<const QBConstant*>(type)); };
    // The titles are in the order of the menu: companies and clients by name, types in the order
    // estimate, invoice, credit note, and "no client" first. The picked value must be the one
    // whose title is shownAfter, since the test picks by title and then compares by value.
    const struct {
        const char* column;
        const char* cellClass;
        QStringList titles;   // what the pop-up offers
        QVariant picked;      // chosen for the first invoice
        QString shownBefore, shownAfter, action;
    } cases[] = {
        {"company.name", "ZVInvoiceCompanyCell", {"Main", "Other"}, qbWrap(other), "Main", "Other", "Change Company"},
        {"type", "ZVInvoiceTypeCell",
         {ZVInvoiceType::estimate()->description(), ZVInvoiceType::invoice()->description(),
          ZVInvoiceType::creditNote()->description()},
         wrapped(ZVInvoiceType::creditNote()), ZVInvoiceType::invoice()->description(),
         ZVInvoiceType::creditNote()->description(), "Change Type"},
        {"currency.code", "ZVInvoiceCurrencyCell", {"EUR", "USD"}, qbWrap(dollar), "EUR", "USD", "Change Currency"},
        {"client.name", "ZVInvoiceClientCell", {QBLocalizedString(QStringLiteral("NoClient")), "adam", "Zoe"},
         qbWrap(adam), "Zoe", "adam", "Change Client"},
    };
    // Each turn ends with an undo, so the next column starts from the same invoices.
    for (const auto& c : cases) {
        const QString column = QString::fromLatin1(c.column);
        // value(0) gives a null node for an empty list, which the assertion catches, where an
        // index access would abort the run.
        QBTreeNode* node = invoices.registeredNodes().value(0);
        ASSERT_TRUE(node);
        auto* cell = dynamic_cast<ZVInvoicingChoiceCell*>(invoices.viewForItem(node, column));
        ASSERT_TRUE(cell) << c.column;
        // The cast above would accept any cell of the shared base; the class name shows that the
        // column got its own.
        EXPECT_STREQ(cell->metaObject()->className(), c.cellClass);
        // A reused cell shows the row it is given.
        cell->setObjectValue(second);
        cell->setObjectValue(first);
        EXPECT_EQ(cell->textField()->text(), c.shownBefore) << c.column;

        // Created without a parent, so the test owns the editor and deletes it at the end of the
        // turn.
        std::unique_ptr<QWidget> editor(cell->createEditor(nullptr, first));
        auto* box = qobject_cast<QComboBox*>(editor.get());
        ASSERT_TRUE(box) << c.column;
        QStringList titles;
        for (int i = 0; i < box->count(); ++i)
            titles << box->itemText(i);
        EXPECT_EQ(titles, c.titles) << c.column;
        EXPECT_EQ(box->currentText(), c.shownBefore) << c.column;
        const QString untouched = cell->textFor(second);
        // A combo box sends this signal when a user picks an item, not when the current index is
        // set by code, so the test sends it itself.
        emit box->activated(titles.indexOf(c.shownAfter));
        EXPECT_EQ(cell->textFor(first), c.shownAfter) << c.column;
        EXPECT_EQ(cell->textFor(second), untouched) << "only the row's invoice is edited";
        EXPECT_EQ(undo->undoActionName(), c.action) << c.column;
        // Compares the stored value and not just its text, as two objects could have the same
        // name.
        EXPECT_TRUE(ZVInvoicingChoiceCell::sameChoice(cell->currentValue(first), c.picked)) << c.column;
        // Picking the current choice again stores nothing.
        EXPECT_FALSE(cell->pick(first, c.picked)) << c.column;
        // A single undo restores the old text. That also shows that the repeated pick above left
        // no step of its own, which this undo would have taken back instead.
        undo->undo();
        EXPECT_EQ(cell->textFor(first), c.shownBefore) << c.column;
    }
}

// Tax and category cells share the base of the invoice choice cells, but what they offer depends
// on the item: its own stored tax, the sign of its amount and its current category.
TEST_F(ZVInvoicesScreenTest, ItemCellsPickADocumentsTaxAndACategoryOfTheAmountsSign)
{
    ZVTax* vat = addTax(QStringLiteral("VAT"), QStringLiteral("20"));
    addTax(QStringLiteral("Reduced"), QStringLiteral("5.5"));
    ZVCategory* sales = addCategory(QStringLiteral("Sales"));
    // Both flags are set on both categories, so each one fits a single sign and the result doesn't
    // rest on a default.
    sales->setIncome(true);
    sales->setExpense(false);
    ZVCategory* rent = addCategory(QStringLiteral("Rent"));
    rent->setExpense(true);
    rent->setIncome(false);
    ZVInvoice* invoice = addInvoice();
    // The negative amount makes this an expense, which decides the categories offered further
    // down.
    ZVInvoiceItem* item = addItem(invoice, {"-40", "1"});
    ZVInvoiceItemsDataSource items;
    items.setDatabaseManager(manager.get());
    items.setInvoices({invoice});
    items.observer()->makeUpdates();
    QBTreeNode* node = items.registeredNodes().value(0);
    ASSERT_TRUE(node);
    auto* tax = qobject_cast<ZVInvoiceItemTaxCell*>(items.viewForItem(node, QStringLiteral("taxesTitle")));
    auto* category = qobject_cast<ZVInvoiceItemCategoryCell*>(items.viewForItem(node, QStringLiteral("category.fullName")));
    ASSERT_TRUE(tax && category);
    // Sorted by title, so the checks cover which choices are offered and not their order in the
    // menu. The expected lists have to be written in sorted order too.
    const auto offered = [](const ZVInvoicingChoiceCell* cell, const QBRuntimeObject* object) {
        QStringList titles;
        for (const auto& choice : cell->choicesFor(object))
            titles << choice.first;
        titles.sort();
        return titles;
    };
    QBUndoManager* undo = manager->undoManager();
    const QString noTax = QBLocalizedString(QStringLiteral("NoTax"));
    EXPECT_EQ(offered(tax, item), (QStringList{noTax, "Reduced", "VAT"}));
    // A pick returns true when it changed the item.
    EXPECT_TRUE(tax->pick(item, qbWrap(vat)));
    // The item takes over the name and the rate of the tax as values of its own, so that later
    // changes to the tax leave existing lines as they are. The renaming below relies on this.
    EXPECT_EQ(item->taxesName(), QStringLiteral("VAT"));
    EXPECT_EQ(item->taxesRate(), vat->rate());
    EXPECT_EQ(undo->undoActionName(), QStringLiteral("Change Tax"));
    tax->setObjectValue(item);
    EXPECT_FALSE(item->taxesTitle().isEmpty());
    EXPECT_EQ(tax->textField()->text(), item->taxesTitle());
    // A tax renamed since is still offered, and shown, as the line's own.
    vat->setName(QStringLiteral("Standard"));
    // The renamed tax appears under its new name, and the title stored in the item is added as a
    // fourth choice. Without it the editor would have no entry for the item's current value.
    EXPECT_EQ(offered(tax, item), (QStringList{noTax, "Reduced", "Standard", item->taxesTitle()}));
    std::unique_ptr<QWidget> editor(tax->createEditor(nullptr, item));
    ASSERT_TRUE(qobject_cast<QComboBox*>(editor.get()));
    EXPECT_EQ(qobject_cast<QComboBox*>(editor.get())->currentText(), item->taxesTitle());
    // Picking the item's own stored tax changes nothing and returns false, even though no tax in
    // the library has that name any more.
    EXPECT_FALSE(tax->pick(item, tax->currentValue(item)));
    // A wrapped null pointer is the value of the "no tax" choice.
    EXPECT_TRUE(tax->pick(item, qbWrap(nullptr)));
    EXPECT_TRUE(item->taxesName().isEmpty());
    // No tax means no rate, kept as NaN, which differs from a tax with a rate of zero.
    EXPECT_TRUE(item->taxesRate().isNaN());

    const QString none = QBLocalizedString(QStringLiteral("NoCategory"));
    // For -40 the expense category is offered and the income one is not; "no category" is there
    // for either sign.
    EXPECT_EQ(offered(category, item), (QStringList{none, "Rent"}));
    // With the sign turned, the same cell offers the other category: the choices are worked out
    // from the item at each call.
    item->setAmount(decimal(QStringLiteral("40")));
    EXPECT_EQ(offered(category, item), (QStringList{none, "Sales"}));
    EXPECT_TRUE(category->pick(item, qbWrap(sales)));
    EXPECT_EQ(undo->undoActionName(), QStringLiteral("Change Category"));
    category->setObjectValue(item);
    EXPECT_EQ(category->textField()->text(), sales->fullName());
    // The current category stays offered after the sign changes.
    item->setAmount(decimal(QStringLiteral("-40")));
    // "Rent" is there for the sign and "Sales" because it is the current one; dropping it would
    // leave the editor unable to show what the item has.
    EXPECT_EQ(offered(category, item), (QStringList{none, "Rent", "Sales"}));
    // Takes back the pick of the category, which had none before.
    undo->undo();
    EXPECT_EQ(item->category(), nullptr);
}

// Covers the columns of the client list: amounts summed over a client's invoices, the share paid,
// the currency editor for clients and groups alike, and an icon dropped onto a row.
TEST_F(ZVInvoicesScreenTest, ClientCellsShowTotalsInTheClientsCurrencyAndEditItInOneStep)
{
    ZVCurrency* dollar = addCurrency(QStringLiteral("USD"));
    ZVClientsGroup* group = addClientsGroup(QStringLiteral("Friends"));
    QBZVClient* zoe = addClient(QStringLiteral("Zoe"), group);
    ZVInvoice* invoice = addInvoice();
    invoice->setClient(zoe);
    addItem(invoice, {"80", "1"});
    // 20 of 80 are paid, so the cells below must show 80 - 20 = 60 remaining and a progress of 20
    // / 80 = 0.25.
    pay(invoice, accountIn(euro), "20");
    ZVClientsDataSource clients;
    clients.setDatabaseManager(manager.get());
    clients.observer()->makeUpdates();
    QBTreeNode* node = clients.registeredNodes().value(0);
    ASSERT_TRUE(node);

    auto* amount = qobject_cast<ZVInvoiceAmountCell*>(clients.viewForItem(node, QStringLiteral("remainingAmount")));
    ASSERT_TRUE(amount);
    // The node serves to obtain the cell for a column; the object set here decides what the cell
    // shows, whichever row the node stands for.
    amount->setObjectValue(zoe);
    EXPECT_EQ(amount->textField()->text(), QBCurrencyFormatter::formatValue(decimal(QStringLiteral("60")), euro));
    auto* progress = qobject_cast<ZVInvoiceProgressCell*>(clients.viewForItem(node, QStringLiteral("progress")));
    ASSERT_TRUE(progress);
    progress->setObjectValue(zoe);
    EXPECT_DOUBLE_EQ(progress->progressBar()->progress(), 0.25);

    auto* currency = qobject_cast<ZVClientCurrencyCell*>(clients.viewForItem(node, QStringLiteral("currency.code")));
    ASSERT_TRUE(currency);
    QBUndoManager* undo = manager->undoManager();
    // A group and a client are edited by the same cell. The list type is spelled out because the
    // two pointers have different types, from which a plain braced list can't deduce one.
    for (ZVAbstractClient* row : std::initializer_list<ZVAbstractClient*>{group, zoe}) {
        currency->setObjectValue(row);
        EXPECT_EQ(currency->textField()->text(), QStringLiteral("EUR"));
        std::unique_ptr<QWidget> editor(currency->createEditor(nullptr, row));
        auto* box = qobject_cast<QComboBox*>(editor.get());
        ASSERT_TRUE(box);
        EXPECT_EQ(box->currentText(), QStringLiteral("EUR"));
        emit box->activated(box->findText(QStringLiteral("USD")));
        EXPECT_EQ(row->currency(), dollar);
        EXPECT_EQ(undo->undoActionName(), QStringLiteral("Change Currency"));
        // Undone within the turn, so the second row starts in euros again, as its checks expect.
        undo->undo();
        EXPECT_EQ(row->currency(), euro);
    }

    // An image put onto a row is its icon, in one step; a drop without one is not taken as such.
    auto* row = dynamic_cast<ZVAbstractClient*>(node->representedObject());
    ASSERT_TRUE(row);
    auto* name = qobject_cast<ZVClientNameCell*>(clients.viewForItem(node, QStringLiteral("name")));
    ASSERT_TRUE(name);
    EXPECT_EQ(name->imageKeyPath(), QStringLiteral("roundedIcon"));
    // Kept to compare with after the undo.
    const QImage before = row->icon();
    QMimeData empty;
    QBDraggingInfo info;
    // The dragging info points to the mime data and both live on the stack, so the data has to
    // stay in place until the calls that read it are done.
    info.data = &empty;
    // Checks just that no copy is offered: another kind of drop may still be possible, but without
    // an image it must not be taken for an icon. The index -1 with a node means the drop is on the
    // row itself, not between its children.
    EXPECT_NE(clients.validateDrop(info, node, -1), Qt::CopyAction);
    QImage picture(8, 8, QImage::Format_ARGB32);
    picture.fill(Qt::red);
    QMimeData withImage;
    withImage.setImageData(picture);
    info.data = &withImage;
    EXPECT_EQ(clients.validateDrop(info, node, -1), Qt::CopyAction);
    EXPECT_TRUE(clients.acceptDrop(info, node, -1));
    // The middle of the 8 by 8 picture, away from its edges.
    EXPECT_EQ(row->icon().pixelColor(4, 4), QColor(Qt::red));
    EXPECT_EQ(undo->undoActionName(), QStringLiteral("Change Icon"));
    undo->undo();
    // Images are compared by their content, so the old icon must come back pixel for pixel.
    EXPECT_EQ(row->icon(), before);
}

// One function gives the text for an object and a key path, whether the object is an invoice, an
// item or a company. It picks the format from the value and the currency from the object.
TEST_F(ZVInvoicesScreenTest, AmountCellsShowTheInvoicesCurrencyAndDatesInTheShortStyle)
{
    ZVCurrency* dollar = addCurrency(QStringLiteral("USD"));
    ZVInvoice* invoice = addInvoice(dollar);
    // The amount is per unit: -12.5 times 2 is the total of -25 expected for the item and for the
    // invoice.
    ZVInvoiceItem* item = addItem(invoice, {"-12.5", "2"});
    // Without an amount there is no total. Its cell must stay blank, as a formatted zero would
    // look like an amount that was entered.
    ZVInvoiceItem* empty = addItem(invoice, {nullptr});
    invoice->setDate(QDateTime(QDate(2026, 3, 4), QTime(0, 0)));
    // The item is expected in dollars, the currency of its invoice, while the company's sum is in
    // the company's own.
    const struct {
        const QBRuntimeObject* object;
        const char* keyPath;
        QString text;
    } cases[] = {
        {invoice, "amount", QBCurrencyFormatter::formatValue(decimal(QStringLiteral("-25")), dollar)},
        {item, "total", QBCurrencyFormatter::formatValue(decimal(QStringLiteral("-25")), dollar)},
        {empty, "total", QString()},
        {invoice, "date", QBDateFormatter::formatDate(invoice->date(), QBDateFormatter::ShortStyle)},
        {company, "amountWithoutTaxes", QBCurrencyFormatter::formatValue(company->amountWithoutTaxes(), company->currency())},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ZVInvoiceAmountCell::textFor(c.object, QString::fromLatin1(c.keyPath)), c.text) << c.keyPath;
}

// On paper there are no cells, so the list gives the raw value for a column and the printing code
// turns it into text by the column's identifier. Both steps are checked together here, then the
// drawing.
TEST_F(ZVInvoicesScreenTest, PrintedCellsUseTheirColumnsFormatAndTheClientsIcon)
{
    ZVCurrency* dollar = addCurrency(QStringLiteral("USD"));
    ZVInvoice* invoice = addInvoice(dollar);
    addItem(invoice, {"40", "1"});
    // Discounts are stored as fractions: 0.125 is 12.5 percent, and the two decimals used for
    // printing keep the half.
    invoice->setDiscount(decimal(QStringLiteral("0.125")));
    invoice->setDate(QDateTime(QDate(2026, 3, 4), QTime(0, 0)));
    QBZVClient* zoe = addClient(QStringLiteral("Zoe"));
    // A plain red icon is easy to find again on the white page.
    QImage red(16, 16, QImage::Format_ARGB32);
    red.fill(Qt::red);
    zoe->setIcon(red);
    invoice->setClient(zoe);
    // Dates and amounts are expected in the formats the screen cells use, discount and progress as
    // percentages, and names as they are.
    const struct {
        const char* column;
        QString text;
    } cases[] = {
        {"amount", QBCurrencyFormatter::formatValue(invoice->amount(), dollar)},
        {"discount", QBPercentageFormatter::formatValue(decimal(QStringLiteral("0.125")), 2)},
        {"progress", QBPercentageFormatter::formatValue(QVariant(invoice->progress()), 2)},
        {"date", QBDateFormatter::formatDate(invoice->date(), QBDateFormatter::ShortStyle)},
        {"client.name", QStringLiteral("Zoe")},
        {"currency.code", QStringLiteral("USD")},
        {"title", invoice->title()},
    };
    for (const auto& c : cases) {
        QBTableColumn column(QString::fromLatin1(c.column), QString());
        EXPECT_EQ(ZVInvoicingPrinting::text(invoices.valueForObject(invoice, &column), column.identifier(), dollar), c.text)
            << c.column;
    }
    // The same number must come out differently in the two columns, which shows that the
    // identifier and not the type of the value selects the format.
    EXPECT_NE(ZVInvoicingPrinting::text(QVariant::fromValue(decimal(QStringLiteral("0.125"))), QStringLiteral("amount"), dollar),
              ZVInvoicingPrinting::text(QVariant::fromValue(decimal(QStringLiteral("0.125"))), QStringLiteral("discount"), dollar));

    // Only the client column draws the client's icon, 12 points before its name.
    const auto drawn = [&](const char* identifier) {
        // Draws one cell onto a fresh white page, so that any color found there comes from the
        // cell.
        QImage page(200, 20, QImage::Format_ARGB32);
        page.fill(Qt::white);
        QPainter painter(&page);
        QBTableColumn column(QString::fromLatin1(identifier), QString());
        column.setWidth(200);
        invoices.drawObject(&painter, invoice, QRectF(0, 0, 200, 20), &column);
        // The painter has to let go of the image before the page is returned.
        painter.end();
        return page;
    };
    // The icon takes the first 12 points, so x = 6 is its middle, and y = 10 is the middle of a
    // cell 20 high.
    const QColor iconPixel = drawn("client.name").pixelColor(6, 10);
    // Limits instead of pure red, since scaling 16 pixels down to 12 may blend the color a little.
    EXPECT_GT(iconPixel.red(), 200);
    EXPECT_LT(iconPixel.green(), 80);
    EXPECT_NE(drawn("title").pixelColor(6, 10), iconPixel);
}

// The dialog is owned by the progress object and must vanish in two ways: after the last PDF while
// the progress object still exists, and with that object when the work stops early.
TEST(ZVInvoicePDFProgressTest, StepsWithEachPDFAndGoesWithTheLastOrWhenDropped)
{
    {
        ZVInvoicePDFProgress progress(nullptr, 3);
        // This pointer turns null once the dialog is deleted, which is how the test sees it go.
        QPointer<QProgressDialog> dialog = progress.dialog();
        ASSERT_TRUE(dialog);
        EXPECT_EQ(dialog->maximum(), 3);
        EXPECT_EQ(dialog->minimumDuration(), ZVInvoicePDFProgress::ShowAfterMilliseconds);
        // The label names the PDF being made, one more than those finished: "1 of 3" at the start
        // and "3 of 3" after two are done. The bar's value counts the finished ones, which is 2 at
        // that point.
        EXPECT_EQ(dialog->labelText(), ZVModelSupport::fillFormat(QBLocalizedString(QStringLiteral("InvoicePDFProgress")), {QStringLiteral("1"), QStringLiteral("3")}));
        progress.finishOne();
        progress.finishOne();
        EXPECT_EQ(dialog->value(), 2);
        EXPECT_EQ(dialog->labelText(), ZVModelSupport::fillFormat(QBLocalizedString(QStringLiteral("InvoicePDFProgress")), {QStringLiteral("3"), QStringLiteral("3")}));
        progress.finishOne();
        progress.finishOne(); // a late extra changes nothing
        EXPECT_TRUE(progress.isFinished());
        EXPECT_EQ(progress.done(), 3);
        // The dialog is deleted later, through a posted event. No event loop runs in this test, so
        // the pending deletions are carried out here.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_FALSE(dialog);
    }
    // One PDF: a busy bar; dropped unfinished (a template error), it goes too.
    QPointer<QProgressDialog> dialog;
    {
        ZVInvoicePDFProgress progress(nullptr, 1);
        dialog = progress.dialog();
        // A progress dialog whose maximum is zero shows a bar that moves without a share, as there
        // are no steps to count with a single PDF.
        EXPECT_EQ(dialog->maximum(), 0);
    }
    // The progress object went out of scope with nothing finished; its dialog must still be
    // deleted and not stay open.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(dialog);
}

// Heights depend on the fonts of the machine, so the checks compare one height with another
// instead of using fixed numbers.
TEST(ZVInvoicingRowHeightsTest, TextsGrowWithTheirLinesAndNarrowColumns)
{
    const QString five = QStringLiteral("1 Main Street\nFlat 2\nNorth Side\n75001 Paris\nFrance");
    // The result includes the inset, so this is one line plus 8.
    const double one = ZVInvoicingRowHeights::textHeight(QStringLiteral("France"), 300, 8);
    const double lines = ZVInvoicingRowHeights::textHeight(five, 300, 8);
    // one - 8 is the bare height of a line. Five lines must be higher than four of them: with
    // lines of 16, one would be 24, the bound 64 and five lines with the inset 88. The spare line
    // leaves room for differences in line spacing.
    EXPECT_GT(lines, 4 * (one - 8));
    // With an inset of 6 the text gets a width of 34 in the narrow column and 394 in the wide one,
    // so it wraps just in the first.
    EXPECT_GT(ZVInvoicingRowHeights::textHeight(QStringLiteral("A rather long title that wraps"), 40, 6),
              ZVInvoicingRowHeights::textHeight(QStringLiteral("A rather long title that wraps"), 400, 6));
    // Hidden columns and empty texts give nothing to measure.
    EXPECT_EQ(ZVInvoicingRowHeights::textHeight(five, -1, 8), 0);
    EXPECT_EQ(ZVInvoicingRowHeights::textHeight(QString(), 300, 8), 0);
}

// Follows payments through the list: showing them, previewing them and booking new ones. The same
// two variables record what the presenter is given each time.
TEST_F(ZVInvoicesScreenTest, PaymentsShowInTheirAccountsAndBookingsAreOneStep)
{
    QList<ZVAccount*> shownAccounts;
    QList<ZVTransaction*> shownTransactions;
    // The presenter refers to the two local lists above, so it may be called only while this
    // test's body runs.
    invoices.setTransactionsPresenter([&](const QList<ZVAccount*>& accounts, const QList<ZVTransaction*>& transactions) {
        shownAccounts = accounts;
        shownTransactions = transactions;
    });
    ZVInvoice* unpaid = addInvoice();
    addItem(unpaid, {"80", "1"});
    invoices.showPayments(unpaid);
    // An invoice without payments leads to no accounts being shown.
    EXPECT_TRUE(shownAccounts.isEmpty());
    ZVInvoice* paid = addInvoice();
    addItem(paid, {"100", "1"});
    ZVAccount* first = accountIn(euro);
    ZVAccount* second = addAccount(QStringLiteral("Second"));
    ZVTransaction* a = pay(paid, first, "60");
    ZVTransaction* b = pay(paid, second, "40");
    invoices.showPayments(paid);
    // Compared as sets because the order of accounts and payments isn't promised.
    EXPECT_EQ(QSet<ZVAccount*>(shownAccounts.cbegin(), shownAccounts.cend()), QSet<ZVAccount*>({first, second}));
    EXPECT_EQ(QSet<ZVTransaction*>(shownTransactions.cbegin(), shownTransactions.cend()), QSet<ZVTransaction*>({a, b}));

    // The preview shows the union of the payments; none without one.
    QList<ZVTransaction*> previewed;
    int previews = 0;
    // The transactions screen's list stands above the screens: a stand-in records what it is given.
    const ZVTransactionsPreviews::Factory registered = ZVTransactionsPreviews::currentFactory();
    // The factory is set through a static call and outlives the test, so the one registered before
    // is kept above and put back once the previews are done.
    ZVTransactionsPreviews::setFactory([&](QBDatabaseManager* shownIn, const QSet<ZVTransaction*>& transactions) {
        EXPECT_EQ(shownIn, manager.get());
        ++previews;
        previewed = QList<ZVTransaction*>(transactions.cbegin(), transactions.cend());
        return std::make_unique<QBViewController>();
    });
    // With no payment to show, the result is null and the factory isn't even called, which the
    // counter confirms.
    EXPECT_EQ(invoices.previewViewControllerForObjects({unpaid}), nullptr);
    EXPECT_EQ(previews, 0);
    // The paid invoice is passed twice and the unpaid one adds nothing, yet the preview gets each
    // payment once. The caller owns the returned view.
    std::unique_ptr<QWidget> preview(invoices.previewViewControllerForObjects({unpaid, paid, paid}));
    EXPECT_TRUE(preview);
    EXPECT_EQ(QSet<ZVTransaction*>(previewed.cbegin(), previewed.cend()), QSet<ZVTransaction*>({a, b}));
    EXPECT_EQ(previewed.size(), 2);
    ZVTransactionsPreviews::setFactory(registered);

    // Two invoices booked into one account: two planned transactions, one step.
    ZVInvoice* other = addInvoice();
    addItem(other, {"20", "1"});
    // Books what remains of each invoice into the given account and returns the new transactions,
    // one for each invoice.
    const QList<ZVTransaction*> booked = invoices.createTransactions({unpaid, other}, first);
    ASSERT_EQ(booked.size(), 2);
    // The presenter is called with the result as well: the account once, though it took two
    // transactions, and the transactions in the order returned.
    EXPECT_EQ(shownAccounts, QList<ZVAccount*>{first});
    EXPECT_EQ(shownTransactions, booked);
    EXPECT_EQ(manager->undoManager()->undoActionName(), QBLocalizedString(QStringLiteral("CreateInvoicePaymentAction")));
    // One undo must free both invoices of their payments; if each booking were a step of its own,
    // one would remain.
    manager->undoManager()->undo();
    EXPECT_TRUE(unpaid->splits().isEmpty());
    EXPECT_TRUE(other->splits().isEmpty());
}

// Creating the invoice also moves the company's counter forward, and both changes have to form one
// step.
TEST_F(ZVInvoicesScreenTest, ANewInvoiceTakesThePickedCompanysNumberInOneStep)
{
    auto* other = QBDatabaseObject::create<ZVCompany>(manager.get());
    ZVLibraryInvoicing::of(library).addCompanies({other});
    other->setNextInvoiceNumber(QStringLiteral("0009"));
    ZVInvoice* invoice = invoices.addInvoiceForCompany(other);
    ASSERT_TRUE(invoice);
    EXPECT_EQ(invoice->company(), other);
    EXPECT_EQ(invoice->number(), QStringLiteral("0009"));
    // Counting up keeps the leading zeros: "0009" becomes "0010", not "10".
    EXPECT_EQ(other->nextInvoiceNumber(), QStringLiteral("0010"));
    EXPECT_TRUE(ZVLibraryInvoicing::of(library).invoices().contains(invoice));
    EXPECT_EQ(manager->undoManager()->undoActionName(), QBLocalizedString(QStringLiteral("NewInvoiceAction")));
    manager->undoManager()->undo();
    EXPECT_FALSE(ZVLibraryInvoicing::of(library).invoices().contains(invoice));
    // The counter goes back with the invoice, so undoing leaves no gap in the numbers.
    EXPECT_EQ(other->nextInvoiceNumber(), QStringLiteral("0009"));
}

// The editor shows several invoices through one proxy object; a value picked in a field is written
// to each of them.
TEST_F(ZVInvoicesScreenTest, SeveralInvoicesEditedThroughOneProxyInOneStep)
{
    ZVInvoice* first = addInvoice();
    ZVInvoice* second = addInvoice();
    QBZVClient* client = addClient(QStringLiteral("Zoe"));
    ZVInvoiceController editor;
    editor.setDatabaseManager(manager.get());
    editor.setInvoices({first, second});
    ASSERT_TRUE(editor.proxy());
    auto* clients = qobject_cast<QComboBox*>(editor.field(QStringLiteral("client")));
    ASSERT_TRUE(clients);
    const int index = clients->findText(QStringLiteral("Zoe"));
    // findText gives -1 when the text is absent, and sending that index would not pick the client.
    ASSERT_GE(index, 0);
    emit clients->activated(index);
    EXPECT_EQ(first->client(), client);
    EXPECT_EQ(second->client(), client);
    EXPECT_EQ(manager->undoManager()->undoActionName(), QBLocalizedString(QStringLiteral("EditInvoicesAction")));
    // One undo clears the client of both invoices, which shows that the edit was grouped over the
    // selection.
    manager->undoManager()->undo();
    EXPECT_FALSE(first->client());
    EXPECT_FALSE(second->client());
    // Nothing selected: every field is off.
    editor.setInvoices({});
    // The field stays in place without a selection but is disabled, so a pick can't reach invoices
    // that are no longer selected.
    EXPECT_FALSE(clients->isEnabled());
}

// Titles used before are offered for new items, ordered by how often they occur, and picking one
// copies the earlier item into the current invoice.
TEST_F(ZVInvoicesScreenTest, EarlierItemsAreTheMostUsedTitlesAndCopiesKeepTheirTaxBasis)
{
    // The loops below add title i exactly i + 1 times: "Title 00" once, up to "Title 11" twelve
    // times. The uses all differ, so the order of these titles is fixed.
    ZVInvoice* earlier = addInvoice();
    for (int i = 0; i < 12; ++i)
        for (int n = 0; n <= i; ++n)
            addItem(earlier, {"1"})->setTitle(QStringLiteral("Title %1").arg(i, 2, 10, QLatin1Char('0')));
    // The values are the amount, the quantity, the tax rate and whether the amount includes taxes.
    ZVInvoiceItem* source = addItem(earlier, {"12", "1", "0.2", true});
    source->setTitle(QStringLiteral("Retouching"));
    ZVInvoiceItemsDataSource items;
    items.setDatabaseManager(manager.get());
    const QStringList top = items.earlierTitles(QString());
    ASSERT_EQ(top.size(), ZVInvoiceItemsDataSource::EarlierItemsCount);
    EXPECT_EQ(top.first(), QStringLiteral("Title 11"));
    // Used a single time, this title falls outside the limited list.
    EXPECT_FALSE(top.contains(QStringLiteral("Retouching")));
    // A search looks through the titles beyond the top ones too, and ignores case.
    EXPECT_EQ(items.earlierTitles(QStringLiteral("RETOU")), QStringList{QStringLiteral("Retouching")});
    // A change of the titles is seen at the next look.
    for (int n = 0; n < 20; ++n)
        addItem(earlier, {"1"})->setTitle(QStringLiteral("Zoom"));
    // Twenty uses beat the twelve of the former first title, so the ranking can't be kept from the
    // earlier call once items have changed.
    EXPECT_EQ(items.earlierTitles(QString()).first(), QStringLiteral("Zoom"));

    ZVInvoice* invoice = addInvoice();
    items.setInvoices({invoice});
    // The copy goes into the invoice set just above, not into the one that holds the source.
    ZVInvoiceItem* copy = items.copyEarlierItem(QStringLiteral("Retouching"));
    ASSERT_TRUE(copy);
    EXPECT_EQ(copy->invoice(), invoice);
    // The flag has to be copied along with the amount and the rate: without it the tax would be
    // added on top of an amount that already contains it.
    EXPECT_TRUE(copy->amountIncludesTaxes());
    // 12.00 including 20 %: still 12.00, not 14.40.
    EXPECT_EQ(copy->total(), decimal(QStringLiteral("12")));
    EXPECT_EQ(copy->total(), source->total());
}

// A row is either an invoice or an item of the invoice last read, so the order of the rows
// matters. Cells that can't be understood must not stop the import.
TEST_F(ZVInvoicesScreenTest, ImportedRowsFallBackToTheSettersDefaultsInOneStep)
{
    company->setName(QStringLiteral("Main"));
    auto* other = QBDatabaseObject::create<ZVCompany>(manager.get());
    ZVLibraryInvoicing::of(library).addCompanies({other});
    other->setName(QStringLiteral("Side"));
    ZVCurrency* dollar = addCurrency(QStringLiteral("USD"));
    QBZVClient* client = addClient(QStringLiteral("Zoe"));
    // Maps each field to the name of the column it is read from; here the columns are simply named
    // like the fields.
    QVariantMap mapping;
    for (const QString& field : {QStringLiteral("company"), QStringLiteral("type"), QStringLiteral("number"),
                                 QStringLiteral("date"), QStringLiteral("client"), QStringLiteral("currency"),
                                 QStringLiteral("isAnItem"), QStringLiteral("item.title"), QStringLiteral("item.amount")})
        mapping.insert(field, field);
    // Builds one row as a map from column to text. Columns left out are absent from the map, as in
    // the last row, which has a type and nothing else.
    const auto row = [](std::initializer_list<std::pair<const char*, const char*>> cells) {
        QVariantMap made;
        for (const auto& [column, text] : cells)
            made.insert(QString::fromLatin1(column), QString::fromUtf8(text));
        return QVariant(made);
    };
    // Three invoices come out of six rows. The first row is an item with no invoice before it and
    // is dropped. The second starts an invoice that takes the next two rows as items. "1" and
    // "Yes" mark an item, but the lower-case "yes" of the fifth row does not, so that row is an
    // invoice, and the last row is the third.
    const QVariantList rows{
        row({{"isAnItem", "1"}, {"item.title", "Orphan"}}),
        row({{"company", "Side"}, {"type", "CreditNote"}, {"number", "C-1"}, {"date", "2026-03-04"},
             {"client", "Zoe"}, {"currency", "USD"}}),
        row({{"isAnItem", "Yes"}, {"item.title", "Prints"}, {"item.amount", "12.5"}}),
        row({{"isAnItem", "Yes"}, {"item.title", "Frames"}, {"item.amount", "twelve"}}),
        row({{"isAnItem", "yes"}, {"company", "Nobody"}, {"type", "Quote"}, {"number", "C-2"}, {"date", "soon"},
             {"currency", "XXX"}}),
        row({{"type", "Credit Note"}}),
    };
    // Dates and numbers are read with the formatters passed in, so the format is the caller's
    // choice and not a fixed one.
    QBDateFormatter dates;
    dates.setDateFormat(QStringLiteral("yyyy-MM-dd"));
    QBNumberFormatter numbers;
    const QList<ZVInvoice*> made = invoices.importRows(rows, mapping, dates, numbers);
    ASSERT_EQ(made.size(), 3);
    EXPECT_EQ(made[0]->company(), other);
    EXPECT_EQ(made[0]->type(), ZVInvoiceType::creditNote());
    EXPECT_EQ(made[0]->date().date(), QDate(2026, 3, 4));
    EXPECT_EQ(made[0]->client(), client);
    EXPECT_EQ(made[0]->currency(), dollar);
    ASSERT_EQ(made[0]->items().size(), 2);
    EXPECT_EQ(made[0]->items()[0]->amount(), decimal(QStringLiteral("12.5")));
    // "twelve" is no number: the item is kept with its amount unset, so its title isn't lost.
    EXPECT_TRUE(made[0]->items()[1]->amount().isNaN());
    // Names that match nothing: the defaults, not none.
    EXPECT_EQ(made[1]->company(), company);
    EXPECT_EQ(made[1]->type(), ZVInvoiceType::invoice());
    EXPECT_EQ(made[1]->currency(), euro);
    EXPECT_EQ(made[1]->date().date(), QDate::currentDate());
    EXPECT_TRUE(made[1]->items().isEmpty());
    // A type is recognized as "Credit Note" as well as in the form "CreditNote" used by the second
    // row.
    EXPECT_EQ(made[2]->type(), ZVInvoiceType::creditNote());
    // The library holds the same invoices in the order of the rows.
    EXPECT_EQ(ZVLibraryInvoicing::of(library).invoices(), made);
    EXPECT_EQ(manager->undoManager()->undoActionName(), QBLocalizedString(QStringLiteral("ImportInvoicesAction")));
    manager->undoManager()->undo();
    EXPECT_TRUE(ZVLibraryInvoicing::of(library).invoices().isEmpty());
}

// Clients arrive in two ways, as mapped rows or as a contact card, and each import can be undone
// as a whole.
TEST_F(ZVInvoicesScreenTest, ClientsComeFromCSVRowsOrACardEachInOneStep)
{
    ZVCurrency* dollar = addCurrency(QStringLiteral("USD"));
    ZVClientsDataSource clients;
    clients.setDatabaseManager(manager.get());
    // The column names differ from the field names on purpose, so the values can be found only
    // through the mapping.
    const QVariantList rows{QVariantMap{{QStringLiteral("Who"), QStringLiteral("Zoe")},
                                        {QStringLiteral("Mail"), QStringLiteral("zoe@example.com")},
                                        {QStringLiteral("Money"), QStringLiteral("USD")}},
                            QVariantMap{{QStringLiteral("Who"), QStringLiteral("Ann")},
                                        {QStringLiteral("Money"), QStringLiteral("XYZ")}}};
    // Without a name column nothing is read.
    EXPECT_TRUE(clients.importRows(rows, {{QStringLiteral("mail"), QStringLiteral("Mail")}}).isEmpty());
    // The mapping now includes the name, the one field an import can't do without.
    const QList<QBZVClient*> made = clients.importRows(rows, {{QStringLiteral("name"), QStringLiteral("Who")},
                                                              {QStringLiteral("mail"), QStringLiteral("Mail")},
                                                              {QStringLiteral("currency"), QStringLiteral("Money")}});
    ASSERT_EQ(made.size(), 2);
    EXPECT_EQ(made[0]->name(), QStringLiteral("Zoe"));
    EXPECT_EQ(made[0]->mail(), QStringLiteral("zoe@example.com"));
    EXPECT_EQ(made[0]->currency(), dollar);
    // The second row's currency code is unknown, so the client gets euros; its missing mail column
    // does no harm either.
    EXPECT_EQ(made[1]->currency(), euro);
    EXPECT_EQ(ZVLibraryInvoicing::of(library).clients().size(), 2);
    EXPECT_EQ(manager->undoManager()->undoActionName(), QBLocalizedString(QStringLiteral("ImportClientsAction")));
    manager->undoManager()->undo();
    EXPECT_TRUE(ZVLibraryInvoicing::of(library).clients().isEmpty());

    QBAddressBookPerson card;
    card.firstName = QStringLiteral("Léa");
    card.lastName = QStringLiteral("Roux");
    card.emails = {QStringLiteral("lea@roux.example")};
    // The client's name is made of the first and last name of the card, and its mail is the card's
    // address.
    QBZVClient* fromCard = clients.addClientFromCard(card);
    ASSERT_TRUE(fromCard);
    EXPECT_EQ(fromCard->name(), QStringLiteral("Léa Roux"));
    EXPECT_EQ(fromCard->mail(), QStringLiteral("lea@roux.example"));
    // The undo above removed the imported clients, so the one from the card stands alone in the
    // library.
    EXPECT_EQ(ZVLibraryInvoicing::of(library).clients(), QList<ZVAbstractClient*>{fromCard});
    manager->undoManager()->undo();
    EXPECT_TRUE(ZVLibraryInvoicing::of(library).clients().isEmpty());
}

// When no contacts folder is set, the picker asks for a card file instead. The chooser is replaced
// by functions, so no file dialog opens during the test.
TEST_F(ZVInvoicesScreenTest, WithoutAContactsFolderTheCardsComeFromAChosenFile)
{
    // The defaults are shared by the whole process, so the folder setting is saved here, cleared
    // for the test and put back in its last line.
    QBUserDefaults* defaults = QBUserDefaults::standardUserDefaults();
    const QVariant savedFolder = defaults->objectForKey(QBVCardContactsSource::FolderKey);
    defaults->setObject(QVariant(), QBVCardContactsSource::FolderKey);
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("people.vcf"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // The two bytes c3 a9 are an accented letter in UTF-8. The "a" after them is written as \x61
    // because a hex escape takes in every hex digit that follows, and a plain "a" would be read as
    // part of it. The lines end in CR LF, as the vCard format asks.
    file.write("BEGIN:VCARD\r\nVERSION:3.0\r\nN:Roux;L\xc3\xa9\x61;;;\r\nFN:L\xc3\xa9\x61 Roux\r\n"
               "EMAIL:lea@roux.example\r\nEND:VCARD\r\n");
    // Closing writes the text to disk before the picker reads the file by its path.
    file.close();

    ZVClientsDataSource clients;
    clients.setDatabaseManager(manager.get());
    clients.observer()->setObservedObject(library);
    QWidget anchor;
    anchor.resize(200, 40);
    anchor.show();
    QBPeoplePickerController* picker = clients.addFromAddressBook(&anchor);
    ASSERT_TRUE(picker);
    // No folder: an empty list and a button that asks for a file, not a folder.
    EXPECT_TRUE(picker->shownPeople().isEmpty());
    ASSERT_TRUE(picker->chooseFolderButton());
    EXPECT_EQ(picker->chooseFolderButton()->text(), QBLocalizedString(QStringLiteral("ChooseContactsFile")));
    EXPECT_FALSE(picker->chooseFolderButton()->isHidden());
    // A folder given where a file is asked is ignored.
    picker->setFolderChooser([&](QWidget*) { return folder.path(); });
    // Calls the chooser set above in place of a dialog. It returns a directory, which leaves the
    // list empty.
    picker->chooseFolder();
    EXPECT_TRUE(picker->shownPeople().isEmpty());
    picker->setFolderChooser([&](QWidget*) { return path; });
    picker->chooseFolder();
    ASSERT_EQ(picker->shownPeople().size(), 1);
    // A chosen file serves this one time: it isn't stored as the contacts folder, so the setting
    // stays empty.
    EXPECT_TRUE(defaults->stringForKey(QBVCardContactsSource::FolderKey).isEmpty());
    // A person has to be current in the list before selectPerson, which adds that person to the
    // library as a client.
    picker->pickerView()->setCurrentRow(0);
    picker->selectPerson();
    const QList<ZVAbstractClient*> added = ZVLibraryInvoicing::of(library).clients();
    ASSERT_EQ(added.size(), 1);
    EXPECT_EQ(added.first()->name(), QStringLiteral("Léa Roux"));
    // The library lists clients and groups under a common base, and the mail address is read from
    // the client class.
    EXPECT_EQ(dynamic_cast<QBZVClient*>(added.first())->mail(), QStringLiteral("lea@roux.example"));
    // Puts the saved setting back for whatever runs next in this process.
    defaults->setObject(savedFolder, QBVCardContactsSource::FolderKey);
}

} // namespace
