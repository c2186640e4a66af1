// Modules over the dynamic loader: dlopen by path, dlsym by exact name, dlclose, and dladdr to find
// the module of an address. A module handle is the loader's handle of the object, which glibc makes
// the object's link map, so ModuleOfAddress answers the same handle that LoadLibrary did. A module
// found by address holds no load of its own: it stays loaded only as long as its loaders keep it.
#include "win/module.h"

#include <dlfcn.h>
#include <link.h>
#include <unistd.h>

#include <cstring>
#include <mutex>

namespace win {
namespace {

// The reason of the last failed load, per thread; a fixed buffer, so nothing is left to destroy.
thread_local char t_load_error[1024];

void NoteLoadError(const char* text) {
  std::strncpy(t_load_error, text != nullptr ? text : "", sizeof t_load_error - 1);
  t_load_error[sizeof t_load_error - 1] = '\0';
}

struct ExecutableOverride {
  std::mutex mutex;
  std::string path;
};

// Made on first use and never destroyed, like every process-wide state of this layer.
ExecutableOverride& TheOverride() {
  static auto* state = new ExecutableOverride;
  return *state;
}

std::string RealExecutablePath() {
  char buffer[4096];
  const ssize_t length = readlink("/proc/self/exe", buffer, sizeof buffer);
  if (length <= 0 || static_cast<size_t>(length) >= sizeof buffer) return {};
  return std::string(buffer, static_cast<size_t>(length));
}

}  // namespace

HMODULE LoadLibrary(const char* path) {
  if (path == nullptr || *path == '\0') {
    NoteLoadError("no library path given");
    return nullptr;
  }
  // A name without a slash would send dlopen through the library search path; it names a file in
  // the current folder instead, as any other relative path does.
  const std::string file = std::strchr(path, '/') != nullptr ? std::string(path) : "./" + std::string(path);
  HMODULE module = dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (module == nullptr) NoteLoadError(dlerror());
  return module;
}

void* GetProcAddress(HMODULE module, const char* name) {
  if (module == nullptr || name == nullptr) return nullptr;
  // dlsym needs a handle that dlopen gave: the link map of a library that came in as a dependency
  // has no symbol search list of its own until it is opened. Opening it again without loading it
  // gives that handle (the same pointer) for the lookup; the extra reference goes at once.
  link_map* map = nullptr;
  if (dlinfo(module, RTLD_DI_LINKMAP, &map) != 0 || map == nullptr) return nullptr;
  const bool main_program = map->l_name == nullptr || *map->l_name == '\0';
  void* opened = dlopen(main_program ? nullptr : map->l_name, RTLD_LAZY | RTLD_NOLOAD);
  if (opened == nullptr) return nullptr;
  void* symbol = dlsym(opened, name);
  dlclose(opened);
  return symbol;
}

bool FreeLibrary(HMODULE module) { return module != nullptr && dlclose(module) == 0; }

std::string LastLoadError() { return t_load_error; }

std::string ExecutablePath() {
  {
    ExecutableOverride& state = TheOverride();
    std::lock_guard lock(state.mutex);
    if (!state.path.empty()) return state.path;
  }
  return RealExecutablePath();
}

void SetExecutablePathForTesting(const std::string& path) {
  ExecutableOverride& state = TheOverride();
  std::lock_guard lock(state.mutex);
  state.path = path;
}

HMODULE ModuleOfAddress(const void* address) {
  Dl_info info;
  link_map* map = nullptr;
  if (dladdr1(address, &info, reinterpret_cast<void**>(&map), RTLD_DL_LINKMAP) == 0) return nullptr;
  return map;
}

std::string ModuleFileName(HMODULE module) {
  if (module == nullptr) return {};
  link_map* map = nullptr;
  if (dlinfo(module, RTLD_DI_LINKMAP, &map) != 0 || map == nullptr) return {};
  // The main program's link map has no name of its own.
  if (map->l_name == nullptr || *map->l_name == '\0') return RealExecutablePath();
  return map->l_name;
}

}  // namespace win
