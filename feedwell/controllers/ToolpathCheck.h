#pragma once
// A controller's check of job text as a value of its own: it holds what the check needs and
// nothing of the controller, so that any thread may call it, for as long as it likes (the HTTP API
// checks uploads with it while the controller lives on the GUI thread).

#include <functional>
#include <optional>
#include <string_view>

#include "feedwell/controllers/JobText.h"

using ToolpathCheck = std::function<std::optional<JobRefusal>(std::string_view program)>;
