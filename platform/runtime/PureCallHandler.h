#pragma once
// The run time's hook for a call of a pure virtual function (a call through an object under
// construction or destruction, or through a dangling pointer). Without a handler the run time's
// own behaviour stands: a message on standard error, then std::terminate.

namespace platform {

using PureCallHandler = void (*)();

// Installs the handler (null removes it) and answers the previous one.
PureCallHandler SetPureCallHandler(PureCallHandler handler);

}  // namespace platform
