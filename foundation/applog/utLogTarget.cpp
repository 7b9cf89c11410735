/*
 * The default target: it ignores messages and flushes nothing, so a derived class overrides only
 * what it needs.
 */
#include "foundation/applog/utLogTarget.h"

#include "foundation/applog/utLoggerDetail.h"

utLogTarget::utLogTarget() : impl_(std::make_unique<utLoggerDetail::utLogTargetImpl>()) {}

// Defined here because destroying impl_ needs the complete utLogTargetImpl, which the header only
// declares.
utLogTarget::~utLogTarget() = default;

void utLogTarget::OnLogMessage(std::shared_ptr<utLogMessage> message) {}

void utLogTarget::Flush() {}
