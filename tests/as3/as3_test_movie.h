// Movies for the ActionScript 3 tests: a DoABC block with a document class Main (a MovieClip), on a
// 100 x 100 white stage at 12 frames a second, played through MovieSession with what its scripts
// write collected.
#pragma once

#include <QColor>
#include <QImage>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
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

// A 100 x 100 stage on white, `frames` frames, the block, and Main as the document class; `content`
// defines and places what the first frame shows.
inline swf::Bytes movieWith(const std::vector<std::vector<uint8_t>>& blocks, int frames = 1,
                            const std::function<void(swf::MovieWriter&)>& content = {}) {
    swf::MovieWriter m(10, {0, 2000, 0, 2000}, 12);
    m.fileAttributes(0x08);
    m.setBackgroundColor({255, 255, 255, 255});
    for (const auto& abc : blocks)
        m.tag(82, doAbcBody(abc), true);
    std::vector<uint8_t> symbols = {1, 0, 0, 0, 'M', 'a', 'i', 'n', 0};
    m.tag(76, symbols);
    if (content)
        content(m);
    m.showFrame(frames);
    return m.bytes();
}

// Main extends MovieClip: its constructor runs `ctor` (after constructsuper); `methods` are its own.
inline std::vector<uint8_t> mainClass(const std::string& ctor, std::vector<avm2test::MethodDef> methods = {},
                                      std::vector<avm2test::TraitDef> traits = {}) {
    AbcAssembler a;
    a.method({.name = "Main",
              .code = "getlocal0\npushscope\ngetlocal0\nconstructsuper 0\n" + ctor + "\nreturnvoid"});
    for (auto& m : methods) {
        traits.push_back(methodTrait(m.name.substr(5), m.name));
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

struct Played {
    std::unique_ptr<MovieSession> session;
    std::vector<std::string> lines;
};

inline std::unique_ptr<Played> play(const swf::Bytes& bytes) {
    auto p = std::make_unique<Played>();
    MovieSession::Options options;
    Played* raw = p.get();
    options.scriptOutput = [raw](const std::string& line) { raw->lines.push_back(line); };
    std::string error;
    p->session = MovieSession::fromBytes(bytes, &error, options);
    EXPECT_TRUE(p->session) << error;
    return p;
}

inline QColor pixel(MovieSession& s, int x, int y) {
    RenderOptions options;
    options.threads = 1;
    QImage image = s.renderAtStageSize(options);
    return image.pixelColor(x, y);
}

inline std::string joined(const std::vector<std::string>& lines) {
    std::string all;
    for (const auto& l : lines)
        all += (all.empty() ? "" : "|") + l;
    return all;
}

} // namespace spoolmar::as3test
