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
//
// Buffering: a file stream moves its bytes to and from the file in blocks of kBlockSize, so that a
// caller working in small pieces (the working copy reads and writes 1025 bytes a pass) makes one
// file call per block rather than one per piece.
// - Reading fills a block and serves reads from it. A read delivers every byte asked for up to the
//   end of the file, or up to the end the stream knows when it has some bytes by then (a read that
//   starts there asks the file for more). A file read that fails, or that finds nothing while the
//   stream knows the file to go on, fails the whole Read: it reports 0 and the position stays.
// - Writes to a file the stream created (fmCreate) are gathered into a block, written when it is full, when
// the stream reads or writes
//   elsewhere, and when the stream is freed. A block that cannot be written whole fails the Write
//   (or the Read) at which it is written: it reports 0, the bytes of the block that did not reach
//   the file are dropped, and the position is where the file's bytes end. The block written when the
//   stream is freed has no caller to tell: when it cannot be written whole, the file is cut to
//   nothing, so that no file is left that looks whole and is not. Writes to a file opened with
//   fmOpenWrite or fmOpenReadWrite go to the file at once, since cutting such a file to nothing
//   would lose what it held before.
// - Position and Seek cost no file call, except a seek from the end. Size answers from the end the
//   stream knows (the file's end when it last looked, or the end of what it wrote, whichever lies
//   further) while the position is short of it, and looks at the file again once the position
//   reaches it, so a file that grows while it is read is read to its new end. A file that another
//   program shortens while it is read ends the next Read that meets the missing bytes with 0.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>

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
  // Bytes per file read or write.
  static constexpr uint32_t kBlockSize = 256 << 10;

  TFileStream(const AnsiString& file_name, uint16_t mode);
  ~TFileStream() override;

  int32_t Read(void* buffer, int32_t count) override;
  int32_t Write(const void* buffer, int32_t count) override;
  int64_t Seek(int64_t offset, TSeekOrigin origin) override;
  int64_t Size() override;
  const AnsiString& FileName() const noexcept { return file_name_; }

 private:
  enum class BufferUse { kNone, kReading, kWriting };

  // The file's end as the OS sees it now, written blocks included; raises EStreamError.
  int64_t LookAtEnd();
  // Reads one block at `offset` into the buffer; false when the file read fails.
  bool FillBlock(int64_t offset);
  // Writes the gathered block; false when it did not reach the file whole.
  bool WriteGathered();
  bool MoveFilePointer(int64_t offset);
  char* Block();

  AnsiString file_name_;
  intptr_t handle_ = -1;
  bool gathers_writes_ = false;  // only a stream that created its file gathers its writes
  std::unique_ptr<char[]> block_;
  BufferUse use_ = BufferUse::kNone;
  int64_t block_start_ = 0;   // the file offset of the block's first byte
  uint32_t block_bytes_ = 0;  // bytes read into the block, or gathered in it
  int64_t position_ = 0;      // the stream's position
  int64_t known_end_ = -1;    // the furthest end seen or written; -1 before the first look
  int64_t file_pointer_ = 0;  // where the handle's own position is
};

// For tests: told of every file stream's Read and Write before it runs, with the count asked for.
// Install before the streams are used and remove (null) after; the caller keeps it alive meanwhile.
enum class StreamOperation { kRead, kWrite };
using FileStreamObserver =
    std::function<void(const TFileStream& stream, StreamOperation operation, int32_t count)>;
void SetFileStreamObserverForTesting(const FileStreamObserver* observer);

}  // namespace vcl
