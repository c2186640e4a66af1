#include "iconv_convert.h"

#include <iconv.h>

#include <bit>
#include <cerrno>
#include <cstring>

#include "rtl/exceptions.h"

namespace rtl::detail {
namespace {

// Closes the conversion descriptor on every way out.
class IconvHandle {
 public:
  IconvHandle(const char* to, const char* from) : handle_(iconv_open(to, from)) {
    if (handle_ == reinterpret_cast<iconv_t>(-1)) {
      throw EConvertError(AnsiString("Cannot convert text from " + std::string(from) + " to " + to + ": " +
                                     std::strerror(errno)));
    }
  }
  ~IconvHandle() { iconv_close(handle_); }
  IconvHandle(const IconvHandle&) = delete;
  IconvHandle& operator=(const IconvHandle&) = delete;
  iconv_t get() const { return handle_; }

 private:
  iconv_t handle_;
};

size_t SkipLength(const char* in, size_t left, bool from_utf16) {
  if (!from_utf16) return 1;
  if (left < 2) return left;
  char16_t unit;
  std::memcpy(&unit, in, 2);
  if (unit >= 0xD800 && unit <= 0xDBFF && left >= 4) {
    char16_t next;
    std::memcpy(&next, in + 2, 2);
    if (next >= 0xDC00 && next <= 0xDFFF) return 4;
  }
  return 2;
}

}  // namespace

const char* NativeUtf16() { return std::endian::native == std::endian::little ? "UTF-16LE" : "UTF-16BE"; }

std::string IconvConvert(const char* to, const char* from, std::string_view input, bool from_utf16,
                         std::string_view replacement) {
  IconvHandle cd(to, from);
  std::string output;
  char buffer[1024];
  char* in = const_cast<char*>(input.data());  // iconv's signature; it does not write the input
  size_t in_left = input.size();
  while (in_left > 0) {
    char* out = buffer;
    size_t out_left = sizeof buffer;
    const size_t rc = iconv(cd.get(), &in, &in_left, &out, &out_left);
    output.append(buffer, static_cast<size_t>(out - buffer));
    if (rc != static_cast<size_t>(-1)) continue;
    if (errno == E2BIG) continue;
    // EILSEQ (invalid or not representable) or EINVAL (cut off at the end): replace and go on.
    const size_t skip = errno == EINVAL && !from_utf16 ? in_left : SkipLength(in, in_left, from_utf16);
    output.append(replacement);
    in += skip;
    in_left -= skip;
    iconv(cd.get(), nullptr, nullptr, nullptr, nullptr);  // back to the initial shift state
  }
  char* out = buffer;
  size_t out_left = sizeof buffer;
  iconv(cd.get(), nullptr, nullptr, &out, &out_left);  // a stateful target's closing sequence
  output.append(buffer, static_cast<size_t>(out - buffer));
  return output;
}

}  // namespace rtl::detail
