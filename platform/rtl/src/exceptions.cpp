// Messages of the run time's own exceptions. They live in constant blocks, so raising one takes no
// heap block: an out-of-memory error can always be raised.
#include "rtl/exceptions.h"

namespace rtl {
namespace {

constinit AnsiLiteral kAbortMessage("Operation aborted");
constinit AnsiLiteral kOutOfMemoryMessage("Out of memory");
constinit AnsiLiteral kInvalidPointerMessage("Invalid pointer operation");

}  // namespace

EAbort::EAbort() : Exception(kAbortMessage.str()) {}
EOutOfMemory::EOutOfMemory() : Exception(kOutOfMemoryMessage.str()) {}
EInvalidPointer::EInvalidPointer() : Exception(kInvalidPointerMessage.str()) {}

}  // namespace rtl
