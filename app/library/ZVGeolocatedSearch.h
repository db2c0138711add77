#pragma once

#include <QList>
#include <QString>

#include <functional>
#include <optional>

#include "platform/QBLocation.h"
#include "store/QBDatabaseOperation.h"

class ZVAbstractTransaction;
class ZVLibrary;
class ZVTransaction;

// Finds, in the background, the transactions recorded strictly within 100 m
// of a place. The main thread takes a snapshot of (ID, latitude, longitude)
// of the located transactions (accounts in tree order, transactions by date,
// index and ID); the worker only measures that snapshot and touches no model
// object; the matches come back to the main thread as the live objects.
class ZVGeolocatedSearch {
public:
    static constexpr double MaximumDistance = 100.0;

    struct Point {
        QString ID;
        double latitude = 0;
        double longitude = 0;
    };
    // Nothing for a search without a place; otherwise the matches (possibly none).
    using CompletionHandler = std::function<void(const std::optional<QList<ZVTransaction*>>& transactions)>;

    // Transactions with both coordinates in range, the one to leave out left out.
    static QList<Point> snapshot(const ZVLibrary& library, const ZVAbstractTransaction* ignoring);
    // The IDs of the points strictly below the distance, in snapshot order, at
    // most maxNumber (none for 0 or less); asks isCancelled before each point
    // and gives up (no result) once it answers yes.
    static std::optional<QStringList> matchingIDs(const QList<Point>& points, const QBLocation& location,
                                                  qsizetype maxNumber, const std::function<bool()>& isCancelled);

    // Without a place the handler is called at once with nothing and there is
    // no operation. Otherwise the search runs on the manager's queue; the
    // handler runs on the main thread unless the operation was cancelled.
    static QBDatabaseOperationPtr search(ZVLibrary& library, const std::optional<QBLocation>& location,
                                         const ZVAbstractTransaction* ignoring, qsizetype maxNumber,
                                         CompletionHandler completion);
};
