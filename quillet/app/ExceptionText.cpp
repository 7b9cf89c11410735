/*
 * Names an exception by its dynamic type, which typeid reads through the polymorphic reference.
 */
#include "quillet/app/ExceptionText.h"

#include "support/text/TextConversions.h"
#include "support/text/TypeName.h"

std::wstring ExceptionText(const std::exception& exception) {
  return Utf8ToWide(DemangledTypeName(typeid(exception))) + L":" + Utf8ToWide(exception.what());
}
