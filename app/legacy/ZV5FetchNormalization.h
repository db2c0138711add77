#pragma once

class ZV5ManagedObject;
class ZV5ManagedObjectContext;

// What v5 objects adjust when they are read from a store (never when inserted):
// dates re-read from their stored zone and moved to the start of their day,
// amounts rounded to their currency, the older investment form, and import
// mappings without URLs or constant objects. The context runs it once per object.
class ZV5FetchNormalization {
public:
    explicit ZV5FetchNormalization(ZV5ManagedObjectContext& context) : context_(context) {}
    void normalize(ZV5ManagedObject& object) const;

private:
    void normalizeDates(ZV5ManagedObject& object) const;
    void roundAmounts(ZV5ManagedObject& object) const;
    void normalizeInvestment(ZV5ManagedObject& object) const;
    void normalizeMappedValues(ZV5ManagedObject& object) const;

    ZV5ManagedObjectContext& context_;
};
