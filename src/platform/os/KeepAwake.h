#pragma once

#include <cstdint>
#include <string>

namespace zantoro::os {

// Keeps the session from idling into the screen saver or sleep while it
// lives (a check run): Inhibit on org.freedesktop.ScreenSaver over the
// session bus, UnInhibit on destruction. Without a bus or the service it does
// nothing.
class KeepAwake {
public:
    explicit KeepAwake(const std::string& reason, const std::string& service = "org.freedesktop.ScreenSaver");
    ~KeepAwake();
    KeepAwake(const KeepAwake&) = delete;
    KeepAwake& operator=(const KeepAwake&) = delete;

    // True while an inhibition is held.
    bool Active() const { return active_; }

private:
    std::string service_;
    std::uint32_t cookie_ = 0;
    bool active_ = false;
};

} // namespace zantoro::os
