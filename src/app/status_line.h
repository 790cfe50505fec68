#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>

namespace telvik {

// The side panel's two messages from the core: the status line (news, or why an operation
// failed) and the sound card's fault, shown in orange until a stream opens again.
class StatusLine {
public:
    const std::string &text() const { return text_; }
    const std::optional<std::string> &audio_error() const { return audio_error_; }
    // Moves when either message changes.
    std::uint64_t changes() const { return changes_; }

    void say(std::string text) {
        if (text != text_) {
            text_ = std::move(text);
            ++changes_;
        }
    }
    void set_audio_error(std::optional<std::string> error) {
        if (error != audio_error_) {
            audio_error_ = std::move(error);
            ++changes_;
        }
    }

private:
    std::string text_;
    std::optional<std::string> audio_error_;
    std::uint64_t changes_ = 0;
};

} // namespace telvik
