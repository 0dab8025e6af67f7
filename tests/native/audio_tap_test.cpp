/*
 * Checks the audio tap from samples up to threads: converting packets to 16-bit PCM, reading the
 * mix format, base64, clamping the interval, then the polling loop and the runner around it. The
 * loop tests pass run_tap_loop a fake source and a fake clock. Time moves only when the loop
 * sleeps, and the clock clears the shared running flag after a set number of sleeps, so each
 * expected line and its time stamp can be worked out by hand. The runner tests use real threads
 * and compare the order of lines written to a locked list.
 */
#include "services/audio_tap.h"

#include <gtest/gtest.h>

#include <cstring>
#include <chrono>
#include <deque>
#include <mutex>
#include <thread>

namespace mirelo {
namespace {

std::vector<unsigned char> floats(std::initializer_list<float> values) {
  // The floats are copied as raw bytes in the machine's own order, four per value, so the result
  // can stand in for a capture buffer.
  std::vector<unsigned char> out(values.size() * 4);
  size_t i = 0;
  for (float v : values) std::memcpy(&out[4 * i++], &v, 4);
  return out;
}

TEST(AudioTapSamples, ConversionTable) {
  const TapFormat f32{1, 48000, 4, true};
  auto data = floats({1.5f, -1.5f, 0.5f, 0.0f, -1.0f});
  std::vector<int16_t> out;
  // Values beyond full scale clamp first and are then scaled by 32767: -1.5 and -1.0 both give
  // -32767, not -32768. 0.5 x 32767 is 16383.5, which rounds up to 16384.
  append_pcm16(out, data.data(), 5, f32, false);
  EXPECT_EQ(out, (std::vector<int16_t>{32767, -32767, 16384, 0, -32767}));

  const struct {
    int bytes;
    std::vector<unsigned char> sample;
    int16_t expected;
  } integers[] = {
      {2, {0x34, 0x12}, 0x1234},         {2, {0x00, 0x80}, -32768},
      {3, {0xFF, 0x34, 0x12}, 0x1234},                                           // 24-bit: the upper two bytes
      {3, {0x00, 0x00, 0x80}, -32768},   {4, {0xFF, 0xFF, 0x34, 0x12}, 0x1234},  // 32-bit: the upper 16 bits
      {4, {0x00, 0x00, 0xFF, 0xFF}, -1}, {1, {0x7F}, 0},                         // no conversion for other sizes
  };
  for (const auto& c : integers) {
    std::vector<int16_t> got;
    append_pcm16(got, c.sample.data(), 1, TapFormat{1, 48000, c.bytes, false}, false);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0], c.expected) << c.bytes << " bytes";
  }
  // A float of another size gives 0; silent packets and missing data give
  // frames x channels zeros whatever the buffer holds.
  std::vector<int16_t> got;
  // append_pcm16 adds to the vector instead of replacing it, so the three calls add up: 1 frame x
  // 1 channel, 2 x 2 and 1 x 2 make 7 zeros.
  append_pcm16(got, data.data(), 1, TapFormat{1, 48000, 8, true}, false);
  append_pcm16(got, data.data(), 2, TapFormat{2, 48000, 4, true}, true);
  append_pcm16(got, nullptr, 1, TapFormat{2, 48000, 4, true}, false);
  EXPECT_EQ(got, (std::vector<int16_t>(7, 0)));
}

TEST(AudioTapSamples, MixFormatReading) {
  // Zero channels and a zero rate fall back to 2 and 48000, and 16 bits become 2 bytes. Tag 3
  // means float by itself, while tag 0xFFFE needs both of the last two arguments to agree: 22 with
  // true gives float, 21 with true or 22 with false does not.
  const TapFormat plain = tap_format(1, 0, 0, 16, 0, false);
  EXPECT_EQ(plain.channels, 2);
  EXPECT_EQ(plain.sample_rate, 48000);
  EXPECT_EQ(plain.bytes_per_sample, 2);
  EXPECT_FALSE(plain.is_float);
  EXPECT_TRUE(tap_format(3, 2, 44100, 32, 0, false).is_float);
  EXPECT_TRUE(tap_format(0xFFFE, 2, 44100, 32, 22, true).is_float);
  EXPECT_FALSE(tap_format(0xFFFE, 2, 44100, 32, 21, true).is_float);
  EXPECT_FALSE(tap_format(0xFFFE, 2, 44100, 32, 22, false).is_float);
}

TEST(AudioTapBase64, Rfc4648Vectors) {
  const struct {
    const char* in;
    const char* out;
  } vectors[] = {{"", ""},
                 {"f", "Zg=="},
                 {"fo", "Zm8="},
                 {"foo", "Zm9v"},
                 {"foob", "Zm9vYg=="},
                 {"fooba", "Zm9vYmE="},
                 {"foobar", "Zm9vYmFy"}};
  for (const auto& v : vectors)
    EXPECT_EQ(base64(reinterpret_cast<const unsigned char*>(v.in), std::strlen(v.in)), v.out) << v.in;
  // These 24 bits split into the six-bit groups 62, 63, 62, 63, the two alphabet positions that
  // the text vectors above never reach.
  const unsigned char high[] = {0xFB, 0xFF, 0xBF};
  EXPECT_EQ(base64(high, 3), "+/+/");
}

TEST(AudioTapInterval, ClampedTo20To500) {
  EXPECT_EQ(clamp_tap_interval(5), 20);
  EXPECT_EQ(clamp_tap_interval(-1), 20);
  EXPECT_EQ(clamp_tap_interval(80), 80);
  EXPECT_EQ(clamp_tap_interval(2000), 500);
}

// Sleeping is the one thing that advances this clock. The sleep numbered stop_after still adds its
// time and then clears the flag, so `running` must point at the loop's flag by then. With
// stop_after left at 0 the count, which starts at 1, does not match and the loop would go on.
class FakeClock : public TapClock {
 public:
  unsigned long long now = 1000;
  int sleeps = 0, stop_after = 0;
  std::atomic<bool>* running = nullptr;
  unsigned long long now_ms() override { return now; }
  void sleep_ms(int ms) override {
    now += ms;
    if (++sleeps == stop_after) running->store(false);
  }
};

// Hands out the queued packets in order and adds up the frames given back, so a test can check
// that everything taken was released.
class FakeSource : public TapSource {
 public:
  std::deque<std::pair<std::vector<unsigned char>, size_t>> packets;  // data, frames
  std::vector<unsigned char> current;
  size_t released = 0;
  bool next_packet(TapPacket& p) override {
    if (packets.empty()) return false;
    // The bytes are copied out before the queue entry is popped; p.data points into this copy and
    // stays valid until the next packet is fetched.
    current = packets.front().first;
    p.frames = packets.front().second;
    p.data = current.data();
    packets.pop_front();
    return true;
  }
  void release_packet(size_t frames) override { released += frames; }
};

// Nothing playing: a line every interval, each the interval's length of
// silence, stamped with the clock at the cut.
TEST(AudioTapLoop, SilenceKeepsTheStreamsTiming) {
  FakeSource source;
  FakeClock clock;
  std::atomic<bool> running{true};
  clock.running = &running;
  clock.stop_after = 10;  // 100 ms of polling
  std::vector<std::string> lines;
  run_tap_loop(source, clock, TapFormat{2, 1000, 2, false}, 30, running,
               [&](const std::string& l) { lines.push_back(l); });
  ASSERT_EQ(lines.size(), 3u);  // cut at 30, 60 and 90 ms
  // At 1000 Hz a frame lasts 1 ms, so a 30 ms interval is 30 frames x 2 channels x 2 bytes = 120
  // zero bytes. After the data a line carries the rate, channels, frames and clock time; the clock
  // starts at 1000, so the first cut reads 1030.
  const std::string zeros = base64(std::vector<unsigned char>(2 * 30 * 2, 0).data(), 120);
  EXPECT_EQ(lines[0], "AUDIOTAP " + zeros + "\t1000\t2\t30\t1030");
  EXPECT_EQ(lines[2], "AUDIOTAP " + zeros + "\t1000\t2\t30\t1090");
}

// Captured frames go out as they are (a burst can exceed the interval's
// length), are released to the source, and the next silent interval is silence again.
TEST(AudioTapLoop, CapturedFramesMakeTheChunk) {
  FakeSource source;
  source.packets.push_back({{0x01, 0x00, 0x02, 0x00, 0x03, 0x00}, 3});
  source.packets.push_back({std::vector<unsigned char>(2 * 50, 0x11), 50});
  FakeClock clock;
  std::atomic<bool> running{true};
  clock.running = &running;
  clock.stop_after = 6;
  std::vector<std::string> lines;
  run_tap_loop(source, clock, TapFormat{1, 1000, 2, false}, 20, running,
               [&](const std::string& l) { lines.push_back(l); });
  // Six sleeps of 10 ms reach 60 ms, but the sixth also clears the flag, so the third interval
  // gives no line. Both packets land in the first line: 3 + 50 = 53 frames, although 20 ms of
  // silence would be 20.
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(source.released, 53u);
  std::vector<unsigned char> pcm{0x01, 0x00, 0x02, 0x00, 0x03, 0x00};
  pcm.insert(pcm.end(), 100, 0x11);
  EXPECT_EQ(lines[0], "AUDIOTAP " + base64(pcm.data(), pcm.size()) + "\t1000\t1\t53\t1020");
  EXPECT_EQ(lines[1], "AUDIOTAP " + base64(std::vector<unsigned char>(40, 0).data(), 40) + "\t1000\t1\t20\t1040");
}

TEST(AudioTapLoop, StopsWithoutALineWhenStoppedBeforeTheInterval) {
  FakeSource source;
  FakeClock clock;
  std::atomic<bool> running{true};
  clock.running = &running;
  // One 10 ms sleep ends the run well before the 80 ms interval is full, and the part gathered so
  // far is dropped.
  clock.stop_after = 1;
  int lines = 0;
  run_tap_loop(source, clock, TapFormat{}, 80, running, [&](const std::string&) { ++lines; });
  EXPECT_EQ(lines, 0);
}

}  // namespace
}  // namespace mirelo

namespace mirelo {
namespace {

// Tap threads add lines while the test thread polls, so both take the lock. snapshot returns a
// copy, which the caller can read after the lock is released.
struct Sink {
  std::mutex lock;
  std::vector<std::string> lines;
  void add(std::string line) {
    std::lock_guard<std::mutex> hold(lock);
    lines.push_back(std::move(line));
  }
  std::vector<std::string> snapshot() {
    std::lock_guard<std::mutex> hold(lock);
    return lines;
  }
};

// A tap that answers, writes until it is told to stop, then says so.
TapRunner::Body tap(Sink& sink, const std::string& name) {
  // The sink is held by reference and the name by value. The sink must outlive the running tap,
  // which is why the tests declare it before the runner.
  return [&sink, name](std::atomic<bool>& running) {
    sink.add(name + " started");
    while (running.load()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    sink.add(name + " ended");
  };
}

TEST(AudioTapRunner, ANewTapEndsTheRunningOneBeforeItStarts) {
  Sink sink;
  TapRunner runner;
  ASSERT_TRUE(runner.start(tap(sink, "a")));
  while (sink.snapshot().empty()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  // Tap a is known to be running here, so this start has to stop it and wait for it. The three
  // lines awaited next are a's start, a's end and b's start.
  ASSERT_TRUE(runner.start(tap(sink, "b")));
  while (sink.snapshot().size() < 3) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  // The list is compared right after this, so stop must not return before the tap has written its
  // last line.
  runner.stop();
  runner.stop();  // nothing running: returns at once
  EXPECT_EQ(sink.snapshot(), (std::vector<std::string>{"a started", "a ended", "b started", "b ended"}));
}

// A tap that fails clears the flag and ends by itself; the next start still works.
TEST(AudioTapRunner, AFailedTapLeavesTheRunnerReady) {
  Sink sink;
  TapRunner runner;
  ASSERT_TRUE(runner.start([&](std::atomic<bool>& running) {
    // The body clears the flag itself and returns without anyone calling stop. The start below may
    // come before or after that return, and "failed" must still be the first line.
    running.store(false);
    sink.add("failed");
  }));
  ASSERT_TRUE(runner.start(tap(sink, "b")));
  while (sink.snapshot().size() < 2) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  runner.stop();
  EXPECT_EQ(sink.snapshot(), (std::vector<std::string>{"failed", "b started", "b ended"}));
}

}  // namespace
}  // namespace mirelo
