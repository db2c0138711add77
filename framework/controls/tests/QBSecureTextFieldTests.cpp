/*
 * Drives a password field with simulated keys and focus changes and checks when its text counts as
 * edited, when it is committed and how it is shown. Leaving the field after typing runs the
 * handler and the action signal, while sendAction() does so without typing and also pushes the
 * bound model property. TabbingWindow supplies the focus neighbours for the first test, and
 * Credentials is the model at the other end of the binding. The remaining tests cover masking,
 * accessory views, text colour and the shadow offset.
 */
#include "controls/QBSecureTextField.h"
#include "foundation/QBObjectExtensions.h"
#include "foundation/QBPropertyBinder.h"
#include "platform/QBClass.h"
#include "platform/QBRuntimeObject.h"

#include <QApplication>
#include <QClipboard>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace {

class Credentials : public QBRuntimeObject {
    QB_RUNTIME_CLASS(Credentials)
public:
    const QString& password() const { return password_; }
    // The key passed here has to match the property name registered below and used in the binding.
    void setPassword(const QString& password) { setAndNotify(password_, password, u"password"); }

private:
    QString password_;
};

} // namespace

QB_DEFINE_RUNTIME_CLASS(Credentials, QBRuntimeObject, [](QBClassBuilder<Credentials>& c) {
    c.property("password", &Credentials::password, &Credentials::setPassword);
})

namespace {

// A window with a plain field, the secure field and another plain field, so
// that tabbing passes through the secure one.
struct TabbingWindow {
    TabbingWindow()
    {
        auto* layout = new QVBoxLayout(&window);
        layout->addWidget(before);
        layout->addWidget(field);
        layout->addWidget(after);
        window.show();
        window.activateWindow();
        // Focus starts in the first field, so that one tab() enters the secure field and a second
        // one leaves it.
        before->setFocus();
        QApplication::processEvents();
    }

    // The key goes to whatever holds the focus, so the window must have a focus widget when this
    // is called.
    void tab() { QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab); }

    // Declared first because the three fields take its address as their parent; it also deletes
    // them.
    QWidget window;
    // Qt's default tab order is the order of creation, so the order of these three members matters
    // as well as the layout.
    QLineEdit* before = new QLineEdit(&window);
    QBSecureTextField* field = new QBSecureTextField(&window);
    QLineEdit* after = new QLineEdit(&window);
};

TEST(QBSecureTextField, ActionAndHandlerRunOnlyWhenTheUserChangedTheText)
{
    TabbingWindow setup;
    QBSecureTextField* field = setup.field;
    int handled = 0;
    field->setBlock([&handled](QBSecureTextField*, const QString&, const QVariant&) { ++handled; });
    QSignalSpy actions(field, &QBSecureTextField::actionSent);

    // First pass: the focus enters and leaves without a key typed, so editing starts and ends but
    // nothing is sent.
    setup.tab();
    ASSERT_TRUE(field->hasFocus());
    EXPECT_TRUE(field->isEditing());
    setup.tab();
    EXPECT_FALSE(field->isEditing());
    EXPECT_EQ(handled, 0);
    EXPECT_EQ(actions.size(), 0);

    QTest::keyClick(setup.after, Qt::Key_Backtab);
    ASSERT_TRUE(field->hasFocus());
    QTest::keyClick(field, Qt::Key_A);
    EXPECT_TRUE(field->isEdited());
    setup.tab();
    EXPECT_EQ(handled, 1);
    EXPECT_EQ(actions.size(), 1);
    EXPECT_TRUE(field->isEdited()); // kept until editing starts again

    // Entering again clears the edited mark, which is why leaving without typing keeps the count
    // at 1.
    QTest::keyClick(setup.after, Qt::Key_Backtab);
    EXPECT_FALSE(field->isEdited());
    setup.tab();
    EXPECT_EQ(handled, 1);
}

TEST(QBSecureTextField, SendActionAlwaysPushesTheBinderAndRunsTheHandler)
{
    Credentials model;
    QBSecureTextField field;
    QB::bindProperty(&field, "stringValue", &model, "password");
    field.setStringValue("secret");
    EXPECT_TRUE(model.password().isEmpty()); // set by the program: not pushed yet
    QStringList seen;
    field.setBlock([&seen](QBSecureTextField*, const QString& value, const QVariant&) { seen.append(value); });
    QSignalSpy actions(&field, &QBSecureTextField::actionSent);
    field.sendAction();
    EXPECT_EQ(model.password(), "secret");
    EXPECT_EQ(seen, QStringList({"secret"}));
    EXPECT_EQ(actions.size(), 1);
}

TEST(QBSecureTextField, TextIsMaskedAndNeverCopied)
{
    QBSecureTextField field;
    field.setStringValue(QString());
    EXPECT_EQ(field.text(), "");
    EXPECT_EQ(field.echoMode(), QLineEdit::Password);
    EXPECT_TRUE(field.inputMethodHints() & Qt::ImhSensitiveData);
    field.setStringValue("hunter2");
    field.selectAll();
    // Emptied first, so that text left by something else cannot be taken for a copy.
    QApplication::clipboard()->clear();
    QTest::keyClick(&field, Qt::Key_C, Qt::ControlModifier);
    QTest::keyClick(&field, Qt::Key_X, Qt::ControlModifier);
    EXPECT_TRUE(QApplication::clipboard()->text().isEmpty());
    // Cutting must not delete the text either.
    EXPECT_EQ(field.text(), "hunter2");
}

TEST(QBSecureTextField, AccessoriesKeepTheTextClearAndFollowTheField)
{
    QWidget window;
    auto* field = new QBSecureTextField(&window);
    // Created without a parent: setting it as accessory makes it a child of the field, which then
    // deletes it.
    auto* button = new QPushButton;
    button->resize(16, 16);
    field->setLeftAccessoryView(button);
    field->resize(200, 24);
    window.show();
    // 16 for the button's width plus a gap of 3; the side without an accessory gets no margin.
    EXPECT_EQ(field->textMargins().left(), 19);
    EXPECT_EQ(field->textMargins().right(), 0);
    EXPECT_EQ(button->parentWidget(), field);
    EXPECT_EQ(button->x(), 0);

    field->setEnabled(false);
    EXPECT_FALSE(button->isEnabled());
    field->setEnabled(true);
    EXPECT_TRUE(button->isEnabled());
    field->hide();
    // isHidden() reports a widget's own state, and hiding a parent does not set it. True here
    // means that the field hid the button itself.
    EXPECT_TRUE(button->isHidden());
    field->show();
    EXPECT_FALSE(button->isHidden());
}

TEST(QBSecureTextField, UnframedTextIsWhiteOnAnEmphasizedRowUnlessEditing)
{
    QWidget window;
    auto* field = new QBSecureTextField(&window);
    auto* other = new QLineEdit(&window);
    other->move(0, 40);
    window.show();
    window.activateWindow();
    // Keeps the focus out of the field, since white applies only while it is not being edited.
    other->setFocus();
    field->setFrame(false);
    field->setBackgroundStyle(true);
    EXPECT_EQ(field->textColor(), QColor(Qt::white));
    EXPECT_EQ(field->palette().color(QPalette::Active, QPalette::Text), QColor(Qt::white));

    field->setFocus();
    QApplication::processEvents();
    ASSERT_TRUE(field->isEditing());
    EXPECT_NE(field->textColor(), QColor(Qt::white));

    // With the focus moved away again, editing no longer explains the colour: the frame alone has
    // to keep it from being white.
    other->setFocus();
    field->setFrame(true);
    EXPECT_NE(field->textColor(), QColor(Qt::white));
}

TEST(QBSecureTextField, ShadowOffsetIsStoredWithYNegated)
{
    QBSecureTextField field;
    // The height of 1 is read back as -1, while the width is kept.
    field.setTextShadowOffset(QSizeF(0, 1));
    EXPECT_EQ(field.textShadowOffset(), QSizeF(0, -1));
}

} // namespace
