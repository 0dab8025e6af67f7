#pragma once
// The audio tap's capture loop apart from Core Audio: sample conversion to
// 16-bit PCM, base64, and the chunks cut on a clock into AUDIOTAP data lines.
// The loop talks to a capture source and a clock, which the Windows side
// backs with the loopback capture client and the tick count.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace mirelo {

// The request interval held to 20..500 ms.
int clamp_tap_interval(int milliseconds);

// The mix format as the loop needs it.
struct TapFormat {
  int channels = 2;
  int sample_rate = 48000;
  int bytes_per_sample = 4;
  bool is_float = true;
};
// From the WAVEFORMATEX fields: 0 channels mean 2, a 0 rate 48000; float for
// the IEEE float tag, or the extensible tag (cbSize >= 22) with the float
// subformat.
TapFormat tap_format(int format_tag, int channels, int sample_rate, int bits_per_sample, int cb_size,
                     bool subformat_is_float);

// Appends frames x channels samples: zeros when silent or without data;
// 4-byte floats clamped to -1..1, x 32767 and rounded; 2-byte integers as
// they are, 3- and 4-byte ones by their upper 16 bits; other sizes 0.
void append_pcm16(std::vector<int16_t>& out, const unsigned char* data, std::size_t frames, const TapFormat& format,
                  bool silent);

// Standard base64 with "=" padding.
std::string base64(const unsigned char* data, std::size_t size);

// "AUDIOTAP " + base64 + TAB rate TAB channels TAB frames TAB tick.
std::string tap_data_line(const std::vector<int16_t>& samples, const TapFormat& format, unsigned long long tick);

// One packet of the capture client: data is null when the device gave none.
struct TapPacket {
  const unsigned char* data = nullptr;
  std::size_t frames = 0;
  bool silent = false;
};

class TapSource {
 public:
  virtual ~TapSource() = default;
  // False when no packet waits or the call failed.
  virtual bool next_packet(TapPacket& packet) = 0;
  virtual void release_packet(std::size_t frames) = 0;
};

class TapClock {
 public:
  virtual ~TapClock() = default;
  virtual unsigned long long now_ms() = 0;
  virtual void sleep_ms(int milliseconds) = 0;
};

// Runs while `running` is set: drains the source, and at every interval
// sends one data line (silence of the interval's length when nothing came,
// so the stream keeps its timing); polls every 10 ms.
void run_tap_loop(TapSource& source, TapClock& clock, const TapFormat& format, int interval_ms,
                  const std::atomic<bool>& running, const std::function<void(const std::string&)>& send);

// At most one capture thread, started, replaced and joined by the reader
// thread (its only caller). A new start always ends and joins the previous
// tap first, so that tap's last line comes before anything the new one says.
class TapRunner {
 public:
  using Body = std::function<void(std::atomic<bool>& running)>;
  TapRunner() = default;
  TapRunner(const TapRunner&) = delete;
  TapRunner& operator=(const TapRunner&) = delete;
  ~TapRunner() { stop(); }
  // False when no thread could be started (the running flag is then clear).
  bool start(Body body);
  // Clears the running flag and waits for the thread to end.
  void stop();

 private:
  std::atomic<bool> running_{false};
  std::thread thread_;
};

}  // namespace mirelo
