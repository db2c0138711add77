#pragma once

#include "controls/QBPrintInfo.h"

#include <QString>
#include <QVariantMap>

#include <map>
#include <memory>

// A document's print settings by kind of printout ("printInfos"), each
// living as long as the open document.
class QBDocumentPrintSettings {
public:
    // The entry of the name, or nullptr.
    QBPrintInfo* printInfoForName(const QString& name) const;
    QBPrintInfo& setPrintInfo(const QBPrintInfo& info, const QString& name);
    void removePrintInfo(const QString& name) { infos_.erase(name); }
    qsizetype count() const { return qsizetype(infos_.size()); }

    // Replaces every entry with the map's. The map comes from the document
    // file: only paper size, orientation, margins and scale are read, each
    // within bounds; anything else (and any entry that is no map) is ignored.
    void restorePrintInfos(const QVariantMap& infos);
    static bool printInfoFromVariant(const QVariant& value, QBPrintInfo* info);

private:
    std::map<QString, std::unique_ptr<QBPrintInfo>> infos_;
};
