// A PostgreSQL database for one test, for the suites that run the server on its PostgreSQL stores.
#pragma once

#include <libpq-fe.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "support/GameHarness.h"

namespace g22::test {

// A PostgreSQL database of its own for one test: a fresh database in the cluster that .ci/run started
// ($G22_TEST_PG_URL), or else a throwaway cluster (scripts/pg-test-cluster.sh). Url() is empty when neither
// can be had here.
class PgCluster {
 public:
  PgCluster() {
    if (const char* shared = std::getenv("G22_TEST_PG_URL"); shared && *shared) {
      CreateDatabase(shared);
      return;
    }
    std::filesystem::permissions(dir_.Path(), std::filesystem::perms::owner_all | std::filesystem::perms::group_exec |
                                                  std::filesystem::perms::others_exec);
    std::string cmd = ScriptPath() + " start " + dir_.Path() + "/pg 2>&1";
    FILE* p = popen(cmd.c_str(), "r");
    if (!p) return;
    char line[1024];
    std::string out;
    while (fgets(line, sizeof line, p)) out += line;
    if (pclose(p) == 0 && out.rfind("postgresql://", 0) == 0) {
      url_ = out.substr(0, out.find('\n'));
      ownCluster_ = true;
    } else {
      why_ = out;
    }
  }
  ~PgCluster() {
    if (ownCluster_) std::system((ScriptPath() + " stop " + dir_.Path() + "/pg").c_str());
    if (!database_.empty()) Admin("DROP DATABASE IF EXISTS " + database_ + " WITH (FORCE)");
  }
  const std::string& Url() const { return url_; }
  const std::string& Why() const { return why_; }

 private:
  static std::string ScriptPath() {
    return (std::filesystem::path(__FILE__).parent_path().parent_path().parent_path() / "scripts/pg-test-cluster.sh")
        .string();
  }
  // The shared URL names the "postgres" database; each test gets one of its own beside it.
  void CreateDatabase(const std::string& shared) {
    admin_ = shared;
    std::string name = "t" + std::to_string(getpid()) + "_" + std::to_string(std::rand());
    size_t at = shared.find("/postgres");
    if (at == std::string::npos || !Admin("CREATE DATABASE " + name)) {
      why_ = "cannot make a database in " + shared;
      return;
    }
    database_ = name;
    url_ = shared.substr(0, at) + "/" + name + shared.substr(at + 9);
  }
  bool Admin(const std::string& sql) {
    PGconn* c = PQconnectdb(admin_.c_str());
    bool ok = PQstatus(c) == CONNECTION_OK;
    if (ok) {
      PGresult* r = PQexec(c, sql.c_str());
      ok = PQresultStatus(r) == PGRES_COMMAND_OK;
      PQclear(r);
    }
    PQfinish(c);
    return ok;
  }
  TempDir dir_;
  std::string url_, why_, admin_, database_;
  bool ownCluster_ = false;
};

}  // namespace g22::test
