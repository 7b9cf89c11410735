// Switches made by static initialisers, the way a library that owns switches makes them. The test
// program names nothing of this file.
#include "foundation/features/Feature.h"
#include "foundation/features/FeatureHandle.h"

namespace {

const dbg::FeatureHandle kTrialSwitch(
    new dbg::Feature("testTRIAL_SWITCH", "A switch registered during start-up.", true));

}  // namespace
