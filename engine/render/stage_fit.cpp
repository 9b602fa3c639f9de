#include "stage_fit.h"

namespace spoolmar {

StageFit fitStage(const Rect& stage, int outWidth, int outHeight) {
    StageFit fit;
    double sw = stage.width(), sh = stage.height();
    if (sw <= 0 || sh <= 0 || outWidth <= 0 || outHeight <= 0) {
        fit.stageToPixels = Matrix{0, 0, 0, 0, 0, 0};
        return fit;
    }
    double scale = std::min(outWidth / sw, outHeight / sh);
    fit.width = sw * scale;
    fit.height = sh * scale;
    fit.left = (outWidth - fit.width) / 2;
    fit.top = (outHeight - fit.height) / 2;
    fit.stageToPixels =
        Matrix{scale, 0, 0, scale, fit.left - stage.xmin * scale, fit.top - stage.ymin * scale};
    return fit;
}

StageFit stageAtOwnSize(const Rect& stage) {
    StageFit fit;
    double scale = 1.0 / 20.0;
    fit.width = std::max(0, stage.width()) * scale;
    fit.height = std::max(0, stage.height()) * scale;
    fit.stageToPixels = Matrix{scale, 0, 0, scale, -stage.xmin * scale, -stage.ymin * scale};
    return fit;
}

} // namespace spoolmar
