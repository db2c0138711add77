#pragma once

#include "controls/QBPopover.h"
#include "controls/QBTextField.h"

#include <QList>
#include <QPointer>

#include <memory>
#include <optional>

class QBURLConnection;
class QLabel;
class QTimer;
class ZVLinxoProvider;
class ZVLinxoProvidersController;
class ZVRequestIndicator;
class ZVUser;

// A search field for the banks the aggregation service reaches: a pause in typing asks the
// account service's relay for the matching institutions and lists them in a popover under the
// field, at most ten rows high. One request at a time; a failed search closes the list
// without a word.
class ZVLinxoProvidersSearchField : public QBTextField {
    Q_OBJECT
public:
    static constexpr int SearchDelayMs = 500;
    static constexpr int MaximumVisibleRows = 10;
    using Providers = std::optional<QList<std::shared_ptr<ZVLinxoProvider>>>;

    // The service user of the relayed downloads unless one is given.
    explicit ZVLinxoProvidersSearchField(ZVUser* user = nullptr, QWidget* parent = nullptr);
    ~ZVLinxoProvidersSearchField() override;

    void setPlaceholderText(const QString& text);
    // The pause before a search; tests fire it.
    QTimer* searchTimer() const { return searchTimer_; }
    void textDidChange();
    void search();

    const Providers& providers() const { return providers_; }
    void setProviders(const Providers& providers);
    QBURLConnection* providersConnection() const { return providersConnection_.get(); }
    void setProvidersConnection(QBURLConnection* connection);
    QBPopover* popover() const { return popover_; }
    void setPopover(QBPopover* popover) { popover_ = popover; }
    ZVLinxoProvidersController* providersController() const { return providersController_.get(); }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void showPopover();
    void closePopover();
    void placeIndicator();

    ZVUser* user_;
    Providers providers_;
    std::shared_ptr<QBURLConnection> providersConnection_;
    QPointer<QBPopover> popover_;
    std::unique_ptr<ZVLinxoProvidersController> providersController_;
    QTimer* searchTimer_;
    QLabel* magnifier_;
    QPointer<ZVRequestIndicator> indicator_;
};
