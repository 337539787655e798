// lomars-storage-server: the local storage service for `make demo` and benchmarks.
//   lomars-storage-server --dir DIR [--key KEY] [--ready-file FILE] [--log FILE]
// Runs until SIGTERM or SIGINT, then removes the ready file and exits 0.

#include <signal.h>

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <mutex>
#include <optional>
#include <string>

#include "loopback/storage_server.h"

namespace {

void usage() {
  std::cerr << "usage: lomars-storage-server --dir DIR [--key KEY] [--ready-file FILE] [--log FILE]\n"
               "  --dir DIR         store objects under DIR/lomar/\n"
               "  --key KEY         a key of the project, demanded in \"apikey\" (and for a JWT key in\n"
               "                    \"Authorization: Bearer\" too); repeat for several (default: accept any)\n"
               "  --ready-file FILE write the base URL into FILE once listening\n"
               "  --log FILE        append a line \"METHOD TARGET\" to FILE for each request received whole\n"
               "It listens on a free port of 127.0.0.1, https with a certificate made at start.\n";
}

// Written under a temporary name and renamed, so a script waiting for the file never reads half.
void writeReadyFile(const std::string& path, const std::string& text) {
  std::string temporary = path + ".tmp";
  {
    std::ofstream out(temporary, std::ios::trunc);
    out << text << "\n";
    if (!out.flush()) throw std::runtime_error("writing " + temporary);
  }
  std::filesystem::rename(temporary, path);
}

}  // namespace

int main(int argc, char** argv) {
  lomars::testing::ServerOptions options;
  options.bodyLimit = 0;   // a long-running server keeps no bodies in memory
  std::string readyFile;
  std::string logFile;
  for (int i = 1; i < argc; ++i) {
    std::string argument = argv[i];
    auto value = [&]() -> std::string {
      if (i + 1 >= argc) {
        std::cerr << "lomars-storage-server: " << argument << " needs a value\n";
        std::exit(2);
      }
      return argv[++i];
    };
    if (argument == "--dir") {
      options.directory = value();
    } else if (argument == "--key") {
      options.apiKeys.push_back(value());
    } else if (argument == "--ready-file") {
      readyFile = value();
    } else if (argument == "--log") {
      logFile = value();
    } else if (argument == "-h" || argument == "--help") {
      usage();
      return 0;
    } else {
      std::cerr << "lomars-storage-server: unknown argument " << argument << "\n";
      usage();
      return 2;
    }
  }
  if (options.directory.empty()) {
    std::cerr << "lomars-storage-server: --dir is required\n";
    usage();
    return 2;
  }

  // Blocked before the server starts its threads, which inherit the mask, so that the signals
  // reach sigwait below and nowhere else.
  sigset_t stopSignals;
  sigemptyset(&stopSignals);
  sigaddset(&stopSignals, SIGTERM);
  sigaddset(&stopSignals, SIGINT);
  pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);

  try {
    std::filesystem::create_directories(options.directory);
    // The requests of every connection, one line each as it is answered, so that a script can tell
    // which paths were sent and how often, whichever process sent them. Declared before the server,
    // whose threads write to it until it is destroyed.
    std::ofstream log;
    std::mutex logMutex;
    lomars::testing::StorageServer server(options);
    if (!logFile.empty()) {
      log.open(logFile, std::ios::app);
      if (!log) throw std::runtime_error("opening " + logFile);
      server.setScript([&](const lomars::testing::RecordedRequest& request) -> std::optional<lomars::testing::Answer> {
        std::lock_guard lock(logMutex);
        log << request.method << ' ' << request.target << std::endl;
        return std::nullopt;
      });
    }
    std::cout << "listening on " << server.baseUrl() << "\n";
    std::cout << "ca-file " << server.caFile() << "\n";
    std::cout << std::flush;
    if (!readyFile.empty()) writeReadyFile(readyFile, server.baseUrl());
    int signal = 0;
    sigwait(&stopSignals, &signal);
    // A ready file left behind would tell the next waiting script that a server is up.
    if (!readyFile.empty()) std::filesystem::remove(readyFile);
  } catch (const std::exception& e) {
    std::cerr << "lomars-storage-server: " << e.what() << "\n";
    return 1;
  }
  return 0;
}
