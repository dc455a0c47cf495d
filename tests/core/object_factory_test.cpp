// The typed creation table: a call is checked against the class's parameter
// list before anything is made, and a call that does not fit is reported with
// the class, the call site and the argument.
#include <gtest/gtest.h>

#include "tests/core/world_fixture.h"

using namespace vltest;

namespace {

// A class with every kind of parameter, as the game's classes register them.
class TTyped : public TOBJ {
 public:
  // Takes one parameter of each kind the table knows (whole number, real number, flag, object,
  // joint) and keeps each value as received, so the tests can see how every argument was
  // converted.
  TTyped(TOBJList* owner, int32_t x, float scale, bool flag, TOBJ* target, TJoint* joint)
      : TOBJ(owner), GotX(x), GotScale(scale), GotFlag(flag), GotTarget(target), GotJoint(joint) {
    Name = "TTyped";
    Group = GroupOverlay;
  }
  int32_t GotX;
  float GotScale;
  bool GotFlag;
  TOBJ* GotTarget;
  TJoint* GotJoint;
};

// The result is kept at namespace scope so registration runs during static initialisation, before
// any test. The kinds are listed in the constructor's parameter order, and the first test asserts
// that registration succeeded.
const bool kTyped = RegisterObjectClass<TTyped, int32_t, float, bool, TOBJ*, TJoint*>("TTypedForTest");

class ObjectFactory : public WorldTest {};

TEST_F(ObjectFactory, TypedRegistrationPassesEveryKindInOrder) {
  ASSERT_TRUE(kTyped);
  TProbe& target = Probe("target", GroupEnemy);
  target.WithPart(10, 10);
  TJoint* joint = target.Parts[0];
  // The call shows the conversions: -7.9 becomes -7 because conversion to an integer truncates
  // towards zero, and 2 becomes true.
  auto* made = static_cast<TTyped*>(SpawnObject(*world, "TTypedForTest", {-7.9, 1.5, 2, &target, joint}));
  ASSERT_NE(made, nullptr);
  EXPECT_EQ(made->GotX, -7);  // towards zero
  EXPECT_FLOAT_EQ(made->GotScale, 1.5f);
  EXPECT_TRUE(made->GotFlag);
  EXPECT_EQ(made->GotTarget, &target);
  EXPECT_EQ(made->GotJoint, joint);
  // A call that fits the signature writes nothing to the factory log.
  EXPECT_TRUE(factoryLog.empty());
}

TEST_F(ObjectFactory, CallsThatDoNotFitCreateNothingAndNameClassSiteAndArgument) {
  TProbe& target = Probe("target", GroupEnemy);
  target.WithPart(10, 10);
  struct Case {
    const char* what;
    TObjectArgs args;
    const char* expect;
  };
  const Case cases[] = {
      {"too few", {1, 2, 3, static_cast<TOBJ*>(&target)}, "needs 5 arguments (number, number, number, object, joint), got 4"},
      {"too many", {1, 2, 3, static_cast<TOBJ*>(&target), target.Parts[0], 6}, "got 6"},
      {"object for a number", {static_cast<TOBJ*>(&target), 2, 3, static_cast<TOBJ*>(&target), target.Parts[0]},
       "argument 1 should be a number, got an object"},
      {"number for an object", {1, 2, 3, 4, target.Parts[0]}, "argument 4 should be an object, got a number"},
      {"object for a joint", {1, 2, 3, static_cast<TOBJ*>(&target), static_cast<TOBJ*>(&target)},
       "argument 5 should be a joint, got an object"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    factoryLog.clear();
    const int before = world->Count();
    // This records the line number of the SpawnObject call on the next line, which the error
    // message must name, so the two lines have to stay next to each other.
    const int line = __LINE__ + 1;
    EXPECT_EQ(SpawnObject(*world, "TTypedForTest", c.args), nullptr);
    // An unchanged object count shows the call is rejected before any object is constructed.
    EXPECT_EQ(world->Count(), before);
    ASSERT_EQ(factoryLog.size(), 1u);
    const std::string& m = factoryLog[0];
    EXPECT_NE(m.find("TTypedForTest"), std::string::npos) << m;
    EXPECT_NE(m.find("object_factory_test.cpp:" + std::to_string(line)), std::string::npos) << m;
    EXPECT_NE(m.find(c.expect), std::string::npos) << m;
  }
}

TEST_F(ObjectFactory, OptionalTrailingParametersAndDescribedCallers) {
  int made = 0;
  // The message checked below reads "1 to 2 arguments", so the second number is optional.
  ScopedRegistration reg("TOptionalForTest", TObjectSignature{{TArgKind::Number, TArgKind::Number}, 1},
                         [&](TOBJList& w, const TObjectArgs& a) -> TOBJ* {
                           // Adds 1 plus the second argument. {1} gives 1 and {1, 10} gives 11,
                           // for 12 in total, so a missing optional argument reads as 0.
                           made += 1 + a.Int(1);
                           return new TProbe(&w, "opt", GroupOverlay);
                         });
  EXPECT_NE(SpawnObject(*world, "TOptionalForTest", {1}), nullptr);
  EXPECT_NE(SpawnObject(*world, "TOptionalForTest", {1, 10}), nullptr);
  EXPECT_EQ(made, 12);
  // The caller description appears in the message after "called from".
  EXPECT_EQ(SpawnObject(*world, "TOptionalForTest", {}, "script command Test"), nullptr);
  ASSERT_EQ(factoryLog.size(), 1u);
  EXPECT_NE(factoryLog[0].find("called from script command Test: needs 1 to 2 arguments (number, [number]), got 0"),
            std::string::npos)
      << factoryLog[0];
}

TEST_F(ObjectFactory, UnknownNamesAreReportedOncePerName) {
  EXPECT_EQ(SpawnObject(*world, "TNobodyRegisteredThis", {1}), nullptr);
  // Asking again for the same unknown name adds no second log entry.
  EXPECT_EQ(SpawnObject(*world, "TNobodyRegisteredThis", {2}), nullptr);
  ASSERT_EQ(factoryLog.size(), 1u);
  EXPECT_NE(factoryLog[0].find("TNobodyRegisteredThis"), std::string::npos);
}

}  // namespace
