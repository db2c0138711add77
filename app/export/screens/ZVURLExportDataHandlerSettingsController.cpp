/*
 * Lets the user set the file an export goes to, by typing it or by picking it in a save dialog.
 * Both routes end in setDataURL on the handler: the line edit through the setter given to the
 * binder, the button through chooseFile and an undo step of its own. shownURL and typedURL convert
 * between the stored URL and the text, so a local file appears as a plain path. A process-wide
 * runner, when set, answers instead of the dialog.
 */
#include "export/screens/ZVURLExportDataHandlerSettingsController.h"

#include "export/ZVExportPlugin.h"
#include "export/ZVURLExportDataHandler.h"
#include "export/screens/ZVExportPaneBinder.h"
#include "platform/QBLocalizedString.h"

#include <QFileDialog>
#include <QHBoxLayout>
#include <QUrl>

namespace {

// The runner sits in a function-local static, so it is shared by every controller and stays in
// force until it is replaced or set to null.
ZVURLExportDataHandlerSettingsController::PanelRunner& panelRunner()
{
    static ZVURLExportDataHandlerSettingsController::PanelRunner runner;
    return runner;
}

// The cast gives null for a null object and for a handler of another type, so callers test the
// result before using it.
ZVURLExportDataHandler* urlHandler(QBRuntimeObject* object)
{
    return dynamic_cast<ZVURLExportDataHandler*>(object);
}

// The file as the user reads it: a local path, any other address as written.
QString shownURL(const QUrl& url)
{
    return url.isLocalFile() ? url.toLocalFile() : url.toString();
}

QUrl typedURL(const QString& text)
{
    if (text.isEmpty())
        return {};
    const QUrl url(text);
    // A one-letter scheme is a drive letter: "C:/out.csv" parses with scheme "c" and becomes a
    // local file, as does "/tmp/out.csv", which has no scheme. Text with a longer scheme, such as
    // "file:", is kept as the URL it spells.
    return url.scheme().isEmpty() || url.scheme().size() == 1 ? QUrl::fromLocalFile(text) : url;
}

} // namespace

void ZVURLExportDataHandlerSettingsController::setPanelRunner(PanelRunner runner)
{
    panelRunner() = std::move(runner);
}

void ZVURLExportDataHandlerSettingsController::loadView()
{
    auto* root = new QWidget;
    auto* row = new QHBoxLayout(root);
    row->setContentsMargins(0, 0, 0, 0);
    dataURLField_ = new QLineEdit(root);
    dataURLField_->setObjectName(QStringLiteral("dataURLField"));
    chooseButton_ = new QPushButton(QStringLiteral("…"), root);
    chooseButton_->setObjectName(QStringLiteral("chooseFileButton"));
    chooseButton_->setToolTip(QBLocalizedString(QStringLiteral("Export")));
    row->addWidget(dataURLField_, 1);
    row->addWidget(chooseButton_);
    connect(chooseButton_, &QPushButton::clicked, this, &ZVURLExportDataHandlerSettingsController::chooseFile);
    // The getter returns an invalid QVariant when the object is no URL handler, which differs from
    // the empty string of a handler with no file yet.
    binder()->bindText(
        dataURLField_, QStringLiteral("dataURL"),
        QBLocalizedString(QStringLiteral("URLExportDataHandler.dataURL"), QStringLiteral("Synchronization")),
        [](QBRuntimeObject* o) { return urlHandler(o) ? QVariant(shownURL(urlHandler(o)->dataURL())) : QVariant(); },
        [](QBRuntimeObject* o, const QVariant& v) {
            if (urlHandler(o))
                urlHandler(o)->setDataURL(typedURL(v.toString()));
        });
    setView(root);
}

void ZVURLExportDataHandlerSettingsController::chooseFile()
{
    ZVURLExportDataHandler* handler = urlHandler(dataHandler());
    if (!handler)
        return;
    // A handler without a configuration has no extension; the filter then stays empty and the
    // dialog gets no name filter. With "csv" the filter is "*.csv".
    const QString extension = handler->plugin() ? handler->plugin()->extension() : QString();
    const QString filter = extension.isEmpty() ? QString() : QStringLiteral("*.%1").arg(extension);
    QString path;
    if (panelRunner()) {
        path = panelRunner()(filter, extension);
    } else {
        QFileDialog panel(isViewLoaded() ? view()->window() : nullptr);
        panel.setOption(QFileDialog::DontUseNativeDialog);
        panel.setAcceptMode(QFileDialog::AcceptSave);
        panel.setLabelText(QFileDialog::Accept, QBLocalizedString(QStringLiteral("Export")));
        if (!filter.isEmpty())
            panel.setNameFilter(filter);
        panel.setDefaultSuffix(extension);
        const QString current = shownURL(handler->dataURL());
        if (!current.isEmpty())
            panel.selectFile(current);
        if (panel.exec() == QDialog::Accepted)
            path = panel.selectedFiles().value(0);
    }
    // A cancelled dialog and an empty answer from the runner both stop here, before an undo step
    // is opened.
    if (path.isEmpty())
        return;
    // A picked path is local, so it needs no typedURL. The step has the same name as the text
    // field's binding, and the field is not written here: it follows the handler.
    ZVExportPaneBinder::undoStep(handler, QBLocalizedString(QStringLiteral("URLExportDataHandler.dataURL"), QStringLiteral("Synchronization")),
                                 [&] { handler->setDataURL(QUrl::fromLocalFile(path)); });
}
