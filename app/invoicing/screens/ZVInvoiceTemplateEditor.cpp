/*
 * Sets up one long text field bound to the templates' "content" for the base editor.
 */
#include "ZVInvoiceTemplateEditor.h"

#include <QFont>
#include <QFontDatabase>
#include <QPlainTextEdit>

ZVInvoiceTemplateEditor::ZVInvoiceTemplateEditor(QObject* parent)
    : ZVInvoicingEditor(QStringLiteral("EditInvoiceTemplateAction"), parent)
{
}

void ZVInvoiceTemplateEditor::addFields()
{
    QPlainTextEdit* text = addLongText(QStringLiteral("content"), QStringLiteral("InvoiceTemplates"));
    // QWIDGETSIZE_MAX means no maximum height in Qt, so the text can fill its pane.
    text->setMaximumHeight(QWIDGETSIZE_MAX);
    text->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    text->setLineWrapMode(QPlainTextEdit::NoWrap);
}
