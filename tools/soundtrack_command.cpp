#include "tools/soundtrack_command.h"

#include <fstream>
#include <iostream>
#include <iterator>
#include <memory>
#include <vector>

#include "engine/io/limits.h"
#include "engine/io/movie_reader.h"
#include "engine/player/player.h"
#include "engine/script/movie_scripts.h"
#include "engine/script/player_scene.h"
#include "engine/sound/soundtrack_export.h"

namespace spoolmar {

int runSoundtrackCommand(const std::string& moviePath, const std::string& wavPath,
                         std::optional<long> ticks) {
    constexpr int kExitUnreadable = 2;
    std::ifstream file(moviePath, std::ios::binary);
    if (!file) {
        std::cerr << "spoolmar-render: cannot play " << moviePath << ": it cannot be opened\n";
        return kExitUnreadable;
    }
    file.seekg(0, std::ios::end);
    const auto size = file.tellg();
    if (size < 0 || uint64_t(size) > limits::kMaxMovieBytes) {
        std::cerr << "spoolmar-render: cannot play " << moviePath
                  << ": it is larger than this player reads\n";
        return kExitUnreadable;
    }
    file.seekg(0);
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(file)), {});
    auto loaded = LoadMovie(bytes);
    if (!loaded) {
        std::cerr << "spoolmar-render: cannot play " << moviePath << ": " << loaded.error() << "\n";
        return kExitUnreadable;
    }
    auto movie = std::make_shared<const Movie>(std::move(loaded.value()));
    if (movie->playableFrames() <= 0) {
        std::cerr << "spoolmar-render: cannot play " << moviePath << ": it has no frames\n";
        return kExitUnreadable;
    }
    sound::PlayerSound sound(movie);
    Player player(movie);
    std::unique_ptr<script::MovieScripts> scripts;
    if (!movie->usesActionScript3() && script::movieHasScripts(*movie)) {
        scripts = std::make_unique<script::MovieScripts>(player, moviePath, [](const std::string&) {});
        scripts->setEventObserver(
            [&](const std::vector<PlayerEvent>& events) { sound.addPlayerEvents(events); });
        scripts->start();
    } else {
        sound.addPlayerEvents(player.events());
    }
    auto tick = [&] {
        if (scripts) {
            scripts->tick();
        } else {
            player.step();
            sound.addPlayerEvents(player.events());
        }
    };
    auto report = sound::exportSoundtrack(
        sound, tick, [&] { return player.currentFrame(); }, movie->playableFrames(), wavPath,
        ticks ? std::optional<int64_t>(*ticks) : std::nullopt);
    if (!report) {
        std::cerr << "spoolmar-render: " << report.error() << "\n";
        return kExitUnreadable;
    }
    for (const std::string& n : sound.sound().takeNotices())
        std::cerr << "spoolmar-render: " << n << "\n";
    std::cout << "{\"samples\": " << report->samplesWritten
              << ", \"seconds\": " << report->samplesWritten / 44100.0 << ", \"ticks\": " << report->ticks
              << ", \"framesStepped\": " << report->framesStepped << ", \"frame\": " << report->tickFrame;
    if (report->streamFrame)
        std::cout << ", \"streamFrame\": " << *report->streamFrame
                  << ", \"driftFrames\": " << *report->driftFrames;
    std::cout << "}\n";
    return 0;
}

} // namespace spoolmar
