/*
 * Supplies address cards from the contacts folder until a file has been chosen, and from that file
 * afterwards. The choice sits in file_, which people() and emptyListMessage() both test first.
 */
#include "ZVClientCardsSource.h"

#include "platform/QBLocalizedString.h"

#include <QFile>
#include <QFileInfo>

#include <algorithm>

QList<QBAddressBookPerson> ZVClientCardsSource::people() const
{
    if (file_.isEmpty())
        return folder_.people();
    QFile file(file_);
    // Bounded as the folder's files are.
    if (file.size() > QBVCardReader::MaximumFileSize || !file.open(QIODevice::ReadOnly))
        return {};
    QBVCardReader reader;
    QList<QBAddressBookPerson> people = reader.readData(file.read(QBVCardReader::MaximumFileSize + 1),
                                                        QFileInfo(file_).fileName());
    // The cut comes before the sort, so the cards kept are the first in the file, not the first by
    // order. Cards that compare equal keep their file order.
    if (people.size() > QBVCardReader::MaximumCardCount)
        people.resize(QBVCardReader::MaximumCardCount);
    std::stable_sort(people.begin(), people.end(),
                     [](const QBAddressBookPerson& a, const QBAddressBookPerson& b) { return a.compare(b) < 0; });
    return people;
}

QString ZVClientCardsSource::emptyListMessage() const
{
    if (file_.isEmpty())
        return folder_.emptyListMessage();
    return QBLocalizedString(QStringLiteral("NoCardsInFile"));
}

void ZVClientCardsSource::setFolder(const QString& path) const
{
    // Any other path leaves an earlier choice in force.
    if (!path.isEmpty() && QFileInfo(path).isFile())
        file_ = path;
}

QString ZVClientCardsSource::fileFilter()
{
    return QBLocalizedString(QStringLiteral("VCardFiles")) + QStringLiteral(" (*.vcf *.VCF)");
}
