#include "platform/ltc_decoder.h"

#include <ltc.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numeric>

namespace k21::platform {
namespace {

constexpr std::size_t kChunk = 1024;  // samples handed to the library at once
constexpr std::size_t kLengthsKept = 8;

PcmFormat readable(PcmFormat f) {
  switch (f.sample) {
    case PcmSample::UInt8:
    case PcmSample::Int16:
    case PcmSample::Int32:
    case PcmSample::Float32: break;
    default: f.sample = PcmSample::Int16;
  }
  f.channels = std::clamp(f.channels, 1, 16);
  f.channel = std::clamp(f.channel, 0, f.channels - 1);
  f.sampleRate = std::clamp(f.sampleRate, 8000, 384000);
  return f;
}

unsigned char toUnsigned8(const std::uint8_t* p, PcmSample s) {
  switch (s) {
    case PcmSample::UInt8: return *p;
    case PcmSample::Int16: {
      std::int16_t v;
      std::memcpy(&v, p, sizeof v);
      return static_cast<unsigned char>((v >> 8) + 128);
    }
    case PcmSample::Int32: {
      std::int32_t v;
      std::memcpy(&v, p, sizeof v);
      return static_cast<unsigned char>((v >> 24) + 128);
    }
    case PcmSample::Float32: {
      float v;
      std::memcpy(&v, p, sizeof v);
      if (!(v >= -1.0f)) v = std::isnan(v) ? 0.0f : -1.0f;
      if (v > 1.0f) v = 1.0f;
      return static_cast<unsigned char>(std::lround(128.0f + v * 127.0f));
    }
  }
  return 128;
}

}  // namespace

int bytesPerSample(PcmSample s) {
  switch (s) {
    case PcmSample::UInt8: return 1;
    case PcmSample::Int16: return 2;
    case PcmSample::Int32:
    case PcmSample::Float32: return 4;
  }
  return 2;
}

LtcDecoder::LtcDecoder(PcmFormat format)
    : format_(readable(format)),
      frameBytes_(static_cast<std::size_t>(format_.channels * bytesPerSample(format_.sample))) {
  // The library tracks the speed; it is told the samples of a 25 fps frame
  // to begin with.
  decoder_ = ltc_decoder_create(format_.sampleRate / 25, 32);
  chunk_.reserve(kChunk);
}

LtcDecoder::~LtcDecoder() {
  if (decoder_) ltc_decoder_free(decoder_);
}

void LtcDecoder::write(const void* bytes, std::size_t size) {
  const auto* p = static_cast<const std::uint8_t*>(bytes);
  if (size == 0 || !p) return;
  // The rest of a sample frame begun in the last piece.
  if (partialSize_ > 0) {
    const std::size_t need = std::min(frameBytes_ - partialSize_, size);
    std::memcpy(partial_ + partialSize_, p, need);
    partialSize_ += need;
    p += need;
    size -= need;
    if (partialSize_ < frameBytes_) return;
    decode(partial_, 1);
    partialSize_ = 0;
  }
  const std::size_t whole = size / frameBytes_;
  decode(p, whole);
  const std::size_t rest = size - whole * frameBytes_;
  std::memcpy(partial_, p + whole * frameBytes_, rest);
  partialSize_ = rest;
  flushChunk();
}

void LtcDecoder::decode(const std::uint8_t* whole, std::size_t frames) {
  const std::size_t at = static_cast<std::size_t>(format_.channel * bytesPerSample(format_.sample));
  for (std::size_t i = 0; i < frames; ++i) {
    chunk_.push_back(toUnsigned8(whole + i * frameBytes_ + at, format_.sample));
    if (chunk_.size() == kChunk) flushChunk();
  }
}

void LtcDecoder::flushChunk() {
  if (chunk_.empty() || !decoder_) {
    chunk_.clear();
    return;
  }
  ltc_decoder_write(decoder_, chunk_.data(), chunk_.size(), heard_);
  heard_ += static_cast<std::int64_t>(chunk_.size());
  chunk_.clear();
  collect();
}

int LtcDecoder::rateOf(int frameNumber, double samplesPerFrame) {
  if (!lengths_.empty()) {
    const double mean = std::accumulate(lengths_.begin(), lengths_.end(), 0.0) / static_cast<double>(lengths_.size());
    // Another speed altogether: the lengths before it say nothing now.
    if (std::abs(samplesPerFrame - mean) > mean / 10) lengths_.clear();
  }
  lengths_.push_back(samplesPerFrame);
  if (lengths_.size() > kLengthsKept) lengths_.pop_front();
  const double mean = std::accumulate(lengths_.begin(), lengths_.end(), 0.0) / static_cast<double>(lengths_.size());
  const double measured = mean > 0 ? format_.sampleRate / mean : 25.0;
  int rate = 30;
  for (int r : {24, 25, 30})
    if (std::abs(measured - r) < std::abs(measured - rate)) rate = r;
  // A frame number the rate does not have: the next rate that has it.
  if (frameNumber >= rate) rate = frameNumber >= 25 ? 30 : 25;
  return rate;
}

void LtcDecoder::collect() {
  LTCFrameExt ext;
  while (ltc_decoder_read(decoder_, &ext) > 0) {
    SMPTETimecode tc;
    ltc_frame_to_time(&tc, &ext.ltc, 0);
    inputs::TimecodeFrame f;
    f.hours = tc.hours;
    f.minutes = tc.mins;
    f.seconds = tc.secs;
    f.frames = tc.frame;
    f.reverse = ext.reverse != 0;
    // The library reckons the start back from the end: a frame found in
    // the first samples may seem to begin before the input did.
    f.startSample = std::clamp<std::int64_t>(std::min(ext.off_start, ext.off_end), 0, heard_);
    f.heardSample = heard_;
    f.sampleRate = format_.sampleRate;
    const double length = static_cast<double>(std::llabs(ext.off_end - ext.off_start) + 1);
    // The library finishes a frame at the signal's next edge: the last frame
    // before a silence comes only when the signal does again, stretched
    // over the silence, and says nothing of now. No timecode runs slower
    // than 20 frames a second.
    if (length > format_.sampleRate / 20.0) continue;
    f.fps = rateOf(f.frames, length);
    f.dropFrame = ext.ltc.dfbit != 0 && f.fps == 30;
    frames_.push_back(f);
    if (frames_.size() > kMostKept) frames_.pop_front();
  }
}

std::vector<inputs::TimecodeFrame> LtcDecoder::take() {
  std::vector<inputs::TimecodeFrame> out(frames_.begin(), frames_.end());
  frames_.clear();
  return out;
}

}  // namespace k21::platform
