#pragma once
// The cause of the archive exception an action throws; a test failure when it throws none.

#include <functional>

#include "platform/archive/ArchiveException.h"

platform::ArchiveException::Cause ArchiveCauseOf(const std::function<void()>& action);
