#include "foundation/QBDynamicCast.h"

#include <gtest/gtest.h>

namespace {

struct Base {
    virtual ~Base() = default;
};
struct Other : Base {};
// A second base first: the static cast must shift the pointer as the dynamic one does.
struct Padding {
    virtual ~Padding() = default;
    long padding = 0;
};
struct Wanted : Padding, Base {};
struct Derived : Wanted {};

} // namespace

// Whatever class is expected, the answer is dynamic_cast's: the expected class is only
// the one answered without searching.
TEST(QBDynamicCast, AnswersAsDynamicCastWhateverClassIsExpected)
{
    Other other;
    Wanted wanted;
    Derived derived;
    Base* const objects[] = {&other, &wanted, &derived, nullptr};
    // The target itself, or a class derived from it.
    const std::type_info* const expectations[] = {&typeid(Wanted), &typeid(Derived)};
    for (Base* object : objects) {
        for (const std::type_info* expected : expectations) {
            SCOPED_TRACE(expected->name());
            EXPECT_EQ(QB::dynamicCastExpecting<Wanted>(object, *expected), dynamic_cast<Wanted*>(object));
        }
        EXPECT_EQ(QB::dynamicCastExpecting<Wanted>(object), dynamic_cast<Wanted*>(object));
    }
}
