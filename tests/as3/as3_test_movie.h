// Movies for the ActionScript 3 tests: DoABC blocks with a document class Main (a MovieClip) and the
// SymbolClass links given, on a 100 x 100 white stage at 12 frames a second, played through
// MovieSession with what its scripts write collected.
#pragma once

#include <gtest/gtest.h>

#include <QColor>
#include <QImage>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "engine/session/movie_session.h"
#include "tests/avm2/abc_assembler.h"
#include "tests/swfwriter/swf_writer.h"

namespace spoolmar::as3test {

using avm2test::AbcAssembler;
using avm2test::methodTrait;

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

// A 100 x 100 stage on white, `frames` frames: `content` defines (and places) what the first frame
// shows, then come the blocks and SymbolClass with Main as the document class and the `links`.
inline swf::Bytes movieWith(const std::vector<std::vector<uint8_t>>& blocks, int frames = 1,
                            const std::function<void(swf::MovieWriter&)>& content = {},
                            const std::vector<std::pair<uint16_t, std::string>>& links = {}) {
    swf::MovieWriter m(10, {0, 2000, 0, 2000}, 12);
    m.fileAttributes(0x08);
    m.setBackgroundColor({255, 255, 255, 255});
    if (content)
        content(m);
    for (const auto& abc : blocks)
        m.tag(82, doAbcBody(abc), true);
    m.tag(76, symbolClass(links));
    m.showFrame(frames);
    return m.bytes();
}

// Writes `bytes` to `path` (a movie, or a file for one to load).
inline void writeFile(const std::filesystem::path& path, const std::vector<uint8_t>& bytes) {
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

// this.<name> = a new Sprite named <name>, an `rgb` rectangle drawn into it, added to `parent` (code
// leaving the parent on the stack).
inline std::string newSprite(const std::string& name, const std::string& parent, int x, int y, int w, int h,
                             int rgb) {
    const std::string self = "getlocal0\ngetproperty " + name + "\n";
    return "getlocal0\nfindpropstrict flash.display::Sprite\nconstructprop flash.display::Sprite 0\n"
           "setproperty " +
           name + "\n" + self + "pushstring \"" + name + "\"\nsetproperty name\n" + self +
           "getproperty graphics\npushint " + std::to_string(rgb) + "\ncallpropvoid beginFill 1\n" + self +
           "getproperty graphics\npushint " + std::to_string(x) + "\npushint " + std::to_string(y) +
           "\npushint " + std::to_string(w) + "\npushint " + std::to_string(h) +
           "\ncallpropvoid drawRect 4\n" + parent + self + "callpropvoid addChild 1\n";
}

// `name` extends MovieClip: its constructor runs `ctor` (after constructsuper); `methods` are its own,
// named "<name>.x" for a method x.
inline std::vector<uint8_t> documentClass(const std::string& name, const std::string& ctor,
                                          std::vector<avm2test::MethodDef> methods = {},
                                          std::vector<avm2test::TraitDef> traits = {}) {
    AbcAssembler a;
    a.method({.name = name,
              .code = "getlocal0\npushscope\ngetlocal0\nconstructsuper 0\n" + ctor + "\nreturnvoid"});
    for (auto& m : methods) {
        traits.push_back(methodTrait(m.name.substr(name.size() + 1), m.name));
        a.method(std::move(m));
    }
    a.method({.name = "cinit", .code = "returnvoid"});
    a.cls({.name = name,
           .super = "flash.display::MovieClip",
           .flags = 0,
           .iinit = name,
           .cinit = "cinit",
           .instanceTraits = traits});
    a.method({.name = "init",
              .code = "getlocal0\npushscope\ngetlocal0\ngetlex flash.display::MovieClip\nnewclass " + name +
                      "\ninitproperty " + name + "\nreturnvoid"});
    a.script("init", {avm2test::classTrait(name, name)});
    return a.bytes();
}

// Main, the document class of the movies movieWith writes.
inline std::vector<uint8_t> mainClass(const std::string& ctor, std::vector<avm2test::MethodDef> methods = {},
                                      std::vector<avm2test::TraitDef> traits = {}) {
    return documentClass("Main", ctor, std::move(methods), std::move(traits));
}

// `findpropstrict trace` ... `callpropvoid trace 1` around code leaving one value.
inline std::string traced(const std::string& value) {
    return "findpropstrict trace\n" + value + "\ncallpropvoid trace 1\n";
}

// The lines joined with "|".
inline std::string joined(const std::vector<std::string>& lines) {
    std::string all;
    for (const auto& l : lines)
        all += (all.empty() ? "" : "|") + l;
    return all;
}

struct Played {
    std::unique_ptr<MovieSession> session;
    std::vector<std::string> lines;
    std::string joined() const { return as3test::joined(lines); }
};

// Plays `bytes`, or the movie at `path` when one is given.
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
    EXPECT_TRUE(p->session) << error;
    return p;
}

inline QImage frameOf(MovieSession& s) {
    RenderOptions options;
    options.threads = 1;
    return s.renderAtStageSize(options);
}

inline QColor pixel(MovieSession& s, int x, int y) {
    return frameOf(s).pixelColor(x, y);
}

} // namespace spoolmar::as3test
