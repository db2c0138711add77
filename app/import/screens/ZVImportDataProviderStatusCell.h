#pragma once

#include <QWidget>

#include <functional>
#include <optional>

class QLabel;
class QPushButton;
class ZVImportDataProvider;

// A provider's row on the import results: the failure or success image, its name and
// accounts, how many of its lines are new, matched and ignored, its log and the offer
// to keep its configuration (for one not yet stored).
class ZVImportDataProviderStatusCell : public QWidget {
    Q_OBJECT
public:
    struct Counts {
        int created = 0;
        int matched = 0;
        int ignored = 0;
    };
    // Asks for a configuration's name (title, message, proposed name); none: cancelled.
    using NamePrompt = std::function<void(const QString& title, const QString& message, const QString& name,
                                          const std::function<void(const std::optional<QString>&)>& answer)>;
    // Shows a log (title, the provider's name, the log's HTML).
    using LogPresenter = std::function<void(const QString& title, const QString& message, const QString& html)>;

    explicit ZVImportDataProviderStatusCell(QWidget* parent = nullptr);
    ~ZVImportDataProviderStatusCell() override;

    ZVImportDataProvider* objectValue() const { return provider_; }
    void setObjectValue(ZVImportDataProvider* provider, const Counts& counts);
    void setNamePrompt(NamePrompt prompt) { namePrompt_ = std::move(prompt); }
    void setLogPresenter(LogPresenter presenter) { logPresenter_ = std::move(presenter); }

    QLabel* statusLabel() const { return statusLabel_; }
    QLabel* countsLabel() const { return countsLabel_; }
    QPushButton* logButton() const { return logButton_; }
    QPushButton* saveButton() const { return saveButton_; }
    bool isFailed() const { return failed_; }

    void showLog();
    // The provider's configuration joins the document's list of its class under the
    // typed name (an empty one gets the default unique name); it then outlives the import.
    void savePlugin();

private:
    ZVImportDataProvider* provider_ = nullptr;
    bool failed_ = false;
    QLabel* imageLabel_ = nullptr;
    QLabel* statusLabel_ = nullptr;
    QLabel* countsLabel_ = nullptr;
    QPushButton* logButton_ = nullptr;
    QPushButton* saveButton_ = nullptr;
    NamePrompt namePrompt_;
    LogPresenter logPresenter_;
};
