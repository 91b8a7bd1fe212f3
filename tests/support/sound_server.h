// A sound server of the test's own, for the program's audio input: a
// PulseAudio daemon started on a socket in a temporary folder (its state,
// runtime files and cookie there too, nothing of the user's session read or
// touched), with one sink that plays into nothing and one input that hears
// what is played into that sink, as a line input hears a projector. Sound
// files are played into the sink in real time by the server's own player.
//
// The input is a source of its own over the sink's monitor: audio inputs
// that are monitors of an output are not offered as inputs by the program's
// audio layer.
//
// The daemon ends with this object; should the test die first, it ends by
// itself once no client has been connected for kIdleExitSeconds.
#pragma once

#include <filesystem>
#include <map>
#include <memory>
#include <string>

#include "tests/support/process.h"
#include "tests/support/temp_folder.h"

namespace k21::test_support {

// The program `name` found on PATH; empty when there is none.
std::string findOnPath(const std::string& name);

class SoundServer {
 public:
  struct Options {
    // How the input is named to clients (its description).
    std::string inputName = "LTC line in";
    // The server's own rate and channels for the sink and the input: what
    // a client asks for other than this is converted by the server.
    int sampleRate = 48000;
    int channels = 1;
  };

  static constexpr int kIdleExitSeconds = 60;

  explicit SoundServer(Options options);
  SoundServer() : SoundServer(Options{}) {}
  ~SoundServer();
  SoundServer(const SoundServer&) = delete;
  SoundServer& operator=(const SoundServer&) = delete;

  // Empty once the server takes clients; otherwise why it does not (a
  // program missing, the daemon ending at start, no socket in time), with
  // the end of its log.
  const std::string& problem() const { return problem_; }
  bool running() const { return problem_.empty(); }
  // Not running because a program it needs is not installed (a test then
  // skips); any other problem is a fault of the machine's sound server.
  bool missing() const { return missing_; }
  const Options& options() const { return options_; }

  // What a client's environment needs to reach this server and no other
  // (and to start none of its own).
  const std::map<std::string, std::string>& clientEnvironment() const { return clientEnv_; }
  // Puts that into this process's environment; to be called before the
  // process makes its first audio client, which reads it once.
  void useInThisProcess() const;

  // Starts playing the WAV file into the sink; the player ends when the
  // sound has been played, at its own pace (real time).
  std::unique_ptr<Child> play(const std::filesystem::path& wav) const;

  // Takes the input away, as when a sound card is unplugged; false when
  // the server would not.
  bool unplugInput() const;

  // Ends the server, as when the system's sound goes; its clients are
  // left without it.
  void end();

  // The server's log so far (its last `bytes`).
  std::string logTail(std::size_t bytes = 2000) const;

 private:
  Options options_;
  TempFolder dir_{"k21_sound"};
  std::string paplay_;
  std::string pactl_;
  std::map<std::string, std::string> clientEnv_;
  std::unique_ptr<Child> daemon_;
  std::string problem_;
  bool missing_ = false;
};

}  // namespace k21::test_support
