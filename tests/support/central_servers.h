// SPDX-License-Identifier: GPL-3.0-or-later
// Real servers for the tests, each in a folder of its own and stopped at the
// end: a throwaway mosquitto on a free port of 127.0.0.1, a throwaway
// PostgreSQL cluster with its socket in its folder, and child processes
// (ionlog-cli) that a test may kill.
#pragma once

#include <sys/types.h>

#include <string>
#include <utility>
#include <vector>

namespace ionlog::test {

// A folder the postgres user may write too (initdb refuses to run as root).
class SharedTempDir {
 public:
  SharedTempDir();
  ~SharedTempDir();
  SharedTempDir(const SharedTempDir&) = delete;
  SharedTempDir& operator=(const SharedTempDir&) = delete;
  const std::string& path() const { return path_; }
  std::string File(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

// A program run in the background; killed (SIGKILL) and reaped at the end.
class ChildProcess {
 public:
  // argv[0] is the program's path; stdout and stderr go to log_path.
  ChildProcess(const std::vector<std::string>& argv, const std::string& log_path,
               const std::vector<std::string>& environment = {});
  ~ChildProcess();
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;
  void Kill(int signal);
  // Waits for the end; its exit status (128 + signal when killed).
  int Wait();
  bool Running();

 private:
  pid_t pid_ = -1;
  int status_ = -1;
};

// A throwaway certificate authority made by openssl in folder: returns the
// path of its certificate, name.crt (its key is name.key beside it).
std::string MakeTestCa(const std::string& folder, const std::string& name);

// A broker of a lab: its users (name, password), its ACL file's text, and
// whether each client's id is its user name.
struct BrokerSetup {
  std::vector<std::pair<std::string, std::string>> users;  // none: anyone may log in
  std::string acl;                                         // empty: no ACL
  bool username_as_client_id = false;
  bool tls = false;
  bool persistence = true;  // false: a restart forgets every session and message
};

class Mosquitto {
 public:
  // With a password file, only user:password of it may log in. With tls the
  // listener speaks TLS only, with a certificate for 127.0.0.1 signed by a
  // throwaway authority (CaFile()).
  explicit Mosquitto(const std::string& folder, const std::string& user = "",
                     const std::string& password = "", bool tls = false);
  Mosquitto(const std::string& folder, const BrokerSetup& setup);
  std::string Log() const;  // what the broker logged, each line after its time in seconds
  ~Mosquitto();
  void Start();  // on the same port each time; returns when it listens
  void Stop();
  void Kill();  // kill -9: nothing is saved on the way out
  int Port() const { return port_; }
  std::string Url(const std::string& prefix = "lab") const;  // mqtts:// with tls
  std::string CaFile() const { return folder_ + "/ca.crt"; }

 private:
  std::string folder_;
  bool tls_ = false;
  int port_ = 0;
  std::string config_;
  std::string log_;
  ChildProcess* broker_ = nullptr;
};

class Postgres {
 public:
  explicit Postgres(const std::string& folder);  // initdb and start
  ~Postgres();
  void Start();
  void Stop();
  std::string Conninfo() const;
  // Rows of a query's result as texts ("" for NULL); throws when it fails.
  std::vector<std::vector<std::string>> Query(const std::string& sql) const;

 private:
  void PgCtl(const std::string& args) const;
  std::string folder_;
  std::string data_;
};

// A port of 127.0.0.1 that was free a moment ago.
int FreePort();

}  // namespace ionlog::test
