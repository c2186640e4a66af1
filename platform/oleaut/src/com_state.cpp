// COM on a thread: a per-thread count of successful CoInitialize calls not yet undone.
#include "oleaut/oleaut.h"

namespace {
thread_local int32_t t_com_inits = 0;
}

extern "C" {

HRESULT CoInitialize(void*) { return t_com_inits++ == 0 ? kS_OK : kS_FALSE; }

void CoUninitialize(void) {
  if (t_com_inits > 0) --t_com_inits;
}

int32_t OleThreadHasCom(void) { return t_com_inits > 0 ? 1 : 0; }

}  // extern "C"
