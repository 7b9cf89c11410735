#include "testing/PureVirtualCall.h"

// Outside an anonymous namespace and through a function the optimiser may not look into, so that the
// call in the constructor of PureBase really goes through its vtable.
struct PureBase;
void CallDo(PureBase* base);

struct PureBase {
  PureBase() { CallDo(this); }
  virtual ~PureBase() = default;
  virtual void Do() = 0;
};

struct PureDerived : PureBase {
  void Do() override {}
};

__attribute__((noipa)) void CallDo(PureBase* base) { base->Do(); }

void CallPureVirtualFunction() { PureDerived object; }
