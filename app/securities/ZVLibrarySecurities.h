#pragma once

#include <QList>

#include "library/ZVLibraryFeature.h"

class ZVLibrary;
class ZVSecurity;

// The securities' part of a library: the document's securities, read after
// the categories; an opened document's securities download their quotes.
class ZVLibrarySecurities : public ZVLibraryFeature {
public:
    explicit ZVLibrarySecurities(ZVLibrary& library);

    // The part of that library.
    static ZVLibrarySecurities& of(const ZVLibrary& library);
    static ZVLibrarySecurities& of(const ZVLibrary* library) { return of(*library); }

    // Unordered (no repeats, order of arrival); set, add and remove register
    // their inverse and announce "securities" on the library. Equal content
    // does nothing.
    const QList<ZVSecurity*>& securities() const { return securities_; }
    void setSecurities(const QList<ZVSecurity*>& securities);
    void addSecurities(const QList<ZVSecurity*>& securities);
    void removeSecurities(const QList<ZVSecurity*>& securities);

    // "securities", for the library's key-value coding (the securities screen's observer).
    std::optional<QList<QBDatabaseObject*>> collectionForKey(const QString& key) const override;
    void loadCollectionsAfter(ZVLibraryCollection collection) override;
    void takeCollectionsAfter(ZVLibraryCollection collection, const ZVLibraryFeature& source) override;
    void prepareSynchronizationStep(int step, ZVLibraryFeature* theirs) override;
    // Every security downloads its quotes.
    void documentDidLoad() override;

private:
    QList<ZVSecurity*> securities_;
};
