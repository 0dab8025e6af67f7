// AUDIOTAP: loopback capture of the default playback device on a thread of
// its own, started, replaced and joined by the reader thread. The capture
// thread sends the start answer and the data lines itself.
#include <windows.h>

#include <audioclient.h>
#include <mmdeviceapi.h>
#include <mmreg.h>

#include <atomic>
#include <string>
#include <thread>

#include "services/audio_tap.h"
#include "services/com_callback_win.h"
#include "wire/command_handlers_win.h"
#include "wire/json_quote.h"
#include "wire/transport_win.h"

namespace mirelo {
namespace {

constexpr CLSID kMMDeviceEnumerator = {0xBCDE0395, 0xE52F, 0x467C, {0x8E, 0x3D, 0xC4, 0x57, 0x92, 0x91, 0x69, 0x2E}};
constexpr GUID kSubtypeIeeeFloat = {0x00000003, 0x0000, 0x0010, {0x80, 0x00, 0x00, 0xaa, 0x00, 0x38, 0x9b, 0x71}};

// Reader thread only.
TapRunner& tap_runner() {
  static TapRunner* runner = new TapRunner();  // never destroyed: the process exit ends a running tap
  return *runner;
}

// Adapts the capture client to the loop. The pointer is borrowed: capture_thread must keep its
// reference until run_tap_loop has returned.
class LoopbackSource final : public TapSource {
 public:
  explicit LoopbackSource(IAudioCaptureClient* capture) : capture_(capture) {}
  bool next_packet(TapPacket& packet) override {
    UINT32 size = 0;
    // A failed call looks the same to the loop as an empty queue, so it goes on polling and sends
    // silence until stopped.
    if (FAILED(capture_->GetNextPacketSize(&size)) || size == 0) return false;
    BYTE* data = nullptr;
    UINT32 frames = 0;
    DWORD flags = 0;
    if (FAILED(capture_->GetBuffer(&data, &frames, &flags, nullptr, nullptr))) return false;
    packet.data = data;
    packet.frames = frames;
    // With this flag the buffer's contents are to be ignored; append_pcm16 writes zeros instead.
    packet.silent = (flags & AUDCLNT_BUFFERFLAGS_SILENT) != 0;
    return true;
  }
  void release_packet(std::size_t frames) override { capture_->ReleaseBuffer(static_cast<UINT32>(frames)); }

 private:
  IAudioCaptureClient* capture_;
};

class TickClock final : public TapClock {
 public:
  unsigned long long now_ms() override { return GetTickCount64(); }
  void sleep_ms(int milliseconds) override { Sleep(static_cast<DWORD>(milliseconds)); }
};

struct TapRequest {
  std::string id;
  int interval = 80;
};

// Body of the tap thread: opens the device, answers the request once, then streams until running
// clears. The COM steps form one chain in which each builds on those before it; the first to fail
// sets failure and the rest are skipped. The COM objects are created, used and released on this
// thread.
void capture_thread(const TapRequest& req, std::atomic<bool>& running) {
  // S_FALSE also counts as success and needs its CoUninitialize; a refused call must not be
  // balanced by one, hence the flag.
  const bool com = SUCCEEDED(CoInitializeEx(nullptr, COINIT_MULTITHREADED));
  ComRef<IMMDeviceEnumerator> enumerator;
  ComRef<IMMDevice> device;
  ComRef<IAudioClient> client;
  ComRef<IAudioCaptureClient> capture;
  WAVEFORMATEX* mix = nullptr;
  const char* failure = nullptr;
  // Further down the chain, Initialize asks for a buffer of 10000000 units of 100 ns, which is one
  // second and far above the loop's 10 ms polling.
  if (FAILED(CoCreateInstance(kMMDeviceEnumerator, nullptr, CLSCTX_ALL, __uuidof(IMMDeviceEnumerator),
                              reinterpret_cast<void**>(enumerator.put()))))
    failure = "MMDeviceEnumerator unavailable";
  else if (FAILED(enumerator->GetDefaultAudioEndpoint(eRender, eConsole, device.put())))
    failure = "no default render device";
  else if (FAILED(
               device->Activate(__uuidof(IAudioClient), CLSCTX_ALL, nullptr, reinterpret_cast<void**>(client.put()))))
    failure = "IAudioClient activation failed";
  else if (FAILED(client->GetMixFormat(&mix)) || !mix)
    failure = "GetMixFormat failed";
  else if (FAILED(
               client->Initialize(AUDCLNT_SHAREMODE_SHARED, AUDCLNT_STREAMFLAGS_LOOPBACK, 10000000, 0, mix, nullptr)))
    failure = "IAudioClient Initialize (loopback) failed";
  else if (FAILED(client->GetService(__uuidof(IAudioCaptureClient), reinterpret_cast<void**>(capture.put()))))
    failure = "IAudioCaptureClient unavailable";
  else if (FAILED(client->Start()))
    failure = "IAudioClient Start failed";

  if (failure) {
    // Released by hand, since the ComRef destructors would run only after CoUninitialize.
    capture.reset();
    client.reset();
    device.reset();
    enumerator.reset();
    if (mix) CoTaskMemFree(mix);
    if (com) CoUninitialize();
    running.store(false);
    // failure is pasted in unescaped, so its texts must stay free of quotes and backslashes.
    send_reply(req.id, std::string("{\"ok\":false,\"code\":\"failed\",\"message\":\"") + failure + "\"}");
    return;
  }

  bool float_subformat = false;
  // The cast is valid only when cbSize covers the 22 extra bytes of WAVEFORMATEXTENSIBLE.
  if (mix->wFormatTag == WAVE_FORMAT_EXTENSIBLE && mix->cbSize >= 22)
    float_subformat = IsEqualGUID(reinterpret_cast<WAVEFORMATEXTENSIBLE*>(mix)->SubFormat, kSubtypeIeeeFloat);
  const TapFormat format = tap_format(mix->wFormatTag, mix->nChannels, static_cast<int>(mix->nSamplesPerSec),
                                      mix->wBitsPerSample, mix->cbSize, float_subformat);
  // Sent before the loop starts, so the answer precedes this tap's first data line.
  send_reply(req.id, "{\"ok\":true,\"sampleRate\":" + std::to_string(format.sample_rate) +
                         ",\"channels\":" + std::to_string(format.channels) + "}");
  LoopbackSource source(capture.get());
  TickClock clock;
  run_tap_loop(source, clock, format, req.interval, running, [](const std::string& line) { send_line(line); });

  client->Stop();
  capture.reset();
  client.reset();
  device.reset();
  enumerator.reset();
  CoTaskMemFree(mix);
  if (com) CoUninitialize();
}

}  // namespace

void audiotap_start(AudioTapRecord& rec) {
  // Both accepted scopes record the same default device mix, as the scope is not passed on. A
  // refused scope leaves a running tap alone.
  if (rec.scope != "system" && rec.scope != "app") {
    send_reply(rec.id, R"({"ok":false,"code":"unsupported","message":"unknown audioTap scope"})");
    return;
  }
  // A new tap always ends the previous one first, so its data lines come
  // before the new answer.
  const TapRequest req{rec.id, rec.interval};
  // req is captured by value because the thread goes on after this call returns, when rec may be
  // gone.
  if (!tap_runner().start([req](std::atomic<bool>& running) { capture_thread(req, running); }))
    send_reply(rec.id, R"({"ok":false,"code":"failed","message":"capture thread could not start"})");
}

// Blocks until the capture thread has ended; the loop checks the flag once per round, so this can
// take a poll's sleep or longer.
void audiotap_stop() { tap_runner().stop(); }

}  // namespace mirelo
