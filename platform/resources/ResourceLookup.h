#pragma once
// The resource functions of the platform, over the tables that resource libraries carry
// (ResourceTable.h). A module is a library's handle from dlopen.

#include <cstdint>
#include <optional>

#include "platform/resources/ResourceTable.h"

namespace resources {

// In place of FindResourceW with LoadResource, LockResource and SizeofResource: the bytes of the
// module's resource of this kind and identifier, in whichever language the module has it first.
// Nothing for a null module, a module without a table of its own (tables of the libraries it
// depends on do not count) or a resource it does not carry. The bytes live as long as the module
// stays loaded.
std::optional<ResourceBytes> FindResource(void* module, ResourceName kind, ResourceName id);

// In place of LoadStringW: copies the module's string `id` into the buffer, at most capacity - 1
// characters and a terminator, and returns the count without the terminator. 0 and nothing
// written when the module lacks the string (its entry is empty), when the entry is damaged, and for
// no buffer or a capacity below 1.
int32_t LoadString(void* module, uint16_t id, wchar_t* buffer, int32_t capacity);

}  // namespace resources
