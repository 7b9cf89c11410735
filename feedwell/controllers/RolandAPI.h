#pragma once
// The process's binding to the DE-3 device library: loads it at run time, takes its interface
// object from the factory export, checks the interface version, and keeps the library loaded for
// as long as anyone holds the binding. One binding is shared per process.

#include <atomic>
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "feedwell/controllers/RolandSdk.h"

namespace roland {
namespace detail {

// Why a binding could not be made. Code 0: the library did not load; 1: its interface was not
// obtained; 2: its interface has the wrong version. The dynamic loader gives no error number, so
// SystemError is 0 and what() carries the loader's own text instead.
class api_exception : public std::runtime_error {
 public:
  api_exception(std::int32_t code, std::uint32_t systemError, const std::string& message)
      : std::runtime_error(message), Code(code), SystemError(systemError) {}

  std::int32_t Code;
  std::uint32_t SystemError;
};

}  // namespace detail

class RolandAPI {
 public:
  // The live binding, or a new one (loading the library) when nobody holds one.
  // Raises detail::api_exception when the library cannot be bound.
  static std::shared_ptr<RolandAPI> Get();

  // The files tried in order: the one the environment names, or else the library beside the
  // executable (when there is one) and then the plain name for the system's library path.
  static std::vector<std::string> LibraryCandidates();

  ~RolandAPI();
  RolandAPI(const RolandAPI&) = delete;
  RolandAPI& operator=(const RolandAPI&) = delete;

  // Valid while the binding lives.
  SdkInterface* Sdk() const { return sdk_; }
  // Whether a device is open through this binding; the last release closes it.
  bool IsOpen() const { return open_.load(); }
  void SetOpen(bool open) { open_.store(open); }

 private:
  RolandAPI();

  void* module_ = nullptr;
  SdkInterface* sdk_ = nullptr;
  std::atomic<bool> open_{false};
};

}  // namespace roland
