// The movie's built-ins: MovieClip, Button, TextField, Key, Mouse, Color, Stage, and small
// stand-ins for the classes a player without network or storage keeps quiet (SharedObject...).
#include "builtins.h"
#include "builtins_selection.h"
#include "builtins_text.h"
#include "script_limits.h"
#include "script_strings.h"

#include <algorithm>
#include <cmath>

namespace spoolmar::script {

namespace {

ClipId selfClip(ScriptMachine& m, const Value& self) {
    return m.clipOf(self);
}
double num(ScriptMachine& m, std::span<const Value> args, std::size_t i) {
    return m.toNumber(arg(args, i));
}
std::string str(ScriptMachine& m, std::span<const Value> args, std::size_t i) {
    return m.toString(arg(args, i));
}
int depthArg(ScriptMachine& m, std::span<const Value> args, std::size_t i) {
    double d = num(m, args, i);
    return std::isnan(d) ? 0 : static_cast<int>(std::clamp(d, -2e9, 2e9));
}
void copyInit(ScriptMachine& m, ClipId c, const Value& init) {
    Object* o = init.asObject();
    if (c == kNoClip || !o)
        return;
    Value target(m.clipObject(c));
    for (auto& name : m.enumerate(o))
        m.setMember(target, name, m.getMember(init, name));
}
// ------------------------------------------------------------------ MovieClip

SPOOLMAR_NATIVE(clipPlay) {
    if (ClipId c = selfClip(m, self))
        m.roles().timelines.setPlaying(c, true);
    return Value();
}
SPOOLMAR_NATIVE(clipStop) {
    if (ClipId c = selfClip(m, self))
        m.roles().timelines.setPlaying(c, false);
    return Value();
}
SPOOLMAR_NATIVE(clipGotoAndPlay) {
    if (ClipId c = selfClip(m, self))
        m.gotoFrameValue(c, arg(args, args.size() > 1 ? 1 : 0), true);
    return Value();
}
SPOOLMAR_NATIVE(clipGotoAndStop) {
    if (ClipId c = selfClip(m, self))
        m.gotoFrameValue(c, arg(args, args.size() > 1 ? 1 : 0), false);
    return Value();
}
SPOOLMAR_NATIVE(clipNextFrame) {
    if (ClipId c = selfClip(m, self))
        m.roles().timelines.gotoFrame(c, m.roles().timelines.currentFrame(c) + 1, false);
    return Value();
}
SPOOLMAR_NATIVE(clipPrevFrame) {
    if (ClipId c = selfClip(m, self))
        m.roles().timelines.gotoFrame(c, std::max(0, m.roles().timelines.currentFrame(c) - 1), false);
    return Value();
}
SPOOLMAR_NATIVE(clipAttachMovie) {
    ClipId c = selfClip(m, self);
    if (!c)
        return Value();
    std::string id = str(m, args, 0);
    ClipId n = m.roles().instances.attachClip(c, id, str(m, args, 1), depthArg(m, args, 2));
    if (!n)
        return Value();
    copyInit(m, n, arg(args, 3)); // the frame loop gave it its registered class when it placed it
    return Value(m.clipObject(n));
}
SPOOLMAR_NATIVE(clipDuplicateMovieClip) {
    ClipId c = selfClip(m, self);
    if (!c)
        return Value();
    ClipId n = m.roles().instances.duplicateClip(c, str(m, args, 0), depthArg(m, args, 1));
    if (!n)
        return Value();
    copyInit(m, n, arg(args, 2));
    return Value(m.clipObject(n));
}
SPOOLMAR_NATIVE(clipRemoveMovieClip) {
    if (ClipId c = selfClip(m, self))
        m.roles().instances.removeClip(c);
    return Value();
}
SPOOLMAR_NATIVE(clipCreateEmptyMovieClip) {
    ClipId c = selfClip(m, self);
    if (!c)
        return Value();
    ClipId n = m.roles().instances.createEmptyClip(c, str(m, args, 0), depthArg(m, args, 1));
    return n ? Value(m.clipObject(n)) : Value();
}
SPOOLMAR_NATIVE(clipCreateTextField) {
    ClipId c = selfClip(m, self);
    if (!c)
        return Value();
    Bounds box{num(m, args, 2), num(m, args, 3), num(m, args, 2) + num(m, args, 4),
               num(m, args, 3) + num(m, args, 5)};
    ClipId n = m.roles().text.createTextField(c, str(m, args, 0), depthArg(m, args, 1), box);
    return n ? Value(m.clipObject(n)) : Value();
}
SPOOLMAR_NATIVE(clipSwapDepths) {
    ClipId c = selfClip(m, self);
    if (!c)
        return Value();
    Value t = arg(args, 0);
    if (t.isNumber()) {
        m.roles().instances.swapDepths(c, depthArg(m, args, 0));
    } else if (ClipId other = m.clipOf(t)) {
        m.roles().instances.swapDepths(c, m.roles().instances.depthOf(other));
    }
    return Value();
}
SPOOLMAR_NATIVE(clipGetDepth) {
    ClipId c = selfClip(m, self);
    return c ? Value(static_cast<double>(m.roles().instances.depthOf(c))) : Value();
}
SPOOLMAR_NATIVE(clipGetNextHighestDepth) {
    ClipId c = selfClip(m, self);
    return c ? Value(static_cast<double>(m.roles().instances.nextHighestDepth(c))) : Value();
}
SPOOLMAR_NATIVE(clipHitTest) {
    ClipId c = selfClip(m, self);
    if (!c)
        return Value(false);
    if (args.size() >= 2)
        return Value(
            m.roles().tree.hitTestPoint(c, num(m, args, 0), num(m, args, 1), m.toBoolean(arg(args, 2))));
    ClipId other = m.clipOf(arg(args, 0));
    if (!other)
        return Value(false);
    Bounds a = m.roles().tree.bounds(c, kNoClip), b = m.roles().tree.bounds(other, kNoClip);
    return Value(a.xmin <= b.xmax && b.xmin <= a.xmax && a.ymin <= b.ymax && b.ymin <= a.ymax);
}
// mc.setMask(mask): mc is seen, and hit, only through the mask's shapes; null takes the mask away.
SPOOLMAR_NATIVE(clipSetMask) {
    if (ClipId c = selfClip(m, self))
        m.roles().tree.setMask(c, arg(args, 0).isNullish() ? kNoClip : m.clipOf(arg(args, 0)));
    return Value();
}
SPOOLMAR_NATIVE(clipGetBounds) {
    ClipId c = selfClip(m, self);
    if (!c)
        return Value();
    ClipId space = args.empty() ? c : m.clipOf(arg(args, 0));
    Bounds b = m.roles().tree.bounds(c, space);
    Object* o = m.newObject();
    m.setMember(Value(o), "xMin", Value(b.xmin));
    m.setMember(Value(o), "xMax", Value(b.xmax));
    m.setMember(Value(o), "yMin", Value(b.ymin));
    m.setMember(Value(o), "yMax", Value(b.ymax));
    return Value(o);
}
template <bool ToGlobal>
Value convertPoint(ScriptMachine& m, const Value& self, std::span<const Value> args) {
    ClipId c = selfClip(m, self);
    Value pt = arg(args, 0);
    if (!c || !pt.isObject())
        return Value();
    double x = m.toNumber(m.getMember(pt, "x")), y = m.toNumber(m.getMember(pt, "y"));
    if (ToGlobal)
        m.roles().tree.localToGlobal(c, x, y);
    else
        m.roles().tree.globalToLocal(c, x, y);
    m.setMember(pt, "x", Value(x));
    m.setMember(pt, "y", Value(y));
    return Value();
}
SPOOLMAR_NATIVE(clipLocalToGlobal) {
    return convertPoint<true>(m, self, args);
}
SPOOLMAR_NATIVE(clipGlobalToLocal) {
    return convertPoint<false>(m, self, args);
}
SPOOLMAR_NATIVE(clipStartDrag) {
    ClipId c = selfClip(m, self);
    if (!c)
        return Value();
    bool constrain = args.size() >= 5;
    Bounds box;
    if (constrain)
        box = {num(m, args, 1), num(m, args, 2), num(m, args, 3), num(m, args, 4)};
    m.roles().input.startDrag(c, m.toBoolean(arg(args, 0)), constrain, box);
    return Value();
}
SPOOLMAR_NATIVE(clipStopDrag) {
    m.roles().input.stopDrag();
    return Value();
}
SPOOLMAR_NATIVE(clipGetBytesTotal) {
    return Value(static_cast<double>(m.roles().loads.clipBytesTotal(selfClip(m, self))));
}
SPOOLMAR_NATIVE(clipLoadMovie) {
    ClipId c = selfClip(m, self);
    m.roles().loads.loadMovie(str(m, args, 0), c, -1);
    return Value();
}
SPOOLMAR_NATIVE(clipUnloadMovie) {
    if (ClipId c = selfClip(m, self))
        m.roles().loads.loadMovie("", c, -1);
    return Value();
}
SPOOLMAR_NATIVE(clipLoadVariables) {
    if (ClipId c = selfClip(m, self))
        m.loadText(Value(m.clipObject(c)), "loadVariables", str(m, args, 0));
    return Value();
}
SPOOLMAR_NATIVE(clipGetURL) {
    m.roles().world.getUrl(str(m, args, 0), str(m, args, 1), 0);
    return Value();
}
std::uint32_t rgbArg(ScriptMachine& m, std::span<const Value> args, std::size_t i) {
    return toUint32(num(m, args, i)) & 0xFFFFFF;
}
double alphaArg(ScriptMachine& m, std::span<const Value> args, std::size_t i) {
    if (i >= args.size() || args[i].isUndefined())
        return 100;
    double a = num(m, args, i);
    return std::isnan(a) ? 100 : std::clamp(a, 0.0, 100.0);
}
SPOOLMAR_NATIVE(clipClear) {
    if (ClipId c = selfClip(m, self))
        m.roles().drawing.drawClear(c);
    return Value();
}
SPOOLMAR_NATIVE(clipLineStyle) {
    if (ClipId c = selfClip(m, self)) {
        double w = args.empty() || args[0].isUndefined() ? -1 : num(m, args, 0);
        m.roles().drawing.drawLineStyle(c, std::isnan(w) ? -1 : w, rgbArg(m, args, 1), alphaArg(m, args, 2));
    }
    return Value();
}
SPOOLMAR_NATIVE(clipBeginFill) {
    if (ClipId c = selfClip(m, self)) {
        if (args.empty() || args[0].isUndefined())
            m.roles().drawing.drawEndFill(c);
        else
            m.roles().drawing.drawBeginFill(c, rgbArg(m, args, 0), alphaArg(m, args, 1));
    }
    return Value();
}
// A finite number from a member, or `otherwise`.
double memberNumber(ScriptMachine& m, const Value& o, const char* name, double otherwise) {
    Value v = m.getMember(o, name);
    double n = v.isUndefined() ? otherwise : m.toNumber(v);
    return std::isfinite(n) ? std::clamp(n, -1e9, 1e9) : otherwise;
}

// The three ways a movie gives a gradient's place: {matrixType: "box", x, y, w, h, r}; a 2 x 3 matrix
// {a, b, c, d, tx, ty} over the gradient square; or the 3 x 3 {a, b, d, e, g, h} of version 6 over a
// unit square centred on the origin. All become a matrix from the square (-819.2..819.2) to pixels.
void gradientMatrix(ScriptMachine& m, const Value& desc, double out[6]) {
    constexpr double kSquare = 1638.4;
    if (!desc.isObject())
        return;
    if (m.toString(m.getMember(desc, "matrixType")) == "box") {
        double x = memberNumber(m, desc, "x", 0), y = memberNumber(m, desc, "y", 0);
        double w = memberNumber(m, desc, "w", 0), h = memberNumber(m, desc, "h", 0);
        double r = memberNumber(m, desc, "r", 0);
        double cosR = std::cos(r), sinR = std::sin(r);
        double box[6] = {cosR * w / kSquare, sinR * w / kSquare, -sinR * h / kSquare,
                         cosR * h / kSquare, x + w / 2,          y + h / 2};
        std::copy(box, box + 6, out);
    } else if (!m.getMember(desc, "tx").isUndefined() || !m.getMember(desc, "ty").isUndefined()) {
        const char* names[6] = {"a", "b", "c", "d", "tx", "ty"};
        for (int i = 0; i < 6; ++i)
            out[i] = memberNumber(m, desc, names[i], i == 0 || i == 3 ? 1 : 0);
    } else {
        out[0] = memberNumber(m, desc, "a", kSquare) / kSquare;
        out[1] = memberNumber(m, desc, "b", 0) / kSquare;
        out[2] = memberNumber(m, desc, "d", 0) / kSquare;
        out[3] = memberNumber(m, desc, "e", kSquare) / kSquare;
        out[4] = memberNumber(m, desc, "g", 0);
        out[5] = memberNumber(m, desc, "h", 0);
    }
}

std::vector<Value> arrayArg(std::span<const Value> args, std::size_t i) {
    Object* o = arg(args, i).asObject();
    return o && o->kind() == ObjectKind::Array ? o->elements : std::vector<Value>{};
}

// beginGradientFill(type, colors, alphas, ratios, matrix[, spread, interpolation, focalPointRatio])
SPOOLMAR_NATIVE(clipBeginGradientFill) {
    ClipId c = selfClip(m, self);
    if (!c)
        return Value();
    std::string type = str(m, args, 0);
    std::vector<Value> colors = arrayArg(args, 1), alphas = arrayArg(args, 2), ratios = arrayArg(args, 3);
    std::size_t n = std::min({colors.size(), alphas.size(), ratios.size(), GradientFillStyle::kMaxStops});
    if ((type != "linear" && type != "radial") || n == 0 || !arg(args, 4).isObject()) {
        m.roles().drawing.drawEndFill(c); // a fill the reference player refuses draws nothing
        return Value();
    }
    GradientFillStyle style;
    style.radial = type == "radial";
    int last = 0;
    for (std::size_t i = 0; i < n; ++i) {
        double ratio = m.toNumber(ratios[i]), alpha = m.toNumber(alphas[i]);
        GradientFillStyle::Stop s;
        s.rgb = toUint32(m.toNumber(colors[i])) & 0xFFFFFF;
        s.alpha = std::isnan(alpha) ? 100 : std::clamp(alpha, 0.0, 100.0);
        s.ratio = std::max(last, std::isnan(ratio) ? 0 : static_cast<int>(std::clamp(ratio, 0.0, 255.0)));
        last = s.ratio;
        style.stops.push_back(s);
    }
    gradientMatrix(m, arg(args, 4), style.matrix);
    std::string spread = str(m, args, 5);
    style.spread = spread == "reflect" ? 1 : spread == "repeat" ? 2 : 0;
    style.linearRgb = str(m, args, 6) == "linearRGB";
    double focal = num(m, args, 7);
    style.focalPoint = std::isfinite(focal) ? std::clamp(focal, -1.0, 1.0) : 0;
    m.roles().drawing.drawBeginGradientFill(c, style);
    return Value();
}
SPOOLMAR_NATIVE(clipEndFill) {
    if (ClipId c = selfClip(m, self))
        m.roles().drawing.drawEndFill(c);
    return Value();
}
bool twoFinite(double a, double b) {
    return std::isfinite(a) && std::isfinite(b);
}
SPOOLMAR_NATIVE(clipMoveTo) {
    ClipId c = selfClip(m, self);
    double x = num(m, args, 0), y = num(m, args, 1);
    if (c && twoFinite(x, y))
        m.roles().drawing.drawMoveTo(c, x, y);
    return Value();
}
SPOOLMAR_NATIVE(clipLineTo) {
    ClipId c = selfClip(m, self);
    double x = num(m, args, 0), y = num(m, args, 1);
    if (c && twoFinite(x, y))
        m.roles().drawing.drawLineTo(c, x, y);
    return Value();
}
SPOOLMAR_NATIVE(clipCurveTo) {
    ClipId c = selfClip(m, self);
    double cx = num(m, args, 0), cy = num(m, args, 1), x = num(m, args, 2), y = num(m, args, 3);
    if (c && twoFinite(cx, cy) && twoFinite(x, y))
        m.roles().drawing.drawCurveTo(c, cx, cy, x, y);
    return Value();
}
SPOOLMAR_NATIVE(clipToString) {
    return Value(m.toString(self));
}
SPOOLMAR_NATIVE(nothing) {
    return Value();
}
SPOOLMAR_NATIVE(returnsFalse) {
    return Value(false);
}
SPOOLMAR_NATIVE(returnsTrue) {
    return Value(true);
}

// ------------------------------------------------------------------ Key, Mouse

SPOOLMAR_NATIVE(keyIsDown) {
    return Value(m.roles().input.isKeyDown(toInt32(num(m, args, 0))));
}
SPOOLMAR_NATIVE(keyGetCode) {
    return Value(static_cast<double>(m.roles().input.lastKeyCode()));
}
SPOOLMAR_NATIVE(keyGetAscii) {
    return Value(static_cast<double>(m.roles().input.lastKeyAscii()));
}
// Both answer 1 when the pointer was shown before the call, 0 when it was hidden.
SPOOLMAR_NATIVE(mouseShow) {
    bool was = m.mouseShown;
    m.mouseShown = true;
    m.roles().input.showMouse(true);
    return Value(was ? 1 : 0);
}
SPOOLMAR_NATIVE(mouseHide) {
    bool was = m.mouseShown;
    m.mouseShown = false;
    m.roles().input.showMouse(false);
    return Value(was ? 1 : 0);
}

// ------------------------------------------------------------------ Color

ClipId colorTarget(ScriptMachine& m, const Value& self) {
    Object* o = self.asObject();
    if (!o)
        return kNoClip;
    Property* p = o->findOwn(m.key("__target"));
    return p ? m.clipOf(p->value) : kNoClip;
}
SPOOLMAR_NATIVE(colorCtor) {
    Object* o = self.asObject();
    if (!o)
        return Value();
    Value t = arg(args, 0);
    ClipId c = t.isString() ? m.resolveTarget(m.currentTarget(), t.asString()) : m.clipOf(t);
    m.defineValue(o, "__target", c ? Value(m.clipObject(c)) : Value());
    return self;
}
SPOOLMAR_NATIVE(colorSetRGB) {
    ClipId c = colorTarget(m, self);
    if (!c)
        return Value();
    std::uint32_t rgb = toUint32(num(m, args, 0));
    double mult[4] = {0, 0, 0, 1}, add[4] = {0, 0, 0, 0};
    double oldMult[4], oldAdd[4];
    m.roles().tree.colorTransform(c, oldMult, oldAdd);
    mult[3] = oldMult[3];
    add[3] = oldAdd[3];
    add[0] = (rgb >> 16) & 0xFF;
    add[1] = (rgb >> 8) & 0xFF;
    add[2] = rgb & 0xFF;
    m.roles().tree.setColorTransform(c, mult, add);
    return Value();
}
SPOOLMAR_NATIVE(colorGetRGB) {
    ClipId c = colorTarget(m, self);
    if (!c)
        return Value();
    double mult[4], add[4];
    m.roles().tree.colorTransform(c, mult, add);
    auto ch = [](double v) { return static_cast<std::uint32_t>(std::clamp(v, 0.0, 255.0)); };
    return Value(static_cast<double>((ch(add[0]) << 16) | (ch(add[1]) << 8) | ch(add[2])));
}
SPOOLMAR_NATIVE(colorSetTransform) {
    ClipId c = colorTarget(m, self);
    Value t = arg(args, 0);
    if (!c || !t.isObject())
        return Value();
    double mult[4], add[4];
    m.roles().tree.colorTransform(c, mult, add);
    const char* mk[4] = {"ra", "ga", "ba", "aa"};
    const char* ak[4] = {"rb", "gb", "bb", "ab"};
    for (int i = 0; i < 4; ++i) {
        Object* o = t.asObject();
        if (m.hasMember(o, mk[i])) {
            double v = m.toNumber(m.getMember(t, mk[i]));
            if (std::isfinite(v))
                mult[i] = v / 100;
        }
        if (m.hasMember(o, ak[i])) {
            double v = m.toNumber(m.getMember(t, ak[i]));
            if (std::isfinite(v))
                add[i] = v;
        }
    }
    m.roles().tree.setColorTransform(c, mult, add);
    return Value();
}
SPOOLMAR_NATIVE(colorGetTransform) {
    ClipId c = colorTarget(m, self);
    if (!c)
        return Value();
    double mult[4], add[4];
    m.roles().tree.colorTransform(c, mult, add);
    Object* o = m.newObject();
    const char* mk[4] = {"ra", "ga", "ba", "aa"};
    const char* ak[4] = {"rb", "gb", "bb", "ab"};
    for (int i = 0; i < 4; ++i) {
        m.setMember(Value(o), mk[i], Value(mult[i] * 100));
        m.setMember(Value(o), ak[i], Value(add[i]));
    }
    return Value(o);
}

// ------------------------------------------------------------------ Stage

SPOOLMAR_NATIVE(stageWidth) {
    return Value(m.roles().world.stageWidth());
}
SPOOLMAR_NATIVE(stageHeight) {
    return Value(m.roles().world.stageHeight());
}

// ------------------------------------------------------------------ SharedObject (no storage)

SPOOLMAR_NATIVE(sharedObjectGetLocal) {
    Object* so = m.newObject();
    m.setMember(Value(so), "data", Value(m.newObject()));
    m.defineMethod(so, "flush", returnsFalse);
    m.defineMethod(so, "clear", nothing);
    return Value(so);
}
SPOOLMAR_NATIVE(plainCtor) {
    return self;
}

void addBroadcaster(ScriptMachine& m, Object* o) {
    Object* b = m.getMember(Value(m.global()), "AsBroadcaster").asObject();
    Value args[1] = {Value(o)};
    m.call(m.getMember(Value(b), "initialize"), Value(b), args);
}

void defineGetter(ScriptMachine& m, Object* o, const char* name, NativeFunction getter) {
    Property& p = o->defineOwn(m.key(name), name);
    p.getter = m.newFunction(getter);
    p.flags = kDontEnum;
}

} // namespace

void installMovieBuiltins(ScriptMachine& m) {
    Object* g = m.global();
    Object* clipProto = m.newObject();
    makeClass(m, "MovieClip", plainCtor, clipProto);
    struct {
        const char* name;
        NativeFunction fn;
    } clipFns[] = {{"play", clipPlay},
                   {"stop", clipStop},
                   {"gotoAndPlay", clipGotoAndPlay},
                   {"gotoAndStop", clipGotoAndStop},
                   {"nextFrame", clipNextFrame},
                   {"prevFrame", clipPrevFrame},
                   {"attachMovie", clipAttachMovie},
                   {"duplicateMovieClip", clipDuplicateMovieClip},
                   {"removeMovieClip", clipRemoveMovieClip},
                   {"createEmptyMovieClip", clipCreateEmptyMovieClip},
                   {"createTextField", clipCreateTextField},
                   {"swapDepths", clipSwapDepths},
                   {"getDepth", clipGetDepth},
                   {"getNextHighestDepth", clipGetNextHighestDepth},
                   {"hitTest", clipHitTest},
                   {"getBounds", clipGetBounds},
                   {"getRect", clipGetBounds},
                   {"localToGlobal", clipLocalToGlobal},
                   {"globalToLocal", clipGlobalToLocal},
                   {"startDrag", clipStartDrag},
                   {"stopDrag", clipStopDrag},
                   {"getBytesLoaded", clipGetBytesTotal},
                   {"getBytesTotal", clipGetBytesTotal},
                   {"loadMovie", clipLoadMovie},
                   {"unloadMovie", clipUnloadMovie},
                   {"loadVariables", clipLoadVariables},
                   {"getURL", clipGetURL},
                   {"clear", clipClear},
                   {"lineStyle", clipLineStyle},
                   {"beginFill", clipBeginFill},
                   {"beginGradientFill", clipBeginGradientFill},
                   {"endFill", clipEndFill},
                   {"moveTo", clipMoveTo},
                   {"lineTo", clipLineTo},
                   {"curveTo", clipCurveTo},
                   {"setMask", clipSetMask},
                   {"toString", clipToString}};
    for (auto& f : clipFns)
        m.defineMethod(clipProto, f.name, f.fn);

    Object* buttonProto = m.newObject();
    makeClass(m, "Button", plainCtor, buttonProto);
    m.defineMethod(buttonProto, "getDepth", clipGetDepth);
    m.defineMethod(buttonProto, "toString", clipToString);

    Object* textProto = m.newObject();
    makeClass(m, "TextField", plainCtor, textProto);
    installTextBuiltins(m, textProto);

    Object* key = m.newObject();
    m.defineValue(g, "Key", Value(key));
    m.defineMethod(key, "isDown", keyIsDown);
    m.defineMethod(key, "getCode", keyGetCode);
    m.defineMethod(key, "getAscii", keyGetAscii);
    m.defineMethod(key, "isToggled", returnsFalse);
    struct {
        const char* name;
        int code;
    } keys[] = {{"BACKSPACE", 8}, {"CAPSLOCK", 20}, {"CONTROL", 17}, {"DELETEKEY", 46}, {"DOWN", 40},
                {"END", 35},      {"ENTER", 13},    {"ESCAPE", 27},  {"HOME", 36},      {"INSERT", 45},
                {"LEFT", 37},     {"PGDN", 34},     {"PGUP", 33},    {"RIGHT", 39},     {"SHIFT", 16},
                {"SPACE", 32},    {"TAB", 9},       {"UP", 38}};
    for (auto& k : keys)
        m.defineValue(key, k.name, Value(k.code), kDontEnum | kDontDelete | kReadOnly);
    addBroadcaster(m, key);

    Object* mouse = m.newObject();
    m.defineValue(g, "Mouse", Value(mouse));
    m.defineMethod(mouse, "show", mouseShow);
    m.defineMethod(mouse, "hide", mouseHide);
    addBroadcaster(m, mouse);

    Object* colorProto = m.newObject();
    makeClass(m, "Color", colorCtor, colorProto);
    m.defineMethod(colorProto, "setRGB", colorSetRGB);
    m.defineMethod(colorProto, "getRGB", colorGetRGB);
    m.defineMethod(colorProto, "setTransform", colorSetTransform);
    m.defineMethod(colorProto, "getTransform", colorGetTransform);

    Object* stage = m.newObject();
    m.defineValue(g, "Stage", Value(stage));
    defineGetter(m, stage, "width", stageWidth);
    defineGetter(m, stage, "height", stageHeight);
    m.defineValue(stage, "scaleMode", Value("showAll"), 0);
    m.defineValue(stage, "align", Value(""), 0);
    m.defineValue(stage, "showMenu", Value(true), 0);
    addBroadcaster(m, stage);

    Object* sharedObject = m.newObject();
    m.defineValue(g, "SharedObject", Value(sharedObject));
    m.defineMethod(sharedObject, "getLocal", sharedObjectGetLocal);

    installSelectionBuiltins(m, textProto);

    Object* system = m.newObject();
    m.defineValue(g, "System", Value(system));
    Object* caps = m.newObject();
    m.defineValue(system, "capabilities", Value(caps));
    m.setMember(Value(caps), "version", Value("LNX 7,0,0,0"));
    m.setMember(Value(caps), "os", Value("Linux"));
    m.setMember(Value(caps), "hasAudio", Value(true));
    Object* security = m.newObject();
    m.defineValue(system, "security", Value(security));
    m.defineMethod(security, "allowDomain", nothing);
    m.defineMethod(system, "showSettings", nothing);
    (void)returnsTrue;
}

} // namespace spoolmar::script
