/*
 * Runs a guard's call at destruction and logs whatever it throws, since an exception leaving a
 * destructor, noexcept by default, would end the program.
 */
#include "support/function/utFunction.h"

#include <exception>
#include <string>

#include "foundation/logging/utLogging.h"

utStackFunction<>::~utStackFunction() {
  if (!deferred_) return;
  try {
    deferred_.Invoke();
  } catch (const std::exception& error) {
    const std::string text = std::string("Guarded call threw: ") + error.what();
    utLogTextToCategory("ScopeGuard", 4, text.c_str());
  } catch (...) {
    utLogTextToCategory("ScopeGuard", 4, "Guarded call threw an unknown exception");
  }
}
