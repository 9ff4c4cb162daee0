/*
 * Draws a percentage over itself on one terminal line, paced by the injected clock: the
 * constructor notes the start time, update redraws when a draw is due, and finish, which the
 * destructor also runs, wipes the line.
 */
#include "progress.h"

#include <unistd.h>

namespace orbivox::host {

Progress::Progress(std::FILE* stream, bool enabled, std::string label, Clock clock,
                   std::chrono::milliseconds delay, std::chrono::milliseconds interval)
    : stream_(stream), enabled_(enabled), label_(std::move(label)), clock_(std::move(clock)), delay_(delay),
      interval_(interval) {
    if (enabled_) {
        start_ = clock_();
        lastDraw_ = start_;
    }
}

Progress::~Progress() {
    finish();
}

Progress Progress::forStderr(std::string label) {
    return Progress(stderr, isatty(fileno(stderr)) != 0, std::move(label));
}

void Progress::update(uint64_t done, uint64_t total) {
    if (!enabled_ || total == 0) {
        return;
    }
    const auto now = clock_();
    // The first draw waits only for the delay, later ones for the interval. With 2000 ms and 200
    // ms, a draw at 2000 ms holds back the next until 2200 ms.
    if (now - start_ < delay_ || (shown_ && now - lastDraw_ < interval_)) {
        return;
    }
    lastDraw_ = now;
    shown_ = true;
    const double fraction = done >= total ? 1.0 : static_cast<double>(done) / static_cast<double>(total);
    std::fprintf(stream_, "\r\033[K%s %3d%%", label_.c_str(), static_cast<int>(fraction * 100.0));
    std::fflush(stream_);
}

void Progress::finish() {
    if (shown_) {
        std::fprintf(stream_, "\r\033[K");
        std::fflush(stream_);
        // Turns the destructor's call into a no-op after an explicit finish.
        shown_ = false;
    }
}

} // namespace orbivox::host
