#include "tests/support/sound_server.h"

#include <signal.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <thread>
#include <vector>

#include "tests/support/deadline.h"

namespace k21::test_support {

std::string findOnPath(const std::string& name) {
  const char* path = std::getenv("PATH");
  std::stringstream dirs(path ? path : "/usr/bin:/bin");
  std::string dir;
  while (std::getline(dirs, dir, ':')) {
    if (dir.empty()) continue;
    const std::filesystem::path p = std::filesystem::path(dir) / name;
    if (::access(p.c_str(), X_OK) == 0) return p.string();
  }
  return {};
}

namespace {

// A value in the server's configuration, in `quote`s so that spaces in it
// stay part of it (the quote itself cannot be in it).
std::string inQuotes(const std::string& v, char quote = '"') {
  std::string q(1, quote);
  for (char c : v)
    if (c != quote) q += c;
  return q + quote;
}

}  // namespace

SoundServer::SoundServer(Options options) : options_(std::move(options)) {
  const std::string daemon = findOnPath("pulseaudio");
  pactl_ = findOnPath("pactl");
  paplay_ = findOnPath("paplay");
  if (daemon.empty() || pactl_.empty() || paplay_.empty()) {
    missing_ = true;
    problem_ = "no sound server to test with: PulseAudio's pulseaudio, pactl and paplay are needed (Debian's "
               "pulseaudio and pulseaudio-utils)";
    return;
  }
  const std::filesystem::path& d = dir_.path;
  const std::string socket = (d / "native").string();
  const std::string rate = std::to_string(options_.sampleRate);
  const std::string channels = std::to_string(options_.channels);
  // The sink's description is what a player would show; the input is named
  // as the test asks, its property quoted for the module's argument parser.
  writeFile(d / "server.pa",
            "load-module module-null-sink sink_name=k21_out rate=" + rate + " channels=" + channels +
                " sink_properties=device.description=k21_out\n"
                "load-module module-remap-source source_name=k21_in master=k21_out.monitor source_properties=" +
                inQuotes("device.description=" + inQuotes(options_.inputName), '\'') +
                "\n"
                "load-module module-native-protocol-unix auth-anonymous=1 socket=" +
                inQuotes(socket) + "\n");
  writeFile(d / "client.conf", "autospawn = no\n");
  std::filesystem::create_directories(d / "home");
  std::filesystem::create_directories(d / "config");

  clientEnv_ = {
      {"PULSE_SERVER", "unix:" + socket},
      {"PULSE_CLIENTCONFIG", (d / "client.conf").string()},
      {"PULSE_COOKIE", (d / "config" / "pulse" / "cookie").string()},
  };
  // The daemon's own folders, and no session bus or display to reach out to.
  std::map<std::string, std::string> env = clientEnv_;
  env.erase("PULSE_SERVER");
  env.insert({{"HOME", (d / "home").string()},
              {"XDG_CONFIG_HOME", (d / "config").string()},
              {"XDG_RUNTIME_DIR", d.string()},
              {"PULSE_RUNTIME_PATH", (d / "run").string()},
              {"PULSE_STATE_PATH", (d / "state").string()},
              {"DBUS_SESSION_BUS_ADDRESS", "unix:path=" + (d / "no-bus").string()},
              {"DISPLAY", ""}});
  // Run as root it warns and goes on as a server of root's own: the system
  // mode is not wanted here.
  daemon_ = std::make_unique<Child>(
      std::vector<std::string>{daemon, "-n", "-F", (d / "server.pa").string(), "--daemonize=no", "--system=no",
                               "--use-pid-file=no", "--realtime=no", "--high-priority=no",
                               "--exit-idle-time=" + std::to_string(kIdleExitSeconds),
                               "--log-target=file:" + (d / "server.log").string()},
      env);

  // Ready once a client sees the input.
  Deadline deadline(20000);
  for (;;) {
    if (std::filesystem::exists(socket)) {
      Child ask({pactl_, "list", "short", "sources"}, clientEnv_);
      const Outcome o = ask.finish({}, 5000);
      if (o.status == 0 && o.out.find("k21_in") != std::string::npos) return;
    }
    if (deadline.passed() || !daemon_->running()) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  const bool ended = !daemon_->running();
  daemon_.reset();
  problem_ = std::string("the sound server ") + (ended ? "ended as it started" : "took no client in 20 s") +
             "; its log:\n" + logTail();
}

SoundServer::~SoundServer() { end(); }

void SoundServer::end() {
  if (!daemon_) return;
  daemon_->signal(SIGTERM);
  daemon_->finish({}, 5000);  // killed if it has not ended by then
  daemon_.reset();
}

void SoundServer::useInThisProcess() const {
  for (const auto& [k, v] : clientEnv_) ::setenv(k.c_str(), v.c_str(), 1);
}

std::unique_ptr<Child> SoundServer::play(const std::filesystem::path& wav) const {
  return std::make_unique<Child>(std::vector<std::string>{paplay_, "--device=k21_out", wav.string()}, clientEnv_);
}

bool SoundServer::unplugInput() const {
  if (!daemon_) return false;
  Child ask({pactl_, "unload-module", "module-remap-source"}, clientEnv_);
  return ask.finish({}, 5000).status == 0;
}

std::string SoundServer::logTail(std::size_t bytes) const {
  const std::string log = readFile(dir_.path / "server.log");
  return log.size() > bytes ? log.substr(log.size() - bytes) : log;
}

}  // namespace k21::test_support
