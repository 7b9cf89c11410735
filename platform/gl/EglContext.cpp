#include "platform/gl/EglContext.h"

#include <EGL/egl.h>
#include <EGL/eglext.h>

#include <cstring>

namespace platform {
namespace {

bool HasExtension(const char* extensions, const char* name) {
  if (!extensions) return false;
  const std::size_t length = std::strlen(name);
  for (const char* at = std::strstr(extensions, name); at; at = std::strstr(at + 1, name)) {
    const bool starts = at == extensions || at[-1] == ' ';
    const bool ends = at[length] == ' ' || at[length] == '\0';
    if (starts && ends) return true;
  }
  return false;
}

bool Fail(EglContext::Failure& failure, const char* step) {
  failure.step = step;
  failure.code = static_cast<std::int32_t>(eglGetError());
  return false;
}

// The display when it initialises, else EGL_NO_DISPLAY.
EGLDisplay Initialised(EGLDisplay display) {
  if (display == EGL_NO_DISPLAY) return EGL_NO_DISPLAY;
  EGLint major = 0;
  EGLint minor = 0;
  if (eglInitialize(display, &major, &minor) == EGL_TRUE) return display;
  return EGL_NO_DISPLAY;
}

EGLDisplay OpenPlatformDisplay() {
  const char* clientExtensions = eglQueryString(EGL_NO_DISPLAY, EGL_EXTENSIONS);
  const auto getPlatformDisplay =
      reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(eglGetProcAddress("eglGetPlatformDisplayEXT"));
  if (getPlatformDisplay && HasExtension(clientExtensions, "EGL_MESA_platform_surfaceless")) {
    const EGLDisplay display = Initialised(getPlatformDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr));
    if (display != EGL_NO_DISPLAY) return display;
  }
  const auto queryDevices = reinterpret_cast<PFNEGLQUERYDEVICESEXTPROC>(eglGetProcAddress("eglQueryDevicesEXT"));
  if (getPlatformDisplay && queryDevices && HasExtension(clientExtensions, "EGL_EXT_platform_device")) {
    EGLDeviceEXT devices[16];
    EGLint count = 0;
    if (queryDevices(16, devices, &count) == EGL_TRUE) {
      for (EGLint i = 0; i < count; ++i) {
        const EGLDisplay display = Initialised(getPlatformDisplay(EGL_PLATFORM_DEVICE_EXT, devices[i], nullptr));
        if (display != EGL_NO_DISPLAY) return display;
      }
    }
  }
  return Initialised(eglGetDisplay(EGL_DEFAULT_DISPLAY));
}

template <typename Function>
Function Load(const char* name) {
  return reinterpret_cast<Function>(eglGetProcAddress(name));
}

}  // namespace

void EglContext::Release() {
  if (display_ == nullptr) return;
  if (current_) eglMakeCurrent(display_, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
  if (context_ != nullptr) eglDestroyContext(display_, context_);
  eglTerminate(display_);
  eglReleaseThread();
  display_ = config_ = context_ = nullptr;
  current_ = false;
  gl_ = GlFunctions();
}

bool EglContext::OpenDisplay(Failure& failure) {
  display_ = OpenPlatformDisplay();
  return display_ != nullptr || Fail(failure, "Initializing EGL display");
}

bool EglContext::ChooseConfig(Failure& failure) {
  // No surface kind is asked for: the context is used without any surface.
  const EGLint attributes[] = {EGL_RED_SIZE,   8,  EGL_GREEN_SIZE,      8,
                               EGL_BLUE_SIZE,  8,  EGL_DEPTH_SIZE,      24,
                               EGL_SURFACE_TYPE, 0, EGL_RENDERABLE_TYPE, EGL_OPENGL_BIT,
                               EGL_NONE};
  EGLConfig config = nullptr;
  EGLint count = 0;
  if (eglChooseConfig(display_, attributes, &config, 1, &count) != EGL_TRUE || count < 1) {
    return Fail(failure, "Choosing EGL config");
  }
  config_ = config;
  return true;
}

bool EglContext::CreateContext(Failure& failure) {
  if (eglBindAPI(EGL_OPENGL_API) != EGL_TRUE) return Fail(failure, "Binding the OpenGL API");
  const EGLint noAttributes[] = {EGL_NONE};
  context_ = eglCreateContext(display_, config_ ? config_ : EGL_NO_CONFIG_KHR, EGL_NO_CONTEXT, noAttributes);
  return context_ != EGL_NO_CONTEXT || Fail(failure, "Creating EGL context");
}

bool EglContext::MakeCurrent(Failure& failure) {
  if (eglMakeCurrent(display_, EGL_NO_SURFACE, EGL_NO_SURFACE, context_) != EGL_TRUE) {
    return Fail(failure, "Making EGL context current");
  }
  current_ = true;
  gl_.GetString = Load<GlFunctions::GetStringFunction>("glGetString");
  gl_.GetStringi = Load<GlFunctions::GetStringiFunction>("glGetStringi");
  gl_.GetError = Load<GlFunctions::GetErrorFunction>("glGetError");
  gl_.GetIntegerv = Load<GlFunctions::GetIntegervFunction>("glGetIntegerv");
  return (gl_.GetString && gl_.GetError && gl_.GetIntegerv) || Fail(failure, "Loading OpenGL functions");
}

}  // namespace platform
