// Writes hours of channel-1 caption traffic (pop-on captions with roll-up
// segments between them, an extended-data packet now and then) as a
// Scenarist caption file, the same file for the same length.
//
//   k21_perf_sccgen HOURS OUT.scc
#include <cstdio>
#include <cstdlib>
#include <string>

#include "bench/line21/caption_traffic.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: k21_perf_sccgen HOURS OUT.scc\n");
    return 2;
  }
  k21::bench::TrafficMix mix;
  mix.seconds = std::atof(argv[1]) * 3600;
  if (mix.seconds <= 0) {
    std::fprintf(stderr, "k21_perf_sccgen: HOURS must be above 0\n");
    return 2;
  }
  const std::string scc = k21::bench::captionTrafficScc(mix);
  FILE* f = std::fopen(argv[2], "wb");
  if (!f || std::fwrite(scc.data(), 1, scc.size(), f) != scc.size() || std::fclose(f) != 0) {
    std::fprintf(stderr, "k21_perf_sccgen: cannot write %s\n", argv[2]);
    return 2;
  }
  std::printf("%s: %.1f hours, %zu bytes\n", argv[2], mix.seconds / 3600, scc.size());
  return 0;
}
