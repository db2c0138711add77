#pragma once

#include "controls/QBGraphView.h"
#include "foundation/QBDuration.h"
#include "platform/QBNotificationCenter.h"

#include <QList>
#include <QPointer>

#include <optional>

class QBButton;
class QBCurrencyProtocol;
class QPagedPaintDevice;
class ZVCurrency;
class ZVSecurity;

// The price history of the securities selected in the securities list: one line per
// security in one currency, over the period the filter buttons choose, with a chip per
// security (its name and change over the period) above the graph. The quotes of the
// period are sorted once per reload; a paint only walks them.
class ZVSecuritiesGraphView : public QBGraphView {
    Q_OBJECT
public:
    // One security's quotes of the period, oldest first, in its own currency.
    struct Series {
        QPointer<QObject> guard;
        ZVSecurity* security = nullptr;
        QList<QDateTime> dates;
        QList<QBDecimal> values;
    };
    // A filter button's key (its title's localisation key) and period; none is all quotes.
    struct Filter {
        QString key;
        std::optional<QBDuration> duration;
    };

    explicit ZVSecuritiesGraphView(QWidget* parent = nullptr);
    ~ZVSecuritiesGraphView() override;

    static const QList<QColor>& colors();
    static const QList<Filter>& filters();
    // A value of a security shown in the graph currency: itself for one currency, a
    // missing or zero rate; else converted by the ratio of the rates, in the graph
    // currency's rounding.
    static QBDecimal convertedValue(const QBDecimal& value, const QBCurrencyProtocol* from,
                                    const QBCurrencyProtocol* to);
    // "%@ %@ (%@)": sign, absolute change, absolute ratio; without the ratio when the
    // first value is 0 (the ratio is undefined).
    static QString changeText(const QBDecimal& first, const QBDecimal& last, const QBCurrencyProtocol* currency);

    const QList<ZVSecurity*>& securities() const { return securities_; }
    void setSecurities(const QList<ZVSecurity*>& securities);
    const std::optional<QBDuration>& duration() const { return duration_; }
    void setDuration(const std::optional<QBDuration>& duration);
    ZVCurrency* currency() const { return currency_; }
    const QList<Series>& series() const { return series_; }
    QWidget* filtersView() const { return filtersView_; }
    QBButton* filterButton(const QString& key) const;
    // Each chip's text as drawn ("name value"), in order, for the last top legend drawn.
    const QStringList& legendTexts() const { return legendTexts_; }
    // The selection text for a date.
    QString selectionText(const QDateTime& date) const;

    bool canPrint() const { return xRealMin() && xRealMax() && yRealMin() && yRealMax(); }
    bool print(QPagedPaintDevice* device);
    int reloadCount() const { return reloadCount_; }

    void reloadData() override;
    void drawGraph(QPainter* painter) override;
    void drawTopLegend(QPainter* painter) override;
    void drawLeftLegend(QPainter* painter) override;
    void drawBottomLegend(QPainter* painter) override;
    void drawSelection(QPainter* painter) override;

private:
    void addFilterButton(const Filter& filter);
    std::optional<QDateTime> periodStart() const;
    QBDecimal shown(const Series& series, qsizetype index) const;
    QColor markColor() const;

    QList<ZVSecurity*> securities_;
    std::optional<QBDuration> duration_;
    ZVCurrency* currency_ = nullptr;
    QList<Series> series_;
    QPointer<QWidget> filtersView_;
    QList<QBButton*> buttons_;
    QStringList legendTexts_;
    QBNotificationToken changesToken_;
    int reloadCount_ = 0;
};
