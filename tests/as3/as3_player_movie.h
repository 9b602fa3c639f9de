// What the ActionScript 3 tests of the player's classes share: a movie of DoABC blocks with Main as
// its document class (and the SymbolClass links given), Main's class, and a session playing it.
#pragma once

#include <QImage>

#include <algorithm>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "engine/session/movie_session.h"
#include "tests/avm2/abc_assembler.h"
#include "tests/swfwriter/swf_writer.h"

namespace as3player {

using namespace spoolmar;

// DoABC: flags, a name, the block.
inline std::vector<uint8_t> doAbcBody(const std::vector<uint8_t>& abc) {
    std::vector<uint8_t> body(6 + abc.size(), 0);
    body[4] = 'b';
    std::copy(abc.begin(), abc.end(), body.begin() + 6);
    return body;
}

// SymbolClass: Main for the document (id 0), and the links given.
inline std::vector<uint8_t> symbolClass(const std::vector<std::pair<uint16_t, std::string>>& links) {
    std::vector<std::pair<uint16_t, std::string>> all = links;
    all.insert(all.begin(), {0, "Main"});
    std::vector<uint8_t> out = {uint8_t(all.size()), uint8_t(all.size() >> 8)};
    for (const auto& [id, name] : all) {
        out.push_back(uint8_t(id));
        out.push_back(uint8_t(id >> 8));
        out.insert(out.end(), name.begin(), name.end());
        out.push_back(0);
    }
    return out;
}

// A 100 x 100 stage on white: `define` writes the characters, then the block and SymbolClass.
template <typename Define>
swf::Bytes movieWith(const std::vector<uint8_t>& abc, Define define,
                     const std::vector<std::pair<uint16_t, std::string>>& links = {}, int frames = 1) {
    swf::MovieWriter m(10, {0, 2000, 0, 2000}, 12);
    m.fileAttributes(0x08);
    m.setBackgroundColor({255, 255, 255, 255});
    define(m);
    m.tag(82, doAbcBody(abc), true);
    m.tag(76, symbolClass(links));
    m.showFrame(frames);
    return m.bytes();
}
inline swf::Bytes movieWith(const std::vector<uint8_t>& abc) {
    return movieWith(abc, [](swf::MovieWriter&) {});
}

// Main extends MovieClip: its constructor runs `ctor` (after constructsuper); `methods` are its own,
// named "Main.x" for a method x.
inline std::vector<uint8_t> mainClass(const std::string& ctor, std::vector<avm2test::MethodDef> methods = {},
                                      std::vector<avm2test::TraitDef> traits = {}) {
    avm2test::AbcAssembler a;
    a.method({.name = "Main",
              .code = "getlocal0\npushscope\ngetlocal0\nconstructsuper 0\n" + ctor + "\nreturnvoid"});
    for (auto& m : methods) {
        traits.push_back(avm2test::methodTrait(m.name.substr(5), m.name));
        a.method(std::move(m));
    }
    a.method({.name = "cinit", .code = "returnvoid"});
    a.cls({.name = "Main",
           .super = "flash.display::MovieClip",
           .flags = 0,
           .iinit = "Main",
           .cinit = "cinit",
           .instanceTraits = traits});
    a.method({.name = "init",
              .code = "getlocal0\npushscope\ngetlocal0\ngetlex flash.display::MovieClip\nnewclass Main\n"
                      "initproperty Main\nreturnvoid"});
    a.script("init", {avm2test::classTrait("Main", "Main")});
    return a.bytes();
}

// `findpropstrict trace` ... `callpropvoid trace 1` around code leaving one value.
inline std::string traced(const std::string& value) {
    return "findpropstrict trace\n" + value + "\ncallpropvoid trace 1\n";
}

struct Played {
    std::unique_ptr<MovieSession> session;
    std::vector<std::string> lines;
    std::string joined() const {
        std::string all;
        for (const auto& l : lines)
            all += (all.empty() ? "" : "|") + l;
        return all;
    }
};

inline std::unique_ptr<Played> play(const swf::Bytes& bytes, const std::string& path = {},
                                    SessionSound sound = SessionSound::None) {
    auto p = std::make_unique<Played>();
    MovieSession::Options options;
    options.sound = sound;
    Played* raw = p.get();
    options.scriptOutput = [raw](const std::string& line) { raw->lines.push_back(line); };
    std::string error;
    p->session = path.empty() ? MovieSession::fromBytes(bytes, &error, options)
                              : MovieSession::open(path, &error, options);
    return p;
}

inline QImage frameOf(MovieSession& s) {
    RenderOptions options;
    options.threads = 1;
    return s.renderAtStageSize(options);
}

} // namespace as3player
