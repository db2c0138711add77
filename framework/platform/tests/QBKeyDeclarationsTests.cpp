/*
 * Checks which keys an object accepts as declared. Three small classes declare keys in different
 * ways, and a table of cases compares the text faultOfKey returns, where empty means declared.
 * Debug builds also check that setting or announcing an undeclared key ends the process, which is
 * why those calls run in death tests.
 */
#include "platform/QBClass.h"
#include "platform/QBKeyDeclarations.h"
#include "platform/QBRuntimeObject.h"

#include <gtest/gtest.h>

namespace {

class KeyedNote : public QBRuntimeObject {
    QB_RUNTIME_CLASS(KeyedNote)
public:
    const QString& text() const { return text_; }
    void setText(const QString& text) { setAndNotify(text_, text, u"text"); }
    QString summary() const { return text_.left(10); }
    // Announces a key as a hand-written setter would.
    void announce(QAnyStringView key) { didChangeValueForKey(key); }

private:
    QString text_;
};

// Adds no property, only an announced key, so "text" can reach it by inheritance alone.
class KeyedSubNote : public KeyedNote {
    QB_RUNTIME_CLASS(KeyedSubNote)
};

// Answers keys beyond its table on purpose, as a bag of settings does.
class KeyedSettings : public QBRuntimeObject {
    QB_RUNTIME_CLASS(KeyedSettings)
};

QB_DEFINE_RUNTIME_CLASS(KeyedNote, QBRuntimeObject, [](QBClassBuilder<KeyedNote>& c) {
    c.property(QStringLiteral("text"), &KeyedNote::text, &KeyedNote::setText);
    // The path "storedText.length" declares its first key, "storedText", although no property has
    // that name.
    c.property(QStringLiteral("summary"), &KeyedNote::summary)
        .dependsOn({QStringLiteral("text"), QStringLiteral("storedText.length")});
    // Declares "isLong" through its dependency alone; there is no getter behind it.
    c.dependent(QStringLiteral("isLong"), {QStringLiteral("text")});
})
QB_DEFINE_RUNTIME_CLASS(KeyedSubNote, KeyedNote, [](QBClassBuilder<KeyedSubNote>&) {
    QBKeyDeclarations::declareAnnouncedKeys(QStringLiteral("KeyedSubNote"), {QStringLiteral("cache")});
})
QB_DEFINE_RUNTIME_CLASS(KeyedSettings, QBRuntimeObject, [](QBClassBuilder<KeyedSettings>&) {})

TEST(QBKeyDeclarations, AKeyIsDeclaredByTheTableItsDependentsOrAClassThatAnswersAny)
{
    // Has to come before the cases: the last one expects KeyedSettings to accept a key its empty
    // table lacks.
    QBKeyDeclarations::allowUndeclaredKeys(KeyedSettings::staticClass());
    const KeyedNote note;
    const KeyedSubNote subNote;
    const KeyedSettings settings;
    // Declarations pass from a class to its subclasses and not back: "cache" is fine for subNote
    // but a fault for note.
    const struct {
        const char* name;
        const QBRuntimeObject* object;
        const char* key;
        const char* fault;
    } cases[] = {
        {"a property", &note, "text", ""},
        {"a derived property", &note, "summary", ""},
        {"a dependent key", &note, "isLong", ""},
        {"the object itself", &note, "self", ""},
        {"an inherited property", &subNote, "text", ""},
        {"a key a property depends on", &note, "storedText", ""},
        {"a key declared as announced", &subNote, "cache", ""},
        {"a key its subclass announces", &note, "cache", "KeyedNote declares no key \"cache\""},
        {"a misspelt key", &note, "txet", "KeyedNote declares no key \"txet\""},
        {"a key of another class", &subNote, "employer", "KeyedSubNote declares no key \"employer\""},
        {"the case counts", &note, "Text", "KeyedNote declares no key \"Text\""},
        {"any key of a class that answers undeclared keys", &settings, "printer.paper", ""},
    };
    for (const auto& each : cases) {
        SCOPED_TRACE(each.name);
        EXPECT_EQ(QBKeyDeclarations::faultOfKey(*each.object, QString::fromLatin1(each.key)),
                  QString::fromLatin1(each.fault));
    }
}

#ifndef QT_NO_DEBUG
TEST(QBKeyDeclarationsDeathTest, ADebugBuildStopsOnAnUndeclaredKeySetOrAnnouncedToAnObserver)
{
    // This style starts the test program anew for the dying child instead of going on from a fork.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    KeyedNote note;
    // The statement runs in the child process, so note is unchanged here whatever it does.
    EXPECT_DEATH(note.setValueForKey(QStringLiteral("x"), QStringLiteral("txet")), "KeyedNote declares no key \"txet\"");
    // Set before anyone observes, so it does not count in heard.
    EXPECT_TRUE(note.setValueForKey(QStringLiteral("x"), QStringLiteral("text")));

    int heard = 0;
    const QBObservation observation =
        note.observe(QStringLiteral("summary"), [&](QBRuntimeObject*, const QString&, const QBKeyValueChange&) { ++heard; });
    // The observer watches "summary", which depends on "text", so announcing "text" takes heard to
    // 1.
    note.announce(u"text");
    EXPECT_EQ(heard, 1) << "a declared key passes and reaches its dependents";
    EXPECT_DEATH(note.announce(u"txet"), "KeyedNote declares no key \"txet\"");
    // The death test above counted nothing in this process, so announcing the observed key itself
    // takes heard from 1 to 2.
    note.announce(u"summary");
    EXPECT_EQ(heard, 2);
}
#endif

} // namespace
