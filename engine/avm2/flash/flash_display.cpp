// flash.display: DisplayObject and its containers (Sprite, MovieClip, Shape, Stage) bound to the
// Player's instances, and Graphics drawing into the object's scripted shape.
#include <cmath>
#include <numbers>

#include "engine/avm2/builtins.h"
#include "engine/avm2/flash/as3_movie.h"
#include "engine/model/movie.h"

namespace spoolmar::avm2::flash {

namespace {

constexpr double kTwips = 20;

As3Movie& movieOf(Machine& m) {
    return As3Movie::of(m);
}

uint32_t indexOf(Machine& m, Value self) {
    As3Movie& mv = movieOf(m);
    HostRecord* r = mv.record(self);
    if (!r)
        m.throwError(m.builtins().typeError, "Not a display object.", 1034);
    return uint32_t(r - &mv.recordAt(0));
}

HostRecord& rec(Machine& m, Value self) {
    return movieOf(m).recordAt(indexOf(m, self));
}

// The properties a display object has now: its instance's, or its own while off the list.
PlacedProperties& props(Machine& m, Value self) {
    HostRecord& r = rec(m, self);
    if (Instance* i = movieOf(m).instanceOf(r))
        return *i;
    return r.offStage;
}

void moved(Machine& m, Value self) {
    if (Instance* i = movieOf(m).instanceOf(rec(m, self)))
        i->scriptMoved = true;
}

Value displayConstruct(Machine& m, Value self, std::span<const Value>) {
    As3Movie& mv = movieOf(m);
    if (!self.isObject())
        return self;
    uint32_t index = mv.record(self) ? indexOf(m, self) : mv.newRecord(self.o);
    if (InstanceId bound = mv.takeBinding(self))
        mv.bind(index, bound);
    HostRecord& r = mv.recordAt(index);
    // Made by a script: an object of a linked class shows its sprite once it is on the list.
    if (!r.instance && !r.symbol)
        r.symbol = mv.linkedSprite(self.o->class_);
    r.isMovieClip = self.o->class_ && self.o->class_->isSubclassOf(mv.classes().movieClip);
    r.isStage = self.o->class_ == mv.classes().stage;
    return self;
}

double scaleOf(double a, double b) {
    return std::sqrt(a * a + b * b);
}

// Rebuilds the matrix from scales and a rotation in degrees, as the properties set them.
void setTransform(Matrix& mx, double sx, double sy, double degrees) {
    const double r = degrees * std::numbers::pi / 180;
    const double skew = std::atan2(-mx.c, mx.d) - std::atan2(mx.b, mx.a);
    mx.a = sx * std::cos(r);
    mx.b = sx * std::sin(r);
    mx.c = -sy * std::sin(r + skew);
    mx.d = sy * std::cos(r + skew);
}

double rotationOf(const Matrix& mx) {
    return std::atan2(mx.b, mx.a) * 180 / std::numbers::pi;
}

double num(Machine& m, std::span<const Value> args, size_t i, double fallback = 0) {
    return i < args.size() && !args[i].isUndefined() ? m.toNumber(args[i]) : fallback;
}

Value getX(Machine& m, Value self, std::span<const Value>) {
    return Value::number(props(m, self).matrix.tx / kTwips);
}
Value setX(Machine& m, Value self, std::span<const Value> args) {
    double v = num(m, args, 0);
    if (std::isfinite(v))
        props(m, self).matrix.tx = std::round(v * kTwips);
    moved(m, self);
    return Value();
}
Value getY(Machine& m, Value self, std::span<const Value>) {
    return Value::number(props(m, self).matrix.ty / kTwips);
}
Value setY(Machine& m, Value self, std::span<const Value> args) {
    double v = num(m, args, 0);
    if (std::isfinite(v))
        props(m, self).matrix.ty = std::round(v * kTwips);
    moved(m, self);
    return Value();
}
Value getScaleX(Machine& m, Value self, std::span<const Value>) {
    const Matrix& mx = props(m, self).matrix;
    return Value::number(scaleOf(mx.a, mx.b));
}
Value getScaleY(Machine& m, Value self, std::span<const Value>) {
    const Matrix& mx = props(m, self).matrix;
    return Value::number(scaleOf(mx.c, mx.d));
}
Value getRotation(Machine& m, Value self, std::span<const Value>) {
    return Value::number(rotationOf(props(m, self).matrix));
}
template <int Which> Value setScaleOrRotation(Machine& m, Value self, std::span<const Value> args) {
    double v = num(m, args, 0);
    Matrix& mx = props(m, self).matrix;
    if (!std::isfinite(v))
        return Value();
    double sx = scaleOf(mx.a, mx.b), sy = scaleOf(mx.c, mx.d), r = rotationOf(mx);
    (Which == 0 ? sx : Which == 1 ? sy : r) = v;
    setTransform(mx, sx, sy, r);
    moved(m, self);
    return Value();
}
Value getAlpha(Machine& m, Value self, std::span<const Value>) {
    return Value::number(props(m, self).colorTransform.aMul / 256.0);
}
Value setAlpha(Machine& m, Value self, std::span<const Value> args) {
    double v = num(m, args, 0);
    if (std::isfinite(v))
        props(m, self).colorTransform.aMul = int32_t(std::lround(std::clamp(v, -128.0, 128.0) * 256));
    moved(m, self);
    return Value();
}
Value getVisible(Machine& m, Value self, std::span<const Value>) {
    return Value::boolean(props(m, self).visible);
}
Value setVisible(Machine& m, Value self, std::span<const Value> args) {
    props(m, self).visible = m.toNumber(arg(args, 0)) != 0;
    return Value();
}
Value getName(Machine& m, Value self, std::span<const Value>) {
    return m.str(props(m, self).name);
}
Value setName(Machine& m, Value self, std::span<const Value> args) {
    props(m, self).name = m.toUtf8(arg(args, 0));
    return Value();
}
Value getParent(Machine& m, Value self, std::span<const Value>) {
    return movieOf(m).parentOf(rec(m, self));
}
Value getStage(Machine& m, Value self, std::span<const Value>) {
    As3Movie& mv = movieOf(m);
    HostRecord& r = rec(m, self);
    if (r.isStage)
        return self;
    const Instance* i = mv.instanceOf(r);
    while (i && i->parent)
        i = i->parent;
    return i == &mv.player().root() ? mv.stageObject() : Value::null();
}
// A loaded movie's display objects have its content as their root.
Value getRoot(Machine& m, Value self, std::span<const Value>) {
    As3Movie& mv = movieOf(m);
    if (Instance* i = mv.instanceOf(rec(m, self)))
        if (Instance* content = mv.contentRootOf(*i))
            return mv.objectFor(*content);
    return getStage(m, self, {}).isObject() ? mv.objectFor(mv.player().root()) : Value::null();
}

// --- DisplayObjectContainer ---

Instance* listOwner(Machine& m, Value self) {
    As3Movie& mv = movieOf(m);
    HostRecord& r = rec(m, self);
    Instance* i = r.isStage ? &mv.player().root() : mv.instanceOf(r);
    return i && i->timeline ? i : nullptr;
}

uint32_t childIndex(Machine& m, Value child) {
    As3Movie& mv = movieOf(m);
    if (!mv.record(child) || !m.isType(child, mv.classes().displayObject))
        m.throwError(m.builtins().typeError, "Parameter child must be non-null.", 2007);
    return indexOf(m, child);
}

Value addChildAt(Machine& m, Value self, std::span<const Value> args) {
    Value child = arg(args, 0);
    uint32_t c = childIndex(m, child);
    if (c == indexOf(m, self))
        m.throwError(m.builtins().argumentError, "An object cannot be added as a child of itself.", 2024);
    const int at = args.size() > 1 ? m.toInt32(args[1]) : -1;
    movieOf(m).attach(rec(m, self), c, at);
    return child;
}
Value addChild(Machine& m, Value self, std::span<const Value> args) {
    Value a[1] = {arg(args, 0)};
    return addChildAt(m, self, a);
}
Value removeChild(Machine& m, Value self, std::span<const Value> args) {
    Value child = arg(args, 0);
    uint32_t c = childIndex(m, child);
    As3Movie& mv = movieOf(m);
    if (!strictEquals(mv.parentOf(mv.recordAt(c)), self) && !rec(m, self).isStage)
        m.throwError(m.builtins().argumentError, "The supplied DisplayObject must be a child of the caller.",
                     2025);
    mv.detach(c);
    return child;
}
Value getChildAt(Machine& m, Value self, std::span<const Value> args) {
    const int index = m.toInt32(arg(args, 0));
    As3Movie& mv = movieOf(m);
    if (Instance* owner = listOwner(m, self)) {
        auto& list = owner->timeline->displayList;
        if (index >= 0 && size_t(index) < list.size())
            return mv.objectFor(*list[size_t(index)]);
    } else {
        auto& list = rec(m, self).offChildren;
        if (index >= 0 && size_t(index) < list.size())
            return Value::object(mv.objectOf(mv.recordAt(list[size_t(index)])));
    }
    m.throwError(m.builtins().rangeError, "The supplied index is out of bounds.", 2006);
}
Value getChildByName(Machine& m, Value self, std::span<const Value> args) {
    const std::string name = m.toUtf8(arg(args, 0));
    if (Instance* owner = listOwner(m, self))
        for (const auto& child : owner->timeline->displayList)
            if (child->name == name)
                return movieOf(m).objectFor(*child);
    return Value::null();
}
Value numChildren(Machine& m, Value self, std::span<const Value>) {
    if (Instance* owner = listOwner(m, self))
        return Value::integer(int32_t(owner->timeline->displayList.size()));
    return Value::integer(int32_t(rec(m, self).offChildren.size()));
}
Value contains(Machine& m, Value self, std::span<const Value> args) {
    As3Movie& mv = movieOf(m);
    Value at = arg(args, 0);
    for (int guard = 0; at.isObject() && guard < 1000; ++guard) {
        if (strictEquals(at, self))
            return Value::boolean(true);
        HostRecord* r = mv.record(at);
        if (!r)
            break;
        at = mv.parentOf(*r);
    }
    return Value::boolean(false);
}

// --- Sprite, MovieClip ---

Value getGraphics(Machine& m, Value self, std::span<const Value>) {
    As3Movie& mv = movieOf(m);
    uint32_t owner = indexOf(m, self);
    if (uint32_t g = mv.recordAt(owner).graphicsObject)
        return Value::object(mv.objectOf(mv.recordAt(g - 1)));
    Value g = m.construct(Value::object(mv.classes().graphics), {});
    HostRecord* gr = mv.record(g);
    if (!gr)
        return Value::null();
    gr->isGraphics = true;
    gr->drawingOf = owner + 1;
    mv.recordAt(owner).graphicsObject = uint32_t(gr - &mv.recordAt(0)) + 1;
    return g;
}

Instance* clipOf(Machine& m, Value self) {
    Instance* i = movieOf(m).instanceOf(rec(m, self));
    return i && i->timeline ? i : nullptr;
}

// A frame as scripts name it: a number from 1, or a label.
int frameArg(Machine& m, Instance& clip, Value v) {
    if (v.isString()) {
        const Timeline* tl = clip.timeline->timeline;
        return tl ? tl->frameOfLabel(m.toUtf8(v)) : -1;
    }
    return m.toInt32(v) - 1;
}

template <bool Play> Value gotoFrame(Machine& m, Value self, std::span<const Value> args) {
    if (Instance* c = clipOf(m, self)) {
        int f = frameArg(m, *c, arg(args, 0));
        if (f < 0) {
            if (arg(args, 0).isString())
                m.throwError(m.builtins().argumentError,
                             "Frame label " + m.toUtf8(arg(args, 0)) + " not found in scene.", 2109);
            return Value();
        }
        Player& p = movieOf(m).player();
        p.gotoFrame(*c, f);
        p.setPlaying(*c, Play);
    }
    return Value();
}
template <bool Play> Value setPlay(Machine& m, Value self, std::span<const Value>) {
    if (Instance* c = clipOf(m, self))
        movieOf(m).player().setPlaying(*c, Play);
    return Value();
}
template <int Step> Value stepFrame(Machine& m, Value self, std::span<const Value>) {
    if (Instance* c = clipOf(m, self)) {
        Player& p = movieOf(m).player();
        p.gotoFrame(*c, std::max(0, c->timeline->currentFrame + Step));
        p.setPlaying(*c, false);
    }
    return Value();
}
Value currentFrame(Machine& m, Value self, std::span<const Value>) {
    Instance* c = clipOf(m, self);
    return Value::integer(c ? c->timeline->currentFrame + 1 : 1);
}
Value totalFrames(Machine& m, Value self, std::span<const Value>) {
    Instance* c = clipOf(m, self);
    return Value::integer(c ? std::max(1, c->timeline->frameCount()) : 1);
}
Value isPlaying(Machine& m, Value self, std::span<const Value>) {
    Instance* c = clipOf(m, self);
    return Value::boolean(c && c->timeline->playing);
}
// addFrameScript(frame, fn, frame, fn...): frames from 0; null removes a frame's script.
Value addFrameScript(Machine& m, Value self, std::span<const Value> args) {
    HostRecord& r = rec(m, self);
    for (size_t k = 0; k + 1 < args.size(); k += 2) {
        const int frame = m.toInt32(args[k]);
        if (frame < 0 || frame > 16000)
            continue;
        if (auto it = r.frameScripts.find(frame); it != r.frameScripts.end()) {
            m.release(it->second);
            r.frameScripts.erase(it);
        }
        if (args[k + 1].isObject())
            rec(m, self).frameScripts[frame] = movieOf(m).machine().keep(args[k + 1]);
    }
    // The frame it stands on now runs its script when the frame scripts next run.
    rec(m, self).lastScriptFrame = -1;
    return Value();
}

// The stage's own properties are in flash_stage.cpp.

// --- Graphics ---

GraphicsDrawing& drawing(Machine& m, Value self) {
    HostRecord& g = rec(m, self);
    if (!g.drawingOf)
        return g.drawing;
    return movieOf(m).recordAt(g.drawingOf - 1).drawing;
}
uint32_t rgbArg(Machine& m, std::span<const Value> args, size_t i) {
    return i < args.size() ? m.toUInt32(args[i]) & 0xffffff : 0;
}

Value gClear(Machine& m, Value self, std::span<const Value>) {
    drawing(m, self).clear();
    return Value();
}
Value gBeginFill(Machine& m, Value self, std::span<const Value> args) {
    drawing(m, self).beginFill(rgbArg(m, args, 0), num(m, args, 1, 1));
    return Value();
}
Value gEndFill(Machine& m, Value self, std::span<const Value>) {
    drawing(m, self).endFill();
    return Value();
}
Value gMoveTo(Machine& m, Value self, std::span<const Value> args) {
    drawing(m, self).moveTo(num(m, args, 0), num(m, args, 1));
    return Value();
}
Value gLineTo(Machine& m, Value self, std::span<const Value> args) {
    drawing(m, self).lineTo(num(m, args, 0), num(m, args, 1));
    return Value();
}
Value gCurveTo(Machine& m, Value self, std::span<const Value> args) {
    drawing(m, self).curveTo(num(m, args, 0), num(m, args, 1), num(m, args, 2), num(m, args, 3));
    return Value();
}
Value gDrawRect(Machine& m, Value self, std::span<const Value> args) {
    drawing(m, self).drawRect(num(m, args, 0), num(m, args, 1), num(m, args, 2), num(m, args, 3));
    return Value();
}
Value gDrawRoundRect(Machine& m, Value self, std::span<const Value> args) {
    drawing(m, self).drawRoundRect(num(m, args, 0), num(m, args, 1), num(m, args, 2), num(m, args, 3),
                                   num(m, args, 4), num(m, args, 5, NAN));
    return Value();
}
Value gDrawEllipse(Machine& m, Value self, std::span<const Value> args) {
    drawing(m, self).drawEllipse(num(m, args, 0), num(m, args, 1), num(m, args, 2), num(m, args, 3));
    return Value();
}
Value gDrawCircle(Machine& m, Value self, std::span<const Value> args) {
    const double x = num(m, args, 0), y = num(m, args, 1), r = num(m, args, 2);
    drawing(m, self).drawEllipse(x - r, y - r, 2 * r, 2 * r);
    return Value();
}
Value graphicsConstruct(Machine& m, Value self, std::span<const Value>) {
    if (self.isObject() && !movieOf(m).record(self))
        movieOf(m).newRecord(self.o);
    return self;
}

void accessor(Machine& m, Traits* t, const char* name, NativeFn get, NativeFn set) {
    m.defineGetter(t, name, get);
    if (set)
        m.defineSetter(t, name, set);
}

} // namespace

void defineDisplayClasses(Machine& m, FlashClasses& c) {
    c.displayObject =
        m.defineClass("flash.display::DisplayObject", c.eventDispatcher, displayConstruct, nullptr);
    Traits* t = c.displayObject->instanceTraits_;
    accessor(m, t, "x", getX, setX);
    accessor(m, t, "y", getY, setY);
    accessor(m, t, "scaleX", getScaleX, setScaleOrRotation<0>);
    accessor(m, t, "scaleY", getScaleY, setScaleOrRotation<1>);
    accessor(m, t, "rotation", getRotation, setScaleOrRotation<2>);
    accessor(m, t, "alpha", getAlpha, setAlpha);
    accessor(m, t, "visible", getVisible, setVisible);
    accessor(m, t, "name", getName, setName);
    accessor(m, t, "parent", getParent, nullptr);
    accessor(m, t, "stage", getStage, nullptr);
    accessor(m, t, "root", getRoot, nullptr);

    c.interactiveObject =
        m.defineClass("flash.display::InteractiveObject", c.displayObject, displayConstruct, nullptr);
    c.container = m.defineClass("flash.display::DisplayObjectContainer", c.interactiveObject,
                                displayConstruct, nullptr);
    Traits* p = c.container->instanceTraits_;
    traitMethod(m, p, "addChild", addChild, 1);
    traitMethod(m, p, "addChildAt", addChildAt, 2);
    traitMethod(m, p, "removeChild", removeChild, 1);
    traitMethod(m, p, "getChildAt", getChildAt, 1);
    traitMethod(m, p, "getChildByName", getChildByName, 1);
    traitMethod(m, p, "contains", contains, 1);
    accessor(m, c.container->instanceTraits_, "numChildren", numChildren, nullptr);

    c.sprite = m.defineClass("flash.display::Sprite", c.container, displayConstruct, nullptr);
    accessor(m, c.sprite->instanceTraits_, "graphics", getGraphics, nullptr);

    c.movieClip = m.defineClass("flash.display::MovieClip", c.sprite, displayConstruct, nullptr);
    p = c.movieClip->instanceTraits_;
    traitMethod(m, p, "play", setPlay<true>, 0);
    traitMethod(m, p, "stop", setPlay<false>, 0);
    traitMethod(m, p, "gotoAndStop", gotoFrame<false>, 1);
    traitMethod(m, p, "gotoAndPlay", gotoFrame<true>, 1);
    traitMethod(m, p, "nextFrame", stepFrame<1>, 0);
    traitMethod(m, p, "prevFrame", stepFrame<-1>, 0);
    traitMethod(m, p, "addFrameScript", addFrameScript, 2);
    t = c.movieClip->instanceTraits_;
    accessor(m, t, "currentFrame", currentFrame, nullptr);
    accessor(m, t, "totalFrames", totalFrames, nullptr);
    accessor(m, t, "framesLoaded", totalFrames, nullptr);
    accessor(m, t, "isPlaying", isPlaying, nullptr);

    c.shape = m.defineClass("flash.display::Shape", c.displayObject, displayConstruct, nullptr);
    accessor(m, c.shape->instanceTraits_, "graphics", getGraphics, nullptr);

    c.stage = m.defineClass("flash.display::Stage", c.container, displayConstruct, nullptr);

    c.simpleButton =
        m.defineClass("flash.display::SimpleButton", c.interactiveObject, displayConstruct, nullptr);
    c.textField = m.defineClass("flash.text::TextField", c.interactiveObject, displayConstruct, nullptr);

    c.graphics = m.defineClass("flash.display::Graphics", m.builtins().object, graphicsConstruct, nullptr);
    p = c.graphics->instanceTraits_;
    traitMethod(m, p, "clear", gClear, 0);
    traitMethod(m, p, "beginFill", gBeginFill, 1);
    traitMethod(m, p, "endFill", gEndFill, 0);
    traitMethod(m, p, "moveTo", gMoveTo, 2);
    traitMethod(m, p, "lineTo", gLineTo, 2);
    traitMethod(m, p, "curveTo", gCurveTo, 4);
    traitMethod(m, p, "drawRect", gDrawRect, 4);
    traitMethod(m, p, "drawRoundRect", gDrawRoundRect, 5);
    traitMethod(m, p, "drawEllipse", gDrawEllipse, 4);
    traitMethod(m, p, "drawCircle", gDrawCircle, 3);
}

} // namespace spoolmar::avm2::flash
