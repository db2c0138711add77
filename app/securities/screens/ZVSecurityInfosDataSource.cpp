/*
 * Feeds the positions tree from one owned root row, filters it by two user defaults and turns the
 * figures into text. setRoot hands the new row to the observer, which reads children and leaves
 * through the row's key paths and sorts them by name. A change of either default builds a new
 * predicate. After the observer's updates the tree is expanded again. Displayed and drawn cells
 * both take their text from printedText, so they read alike.
 */
#include "ZVSecurityInfosDataSource.h"

#include "ZVSecurityInfoRow.h"

#include "accounts/ZVCurrency.h"
#include "foundation/QBCurrencyFormatter.h"
#include "foundation/QBNumberFormatter.h"
#include "foundation/QBPercentageFormatter.h"
#include "platform/QBLocalizedString.h"
#include "platform/QBUserDefaults.h"
#include "securities/ZVSecurity.h"
#include "window/QBGraphicsDrawing.h"
#include "window/QBOutlineView.h"
#include "window/QBSectionsController.h"
#include "window/QBTableColumn.h"
#include "window/QBTreeNode.h"

#include <QFont>

QB_DEFINE_RUNTIME_CLASS(ZVSecurityInfosDataSource, QBStandardTreeNodesDataSource,
                        [](QBClassBuilder<ZVSecurityInfosDataSource>&) {})

ZVSecurityInfosDataSource::ZVSecurityInfosDataSource(QBUserDefaults* defaults)
    : QBStandardTreeNodesDataSource(QStringLiteral("SecurityInfos"))
    , defaults_(defaults ? defaults : QBUserDefaults::standardUserDefaults())
{
    setCanSelectMultipleNodes(true);
    auto observer = std::make_unique<QBObserver>(QList<QBRuntimeObject*>());
    // This path and the next name properties registered by ZVSecurityInfoRow and have to be
    // renamed together with them.
    observer->setChildrenKeyPath(QStringLiteral("securityInfos"));
    observer->setLeafKeyPath(QStringLiteral("leaf"));
    observer->setSortDescriptors({QBSortDescriptor::localizedStandardSortDescriptor(QStringLiteral("name"))});
    observer->setProvidesIncrementalUpdates(false);
    setObserver(std::move(observer));
    setDoubleClickHandler([this](QBTreeNodesDataSource*, QBTreeNode*, QBRuntimeObject* object) {
        auto* row = dynamic_cast<ZVSecurityInfoRow*>(object);
        // The "Total" row opens nothing.
        if (row && row->security() && openSecurity_)
            openSecurity_(row->security());
    });
    // Comes after setObserver, because the predicate is set on the observer held by the base
    // class.
    updateFilterPredicate();
    // The callbacks hold this object, so each token is kept for the destructor to remove.
    for (const QString& key : {HideNettedPositionsKey, ShowsHiddenItemsKey})
        defaultsTokens_ << defaults_->addObserver(key, [this](const QVariant&) { updateFilterPredicate(); });
}

ZVSecurityInfosDataSource::~ZVSecurityInfosDataSource()
{
    for (int token : std::as_const(defaultsTokens_))
        defaults_->removeObserver(token);
    // The observer lets go of the rows before they go.
    observer()->setChildren({});
}

void ZVSecurityInfosDataSource::setRoot(std::unique_ptr<ZVSecurityInfoRow> root)
{
    // The former row lives on in this local until the function returns. The observer still refers
    // to it up to setChildren and makeUpdates; assigning root_ directly would delete the row under
    // it.
    std::unique_ptr<ZVSecurityInfoRow> old = std::move(root_);
    root_ = std::move(root);
    observer()->setChildren(root_ ? QList<QBRuntimeObject*>{root_.get()} : QList<QBRuntimeObject*>());
    observer()->makeUpdates();
}

void ZVSecurityInfosDataSource::updateFilterPredicate()
{
    const bool showsHidden = defaults_->boolForKey(ShowsHiddenItemsKey);
    const bool hideNetted = defaults_->boolForKey(HideNettedPositionsKey);
    // Nothing can be filtered out in this case, so the predicate is cleared instead of testing
    // each row. Any other pair of settings needs the predicate below.
    if (showsHidden && !hideNetted) {
        observer()->setFilterPredicate({});
        return;
    }
    // The two settings are captured by value, so a predicate never changes by itself;
    // updateFilterPredicate has to replace it. It only decides which rows appear: the figures of
    // "Total" come from its own info and still include the hidden positions.
    observer()->setFilterPredicate(QBObserverFilter([showsHidden, hideNetted](const QBRuntimeObject* object) {
        const auto* row = dynamic_cast<const ZVSecurityInfoRow*>(object);
        // Rows without a security, such as "Total", pass under any setting.
        if (!row || !row->security())
            return true;
        if (!showsHidden && row->security()->isHidden())
            return false;
        if (hideNetted) {
            const QVariant shares = row->figure(QStringLiteral("shares"));
            // A missing number of shares is treated like zero: with hideNetted on, a position with
            // 0 or no shares goes and one with 0.5 stays.
            if (!shares.isValid() || shares.value<QBDecimal>().isZero())
                return false;
        }
        return true;
    }));
}

bool ZVSecurityInfosDataSource::shouldShowOutlineCellForItem(QBTreeNode* node) const
{
    Q_UNUSED(node);
    return false;
}

QString ZVSecurityInfosDataSource::fileNameForExporting() const
{
    return QBLocalizedString(QStringLiteral("Securities"));
}

void ZVSecurityInfosDataSource::observerDidEndUpdates(QBObserver* observer)
{
    // The base class handles the end of the updates first, so the expansion below works on the
    // updated tree.
    QBStandardTreeNodesDataSource::observerDidEndUpdates(observer);
    // The root stays open.
    if (auto* sections = dynamic_cast<QBSectionsController*>(controller()); sections && sections->treeView())
        sections->treeView()->expandAll();
}

QString ZVSecurityInfosDataSource::printedText(const QVariant& value, const QString& columnIdentifier,
                                               const QBCurrencyProtocol* currency)
{
    // Names and missing figures leave here: a name as it is, an invalid QVariant as an empty
    // string, so an unknown ratio shows blank and not as zero.
    if (value.metaType() != QMetaType::fromType<QBDecimal>())
        return value.toString();
    const QBDecimal decimal = value.value<QBDecimal>();
    // The prefix test also takes in ROI3Years, ROI1Year and ROI3Months, so a new key that starts
    // with ROI is formatted as a percentage as well.
    if (columnIdentifier == u"ratio" || columnIdentifier.startsWith(u"ROI"))
        return QBPercentageFormatter::formatValue(decimal, 2);
    if (columnIdentifier == u"shares")
        return QBNumberFormatter::formatValue(decimal, 8);
    // All remaining decimals, such as value, profit or lastQuote, are amounts in the currency of
    // the row's info, which is null for a row without info.
    return QBCurrencyFormatter::formatValue(decimal, currency);
}

std::optional<QString> ZVSecurityInfosDataSource::displayTextForObject(const QBRuntimeObject* object,
                                                                     const QBTableColumn* column) const
{
    const auto* row = dynamic_cast<const ZVSecurityInfoRow*>(object);
    // No text is given for a foreign object or without a column, which differs from the empty
    // string of a missing figure.
    if (!row || !column)
        return std::nullopt;
    return printedText(row->figure(column->identifier()), column->identifier(),
                       row->info() ? row->info()->currency() : nullptr);
}

QRectF ZVSecurityInfosDataSource::drawObject(QPainter* painter, QBRuntimeObject* object, const QRectF& rect,
                                             const QBTableColumn* column) const
{
    auto* row = dynamic_cast<ZVSecurityInfoRow*>(object);
    if (!row || !column)
        return QBStandardTreeNodesDataSource::drawObject(painter, object, rect, column);
    const QString text = printedText(row->figure(column->identifier()), column->identifier(),
                                     row->info() ? row->info()->currency() : nullptr);
    QFont font;
    font.setPointSizeF(9);
    // Compares identity and not the name, so a security that happens to be called "Total" is not
    // drawn in bold.
    font.setBold(row == root_.get());
    // Anything not aligned to the right, centred columns included, is drawn from the left.
    const QBTextAlignment alignment = (column->alignment() & Qt::AlignRight) ? QBTextAlignment::Right
                                                                              : QBTextAlignment::Left;
    return QBGraphicsDrawText(painter, text, font, Qt::black, alignment, column->width(), rect);
}
