// The mixer's event voices: eight script-started voices of a second of 22 kHz stereo mixed into
// 44.1 kHz, as recorded and with each voice's own volume and pan.
#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <vector>

#include "engine/sound/sound_mixer.h"

namespace {

using namespace spoolmar::sound;

std::shared_ptr<const PcmBuffer> tone() {
    auto pcm = std::make_shared<PcmBuffer>();
    pcm->rate = 22050;
    pcm->channels = 2;
    pcm->samples.resize(2 * 22050);
    for (size_t i = 0; i < pcm->samples.size(); ++i)
        pcm->samples[i] = int16_t(3000 * std::sin(double(i) * 0.05));
    return pcm;
}

void mixVoices(benchmark::State& state) {
    const bool leveled = state.range(0) != 0;
    const auto pcm = tone();
    std::vector<int16_t> out(2 * 1024);
    for (auto _ : state) {
        state.PauseTiming();
        SoundMixer mixer(44100);
        SoundInfo info;
        info.loopCount = 1000;
        for (uint64_t v = 1; v <= 8; ++v) {
            mixer.startEvent(uint32_t(v), pcm, info, v);
            if (leveled)
                mixer.setVoiceLevels(v, 50, int(v) * 20 - 90);
        }
        state.ResumeTiming();
        for (int piece = 0; piece < 43; ++piece) // about a second
            mixer.mix(out.data(), 1024);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(state.iterations() * 43 * 1024);
}
BENCHMARK(mixVoices)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
