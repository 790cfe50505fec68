/*
 * Builds the list of serial devices to offer: first the sorted entries of serial/by-id, then the
 * ttyUSB, ttyACM and ttyS devices, each group in numeric order. A directory error just ends that
 * scan, so a missing directory adds nothing. A device can appear twice, under its by-id name and
 * its tty name.
 */
#include <algorithm>
#include <charconv>
#include <fstream>
#include <string_view>
#include <system_error>

#include "ptt/ptt.h"

namespace telvik {
namespace {

namespace fs = std::filesystem;

// The number after `prefix` when the rest of the name is only digits.
std::optional<unsigned long> port_number(std::string_view name, std::string_view prefix) {
    if (!name.starts_with(prefix) || name.size() == prefix.size())
        return std::nullopt;
    const std::string_view digits = name.substr(prefix.size());
    unsigned long n = 0;
    const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), n);
    // from_chars stops at the first non-digit without an error, so the end check is what rejects
    // ttyS0a; ttySAC0 and numbers too large for unsigned long fail through ec.
    if (ec != std::errc() || end != digits.data() + digits.size())
        return std::nullopt;
    return n;
}

// The kernel lists a ttyS line for every possible 8250 slot; those without a UART have type 0.
bool has_uart(const fs::path &sys_tty, const std::string &name) {
    std::ifstream in(sys_tty / name / "type");
    int type = -1;
    if (!(in >> type))
        return true; // nothing to go by: offer it
    return type != 0;
}

} // namespace

std::vector<std::string> list_ports(const PortDirs &dirs) {
    std::vector<std::string> ports;
    std::error_code ec;

    std::vector<std::string> by_id;
    for (fs::directory_iterator it(dirs.dev / "serial" / "by-id", ec), end; !ec && it != end;
         it.increment(ec))
        by_id.push_back(it->path().string());
    std::ranges::sort(by_id);
    ports.insert(ports.end(), by_id.begin(), by_id.end());

    for (const std::string_view prefix : {"ttyUSB", "ttyACM", "ttyS"}) {
        std::vector<std::pair<unsigned long, std::string>> found;
        ec.clear();
        for (fs::directory_iterator it(dirs.dev, ec), end; !ec && it != end; it.increment(ec)) {
            const std::string name = it->path().filename().string();
            const auto n = port_number(name, prefix);
            if (!n || (prefix == "ttyS" && !has_uart(dirs.sys_tty, name)))
                continue;
            found.emplace_back(*n, it->path().string());
        }
        // Pairs compare by number first, which puts ttyUSB2 before ttyUSB10; sorting the paths as
        // text would reverse them.
        std::ranges::sort(found);
        for (auto &[n, path] : found)
            ports.push_back(std::move(path));
    }
    return ports;
}

std::vector<std::string> list_ports() {
    return list_ports(PortDirs{});
}

} // namespace telvik
