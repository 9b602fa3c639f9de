// A version-7 movie whose first frame runs a script, played by the scripted movie, for the text
// field tests: what it traced, the look of its last field in the scene, its root's children by name.
#pragma once

#include "assembler.h"

#include "engine/io/movie_reader.h"
#include "engine/script/scripted_movie.h"
#include "engine/session/scene_builder.h"
#include "tests/swfwriter/swf_writer.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace spoolmar::script::test {

struct Scripted {
    std::shared_ptr<const Movie> movie;
    std::unique_ptr<Player> player;
    std::unique_ptr<ScriptedMovie> scripts;
    std::vector<std::string> lines;

    explicit Scripted(const Asm& script, const std::function<void(swf::MovieWriter&)>& more = {}) {
        swf::MovieWriter w(7);
        if (more)
            more(w);
        w.doAction(script.bytes()).showFrame(2);
        auto read = LoadMovie(w.bytes());
        EXPECT_TRUE(read.ok()) << read.error();
        movie = std::make_shared<const Movie>(std::move(read.value()));
        player = std::make_unique<Player>(movie);
        scripts = std::make_unique<ScriptedMovie>(*player, "/tmp/movie.swf",
                                                  [this](const std::string& l) { lines.push_back(l); });
        scripts->start();
    }
    std::shared_ptr<const TextFieldLook> look() {
        std::vector<SceneNode> scene;
        buildPlayerScene(player->root(), scene, scripts.get());
        return scene.empty() ? nullptr : scene.back().textField;
    }
    const Instance* child(const std::string& name) {
        for (const auto& i : player->root().timeline->displayList)
            if (i->name == name)
                return i.get();
        return nullptr;
    }
};

} // namespace spoolmar::script::test
