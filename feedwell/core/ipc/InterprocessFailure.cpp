#include "feedwell/core/ipc/InterprocessFailure.h"

#include <iostream>

void ReportInterprocessFailure(std::string_view operation, const char* message) {
  std::cout << message << std::endl;
}
