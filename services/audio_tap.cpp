/*
 * Turns captured packets in a device's mix format into timed text lines of base64 PCM.
 * run_tap_loop pulls packets from a TapSource, append_pcm16 converts them into one growing chunk,
 * and tap_data_line encodes that chunk whenever the clock says the interval is over. TapRunner
 * supplies the thread and the running flag that the loop polls; its stop clears the flag and
 * joins, so the flag outlives the body that reads it.
 */
#include "services/audio_tap.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace mirelo {

int clamp_tap_interval(int milliseconds) { return std::clamp(milliseconds, 20, 500); }

TapFormat tap_format(int format_tag, int channels, int sample_rate, int bits_per_sample, int cb_size,
                     bool subformat_is_float) {
  constexpr int kIeeeFloat = 3, kExtensible = 0xFFFE;
  TapFormat f;
  f.channels = channels == 0 ? 2 : channels;
  f.sample_rate = sample_rate == 0 ? 48000 : sample_rate;
  f.bytes_per_sample = bits_per_sample / 8;
  f.is_float = format_tag == kIeeeFloat || (format_tag == kExtensible && cb_size >= 22 && subformat_is_float);
  return f;
}

namespace {

int16_t convert_sample(const unsigned char* p, const TapFormat& f) {
  if (f.is_float) {
    if (f.bytes_per_sample != 4) return 0;
    float value;
    std::memcpy(&value, p, 4);
    // std::clamp lets NaN through, and lrintf has no defined result for it.
    if (std::isnan(value)) return 0;
    // Full scale maps to 32767 on both sides: -1.0 gives -32767, so -32768 never comes from a
    // float.
    return static_cast<int16_t>(std::lrintf(std::clamp(value, -1.0f, 1.0f) * 32767.0f));
  }
  switch (f.bytes_per_sample) {
    case 2:
      return static_cast<int16_t>(p[0] | (p[1] << 8));
    case 3:  // the upper two bytes of a little-endian 24-bit sample
      return static_cast<int16_t>(p[1] | (p[2] << 8));
    case 4:
      return static_cast<int16_t>(p[2] | (p[3] << 8));
    default:
      return 0;
  }
}

}  // namespace

void append_pcm16(std::vector<int16_t>& out, const unsigned char* data, std::size_t frames, const TapFormat& f,
                  bool silent) {
  const std::size_t count = frames * static_cast<std::size_t>(f.channels);
  if (silent || data == nullptr) {
    out.insert(out.end(), count, 0);
    return;
  }
  // A step of 0 marks samples of less than one whole byte, which become zeros without reading
  // data.
  const std::size_t step = f.bytes_per_sample > 0 ? static_cast<std::size_t>(f.bytes_per_sample) : 0;
  out.reserve(out.size() + count);
  for (std::size_t i = 0; i < count; ++i) out.push_back(step ? convert_sample(data + i * step, f) : 0);
}

std::string base64(const unsigned char* data, std::size_t size) {
  static constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  out.reserve((size + 2) / 3 * 4);
  std::size_t i = 0;
  // Three bytes make 24 bits and so four 6-bit digits; a rest of one byte gives two digits and
  // "==", a rest of two gives three and "=".
  for (; i + 3 <= size; i += 3) {
    const unsigned v = (data[i] << 16) | (data[i + 1] << 8) | data[i + 2];
    out += kAlphabet[(v >> 18) & 63];
    out += kAlphabet[(v >> 12) & 63];
    out += kAlphabet[(v >> 6) & 63];
    out += kAlphabet[v & 63];
  }
  if (size - i == 1) {
    const unsigned v = data[i] << 16;
    out += kAlphabet[(v >> 18) & 63];
    out += kAlphabet[(v >> 12) & 63];
    out += "==";
  } else if (size - i == 2) {
    const unsigned v = (data[i] << 16) | (data[i + 1] << 8);
    out += kAlphabet[(v >> 18) & 63];
    out += kAlphabet[(v >> 12) & 63];
    out += kAlphabet[(v >> 6) & 63];
    out += '=';
  }
  return out;
}

std::string tap_data_line(const std::vector<int16_t>& samples, const TapFormat& f, unsigned long long tick) {
  std::vector<unsigned char> bytes(samples.size() * 2);
  for (std::size_t i = 0; i < samples.size(); ++i) {
    const auto v = static_cast<uint16_t>(samples[i]);
    // Low byte first, whatever the host's byte order.
    bytes[2 * i] = static_cast<unsigned char>(v & 0xFF);
    bytes[2 * i + 1] = static_cast<unsigned char>(v >> 8);
  }
  return "AUDIOTAP " + base64(bytes.data(), bytes.size()) + "\t" + std::to_string(f.sample_rate) + "\t" +
         std::to_string(f.channels) + "\t" + std::to_string(samples.size() / static_cast<std::size_t>(f.channels)) +
         "\t" + std::to_string(tick);
}

void run_tap_loop(TapSource& source, TapClock& clock, const TapFormat& format, int interval_ms,
                  const std::atomic<bool>& running, const std::function<void(const std::string&)>& send) {
  const int interval = clamp_tap_interval(interval_ms);
  std::vector<int16_t> chunk;
  unsigned long long chunk_start = clock.now_ms();
  bool captured = false;
  while (running.load()) {
    TapPacket packet;
    while (source.next_packet(packet)) {
      append_pcm16(chunk, packet.data, packet.frames, format, packet.silent);
      // Tracks frames, not loudness: packets flagged silent count as captured and have already
      // added their zeros.
      captured = captured || packet.frames > 0;
      // Only after append_pcm16 has copied the samples, since releasing hands the buffer back to
      // the source.
      source.release_packet(packet.frames);
      packet = TapPacket{};
    }
    const unsigned long long now = clock.now_ms();
    if (now - chunk_start >= static_cast<unsigned long long>(interval)) {
      if (!captured) {
        // At 80 ms, 48000 Hz and 2 channels this is 3840 frames, or 7680 zero samples.
        chunk.assign(static_cast<std::size_t>(format.channels) *
                         static_cast<std::size_t>(static_cast<long long>(interval) * format.sample_rate / 1000),
                     0);
      }
      send(tap_data_line(chunk, format, now));
      chunk.clear();
      captured = false;
      // Counted from now, not from the planned end, so a late chunk does not shorten the next one.
      chunk_start = now;
    }
    clock.sleep_ms(10);
  }
}

bool TapRunner::start(Body body) {
  stop();
  // Set before the thread exists, since a loop that saw false would end at once.
  running_.store(true);
  try {
    thread_ = std::thread([this, body = std::move(body)] { body(running_); });
    return true;
  } catch (...) {
    running_.store(false);
    return false;
  }
}

void TapRunner::stop() {
  running_.store(false);
  // A body that returned by itself leaves the thread joinable, and assigning to a joinable
  // std::thread would terminate the process, so start relies on this join.
  if (thread_.joinable()) thread_.join();
}

}  // namespace mirelo
