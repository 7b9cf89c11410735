#pragma once
// An OpenGL rendering context without a window, in place of a hidden window with a device context
// and a legacy rendering context: EGL on Mesa's surfaceless platform first, then the device
// platform, then the default display; a desktop OpenGL context with no version requested, which
// gives the compatibility profile. OpenGL functions are reached through eglGetProcAddress, so that
// nothing links a windowing system's OpenGL library.
//
// Each step reports its failure with the step's name and eglGetError()'s code.

#include <cstdint>
#include <string>

namespace platform {

// The OpenGL functions the capability collection calls; null until loaded.
struct GlFunctions {
  using GetStringFunction = const unsigned char* (*)(unsigned int name);
  using GetStringiFunction = const unsigned char* (*)(unsigned int name, unsigned int index);
  using GetErrorFunction = unsigned int (*)();
  using GetIntegervFunction = void (*)(unsigned int name, int* data);

  GetStringFunction GetString = nullptr;
  GetStringiFunction GetStringi = nullptr;
  GetErrorFunction GetError = nullptr;
  GetIntegervFunction GetIntegerv = nullptr;
};

class EglContext {
 public:
  struct Failure {
    std::string step;
    std::int32_t code = 0;
  };

  EglContext() = default;
  ~EglContext() { Release(); }

  EglContext(const EglContext&) = delete;
  EglContext& operator=(const EglContext&) = delete;

  // "Initializing EGL display": no platform gave a display that initialises.
  bool OpenDisplay(Failure& failure);
  // "Choosing EGL config": no RGBA config with 32 colour bits and a 24-bit depth buffer for OpenGL.
  // The context can still be made without a config where the driver allows it.
  bool ChooseConfig(Failure& failure);
  // "Binding the OpenGL API", "Creating EGL context".
  bool CreateContext(Failure& failure);
  // "Making EGL context current"; then the OpenGL functions are loaded ("Loading OpenGL functions").
  bool MakeCurrent(Failure& failure);

  const GlFunctions& Gl() const { return gl_; }
  // Makes the context not current and releases it and the display.
  void Release();

 private:
  void* display_ = nullptr;
  void* config_ = nullptr;
  void* context_ = nullptr;
  bool current_ = false;
  GlFunctions gl_;
};

}  // namespace platform
