/*
 * Keeps one QBPrintInfo per name and rebuilds the set from a map whose values are range-checked.
 * restorePrintInfos hands each value to printInfoFromVariant, which starts from a default
 * QBPrintInfo and takes over just the fields that numberWithin accepts. Results are stored through
 * setPrintInfo, so a pointer given out earlier lasts until its entry is replaced, removed or
 * cleared.
 */
#include "document/QBDocumentPrintSettings.h"

#include <QtMath>

namespace {

// A sheet of paper between an inch and 5 m on a side; margins within half of it.
constexpr double minimumPaperSide = 72;
constexpr double maximumPaperSide = 14400;
constexpr double minimumScale = 0.1;
constexpr double maximumScale = 4;

// Writes *value only on success, so the caller's default survives a missing or out-of-range entry.
// Bounds are inclusive; NaN needs its own test because neither comparison would catch it.
bool numberWithin(const QVariantMap& map, const QString& key, double low, double high, double* value) {
    const QVariant entry = map.value(key);
    if (!entry.isValid())
        return false;
    bool isNumber = false;
    const double number = entry.toDouble(&isNumber);
    if (!isNumber || !qIsFinite(number) || number < low || number > high)
        return false;
    *value = number;
    return true;
}

} // namespace

QBPrintInfo* QBDocumentPrintSettings::printInfoForName(const QString& name) const {
    auto found = infos_.find(name);
    return found == infos_.end() ? nullptr : found->second.get();
}

QBPrintInfo& QBDocumentPrintSettings::setPrintInfo(const QBPrintInfo& info, const QString& name) {
    auto& slot = infos_[name];
    slot = std::make_unique<QBPrintInfo>(info);
    return *slot;
}

// False means the value is no map, and *info is then untouched. Unusable fields in a map still
// give true, with defaults in their place.
bool QBDocumentPrintSettings::printInfoFromVariant(const QVariant& value, QBPrintInfo* info) {
    if (value.typeId() != QMetaType::QVariantMap)
        return false;
    const QVariantMap map = value.toMap();
    QBPrintInfo read;
    double width = 0, height = 0;
    // Width and height count only as a pair; one bad side keeps the default paper.
    if (numberWithin(map, QStringLiteral("paperWidth"), minimumPaperSide, maximumPaperSide, &width)
        && numberWithin(map, QStringLiteral("paperHeight"), minimumPaperSide, maximumPaperSide, &height)) {
        read.setPaperSize(QSizeF(width, height));
        read.setImageablePageBounds(QRectF(0, 0, width, height));
    }
    const QString orientation = map.value(QStringLiteral("orientation")).toString();
    if (orientation == QLatin1String("landscape") && read.orientation() != QBPrintInfo::Orientation::Landscape)
        read.setOrientation(QBPrintInfo::Orientation::Landscape);
    // Read after size and orientation are set, as the limits follow the resulting paper: 600 by
    // 800 allows 300 left or right, 400 top or bottom.
    const double horizontalLimit = read.paperSize().width() / 2;
    const double verticalLimit = read.paperSize().height() / 2;
    double margin = 0;
    if (numberWithin(map, QStringLiteral("leftMargin"), 0, horizontalLimit, &margin))
        read.setLeftMargin(margin);
    if (numberWithin(map, QStringLiteral("rightMargin"), 0, horizontalLimit, &margin))
        read.setRightMargin(margin);
    if (numberWithin(map, QStringLiteral("topMargin"), 0, verticalLimit, &margin))
        read.setTopMargin(margin);
    if (numberWithin(map, QStringLiteral("bottomMargin"), 0, verticalLimit, &margin))
        read.setBottomMargin(margin);
    double scale = 1;
    if (numberWithin(map, QStringLiteral("scale"), minimumScale, maximumScale, &scale))
        read.setScalingFactor(scale);
    *info = read;
    return true;
}

void QBDocumentPrintSettings::restorePrintInfos(const QVariantMap& infos) {
    infos_.clear();
    for (auto it = infos.cbegin(); it != infos.cend(); ++it) {
        QBPrintInfo info;
        if (!it.key().isEmpty() && printInfoFromVariant(it.value(), &info))
            setPrintInfo(info, it.key());
    }
}
