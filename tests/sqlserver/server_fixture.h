// A fresh server folder and a small accounting database per test, built with SQLite.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "sqlserver/server.h"

namespace sqlserver::testing {

namespace fs = std::filesystem;

// Runs SQL on a SQLite file directly, outside the server.
void RunSqlite(const fs::path& file, const std::string& sql);
// The accounting tables that the conversion statements read, a few rows each.
void MakeAccountingDatabase(const fs::path& file);

class ServerTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  std::unique_ptr<Connection> Connect(const std::string& database = "master");
  // The statement's rows, each row's cells joined by '|' (NULL as "NULL").
  std::vector<std::string> Rows(Connection& connection, const std::string& statement);
  // The error number and text that the statement fails with; fails the test when it runs.
  ServerError FailureOf(Connection& connection, const std::string& statement);
  std::string Attach(Connection& master, const std::string& name, const fs::path& file);

  fs::path root_;
  fs::path server_;
  fs::path data_file_;
};

}  // namespace sqlserver::testing
