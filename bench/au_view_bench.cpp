// The Audio Unit editor view on the user-interface thread: building the screen, one idle tick of the
// control kit and drawing the whole window off screen.
#include "au_view_session.h"
#include "orbivox_parameters.h"

#include <benchmark/benchmark.h>

namespace {

using orbivox::host::AuViewSession;

void BM_BuildScreen(benchmark::State& state) {
    AuViewSession session;
    session.openEffect(2, 8);
    for (auto _ : state) {
        session.openView();
        session.closeView();
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_BuildScreen)->Unit(benchmark::kMillisecond);

void BM_IdleTick(benchmark::State& state) {
    AuViewSession session;
    session.openEffect(2, 8);
    session.openView();
    for (auto _ : state)
        RunCurrentEventLoop(0.05);
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_IdleTick)->Unit(benchmark::kMicrosecond);

void BM_DrawScreen(benchmark::State& state) {
    AuViewSession session;
    session.openEffect(2, 8);
    session.setParameter(orbivox::kParamOutputFormat, static_cast<Float32>(state.range(0)));
    session.openView();
    for (auto _ : state)
        benchmark::DoNotOptimize(DrawWindowContents(session.window()));
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_DrawScreen)->Arg(0)->Arg(14)->Unit(benchmark::kMillisecond);

} // namespace
