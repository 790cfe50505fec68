#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace telvik {

// Which demodulator receives: the two-tone filter discriminator, or the robust receiver for
// faded, unequal and weak signals.
enum class ReceiverKind : std::uint8_t { Classic = 0, Robust = 1 };

// "classic" / "robust", as the settings file and telvik-cli spell them.
constexpr std::string_view receiver_name(ReceiverKind k) {
    return k == ReceiverKind::Robust ? "robust" : "classic";
}

constexpr std::optional<ReceiverKind> parse_receiver(std::string_view text) {
    if (text == "classic")
        return ReceiverKind::Classic;
    if (text == "robust")
        return ReceiverKind::Robust;
    return std::nullopt;
}

} // namespace telvik
