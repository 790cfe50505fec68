// Everything that touches Hamlib. Its list of models is global state filled once; each
// connection's RIG handle is used only by the thread that opened it.
#include "rig/hamlib_rig.h"

#include "ptt/ptt.h"

#include <hamlib/rig.h>

#include <fmt/format.h>

#include <algorithm>
#include <cctype>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <mutex>
#include <utility>

#if defined(__SANITIZE_ADDRESS__)
// Hamlib 4.5 keeps a few small allocations of its own past rig_cleanup; they are not ours to
// free, and the leak checker of sanitizer builds should not count them.
extern "C" const char *__lsan_default_suppressions() {
    return "leak:libhamlib.so\n";
}
#endif

namespace telvik {

namespace {

// The last error line Hamlib reported on this thread. Its return codes are coarse ("IO
// error"); the line says what failed ("/dev/ttyUSB0 Permission denied").
thread_local std::string last_detail;

int keep_error_line(enum rig_debug_level_e, rig_ptr_t, const char *format, va_list args) {
    char line[512];
    std::vsnprintf(line, sizeof line, format, args);
    std::string text = line;
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back())))
        text.pop_back();
    if (const auto at = text.find("error = "); at != std::string::npos)
        text.erase(0, at + 8);
    if (!text.empty())
        last_detail = text;
    return 0;
}

// Hamlib formats every message it traces, even the ones it then drops, into buffers of its own
// shared by all connections; two connections at work at once (one closing while the next
// opens) would write them together. Every call into Hamlib holds this lock. Recursive: opening
// closes what failed.
std::recursive_mutex &hamlib_lock() {
    static std::recursive_mutex lock;
    return lock;
}

// Loads every backend once. Hamlib's error lines go to keep_error_line instead of standard
// error; its traces are off.
void init_hamlib() {
    static std::once_flag once;
    std::call_once(once, [] {
        rig_set_debug_callback(keep_error_line, nullptr);
        rig_set_debug(RIG_DEBUG_ERR);
        rig_load_all_backends();
    });
}

std::string lower(std::string_view text) {
    std::string out(text);
    for (char &c : out)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

// Hamlib's text for an error code (rigerror would add its trail of debug lines), with the
// detail of the failed call when it left one.
std::string reason(int code) {
    const char *plain = rigerror2(code);
    std::string text = plain ? plain : "";
    if (!last_detail.empty()) {
        text = std::exchange(last_detail, {});
        if (text.find("Permission denied") != std::string::npos)
            text += " (l'utente deve far parte del gruppo dialout)";
        return text;
    }
    if (const auto nl = text.find_first_of("\r\n"); nl != std::string::npos)
        text.resize(nl);
    while (!text.empty() && (text.back() == ' ' || text.back() == '.'))
        text.pop_back();
    if (text.empty())
        text = fmt::format("errore {}", code);
    return text;
}

// Hamlib's texts for a few common mistakes say what failed deep down, not what to do about it
// ("serial_open(/dev/) … Is a directory" for a model with no port chosen): the operator gets a
// sentence of ours first, Hamlib's text after it in brackets.
enum class Step : std::uint8_t { Open, Talk, Ptt };

std::string for_operator(std::string text, Step step, bool network, const std::string &path) {
    const auto has = [&text](std::string_view part) {
        return text.find(part) != std::string::npos;
    };
    std::string advice;
    if (!network && step == Step::Open &&
        (has("Is a directory") || has("Bad file descriptor") || has("Not a directory") ||
         has("Inappropriate ioctl")))
        advice = fmt::format("{} non è una porta seriale: scegli quella della radio in "
                             "Impostazioni → Radio (CAT)",
                             path);
    else if (network && (has("Numerical result out of range") || has("Broken pipe") ||
                         has("Connection reset")))
        advice = "rigctld ha chiuso il collegamento: controlla che sia ancora avviato";
    else if (step == Step::Ptt && has("Invalid parameter"))
        advice = "la radio non accetta il PTT via comando: scegli la linea RTS o DTR in "
                 "Impostazioni → Trasmissione";
    if (advice.empty())
        return text;
    return fmt::format("{} ({})", advice, text);
}

std::vector<RigModelInfo> load_models() {
    std::lock_guard lock(hamlib_lock());
    init_hamlib();
    std::vector<RigModelInfo> models;
    rig_list_foreach(
        [](const rig_caps *caps, rig_ptr_t data) -> int {
            auto &out = *static_cast<std::vector<RigModelInfo> *>(data);
            if (caps->rig_model != RIG_MODEL_NETRIGCTL)
                out.push_back({static_cast<int>(caps->rig_model),
                               caps->mfg_name ? caps->mfg_name : "",
                               caps->model_name ? caps->model_name : "",
                               rig_strstatus(caps->status) ? rig_strstatus(caps->status) : ""});
            return 1; // go on
        },
        &models);
    std::sort(models.begin(), models.end(), [](const RigModelInfo &a, const RigModelInfo &b) {
        const auto ka = std::make_pair(lower(a.maker), lower(a.name));
        const auto kb = std::make_pair(lower(b.maker), lower(b.name));
        return ka != kb ? ka < kb : a.model < b.model;
    });
    return models;
}

class HamlibRig final : public RigBackend {
public:
    ~HamlibRig() override { close(); }

    std::expected<void, std::string> open(const RigOptions &options) override {
        std::lock_guard lock(hamlib_lock());
        close();
        init_hamlib();
        const bool network = options.kind == RigKind::Rigctld;
        const int model = network ? RIG_MODEL_NETRIGCTL : options.model;
        if (!network && !find_rig_model(model))
            return std::unexpected(fmt::format("modello {} sconosciuto", model));
        rig_ = rig_init(static_cast<rig_model_t>(model));
        if (!rig_)
            return std::unexpected(fmt::format("modello {} non inizializzabile", model));

        std::string path;
        if (network) {
            // An IPv6 address needs brackets before the port.
            const bool v6 = options.host.find(':') != std::string::npos;
            path = v6 ? fmt::format("[{}]:{}", options.host, options.tcp_port)
                      : fmt::format("{}:{}", options.host, options.tcp_port);
        } else if (rig_->caps->port_type == RIG_PORT_SERIAL && options.serial.empty()) {
            close();
            return std::unexpected(
                std::string("nessuna porta seriale scelta per la radio: sceglila in "
                            "Impostazioni → Radio (CAT)"));
        } else if (!options.serial.empty()) {
            path = device_path(options.serial);
        }
        network_ = network;
        path_ = path;
        if (!path.empty())
            if (auto r = set_conf("rig_pathname", path); !r)
                return r;
        // PTT by command: models that list no PTT method of their own (the dummy among them)
        // are asked anyway, and say so when they cannot.
        if (rig_->caps->ptt_type == RIG_PTT_NONE)
            if (auto r = set_conf("ptt_type", "RIG"); !r)
                return r;
        if (network) {
            // rigctld answers from the same machine or the next one: Hamlib's own 10 s and
            // retries would hold a lost link (and a keyed radio) far longer than a transmission
            // waits for an answer. The first answers (the radio's whole description) get more
            // time on a busy machine; RIGCTLD_TIMEOUT_MS is set once they are in.
            if (auto r = set_conf("timeout", std::to_string(RIGCTLD_OPEN_TIMEOUT_MS)); !r)
                return r;
            if (auto r = set_conf("retry", "0"); !r)
                return r;
        }
        if (!network && options.speed > 0 && rig_->caps->port_type == RIG_PORT_SERIAL)
            if (auto r = set_conf("serial_speed", std::to_string(options.speed)); !r)
                return r;

        last_detail.clear();
        const int code = rig_open(rig_);
        if (code != RIG_OK) {
            const std::string why = for_operator(reason(code), Step::Open, network_, path_);
            close();
            return std::unexpected(why);
        }
        opened_ = true;
        if (network)
            if (auto r = set_conf("timeout", std::to_string(RIGCTLD_TIMEOUT_MS)); !r)
                return r;
        // Readings are spaced by the caller; a cached value would hide a turn of the dial.
        rig_set_cache_timeout_ms(rig_, HAMLIB_CACHE_ALL, 0);
        return {};
    }

    void close() override {
        std::lock_guard lock(hamlib_lock());
        if (!rig_)
            return;
        if (opened_)
            rig_close(rig_);
        rig_cleanup(rig_);
        rig_ = nullptr;
        opened_ = false;
    }

    std::expected<RigReading, std::string> read() override {
        std::lock_guard lock(hamlib_lock());
        if (!opened_)
            return std::unexpected(std::string("radio non collegata"));
        freq_t freq = 0;
        last_detail.clear();
        if (const int code = rig_get_freq(rig_, RIG_VFO_CURR, &freq); code != RIG_OK)
            return std::unexpected(for_operator(reason(code), Step::Talk, network_, path_));
        RigReading r;
        r.freq_hz = static_cast<double>(freq);
        rmode_t mode = RIG_MODE_NONE;
        pbwidth_t width = 0;
        // Some radios cannot tell their mode; the frequency alone still serves.
        if (rig_get_mode(rig_, RIG_VFO_CURR, &mode, &width) == RIG_OK && mode != RIG_MODE_NONE)
            if (const char *name = rig_strrmode(mode))
                r.mode = name;
        return r;
    }

    std::expected<void, std::string> tune(double freq_hz) override {
        std::lock_guard lock(hamlib_lock());
        if (!opened_)
            return std::unexpected(std::string("radio non collegata"));
        last_detail.clear();
        if (const int code = rig_set_freq(rig_, RIG_VFO_CURR, static_cast<freq_t>(freq_hz));
            code != RIG_OK)
            return std::unexpected(for_operator(reason(code), Step::Talk, network_, path_));
        return {};
    }

    std::expected<std::optional<bool>, std::string> ptt() override {
        std::lock_guard lock(hamlib_lock());
        if (!opened_)
            return std::unexpected(std::string("radio non collegata"));
        last_detail.clear();
        ptt_t state = RIG_PTT_OFF;
        const int code = rig_get_ptt(rig_, RIG_VFO_CURR, &state);
        if (code == -RIG_ENAVAIL || code == -RIG_ENIMPL)
            return std::nullopt;
        if (code != RIG_OK)
            return std::unexpected(for_operator(reason(code), Step::Talk, network_, path_));
        return state != RIG_PTT_OFF;
    }

    std::expected<void, std::string> set_ptt(bool on) override {
        std::lock_guard lock(hamlib_lock());
        if (!opened_)
            return std::unexpected(std::string("radio non collegata"));
        last_detail.clear();
        if (const int code = rig_set_ptt(rig_, RIG_VFO_CURR, on ? RIG_PTT_ON : RIG_PTT_OFF);
            code != RIG_OK)
            return std::unexpected(for_operator(reason(code), Step::Ptt, network_, path_));
        return {};
    }

private:
    std::expected<void, std::string> set_conf(const char *name, const std::string &value) {
        const token_t token = rig_token_lookup(rig_, name);
        const int code =
            token == RIG_CONF_END ? -RIG_EINVAL : rig_set_conf(rig_, token, value.c_str());
        if (code != RIG_OK) {
            const std::string why = fmt::format("{} \"{}\": {}", name, value, reason(code));
            close();
            return std::unexpected(why);
        }
        return {};
    }

    RIG *rig_ = nullptr;
    bool opened_ = false;
    bool network_ = false;
    std::string path_; // the serial device or rigctld's address, for the operator's texts
};

} // namespace

const std::vector<RigModelInfo> &rig_models() {
    static const std::vector<RigModelInfo> models = load_models();
    return models;
}

const RigModelInfo *find_rig_model(int model) {
    const auto &models = rig_models();
    const auto it = std::find_if(models.begin(), models.end(),
                                 [model](const RigModelInfo &m) { return m.model == model; });
    return it == models.end() ? nullptr : &*it;
}

std::vector<const RigModelInfo *> search_rig_models(std::string_view query) {
    std::vector<std::string> words;
    const std::string q = lower(query);
    for (std::size_t at = 0; at < q.size();) {
        const auto start = q.find_first_not_of(" \t", at);
        if (start == std::string::npos)
            break;
        const auto end = std::min(q.find_first_of(" \t", start), q.size());
        words.push_back(q.substr(start, end - start));
        at = end;
    }
    std::vector<const RigModelInfo *> out;
    for (const RigModelInfo &m : rig_models()) {
        const std::string text = lower(m.maker + " " + m.name);
        if (std::all_of(words.begin(), words.end(), [&text](const std::string &w) {
                return text.find(w) != std::string::npos;
            }))
            out.push_back(&m);
    }
    return out;
}

std::unique_ptr<RigBackend> make_hamlib_rig() {
    return std::make_unique<HamlibRig>();
}

} // namespace telvik
