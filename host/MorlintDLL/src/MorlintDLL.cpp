// The host's log: every entry is kept in memory (for the host program and tests) and appended, as
// a UTF-8 line with its time and level, to the log file the host program has named; a line break
// inside the entry's text continues it on an indented line (log_lines.h). Entries may
// arrive from any thread; one mutex guards the entries and the file name.
#include "MorlintDLL.h"

#include <chrono>
#include <cstdio>
#include <ctime>
#include <deque>
#include <mutex>
#include <string>

#include "log_lines.h"
#include "rtl/codepage.h"

namespace {

struct Entry {
  void* module;
  int32_t level;
  std::u16string text;
};

struct Log {
  std::mutex mutex;
  // A deque keeps earlier entries in place, so handed-out text pointers survive later entries.
  std::deque<Entry> entries;
  std::string file;
};

// Made on first use and never destroyed: a module may still log while the process exits.
Log& TheLog() {
  static Log* log = new Log;
  return *log;
}

std::u16string CopyText(const OLECHAR* text) {
  if (text == nullptr) return {};
  size_t length = 0;
  while (text[length] != u'\0') ++length;
  return std::u16string(text, length);
}

// "2026-12-18 18:30:05.123 [3] text": local time, to the millisecond; each line break of the text
// is followed by the continuation indent.
std::string FormatLine(int32_t level, const std::u16string& text) {
  const auto now = std::chrono::system_clock::now();
  const std::time_t seconds = std::chrono::system_clock::to_time_t(now);
  const auto millis =
      std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000;
  std::tm local{};
  localtime_r(&seconds, &local);
  char stamp[40];
  const size_t n = std::strftime(stamp, sizeof stamp, "%Y-%m-%d %H:%M:%S", &local);
  std::snprintf(stamp + n, sizeof stamp - n, ".%03d", static_cast<int>(millis));
  return std::string(stamp) + " [" + std::to_string(level) + "] " +
         morlint::ContinuedLines(rtl::Utf16ToUtf8(text)) + "\n";
}

void AppendLine(const std::string& path, const std::string& line) {
  std::FILE* file = std::fopen(path.c_str(), "ab");
  if (file == nullptr) {
    std::fprintf(stderr, "MorlintDLL: cannot open the log file \"%s\"\n", path.c_str());
    return;
  }
  std::fwrite(line.data(), 1, line.size(), file);
  std::fclose(file);
}

}  // namespace

extern "C" {

void VESK_STDCALL WriteLog(void* module, int32_t level, const OLECHAR* text) {
  // The caller relies on WriteLog returning normally: nothing may escape.
  try {
    Entry entry{module, level, CopyText(text)};
    const std::string line = FormatLine(level, entry.text);
    Log& log = TheLog();
    std::lock_guard lock(log.mutex);
    log.entries.push_back(std::move(entry));
    if (!log.file.empty()) AppendLine(log.file, line);
  } catch (const std::exception& error) {
    std::fprintf(stderr, "MorlintDLL: an entry was lost: %s\n", error.what());
  }
}

void MorlintSetLogFile(const char* path_utf8) {
  Log& log = TheLog();
  std::lock_guard lock(log.mutex);
  log.file = path_utf8 != nullptr ? path_utf8 : "";
}

int32_t MorlintLogCount(void) {
  Log& log = TheLog();
  std::lock_guard lock(log.mutex);
  return static_cast<int32_t>(log.entries.size());
}

bool MorlintLogEntry(int32_t index, void** module, int32_t* level, const char16_t** text) {
  Log& log = TheLog();
  std::lock_guard lock(log.mutex);
  if (index < 0 || static_cast<size_t>(index) >= log.entries.size()) return false;
  const Entry& entry = log.entries[static_cast<size_t>(index)];
  if (module != nullptr) *module = entry.module;
  if (level != nullptr) *level = entry.level;
  if (text != nullptr) *text = entry.text.c_str();
  return true;
}

void MorlintClearLog(void) {
  Log& log = TheLog();
  std::lock_guard lock(log.mutex);
  log.entries.clear();
}

}  // extern "C"
