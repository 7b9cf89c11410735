// The manager is process-wide: CTest runs every case in a process of its own.
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "foundation/features/Feature.h"
#include "foundation/features/FeatureHandle.h"
#include "foundation/features/FeatureManager.h"

namespace {

dbg::FeatureManager& Manager() { return *dbg::FeatureManager::Instance(); }

TEST(FeatureManager, SwitchesByName) {
  dbg::Feature feature("trialFEATURE", "A trial.", true);
  EXPECT_EQ(Manager().Find("trialFEATURE"), &feature);
  EXPECT_EQ(feature.GetState(), 0) << "switches start off";
  EXPECT_FALSE(Manager().IsEnabled("trialFEATURE"));

  Manager().Enable("trialFEATURE");
  EXPECT_EQ(feature.GetState(), 1);
  // A value other than 1 shows that the number itself is kept, not just on or off.
  Manager().SetEnabled("trialFEATURE", 5);
  EXPECT_EQ(Manager().GetState("trialFEATURE"), 5);
  EXPECT_TRUE(Manager().IsEnabled("trialFEATURE"));
  EXPECT_TRUE(feature.IsEnabled());
  // From 5 the first toggle gives 0 and the second gives 1, not 5 again.
  Manager().Toggle("trialFEATURE");
  EXPECT_EQ(feature.GetState(), 0);
  Manager().Toggle("trialFEATURE");
  EXPECT_EQ(feature.GetState(), 1);
}

TEST(FeatureManager, UnknownNamesChangeNothing) {
  dbg::Feature feature("known", "", true);
  // Another word, another case, a prefix, a trailing blank and the empty name: a match has to be
  // exact.
  for (const std::string name : {"unknown", "KNOWN", "know", "known ", ""}) {
    Manager().Enable(name);
    Manager().SetEnabled(name, 3);
    Manager().Toggle(name);
    EXPECT_EQ(Manager().Find(name), nullptr) << name;
    EXPECT_EQ(Manager().GetState(name), 0) << name;
    EXPECT_FALSE(Manager().IsEnabled(name)) << name;
  }
  EXPECT_EQ(feature.GetState(), 0);
}

TEST(FeatureManager, NamesAreReadUpToTheirFirstZeroCharacter) {
  // The explicit length of 7 keeps the zero character and what follows it; without it the name
  // would be just "cut".
  dbg::Feature feature(std::string("cut\0off", 7), "", true);
  EXPECT_EQ(Manager().Find("cut"), &feature);
  // The stored name counts as "cut" while the requested one keeps all seven characters, so even
  // the switch's own full name finds nothing.
  EXPECT_EQ(Manager().Find(std::string("cut\0off", 7)), nullptr);
}

TEST(FeatureManager, TheFirstSwitchOfANameAnswersForIt) {
  dbg::Feature first("shared", "first", true);
  dbg::Feature second("shared", "second", true);
  dbg::Feature unregistered("alone", "", false);
  // Only the first switch counts: the second was refused by name and the third did not ask to
  // join.
  EXPECT_EQ(Manager().GetCount(), 1);
  EXPECT_EQ(Manager().Find("shared"), &first);
  EXPECT_EQ(Manager().Find("alone"), nullptr);
  // An explicit Add is refused for the same reason as the one in the constructor, and null is
  // ignored.
  Manager().Add(&second);
  Manager().Add(nullptr);
  EXPECT_EQ(Manager().GetCount(), 1);
  // A switch built without registering can still join later; its destructor then takes it out.
  Manager().Add(&unregistered);
  EXPECT_EQ(Manager().Find("alone"), &unregistered);
  Manager().Enable("shared");
  EXPECT_TRUE(first.IsEnabled());
  EXPECT_FALSE(second.IsEnabled());
}

TEST(FeatureManager, ADestroyedSwitchLeavesTheManager) {
  auto feature = std::make_unique<dbg::Feature>("shortLived", "", true);
  dbg::Feature stays("stays", "", true);
  EXPECT_EQ(Manager().GetCount(), 2);
  feature.reset();
  EXPECT_EQ(Manager().Find("shortLived"), nullptr);
  EXPECT_EQ(Manager().GetCount(), 1);
  // The remaining switch has moved up from position 1 to 0.
  EXPECT_EQ(Manager().GetName(0), "stays");
  {
    // The inner scope destroys the handle, and with it the switch, before the last check.
    const dbg::FeatureHandle handle(new dbg::Feature("owned", "by a handle", true));
    EXPECT_EQ(Manager().Find("owned"), handle.Get());
    EXPECT_EQ(handle->GetDescription(), "by a handle");
  }
  EXPECT_EQ(Manager().Find("owned"), nullptr);
}

TEST(FeatureManager, PositionsOutsideTheListGiveNothing) {
  dbg::Feature feature("only", "the only one", true);
  // With one switch listed, -1 tests the lower bound and 1 is the first position past the end.
  for (const int index : {-1, 1, 2}) {
    EXPECT_EQ(Manager().GetName(index), "") << index;
    EXPECT_EQ(Manager().GetDescription(index), "") << index;
    Manager().ToggleAt(index);
  }
  EXPECT_EQ(feature.GetState(), 0);
  EXPECT_EQ(Manager().GetName(0), "only");
  EXPECT_EQ(Manager().GetDescription(0), "the only one");
  Manager().ToggleAt(0);
  EXPECT_EQ(feature.GetState(), 1);
}

TEST(FeatureManager, ListingSortsOnFirstThenByName) {
  EXPECT_EQ(Manager().Describe(true, "\n"), "");
  dbg::Feature b("B", "second letter", true);
  dbg::Feature a("A", "first letter", true);
  dbg::Feature longer("AB", "prefix sorts first", true);
  // std::string compares characters as unsigned, so the first byte, 0xC3 or 195, ranks after "A"
  // at 65 even where char is signed.
  dbg::Feature high("\xC3\xA9", "bytes above 127 sort last", true);
  dbg::Feature on("Z", "on", true);
  Manager().Enable("B");
  // A negative state is on as well, so this switch belongs to the first group.
  Manager().SetEnabled("Z", -2);
  EXPECT_EQ(Manager().Describe(true, "\n"),
            " + 0 B : second letter\n"
            " + 1 Z : on\n"
            " - 2 A : first letter\n"
            " - 3 AB : prefix sorts first\n"
            " - 4 \xC3\xA9 : bytes above 127 sort last\n");
  EXPECT_EQ(Manager().GetName(2), "A") << "positions follow the listing";
  // Position 2 held "AB" in the order of registration and holds "A" since the sort, so this toggle
  // shows that positions follow the sorted list.
  Manager().ToggleAt(2);
  EXPECT_TRUE(a.IsEnabled());
  // "A" is on by now and moves ahead of "B"; without positions the name follows the sign directly.
  EXPECT_EQ(Manager().Describe(false, ";"),
            " + A : first letter; + B : second letter; + Z : on; - AB : prefix sorts first;"
            " - \xC3\xA9 : bytes above 127 sort last;");
}

}  // namespace
