// Draws a prepared frame into one horizontal band of the output image. Each thread owns one, with its
// own AGG rasterizers, scanlines and mask buffers.
#pragma once

#include <QImage>

#include <memory>

#include "engine/render/prepared_frame.h"

namespace spoolmar {

class BandRasterizer {
public:
    BandRasterizer();
    ~BandRasterizer();
    BandRasterizer(const BandRasterizer&) = delete;
    BandRasterizer& operator=(const BandRasterizer&) = delete;

    // Draws rows y0..y1-1 of `image` (Format_ARGB32_Premultiplied, frame.width x frame.height);
    // the rows must already hold the background.
    void render(const PreparedFrame& frame, QImage& image, int y0, int y1);

private:
    struct State;
    std::unique_ptr<State> m_state;
};

} // namespace spoolmar
