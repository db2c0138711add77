/*
 * Checks the tables of named constants: lookup by name, value, description or stored ID, order of
 * registration, and archiving. Each class has its own table with one registered instance per
 * constant, so results are compared by pointer. A stored ID is the class name, a dot and the
 * constant's name. A failed lookup gives null, but an unknown separator character or archived name
 * yields a new instance outside the tables.
 */
#include "foundation/QBBoolean.h"
#include "foundation/QBCharacterSeparator.h"
#include "foundation/QBStringEncoding.h"

#include <gtest/gtest.h>

TEST(QBConstant, BooleanNamesIncludingOldStoredForms)
{
    EXPECT_EQ(QBBoolean::constantWithName("Yes"), QBBoolean::trueBoolean());
    EXPECT_EQ(QBBoolean::constantWithName("1"), QBBoolean::trueBoolean());
    EXPECT_EQ(QBBoolean::constantWithName("No"), QBBoolean::falseBoolean());
    EXPECT_EQ(QBBoolean::constantWithName("0"), QBBoolean::falseBoolean());
    EXPECT_EQ(QBBoolean::constantWithName("true"), nullptr);
    EXPECT_EQ(QBBoolean::constantWithValue(1), QBBoolean::trueBoolean());
    // The order follows the values, so No comes before Yes.
    EXPECT_EQ(QBBoolean::falseBoolean()->compare(*QBBoolean::trueBoolean()), -1);
    EXPECT_EQ(QBBoolean::trueBoolean()->compare(*QBBoolean::falseBoolean()), 1);
    EXPECT_EQ(QBBoolean::trueBoolean()->ID(), "QBBoolean.Yes");
}

TEST(QBConstant, EachClassHasItsOwnTable)
{
    // Value 1 also belongs to Yes, so the answer depends on the class asked.
    EXPECT_EQ(QBStringEncoding::constantWithValue(1), QBStringEncoding::ASCIIStringEncoding());
    EXPECT_EQ(QBStringEncoding::constantWithName("Yes"), nullptr);
    EXPECT_EQ(QBBoolean::constantWithName("ASCIIStringEncoding"), nullptr);
    EXPECT_EQ(QBBoolean::constants().size(), 2);
    // The base class has a table too, and constants of derived classes do not appear in it.
    EXPECT_EQ(QBConstant::sharedManager("QBConstant").constants().size(), 0);
    EXPECT_EQ(QBStringEncoding::constants().size(), 34);
    EXPECT_EQ(QBStringEncoding::constants().first(), QBStringEncoding::ASCIIStringEncoding());
    EXPECT_EQ(QBStringEncoding::constants().last(), QBStringEncoding::ISO2022CNStringEncoding());
    // These values exceed a signed 32-bit integer, 0x80000A05 being 2147486213, so they must be
    // carried in 64 bits.
    EXPECT_EQ(QBStringEncoding::constantWithValue(0x80000A05LL), QBStringEncoding::HZGB2312StringEncoding());
    EXPECT_EQ(QBStringEncoding::UTF16LittleEndianStringEncoding()->value(), 0x94000100LL);
    EXPECT_EQ(QBStringEncoding::ISOLatin10StringEncoding()->XMLEncoding(), "latin10");
}

TEST(QBConstant, StoredFormReadsBackOnlyForItsClass)
{
    const QBCharacterSeparator* tab = QBCharacterSeparator::tabSeparator();
    EXPECT_EQ(tab->ID(), "QBCharacterSeparator.TabSeparator");
    EXPECT_EQ(QBCharacterSeparator::constantWithID(tab->ID()), tab);
    EXPECT_EQ(QBBoolean::constantWithID(tab->ID()), nullptr);
    // The part after the dot is looked up like a name, so the older form 1 works here too.
    EXPECT_EQ(QBBoolean::constantWithID("QBBoolean.1"), QBBoolean::trueBoolean());
}

TEST(QBConstant, SeparatorsInRegistrationOrder)
{
    QStringList names;
    for (const QBCharacterSeparator* separator : QBCharacterSeparator::constants())
        names << separator->name();
    // Registration order is not value order: the tab has value 9 and comes last, after the comma
    // with 44. Inserting a constant in the middle changes this list.
    EXPECT_EQ(names, QStringList({"NoSeparator", "SpaceSeparator", "DotSeparator", "CommaSeparator",
                                  "QuoteSeparator", "SemicolonSeparator", "TabSeparator"}));
    EXPECT_EQ(QBCharacterSeparator::tabSeparator()->character(), "\t");
    EXPECT_EQ(QBCharacterSeparator::tabSeparator()->value(), 9);
}

TEST(QBConstant, SeparatorForCharacter)
{
    // The no-break space and the narrow no-break space both lead to the registered space
    // separator.
    EXPECT_EQ(QBCharacterSeparator::constantWithCharacter(QString(QChar(0x00A0))).get(),
              QBCharacterSeparator::spaceSeparator());
    EXPECT_EQ(QBCharacterSeparator::constantWithCharacter(QString(QChar(0x202F))).get(),
              QBCharacterSeparator::spaceSeparator());
    EXPECT_EQ(QBCharacterSeparator::constantWithCharacter(";").get(), QBCharacterSeparator::semicolonSeparator());
    // No constant is registered for this character, so each call makes a new one, named after the
    // character and with value -1. It does not enter the table, so a lookup by name still finds
    // nothing, and the returned pointer must be kept while the instance is used.
    auto bar = QBCharacterSeparator::constantWithCharacter("|");
    auto other = QBCharacterSeparator::constantWithCharacter("|");
    EXPECT_EQ(bar->name(), "|");
    EXPECT_EQ(bar->character(), "|");
    EXPECT_EQ(bar->value(), -1);
    EXPECT_NE(bar.get(), other.get());
    EXPECT_EQ(QBCharacterSeparator::constantWithName("|"), nullptr);
}

TEST(QBConstant, ArchivedConstantReadsBackAsTheRegisteredInstance)
{
    const QVariantMap archived = QBCharacterSeparator::commaSeparator()->archiveValues();
    EXPECT_EQ(archived.value("name"), QVariant("CommaSeparator"));
    EXPECT_EQ(archived.value("value").toLongLong(), 44);
    // Decoding gives back the registered instance itself, so comparing pointers still works after
    // a round trip.
    EXPECT_EQ(QBConstant::decodeArchived("QBCharacterSeparator", archived).get(),
              QBCharacterSeparator::commaSeparator());

    // A name the class no longer knows survives as an unregistered instance of that class.
    auto unknown = QBConstant::decodeArchived("QBBoolean", {{"name", "Maybe"}, {"value", 7}});
    ASSERT_NE(unknown, nullptr);
    EXPECT_EQ(unknown->className(), "QBBoolean");
    EXPECT_EQ(unknown->ID(), "QBBoolean.Maybe");
    EXPECT_EQ(unknown->value(), 7);

    // This archived class name is read as the base class, as the ID shows.
    auto old = QBConstant::decodeArchived("TSKConstant", {{"name", "Old"}, {"value", 3}});
    ASSERT_NE(old, nullptr);
    EXPECT_EQ(old->ID(), "QBConstant.Old");

    // The values are good, but a class name that is not known gives null rather than a base
    // instance.
    EXPECT_EQ(QBConstant::decodeArchived("NotAConstantClass", archived), nullptr);
}

TEST(QBConstant, DescriptionFallsBackToTheName)
{
    EXPECT_EQ(QBBoolean::trueBoolean()->description(), "Yes");
    EXPECT_EQ(QBBoolean::constantWithDescription("No"), QBBoolean::falseBoolean());
    // The match is case-sensitive.
    EXPECT_EQ(QBBoolean::constantWithDescription("no"), nullptr);
}

TEST(QBConstant, StoredFormAcrossRegisteredClasses)
{
    // Asked on the base class, the part before the dot picks the table. An unlisted class, an
    // unknown name or an ID without a dot gives null.
    EXPECT_EQ(QBConstant::constantWithID("QBBoolean.Yes"), QBBoolean::trueBoolean());
    EXPECT_EQ(QBConstant::constantWithID("QBBoolean.0"), QBBoolean::falseBoolean());
    EXPECT_EQ(QBConstant::constantWithID("QBStringEncoding.UTF8StringEncoding"), QBStringEncoding::UTF8StringEncoding());
    EXPECT_EQ(QBConstant::constantWithID("QBBoolean.Maybe"), nullptr);
    EXPECT_EQ(QBConstant::constantWithID("Unlisted.Yes"), nullptr);
    EXPECT_EQ(QBConstant::constantWithID("Yes"), nullptr);
}
