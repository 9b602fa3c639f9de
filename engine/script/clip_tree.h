// The player's display lists as scripts see them: levels, parents, names, kinds, and the display
// properties in pixels and degrees (position, scale, rotation, size, alpha, colour, hit tests).
#pragma once

#include "engine/script/script_parts.h"

#include <functional>
#include <vector>

namespace spoolmar::script {

class PlayerClipTree : public ClipTree {
public:
    explicit PlayerClipTree(ScriptParts& parts) : parts_(parts) {}

    // How hitTest(x, y, true) learns whether a clip's shapes cover a stage point (twips); the renderer
    // knows shapes. Without it the bounds answer.
    void setShapeHitTest(std::function<bool(const Instance&, Point)> test) {
        shapeHitTest_ = std::move(test);
    }

    // Every instance of every level, levels in order, each in tree order.
    std::vector<Instance*> allInstances();
    static void collectInstances(Instance& from, std::vector<Instance*>& out);
    // The top of the tree of the movie `i` shows: the clip that loaded it, or its level's root.
    static Instance& movieRootOf(Instance& i);
    const Movie& movieOf(const Instance& i) const;
    static Matrix toStage(const Instance& i);

    // ClipTree
    ClipId levelClip(int level) override;
    ClipId parentOf(ClipId clip) override;
    ClipId childNamed(ClipId clip, std::string_view name, bool caseSensitive) override;
    std::vector<ClipId> children(ClipId clip) override;
    bool exists(ClipId clip) override;
    ClipKind kindOf(ClipId clip) override;
    std::string nameOf(ClipId clip) override;
    int levelOf(ClipId clip) override;
    ClipId rootOf(ClipId clip) override;
    double property(ClipId clip, ClipProperty which) override;
    void setProperty(ClipId clip, ClipProperty which, double value) override;
    Bounds bounds(ClipId clip, ClipId space) override;
    bool hitTestPoint(ClipId clip, double stageX, double stageY, bool shape) override;
    void localToGlobal(ClipId clip, double& x, double& y) override;
    void globalToLocal(ClipId clip, double& x, double& y) override;
    void setColorTransform(ClipId clip, const double mult[4], const double add[4]) override;
    void colorTransform(ClipId clip, double mult[4], double add[4]) override;
    std::optional<Matrix> matrixOf(ClipId clip) override;
    void setMatrix(ClipId clip, const Matrix& m) override;
    std::optional<DisplayEffects> effectsOf(ClipId clip) override;
    void setEffects(ClipId clip, const DisplayEffects& effects) override;
    void setMask(ClipId clip, ClipId mask) override;

private:
    Rect localBounds(const Instance& i, int depth = 0);

    ScriptParts& parts_;
    std::function<bool(const Instance&, Point)> shapeHitTest_;
};

} // namespace spoolmar::script
