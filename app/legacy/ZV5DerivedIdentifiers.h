#pragma once

#include <QString>

class ZV5ManagedObject;
class ZV5ManagedObjectContext;

// Gives the objects hanging off an account's information, and investment
// records, the identifiers the current model derives from their owner's, in the
// context only (the store on disk is never written).
class ZV5DerivedIdentifiers {
public:
    static void rewrite(ZV5ManagedObjectContext& context);

private:
    static void rewriteCreditCardSchedule(ZV5ManagedObject* schedule, const QString& ID);
};
