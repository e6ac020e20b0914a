/*
 * Checks how automation values convert, how calls by member name reach an object, and how classes
 * are created by name. Counter is the object behind the last two: a Variant passes Get, Put and
 * Call on to its Invoke, and a registered factory hands out new instances. Registrations last as
 * long as their scope, so the tests leave the registry as they found it.
 */
#include "platform/automation/AutomationError.h"
#include "platform/automation/ClassRegistry.h"

#include <gtest/gtest.h>

using namespace zantoro::automation;

namespace {

class Counter : public Object {
public:
    // Serves every kind of access: the name is matched first, then the kind. Value writes on Put
    // and reads on any other kind, while Add answers only to Call.
    Variant Invoke(InvokeKind kind, const std::string& member, const Args& args) override
    {
        if (Is(member, "Value")) {
            if (kind == InvokeKind::Put) {
                // The value of a Put is the last argument.
                value = args.back().ToInt64();
                return {};
            }
            return value;
        }
        if (Is(member, "Add") && kind == InvokeKind::Call) {
            // An argument that was not passed reads as Omitted instead of failing, which is how a
            // second argument is detected.
            if (Arg(args, 1).IsOmitted())
                value += Arg(args, 0).ToInt64();
            else
                throw AutomationError("two arguments");
            return value;
        }
        // shared_from_this needs an object owned by a shared_ptr, so Counter has to be made with
        // make_shared, as the tests do.
        if (Is(member, "Self"))
            return Variant(shared_from_this());
        // Also reached by Add with a kind other than Call.
        ThrowUnknown("Counter", member);
    }
    std::int64_t value = 0;
};

} // namespace

TEST(Variant, ConversionsFollowAutomationRules)
{
    EXPECT_EQ(Variant().ToString(), "");
    EXPECT_EQ(Variant().ToInt64(), 0);
    EXPECT_EQ(Variant(" 42 ").ToInt32(), 42);
    EXPECT_EQ(Variant("3.5").ToDouble(), 3.5);
    EXPECT_EQ(Variant(2.5).ToInt64(), 2); // banker's rounding
    EXPECT_EQ(Variant(3.5).ToInt64(), 4);
    // True is -1 in automation, not 1 as in C++.
    EXPECT_EQ(Variant(true).ToInt64(), -1);
    EXPECT_EQ(Variant(7).ToString(), "7");
    EXPECT_EQ(Variant(199.6).ToString(), "199.6");
    EXPECT_TRUE(Variant("True").ToBool());
    EXPECT_THROW(Variant::Null().ToInt32(), VariantConversionError);
    EXPECT_THROW(Variant("abc").ToInt32(), VariantConversionError);
    // 2^40 fits 64 bits but not 32, and is refused instead of being cut off.
    EXPECT_THROW(Variant(int64_t{1} << 40).ToInt32(), VariantConversionError);
    EXPECT_THROW(Variant::Omitted().ToString(), VariantConversionError);
    EXPECT_THROW(Variant(1).ToObject(), VariantConversionError);
    // A null object pointer turns into an empty value, not into an object.
    EXPECT_TRUE(Variant(ObjectPtr{}).IsEmpty());
    EXPECT_TRUE(Variant::Null().IsUnassigned());
}

TEST(Object, MembersByNameIgnoringCase)
{
    Variant counter(std::make_shared<Counter>());
    counter.Put("VALUE", 5);
    EXPECT_EQ(counter.Call("add", {3}).ToInt64(), 8);
    // Self returns the same object, so the 5 + 3 = 8 from above is visible through it.
    EXPECT_EQ(counter.Get("Self").Get("value").ToInt64(), 8);
    EXPECT_THROW(counter.Call("Add", {1, 2}), AutomationError);
    EXPECT_THROW(counter.Get("Missing"), UnknownMemberError);
}

TEST(ClassRegistry, CreatesRegisteredClassesAndRestoresOnScopeExit)
{
    EXPECT_THROW(ClassRegistry::Create("Test.Counter"), ClassNotRegisteredError);
    {
        ScopedRegistration reg("Test.Counter", [] { return std::make_shared<Counter>(); });
        auto a = ClassRegistry::Create("Test.Counter");
        auto b = ClassRegistry::Create("Test.Counter");
        // The factory runs for each Create, so two calls give two objects.
        EXPECT_NE(a, b);
        {
            // The inner registration hides the outer one until its scope ends. An exception from
            // its factory reaches the caller as ClassNotRegisteredError, not as the original
            // runtime_error.
            ScopedRegistration failing("Test.Counter", []() -> ObjectPtr { throw std::runtime_error("no"); });
            EXPECT_THROW(ClassRegistry::Create("Test.Counter"), ClassNotRegisteredError);
        }
        EXPECT_NO_THROW(ClassRegistry::Create("Test.Counter"));
    }
    EXPECT_FALSE(ClassRegistry::IsRegistered("Test.Counter"));
}

TEST(ClassRegistry, ThreadInitialisationBalances)
{
    // Counts from the present value, as the thread may already be initialised; two calls in and
    // one out leave it one higher.
    const int before = InitCount();
    InitializeThread();
    InitializeThread();
    UninitializeThread();
    EXPECT_EQ(InitCount(), before + 1);
    UninitializeThread();
    EXPECT_EQ(InitCount(), before);
}
