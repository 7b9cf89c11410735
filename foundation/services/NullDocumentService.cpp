/*
 * Answers document queries with default-constructed identifiers and path and with zeros; both
 * plain flags are true, while Query13 is false.
 */
#include "foundation/services/NullDocumentService.h"

namespace services::detail {

utUuid NullDocumentService::GetId1() { return utUuid(); }
bool NullDocumentService::GetFlag2() { return true; }
utUuid NullDocumentService::GetId3() { return utUuid(); }
bool NullDocumentService::GetFlag4() { return true; }
void NullDocumentService::Notify5() {}
int NullDocumentService::GetNumber6() { return 0; }
void NullDocumentService::Notify7() {}
int NullDocumentService::GetNumber8() { return 0; }
int NullDocumentService::GetNumber9() { return 0; }
void NullDocumentService::Notify10() {}
int NullDocumentService::GetNumber11() { return 0; }
FilePath NullDocumentService::GetPath12() { return FilePath(); }

bool NullDocumentService::Query13(std::int32_t, bool* result) {
  // The pointer is optional, so it is tested before the write; a caller that passes one can read
  // it afterwards without having initialised it.
  if (result) *result = false;
  return false;
}

void NullDocumentService::Notify14() {}

}  // namespace services::detail
