// Real peers for the updater's tests on Linux: the scripted HTTP(S) server and proxy
// (update_server.py), minisign key pairs and signatures, and a loopback certificate.
#pragma once

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "harbor/support/base64.h"

#ifndef HARBOR_PEERS_DIR
#error "HARBOR_PEERS_DIR names the folder of update_server.py"
#endif

namespace peers {

namespace fs = std::filesystem;
using Json = nlohmann::json;

inline std::string read_text(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  // A file that cannot be opened reads as an empty string.
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline void write_text(const fs::path& path, std::string_view text) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(text.data(), static_cast<std::streamsize>(text.size()));
}

inline void run(const std::string& command) {
  // The command's own output is discarded, so the exception's text is all that a failure shows.
  if (std::system((command + " >/dev/null 2>&1").c_str()) != 0) throw std::runtime_error("failed: " + command);
}

// Keeps spaces and shell characters literal; the path itself must not contain a single quote.
inline std::string quoted(const fs::path& p) { return "'" + p.string() + "'"; }

/// A fresh folder, removed with its owner.
struct TempDir {
  fs::path path;
  TempDir() {
    std::random_device rd;
    path = fs::temp_directory_path() / ("harbor-updater-test-" + std::to_string(rd()) + std::to_string(getpid()));
    fs::create_directories(path);
  }
  ~TempDir() {
    std::error_code ec;
    // The error_code overload keeps a failed removal from throwing out of the destructor.
    fs::remove_all(path, ec);
  }
  fs::path operator/(const std::string& name) const { return path / name; }
};

/// A minisign key pair made by the minisign tool, without a password.
struct KeyPair {
  fs::path public_key, secret_key;
  // The key files lie in dir, so the pair is usable only while that folder exists.
  KeyPair(const TempDir& dir, const std::string& name) : public_key(dir / (name + ".pub")), secret_key(dir / (name + ".key")) {
    run("minisign -G -W -f -p " + quoted(public_key) + " -s " + quoted(secret_key));
  }
  /// The configuration's form: Base64 of the public-key file.
  std::string pubkey() const { return harbor::support::base64_encode(read_text(public_key)); }
  /// Signs `file` (pre-hashed unless `legacy`); answers Base64 of the signature file.
  std::string sign(const fs::path& file, const std::string& trusted_comment = "", bool legacy = false) const {
    // minisign writes the signature beside the file, as its name plus ".minisig", which is read
    // back below. The trusted comment goes into single quotes and must not contain one.
    std::string command = "minisign -S -s " + quoted(secret_key) + " -m " + quoted(file);
    if (legacy) command += " -l";
    if (!trusted_comment.empty()) command += " -t '" + trusted_comment + "'";
    run(command);
    return harbor::support::base64_encode(read_text(file.string() + ".minisig"));
  }
};

/// A self-signed certificate for 127.0.0.1 only (so "localhost" is another host name).
struct Certificate {
  fs::path cert, key;
  explicit Certificate(const TempDir& dir) : cert(dir / "server.crt"), key(dir / "server.key") {
    // The key is left unencrypted (-nodes), so nothing asks for a passphrase when it is loaded.
    run("openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -days 2 -subj /CN=127.0.0.1 "
        "-addext subjectAltName=IP:127.0.0.1 -keyout " + quoted(key) + " -out " + quoted(cert));
  }
};

/// update_server.py in a child process; it ends when its standard input closes.
class Server {
 public:
  struct Options {
    const Certificate* tls = nullptr;
    bool proxy = false;
  };
  Server(const TempDir& dir, const std::string& name, Options options) : m_routes(dir / (name + "-routes.json")),
                                                                          m_log(dir / (name + "-log.jsonl")) {
    // Both files exist before the child starts, so requests() finds an empty log even when nothing
    // has been asked yet.
    write_text(m_routes, "{}");
    write_text(m_log, "");
    std::vector<std::string> args{"python3", std::string(HARBOR_PEERS_DIR) + "/update_server.py", "--log", m_log.string(),
                                  "--routes", m_routes.string()};
    if (options.tls) args.insert(args.end(), {"--cert", options.tls->cert.string(), "--key", options.tls->key.string()});
    if (options.proxy) args.emplace_back("--proxy");
    m_scheme = options.tls ? "https" : "http";
    int in[2], out[2];
    if (pipe(in) || pipe(out)) throw std::runtime_error("pipe");
    m_pid = fork();
    if (m_pid == 0) {
      dup2(in[0], 0);
      dup2(out[1], 1);
      // The child must drop its copy of the write end; otherwise its standard input would never
      // reach end of file and the destructor would wait forever.
      close(in[1]);
      close(out[0]);
      std::vector<char*> argv;
      for (auto& a : args) argv.push_back(a.data());
      argv.push_back(nullptr);
      execvp("python3", argv.data());
      // Leaves without running the exit handlers or flushing the stdio buffers copied from the
      // parent.
      _exit(127);
    }
    close(in[0]);
    // Once the parent's copy is closed, a child that dies early makes fgets return null instead of
    // blocking.
    close(out[1]);
    m_stdin = in[1];
    FILE* reader = fdopen(out[0], "r");
    char line[32] = {};
    // Blocks until the child prints its first line, the port: "40123" becomes m_port 40123. The
    // constructor therefore returns only after the server has reported its port.
    if (!fgets(line, sizeof line, reader)) throw std::runtime_error("the update server did not start");
    fclose(reader);
    m_port = std::atoi(line);
  }
  ~Server() {
    // Closing comes before waiting, because end of input is what stops the child; the wait then
    // reaps it.
    close(m_stdin);
    int status = 0;
    waitpid(m_pid, &status, 0);
  }
  Server(const Server&) = delete;
  Server& operator=(const Server&) = delete;

  std::string url(const std::string& path = "") const {
    return m_scheme + "://127.0.0.1:" + std::to_string(m_port) + path;
  }
  std::string address() const { return "127.0.0.1:" + std::to_string(m_port); }
  // Replaces the whole table; routes from an earlier call are not merged in.
  void routes(const Json& table) const { write_text(m_routes, table.dump()); }
  /// The requests so far: {"path", "method", "headers" (lower-case names)}.
  std::vector<Json> requests() const {
    std::vector<Json> out;
    // The log is read from the start on each call, so the list holds everything logged since
    // construction, not just what is new.
    std::ifstream in(m_log);
    for (std::string line; std::getline(in, line);)
      if (!line.empty()) out.push_back(Json::parse(line));
    return out;
  }

 private:
  fs::path m_routes, m_log;
  std::string m_scheme;
  pid_t m_pid = -1;
  // Write end of the child's standard input, kept open for as long as the server should run.
  int m_stdin = -1;
  int m_port = 0;
};

}  // namespace peers
