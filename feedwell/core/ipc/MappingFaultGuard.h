#pragma once
// Accesses to the mapping of a named object that another process may cut short under it (any
// process of the same user may set the object's size): touching a page past the object's new end
// raises SIGBUS, which would end the process. Inside Run, such a bus error of the calling thread
// returns to Run, which answers false; the object must then be taken for lost, since whatever the
// interrupted body held in it (its lock too) stays as the body left it. The body's frames are left
// without their destructors run, so it must hold nothing of this process that needs releasing: no
// allocation, no lock outside the mapping. Runs nest; every thread has its own.
//
// The handler is installed at the first Run. A SIGBUS outside any Run, or one that another process
// sent, goes to the handler that was installed before (the crash reporter's), or else ends the
// process as it would have without this one.

#include <csetjmp>

class MappingFaultGuard {
 public:
  template <typename Body>
  static bool Run(const Body& body) {
    sigjmp_buf landing;
    sigjmp_buf* const outer = Enter(&landing);
    // The mask is not saved, which would cost a system call at every run: the handler unblocks
    // SIGBUS itself before it lands here.
    if (sigsetjmp(landing, 0) != 0) {
      Leave(outer);
      return false;
    }
    try {
      body();
    } catch (...) {
      Leave(outer);
      throw;
    }
    Leave(outer);
    return true;
  }

 private:
  // Makes landing the calling thread's; answers the one it had.
  static sigjmp_buf* Enter(sigjmp_buf* landing);
  static void Leave(sigjmp_buf* outer);
};
