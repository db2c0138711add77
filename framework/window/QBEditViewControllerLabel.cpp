/*
 * Sets up a text field to act as a static label, without frame, focus or editing.
 */
#include "window/QBEditViewControllerLabel.h"

QBEditViewControllerLabel::QBEditViewControllerLabel(const QString& text, QWidget* parent) : QBTextField(parent)
{
    setTag(LabelTag);
    setText(text);
    setReadOnly(true);
    setFrame(false);
    setFocusPolicy(Qt::NoFocus);
    setAttribute(Qt::WA_TranslucentBackground);
    setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    // sizePolicy() returns a copy, so the changed policy must be set back.
    QSizePolicy policy = sizePolicy();
    policy.setHorizontalPolicy(QSizePolicy::Preferred);
    setSizePolicy(policy);
}
