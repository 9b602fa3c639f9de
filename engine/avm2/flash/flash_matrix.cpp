// flash.geom.Matrix (an affine transform: x' = a x + c y + tx, y' = b x + d y + ty, in pixels) and
// the matrix and concatenatedMatrix of flash.geom.Transform.
#include "engine/avm2/flash/flash_matrix.h"

#include <cmath>
#include <string>
#include <vector>

#include "engine/avm2/flash/as3_movie.h"
#include "engine/avm2/flash/flash_args.h"

namespace spoolmar::avm2::flash {

namespace {

constexpr double kTwips = 20;
// Containers followed up from an object off the list (a deeper chain is a cycle or a runaway).
constexpr int kMaxNesting = 64;
// The gradient square's side in pixels: createGradientBox scales it to the box.
constexpr double kGradientSquare = 1638.4;

constexpr const char16_t* kParts[] = {u"a", u"b", u"c", u"d", u"tx", u"ty"};

double part(Machine& m, Value self, const char* name) {
    return m.toNumber(m.getPublic(self, name));
}

Matrix read(Machine& m, Value self) {
    if (!self.isObject())
        m.throwError(m.builtins().typeError, "Not a Matrix.", 1034);
    return {part(m, self, "a"), part(m, self, "b"),  part(m, self, "c"),
            part(m, self, "d"), part(m, self, "tx"), part(m, self, "ty")};
}

void write(Value self, const Matrix& mx) {
    const double v[] = {mx.a, mx.b, mx.c, mx.d, mx.tx, mx.ty};
    for (int k = 0; k < 6; ++k)
        self.o->dyn().set(kParts[k], Value::number(v[k]));
}

Matrix rotation(double q) {
    return {std::cos(q), std::sin(q), -std::sin(q), std::cos(q), 0, 0};
}

// What createBox makes: the identity rotated, scaled, then moved.
Matrix box(double sx, double sy, double q, double tx, double ty) {
    Matrix mx = Matrix::scale(sx, sy) * rotation(q);
    mx.tx = tx, mx.ty = ty;
    return mx;
}

Value construct(Machine& m, Value self, std::span<const Value> args) {
    if (self.isObject())
        write(self, {numberArg(m, args, 0, 1), numberArg(m, args, 1), numberArg(m, args, 2),
                     numberArg(m, args, 3, 1), numberArg(m, args, 4), numberArg(m, args, 5)});
    return self;
}

// A change applied after the matrix: this = after * this.
template <typename F> Value then(Machine& m, Value self, F after) {
    write(self, after(read(m, self)) * read(m, self));
    return Value();
}

Value clone(Machine& m, Value self, std::span<const Value>) {
    return newMatrix(m, read(m, self));
}
Value concat(Machine& m, Value self, std::span<const Value> args) {
    const Matrix second = read(m, arg(args, 0));
    return then(m, self, [&](const Matrix&) { return second; });
}
Value identity(Machine&, Value self, std::span<const Value>) {
    if (self.isObject())
        write(self, Matrix{});
    return Value();
}
Value invert(Machine& m, Value self, std::span<const Value>) {
    write(self, read(m, self).inverted());
    return Value();
}
Value rotate(Machine& m, Value self, std::span<const Value> args) {
    const double q = numberArg(m, args, 0);
    return then(m, self, [&](const Matrix&) { return rotation(q); });
}
Value scale(Machine& m, Value self, std::span<const Value> args) {
    const Matrix s = Matrix::scale(numberArg(m, args, 0, 1), numberArg(m, args, 1, 1));
    return then(m, self, [&](const Matrix&) { return s; });
}
Value translate(Machine& m, Value self, std::span<const Value> args) {
    Matrix mx = read(m, self);
    mx.tx += numberArg(m, args, 0), mx.ty += numberArg(m, args, 1);
    write(self, mx);
    return Value();
}
Value createBox(Machine& m, Value self, std::span<const Value> args) {
    write(self, box(numberArg(m, args, 0, 1), numberArg(m, args, 1, 1), numberArg(m, args, 2),
                    numberArg(m, args, 3), numberArg(m, args, 4)));
    return Value();
}
// The gradient square (1638.4 pixels a side, centred on 0) fitted to the box at (tx, ty).
Value createGradientBox(Machine& m, Value self, std::span<const Value> args) {
    const double w = numberArg(m, args, 0), h = numberArg(m, args, 1);
    write(self, box(w / kGradientSquare, h / kGradientSquare, numberArg(m, args, 2),
                    numberArg(m, args, 3) + w / 2, numberArg(m, args, 4) + h / 2));
    return Value();
}
Value setTo(Machine& m, Value self, std::span<const Value> args) {
    if (self.isObject())
        write(self, {numberArg(m, args, 0), numberArg(m, args, 1), numberArg(m, args, 2),
                     numberArg(m, args, 3), numberArg(m, args, 4), numberArg(m, args, 5)});
    return Value();
}
Value copyFrom(Machine& m, Value self, std::span<const Value> args) {
    write(self, read(m, arg(args, 0)));
    return Value();
}

Point pointOf(Machine& m, std::span<const Value> args) {
    const Value p = arg(args, 0);
    if (!p.isObject())
        m.throwError(m.builtins().typeError, "Parameter point must be non-null.", 2007);
    return {part(m, p, "x"), part(m, p, "y")};
}
Value point(Machine& m, Point p) {
    std::vector<Value> xy{Value::number(p.x), Value::number(p.y)};
    return m.construct(Value::object(As3Movie::of(m).classes().point), xy);
}
Value transformPoint(Machine& m, Value self, std::span<const Value> args) {
    return point(m, read(m, self).apply(pointOf(m, args)));
}
Value deltaTransformPoint(Machine& m, Value self, std::span<const Value> args) {
    Matrix mx = read(m, self);
    mx.tx = mx.ty = 0;
    return point(m, mx.apply(pointOf(m, args)));
}
Value toString(Machine& m, Value self, std::span<const Value>) {
    std::string text = "(";
    for (int k = 0; k < 6; ++k) {
        const std::u16string name = kParts[k];
        const std::string utf8(name.begin(), name.end());
        text += (k ? ", " : "") + utf8 + "=" + m.toUtf8(m.getPublic(self, utf8.c_str()));
    }
    return m.str(text + ")");
}

// --- Transform ---

Matrix inPixels(Matrix mx) {
    mx.tx /= kTwips, mx.ty /= kTwips;
    return mx;
}

Value getMatrix(Machine& m, Value self, std::span<const Value>) {
    PlacedProperties* p = transformTargetOf(m, self, false);
    return newMatrix(m, p ? inPixels(p->matrix) : Matrix{});
}
Value setMatrix(Machine& m, Value self, std::span<const Value> args) {
    std::optional<Matrix> mx = matrixFrom(m, arg(args, 0));
    if (!mx)
        return Value();
    for (double v : {mx->a, mx->b, mx->c, mx->d, mx->tx, mx->ty})
        if (!std::isfinite(v))
            return Value();
    if (PlacedProperties* p = transformTargetOf(m, self, true)) {
        mx->tx = std::round(std::clamp(mx->tx, -1e7, 1e7) * kTwips);
        mx->ty = std::round(std::clamp(mx->ty, -1e7, 1e7) * kTwips);
        p->matrix = *mx;
    }
    return Value();
}
// The object's own pixels to the stage's (off the list: to the outermost container holding it).
Value getConcatenatedMatrix(Machine& m, Value self, std::span<const Value>) {
    As3Movie& mv = As3Movie::of(m);
    HostRecord* r = hasSlots(self, 1) ? mv.record(self.o->slots_[0]) : nullptr;
    Matrix mx;
    if (r && !r->isStage) {
        if (Instance* i = mv.instanceOf(*r)) {
            mx = stageMatrixOf(*i);
        } else {
            mx = r->offStage.matrix;
            const HostRecord* at = r;
            for (int guard = 0; at->offParent && guard < kMaxNesting; ++guard) {
                at = &mv.recordAt(at->offParent - 1);
                mx = at->offStage.matrix * mx;
            }
        }
    }
    return newMatrix(m, inPixels(mx));
}

} // namespace

std::optional<Matrix> matrixFrom(Machine& m, Value v) {
    if (!v.isObject())
        return std::nullopt;
    return read(m, v);
}

Value newMatrix(Machine& m, const Matrix& mx) {
    std::vector<Value> six{Value::number(mx.a), Value::number(mx.b),  Value::number(mx.c),
                           Value::number(mx.d), Value::number(mx.tx), Value::number(mx.ty)};
    return m.construct(As3Movie::of(m).findClass("flash.geom.Matrix"), six);
}

void defineMatrix(Machine& m, FlashClasses&) {
    ClassObject* matrix = m.defineClass("flash.geom::Matrix", m.builtins().object, construct, nullptr);
    Traits* t = matrix->instanceTraits_;
    traitMethod(m, t, "clone", clone, 0);
    traitMethod(m, t, "concat", concat, 1);
    traitMethod(m, t, "copyFrom", copyFrom, 1);
    traitMethod(m, t, "createBox", createBox, 2);
    traitMethod(m, t, "createGradientBox", createGradientBox, 2);
    traitMethod(m, t, "deltaTransformPoint", deltaTransformPoint, 1);
    traitMethod(m, t, "identity", identity, 0);
    traitMethod(m, t, "invert", invert, 0);
    traitMethod(m, t, "rotate", rotate, 1);
    traitMethod(m, t, "scale", scale, 2);
    traitMethod(m, t, "setTo", setTo, 6);
    traitMethod(m, t, "toString", toString, 0);
    traitMethod(m, t, "transformPoint", transformPoint, 1);
    traitMethod(m, t, "translate", translate, 2);

    const Value transform = As3Movie::of(m).findClass("flash.geom.Transform");
    if (transform.isObject()) {
        t = static_cast<ClassObject*>(transform.o)->instanceTraits_;
        accessorOf(m, t, "matrix", getMatrix, setMatrix);
        accessorOf(m, t, "concatenatedMatrix", getConcatenatedMatrix, nullptr);
    }
}

} // namespace spoolmar::avm2::flash
