/*
 * Copies the located transactions into plain points, measures these in a database operation, and
 * looks the matching IDs up again to deliver live objects. snapshot fixes the order of the points
 * and matchingIDs keeps it, so the order also decides which matches are returned when the limit
 * cuts the search short. Cancelling is checked while measuring and once more just before delivery.
 */
#include "library/ZVGeolocatedSearch.h"

#include "accounts/ZVAbstractAccount.h"
#include "library/ZVComputationOrder.h"
#include "library/ZVLibrary.h"
#include "store/QBDatabaseManager.h"
#include "transactions/ZVTransaction.h"

namespace {

// An unset or unreadable coordinate gives no value instead of 0, because 0 is a real latitude and
// longitude.
std::optional<double> coordinate(const QVariant& value)
{
    bool ok = false;
    const double number = value.isValid() ? value.toDouble(&ok) : 0.0;
    return ok ? std::optional<double>(number) : std::nullopt;
}

} // namespace

QList<ZVGeolocatedSearch::Point> ZVGeolocatedSearch::snapshot(const ZVLibrary& library,
                                                              const ZVAbstractTransaction* ignoring)
{
    QList<Point> points;
    for (const ZVAbstractAccount* account : library.flatAccounts(false)) {
        for (const ZVTransaction* transaction : ZVComputationOrder::sortedTransactions(*account)) {
            // The transaction to leave out is recognised by its pointer; with a null pointer none
            // is left out on that ground.
            if (transaction == ignoring || transaction->isDeleted())
                continue;
            const std::optional<double> latitude = coordinate(transaction->latitude());
            const std::optional<double> longitude = coordinate(transaction->longitude());
            if (latitude && longitude && QBLocation(*latitude, *longitude).isValid())
                points.append(Point{transaction->ID(), *latitude, *longitude});
        }
    }
    return points;
}

std::optional<QStringList> ZVGeolocatedSearch::matchingIDs(const QList<Point>& points, const QBLocation& location,
                                                           qsizetype maxNumber,
                                                           const std::function<bool()>& isCancelled)
{
    QStringList IDs;
    // The limit is tested after a match is appended, so without this early return a limit of 0
    // would still give one match.
    if (maxNumber <= 0)
        return IDs;
    for (const Point& point : points) {
        // An empty function means that the measuring cannot be cancelled.
        if (isCancelled && isCancelled())
            return std::nullopt;
        if (location.distanceFromLocation(QBLocation(point.latitude, point.longitude)) < MaximumDistance) {
            IDs.append(point.ID);
            if (IDs.size() >= maxNumber)
                break;
        }
    }
    return IDs;
}

QBDatabaseOperationPtr ZVGeolocatedSearch::search(ZVLibrary& library, const std::optional<QBLocation>& location,
                                                  const ZVAbstractTransaction* ignoring, qsizetype maxNumber,
                                                  CompletionHandler completion)
{
    QBDatabaseManager* manager = library.databaseManager();
    if (!location || !location->isValid() || !manager) {
        // The handler runs here before search returns, so a caller cannot count on having the
        // returned pointer by then.
        if (completion)
            completion(std::nullopt);
        return nullptr;
    }
    QList<Point> points = snapshot(library, ignoring);
    const QBLocation place = *location;
    auto work = [points = std::move(points), place, maxNumber, completion,
                 manager](QBDatabaseOperation& operation, QBDatabaseManager&) {
        const std::optional<QStringList> IDs
            = matchingIDs(points, place, maxNumber, [&operation] { return operation.isCancelled(); });
        if (!IDs) {
            // A cancelled search still finalizes the operation, with an empty block, and the
            // handler is not called.
            operation.finalizeWithBlock({});
            return;
        }
        // The block refers to the operation weakly, so it does not keep it alive by itself; if the
        // operation is gone by then, nothing is delivered.
        const std::weak_ptr<QBDatabaseOperation> self = operation.weak_from_this();
        operation.finalizeWithBlock([IDs = *IDs, completion, manager, self] {
            const QBDatabaseOperationPtr delivered = self.lock();
            // The operation can be cancelled after the measuring ended and before this block runs,
            // hence the second test.
            if (!delivered || delivered->isCancelled() || !completion)
                return;
            QList<ZVTransaction*> transactions;
            for (QBDatabaseObject* object : manager->objectsWithIDs(IDs)) {
                // Null entries and objects of other classes are dropped, so the handler can
                // receive fewer transactions than there were matching IDs.
                if (auto* transaction = dynamic_cast<ZVTransaction*>(object))
                    transactions.append(transaction);
            }
            completion(transactions);
        });
    };
    return QBDatabaseOperation::addOperationWithBlock(*manager, std::move(work));
}
