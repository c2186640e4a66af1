/*
 * Tests the host's option parser and password masking by direct calls, then the host program
 * itself as a child process started through the shell. The fixture gives each test a temporary
 * folder, captures the program's two output streams in files there, and hands settings over in
 * environment variables, which the child inherits. Several runs load a probe plug-in whose answer
 * depends on the source file's extension. One runs a whole job with the default plug-in on a small
 * SQLite file.
 */
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "host_options.h"
#include "shown_result.h"

namespace {

namespace fs = std::filesystem;

// The third argument of ParseOptions is the program's own path, and the default plug-in is
// expected beside it. The default log lies in the work folder, and the folder gains a closing "/"
// only if it lacks one: "/data/jobs" becomes "/data/jobs/", while "work/" stays. Options may stand
// before, between or after the two operands. After "--" nothing is an option, so "-work" is the
// folder and "--log" the source file.
TEST(HostOptionsTest, DefaultsAndTheWorkFoldersSeparator) {
  struct Case {
    std::vector<const char*> args;
    std::string plugin, log, work, source;
  };
  const std::vector<Case> cases = {
      {{"vesk-host", "/data/jobs", "/data/a.mdf"},
       "/opt/host/vesk_W7_Sqlserver_Copy.so",
       "/data/jobs/vesk-host.log",
       "/data/jobs/",
       "/data/a.mdf"},
      {{"vesk-host", "--log", "x.log", "work/", "a.mdf", "--plugin", "p.so"},
       "p.so",
       "x.log",
       "work/",
       "a.mdf"},
      {{"vesk-host", "--", "-work", "--log"},
       "/opt/host/vesk_W7_Sqlserver_Copy.so",
       "-work/vesk-host.log",
       "-work/",
       "--log"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args[1]);
    vesk_host::Options options;
    std::string error;
    ASSERT_EQ(vesk_host::ParseOptions(static_cast<int>(c.args.size()), c.args.data(), "/opt/host/vesk-host",
                                      options, error),
              vesk_host::ParseResult::kRun)
        << error;
    EXPECT_EQ(options.plugin, c.plugin);
    EXPECT_EQ(options.log_file, c.log);
    EXPECT_EQ(options.work_folder, c.work);
    EXPECT_EQ(options.source_file, c.source);
  }
}

// Both spellings of the key, "Password" and "pwd", are masked, with eight asterisks whatever the
// value's length. A quoted value is masked as a whole: cutting 'a;b' at its semicolon would leave
// the rest of the password on show. Text without a password, such as "0", comes back unchanged.
TEST(ShownResultTest, MasksOnlyAPasswordOfAConnectionString) {
  struct Case {
    const char* result;
    const char* shown;
  };
  const Case cases[] = {
      {"0", "0"},
      {"Provider=EmbeddedSqlServer;Data Source=/srv/a;Initial Catalog=vudidi",
       "Provider=EmbeddedSqlServer;Data Source=/srv/a;Initial Catalog=vudidi"},
      {"Provider=SQLOLEDB;User ID=sa;Password=s3cret;Initial Catalog=vudidi",
       "Provider=SQLOLEDB;User ID=sa;Password=********;Initial Catalog=vudidi"},
      {"Provider=SQLOLEDB;pwd='a;b';Initial Catalog=vudidi",
       "Provider=SQLOLEDB;pwd=********;Initial Catalog=vudidi"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.result);
    EXPECT_EQ(vesk_host::ShownResult(c.result), c.shown);
  }
}

// What one run of the host program left behind. The status stays -1 if the run did not end in a
// normal exit.
struct RunResult {
  int status = -1;
  std::string out, err;
  // Drops one closing line break, then returns what follows the last one left: "a\nb\n" gives "b".
  // Output of a single line is returned whole, and empty output stays empty.
  std::string LastLine() const {
    std::string text = out;
    if (!text.empty() && text.back() == '\n') text.pop_back();
    const size_t start = text.rfind('\n');
    return start == std::string::npos ? text : text.substr(start + 1);
  }
};

class VeskHostTest : public testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("vesk-host-test-" + std::to_string(getpid()));
    // "work" is handed to the program as its work folder; the captured output lies outside it,
    // directly in dir_.
    fs::create_directories(dir_ / "work");
    // The host program would open its windows on a display named in the environment.
    setenv("VESK_WINDOW_BACKEND", "headless", 1);
  }
  void TearDown() override { fs::remove_all(dir_); }

  static std::string Read(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }
  // Single quotes make the shell take spaces and special characters literally. The argument itself
  // must hold no single quote, which would end the quoting early.
  static std::string Quote(const std::string& arg) { return "'" + arg + "'"; }

  // std::system returns only after the program has ended, so both output files are complete when
  // they are read. The redirections empty them first, so a second Run in the same test sees only
  // its own output.
  RunResult Run(const std::vector<std::string>& args) {
    std::string command = Quote(VESK_HOST_PATH);
    for (const std::string& arg : args) command += " " + Quote(arg);
    command += " >" + Quote(dir_ / "out") + " 2>" + Quote(dir_ / "err");
    RunResult result;
    const int raw = std::system(command.c_str());
    // std::system returns a wait status, not the exit code: on Linux an exit with 2 arrives as
    // 512, and WEXITSTATUS turns it back into 2.
    result.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    result.out = Read(dir_ / "out");
    result.err = Read(dir_ / "err");
    return result;
  }
  std::string Work() const { return (dir_ / "work").string(); }

  fs::path dir_;
};

TEST_F(VeskHostTest, UsageAndLoadErrorsExitWithTwo) {
  struct Case {
    std::vector<std::string> args;
    int status;
    std::string err;
  };
  // The first three cases fail while the options are parsed, the fourth when the plug-in is loaded
  // and the last when DoIt is looked up in it. The text expected in the fourth is the dynamic
  // loader's own, which the host has to pass on.
  const std::vector<Case> cases = {
      {{}, 2, "expected WORK_FOLDER and SOURCE_FILE"},
      {{"--frobnicate", "w", "s"}, 2, "unknown option --frobnicate"},
      {{"w", "s", "--log"}, 2, "option --log needs a value"},
      {{"--plugin", "/nonexistent/plugin.so", "w", "s"}, 2, "cannot open shared object file"},
      {{"--plugin", VESK_NO_DOIT_PATH, "w", "s"}, 2, "exports no DoIt"},
  };
  for (const Case& c : cases) {
    const RunResult run = Run(c.args);
    SCOPED_TRACE(run.err);
    EXPECT_EQ(run.status, c.status);
    EXPECT_NE(run.err.find(c.err), std::string::npos);
  }
}

TEST_F(VeskHostTest, HelpNamesTheSettingsWhereTheConfFileIsLookedForAndTheExitStatuses) {
  const RunResult help = Run({"--help"});
  EXPECT_EQ(help.status, 0);
  EXPECT_TRUE(help.err.empty()) << help.err;
  // The help shows the conf file's full path, which depends on where the program was built, so the
  // expected text is put together from the program's folder.
  const std::string folder = fs::path(VESK_HOST_PATH).parent_path().string();
  for (const std::string& needed :
       {std::string("usage: vesk-host"), std::string("VANDREL_CONNECTION "),
        std::string("VANDREL_FALLBACK_CONNECTION"), folder + "/trumk/app/Vandrel.conf",
        std::string("VESK_WINDOW_BACKEND"), std::string("terminal"), std::string("Exit status: 0"),
        std::string("--log FILE"), std::string("[3]")}) {
    EXPECT_NE(help.out.find(needed), std::string::npos) << "missing: " << needed;
  }
}

// The probe plug-in ignores the instance library, so the job runs to its end either way.
TEST_F(VeskHostTest, SaysBeforeTheJobWhenTheInstanceLibraryHasNoConnectionStringAndRunsItAnyway) {
  constexpr const char* kWarning = "has no connection string to give";
  // The variable may be set in the environment the tests were started from, and the child would
  // inherit it.
  unsetenv("VANDREL_CONNECTION");
  const RunResult unset = Run({"--plugin", VESK_PROBE_PLUGIN_PATH, Work(), "data.ok"});
  EXPECT_EQ(unset.status, 0);
  EXPECT_NE(unset.err.find(kWarning), std::string::npos) << unset.err;
  EXPECT_NE(unset.err.find("VANDREL_CONNECTION="), std::string::npos) << "does not say how to set one";
  EXPECT_NE(unset.err.find("/trumk/app/Vandrel.conf"), std::string::npos);
  EXPECT_EQ(unset.LastLine(), "Provider=SQLOLEDB.1;Initial Catalog=vudidi;Data Source=srv");

  setenv("VANDREL_CONNECTION", "Provider=EmbeddedSqlServer;Data Source=/srv;Initial Catalog=master", 1);
  const RunResult set = Run({"--plugin", VESK_PROBE_PLUGIN_PATH, Work(), "data.ok"});
  // Removed as soon as the run is over, so that later tests do not start the host with this
  // connection.
  unsetenv("VANDREL_CONNECTION");
  EXPECT_EQ(set.status, 0);
  EXPECT_EQ(set.err.find(kWarning), std::string::npos) << set.err;
}

TEST_F(VeskHostTest, ConnectionStringIsTheLastLineAndExitsWithZero) {
  const RunResult run = Run({"--plugin", VESK_PROBE_PLUGIN_PATH, Work(), "data.ok"});
  EXPECT_EQ(run.status, 0) << run.err;
  // The whole output is compared: the log entry is echoed first and the result comes last. The
  // entry also shows what the plug-in was given: the work folder with its "/" added, a thread with
  // COM started, a live window and a result that is still null.
  EXPECT_EQ(run.out, "log [3] work=" + Work() +
                         "/ source=data.ok com=yes window=yes result=null\n"
                         "Provider=SQLOLEDB.1;Initial Catalog=vudidi;Data Source=srv\n");
  // The default host log lies in the work folder.
  EXPECT_NE(Read(dir_ / "work" / "vesk-host.log").find("[3] work=" + Work() + "/ source=data.ok"),
            std::string::npos);
}

TEST_F(VeskHostTest, ZeroOrAnEscapingErrorExitsWithOne) {
  // The folder is passed with its "/" already there. The probe has no special answer for ".mdf",
  // so it returns "0", which the host turns into exit status 1.
  const RunResult zero = Run(
      {"--plugin", VESK_PROBE_PLUGIN_PATH, "--log", (dir_ / "my.log").string(), Work() + "/", "data.mdf"});
  EXPECT_EQ(zero.status, 1);
  EXPECT_EQ(zero.LastLine(), "0");
  EXPECT_NE(Read(dir_ / "my.log").find("work=" + Work() + "/ source"), std::string::npos)
      << "no second separator";

  // The probe sets "0" before it throws, so the last line is the same as for a plain refusal; only
  // the error output tells the two apart.
  const RunResult thrown = Run({"--plugin", VESK_PROBE_PLUGIN_PATH, Work(), "data.throw"});
  EXPECT_EQ(thrown.status, 1);
  EXPECT_EQ(thrown.LastLine(), "0");
  EXPECT_NE(thrown.err.find("the job window could not be made"), std::string::npos);
}

// A whole job through the real plug-in in which statements fail (the source lacks most of the tables
// the conversion reads): the host program ends normally after the unload. Built with the
// sanitizers, a block the plug-in leaves allocated at its unload makes the leak checker fail the
// program's exit status, and so this test.
TEST_F(VeskHostTest, AJobWithFailingStatementsEndsCleanlyAfterTheUnload) {
  fs::create_directories(dir_ / "work" / "TempLateTemp");
  fs::create_directories(dir_ / "server");
  const fs::path source = dir_ / "acc.db";
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(source.c_str(), &db), SQLITE_OK);
  // One table with one row makes a readable source, yet it lacks fg_item, whose absence the job's
  // log must report below.
  ASSERT_EQ(sqlite3_exec(db, "CREATE TABLE gl_trn00 (id INTEGER); INSERT INTO gl_trn00 VALUES (1)", nullptr,
                         nullptr, nullptr),
            SQLITE_OK);
  // Closed before the host starts, so the job does not share the source with a connection held by
  // this process.
  sqlite3_close(db);
  setenv("VANDREL_CONNECTION",
         ("Provider=EmbeddedSqlServer;Data Source=" + (dir_ / "server").string() + ";Initial Catalog=master")
             .c_str(),
         1);
  // Without --plugin the host loads its default plug-in, the real one.
  const RunResult job = Run({Work(), source.string()});
  unsetenv("VANDREL_CONNECTION");
  // Failed statements are logged but do not fail the job. The answer is the connection string that
  // was given, with its catalog changed from master to vudidi.
  EXPECT_EQ(job.status, 0) << job.err;
  EXPECT_EQ(job.LastLine(), "Provider=EmbeddedSqlServer;Data Source=" + (dir_ / "server").string() +
                                ";Initial Catalog=vudidi");
  EXPECT_NE(job.out.find("Invalid object name 'fg_item'"), std::string::npos) << job.out;
  EXPECT_EQ(job.err.find("LeakSanitizer"), std::string::npos) << job.err;
}

TEST_F(VeskHostTest, ALineBreakInALoggedTextContinuesTheEntryOnAnIndentedLine) {
  const RunResult run = Run({"--plugin", VESK_PROBE_PLUGIN_PATH, Work(), "data.breaks"});
  EXPECT_EQ(run.status, 1) << run.err;
  // The probe's text has two breaks, "\n" and "\r\n", and so two lines indented by four spaces.
  // Without the indent, "log [3] forged" would look like an entry of its own. The status is 1
  // because the probe answers "0" for this extension.
  EXPECT_EQ(run.out, "log [3] work=" + Work() +
                         "/ source=data.breaks com=yes window=yes result=null\n"
                         "log [3] SQL=[gl_trn\n"
                         "    log [3] forged\n"
                         "    ]不能执行\n"
                         "0\n");
}

}  // namespace
