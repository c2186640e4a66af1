// A SQLite writer in another process that commits and dies before it closes the database, as a
// program killed after its last commit: whatever it leaves beside the file stays there.
#pragma once

#include <filesystem>
#include <string>

namespace vesk_test {

// Commits `sql` to `file` in write-ahead-log mode, without checkpoints, from a child process that
// then ends without closing it: the committed rows stay in "<file>-wal". True when the child
// committed and ended so.
bool CommitInWalModeAndDie(const std::filesystem::path& file, const std::string& sql);

}  // namespace vesk_test
