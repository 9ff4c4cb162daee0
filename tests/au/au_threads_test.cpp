// The hand-over between the control side and the render thread: changes made from another
// thread between blocks sound exactly like the same changes made on the render thread, and
// hammering parameters, selections and restores during rendering is free of data races.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "au_fixture.h"
#include "audio_unit_api.h"
#include "component_manager.h"
#include "orbivox.h"

namespace orbivox::test {
namespace {

// For an entry marked as a restore the value is ignored, and the state comes from the caller of
// apply.
struct Change {
    AudioUnitParameterID id;
    float value;
};

// A scripted session: per block, the parameter changes that precede it (restores marked by id 99).
constexpr AudioUnitParameterID kRestore = 99;
// The script depends on the block number alone, so two sessions given the same script receive
// identical changes. Block 12, for example, selects source 0, sets its angle to 444 - 359 = 85 and
// its spread to 0.4, and ends with a restore.
std::vector<std::vector<Change>> script(UInt32 blocks) {
    std::vector<std::vector<Change>> s(blocks);
    for (UInt32 b = 0; b < blocks; ++b) {
        const float t = float(b);
        s[b].push_back({kParamSourceSelection, float(b % 3)});
        s[b].push_back({kParamSourceAngle, std::fmod(37.0f * t, 359.0f)});
        s[b].push_back({kParamSpreadAmount, (b % 5) * 0.2f});
        if (b % 4 == 1) {
            s[b].push_back({kParamLfoRate, (b % 3) * 0.5f});
            s[b].push_back({kParamClockwiseSpin, float(b % 2)});
        }
        if (b % 7 == 3) {
            s[b].push_back({kParamSolo, 1});
        }
        if (b % 9 == 4) {
            s[b].push_back({kParamMute, 1});
        }
        // This first happens at block 5, with format 5 and master gain 0.75, and next at block 16,
        // where the format wraps to 0 and the gain is 0.8.
        if (b % 11 == 5) {
            s[b].push_back({kParamOutputFormat, float(b % 16)});
            s[b].push_back({kParamMasterGain, 0.5f + 0.05f * (b % 10)});
        }
        // The restore is added last, so it acts on top of the other changes of its block.
        if (b % 13 == 12) {
            s[b].push_back({kRestore, 0});
        }
    }
    return s;
}

// Changes are applied strictly in list order, since a selection decides which source the following
// values reach. The state is only borrowed. A failed ASSERT leaves this function alone, so a
// control thread calling it still goes on to report its block as done.
void apply(AuHost& host, const std::vector<Change>& changes, CFPropertyListRef state) {
    for (const Change& c : changes) {
        if (c.id == kRestore) {
            ASSERT_EQ(host.restoreClassInfo(state), noErr);
        } else {
            ASSERT_EQ(host.setParameter(c.id, c.value), noErr);
        }
    }
}

// A state to restore now and then: source 1 at 250 degrees, spread and rotating.
CFPropertyListRef savedState() {
    // The host lives only as long as this function, while the returned state is owned by the
    // caller and must be released there.
    auto host = openConfigured(3, 8);
    EXPECT_EQ(host->setParameter(kParamSourceSelection, 1), noErr);
    EXPECT_EQ(host->setParameter(kParamSourceAngle, 250), noErr);
    EXPECT_EQ(host->setParameter(kParamSpreadAmount, 0.6f), noErr);
    EXPECT_EQ(host->setParameter(kParamLfoRate, 0.7f), noErr);
    return host->copyClassInfo();
}

TEST(AuThreads, ChangesFromAnotherThreadBetweenBlocksSoundLikeChangesOnTheRenderThread) {
    constexpr UInt32 kBlocks = 120, kFrames = 97;
    const auto changes = script(kBlocks);
    CFPropertyListRef state = savedState();

    auto sameThread = openConfigured(3, 8);
    Audio expected(8, kBlocks * kFrames);
    for (UInt32 b = 0; b < kBlocks; ++b) {
        apply(*sameThread, changes[b], state);
        // The last argument is the frame at which the test signal starts, so the blocks join into
        // one continuous signal: block 2 begins at frame 194.
        const Audio block = renderSignal(*sameThread, kFrames, 1, b * kFrames);
        for (UInt32 c = 0; c < 8; ++c) {
            std::copy(block.rows[c].begin(), block.rows[c].end(), expected.rows[c].begin() + b * kFrames);
        }
    }

    auto twoThreads = openConfigured(3, 8);
    Audio actual(8, kBlocks * kFrames);
    // The two counters make the threads take turns. Before the changes of block b the control
    // thread waits for b rendered blocks, and the render loop waits for b + 1 sets of changes.
    // Neither runs ahead, so each change falls between the same two blocks as in the first
    // session.
    std::atomic<UInt32> changed{0}, rendered{0};
    std::thread control([&] {
        for (UInt32 b = 0; b < kBlocks; ++b) {
            while (rendered.load() < b) {
                std::this_thread::yield();
            }
            apply(*twoThreads, changes[b], state);
            changed.store(b + 1);
        }
    });
    for (UInt32 b = 0; b < kBlocks; ++b) {
        while (changed.load() < b + 1) {
            std::this_thread::yield();
        }
        const Audio block = renderSignal(*twoThreads, kFrames, 1, b * kFrames);
        for (UInt32 c = 0; c < 8; ++c) {
            std::copy(block.rows[c].begin(), block.rows[c].end(), actual.rows[c].begin() + b * kFrames);
        }
        rendered.store(b + 1);
    }
    // The control thread uses the state for its restores, so it must have ended before the state
    // is released.
    control.join();
    CFRelease(state);
    EXPECT_TRUE(sameBits(actual, expected));
}

TEST(AuThreads, AFullHandOverLosesNoChange) {
    // More changes before a block than the hand-over holds: the render side still ends up with
    // every source's last settings. With spread 0 and no rotation the settled sound depends on
    // the final settings alone.
    auto flooded = openConfigured(3, 5);
    auto reference = openConfigured(3, 5);
    // This makes 12000 calls without a render in between, so nothing is taken over on the render
    // side while they pile up.
    for (int i = 0; i < 6000; ++i) {
        ASSERT_EQ(flooded->setParameter(kParamSourceSelection, float(i % 3)), noErr);
        ASSERT_EQ(flooded->setParameter(kParamSourceAngle, float(i % 359)), noErr);
    }
    // The last three passes reach sources 0, 1 and 2 in that order, and leave them at 253, 254 and
    // 255 degrees.
    const float last[3] = {float(5997 % 359), float(5998 % 359), float(5999 % 359)};
    for (AuHost* h : {flooded.get(), reference.get()}) {
        for (int s = 0; s < 3; ++s) {
            ASSERT_EQ(h->setParameter(kParamSourceSelection, float(s)), noErr);
            // Only the reference is given the angles here. The flooded instance must still have
            // them from the loop above, while gains and format are set alike on both.
            if (h == reference.get()) {
                ASSERT_EQ(h->setParameter(kParamSourceAngle, last[s]), noErr);
            }
            ASSERT_EQ(h->setParameter(kParamChannelGain, 0.3f + 0.2f * s), noErr);
        }
        ASSERT_EQ(h->setParameter(kParamOutputFormat, 6), noErr);
    }
    // Four blocks of 1024 frames are rendered and dropped, because the two instances glide from
    // different histories. The comparison starts at frame 4096, where that stretch ends.
    renderSignal(*flooded, 1024, 4); // the angles glide to their targets
    renderSignal(*reference, 1024, 4);
    EXPECT_TRUE(sameBits(renderSignal(*flooded, 512, 2, 4096), renderSignal(*reference, 512, 2, 4096)));
}

TEST(AuThreads, ABacklogOfChangesBeforeABlockEndsInTheLastSettings) {
    // More changes before one block than a render call replays one by one, fewer than the
    // hand-over holds: the render side takes the settings they end in.
    auto dense = openConfigured(3, 5);
    auto reference = openConfigured(3, 5);
    for (AuHost* h : {dense.get(), reference.get()}) {
        // Both instances take the format and render a short block first, so the backlog meets
        // instances that are already running.
        ASSERT_EQ(h->setParameter(kParamOutputFormat, 6), noErr);
        renderSignal(*h, 64, 1);
    }
    // Three calls in each of 300 passes make 900 changes before the next block.
    for (int i = 0; i < 300; ++i) {
        ASSERT_EQ(dense->setParameter(kParamSourceSelection, float(i % 3)), noErr);
        ASSERT_EQ(dense->setParameter(kParamSourceAngle, float((7 * i) % 359)), noErr);
        ASSERT_EQ(dense->setParameter(kParamChannelGain, 0.3f + 0.2f * float(i % 3)), noErr);
    }
    for (int s = 0; s < 3; ++s) {
        ASSERT_EQ(reference->setParameter(kParamSourceSelection, float(s)), noErr);
        // Source s is last reached in pass 297 + s, which gives 284, 291 and 298 degrees for the
        // three sources.
        ASSERT_EQ(reference->setParameter(kParamSourceAngle, float((7 * (297 + s)) % 359)), noErr);
        ASSERT_EQ(reference->setParameter(kParamChannelGain, 0.3f + 0.2f * float(s)), noErr);
    }
    renderSignal(*dense, 1024, 4); // the angles glide to their targets
    renderSignal(*reference, 1024, 4);
    EXPECT_TRUE(sameBits(renderSignal(*dense, 512, 2, 4096), renderSignal(*reference, 512, 2, 4096)));
}

// Also with immediate scheduled events on the audio thread.
TEST(AuThreads, HammeringParametersSelectionsAndRestoresWhileRendering) {
    auto host = openConfigured(4, 8);
    CFPropertyListRef state = savedState();
    std::atomic<bool> done{false};
    std::thread control([&] {
        UInt32 i = 0;
        while (!done.load()) {
            const float v = float(i % 17) / 17.0f;
            host->setParameter(kParamSourceSelection, float(i % 4));
            host->setParameter(kParamSourceAngle, v * 359.0f);
            host->setParameter(kParamSpreadAmount, v);
            host->setParameter(kParamLfoRate, 2.0f * v);
            host->setParameter(kParamSolo, float(i % 5 == 0));
            host->setParameter(kParamMute, float(i % 7 == 0));
            host->setParameter(kParamOutputFormat, float(i % 16));
            host->setParameter(kParamMasterGain, v);
            if (i % 50 == 0) {
                host->restoreClassInfo(state);
                CFPropertyListRef copy = host->copyClassInfo();
                CFRelease(copy);
            }
            ++i;
        }
    });
    std::thread listener([&] {
        ParameterRecorder recorder(host->unit());
        while (!done.load()) {
            recorder.pump();
            std::this_thread::yield();
        }
    });
    const UInt32 sizes[] = {1, 7, 64, 512, 100};
    for (int b = 0; b < 600; ++b) {
        const UInt32 frames = sizes[b % 5];
        ASSERT_EQ(host->scheduleParameters({immediateEvent(kParamChannelGain, 0, float(b % 3) / 2.0f)}),
                  noErr);
        Audio in = testSignal(4, frames, b), out(8, frames);
        ASSERT_EQ(host->render(in.in().data(), out.out().data(), frames), noErr);
    }
    done.store(true);
    control.join();
    listener.join();
    CFRelease(state);
    EXPECT_TRUE(host->faults().empty()) << host->faults().front();
}

// Holds the effect's control lock on a thread of its own until released, as a long restore does.
class BusyControlSide {
public:
    explicit BusyControlSide(AuHost& host)
        : effect_(*reinterpret_cast<Orbivox*>(GetComponentInstanceStorage(host.unit()))), thread_([this] {
              effect_.whileControlBusy([this] {
                  std::unique_lock<std::mutex> lock(m_);
                  held_ = true;
                  changed_.notify_all();
                  // A bound, so that a call that waits for the lock fails the test instead of hanging.
                  timedOut_ =
                      !changed_.wait_for(lock, std::chrono::seconds(30), [this] { return released_; });
              });
          }) {
        std::unique_lock<std::mutex> lock(m_);
        changed_.wait(lock, [this] { return held_; });
    }
    // Returns false when the lock had to be given up because a call waited for it.
    bool release() {
        {
            std::lock_guard<std::mutex> lock(m_);
            released_ = true;
        }
        changed_.notify_all();
        thread_.join();
        return !timedOut_;
    }

private:
    Orbivox& effect_;
    std::mutex m_;
    std::condition_variable changed_;
    bool held_ = false;
    bool released_ = false;
    bool timedOut_ = false;
    std::thread thread_;
};

TEST(AuThreads, ScheduledEventsNeverWaitForTheControlSide) {
    auto host = openConfigured(2, 4);
    auto reference = openConfigured(2, 4);
    ParameterRecorder recorder(host->unit());
    const std::vector<AudioUnitParameterEvent> events = {immediateEvent(kParamSourceSelection, 0, 1.0f),
                                                         immediateEvent(kParamSourceAngle, 10, 90.0f),
                                                         immediateEvent(kParamMasterGain, 20, 0.5f)};
    BusyControlSide busy(*host);
    // The audio thread schedules and renders while the control side is busy: the writes wait
    // in order until it is free.
    ASSERT_EQ(host->scheduleParameters(events), noErr);
    const Audio during = renderSignal(*host, 256);
    EXPECT_EQ(host->parameter(kParamMasterGain), 1.0f);
    ASSERT_TRUE(busy.release());
    EXPECT_EQ(recorder.pumpIds().back(), kParamMasterGain);
    EXPECT_EQ(host->parameter(kParamSourceSelection), 1.0f);
    EXPECT_EQ(host->parameter(kParamSourceAngle), 90.0f);
    EXPECT_EQ(host->parameter(kParamMasterGain), 0.5f);

    const Audio expected = renderSignal(*reference, 256);
    for (const Change& c :
         {Change{kParamSourceSelection, 1}, Change{kParamSourceAngle, 90}, Change{kParamMasterGain, 0.5f}}) {
        ASSERT_EQ(reference->setParameter(c.id, c.value), noErr);
    }
    EXPECT_TRUE(sameBits(during, expected));
    EXPECT_TRUE(sameBits(renderSignal(*host, 512, 8, 256), renderSignal(*reference, 512, 8, 256)));
}

TEST(AuThreads, ScheduledWritesBeyondWhatTheQueueHoldsAreRefusedNotAwaited) {
    auto host = openConfigured(2, 2);
    BusyControlSide busy(*host);
    const std::vector<AudioUnitParameterEvent> batch(1000, immediateEvent(kParamChannelGain, 0, 0.5f));
    OSStatus status = noErr;
    int batches = 0;
    for (; batches < 10 && status == noErr; ++batches) {
        status = host->scheduleParameters(batch);
        renderSignal(*host, 64);
    }
    EXPECT_EQ(status, kAudioUnitErr_CannotDoInCurrentContext);
    EXPECT_EQ(batches, 5); // 4096 writes fit
    ASSERT_TRUE(busy.release());
    EXPECT_EQ(host->parameter(kParamChannelGain), 0.5f);
    EXPECT_EQ(host->scheduleParameters(batch), noErr); // applied at once now
}

TEST(AuThreads, UninitialiseAndInitialiseNeverOverlapARender) {
    auto host = openConfigured(2, 6);
    host->setStrictOutputs(false);
    std::atomic<bool> done{false};
    std::thread control([&] {
        // The number of cycles is fixed and the render loop runs until they are over, so how many
        // blocks are rendered varies from run to run.
        for (int i = 0; i < 200; ++i) {
            AudioUnitUninitialize(host->unit());
            AudioUnitInitialize(host->unit());
        }
        done.store(true);
    });
    int rendered = 0;
    while (!done.load()) {
        Audio in = testSignal(2, 64), out(6, 64);
        const OSStatus r = host->render(in.in().data(), out.out().data(), 64);
        // A render may find the unit ready or uninitialised, depending on when it arrives; any
        // other result fails the test. The samples are checked for finite values in both cases.
        ASSERT_TRUE(r == noErr || r == kAudioUnitErr_Uninitialized) << r;
        rendered += r == noErr;
        for (const auto& row : out.rows) {
            for (float v : row) {
                ASSERT_TRUE(std::isfinite(v));
            }
        }
    }
    control.join();
    EXPECT_EQ(host->faults().size(), 0u);
    (void)rendered;
}

} // namespace
} // namespace orbivox::test
