/*
 * Turns the framework's primitive reads into extractions from a loading archive. Both constructors
 * leave archive_ set, so the read methods use it unchecked; the path form opens the file, lays its
 * own archive over it and points archive_ there. The read methods return true or throw, so a
 * caller learns of cut data by exception. Matrices go through handlers registered at construction,
 * which lead back into ReadDouble.
 */
#include "foundation/archive/utSerializeCArchiveReader.h"

#include <stdexcept>
#include <typeinfo>

#include "foundation/archive/dxoCString.h"
#include "foundation/geometry/geMatrix3.h"
#include "foundation/geometry/geMatrix4.h"
#include "platform/archive/ArchiveException.h"
#include "support/text/TextConversions.h"

namespace {

// The matrix's doubles row by row, for a reader of this class over a loading archive only.
template <int N, class Matrix>
bool ReadMatrix(serial::IReader& reader, void* value) {
  // The cast gives null for a reader of another class. All three conditions are tested before the
  // first double, so a refusal has consumed nothing and left the matrix as it was.
  auto* self = dynamic_cast<utSerializeCArchiveReader*>(&reader);
  if (value == nullptr || self == nullptr || self->GetArchive()->IsStoring()) return false;
  Matrix& matrix = *static_cast<Matrix*>(value);
  for (int i = 0; i < N; ++i) {
    for (int j = 0; j < N; ++j) self->ReadDouble(matrix.Row(i)[j]);
  }
  return true;
}

}  // namespace

utSerializeCArchiveReader::utSerializeCArchiveReader(platform::Archive* archive)
    : archive_(archive) {
  if (archive == nullptr) throw std::invalid_argument("utSerializeCArchiveReader: no archive");
  RegisterMatrixHandlers();
}

// The members are initialised in the order of their declaration, which this form relies on: the
// archive needs the open file, and archive_ needs the archive. Destruction runs backwards, so the
// archive goes before its file.
utSerializeCArchiveReader::utSerializeCArchiveReader(const wchar_t* path)
    : file_(std::make_unique<platform::DiskFile>(WideToUtf8(path), platform::DiskFile::Mode::Read)),
      ownedArchive_(std::make_unique<platform::Archive>(*file_, platform::Archive::Mode::Load)),
      archive_(ownedArchive_.get()) {
  RegisterMatrixHandlers();
}

bool utSerializeCArchiveReader::ReadBytes(void* data, uint32_t count) {
  // The archive reports a short raw read only through the count, so the exception is made here;
  // part of the buffer may be filled by then.
  if (archive_->Read(data, count) != count) {
    throw platform::ArchiveException(platform::ArchiveException::Cause::EndOfFile,
                                     archive_->GetFileName());
  }
  return true;
}

bool utSerializeCArchiveReader::ReadInt64(int64_t& value) {
  *archive_ >> value;
  return true;
}

bool utSerializeCArchiveReader::ReadUInt64(uint64_t& value) {
  *archive_ >> value;
  return true;
}

bool utSerializeCArchiveReader::ReadUInt32(uint32_t& value) {
  *archive_ >> value;
  return true;
}

bool utSerializeCArchiveReader::ReadInt32(int32_t& value) {
  *archive_ >> value;
  return true;
}

bool utSerializeCArchiveReader::ReadUInt16(uint16_t& value) {
  *archive_ >> value;
  return true;
}

bool utSerializeCArchiveReader::ReadBool(bool& value) {
  *archive_ >> value;
  return true;
}

bool utSerializeCArchiveReader::ReadInt16(int16_t& value) {
  *archive_ >> value;
  return true;
}

bool utSerializeCArchiveReader::ReadWChar(char16_t& value) {
  *archive_ >> value;
  return true;
}

bool utSerializeCArchiveReader::ReadChar(char& value) {
  *archive_ >> value;
  return true;
}

bool utSerializeCArchiveReader::ReadUChar(unsigned char& value) {
  *archive_ >> value;
  return true;
}

bool utSerializeCArchiveReader::ReadDouble(double& value) {
  *archive_ >> value;
  return true;
}

bool utSerializeCArchiveReader::ReadFloat(float& value) {
  *archive_ >> value;
  return true;
}

void utSerializeCArchiveReader::OnError(const serial::Status&) {
  throw dxoCString(L"Serialization Read Error");
}

void utSerializeCArchiveReader::RegisterMatrixHandlers() {
  RegisterHandler(typeid(utSerializeCArchiveReader), typeid(geMatrix3), &ReadMatrix<3, geMatrix3>);
  RegisterHandler(typeid(utSerializeCArchiveReader), typeid(geMatrix4), &ReadMatrix<4, geMatrix4>);
}
