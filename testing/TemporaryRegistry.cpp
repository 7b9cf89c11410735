/*
 * Points configuration lookups at folder_, already created when the constructor's body runs.
 */
#include "testing/TemporaryRegistry.h"

TemporaryRegistry::TemporaryRegistry() {
  environment_.Set("XDG_CONFIG_HOME", folder_.Native());
  environment_.Unset("FEEDWELL_MACHINE_REGISTRY");
}
