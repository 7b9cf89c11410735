#pragma once
// The host's current document. The operations are named by their result kind and position; the
// host product gives them their meaning, the library fixes their order and signatures.

#include <cstdint>

#include "foundation/uuid/utUuid.h"
#include "support/path/FilePath.h"

namespace services {

class IDocumentService {
 public:
  virtual ~IDocumentService() = default;

  virtual utUuid GetId1() = 0;
  virtual bool GetFlag2() = 0;
  virtual utUuid GetId3() = 0;
  virtual bool GetFlag4() = 0;
  virtual void Notify5() = 0;
  virtual int GetNumber6() = 0;
  virtual void Notify7() = 0;
  virtual int GetNumber8() = 0;
  virtual int GetNumber9() = 0;
  virtual void Notify10() = 0;
  virtual int GetNumber11() = 0;
  virtual FilePath GetPath12() = 0;
  // The answer comes as the result; result, when given, receives a second flag.
  virtual bool Query13(std::int32_t value, bool* result) = 0;
  virtual void Notify14() = 0;
};

class IDocumentServiceProvider {
 public:
  virtual IDocumentService* GetDocumentService() = 0;

 protected:
  // Never deleted through this interface.
  ~IDocumentServiceProvider() = default;
};

}  // namespace services
