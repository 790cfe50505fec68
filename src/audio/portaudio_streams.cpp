#include "audio/portaudio_streams.h"

#include "audio/capture_converter.h"
#include "audio/find_device.h"
#include "audio/playback_converter.h"

#include <alsa/asoundlib.h>
#include <fmt/core.h>
#include <jack/jack.h>
#include <portaudio.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>

namespace telvik {

namespace {

void quiet_alsa(const char *, int, const char *, int, const char *, ...) {}
void quiet_jack(const char *) {}

// PortAudio is initialised on first use and never terminated at exit: streams may still be
// open while static objects are destroyed. It takes its device list once, when initialised, so
// `refresh_audio_devices` starts it again (only with no stream open).
struct PortAudioLibrary {
    PaError status;
    PortAudioLibrary() {
        // Probing the devices makes ALSA and JACK write dozens of lines about cards and servers
        // that are not there. The handlers stay in place afterwards: opening a device probes
        // again, and swapping them back while a stream's thread runs would race with it.
        snd_lib_error_set_handler(quiet_alsa);
        jack_set_error_function(quiet_jack);
        jack_set_info_function(quiet_jack);
        status = Pa_Initialize();
    }
};

PortAudioLibrary &portaudio_library() {
    static PortAudioLibrary library;
    return library;
}

PaError portaudio_status() {
    return portaudio_library().status;
}

// Streams open now; the library may start again only when there are none.
std::atomic<int> open_streams{0};

std::string error_text(PaError error) {
    if (error == paUnanticipatedHostError) {
        // The generic text says nothing; the host's own message says what went wrong.
        const PaHostErrorInfo *host = Pa_GetLastHostErrorInfo();
        if (host && host->errorText && host->errorText[0] != '\0')
            return host->errorText;
    }
    return Pa_GetErrorText(error);
}

enum class Direction { Capture, Playback };

int channels_of(const PaDeviceInfo &info, Direction direction) {
    return direction == Direction::Capture ? info.maxInputChannels : info.maxOutputChannels;
}

struct Device {
    PaDeviceIndex index;
    std::string name;
};

// The devices of the default host that work in `direction`, with a readable name.
std::expected<std::vector<Device>, std::string> devices(Direction direction) {
    if (PaError status = portaudio_status(); status != paNoError)
        return std::unexpected(error_text(status));
    const PaHostApiIndex host = Pa_GetDefaultHostApi();
    if (host < 0)
        return std::unexpected(error_text(host));
    const PaDeviceIndex count = Pa_GetDeviceCount();
    if (count < 0)
        return std::unexpected(error_text(count));
    std::vector<Device> found;
    for (PaDeviceIndex i = 0; i < count; ++i) {
        const PaDeviceInfo *info = Pa_GetDeviceInfo(i);
        if (info && info->hostApi == host && info->name && channels_of(*info, direction) > 0)
            found.push_back({i, info->name});
    }
    return found;
}

std::vector<std::string> device_names(Direction direction) {
    std::vector<std::string> names;
    if (auto found = devices(direction))
        for (Device &d : *found)
            names.push_back(std::move(d.name));
    return names;
}

std::expected<PaDeviceIndex, std::string> choose_device(const std::optional<std::string> &name,
                                                        Direction direction) {
    if (name) {
        auto found = devices(direction);
        if (!found)
            return std::unexpected(found.error());
        std::vector<std::string> names;
        for (const Device &d : *found)
            names.push_back(d.name);
        if (auto pos = find_device(names, *name))
            return (*found)[*pos].index;
        return std::unexpected(fmt::format("dispositivo '{}' non trovato", *name));
    }
    if (PaError status = portaudio_status(); status != paNoError)
        return std::unexpected(error_text(status));
    const PaDeviceIndex index =
        direction == Direction::Capture ? Pa_GetDefaultInputDevice() : Pa_GetDefaultOutputDevice();
    const PaDeviceInfo *info = index == paNoDevice ? nullptr : Pa_GetDeviceInfo(index);
    if (!info || channels_of(*info, direction) <= 0)
        return std::unexpected(direction == Direction::Capture ? "nessun ingresso audio"
                                                               : "nessuna uscita audio");
    return index;
}

// The device's configuration as the stream will use it. PortAudio reports a maximum channel
// count rather than a default one (32 for the sound-server devices); the first two channels are
// all a stereo card needs, and capture keeps only the first anyway.
struct StreamConfig {
    PaDeviceIndex index;
    std::string name;
    std::uint32_t rate;
    int channels;
    PaTime latency;
};

constexpr int MAX_CHANNELS = 2;
constexpr PaTime PLAYBACK_LATENCY = 0.15; // seconds

std::expected<StreamConfig, std::string> configure(const std::optional<std::string> &name,
                                                   Direction direction) {
    auto index = choose_device(name, direction);
    if (!index)
        return std::unexpected(index.error());
    const PaDeviceInfo *info = Pa_GetDeviceInfo(*index);
    if (!info)
        return std::unexpected(error_text(paInvalidDevice));
    const double rate = std::round(info->defaultSampleRate);
    if (!(rate >= 1.0 && rate <= 1e7))
        return std::unexpected(error_text(paInvalidSampleRate));
    return StreamConfig{
        *index,
        info->name ? info->name : "",
        static_cast<std::uint32_t>(rate),
        std::min(channels_of(*info, direction), MAX_CHANNELS),
        // The larger latency keeps capture steady. Playback asks for a fixed one: the lowest a
        // device offers (a few milliseconds on a sound server) underruns on a busy machine, its
        // highest (seconds) delays the first tone and stutters while a fresh stream settles.
        // Radio teletype does not mind a tenth of a second or two before the first tone.
        direction == Direction::Capture ? info->defaultHighInputLatency
                                        : std::max(PLAYBACK_LATENCY, info->defaultLowOutputLatency),
    };
}

// What the running stream reports goes to standard error, once each time a condition begins.
// The callback only marks it; the printing happens on the thread that uses the stream.
class StreamReport {
public:
    // On the callback thread: no lock, no allocation.
    void flags(PaStreamCallbackFlags flags) {
        const PaStreamCallbackFlags started = flags & ~last_;
        last_ = flags;
        if (started != 0)
            pending_.fetch_or(started, std::memory_order_relaxed);
    }
    // On the owner's thread: prints what began since the last call.
    void flush() {
        const PaStreamCallbackFlags started = pending_.exchange(0, std::memory_order_relaxed);
        if (started & paInputOverflow)
            print(Pa_GetErrorText(paInputOverflowed));
        if (started & paInputUnderflow)
            print("Input underflowed");
        if (started & paOutputOverflow)
            print("Output overflowed");
    }
    // A stream that ends without being closed has lost its device.
    void finished() {
        if (!closing_.load()) {
            stopped_.store(true);
            print(Pa_GetErrorText(paStreamIsStopped));
        }
    }
    void closing() { closing_.store(true); }
    bool stopped() const { return stopped_.load(); }

private:
    // Also runs on the library's thread (finished), where nothing may throw back into it.
    static void print(const char *message) {
        try {
            fmt::print(stderr, "errore audio: {}\n", message);
        } catch (...) {
        }
    }

    PaStreamCallbackFlags last_ = 0; // touched by the callback thread only
    std::atomic<PaStreamCallbackFlags> pending_{0};
    std::atomic<bool> closing_{false};
    std::atomic<bool> stopped_{false};
};

// The PortAudio stream shared by both directions: opened on `config` with 32-bit float samples,
// whatever the device's own format (PortAudio converts), then started.
class Stream {
public:
    Stream() = default;
    Stream(const Stream &) = delete;
    Stream &operator=(const Stream &) = delete;
    ~Stream() { close(); }

    // `user` reaches both callbacks; `finished` runs when the stream stops for any reason.
    std::expected<void, std::string> open(const StreamConfig &config, Direction direction,
                                          PaStreamCallback *callback,
                                          PaStreamFinishedCallback *finished, void *user) {
        PaStreamParameters params{};
        params.device = config.index;
        params.channelCount = config.channels;
        params.sampleFormat = paFloat32;
        params.suggestedLatency = config.latency;
        const bool capture = direction == Direction::Capture;
        PaError error =
            Pa_OpenStream(&stream_, capture ? &params : nullptr, capture ? nullptr : &params,
                          config.rate, paFramesPerBufferUnspecified, paNoFlag, callback, user);
        if (error != paNoError) {
            stream_ = nullptr;
            return std::unexpected(error_text(error));
        }
        open_streams.fetch_add(1);
        error = Pa_SetStreamFinishedCallback(stream_, finished);
        if (error == paNoError)
            error = Pa_StartStream(stream_);
        if (error != paNoError) {
            std::string text = error_text(error);
            close();
            return std::unexpected(std::move(text));
        }
        return {};
    }

    // Why the open stream no longer runs, or nothing while it does.
    std::optional<std::string> lost() const {
        if (!stream_)
            return std::string("flusso chiuso");
        const PaError active = Pa_IsStreamActive(stream_);
        if (active < 0)
            return error_text(active);
        if (active == 0 || report.stopped())
            return std::string("il flusso audio si è fermato");
        return std::nullopt;
    }

    // Seconds from the callback to the device's output, as the library reports it.
    double output_latency() const {
        const PaStreamInfo *info = stream_ ? Pa_GetStreamInfo(stream_) : nullptr;
        return info ? info->outputLatency : 0.0;
    }

    // Stops the callbacks; the owner calls it before its queue and converter go.
    void close() {
        if (!stream_)
            return;
        report.closing();
        Pa_CloseStream(stream_); // waits for a running callback to return
        stream_ = nullptr;
        open_streams.fetch_sub(1);
    }

    StreamReport report;

private:
    PaStream *stream_ = nullptr;
};

class PortAudioInput final : public AudioInput {
public:
    explicit PortAudioInput(const StreamConfig &config)
        : converter_(config.rate, static_cast<std::uint32_t>(config.channels)), name_(config.name),
          rate_(config.rate) {}

    ~PortAudioInput() override { stream_.close(); }

    std::expected<void, std::string> start(const StreamConfig &config) {
        return stream_.open(config, Direction::Capture, &PortAudioInput::callback,
                            &PortAudioInput::finished, this);
    }

    std::vector<float> take() override {
        stream_.report.flush();
        return queue_.take();
    }
    const std::string &device_name() const override { return name_; }
    std::uint32_t rate() const override { return rate_; }

private:
    static void finished(void *user) {
        static_cast<PortAudioInput *>(user)->stream_.report.finished();
    }

    static int callback(const void *input, void *, unsigned long frames,
                        const PaStreamCallbackTimeInfo *, PaStreamCallbackFlags flags, void *user) {
        auto &self = *static_cast<PortAudioInput *>(user);
        self.stream_.report.flags(flags);
        if (!input)
            return paContinue;
        // No lock and no allocation: the converter writes straight into the ring.
        const std::span samples(static_cast<const float *>(input),
                                frames * self.converter_.channels);
        self.converter_.process(samples, self.queue_);
        return paContinue;
    }

    CaptureQueue queue_;
    CaptureConverter converter_;
    std::string name_;
    std::uint32_t rate_;
    Stream stream_; // last, so that it is gone before the state its callbacks use
};

// A new stream plays silence until it has run a twentieth of a second without an underflow (a
// tenth at most), so that a burst of underruns right after the start cuts nothing out of the
// first transmission. With the fixed latency above a fresh stream settles at once; the wait
// is kept short, since PTT is already on.
constexpr PlaybackStart PLAYBACK_START{0.05, 0.1};

class PortAudioOutput final : public AudioOutput {
public:
    explicit PortAudioOutput(const StreamConfig &config)
        : converter_(config.rate, static_cast<std::uint32_t>(config.channels), PLAYBACK_START),
          name_(config.name) {}

    ~PortAudioOutput() override { stream_.close(); }

    std::expected<void, std::string> start(const StreamConfig &config) {
        return stream_.open(config, Direction::Playback, &PortAudioOutput::callback,
                            &PortAudioOutput::finished, this);
    }

    void push(std::span<const float> samples) override {
        stream_.report.flush();
        queue_.push(samples);
    }
    void clear() override { queue_.clear(); }
    std::size_t queued() const override { return queue_.queued(); }
    const std::string &device_name() const override { return name_; }
    std::uint64_t played() const override { return played_.load(std::memory_order_acquire); }
    std::uint64_t underruns() const override { return underruns_.load(std::memory_order_relaxed); }
    std::optional<std::string> lost() const override { return stream_.lost(); }
    double latency() const override { return stream_.output_latency(); }

private:
    static void finished(void *user) {
        static_cast<PortAudioOutput *>(user)->stream_.report.finished();
    }

    // Runs on the library's thread: no lock, no allocation, nothing that throws.
    static int callback(const void *, void *output, unsigned long frames,
                        const PaStreamCallbackTimeInfo *, PaStreamCallbackFlags flags, void *user) {
        auto &self = *static_cast<PortAudioOutput *>(user);
        // Output underflows are not printed: an idle stream reports them all the time, and
        // the ones that matter, during a transmission, are counted and shown in the window.
        self.stream_.report.flags(flags & ~(paPrimingOutput | paOutputUnderflow));
        if (flags & paOutputUnderflow) {
            self.converter_.underflowed();
            // A gap in a signal being played, not in the silence of an idle stream or before
            // the first samples of a transmission.
            if (self.playing_)
                self.underruns_.fetch_add(1, std::memory_order_relaxed);
        }
        const std::span samples(static_cast<float *>(output), frames * self.converter_.channels);
        const std::size_t taken = self.converter_.fill(samples, self.queue_);
        self.playing_ = taken > 0;
        self.played_.fetch_add(taken, std::memory_order_release);
        return paContinue;
    }

    PlaybackQueue queue_;
    PlaybackConverter converter_;
    std::string name_;
    std::atomic<std::uint64_t> played_{0};
    std::atomic<std::uint64_t> underruns_{0};
    bool playing_ = false; // the callback thread's own
    Stream stream_;        // last, so that it is gone before the state its callbacks use
};

template <class T, Direction D>
std::expected<std::unique_ptr<T>, std::string> open_stream(const std::optional<std::string> &name) {
    auto config = configure(name, D);
    if (!config)
        return std::unexpected(config.error());
    auto stream = std::make_unique<T>(*config);
    if (auto started = stream->start(*config); !started)
        return std::unexpected(started.error());
    return stream;
}

} // namespace

bool refresh_audio_devices() {
    if (open_streams.load() != 0)
        return false;
    PortAudioLibrary &library = portaudio_library();
    if (library.status == paNoError)
        Pa_Terminate();
    library.status = Pa_Initialize();
    return true;
}

std::vector<std::string> input_devices() {
    return device_names(Direction::Capture);
}
std::vector<std::string> output_devices() {
    return device_names(Direction::Playback);
}

std::expected<std::unique_ptr<AudioInput>, std::string>
open_audio_input(const std::optional<std::string> &name) {
    return open_stream<PortAudioInput, Direction::Capture>(name);
}

std::expected<std::unique_ptr<AudioOutput>, std::string>
open_audio_output(const std::optional<std::string> &name) {
    return open_stream<PortAudioOutput, Direction::Playback>(name);
}

} // namespace telvik
