// Says for each argument ("host[:port]") whether it names this machine with port 8080: one line of
// 1 or 0 each. The tests run it under a host name of their own (in a UTS namespace of its own).
#include <iostream>

#include "feedwell/core/web/OwnHostNames.h"

int main(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) std::cout << (NamesThisMachine(argv[i], 8080) ? 1 : 0) << "\n";
  return 0;
}
