// A small library around the plug-in's host-log binding: at load it records its own module handle
// the way the plug-in's entry does, and it exports a way to call LogToHost.
#include "UntMorlintAPI.h"
#include "win/module.h"

namespace {
__attribute__((constructor)) void RecordInstance() {
  SetHInstance(win::ModuleOfAddress(reinterpret_cast<const void*>(&RecordInstance)));
}
}  // namespace

extern "C" __attribute__((visibility("default"))) void ProbeLogToHost(const char* data, size_t length) {
  LogToHost(rtl::AnsiString(data, length));
}
