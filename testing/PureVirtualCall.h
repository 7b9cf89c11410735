#pragma once
// Calls a pure virtual function, as a constructor does that calls a virtual function its class
// does not define: the C++ run time's pure-call handler runs.

void CallPureVirtualFunction();
