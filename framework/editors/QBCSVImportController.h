#pragma once

#include "foundation/QBCSVTable.h"

#include "platform/QBError.h"
#include "window/QBEditViewController.h"

#include <QDialog>
#include <QPointer>
#include <QStringList>
#include <QUrl>
#include <QVariantList>
#include <QVariantMap>

#include <functional>
#include <optional>

class QBButton;
class QBCharacterSeparator;
class QBDateFormatter;
class QBNumberFormatter;
class QBPopUpButton;
class QBStringEncoding;
class QBTextField;
class QCheckBox;
class QFormLayout;
class QLabel;

// Lets the user pick a CSV file, say how to read it and map each of the
// caller's key paths to one of its columns. Two window-modal sheets: the file
// with its reading settings, then the mapping. The caller gets the rows (one
// map per row, column name to field text), the mapping and two formatters made
// from the settings; on cancel or failure the last four are null. The settings
// and the mapping are saved under "QBCSVImportController <autosaveName>" only
// when the user confirms the mapping.
class QBCSVImportController : public QBEditViewController {
    Q_OBJECT
public:
    using Block = std::function<void(QBCSVImportController* controller, const QVariantList* rows,
                                     const QVariantMap* mapping, const QBDateFormatter* dateFormatter,
                                     const QBNumberFormatter* numberFormatter)>;

    explicit QBCSVImportController(Block block, QObject* parent = nullptr);
    ~QBCSVImportController() override;

    // Set before the view loads.
    bool hasDates() const { return hasDates_; }
    void setHasDates(bool hasDates) { hasDates_ = hasDates; }
    bool hasNumbers() const { return hasNumbers_; }
    void setHasNumbers(bool hasNumbers) { hasNumbers_ = hasNumbers; }
    const QStringList& keyPaths() const { return keyPaths_; }
    void setKeyPaths(const QStringList& keyPaths) { keyPaths_ = keyPaths; }
    const QString& autosaveName() const { return autosaveName_; }
    void setAutosaveName(const QString& name) { autosaveName_ = name; }

    // The settings view's controls (they exist once the view is loaded).
    QBPopUpButton* encodingButton() const { return encodingButton_; }
    QBTextField* dateFormatField() const { return dateFormatField_; }
    QBPopUpButton* decimalSeparatorButton() const { return decimalSeparatorButton_; }
    QBPopUpButton* groupingSeparatorButton() const { return groupingSeparatorButton_; }
    QBPopUpButton* separatorButton() const { return separatorButton_; }
    QBTextField* firstLineField() const { return firstLineField_; }
    QCheckBox* hasHeaderButton() const { return hasHeaderButton_; }

    // The choices shown by the pop-ups; none while the empty item is selected.
    const QBStringEncoding* selectedEncoding() const;
    const QBCharacterSeparator* selectedDecimalSeparator() const;
    const QBCharacterSeparator* selectedGroupingSeparator() const;
    const QBCharacterSeparator* selectedSeparator() const;
    void selectEncoding(const QBStringEncoding* encoding);
    void selectDecimalSeparator(const QBCharacterSeparator* separator);
    void selectGroupingSeparator(const QBCharacterSeparator* separator);
    void selectSeparator(const QBCharacterSeparator* separator);
    // What the user does in the separator pop-ups: the choice, then the other one kept filled.
    void chooseDecimalSeparator(const QBCharacterSeparator* separator);
    void chooseGroupingSeparator(const QBCharacterSeparator* separator);
    // The first line to read, at least 1.
    qint64 firstLine() const;
    // Why the settings cannot be used, or an empty text.
    QString settingsProblem() const;

    const QStringList& header() const { return header_; }
    // The rows as lists or maps, made from the table read on first use.
    const QVariantList& rows() const;
    const QVariantMap& mapping() const { return mapping_; }
    void setMapping(const QVariantMap& mapping) { mapping_ = mapping; }

    void loadSettings();
    void saveSettings();
    static QString settingsKey(const QString& autosaveName);

    // Reads the file into rows() and header(); false with the decoder's or the file's error.
    bool openFile(const QUrl& url, QBError* error = nullptr);
    // One row (label, column pop-up) per key path; the caller owns it.
    QWidget* mappingView();

    // Runs the whole import as sheets on the window.
    void showOpenPanelInWindow(QWidget* window);
    // The two sheets while they are up (for tests and callers that dismiss them).
    QDialog* openPanel() const { return openPanel_; }
    QDialog* mappingAlert() const { return mappingAlert_; }
    // What the open panel offers: ".csv" files and files without extension.
    static bool isOfferedFileName(const QString& fileName);

Q_SIGNALS:
    void fontSizeChanged();

protected:
    void loadView() override;

private:
    bool streamFile(const QString& path, qint64 encoding, QBError* error);
    void setTable(QBCSVTable table);
    void buildSettingsView();
    void fillSeparatorFromLocale(QBPopUpButton* target, const QBCharacterSeparator* other, const QString& character);
    QDialog* makeOpenPanel(QWidget* window);
    void openPanelDidEnd(QWidget* window, bool confirmed, const QString& path);
    void showReadingError(QWidget* window, const QBError& error);
    void showMappingAlert(QWidget* window);
    void finishWithRows();
    void finishEmpty();
    void updateMappingFont(QWidget* view, const QVariant& size);

    Block block_;
    bool hasDates_ = false;
    bool hasNumbers_ = false;
    QStringList keyPaths_;
    QString autosaveName_;
    QFormLayout* settingsLayout_ = nullptr;
    QBPopUpButton* encodingButton_ = nullptr;
    QBTextField* dateFormatField_ = nullptr;
    QBPopUpButton* decimalSeparatorButton_ = nullptr;
    QBPopUpButton* groupingSeparatorButton_ = nullptr;
    QBPopUpButton* separatorButton_ = nullptr;
    QBTextField* firstLineField_ = nullptr;
    QCheckBox* hasHeaderButton_ = nullptr;
    QStringList header_;
    // What was read, kept flat; rows_ is made from it when asked for.
    QBCSVTable table_;
    mutable QVariantList rows_;
    mutable bool rowsMade_ = true;
    QVariantMap mapping_;
    QPointer<QDialog> openPanel_;
    QPointer<QDialog> mappingAlert_;
    int fontSizeToken_ = -1;
    bool finished_ = false;
};
