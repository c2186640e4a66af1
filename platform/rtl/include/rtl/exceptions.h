// The class library's exception kinds. Every message is 8-bit text in the ANSI code page.
#pragma once

#include <exception>

#include "rtl/ansi_string.h"

namespace rtl {

class Exception : public std::exception {
 public:
  explicit Exception(AnsiString message) : message_(std::move(message)) {}
  const AnsiString& Message() const noexcept { return message_; }
  const char* what() const noexcept override { return message_.c_str(); }

 private:
  AnsiString message_;
};

// Silent cancellation; message "Operation aborted".
class EAbort : public Exception {
 public:
  EAbort();
  using Exception::Exception;
};

class EOutOfMemory : public Exception {  // "Out of memory"
 public:
  EOutOfMemory();
};
class EInvalidPointer : public Exception {  // "Invalid pointer operation"
 public:
  EInvalidPointer();
};
class EConvertError : public Exception {
  using Exception::Exception;
};
class EOSError : public Exception {
 public:
  EOSError(AnsiString message, int error_code) : Exception(std::move(message)), error_code_(error_code) {}
  int ErrorCode() const noexcept { return error_code_; }

 private:
  int error_code_;
};

// Streams: "Cannot open file "%s". %s" and "Cannot create file "%s". %s".
class EStreamError : public Exception {
  using Exception::Exception;
};
class EFileStreamError : public EStreamError {
  using EStreamError::EStreamError;
};
class EFOpenError : public EFileStreamError {
  using EFileStreamError::EFileStreamError;
};
class EFCreateError : public EFileStreamError {
  using EFileStreamError::EFileStreamError;
};
class EReadError : public EStreamError {
  using EStreamError::EStreamError;
};
class EWriteError : public EStreamError {
  using EStreamError::EStreamError;
};

// Window-system resources: "Not enough timers available".
class EOutOfResources : public Exception {
  using Exception::Exception;
};
class EInvalidOperation : public Exception {
  using Exception::Exception;
};
class EResNotFound : public Exception {
  using Exception::Exception;
};

// OLE and data access. EOleException is the provider error; EOleSysError a failed system call of
// the COM layer (for instance "CoInitialize has not been called").
class EOleError : public Exception {
  using Exception::Exception;
};
class EOleSysError : public EOleError {
 public:
  EOleSysError(AnsiString message, int32_t error_code)
      : EOleError(std::move(message)), error_code_(error_code) {}
  int32_t ErrorCode() const noexcept { return error_code_; }

 private:
  int32_t error_code_;
};
class EOleException : public EOleSysError {
 public:
  EOleException(AnsiString message, int32_t error_code, AnsiString source)
      : EOleSysError(std::move(message), error_code), source_(std::move(source)) {}
  const AnsiString& Source() const noexcept { return source_; }

 private:
  AnsiString source_;
};
class EDatabaseError : public Exception {
  using Exception::Exception;
};

}  // namespace rtl
