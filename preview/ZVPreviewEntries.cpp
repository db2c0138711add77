/*
 * Turns a document into a short list of named, iconed rows for a preview. Control runs one way:
 * read refuses anything but a plain local file, opens it read-only, stops if the empty password is
 * not accepted, then hands the manager to readRows. That looks up one root ID and uses it to
 * select the root's direct children, with defaultIcon filling in where no icon is stored. Failures
 * come back as an outcome plus a one-line problem text.
 */
#include "ZVPreviewEntries.h"

#include <QFile>
#include <QSizeF>
#include <sys/stat.h>

#include "ZVPreviewDatabaseManager.h"
#include "ZVPreviewGenerator.h"
#include "ZVSQLiteSafety.h"
#include "controls/QBImageExtensions.h"

namespace {

const QString RootQuery = QStringLiteral("SELECT \"ID\" FROM ZVLibrary LIMIT 1");
const QString EntriesQuery = QStringLiteral(
    "SELECT \"class\", \"name\", \"icon\", \"iconScale\", \"type\" FROM ZVAccount WHERE \"parent\" = :parent ORDER BY \"index\"");

// The only names "type" may select: it never becomes a path of its own.
const QStringList AccountTypeNames{
    QStringLiteral("CheckingAccount"), QStringLiteral("CreditCardAccount"), QStringLiteral("SavingsAccount"),
    QStringLiteral("CashAccount"),     QStringLiteral("AssetsAccount"),     QStringLiteral("LoanAccount"),
    QStringLiteral("InvestmentAccount")};

constexpr qreal RoundedIconSide = 24;
constexpr qreal RoundedIconRadius = 2;

// A FIFO or a device would block the open or never end: only plain files.
bool isRegularFile(const QString& path)
{
    struct stat status {};
    // stat follows symbolic links, so a link to a plain file passes, while a missing path fails
    // like a device does.
    return ::stat(QFile::encodeName(path).constData(), &status) == 0 && S_ISREG(status.st_mode);
}

// The deadline is asked first, because an expired one explains the failure better than the message
// of the statement it stopped.
QString readFailure(const ZVSQLiteSafety::StatementDeadline& deadline, const QString& message)
{
    if (deadline.hasExpired())
        return QStringLiteral("reading the document takes too long");
    // The last line is SQLite's; the first quotes the statement.
    const QString reason = message.section(QLatin1Char('\n'), -1);
    return reason.isEmpty() ? QStringLiteral("the document cannot be read") : reason;
}

} // namespace

QImage ZVPreviewEntries::defaultIcon(const QString& storedClass, const QString& type)
{
    if (storedClass.endsWith(QLatin1String("Account"))) {
        // Only what follows the first dot is looked up: "x.CashAccount" gives "CashAccount", while
        // "x.y.CashAccount" gives "y.CashAccount", which is not listed and yields no image.
        const qsizetype dot = type.indexOf(QLatin1Char('.'));
        if (dot < 0)
            return {};
        const QString name = type.mid(dot + 1);
        return AccountTypeNames.contains(name) ? QB::imageNamed(name) : QImage();
    }
    if (storedClass.endsWith(QLatin1String("Person")))
        return QB::imageNamed(QStringLiteral("Person"));
    // "AccountsGroup" does not end in "Account", so the first test lets it through to here.
    if (storedClass.endsWith(QLatin1String("AccountsGroup")))
        return QB::libraryImageNamed(QStringLiteral("Group"));
    return {};
}

ZVPreviewEntries::Outcome ZVPreviewEntries::read(const QUrl& url, bool roundsIcons, QList<ZVPreviewRow>* rows,
                                                 QString* problem)
{
    // A URL that is not local becomes an empty path and is refused with the same message.
    const QString path = url.isLocalFile() ? url.toLocalFile() : QString();
    if (path.isEmpty() || !isRegularFile(path)) {
        *problem = QStringLiteral("not a readable file");
        return Outcome::CannotOpen;
    }
    QBError error;
    std::unique_ptr<ZVPreviewDatabaseManager> manager
        = QBDatabaseManager::open<ZVPreviewDatabaseManager>(url, nullptr, true, false, &error);
    if (!manager) {
        *problem = error.message().section(QLatin1Char('\n'), 0, 0);
        return Outcome::CannotOpen;
    }
    // The store's check: the salted verifier or an older digest, and no password matches nothing.
    if (!manager->checkPassword(QString()))
        return Outcome::Protected;
    return readRows(*manager, roundsIcons, rows, problem);
}

ZVPreviewEntries::Outcome ZVPreviewEntries::readRows(ZVPreviewDatabaseManager& manager, bool roundsIcons,
                                                     QList<ZVPreviewRow>* rows, QString* problem)
{
    // Lives until the function returns, so both statements run under it and readFailure can ask it
    // about either.
    const ZVSQLiteSafety::StatementDeadline deadline(manager.database());
    QBError error;
    QBDatabaseQueryPtr rootQuery = manager.prepareQuery(RootQuery, &error);
    std::unique_ptr<QBDatabaseResultSet> root = rootQuery ? manager.executeQuery(rootQuery, &error) : nullptr;
    if (!root) {
        *problem = readFailure(deadline, error.message());
        return Outcome::CannotOpen;
    }
    // False means either failure or no row; only the error tells them apart, and a missing root is
    // a successful read without rows.
    if (!root->next(&error)) {
        if (!error.isNull()) {
            *problem = readFailure(deadline, error.message());
            return Outcome::CannotOpen;
        }
        return Outcome::Read;
    }
    const QString rootID = root->stringForColumn(QStringLiteral("ID"));
    root.reset();

    QBDatabaseQueryPtr query = manager.prepareQuery(EntriesQuery, &error);
    if (query)
        query->setString(rootID, QStringLiteral("parent"));
    std::unique_ptr<QBDatabaseResultSet> entries = query ? manager.executeQuery(query, &error) : nullptr;
    if (!entries) {
        *problem = readFailure(deadline, error.message());
        return Outcome::CannotOpen;
    }
    // The size is tested first, so no further row is fetched once the list is full. Rows already
    // in the caller's list count towards the limit.
    while (rows->size() < ZVPreviewMaximumRows && entries->next(&error)) {
        ZVPreviewRow row;
        row.name = entries->stringForColumn(QStringLiteral("name"));
        // The default icon depends on the column being null, not on the image: a stored icon that
        // yields a null image leaves the row with its name only.
        if (!entries->isNullForColumn(QStringLiteral("icon"))) {
            row.icon = entries->imageForColumn(QStringLiteral("icon"));
            if (roundsIcons && !row.icon.isNull())
                row.icon = QB::roundedImageWithSize(row.icon, QSizeF(RoundedIconSide, RoundedIconSide), RoundedIconRadius);
        } else {
            row.icon = defaultIcon(entries->stringForColumn(QStringLiteral("class")),
                                   entries->stringForColumn(QStringLiteral("type")));
        }
        rows->append(row);
    }
    // The loop also ends when next fails midway, so the rows gathered so far are dropped rather
    // than shown as a complete list.
    if (!error.isNull()) {
        *problem = readFailure(deadline, error.message());
        rows->clear();
        return Outcome::CannotOpen;
    }
    return Outcome::Read;
}
