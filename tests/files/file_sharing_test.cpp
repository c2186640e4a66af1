// Share mode none: a file held exclusively cannot be opened again, in this process or another, and
// a create that meets a held file fails before it empties anything.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>

#include "file_fixtures.h"
#include "win/file.h"

namespace {

using win::FileAccess;
using win::FileCreation;
using win::FileErrorCode;
using win::FileShare;

// One way of opening a file. The tests use it both for the side that holds the file and for the
// side that tries to open it meanwhile; name goes into the failure messages.
struct OpenKind {
  const char* name;
  FileAccess access;
  FileShare share;
  FileCreation creation;
};

constexpr OpenKind kExclusiveRead{"exclusive read", FileAccess::kRead, FileShare::kNone,
                                  FileCreation::kOpenExisting};
constexpr OpenKind kExclusiveCreate{"exclusive create", FileAccess::kReadWrite, FileShare::kNone,
                                    FileCreation::kCreateAlways};
// Agrees to share reading and writing, but that helps only if the other side shares too: against
// either exclusive kind it still conflicts, whichever comes first.
constexpr OpenKind kSharedRead{"shared read", FileAccess::kRead, FileShare::kReadWrite,
                               FileCreation::kOpenExisting};

win::HANDLE Open(const std::string& path, const OpenKind& kind) {
  return win::CreateFile(path.c_str(), kind.access, kind.share, kind.creation);
}

const std::string kSharingText =
    "The process cannot access the file because it is being used by another process.";

// Pairs the three kinds of open in all nine orders. Two shared reads get along; the other eight
// pairs must end in a sharing violation.
TEST(FileSharing, AHeldFileRefusesEveryConflictingOpenAndKeepsItsBytes) {
  struct Case {
    OpenKind holder;
    OpenKind contender;
    bool conflicts;
  };
  const Case cases[] = {
      {kExclusiveRead, kExclusiveRead, true},     {kExclusiveRead, kExclusiveCreate, true},
      {kExclusiveRead, kSharedRead, true},        {kExclusiveCreate, kExclusiveRead, true},
      {kExclusiveCreate, kExclusiveCreate, true}, {kExclusiveCreate, kSharedRead, true},
      {kSharedRead, kExclusiveRead, true},        {kSharedRead, kExclusiveCreate, true},
      {kSharedRead, kSharedRead, false},
  };
  ScratchFolder folder;
  const std::string path = folder / "held.dat";
  const std::string bytes = PatternBytes(3000);
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.holder.name) + " held, then " + c.contender.name);
    // Written afresh for every case, because an exclusive create, as holder or in the repeated
    // open at the end, leaves the file empty.
    WriteWholeFile(path, bytes);
    const win::HANDLE holder = Open(path, c.holder);
    ASSERT_NE(holder, win::kInvalidHandleValue) << win::LastFileErrorText();
    const win::HANDLE contender = Open(path, c.contender);
    if (c.conflicts) {
      EXPECT_EQ(contender, win::kInvalidHandleValue);
      EXPECT_EQ(win::LastFileError().code, FileErrorCode::kSharingViolation);
      EXPECT_EQ(win::LastFileErrorText(), kSharingText);
    } else {
      EXPECT_NE(contender, win::kInvalidHandleValue);
      win::CloseHandle(contender);
    }
    const bool holder_created = c.holder.creation == FileCreation::kCreateAlways;
    // Shows that a refused create emptied nothing. If the holder opened the existing file, all
    // 3000 bytes must remain; if the holder was itself the create, the size is 0 through its own
    // doing.
    EXPECT_EQ(FileSizeOf(path), holder_created ? 0 : static_cast<int64_t>(bytes.size()));
    ASSERT_TRUE(win::CloseHandle(holder));
    // Once the holder is gone the same open succeeds.
    const win::HANDLE again = Open(path, c.contender);
    EXPECT_NE(again, win::kInvalidHandleValue) << win::LastFileErrorText();
    win::CloseHandle(again);
  }
}

// Other code of the process (the server engine keeps its attached data files this way) may hold a
// file with a plain open-file-description write lock; the two kinds of hold exclude each other.
bool TakeWriteLock(int fd) {
  // Zeroed, the structure has start 0 and length 0, which for fcntl means the whole file however
  // far it grows. Open-file-description locks also require l_pid to be 0.
  struct flock range {};
  range.l_type = F_WRLCK;
  range.l_whence = SEEK_SET;
  // F_OFD_SETLK does not wait: a conflicting lock makes the call fail at once, and the function
  // returns false.
  return ::fcntl(fd, F_OFD_SETLK, &range) == 0;
}

// Checks both directions: first a lock taken outside the win layer blocks its opens, then an
// exclusive open of the win layer blocks such a lock.
TEST(FileSharing, APlainWriteLockOfOtherCodeCountsAsAHold) {
  ScratchFolder folder;
  const std::string path = folder / "attached.dat";
  const std::string bytes = PatternBytes(4000);
  WriteWholeFile(path, bytes);
  // Opened for writing as well, since a write lock needs a descriptor with write access.
  const int engine = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
  ASSERT_TRUE(TakeWriteLock(engine));
  for (const OpenKind& mine : {kExclusiveRead, kExclusiveCreate, kSharedRead}) {
    EXPECT_EQ(Open(path, mine), win::kInvalidHandleValue) << mine.name;
    EXPECT_EQ(win::LastFileError().code, FileErrorCode::kSharingViolation) << mine.name;
  }
  // Among the refused opens was a create, so the full contents prove it stopped before truncating.
  // The read itself works because these locks are advisory and a plain stream does not ask for
  // one.
  EXPECT_EQ(ReadWholeFile(path), bytes);
  ::close(engine);

  const win::HANDLE mine = Open(path, kExclusiveRead);
  ASSERT_NE(mine, win::kInvalidHandleValue);
  // The open succeeds even though the file is held; it is the lock on the next line that must be
  // refused.
  const int late_engine = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
  EXPECT_FALSE(TakeWriteLock(late_engine));
  ::close(late_engine);
  win::CloseHandle(mine);
}

// A child process holds the file until the parent lets it go.
class HolderProcess {
 public:
  // Uses two pipes. On ready the child sends one byte, 'y' or 'n', once it has tried the open, so
  // the constructor does not return before the outcome is known. On release nothing is ever
  // written: the parent closing its end is the signal to let go.
  HolderProcess(const std::string& path, const OpenKind& kind) {
    int ready[2], release[2];
    if (::pipe(ready) != 0 || ::pipe(release) != 0) throw std::runtime_error("pipe");
    pid_ = ::fork();
    if (pid_ == 0) {
      ::close(ready[0]);
      ::close(release[1]);
      // Opened after the fork, so the open file description belongs to the child alone and the
      // parent has no share in the lock.
      const win::HANDLE held = Open(path, kind);
      const char state = held != win::kInvalidHandleValue ? 'y' : 'n';
      (void)!::write(ready[1], &state, 1);
      // The read below blocks until the parent closes its write end, then returns 0. The child has
      // to close its own copy of that end first, or the end of file would not come.
      char ignored;
      (void)!::read(release[0], &ignored, 1);
      win::CloseHandle(held);
      ::_exit(0);
    }
    ::close(ready[1]);
    ::close(release[0]);
    release_ = release[1];
    char state = 'n';
    // A child that dies before reporting closes the pipe, the read returns 0 and held_ stays
    // false.
    held_ = ::read(ready[0], &state, 1) == 1 && state == 'y';
    ::close(ready[0]);
  }
  ~HolderProcess() { Release(); }
  bool held() const noexcept { return held_; }
  // Waits for the child to exit, so its hold is gone when this returns and the caller can open the
  // file straight away.
  void Release() {
    // Makes a second call harmless: the destructor runs this again after an explicit Release. A
    // failed fork, with pid_ at -1, is passed over too.
    if (pid_ <= 0) return;
    ::close(release_);
    int status = 0;
    ::waitpid(pid_, &status, 0);
    pid_ = -1;
  }

 private:
  pid_t pid_ = -1;
  int release_ = -1;
  bool held_ = false;
};

// Repeats the conflict across processes, with the child holding the file exclusively or as a
// shared reader. Either way both exclusive opens must fail and all 5000 bytes survive; after
// Release the exclusive read succeeds.
TEST(FileSharing, AFileHeldByAnotherProcessCannotBeOpenedOrEmptied) {
  ScratchFolder folder;
  const std::string path = folder / "held.dat";
  const std::string bytes = PatternBytes(5000);
  for (const OpenKind& holder_kind : {kExclusiveRead, kSharedRead}) {
    SCOPED_TRACE(std::string("other process: ") + holder_kind.name);
    WriteWholeFile(path, bytes);
    HolderProcess holder(path, holder_kind);
    ASSERT_TRUE(holder.held());
    for (const OpenKind& mine : {kExclusiveRead, kExclusiveCreate}) {
      EXPECT_EQ(Open(path, mine), win::kInvalidHandleValue) << mine.name;
      EXPECT_EQ(win::LastFileErrorText(), kSharingText);
    }
    EXPECT_EQ(ReadWholeFile(path), bytes);
    holder.Release();
    const win::HANDLE mine = Open(path, kExclusiveRead);
    EXPECT_NE(mine, win::kInvalidHandleValue) << win::LastFileErrorText();
    win::CloseHandle(mine);
  }
}

TEST(FileSharing, AProgramStartedWhileAFileIsHeldDoesNotKeepTheHold) {
  // The lock belongs to the open file description, which a child would share if it inherited the
  // descriptor; descriptors are close-on-exec, so the hold ends with this process's close.
  ScratchFolder folder;
  const std::string path = folder / "held.dat";
  WriteWholeFile(path, "x");
  const win::HANDLE mine = Open(path, kExclusiveRead);
  ASSERT_NE(mine, win::kInvalidHandleValue);
  // The pipe's write end is close-on-exec too: its end of file tells that the child has exec'd.
  int exec_seen[2];
  // pipe2 sets the flag as it creates the pipe, so both ends close by themselves when the child
  // execs.
  ASSERT_EQ(::pipe2(exec_seen, O_CLOEXEC), 0);
  const pid_t child = ::fork();
  if (child == 0) {
    ::execl("/bin/sleep", "sleep", "600", static_cast<char*>(nullptr));
    ::_exit(127);
  }
  ::close(exec_seen[1]);
  char ignored;
  // Nobody writes to this pipe, so the loop ends at end of file, when the child's copy of the
  // write end closes. The parent's copy had to be closed first, or this would block for good.
  while (::read(exec_seen[0], &ignored, 1) > 0) {
  }
  ::close(exec_seen[0]);
  win::CloseHandle(mine);
  // The child is still sleeping at this point. Had it kept the descriptor of held.dat, the lock
  // would outlive the close above and this exclusive create would be refused.
  const win::HANDLE again = Open(path, kExclusiveCreate);
  EXPECT_NE(again, win::kInvalidHandleValue) << win::LastFileErrorText();
  win::CloseHandle(again);
  ::kill(child, SIGKILL);
  // Collects the killed child, so that no zombie stays behind for the rest of the test run.
  int status = 0;
  ::waitpid(child, &status, 0);
}

}  // namespace
