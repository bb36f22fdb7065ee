// SPDX-License-Identifier: GPL-3.0-or-later
// Throwaway mosquitto and PostgreSQL servers and killable child processes.
#include "support/central_servers.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <libpq-fe.h>
#include <netinet/in.h>
#include <pwd.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>

#include "support/eventually.h"
#include "support/export_fixtures.h"
#include "support/files.h"

namespace ionlog::test {
namespace {

// Runs real servers for tests through two routes. The broker is a direct child: a ChildProcess
// forks, execs and later reaps it, and the pid and exit status kept there decide whether it may
// still be signalled. PostgreSQL is driven through shell commands instead, with pg_ctl finding the
// server by its data folder, so no process handle is held. Both server constructors prepare their
// files first and end in Start(), and their destructors call Stop(). Setup and start failures
// surface as std::runtime_error, mostly naming the log to read.
constexpr char kPgBin[] = "/usr/lib/postgresql/15/bin/";

bool Listening(int port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<uint16_t>(port));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  const bool ok = ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
  ::close(fd);
  return ok;
}

// "runuser -u postgres -- " when this is root, which PostgreSQL refuses.
std::string AsPostgres() { return ::geteuid() == 0 ? "runuser -u postgres -- " : ""; }

}  // namespace

// The port stays 0 from address{}, which makes bind let the kernel pick one; getsockname then
// reads the choice back. The socket is closed before returning so that the server can bind the
// port itself.
int FreePort() {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
  socklen_t length = sizeof address;
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
  ::close(fd);
  return ntohs(address.sin_port);
}

SharedTempDir::SharedTempDir() {
  std::string pattern = (std::filesystem::temp_directory_path() / "ionlog-central-XXXXXX").string();
  // mkdtemp overwrites the XXXXXX in place, so it needs the string's own writable buffer, and
  // pattern holds the real name afterwards.
  if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  path_ = pattern;
  // mkdtemp makes the folder with mode 0700, which would shut out the postgres user when the tests
  // run as root.
  std::filesystem::permissions(path_, std::filesystem::perms::all);
}

SharedTempDir::~SharedTempDir() {
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

ChildProcess::ChildProcess(const std::vector<std::string>& argv, const std::string& log_path,
                           const std::vector<std::string>& environment) {
  // Made here, so that the test may read it at once.
  const int log = ::open(log_path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
  // A program that cannot be executed does not throw here: the child exits with 127, which Wait()
  // returns and Running() reports as ended.
  pid_ = ::fork();
  if (pid_ < 0) throw std::runtime_error("fork failed");
  if (pid_ == 0) {
    ::dup2(log, 1);
    ::dup2(log, 2);
    ::setpgid(0, 0);
    // putenv keeps the pointer and not a copy; that holds because the strings stay alive in the
    // child until execv passes the environment on.
    for (const std::string& variable : environment) ::putenv(const_cast<char*>(variable.c_str()));
    std::vector<char*> args;
    for (const std::string& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
    args.push_back(nullptr);
    ::execv(args[0], args.data());
    ::_exit(127);
  }
  ::close(log);
}

ChildProcess::~ChildProcess() {
  if (Running()) Kill(SIGKILL);
  Wait();
}

void ChildProcess::Kill(int signal) {
  // Once status_ is set the child has been reaped and its pid may belong to another process, so no
  // signal is sent.
  if (status_ < 0) ::kill(pid_, signal);
}

int ChildProcess::Wait() {
  if (status_ >= 0) return status_;
  int status = 0;
  ::waitpid(pid_, &status, 0);
  // status_ doubles as the mark that the child was reaped, as it can be waited for only once. An
  // exit with 3 gives 3, a SIGKILL (9) gives 128 + 9 = 137; neither is negative, so -1 can mean
  // not reaped yet.
  status_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  return status_;
}

bool ChildProcess::Running() {
  if (status_ >= 0) return false;
  int status = 0;
  // WNOHANG returns 0 while the child lives. Otherwise this call has reaped it, so the status must
  // be stored here for a later Wait().
  if (::waitpid(pid_, &status, WNOHANG) == 0) return true;
  status_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  return false;
}

std::string MakeTestCa(const std::string& folder, const std::string& name) {
  const std::string base = folder + "/" + name;
  if (RunCommand("openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes "
                 "-days 2 -subj " +
                 ShellQuote("/CN=" + name) + " -keyout " + ShellQuote(base + ".key") + " -out " +
                 ShellQuote(base + ".crt") + " >" + ShellQuote(base + ".log") + " 2>&1") != 0) {
    throw std::runtime_error("openssl could not make a CA; see " + base + ".log");
  }
  return base + ".crt";
}

namespace {

// The broker's key and certificate for 127.0.0.1, signed by folder's ca.
void MakeServerCertificate(const std::string& folder) {
  const std::string base = folder + "/server";
  // The temporary stream is closed at the end of this statement, so the file is complete before
  // openssl reads it.
  std::ofstream(base + ".ext") << "subjectAltName=IP:127.0.0.1\n";
  // Makes a key and a signing request, then has the CA sign it, so ca.crt and ca.key must already
  // be in folder. The second command appends to the log to keep the first one's output.
  if (RunCommand("openssl req -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -subj "
                 "/CN=127.0.0.1 -keyout " +
                 ShellQuote(base + ".key") + " -out " + ShellQuote(base + ".csr") + " >" +
                 ShellQuote(base + ".log") + " 2>&1 && openssl x509 -req -days 2 -in " +
                 ShellQuote(base + ".csr") + " -CA " + ShellQuote(folder + "/ca.crt") + " -CAkey " +
                 ShellQuote(folder + "/ca.key") + " -CAcreateserial -extfile " +
                 ShellQuote(base + ".ext") + " -out " + ShellQuote(base + ".crt") + " >>" +
                 ShellQuote(base + ".log") + " 2>&1") != 0) {
    throw std::runtime_error("openssl could not make the broker's certificate; see " + base +
                             ".log");
  }
}

}  // namespace

Mosquitto::Mosquitto(const std::string& folder, const std::string& user,
                     const std::string& password, bool tls)
    : Mosquitto(folder, BrokerSetup{user.empty() ? std::vector<std::pair<std::string, std::string>>{}
                                                 : std::vector{std::pair{user, password}},
                                    "", false, tls, true}) {}

Mosquitto::Mosquitto(const std::string& folder, const BrokerSetup& setup)
    : folder_(folder),
      tls_(setup.tls),
      port_(FreePort()),
      config_(folder + "/mosquitto.conf"),
      log_(folder + "/mosquitto.log") {
  std::ofstream config(config_);
  // As a lab's broker is set up: the gatherer's queue is not capped (the
  // default drops what is beyond 1000 messages queued for a slow or absent client).
  config << "listener " << port_ << " 127.0.0.1\n";
  if (setup.persistence) config << "persistence true\npersistence_location " << folder_ << "/\n";
  config << "max_queued_messages 0\n";
  if (tls_) {
    MakeTestCa(folder, "ca");
    MakeServerCertificate(folder);
    config << "cafile " << folder << "/ca.crt\ncertfile " << folder << "/server.crt\nkeyfile "
           << folder << "/server.key\n";
  }
  // As root the broker would change to the user mosquitto, who may not read here.
  if (::geteuid() == 0) config << "user root\n";
  if (setup.users.empty()) {
    config << "allow_anonymous true\n";
  } else {
    const std::string passwords = folder + "/passwords";
    for (const auto& [user, password] : setup.users) {
      // -c creates the password file anew and would drop users already in it, so it is passed only
      // while the file does not exist: with two users, the first call creates and the second adds.
      if (RunCommand("mosquitto_passwd " + std::string(Exists(passwords) ? "" : "-c ") + "-b " +
                     ShellQuote(passwords) + " " + ShellQuote(user) + " " +
                     ShellQuote(password)) != 0) {
        throw std::runtime_error("mosquitto_passwd failed");
      }
    }
    config << "allow_anonymous false\npassword_file " << passwords << "\n";
  }
  if (!setup.acl.empty()) {
    std::ofstream(folder + "/acl") << setup.acl;
    config << "acl_file " << folder << "/acl\n";
  }
  if (setup.username_as_client_id) config << "use_username_as_clientid true\n";
  // Flushes the configuration to disk before the broker reads it.
  config.close();
  Start();
}

Mosquitto::~Mosquitto() { Stop(); }

std::string Mosquitto::Log() const { return ReadBytes(log_); }

void Mosquitto::Start() {
  // The pointer is overwritten, so a restart has to come after Stop() or Kill(), which reap the
  // old broker and null it.
  broker_ = new ChildProcess({"/usr/sbin/mosquitto", "-c", config_}, log_);
  // Waiting also ends when the broker exits, so a bad configuration fails at once. The second
  // Running() check tells that case from a listening broker.
  if (!Eventually([this] { return Listening(port_) || !broker_->Running(); }) ||
      !broker_->Running()) {
    throw std::runtime_error("mosquitto did not start; see " + log_);
  }
}

void Mosquitto::Kill() {
  if (broker_ == nullptr) return;
  broker_->Kill(SIGKILL);
  broker_->Wait();
  delete broker_;
  broker_ = nullptr;
}

void Mosquitto::Stop() {
  if (broker_ == nullptr) return;
  // SIGTERM lets the broker save its persistent state, and waiting for its end frees the port for
  // the next Start().
  broker_->Kill(SIGTERM);
  broker_->Wait();
  delete broker_;
  broker_ = nullptr;
}

std::string Mosquitto::Url(const std::string& prefix) const {
  return (tls_ ? "mqtts://127.0.0.1:" : "mqtt://127.0.0.1:") + std::to_string(port_) + "/" + prefix;
}

Postgres::Postgres(const std::string& folder) : folder_(folder), data_(folder + "/pg") {
  // The redirection belongs to the calling shell, so the log is written as the test's user even
  // when initdb runs as postgres.
  if (RunCommand(AsPostgres() + kPgBin + "initdb -A trust -U postgres -D " + ShellQuote(data_) +
                 " >" + ShellQuote(folder_ + "/initdb.log") + " 2>&1") != 0) {
    throw std::runtime_error("initdb failed; see " + folder_ + "/initdb.log");
  }
  Start();
}

Postgres::~Postgres() { Stop(); }

void Postgres::PgCtl(const std::string& args) const {
  if (RunCommand(AsPostgres() + kPgBin + "pg_ctl -D " + ShellQuote(data_) + " " + args + " >>" +
                 ShellQuote(folder_ + "/pg_ctl.log") + " 2>&1") != 0) {
    throw std::runtime_error("pg_ctl " + args + " failed; see " + folder_ + "/pg_ctl.log");
  }
}

void Postgres::Start() {
  // -w returns only when the server accepts connections. With no listen address it has just the
  // socket in folder_, so clusters cannot collide on a TCP port.
  PgCtl("-w -l " + ShellQuote(folder_ + "/postgres.log") + " -o " +
        ShellQuote("-k " + folder_ + " -c listen_addresses=''") + " start");
}

void Postgres::Stop() {
  try {
    // Fast mode disconnects open sessions instead of waiting for them to leave.
    PgCtl("-w -m fast stop");
  } catch (const std::exception&) {
    // Stopped already.
  }
}

std::string Postgres::Conninfo() const {
  // libpq takes a host that starts with a slash as the folder of the socket.
  return "host=" + folder_ + " user=postgres dbname=postgres";
}

std::vector<std::vector<std::string>> Postgres::Query(const std::string& sql) const {
  PGconn* conn = PQconnectdb(Conninfo().c_str());
  PGresult* result = PQexec(conn, sql.c_str());
  // Only statements that return rows pass: an INSERT without RETURNING is executed but still ends
  // in the throw below. A failed connection lands here too, since PQexec then gives a null result,
  // which counts as a fatal error.
  const bool ok = PQresultStatus(result) == PGRES_TUPLES_OK;
  // Copied now because PQfinish frees the connection's message.
  const std::string error = PQerrorMessage(conn);
  std::vector<std::vector<std::string>> rows;
  for (int row = 0; ok && row < PQntuples(result); ++row) {
    rows.emplace_back();
    for (int column = 0; column < PQnfields(result); ++column) {
      rows.back().push_back(PQgetvalue(result, row, column));
    }
  }
  PQclear(result);
  PQfinish(conn);
  if (!ok) throw std::runtime_error(sql + ": " + error);
  return rows;
}

}  // namespace ionlog::test
