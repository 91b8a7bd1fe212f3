// Channel-1 caption traffic as a decoder box delivers it: two 7-bit bytes a
// frame at 29.97 frames per second, control codes sent twice, null bytes in
// frames without captions and as padding of odd-length text.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace k21::bench {

struct TrafficMix {
  double seconds = 3600;
  bool popOn = true;   // pop-on captions
  bool rollUp = true;  // roll-up segments between them
  bool xds = true;     // an extended-data packet now and then
};

// The byte stream of `mix.seconds` of programme, the same for the same mix.
std::vector<std::uint8_t> captionTraffic(const TrafficMix& mix);

// The same traffic written as a caption file ("Scenarist_SCC V1.0", one line
// per caption burst, drop-frame timecodes, parity added).
std::string captionTrafficScc(const TrafficMix& mix);

}  // namespace k21::bench
