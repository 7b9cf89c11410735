/*
 * Turns the archive exception an action throws into its cause; exceptions of other types pass
 * through to the caller.
 */
#include "testing/ArchiveCause.h"

#include <gtest/gtest.h>

platform::ArchiveException::Cause ArchiveCauseOf(const std::function<void()>& action) {
  try {
    action();
  } catch (const platform::ArchiveException& e) {
    return e.GetCause();
  }
  ADD_FAILURE() << "no archive exception";
  return platform::ArchiveException::Cause::Generic;
}
