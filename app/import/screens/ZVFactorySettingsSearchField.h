#pragma once

#include <QLineEdit>
#include <QList>
#include <QPointer>
#include <QTimer>

#include <functional>
#include <memory>
#include <utility>
#include <vector>

class QBURLConnection;
#include <QFrame>
#include <QProgressBar>
class ZVFactorySettingsController;
class ZVFinancialInstitution;

// The bank-list search: a pause of SearchDelayMs in typing sends one HTTPS GET of
// "<bank list>/banks.php" with "mode"="plist", the screen's parameters and "search"; the
// results open a list under the field (at most MaximumVisibleRows rows high) that never
// takes the focus, so typing goes on; choosing a row puts its name in the field and hands
// the institution to the select block. The bank-list address is the user default
// BankListURLKey, https only and empty by default: until it is set the field is disabled,
// says so and sends nothing. A failed search keeps the previous results; a reply that is
// not a property list closes the list.
class ZVFactorySettingsSearchField : public QLineEdit {
    Q_OBJECT
public:
    using Parameters = QList<std::pair<QString, QString>>;
    using SelectBlock = std::function<void(ZVFactorySettingsSearchField* field, ZVFinancialInstitution* institution)>;
    static inline const QString BankListURLKey = QStringLiteral("ZVBankListURL");
    static constexpr int SearchDelayMs = 500;
    static constexpr int MaximumVisibleRows = 10;

    explicit ZVFactorySettingsSearchField(QWidget* parent = nullptr);
    ~ZVFactorySettingsSearchField() override;

    const Parameters& factorySettingsConnectionParameters() const { return parameters_; }
    void setFactorySettingsConnectionParameters(const Parameters& parameters) { parameters_ = parameters; }
    void setSelectBlock(SelectBlock block) { selectBlock_ = std::move(block); }

    // The bank list's address from the defaults; none when it is not an https address.
    static QUrl bankListURL();
    // Enabled with a usable address; otherwise disabled, saying why.
    void updateAvailability();
    // The request a search for the text sends.
    QUrl searchURL(const QString& text) const;

    // Runs one search now.
    void search();
    // The waiting search (tests fire it with search()).
    QTimer* searchTimer() { return &searchTimer_; }
    QBURLConnection* factorySettingsConnection() const;
    void setFactorySettingsConnection(std::shared_ptr<QBURLConnection> connection);
    QProgressBar* spinner() const { return spinner_; }

    QList<ZVFinancialInstitution*> factorySettings() const;
    void setFactorySettings(std::vector<std::unique_ptr<ZVFinancialInstitution>> institutions);
    ZVFactorySettingsController* factorySettingsController();
    // The result list's window, while it shows.
    QFrame* popover() const { return popover_; }
    // n rows of the list (n at most MaximumVisibleRows) with their spacing.
    int popoverContentHeight() const;
    // What a chosen row does.
    void choose(ZVFinancialInstitution* institution);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void textDidChange();
    void finishSearch(QBURLConnection* connection, bool failed);
    void showPopover();
    void closePopover();
    void placeSpinner();

    Parameters parameters_;
    SelectBlock selectBlock_;
    QTimer searchTimer_;
    std::shared_ptr<QBURLConnection> connection_;
    std::vector<std::unique_ptr<ZVFinancialInstitution>> institutions_;
    std::unique_ptr<ZVFactorySettingsController> controller_;
    QPointer<QFrame> popover_;
    QPointer<QProgressBar> spinner_;
};
