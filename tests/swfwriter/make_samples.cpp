// make-samples: writes the movies the project ships in samples/ (the player opens samples/demo.swf when
// started without a movie). Usage: make-samples OUTPUT_DIR
#include <cmath>
#include <cstdio>
#include <string>

#include "tests/swfwriter/swf_writer.h"

namespace {

using spoolmar::FillStyle;
using spoolmar::FillType;
using spoolmar::Gradient;
using spoolmar::Matrix;

constexpr double kPi = 3.14159265358979323846;

// Gradient space reaches 16384 units from its centre, so a scale of r / 16384 puts the outer
// colour at radius r.
FillStyle radial(spoolmar::RGBA inner, spoolmar::RGBA outer, double scale) {
    FillStyle f;
    f.type = FillType::RadialGradient;
    f.matrix = Matrix::scale(scale, scale);
    f.gradient.records = {{0, inner}, {255, outer}};
    return f;
}

// The matrix only scales, so the gradient is centred on the shape's origin and runs along x. At
// scale 0.25 it spans -4096 to 4096.
FillStyle linear(spoolmar::RGBA a, spoolmar::RGBA b, double scale) {
    FillStyle f;
    f.type = FillType::LinearGradient;
    f.matrix = Matrix::scale(scale, scale);
    f.gradient.records = {{0, a}, {255, b}};
    return f;
}

// A circle of radius r around the origin, from eight quadratic curves.
void circle(swf::ShapeBuilder& s, int32_t r, uint32_t fill, uint32_t line = 0) {
    // With y pointing down, rising angles run clockwise and the inside lies to the right of the
    // path, which is the side fill 1 paints.
    s.setFill0(0).setFill1(fill).setLine(line);
    const double k = std::tan(kPi / 8);
    s.moveTo(r, 0);
    for (int i = 0; i < 8; ++i) {
        double a0 = i * kPi / 4, a1 = (i + 1) * kPi / 4, am = (a0 + a1) / 2;
        // The control point is where the tangents at both ends meet, r / cos(22.5°) from the
        // centre: 974 for r = 900.
        double cr = r * std::sqrt(1 + k * k);
        // Points are rounded from absolute angles, so errors do not add up and the last curve ends
        // exactly on the starting point.
        s.curveTo(int32_t(std::lround(cr * std::cos(am))), int32_t(std::lround(cr * std::sin(am))),
                  int32_t(std::lround(r * std::cos(a1))), int32_t(std::lround(r * std::sin(a1))));
    }
}

// Defines the characters first, since placements refer to them by id, then writes a four-second
// loop of 96 frames. The display list carries over between frames, so after the first one only
// what changes is written.
std::vector<uint8_t> demo() {
    const int frames = 96;
    swf::MovieWriter m(8, {0, 8000, 0, 6000}, 24); // 400 x 300 pixels
    m.setBackgroundColor({18, 24, 48});

    // 1: the floor, a linear gradient band.
    swf::ShapeBuilder floor;
    floor.rectangle(0, 0, 8000, 1200, floor.addFill(linear({40, 60, 120, 255}, {10, 14, 30, 255}, 0.25)));
    m.defineShape(1, floor, 3);

    // 2: a glowing ball, a radial gradient with a translucent rim.
    swf::ShapeBuilder ball;
    circle(ball, 900, ball.addFill(radial({255, 240, 160, 255}, {255, 120, 20, 0}, 900.0 / 16384)));
    m.defineShape(2, ball, 3);

    // 3: a square with a stroke; 4: a sprite spinning it once in 24 frames.
    swf::ShapeBuilder square;
    square.rectangle(-500, -500, 500, 500, square.addFill(swf::solid({90, 200, 255, 220})),
                     square.addLine(swf::line(60, {255, 255, 255, 255})));
    m.defineShape(3, square, 3);
    swf::Sprite spin;
    for (int f = 0; f < 24; ++f) {
        // Turns 15 degrees a frame and ends at 345, so the step back to the first frame is as
        // large as the others.
        double a = 2 * kPi * f / 24, c = std::cos(a), s = std::sin(a);
        Matrix rot{c, s, -s, c, 0, 0};
        if (f == 0)
            spin.place({.depth = 1, .character = 3, .matrix = rot});
        else
            spin.place({.depth = 1, .matrix = rot, .move = true});
        spin.showFrame();
    }
    m.defineSprite(4, spin);

    // 5: a morph from a wide bar to a tall one, colour changing.
    swf::MorphBuilder mb;
    mb.fills = {{swf::solid({255, 80, 120, 255}), swf::solid({120, 255, 120, 255})}};
    // Both outlines need the same number of edges with corners in the same order, because the
    // morph moves each edge to its counterpart. Only the start shape selects the fill.
    mb.start.setFill1(1)
        .moveTo(-800, -200)
        .lineTo(800, -200)
        .lineTo(800, 200)
        .lineTo(-800, 200)
        .lineTo(-800, -200);
    mb.end.moveTo(-200, -800).lineTo(200, -800).lineTo(200, 800).lineTo(-200, 800).lineTo(-200, -800);
    m.defineMorphShape(5, mb, 1);

    m.frameLabel("start");
    // Placed once and never moved; its 1200-unit height ends at the stage's lower edge, 6000.
    m.place({.depth = 1, .character = 1, .matrix = Matrix::translate(0, 4800)});
    for (int f = 0; f < frames; ++f) {
        // Stays below 1, so the last frame does not repeat the first.
        double t = double(f) / frames;
        // Gives four bounces a loop: the ball is at y = 4000 in frame 0, at its top, 1400, in
        // frame 12 and down again in frame 24.
        double bounce = std::abs(std::sin(2 * kPi * t * 2));
        Matrix ballAt = Matrix::translate(1200 + 5600 * t, 4000 - 2600 * bounce);
        // Eases from 0 to 1 and back, so the morph reaches its end shape at frame 48, the one
        // labelled "middle", and loops without a jump.
        double tween = 0.5 - 0.5 * std::cos(2 * kPi * t);
        if (f == frames / 2)
            m.frameLabel("middle");
        if (f == 0) {
            m.place({.depth = 2, .character = 2, .matrix = ballAt});
            m.place({.depth = 3, .character = 4, .matrix = Matrix::translate(6400, 1400), .name = "spinner"});
            m.place({.depth = 4, .character = 5, .matrix = Matrix::translate(1800, 1600), .ratio = 0});
        } else {
            // Depth 3 gets no update: the spinner runs on its own timeline and makes four turns in
            // the loop.
            m.place({.depth = 2, .matrix = ballAt, .move = true});
            m.place({.depth = 4, .ratio = uint16_t(std::lround(65535 * tween)), .move = true});
        }
        m.showFrame();
    }
    return m.bytes(spoolmar::Compression::Zlib);
}

} // namespace

// Returns 1 for wrong usage and 2 when the file cannot be written. The output directory must exist
// already, and an older demo.swf in it is overwritten.
int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: make-samples OUTPUT_DIR\n");
        return 1;
    }
    std::string path = std::string(argv[1]) + "/demo.swf";
    auto bytes = demo();
    FILE* f = std::fopen(path.c_str(), "wb");
    // A short write, as on a full disk, counts as a failure too.
    if (!f || std::fwrite(bytes.data(), 1, bytes.size(), f) != bytes.size()) {
        std::fprintf(stderr, "make-samples: cannot write %s\n", path.c_str());
        return 2;
    }
    std::fclose(f);
    std::printf("%s: %zu bytes\n", path.c_str(), bytes.size());
    return 0;
}
