/*
 * Builds the form that edits the selected companies and keeps the logo picture in step with the
 * selection. Text and choice rows are left to ZVInvoicingEditor, which gets a key path and a label
 * key for each. The logo alone is handled here: addFields makes its label and refresh fills or
 * clears it.
 */
#include "ZVCompanyController.h"

#include "accounts/ZVCurrency.h"
#include "invoicing/ZVCompany.h"
#include "library/ZVLibrary.h"
#include "platform/QBLocalizedString.h"
#include "platform/QBRuntimeObject.h"

#include <QFileDialog>
#include <QFormLayout>
#include <QLabel>
#include <QPixmap>

ZVCompanyController::ZVCompanyController(QObject* parent)
    : ZVInvoicingEditor(QStringLiteral("EditCompaniesAction"), parent)
{
}

void ZVCompanyController::addFields()
{
    addText(QStringLiteral("name"), QStringLiteral("CompanyName"));
    logoWell_ = new QLabel;
    logoWell_->setObjectName(QStringLiteral("logo"));
    logoWell_->setFixedSize(LogoWellSize, LogoWellSize);
    logoWell_->setAlignment(Qt::AlignCenter);
    logoWell_->setFrameShape(QFrame::StyledPanel);
    form()->addRow(QBLocalizedString(QStringLiteral("CompanyLogo")), logoWell_);
    // The logo row is not made by one of the add helpers, so its key path is registered
    // separately.
    observe(QStringLiteral("logo"));
    addText(QStringLiteral("identificationNumber"), QStringLiteral("CompanyIdentificationNumber"));
    addText(QStringLiteral("taxesNumber"), QStringLiteral("CompanyTaxesNumber"));
    addLongText(QStringLiteral("address"), QStringLiteral("CompanyAddress"));
    addText(QStringLiteral("phone"), QStringLiteral("CompanyPhone"));
    addText(QStringLiteral("mail"), QStringLiteral("CompanyMail"));
    addText(QStringLiteral("webSite"), QStringLiteral("CompanyWebSite"));
    addText(QStringLiteral("nextInvoiceNumber"), QStringLiteral("CompanyNextInvoiceNumber"));
    // The library is looked up when the function runs, not when the form is built. Without a
    // library the list of choices is empty.
    addChoice(QStringLiteral("currency"), QStringLiteral("CompanyCurrency"), [this] {
        QList<std::pair<QString, QVariant>> choices;
        if (const ZVLibrary* library = ZVLibrary::libraryOf(databaseManager()))
            for (ZVCurrency* currency : library->currencies())
                choices.append({currency->code(), qbWrap(currency)});
        return choices;
    });
}

void ZVCompanyController::refresh()
{
    ZVInvoicingEditor::refresh();
    // The label is null until addFields has run.
    if (!logoWell_)
        return;
    // A logo shows for exactly one selected company; with none or several, or with a null image,
    // the well is cleared.
    const auto* company = objects().size() == 1 ? dynamic_cast<const ZVCompany*>(objects().first()) : nullptr;
    if (!company || company->logo().isNull()) {
        logoWell_->clear();
        return;
    }
    // A fitted logo is stored at scale 3: it shows at its point size, never above the well's.
    QImage logo = company->logo();
    // The floor of 1 keeps a smaller ratio from enlarging the size. An image of 300 by 150 pixels
    // at ratio 3 gives 100 by 50 points and is kept; 900 by 300 gives 300 by 100 and is cut down
    // to 120 by 40.
    const qreal scale = std::max<qreal>(1, logo.devicePixelRatio());
    QSizeF points = QSizeF(logo.size()) / scale;
    if (points.width() > LogoWellSize || points.height() > LogoWellSize)
        points.scale(LogoWellSize, LogoWellSize, Qt::KeepAspectRatio);
    const QImage shown = logo.scaled(points.toSize(), Qt::KeepAspectRatio, Qt::SmoothTransformation);
    logoWell_->setPixmap(QPixmap::fromImage(shown));
}
