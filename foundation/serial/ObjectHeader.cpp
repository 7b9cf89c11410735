/*
 * Writes and checks the tag and version that open an object's data, reporting the outcome through
 * the returned status and not through OnError itself.
 */
#include "foundation/serial/ObjectHeader.h"

#include "foundation/serial/IReader.h"
#include "foundation/serial/IWriter.h"

namespace serial {

Status WriteHeader(const ISerializable&, IWriter& writer, int32_t version) {
  if (writer.WriteString(ObjectHeaderTag) && writer.WriteInt32(version)) return Status::Ok();
  return Status(Status::kHeaderNotWritten);
}

Status ReadHeader(const ISerializable&, IReader& reader, int32_t& version) {
  version = -1;
  std::string tag;
  reader.ReadString(tag);
  // Reading into a local keeps version at -1 when the read fails.
  int32_t stored = -1;
  if (!tag.empty() && tag == ObjectHeaderTag && reader.ReadInt32(stored)) {
    version = stored;
    return Status::Ok();
  }
  return Status(Status::kHeaderMissing);
}

}  // namespace serial
