/*
 * Checks how invoices are turned into HTML through templates: the naming and ordering of templates
 * in the library, the dictionary of variables made from an invoice, and the rendered result. A
 * template's contentForInvoice runs the engine over those variables and logs its errors, so the
 * rendering tests read both the returned text and the log lines caught by LogCapture. Texts reach
 * the engine either as plain strings or as ZVTemplateSafeText, already escaped, and the two small
 * helpers tell these apart. The last test reads the default template as text and looks for the
 * keys in its tags.
 */
#include "ZVInvoicingTestSupport.h"

#include <QFile>
#include <QImage>
#include <QRegularExpression>
#include <QtGlobal>

#include "accounts/ZVCategory.h"
#include "foundation/QBImageExtensions.h"
#include "invoicing/ZVInvoiceTemplate.h"
#include "invoicing/ZVLibraryInvoicing.h"
#include "invoicing/ZVTemplateEngine.h"

namespace {

using ZVInvoiceTemplateTest = ZVInvoicingTest;

// A safe text is a type of its own inside the variant, so it is recognized by its exact type and
// unwrapped; other values go through QVariant's own conversion.
QString textOf(const QVariant& value)
{
    if (value.metaType() == QMetaType::fromType<ZVTemplateSafeText>())
        return value.value<ZVTemplateSafeText>().text;
    return value.toString();
}

// False for a plain QString even when it holds escaped characters: only the type carries the
// promise that the text was escaped.
bool isSafe(const QVariant& value)
{
    return value.metaType() == QMetaType::fromType<ZVTemplateSafeText>();
}

// The log lines of a scope.
class LogCapture {
public:
    // Starts from an empty list, so a second capture opened inside the first would drop the lines
    // gathered so far.
    LogCapture()
    {
        lines().clear();
        // Qt takes a plain function pointer here, so the lambda can't capture the object; that is
        // why the list is static. Messages are not passed on to the previous handler while the
        // capture lives.
        previous_ = qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString& message) {
            lines().append(message);
        });
    }
    ~LogCapture() { qInstallMessageHandler(previous_); }
    static QStringList& lines()
    {
        static QStringList captured;
        return captured;
    }

private:
    QtMessageHandler previous_ = nullptr;
};

// The name is set once the template is in the library, because it is made unique against the other
// templates there. Without a name the template keeps the one it has after being added.
ZVInvoiceTemplate* addTemplate(ZVLibrary* library, QBDatabaseManager* manager, const QString& name = QString())
{
    auto* made = QBDatabaseObject::create<ZVInvoiceTemplate>(manager);
    ZVLibraryInvoicing::of(library).addInvoiceTemplates({made});
    if (!name.isNull())
        made->setName(name);
    return made;
}

// Default names and chosen names are made unique in the same way, by a number starting at 2.
TEST_F(ZVInvoiceTemplateTest, NamesAreUniqueAndNeverEmpty)
{
    ZVInvoiceTemplate* first = addTemplate(library, manager.get());
    EXPECT_EQ(first->name(), "New Template");
    EXPECT_FALSE(first->content().isEmpty()) << "the default template";
    EXPECT_EQ(addTemplate(library, manager.get())->name(), "New Template 2");
    ZVInvoiceTemplate* third = addTemplate(library, manager.get(), "Plain");
    EXPECT_EQ(addTemplate(library, manager.get(), "Plain")->name(), "Plain 2");
    // An empty name falls back to the default one, and "New Template" and "New Template 2" are
    // taken, so the number is 3.
    third->setName(QString());
    EXPECT_EQ(third->name(), "New Template 3");
    EXPECT_EQ(third->index(), 2);
    ZVLibraryInvoicing::of(library).removeInvoiceTemplates({third});
    EXPECT_EQ(third->index(), -1);
    third->deleteObject();
    // Four templates were added and one was removed.
    EXPECT_EQ(ZVLibraryInvoicing::of(library).invoiceTemplates().size(), 3);
}

// Each user text must be escaped once: either here, and then it is marked safe, or later by the
// engine, and then it stays a plain string.
TEST_F(ZVInvoiceTemplateTest, TheDictionaryEscapesUserTextsOnceAndLeavesUnsetKeysOut)
{
    ZVInvoice* invoice = addInvoice();
    invoice->setTitle(QStringLiteral("Work <done>\nin March"));
    ZVInvoiceItem* item = addItem(invoice, {"10", "1.5", "0.2"});
    item->setTaxesName(QStringLiteral("R&D tax"));
    item->setCategory(addCategory("Sales"));
    const QVariantMap variables = ZVInvoiceTemplate::variablesForInvoice(invoice);
    EXPECT_TRUE(isSafe(variables["title"]));
    // The line break becomes a tag after the escaping; the other way round, the tag itself would
    // be escaped.
    EXPECT_EQ(textOf(variables["title"]), "Work &lt;done&gt;<br>in March");
    EXPECT_EQ(variables["client"].toMap(), QVariantMap());
    EXPECT_FALSE(variables.contains("dueDate"));
    EXPECT_FALSE(variables.contains("comment"));
    EXPECT_FALSE(variables.contains("discount"));
    EXPECT_EQ(variables["type"].toString(), "Invoice");
    EXPECT_EQ(variables["date"].typeId(), QMetaType::QDateTime);
    const QVariantMap line = variables["taxesDetails"].toList().value(0).toMap();
    EXPECT_EQ(line["name"].toString(), "R&D tax");
    // The name in a tax line is left raw for the engine to escape, unlike the taxesName of an item
    // below, which arrives escaped and safe.
    EXPECT_FALSE(isSafe(line["name"]));
    EXPECT_EQ(line["rate"].toString(), "20%");
    const QVariantMap itemMap = variables["items"].toList().value(0).toMap();
    EXPECT_EQ(textOf(itemMap["taxesName"]), "R&amp;D tax");
    EXPECT_EQ(itemMap["quantity"].value<QBDecimal>().toString(), "1.5");
    EXPECT_EQ(textOf(itemMap["category"]), "Sales");
    EXPECT_FALSE(itemMap.contains("details"));
    EXPECT_EQ(itemMap["free"].toBool(), false);
    // Only their presence matters here; formatted amounts are compared in the test of the default
    // template.
    for (const char* key : {"amountWithoutTaxes", "taxes", "amount"})
        EXPECT_FALSE(variables[key].toString().isEmpty()) << key;
    for (const char* key : {"paidAmount", "remainingAmount", "plannedPaidAmount"})
        EXPECT_FALSE(variables.contains(key)) << key;
}

TEST_F(ZVInvoiceTemplateTest, LogosAreSizedInPointsCappedAtOneHundred)
{
    // Width and height shrink by the same factor and are rounded: 120 x 50 is scaled by 100/120,
    // which makes 41.67 high, so 42. At 80 x 33 the logo is under the cap and is not enlarged.
    const struct {
        QSize pixels;
        int width;
        int height;
    } cases[] = {{{300, 150}, 100, 50}, {{80, 33}, 80, 33}, {{120, 50}, 100, 42}};
    ZVInvoice* invoice = addInvoice();
    for (const auto& test : cases) {
        QImage logo(test.pixels, QImage::Format_ARGB32);
        logo.fill(Qt::green);
        company->setLogo(logo);
        const QVariantMap variables = ZVInvoiceTemplate::variablesForInvoice(invoice)["company"].toMap();
        EXPECT_EQ(variables["logoWidth"].toInt(), test.width);
        EXPECT_EQ(variables["logoHeight"].toInt(), test.height);
        // The logo travels as base64 text, so decoding it again shows that it still holds a
        // readable image.
        EXPECT_FALSE(QB::imageWithData(QByteArray::fromBase64(variables["logo"].toString().toLatin1())).isNull());
    }
}

// The first item gives 100 x 2 = 200 without taxes, 40 of taxes at 20 % and 240 in total. The gift
// is listed but adds nothing to these sums.
TEST_F(ZVInvoiceTemplateTest, TheDefaultTemplateShowsTheInvoice)
{
    company->setName(QStringLiteral("Acme & Sons"));
    company->setAddress(QStringLiteral("1 Road"));
    QBZVClient* client = addClient("Globex <EU>");
    ZVInvoice* invoice = addInvoice();
    invoice->setClient(client);
    invoice->setNumber(QStringLiteral("F-0042"));
    invoice->setComment(QStringLiteral("Thanks"));
    invoice->setDueDate(QDateTime(QDate(2026, 4, 30), QTime(0, 0), Qt::UTC));
    addItem(invoice, {"100", "2", "0.2"})->setTitle(QStringLiteral("Design & build"));
    addItem(invoice, {"5", nullptr, nullptr, false, true})->setTitle(QStringLiteral("Gift"));
    ZVInvoiceTemplate* made = addTemplate(library, manager.get());
    LogCapture log;
    const QString html = made->contentForInvoice(invoice);
    // Only the lines about templates count, so an unrelated message logged meanwhile doesn't fail
    // the test.
    EXPECT_TRUE(LogCapture::lines().filter(QStringLiteral("invoice template")).isEmpty())
        << LogCapture::lines().join(u'\n').toStdString();
    for (const char* expected : {"Acme &amp; Sons", "1 Road", "Globex &lt;EU&gt;", "F-0042", "Design &amp; build", "Gift",
                                 "Thanks", "EUR200.00", "EUR240.00", "EUR40.00", "20%", "4/30/26"})
        EXPECT_TRUE(html.contains(QString::fromUtf8(expected))) << expected << "\n" << html.toStdString();
    // This sequence would appear if a text already escaped for the dictionary were escaped again
    // by the engine.
    EXPECT_FALSE(html.contains(QStringLiteral("&amp;amp;")));
    EXPECT_FALSE(html.contains(QStringLiteral("{{")));
}

TEST_F(ZVInvoiceTemplateTest, EngineErrorsAreLoggedWithTheTemplateName)
{
    ZVInvoiceTemplate* made = addTemplate(library, manager.get(), "Broken");
    // Two separate mistakes: a filter the engine doesn't know, and a loop over a text. Rendering
    // goes on after both; the number comes out unfiltered and the loop gives nothing.
    made->setContent(QStringLiteral("{{ number|shout }}{% for x in number %}{% endfor %}"));
    ZVInvoice* invoice = addInvoice();
    LogCapture log;
    EXPECT_EQ(made->contentForInvoice(invoice), "0000001");
    const QStringList errors = LogCapture::lines().filter(QStringLiteral("Error while processing invoice template Broken : "));
    ASSERT_EQ(errors.size(), 2) << LogCapture::lines().join(u'\n').toStdString();
    EXPECT_TRUE(errors[0].endsWith(QStringLiteral("line 1, column 1: Unknown filter \"shout\"")));
    // A template emptied on purpose renders as nothing and doesn't fall back to the default
    // content.
    made->setContent(QString());
    EXPECT_EQ(made->contentForInvoice(invoice), "");
}

TEST_F(ZVInvoiceTemplateTest, TemplatesReloadInListOrder)
{
    ZVInvoiceTemplate* a = addTemplate(library, manager.get(), "A");
    ZVInvoiceTemplate* b = addTemplate(library, manager.get(), "B");
    b->setContent(QStringLiteral("<p>{{ title }}</p>"));
    // B was created last but is put first, so the order found after reloading can't be that of
    // creation.
    ZVLibraryInvoicing::of(library).setInvoiceTemplates({b, a});
    saveAndReopen();
    ASSERT_EQ(ZVLibraryInvoicing::of(library).invoiceTemplates().size(), 2);
    // Fetched from the library again, since a and b belong to the document as it was before
    // reopening.
    auto* first = dynamic_cast<ZVInvoiceTemplate*>(ZVLibraryInvoicing::of(library).invoiceTemplates()[0]);
    ASSERT_TRUE(first);
    EXPECT_EQ(first->name(), "B");
    EXPECT_EQ(first->content(), "<p>{{ title }}</p>");
    EXPECT_EQ(first->index(), 0);
}

} // namespace

namespace {

TEST_F(ZVInvoiceTemplateTest, TheDefaultTemplateUsesEveryVariable)
{
    QFile resource(ZVInvoiceTemplate::DefaultTemplatePath);
    ASSERT_TRUE(resource.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(resource.readAll());
    const QStringList keys{"company.name", "company.logo", "company.logoWidth", "company.logoHeight",
                           "company.identificationNumber", "company.taxesNumber", "company.address", "company.phone",
                           "company.mail", "company.webSite", "type", "number", "date", "dueDate", "title", "comment",
                           "client.name", "client.address", "client.phone", "client.mail", "discount",
                           "amountWithoutTaxes", "taxes", "taxesDetails", "line.name", "line.rate", "line.amount", "amount",
                           "items", "item.title", "item.details", "item.amount", "item.amountIncludesTaxes",
                           "item.quantity", "item.taxesName", "item.taxesRate", "item.taxesCategory",
                           "item.totalWithoutTaxes", "item.taxes", "item.total", "item.free", "item.category"};
    for (const QString& key : keys) {
        // The key must follow a space inside a tag and end at a space, a bar, a percent sign or a
        // brace. So "amount" is not found in "item.amount" or "amountWithoutTaxes", while "{% if
        // company.logo %}" counts for "company.logo". Escaping keeps the dot from matching other
        // characters.
        const QRegularExpression use(QStringLiteral("(\\{\\{|\\{%[^%]*)\\s%1[\\s|%}]").arg(QRegularExpression::escape(key)));
        EXPECT_TRUE(use.match(text).hasMatch()) << key.toStdString();
    }
}

} // namespace
