#pragma once

#include "window/QBStandardTreeNodesDataSource.h"

#include <functional>
#include <memory>

class QBCurrencyProtocol;
class QBUserDefaults;
class ZVSecurity;
class ZVSecurityInfoRow;

// The merged positions of the selected accounts under their bold "Total" row, by
// name; hidden securities only while hidden items are shown, positions without
// shares hidden on request (both settings followed live). A double click on a
// security's row opens it in the securities screen.
class ZVSecurityInfosDataSource : public QBStandardTreeNodesDataSource {
    QB_RUNTIME_CLASS(ZVSecurityInfosDataSource)
public:
    static inline const QString HideNettedPositionsKey = QStringLiteral("ZVSecurityInfosHideNettedPositions");
    static inline const QString ShowsHiddenItemsKey = QStringLiteral("QBShowsHiddenItems");
    using OpenSecurityHandler = std::function<void(ZVSecurity* security)>;

    // Null: the standard defaults.
    explicit ZVSecurityInfosDataSource(QBUserDefaults* defaults = nullptr);
    ~ZVSecurityInfosDataSource() override;

    // The root row, or none for an empty list; owned here.
    void setRoot(std::unique_ptr<ZVSecurityInfoRow> root);
    ZVSecurityInfoRow* root() const { return root_.get(); }
    // How a double click opens a security (the sidebar sets it).
    void setOpenSecurityHandler(OpenSecurityHandler handler) { openSecurity_ = std::move(handler); }

    void updateFilterPredicate() override;
    bool shouldShowOutlineCellForItem(QBTreeNode* node) const override;
    bool canExportToCSV() const override { return true; }
    QString fileNameForExporting() const override;
    void observerDidEndUpdates(QBObserver* observer) override;
    QRectF drawObject(QPainter* painter, QBRuntimeObject* object, const QRectF& rect,
                      const QBTableColumn* column) const override;
    // On screen the cells read as printed.
    std::optional<QString> displayTextForObject(const QBRuntimeObject* object, const QBTableColumn* column) const override;

    // A printed cell: "ratio" and "ROI…" as percentages, "shares" plain, other
    // decimals as amounts in the currency.
    static QString printedText(const QVariant& value, const QString& columnIdentifier, const QBCurrencyProtocol* currency);

private:
    QBUserDefaults* defaults_;
    QList<int> defaultsTokens_;
    std::unique_ptr<ZVSecurityInfoRow> root_;
    OpenSecurityHandler openSecurity_;
};
