/*
 * Renders long stretches of synthetic audio through an EffectUnderTest while its parameters and
 * state are being changed, and collects problems as text instead of stopping. Both runs use the
 * same parts: soakInput fills a block, the effect renders it, checkBlock scans the result, and
 * EventApplier turns driver events into calls on the effect. They differ in timing. runSoak lets a
 * free-running thread collide with rendering, so where events land varies, while renderLockstep
 * applies them strictly between blocks so that its output can be repeated. A helper thread is
 * joined before the host errors are read.
 */
#include "soak_run.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <thread>

#include "host_buffers.h"
#include "invariants.h"

namespace orbivox::validation {
namespace {

using Buffers = ChannelBuffers;

// Applies one automation event; saved states live in slots owned by the applying thread.
class EventApplier {
public:
    // The slot count must be above zero, because apply() takes ids modulo it. Every slot starts
    // out empty.
    explicit EventApplier(EffectUnderTest& effect, uint32_t slots) : effect(effect), saved(slots) {}

    void apply(const AutomationEvent& e) {
        switch (e.action) {
        case AutomationAction::SetParameter:
            effect.setParameter(e.id, e.value);
            break;
        case AutomationAction::SaveState:
            // For saves and restores the id picks a slot, not a parameter. With 4 slots, ids 2 and
            // 6 share slot 2, and a later save replaces the earlier one.
            saved[static_cast<size_t>(e.id) % saved.size()] = effect.saveState();
            break;
        case AutomationAction::RestoreState: {
            const auto& state = saved[static_cast<size_t>(e.id) % saved.size()];
            // A slot that has not been saved to is still empty, as is one whose save returned no
            // bytes, so there is nothing to restore. Only restores that the effect accepts are
            // counted.
            if (!state.empty() && effect.restoreState(state))
                ++restores;
            break;
        }
        }
    }

    // Not atomic: read it only after the applying thread has been joined.
    uint64_t restores = 0;

private:
    EffectUnderTest& effect;
    std::vector<std::vector<uint8_t>> saved;
};

// Checks one block: every used output finite and within the bound that the gains allow
// (automation stays inside the published ranges, so no gain exceeds one).
void checkBlock(EffectUnderTest& effect, Buffers& b, int32_t frames, float bound, uint64_t block,
                std::vector<std::string>& failures) {
    // Scanning stops once 21 messages exist, so a failing effect cannot flood the report. The
    // limit covers everything already in the list, including messages added by the caller.
    if (failures.size() > 20)
        return;
    const int32_t outputs = effect.config().outputs;
    const auto bad = firstNonFinite(b.outPtr, outputs, frames);
    // Finiteness comes first because comparisons with a NaN are false, so a bound test alone could
    // pass one. A hit ends the check, which leaves at most one message per block.
    if (bad.found()) {
        failures.push_back(std::string(effect.buildName()) + ": block " + std::to_string(block) +
                           ": non-finite sample at output " + std::to_string(bad.channel) + " frame " +
                           std::to_string(bad.frame));
        return;
    }
    const auto loud = firstAbove(b.outPtr, outputs, frames, bound);
    if (loud.found())
        failures.push_back(std::string(effect.buildName()) + ": block " + std::to_string(block) +
                           ": output " + std::to_string(loud.channel) + " frame " +
                           std::to_string(loud.frame) + " is " +
                           std::to_string(b.outPtr[loud.channel][loud.frame]) + ", above the bound " +
                           std::to_string(bound));
}

float boundFor(const EffectUnderTest& effect) {
    OutputBoundInputs in;
    // The worst case is all inputs peaking on the same frame, so the sum equals the input count: 2
    // inputs give 2.0.
    in.inputPeakSum = static_cast<float>(effect.config().inputs); // every input peaks at most at 1
    in.filterHeadroom = worstFilterHeadroom();
    return outputBound(in);
}

} // namespace

void soakInput(uint64_t firstFrame, double sampleRate, float* const* inputs, int32_t sources,
               int32_t frames) {
    // The level pattern repeats every three seconds. At 48000 Hz the period is 144000 frames: 0 to
    // 23999 are loud, 24000 to 96000 play at a quarter level, and the rest are silent. The rate
    // must give a period of at least one frame, since it is used as a divisor.
    const auto period = static_cast<uint64_t>(sampleRate * 3.0);
    for (int32_t c = 0; c < sources; ++c) {
        // Sources get unrelated pitches: 55 Hz for source 0, 123 Hz for source 1 and 217 Hz for
        // source 2.
        const double freq = 55.0 * (c + 1) + 13.0 * c * c;
        for (int32_t f = 0; f < frames; ++f) {
            // Tone and level depend on the absolute frame number alone, so the signal runs on
            // unbroken however it is cut into blocks.
            const uint64_t n = firstFrame + static_cast<uint64_t>(f);
            const uint64_t phase = n % period;
            double level = 0.25;
            if (phase < period / 6)
                level = 1.0; // loud passage
            else if (phase > period * 2 / 3)
                level = 0.0; // silence, where denormals would appear
            const double t = static_cast<double>(n) / sampleRate;
            inputs[c][f] = static_cast<float>(level * std::sin(6.283185307179586 * freq * t));
        }
    }
}

SoakReport runSoak(EffectUnderTest& effect, const SoakOptions& options) {
    SoakReport report;
    const EffectConfig& cfg = effect.config();
    const uint32_t formats = effect.formatCount();
    const auto totalFrames = static_cast<uint64_t>(options.seconds * cfg.sampleRate);
    // Needs at least one format, as the count is a divisor. Eight seconds at 48000 Hz over 8
    // formats gives 48000 frames each; a remainder is dropped, and very short runs still render
    // one frame per format.
    const uint64_t framesPerFormat = std::max<uint64_t>(1, totalFrames / formats);
    const float bound = boundFor(effect);

    AutomationSettings settings;
    settings.maxEventsPerBlock = 1;
    settings.saveRestorePercent = 1;
    AutomationDriver driver(options.seed, effect.parameters(), settings);
    EventApplier applier(effect, settings.stateSlots);
    std::atomic<bool> stop{false};
    std::atomic<uint64_t> events{0};
    // From here until the join, the driver and the applier belong to this thread alone, and the
    // effect is called from two threads at once. Relaxed ordering is enough because the flag and
    // the counter publish no other data.
    std::thread automation([&] {
        while (!stop.load(std::memory_order_relaxed)) {
            applier.apply(driver.nextEvent());
            events.fetch_add(1, std::memory_order_relaxed);
            std::this_thread::sleep_for(std::chrono::microseconds(50));
        }
    });

    // Block sizes come from their own generator on the render thread, so they do not depend on how
    // many events the other thread manages to draw.
    SeededRandom sizes(options.seed ^ 0x5eedu);
    Buffers b(cfg.maxFrames);
    uint64_t frame = 0;
    for (uint32_t format = 0; format < formats; ++format) {
        effect.selectFormat(format);
        ++report.formatsVisited;
        uint64_t done = 0;
        while (done < framesPerFormat) {
            // Capping the random size at what is left makes each format end exactly on its quota.
            const auto frames = static_cast<int32_t>(std::min<uint64_t>(
                framesPerFormat - done, 1 + sizes.below(static_cast<uint32_t>(cfg.maxFrames))));
            soakInput(frame, cfg.sampleRate, b.inPtr, cfg.inputs, frames);
            if (!effect.render(b.inPtr, b.outPtr, frames))
                report.failures.push_back(std::string(effect.buildName()) + ": block of " +
                                          std::to_string(frames) + " frames refused");
            checkBlock(effect, b, frames, bound, report.blocks, report.failures);
            report.peakOutput = std::max(report.peakOutput, peakMagnitude(b.outPtr, cfg.outputs, frames));
            done += static_cast<uint64_t>(frames);
            // Unlike done, this count is not reset per format, so the input carries on across a
            // format change.
            frame += static_cast<uint64_t>(frames);
            ++report.blocks;
        }
    }
    stop = true;
    // The join makes the thread's last writes visible here, which the plain restore counter read
    // below relies on.
    automation.join();
    for (const auto& e : effect.hostErrors())
        report.failures.push_back(std::string(effect.buildName()) + " host: " + e);
    report.secondsRendered = static_cast<double>(frame) / cfg.sampleRate;
    report.automationEvents = events.load();
    report.restores = applier.restores;
    return report;
}

std::vector<float> renderLockstep(EffectUnderTest& effect, uint64_t seed, double seconds, bool threaded,
                                  std::vector<std::string>& failures) {
    const EffectConfig& cfg = effect.config();
    const uint32_t formats = effect.formatCount();
    const auto totalFrames = static_cast<uint64_t>(seconds * cfg.sampleRate);
    const uint64_t framesPerFormat = std::max<uint64_t>(1, totalFrames / formats);
    const float bound = boundFor(effect);

    AutomationSettings settings;
    settings.saveRestorePercent = 3;
    AutomationDriver driver(seed, effect.parameters(), settings);
    EventApplier applier(effect, settings.stateSlots);

    // The second thread applies each block's events while the render thread waits.
    std::mutex m;
    // One condition variable serves both directions: hasWork going true wakes the worker, and
    // going false wakes the render thread.
    std::condition_variable cv;
    std::vector<AutomationEvent> pending;
    bool hasWork = false, quit = false;
    std::thread automation;
    if (threaded)
        automation = std::thread([&] {
            std::unique_lock<std::mutex> lock(m);
            for (;;) {
                // Waiting releases the mutex, and the predicate is tested before sleeping, so work
                // posted before this thread gets here is not missed.
                cv.wait(lock, [&] { return hasWork || quit; });
                if (quit)
                    return;
                // The mutex stays held while events are applied, so the render thread cannot leave
                // its wait until the whole batch is done.
                for (const auto& e : pending)
                    applier.apply(e);
                hasWork = false;
                cv.notify_all();
            }
        });
    auto applyBetweenBlocks = [&](std::vector<AutomationEvent> events) {
        if (!threaded) {
            for (const auto& e : events)
                applier.apply(e);
            return;
        }
        // Hands the batch over and blocks until it has been applied. Rendering and event handling
        // therefore never overlap, and both modes present the same order of calls to the effect.
        std::unique_lock<std::mutex> lock(m);
        pending = std::move(events);
        hasWork = true;
        cv.notify_all();
        cv.wait(lock, [&] { return !hasWork; });
    };

    std::vector<float> all;
    // Sizes depend only on the seed, so the threaded and the inline run cut the audio at the same
    // frames.
    SeededRandom sizes(seed ^ 0xb10cu);
    Buffers b(cfg.maxFrames);
    uint64_t frame = 0, block = 0;
    for (uint32_t format = 0; format < formats; ++format) {
        effect.selectFormat(format);
        uint64_t done = 0;
        while (done < framesPerFormat) {
            // The render thread draws the batch in both modes, so a given block gets the same
            // events whichever thread applies them.
            applyBetweenBlocks(driver.nextBlock());
            const auto frames = static_cast<int32_t>(std::min<uint64_t>(
                framesPerFormat - done, 1 + sizes.below(static_cast<uint32_t>(cfg.maxFrames))));
            soakInput(frame, cfg.sampleRate, b.inPtr, cfg.inputs, frames);
            effect.render(b.inPtr, b.outPtr, frames);
            checkBlock(effect, b, frames, bound, block++, failures);
            // Samples are stored block by block, channel after channel. Two outputs and a 3-frame
            // block append three samples of output 0, then three of output 1.
            for (int32_t c = 0; c < cfg.outputs; ++c)
                all.insert(all.end(), b.outPtr[c], b.outPtr[c] + frames);
            done += static_cast<uint64_t>(frames);
            frame += static_cast<uint64_t>(frames);
        }
    }
    if (threaded) {
        {
            // The worker tests quit before hasWork, so quit may be set only now, when the last
            // batch has already been confirmed.
            std::lock_guard<std::mutex> lock(m);
            quit = true;
        }
        cv.notify_all();
        automation.join();
    }
    for (const auto& e : effect.hostErrors())
        failures.push_back(std::string(effect.buildName()) + " host: " + e);
    return all;
}

double soakSecondsFromEnvironment(double fallback) {
    const char* text = std::getenv("ORBIVOX_SOAK_SECONDS");
    if (text == nullptr)
        return fallback;
    // Text that is not a number converts to 0, so "abc", "0" and "-5" all select the fallback,
    // while "600" gives 600 seconds.
    const double seconds = std::atof(text);
    return seconds > 0.0 ? seconds : fallback;
}

} // namespace orbivox::validation
