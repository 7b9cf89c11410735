#pragma once
// Accesses to the mapping of a named object that another process may cut short under it (any
// process of the same user may set the object's size): touching a page past the object's new end
// raises SIGBUS, which would end the process. Inside Run, such a bus error of the calling thread
// returns to Run, which answers false; the object must then be taken for lost, since whatever the
// interrupted body held in it (its lock too) stays as the body left it.
//
// The body's frames are left without their destructors run, so a body touches raw memory only: it
// cannot throw, and no object with a destructor may live in it while it touches the mapping (a
// scoped lock, an allocation, or the library's upgradable lock operations and condition waits,
// which keep scoped locks of their own). Such objects live around the Run; a lock in the mapping is taken
// and let go in raw steps, each in a Run of its own, with any wait between the Runs. Runs nest;
// every thread has its own.
//
// The handler is installed at the first Run. A SIGBUS outside any Run, or one that another process
// sent, goes to the handler that was installed before (the crash reporter's), or else ends the
// process as it would have without this one.

#include <csetjmp>

class MappingFaultGuard {
 public:
  template <typename Body>
  static bool Run(const Body& body) {
    static_assert(noexcept(body()), "a guarded body touches raw memory only, and cannot throw");
    sigjmp_buf landing;
    sigjmp_buf* const outer = Enter(&landing);
    // The mask is not saved, which would cost a system call at every run: the handler gives the
    // thread back the mask that it had as it faulted before it lands here.
    if (sigsetjmp(landing, 0) != 0) {
      Leave(outer);
      return false;
    }
    body();
    Leave(outer);
    return true;
  }

 private:
  // Makes landing the calling thread's; answers the one it had.
  static sigjmp_buf* Enter(sigjmp_buf* landing);
  static void Leave(sigjmp_buf* outer);
};
