#pragma once

#include "ZVImportDataProviderCustomSettingsController.h"

#include <QPointer>
#include <QUrl>

#include <functional>

class QFileDialog;
class QLabel;
class QLineEdit;
class QPushButton;
class ZVURLImportDataProvider;

// The URL provider's pane: the address as text, or a statement file chosen in the open
// panel (its lower-case extension picks the format). A typed address is only taken over
// https or from a file; a plain-http one is taken once the user agreed that the statement
// travels unencrypted (asked once per pane), never with a user name or password in it, so
// credentials never leave over plain http. A refused address is not stored and the reason
// shows under the field.
class ZVURLImportDataProviderSettingsController : public ZVImportDataProviderCustomSettingsController {
    Q_OBJECT
public:
    // Runs the open panel; true when the user confirmed it. Modal by default; tests answer it.
    using PanelRunner = std::function<bool(QFileDialog& panel)>;
    // Asks whether the statement may travel unencrypted; a question box by default.
    using Question = std::function<bool(QWidget* window, const QString& message)>;
    enum class Verdict { Accepted, AcceptedUnencrypted, Refused };

    explicit ZVURLImportDataProviderSettingsController(ZVImportDataProvider* provider, QObject* parent = nullptr);
    ~ZVURLImportDataProviderSettingsController() override;

    ZVURLImportDataProvider* URLProvider() const;
    QLineEdit* dataURLField();
    QLabel* warningLabel();

    // What the pane makes of a typed address; the reason (a localized text) when it is
    // refused or travels unencrypted.
    static Verdict checkURL(const QUrl& url, QString* reason = nullptr);
    // The typed text, as the field's end of editing hands it over.
    void takeTypedURL(const QString& text);
    // The action of "Choose…".
    void chooseFile();
    // A confirmed file: the URL, and the first registered format listing its extension.
    void takeChosenFile(const QString& path);

    void setPanelRunner(PanelRunner runner) { panelRunner_ = std::move(runner); }
    void setQuestion(Question question) { question_ = std::move(question); }

protected:
    void loadView() override;

private:
    void showWarning(const QString& text);

    QPointer<QLineEdit> dataURLField_;
    QPointer<QLabel> warningLabel_;
    PanelRunner panelRunner_;
    Question question_;
    bool unencryptedAgreed_ = false;
};
