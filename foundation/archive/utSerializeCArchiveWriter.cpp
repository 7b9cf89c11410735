/*
 * Sends the framework's primitive writes into a storing archive and, for the path form, turns a
 * finished pass into the new file. The primitives defined here run through Guarded, which records
 * a throw in failed_; OnError sets the same flag. Close, called by the user or else by the
 * destructor, closes the archive and commits the file only while that flag is clear, so a failed
 * pass leaves the path's old content. Over a borrowed archive Close and the destructor do nothing.
 */
#include "foundation/archive/utSerializeCArchiveWriter.h"

#include <exception>
#include <stdexcept>
#include <typeinfo>

#include "foundation/archive/dxoCString.h"
#include "foundation/geometry/geMatrix3.h"
#include "foundation/geometry/geMatrix4.h"
#include "foundation/logging/utLogging.h"
#include "support/text/TextConversions.h"

namespace {

// The matrix's doubles row by row, for a writer of this class over a storing archive only.
template <int N, class Matrix>
bool WriteMatrix(serial::IWriter& writer, const void* value) {
  auto* self = dynamic_cast<utSerializeCArchiveWriter*>(&writer);
  if (value == nullptr || self == nullptr || self->GetArchive()->IsLoading()) return false;
  const Matrix& matrix = *static_cast<const Matrix*>(value);
  for (int i = 0; i < N; ++i) {
    for (int j = 0; j < N; ++j) self->WriteDouble(matrix.Row(i)[j]);
  }
  return true;
}

}  // namespace

// The count of exceptions in flight is kept so that the destructor can tell a new one from those
// already there. A writer made during unwinding starts at 1 and, if the count is still 1 at its
// end, finishes its pass normally.
utSerializeCArchiveWriter::utSerializeCArchiveWriter(platform::Archive* archive)
    : archive_(archive), uncaughtAtStart_(std::uncaught_exceptions()) {
  if (archive == nullptr) throw std::invalid_argument("utSerializeCArchiveWriter: no archive");
  RegisterMatrixHandlers();
}

utSerializeCArchiveWriter::utSerializeCArchiveWriter(const wchar_t* path)
    : file_(std::make_unique<platform::DiskFile>(WideToUtf8(path),
                                                 platform::DiskFile::Mode::Replace)),
      ownedArchive_(std::make_unique<platform::Archive>(*file_, platform::Archive::Mode::Store)),
      archive_(ownedArchive_.get()),
      uncaughtAtStart_(std::uncaught_exceptions()) {
  RegisterMatrixHandlers();
}

utSerializeCArchiveWriter::~utSerializeCArchiveWriter() {
  // Unwinding or after a failure the pass did not finish: the file's own destructor then drops
  // what was written and the path keeps what it held.
  if (!ownedArchive_ || closed_ || failed_ || std::uncaught_exceptions() > uncaughtAtStart_) {
    return;
  }
  try {
    // An exception must not leave a destructor, so a failure here is only logged; a user who has
    // to know calls Close first.
    Close();
  } catch (const std::exception& e) {
    utLogErrorToCategory("Serialization", Utf8ToWide(e.what()).c_str());
  }
}

void utSerializeCArchiveWriter::Close() {
  if (!ownedArchive_ || closed_) return;
  // Set before the steps that can throw, so that after a failed Close neither a second call nor
  // the destructor tries again.
  closed_ = true;
  if (failed_) throw dxoCString(L"Serialization Write Error");
  // The archive has to hand its buffered bytes to the file before the commit puts that file in
  // place.
  ownedArchive_->Close();
  file_->Commit();
}

// Runs one store on the archive and passes an exception on after noting it. Without the note, a
// user who catches the exception and goes on could commit a file with a value missing.
template <class Store>
bool utSerializeCArchiveWriter::Guarded(Store store) {
  try {
    store(*archive_);
  } catch (...) {
    failed_ = true;
    throw;
  }
  return true;
}

bool utSerializeCArchiveWriter::WriteBytes(const void* data, uint32_t count) {
  return Guarded([&](platform::Archive& a) { a.Write(data, count); });
}

bool utSerializeCArchiveWriter::WriteInt64(const int64_t& value) {
  return Guarded([&](platform::Archive& a) { a << value; });
}

bool utSerializeCArchiveWriter::WriteUInt64(const uint64_t& value) {
  return Guarded([&](platform::Archive& a) { a << value; });
}

bool utSerializeCArchiveWriter::WriteUInt32(const uint32_t& value) {
  return Guarded([&](platform::Archive& a) { a << value; });
}

bool utSerializeCArchiveWriter::WriteInt32(const int32_t& value) {
  return Guarded([&](platform::Archive& a) { a << value; });
}

bool utSerializeCArchiveWriter::WriteUInt16(const uint16_t& value) {
  return Guarded([&](platform::Archive& a) { a << value; });
}

bool utSerializeCArchiveWriter::WriteBool(const bool& value) {
  return Guarded([&](platform::Archive& a) { a << value; });
}

bool utSerializeCArchiveWriter::WriteInt16(const int16_t& value) {
  return Guarded([&](platform::Archive& a) { a << value; });
}

bool utSerializeCArchiveWriter::WriteWChar(const char16_t& value) {
  return Guarded([&](platform::Archive& a) { a << value; });
}

bool utSerializeCArchiveWriter::WriteChar(const char& value) {
  return Guarded([&](platform::Archive& a) { a << value; });
}

bool utSerializeCArchiveWriter::WriteUChar(const unsigned char& value) {
  return Guarded([&](platform::Archive& a) { a << value; });
}

bool utSerializeCArchiveWriter::WriteDouble(const double& value) {
  return Guarded([&](platform::Archive& a) { a << value; });
}

bool utSerializeCArchiveWriter::WriteFloat(const float& value) {
  return Guarded([&](platform::Archive& a) { a << value; });
}

void utSerializeCArchiveWriter::OnError(const serial::Status&) {
  // Noted before the throw, since the user may catch the exception and carry on.
  failed_ = true;
  throw dxoCString(L"Serialization Write Error");
}

void utSerializeCArchiveWriter::RegisterMatrixHandlers() {
  RegisterHandler(typeid(utSerializeCArchiveWriter), typeid(geMatrix3), &WriteMatrix<3, geMatrix3>);
  RegisterHandler(typeid(utSerializeCArchiveWriter), typeid(geMatrix4), &WriteMatrix<4, geMatrix4>);
}
