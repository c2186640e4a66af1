// Streams: TFileStream over the win layer's files (win/file.h). Share mode none holds the file
// exclusively, so a second open of it, in this process or another, fails; fmShareCompat counts as
// none, fmShareDenyWrite and fmShareDenyNone open it shared. fmCreate opens for reading and writing
// without sharing, creating a missing file and emptying an existing one only once it is held.
// fmOpenWrite opens for reading and writing, since the win layer has no write-only handle.
//
// Errors: EFOpenError "Cannot open file "%s". %s" and EFCreateError "Cannot create file "%s". %s"
// with the full path (relative to the current folder, "." and ".." resolved) and the system's text; a failed
// Seek raises EStreamError "Cannot seek in file "%s". %s". Read and Write report their counts, 0 at the end
// or on failure, as the class library's do. The stream owns its handle and closes it when it is freed.
#pragma once

#include <cstdint>

#include "vcl/classes.h"

namespace vcl {

enum TSeekOrigin { soBeginning = 0, soCurrent = 1, soEnd = 2 };

constexpr uint16_t fmOpenRead = 0x0000;
constexpr uint16_t fmOpenWrite = 0x0001;
constexpr uint16_t fmOpenReadWrite = 0x0002;
constexpr uint16_t fmShareExclusive = 0x0010;
constexpr uint16_t fmShareDenyWrite = 0x0020;
constexpr uint16_t fmShareDenyNone = 0x0040;
constexpr uint16_t fmCreate = 0xFF00;

class TStream : public TObject {
 public:
  // Bytes read or written; 0 at the end or on failure.
  virtual int32_t Read(void* buffer, int32_t count) = 0;
  virtual int32_t Write(const void* buffer, int32_t count) = 0;
  // The new position; raises on failure.
  virtual int64_t Seek(int64_t offset, TSeekOrigin origin) = 0;
  int64_t Position() { return Seek(0, soCurrent); }
  void SetPosition(int64_t position) { Seek(position, soBeginning); }
  // Three seeks: current position, end, back.
  virtual int64_t Size();
};

class TFileStream : public TStream {
 public:
  TFileStream(const AnsiString& file_name, uint16_t mode);
  ~TFileStream() override;

  int32_t Read(void* buffer, int32_t count) override;
  int32_t Write(const void* buffer, int32_t count) override;
  int64_t Seek(int64_t offset, TSeekOrigin origin) override;
  const AnsiString& FileName() const noexcept { return file_name_; }

 private:
  AnsiString file_name_;
  intptr_t handle_ = -1;
};

}  // namespace vcl
