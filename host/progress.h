// A progress line on a terminal for renders that take more than a few seconds.
#pragma once

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>

namespace orbivox::host {

class Progress {
public:
    using Clock = std::function<std::chrono::steady_clock::time_point()>;

    // Shows nothing unless enabled; starts showing once `delay` has passed, then redraws at most
    // every `interval`.
    Progress(std::FILE* stream, bool enabled, std::string label,
             Clock clock = &std::chrono::steady_clock::now,
             std::chrono::milliseconds delay = std::chrono::seconds(2),
             std::chrono::milliseconds interval = std::chrono::milliseconds(200));
    ~Progress();

    // Enabled for stderr when it is a terminal.
    static Progress forStderr(std::string label);

    void update(uint64_t done, uint64_t total);
    // Clears the line, if one was shown.
    void finish();

private:
    std::FILE* stream_;
    bool enabled_;
    std::string label_;
    Clock clock_;
    std::chrono::steady_clock::time_point start_;
    std::chrono::steady_clock::time_point lastDraw_;
    std::chrono::milliseconds delay_;
    std::chrono::milliseconds interval_;
    bool shown_ = false;
};

} // namespace orbivox::host
