// The instruction loop of the action machine: the action switch of execute, and going to frames.
#include "action_codes.h"
#include "activation.h"
#include "builtins.h"
#include "machine.h"
#include "script_limits.h"
#include "script_strings.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#include <pthread.h>

namespace spoolmar::script {

namespace {

// Reads an action's operands; reads past the end give zeros and empty strings.
class Operands {
public:
    Operands(const std::uint8_t* p, std::size_t n) : p_(p), n_(n) {}
    bool more() const { return i_ < n_; }
    std::size_t offset() const { return i_; }
    std::uint8_t u8() { return i_ < n_ ? p_[i_++] : (i_++, 0); }
    std::uint16_t u16() {
        std::uint16_t lo = u8();
        return static_cast<std::uint16_t>(lo | (u8() << 8));
    }
    std::int16_t s16() { return static_cast<std::int16_t>(u16()); }
    std::uint32_t u32() {
        std::uint32_t lo = u16();
        return lo | (static_cast<std::uint32_t>(u16()) << 16);
    }
    float f32() {
        std::uint32_t b = u32();
        float f;
        std::memcpy(&f, &b, 4);
        return f;
    }
    // The format stores a double as two little-endian 32-bit halves, the high half first.
    double f64() {
        std::uint64_t hi = u32();
        std::uint64_t lo = u32();
        std::uint64_t b = (hi << 32) | lo;
        double d;
        std::memcpy(&d, &b, 8);
        return d;
    }
    std::string str() {
        std::size_t s = i_;
        while (i_ < n_ && p_[i_] != 0)
            ++i_;
        std::string r(reinterpret_cast<const char*>(p_ + std::min(s, n_)),
                      std::min(i_, n_) - std::min(s, n_));
        ++i_;
        return r;
    }

private:
    const std::uint8_t* p_;
    std::size_t n_;
    std::size_t i_ = 0;
};

int frameNumberOf(const std::string& s) {
    double n = stringToNumber(s);
    if (std::isnan(n))
        return -1;
    return static_cast<int>(std::clamp(n, -1.0, 1e7));
}

} // namespace

// RAII registration of an activation so natives can find the running target.
struct ActivationScope {
    ActivationScope(std::vector<Activation*>& list, Activation* a) : list_(list) { list_.push_back(a); }
    ~ActivationScope() { list_.pop_back(); }
    std::vector<Activation*>& list_;
};

// ---------------------------------------------------------------- frames

void ScriptMachine::gotoFrameValue(ClipId clip, const Value& frame, bool play, int bias) {
    if (clip == kNoClip || !roles_.tree.exists(clip))
        return;
    if (frame.isString()) {
        std::string s = frame.asString();
        size_t colon = s.rfind(':');
        if (colon != std::string::npos) {
            clip = resolveTarget(clip, s.substr(0, colon));
            s = s.substr(colon + 1);
            if (clip == kNoClip)
                return;
        }
        int n = frameNumberOf(s);
        if (n >= 1) {
            roles_.timelines.gotoFrame(clip, n - 1 + bias, play);
            return;
        }
        int f = roles_.timelines.frameOfLabel(clip, s);
        if (f >= 0)
            roles_.timelines.gotoFrame(clip, f, play);
        return;
    }
    double n = toNumber(frame);
    if (std::isnan(n))
        return;
    n = std::clamp(std::trunc(n), -1e7, 1e7);
    int f = static_cast<int>(n) - 1 + bias;
    roles_.timelines.gotoFrame(clip, std::max(f, 0), play);
}

// ---------------------------------------------------------------- the loop

namespace {

// The stack this thread has left below `here`, less kNativeStackReserve; where the thread's stack
// ends is read once per thread.
std::size_t stackLeft(char* here) {
    thread_local char* low = [] {
        pthread_attr_t attr;
        void* addr = nullptr;
        std::size_t size = 0;
        if (pthread_getattr_np(pthread_self(), &attr) != 0)
            return static_cast<char*>(nullptr);
        pthread_attr_getstack(&attr, &addr, &size);
        pthread_attr_destroy(&attr);
        return static_cast<char*>(addr);
    }();
    if (!low || here <= low + kNativeStackReserve)
        return low ? 0 : kMaxNativeStackBytes;
    return static_cast<std::size_t>(here - low) - kNativeStackReserve;
}

} // namespace

void ScriptMachine::execute(Activation& a) {
    // The native stack under this activation: measured from the outermost one, so a script that
    // nests natives and functions within kMaxCallDepth is still stopped before the stack ends.
    char* here = static_cast<char*>(__builtin_frame_address(0));
    if (activations_.empty()) {
        stackTop_ = here;
        stackLimit_ = std::min(kMaxNativeStackBytes, stackLeft(here));
    }
    const std::size_t used = stackTop_ > here ? static_cast<std::size_t>(stackTop_ - here) : 0;
    stackUsed_ = std::max(stackUsed_, used);
    if (used > stackLimit_) {
        stop("deep");
        return;
    }
    ActivationScope registered(activations_, &a);
    const std::vector<std::uint8_t>& bytes = a.code->bytes;
    a.end = std::min(a.end, bytes.size());
    const std::size_t base = stack_.size();
    auto pop = [&]() -> Value {
        if (stack_.size() <= base)
            return Value();
        Value v = std::move(stack_.back());
        stack_.pop_back();
        return v;
    };
    auto push = [&](Value v) {
        if (stack_.size() >= kMaxStackValues) {
            stop("stack");
            return;
        }
        // A string reaches the stack as a copy: getting a long one costs its length.
        if (v.isString())
            chargeString(v.asString().size());
        stack_.push_back(std::move(v));
    };
    // Comparing two strings touches up to the shorter one's bytes.
    auto chargeCompare = [&](const std::string& x, const std::string& y) {
        chargeString(std::min(x.size(), y.size()));
    };
    auto popArgs = [&](std::vector<Value>& out) {
        double n = toNumber(pop());
        size_t count = 0;
        if (n > 0)
            count = static_cast<size_t>(std::min(n, static_cast<double>(stack_.size() - base)));
        out.clear();
        out.reserve(count);
        for (size_t i = 0; i < count; ++i)
            out.push_back(pop());
    };
    auto boolValue = [&](bool b) { return version_ >= 5 ? Value(b) : Value(b ? 1 : 0); };
    auto number = [&](const Value& v) { return toNumber(v); };
    // Jumps leave the block when they land outside it.
    auto jump = [&](std::size_t from, int offset) {
        long long t = static_cast<long long>(from) + offset;
        if (t < static_cast<long long>(a.begin) || t > static_cast<long long>(a.end))
            a.pc = a.end;
        else
            a.pc = static_cast<std::size_t>(t);
    };
    // Skips n whole actions (WaitForFrame).
    auto skipActions = [&](int n) {
        for (int i = 0; i < n && a.pc < a.end; ++i) {
            if (hasPayload(bytes[a.pc++])) {
                if (a.pc + 2 > a.end) {
                    a.pc = a.end;
                    return;
                }
                std::size_t len = bytes[a.pc] | (bytes[a.pc + 1] << 8);
                a.pc = std::min(a.end, a.pc + 2 + len);
            }
        }
    };
    // Unwinds after a throw to the nearest catch or finally of this activation; false if none.
    auto handleThrow = [&]() -> bool {
        while (!a.blocks.empty()) {
            OpenBlock& b = a.blocks.back();
            if (b.kind == OpenBlock::Kind::With) {
                a.scope.resize(std::min(a.scope.size(), b.scopeSize));
                a.blocks.pop_back();
                continue;
            }
            bool inTry = a.opPc < b.catchStart;
            bool inCatch = !inTry && a.opPc < b.finallyStart;
            if (inTry && b.hasCatch) {
                Value ex = thrown_;
                throwing_ = false;
                thrown_ = Value();
                a.pc = b.catchStart;
                if (b.catchInRegister) {
                    if (b.catchRegister >= 0 && b.catchRegister < static_cast<int>(a.registers.size()))
                        a.registers[static_cast<size_t>(b.catchRegister)] = ex;
                } else if (a.locals) {
                    defineValue(a.locals, b.catchName, ex, 0);
                } else {
                    assignVariable(a, b.catchName, ex);
                }
                return true;
            }
            if ((inTry || inCatch) && b.hasFinally) {
                b.rethrow = true;
                b.pending = thrown_;
                throwing_ = false;
                thrown_ = Value();
                a.pc = b.finallyStart;
                return true;
            }
            a.blocks.pop_back();
        }
        return false;
    };

    std::vector<Value> args;
    while (!stopped_) {
        // Leave the with and try blocks whose range the program counter has left.
        while (!a.blocks.empty()) {
            OpenBlock& b = a.blocks.back();
            if (a.pc >= b.start && a.pc < b.end)
                break;
            if (b.kind == OpenBlock::Kind::With)
                a.scope.resize(std::min(a.scope.size(), b.scopeSize));
            bool rethrow = b.rethrow;
            Value pending = b.pending;
            a.blocks.pop_back();
            if (rethrow) {
                throwValue(pending);
                if (!handleThrow())
                    goto done;
            }
        }
        if (a.pc >= a.end || a.returned)
            break;
        if (!charge(1))
            break;
        a.opPc = a.pc;
        const auto code = static_cast<ActionCode>(bytes[a.pc++]);
        std::size_t len = 0;
        if (hasPayload(code)) {
            if (a.pc + 2 > a.end)
                break;
            len = bytes[a.pc] | (bytes[a.pc + 1] << 8);
            a.pc += 2;
            if (a.pc + len > a.end)
                len = a.end - a.pc; // a cut action reads what is there
        }
        const std::size_t dataPc = a.pc;
        a.pc += len;
        Operands in(bytes.data() + dataPc, len);
        ClipId target = a.target;

        switch (code) {
        case ActionCode::End:
            a.pc = a.end;
            break;
        // ------------------------------------------------ frame actions
        case ActionCode::NextFrame:
            if (target != kNoClip && roles_.tree.exists(target))
                roles_.timelines.gotoFrame(target, roles_.timelines.currentFrame(target) + 1, false);
            break;
        case ActionCode::PrevFrame:
            if (target != kNoClip && roles_.tree.exists(target))
                roles_.timelines.gotoFrame(target, std::max(0, roles_.timelines.currentFrame(target) - 1),
                                           false);
            break;
        case ActionCode::Play:
            if (target != kNoClip && roles_.tree.exists(target))
                roles_.timelines.setPlaying(target, true);
            break;
        case ActionCode::Stop:
            if (target != kNoClip && roles_.tree.exists(target))
                roles_.timelines.setPlaying(target, false);
            break;
        case ActionCode::ToggleQuality:
            roles_.world.toggleQuality();
            break;
        case ActionCode::StopSounds:
            roles_.world.stopSounds();
            if (sound_)
                sound_->stopAllSounds();
            break;
        case ActionCode::GotoFrame: {
            int f = in.u16();
            if (target != kNoClip && roles_.tree.exists(target))
                roles_.timelines.gotoFrame(target, f, std::nullopt);
            break;
        }
        case ActionCode::GotoLabel: {
            std::string label = in.str();
            if (target != kNoClip && roles_.tree.exists(target)) {
                int f = roles_.timelines.frameOfLabel(target, label);
                if (f >= 0)
                    roles_.timelines.gotoFrame(target, f, std::nullopt);
            }
            break;
        }
        case ActionCode::SetTarget: {
            std::string path = in.str();
            a.target = path.empty() ? a.original : resolveTarget(a.original, path);
            if (!a.isFunction && a.timelineSlot < a.scope.size()) {
                Object* t = clipObject(a.target != kNoClip ? a.target : a.original);
                if (t)
                    a.scope[a.timelineSlot] = t;
            }
            break;
        }
        case ActionCode::SetTarget2: {
            Value t = pop();
            if (t.isString() && t.asString().empty())
                a.target = a.original;
            else if (t.isString())
                a.target = resolveTarget(a.original, t.asString());
            else
                a.target = clipOf(t);
            if (!a.isFunction && a.timelineSlot < a.scope.size()) {
                Object* o = clipObject(a.target != kNoClip ? a.target : a.original);
                if (o)
                    a.scope[a.timelineSlot] = o;
            }
            break;
        }
        case ActionCode::WaitForFrame: {
            int f = in.u16();
            int skip = in.u8();
            if (target == kNoClip || f >= roles_.timelines.totalFrames(target))
                skipActions(skip);
            break;
        }
        case ActionCode::WaitForFrame2: {
            int skip = in.u8();
            Value f = pop();
            int frame = static_cast<int>(std::clamp(toIntegerValue(number(f)), -1.0, 1e7)) - 1;
            if (f.isString()) {
                int lf = target == kNoClip ? -1 : roles_.timelines.frameOfLabel(target, f.asString());
                if (lf >= 0)
                    frame = lf;
            }
            if (target == kNoClip || frame >= roles_.timelines.totalFrames(target))
                skipActions(skip);
            break;
        }
        case ActionCode::GetURL: {
            std::string url = in.str();
            std::string window = in.str();
            if (url.size() >= 10 && equalsNoCaseAscii(url.substr(0, 10), "fscommand:"))
                roles_.world.fsCommand(url.substr(10), window);
            else if (int level = levelOfName(window); level >= 0)
                roles_.loads.loadMovie(url, kNoClip, level);
            else
                roles_.world.getUrl(url, window, 0);
            break;
        }
        case ActionCode::GetURL2: {
            std::uint8_t flags = in.u8();
            Value windowV = pop();
            std::string url = toString(pop());
            int method = flags >> 6;
            bool loadTarget = flags & 0x02, loadVars = flags & 0x01;
            std::string window = windowV.isObject() ? std::string() : toString(windowV);
            int level = levelOfName(window);
            if (url.size() >= 10 && equalsNoCaseAscii(url.substr(0, 10), "fscommand:")) {
                roles_.world.fsCommand(url.substr(10), window);
            } else if (loadVars) {
                ClipId t = level >= 0 ? roles_.tree.levelClip(level) : clipOf(windowV);
                loadText(t ? Value(clipObject(t)) : Value(), "loadVariables", url);
            } else if (level >= 0) {
                roles_.loads.loadMovie(url, kNoClip, level);
            } else if (loadTarget) {
                roles_.loads.loadMovie(url, clipOf(windowV), -1);
            } else {
                roles_.world.getUrl(url, window, method);
            }
            break;
        }
        // ------------------------------------------------ the stack machine
        case ActionCode::Push: {
            while (in.more() && !stopped_) {
                if (!charge(1)) // a push of thousands of values costs as much as thousands of pushes
                    break;
                std::uint8_t type = in.u8();
                switch (type) {
                case 0:
                    push(Value(in.str()));
                    break;
                case 1:
                    push(Value(static_cast<double>(in.f32())));
                    break;
                case 2:
                    push(Value(Null{}));
                    break;
                case 3:
                    push(Value());
                    break;
                case 4: {
                    std::size_t r = in.u8();
                    push(r < a.registers.size() ? a.registers[r] : Value());
                    break;
                }
                case 5:
                    push(Value(in.u8() != 0));
                    break;
                case 6:
                    push(Value(in.f64()));
                    break;
                case 7:
                    push(Value(static_cast<double>(static_cast<std::int32_t>(in.u32()))));
                    break;
                case 8:
                case 9: {
                    std::size_t i = type == 8 ? in.u8() : in.u16();
                    push(a.pool && i < a.pool->size() ? Value((*a.pool)[i]) : Value());
                    break;
                }
                default:
                    in = Operands(nullptr, 0); // an unknown type ends the push
                    break;
                }
            }
            break;
        }
        case ActionCode::Pop:
            pop();
            break;
        case ActionCode::Add:
        case ActionCode::Subtract:
        case ActionCode::Multiply:
        case ActionCode::Divide: {
            double b = number(pop());
            double x = number(pop());
            if (code == ActionCode::Add)
                push(Value(x + b));
            else if (code == ActionCode::Subtract)
                push(Value(x - b));
            else if (code == ActionCode::Multiply)
                push(Value(x * b));
            else if (b == 0 && version_ < 5)
                push(Value("#ERROR#"));
            else
                push(Value(x / b));
            break;
        }
        case ActionCode::Equals: {
            double b = number(pop());
            double x = number(pop());
            push(boolValue(x == b));
            break;
        }
        case ActionCode::Less: {
            double b = number(pop());
            double x = number(pop());
            push(boolValue(x < b));
            break;
        }
        case ActionCode::And: {
            bool b = toBoolean(pop());
            bool x = toBoolean(pop());
            push(boolValue(x && b));
            break;
        }
        case ActionCode::Or: {
            bool b = toBoolean(pop());
            bool x = toBoolean(pop());
            push(boolValue(x || b));
            break;
        }
        case ActionCode::Not:
            push(boolValue(!toBoolean(pop())));
            break;
        case ActionCode::StringEquals: {
            std::string b = toString(pop());
            std::string x = toString(pop());
            chargeCompare(x, b);
            push(boolValue(x == b));
            break;
        }
        case ActionCode::StringLess: {
            std::string b = toString(pop());
            std::string x = toString(pop());
            chargeCompare(x, b);
            push(boolValue(x < b));
            break;
        }
        case ActionCode::StringGreater: {
            std::string b = toString(pop());
            std::string x = toString(pop());
            chargeCompare(x, b);
            push(boolValue(x > b));
            break;
        }
        case ActionCode::StringLength:
            push(Value(static_cast<double>(toString(pop()).size())));
            break;
        case ActionCode::MBStringLength:
            push(Value(static_cast<double>(utf8Length(toString(pop())))));
            break;
        case ActionCode::StringAdd: {
            std::string b = toString(pop());
            std::string x = toString(pop());
            if (x.size() + b.size() > kMaxStringBytes) {
                stop("string");
                break;
            }
            if (!chargeString(x.size() + b.size()))
                break;
            push(Value(x + b));
            break;
        }
        case ActionCode::StringExtract:
        case ActionCode::MBStringExtract: {
            double count = number(pop());
            double index = number(pop());
            std::string s = toString(pop());
            if (!chargeString(s.size() * (code == ActionCode::MBStringExtract ? 4 : 1)))
                break;
            push(Value(extractString(s, index, count, code == ActionCode::MBStringExtract)));
            break;
        }
        case ActionCode::ToInteger:
            push(Value(toIntegerValue(number(pop()))));
            break;
        case ActionCode::CharToAscii: {
            std::string s = toString(pop());
            push(Value(s.empty() ? 0.0 : static_cast<double>(static_cast<unsigned char>(s[0]))));
            break;
        }
        case ActionCode::MBCharToAscii: {
            std::string s = toString(pop());
            push(Value(static_cast<double>(firstCodePoint(s))));
            break;
        }
        case ActionCode::AsciiToChar: {
            int c = static_cast<int>(toIntegerValue(number(pop()))) & 0xFF;
            push(Value(version_ >= 6 ? codePointToUtf8(static_cast<std::uint32_t>(c))
                                     : std::string(1, static_cast<char>(c))));
            break;
        }
        case ActionCode::MBAsciiToChar: {
            double c = toIntegerValue(number(pop()));
            push(Value(codePointToUtf8(static_cast<std::uint32_t>(std::clamp(c, 0.0, 1114111.0)))));
            break;
        }
        case ActionCode::Jump: {
            int off = in.s16();
            jump(a.pc, off);
            break;
        }
        case ActionCode::If: {
            int off = in.s16();
            if (toBoolean(pop()))
                jump(a.pc, off);
            break;
        }
        case ActionCode::Call: { // run a frame's actions without going there
            Value f = pop();
            ClipId c = target;
            int frame = -1;
            if (f.isString()) {
                std::string s = f.asString();
                size_t colon = s.rfind(':');
                if (colon != std::string::npos) {
                    c = resolveTarget(target, s.substr(0, colon));
                    s = s.substr(colon + 1);
                }
                int n = frameNumberOf(s);
                frame = n >= 1 ? n - 1 : (c != kNoClip ? roles_.timelines.frameOfLabel(c, s) : -1);
            } else {
                double n = number(f);
                frame = std::isnan(n) ? -1 : static_cast<int>(std::clamp(n, 0.0, 1e7)) - 1;
            }
            if (c != kNoClip && frame >= 0 && roles_.tree.exists(c))
                for (ActionBytes block : roles_.timelines.frameActions(c, frame)) {
                    if (stopped_)
                        break;
                    enter(c, cachedBlock(block));
                }
            break;
        }
        case ActionCode::GetVariable: {
            std::string name = toString(pop());
            push(lookupVariable(a, name));
            break;
        }
        case ActionCode::SetVariable: {
            Value v = pop();
            std::string name = toString(pop());
            assignVariable(a, name, v);
            break;
        }
        case ActionCode::GetProperty: {
            double idx = number(pop());
            Value t = pop();
            ClipId c = t.isString() && t.asString().empty() ? target : clipOfFrom(*this, t, a.target);
            int i = std::isnan(idx) ? -1 : static_cast<int>(idx);
            push(getProperty(c, i));
            break;
        }
        case ActionCode::SetProperty: {
            Value v = pop();
            double idx = number(pop());
            Value t = pop();
            ClipId c = t.isString() && t.asString().empty() ? target : clipOfFrom(*this, t, a.target);
            if (!std::isnan(idx))
                setProperty(c, static_cast<int>(idx), v);
            break;
        }
        case ActionCode::GotoFrame2: {
            std::uint8_t flags = in.u8();
            int bias = (flags & 0x02) ? in.u16() : 0;
            Value f = pop();
            gotoFrameValue(target, f, flags & 0x01, bias);
            break;
        }
        case ActionCode::CloneSprite: {
            double depth = number(pop());
            std::string name = toString(pop());
            Value src = pop();
            ClipId s = clipOfFrom(*this, src, a.target);
            if (s != kNoClip && !std::isnan(depth))
                roles_.instances.duplicateClip(s, name, static_cast<int>(std::clamp(depth, -2e9, 2e9)));
            break;
        }
        case ActionCode::RemoveSprite: {
            ClipId c = clipOfFrom(*this, pop(), a.target);
            if (c != kNoClip)
                roles_.instances.removeClip(c);
            break;
        }
        case ActionCode::Trace: {
            Value v = pop();
            roles_.world.trace(v.isUndefined() ? std::string("undefined") : toString(v));
            break;
        }
        case ActionCode::StartDrag: {
            ClipId c = clipOfFrom(*this, pop(), a.target);
            bool lock = toBoolean(pop());
            bool constrain = toBoolean(pop());
            Bounds box;
            if (constrain) {
                box.ymax = number(pop());
                box.xmax = number(pop());
                box.ymin = number(pop());
                box.xmin = number(pop());
            }
            if (c != kNoClip)
                roles_.input.startDrag(c, lock, constrain, box);
            break;
        }
        case ActionCode::EndDrag:
            roles_.input.stopDrag();
            break;
        case ActionCode::GetTime:
            push(Value(std::floor(roles_.world.milliseconds())));
            break;
        case ActionCode::RandomNumber: {
            double max = toIntegerValue(number(pop()));
            push(Value(max <= 0 ? 0.0 : std::floor(randomUnit() * max)));
            break;
        }
        // ------------------------------------------------ the object model
        case ActionCode::ConstantPool: {
            int count = in.u16();
            auto pool = std::make_shared<std::vector<std::string>>();
            for (int i = 0; i < count && in.more(); ++i)
                pool->push_back(in.str());
            a.pool = std::move(pool);
            break;
        }
        case ActionCode::DefineFunction:
        case ActionCode::DefineFunction2: {
            auto f = std::make_unique<ScriptFunction>();
            f->name = in.str();
            int params = in.u16();
            if (code == ActionCode::DefineFunction2) {
                f->isFunction2 = true;
                f->registerCount = in.u8();
                f->flags = in.u16();
                for (int i = 0; i < params && in.more(); ++i) {
                    int reg = in.u8();
                    f->params.push_back({reg, in.str()});
                }
            } else {
                for (int i = 0; i < params && in.more(); ++i)
                    f->params.push_back({0, in.str()});
            }
            std::size_t codeSize = in.u16();
            f->code = a.code;
            f->begin = a.pc;
            f->end = std::min(a.end, a.pc + codeSize);
            f->pool = a.pool;
            f->scope = a.scope;
            if (!a.isFunction && a.timelineSlot < f->scope.size()) {
                // Frame code: the function sees the timeline it was defined on, not a later tellTarget.
                f->scope[a.timelineSlot] = clipObject(a.original);
            }
            f->target = a.isFunction ? a.target : a.original;
            a.pc = f->end;
            Object* fn = newFunction(nullptr);
            Object* proto = newObject();
            defineValue(proto, "constructor", Value(fn));
            defineValue(fn, "prototype", Value(proto));
            std::string name = f->name;
            fn->function = std::move(f);
            if (name.empty())
                push(Value(fn));
            else if (a.locals)
                defineValue(a.locals, name, Value(fn), 0);
            else
                assignVariable(a, name, Value(fn));
            break;
        }
        case ActionCode::DefineLocal: {
            Value v = pop();
            std::string name = toString(pop());
            if (a.locals)
                defineValue(a.locals, name, v, 0);
            else
                assignVariable(a, name, v);
            break;
        }
        case ActionCode::DefineLocal2: {
            std::string name = toString(pop());
            Object* scope = a.locals ? a.locals : timelineScope(a);
            if (scope && !scope->findOwn(key(name)))
                defineValue(scope, name, Value(), 0);
            break;
        }
        case ActionCode::CallFunction: {
            std::string name = toString(pop());
            popArgs(args);
            Object* holder = nullptr;
            Value fn = lookupVariable(a, name, &holder);
            Value self;
            if (holder && holder != global_ && holder->proto() != nullptr) {
                // Found on a with-object or a timeline: that object is this (with (clip) { stop(); }).
                self = Value(holder);
            } else if (fn.isObject() && fn.asObject()->kind() == ObjectKind::Function &&
                       fn.asObject()->native) {
                // Global natives that act on the timeline see it as this.
                self = Value(clipObject(a.target));
            }
            if (!fn.isObject() && missingFunction)
                missingFunction(name);
            push(call(fn, self, args));
            break;
        }
        case ActionCode::CallMethod: {
            Value nameV = pop();
            Value obj = pop();
            popArgs(args);
            std::string name = nameV.isUndefined() ? std::string() : toString(nameV);
            if (name.empty()) {
                Object* o = obj.asObject();
                push(call(obj, o && o->kind() == ObjectKind::Super ? o->primitive : Value(), args));
                break;
            }
            Value fn = getMember(obj, name);
            Object* o = obj.asObject();
            Value self = o && o->kind() == ObjectKind::Super ? o->primitive : obj;
            if (o && o->kind() == ObjectKind::Super && fn.isObject() && fn.asObject()->function) {
                // The method runs with super one step further up.
                Object* home = nullptr;
                bool found = false;
                findMember(o->proto(), key(name), &home, found);
                if (depth_ >= kMaxCallDepth) {
                    stop("deep");
                    break;
                }
                push(callScript(fn.asObject(), self, args, home));
                break;
            }
            if (!fn.isObject() && !stopped_) {
                if (missingFunction)
                    missingFunction(typeOf(obj) + "." + name);
                push(Value());
                break;
            }
            push(call(fn, self, args));
            break;
        }
        case ActionCode::NewObject: {
            std::string name = toString(pop());
            popArgs(args);
            push(construct(lookupVariable(a, name), args));
            break;
        }
        case ActionCode::NewMethod: {
            Value nameV = pop();
            Value obj = pop();
            popArgs(args);
            std::string name = nameV.isUndefined() ? std::string() : toString(nameV);
            push(construct(name.empty() ? obj : getMember(obj, name), args));
            break;
        }
        case ActionCode::Return:
            a.result = pop();
            a.returned = true;
            break;
        case ActionCode::GetMember: {
            Value name = pop();
            Value obj = pop();
            push(getMember(obj, toString(name)));
            break;
        }
        case ActionCode::SetMember: {
            Value v = pop();
            Value name = pop();
            Value obj = pop();
            setMember(obj, toString(name), v);
            break;
        }
        case ActionCode::InitArray: {
            double n = number(pop());
            size_t count =
                n > 0 ? static_cast<size_t>(std::min(n, static_cast<double>(stack_.size() - base))) : 0;
            std::vector<Value> el;
            el.reserve(count);
            for (size_t i = 0; i < count; ++i)
                el.push_back(pop());
            push(Value(newArray(std::move(el))));
            break;
        }
        case ActionCode::InitObject: {
            double n = number(pop());
            size_t count =
                n > 0 ? static_cast<size_t>(std::min(n, static_cast<double>(stack_.size() - base) / 2)) : 0;
            Object* o = newObject();
            for (size_t i = 0; i < count; ++i) {
                Value v = pop();
                std::string name = toString(pop());
                setMember(Value(o), name, v);
            }
            push(Value(o));
            break;
        }
        case ActionCode::Delete: {
            std::string name = toString(pop());
            Value obj = pop();
            push(Value(deleteMember(obj.asObject(), name)));
            break;
        }
        case ActionCode::Delete2: {
            std::string name = toString(pop());
            bool done = false;
            for (auto it = a.scope.rbegin(); it != a.scope.rend() && !done; ++it)
                if (*it && (*it)->findOwn(key(name))) {
                    done = true;
                    push(Value(deleteMember(*it, name)));
                }
            if (!done)
                push(Value(false));
            break;
        }
        case ActionCode::Enumerate:
        case ActionCode::Enumerate2: {
            Value v = pop();
            Object* o =
                code == ActionCode::Enumerate ? lookupVariable(a, toString(v)).asObject() : v.asObject();
            push(Value());
            if (o) {
                std::vector<std::string> names = enumerate(o);
                for (auto& n : names)
                    push(Value(n));
            }
            break;
        }
        case ActionCode::With: {
            std::size_t size = in.u16();
            Value v = pop();
            Object* o = toObject(v);
            int withs = 0;
            for (auto& b : a.blocks)
                withs += b.kind == OpenBlock::Kind::With;
            if (!o || withs >= kMaxWithDepth) {
                // No object: the block runs without it.
                break;
            }
            OpenBlock b;
            b.kind = OpenBlock::Kind::With;
            b.start = a.pc;
            b.end = std::min(a.end, a.pc + size);
            b.scopeSize = a.scope.size();
            a.scope.push_back(o);
            a.blocks.push_back(std::move(b));
            break;
        }
        case ActionCode::Try: {
            std::uint8_t flags = in.u8();
            std::size_t trySize = in.u16(), catchSize = in.u16(), finallySize = in.u16();
            OpenBlock b;
            b.kind = OpenBlock::Kind::Try;
            b.hasCatch = flags & 0x01;
            b.hasFinally = flags & 0x02;
            b.catchInRegister = flags & 0x04;
            if (b.catchInRegister)
                b.catchRegister = in.u8();
            else
                b.catchName = in.str();
            b.start = a.pc;
            b.catchStart = std::min(a.end, b.start + trySize);
            b.finallyStart = std::min(a.end, b.catchStart + catchSize);
            b.end = std::min(a.end, b.finallyStart + finallySize);
            if (b.end > b.start)
                a.blocks.push_back(std::move(b));
            break;
        }
        case ActionCode::Throw:
            throwValue(pop());
            break;
        case ActionCode::TypeOf:
            push(Value(typeOf(pop())));
            break;
        case ActionCode::TargetPath: {
            Value v = pop();
            Object* o = v.asObject();
            if (o && o->kind() == ObjectKind::Clip && o->clip != kNoClip && roles_.tree.exists(o->clip))
                push(Value(targetPath(o->clip)));
            else
                push(Value());
            break;
        }
        case ActionCode::Add2: {
            Value b = toPrimitive(pop());
            Value x = toPrimitive(pop());
            if (x.isString() || b.isString()) {
                std::string s = toString(x);
                std::string t = toString(b);
                if (s.size() + t.size() > kMaxStringBytes) {
                    stop("string");
                    break;
                }
                if (!chargeString(s.size() + t.size()))
                    break;
                push(Value(s + t));
            } else {
                push(Value(number(x) + number(b)));
            }
            break;
        }
        case ActionCode::Less2:
        case ActionCode::Greater: {
            Value b = toPrimitive(pop(), PrimitiveHint::Number);
            Value x = toPrimitive(pop(), PrimitiveHint::Number);
            if (code == ActionCode::Greater)
                std::swap(x, b);
            if (x.isString() && b.isString()) {
                chargeCompare(x.asString(), b.asString());
                push(Value(x.asString() < b.asString()));
            } else {
                double p = number(x), q = number(b);
                if (std::isnan(p) || std::isnan(q))
                    push(version_ >= 5 && code == ActionCode::Less2 ? Value() : Value(false));
                else
                    push(Value(p < q));
            }
            break;
        }
        case ActionCode::Equals2: {
            Value b = pop();
            Value x = pop();
            push(Value(looseEquals(x, b)));
            break;
        }
        case ActionCode::StrictEquals: {
            Value b = pop();
            Value x = pop();
            push(Value(strictEquals(x, b)));
            break;
        }
        case ActionCode::ToNumber:
            push(Value(number(pop())));
            break;
        case ActionCode::ToString:
            push(Value(toString(pop())));
            break;
        case ActionCode::PushDuplicate: {
            Value v = stack_.size() > base ? stack_.back() : Value();
            push(v);
            break;
        }
        case ActionCode::StackSwap: {
            Value b = pop();
            Value x = pop();
            push(b);
            push(x);
            break;
        }
        case ActionCode::Increment:
            push(Value(number(pop()) + 1));
            break;
        case ActionCode::Decrement:
            push(Value(number(pop()) - 1));
            break;
        case ActionCode::Modulo: {
            double b = number(pop());
            double x = number(pop());
            push(Value(std::fmod(x, b)));
            break;
        }
        case ActionCode::BitAnd:
        case ActionCode::BitOr:
        case ActionCode::BitXor: {
            std::int32_t b = toInt32(number(pop()));
            std::int32_t x = toInt32(number(pop()));
            std::int32_t r = code == ActionCode::BitAnd  ? (x & b)
                             : code == ActionCode::BitOr ? (x | b)
                                                         : (x ^ b);
            push(Value(static_cast<double>(r)));
            break;
        }
        case ActionCode::BitLShift:
        case ActionCode::BitRShift:
        case ActionCode::BitURShift: {
            std::uint32_t count = toUint32(number(pop())) & 31;
            double v = number(pop());
            if (code == ActionCode::BitLShift)
                push(Value(static_cast<double>(static_cast<std::int32_t>(toUint32(v) << count))));
            else if (code == ActionCode::BitRShift)
                push(Value(static_cast<double>(toInt32(v) >> count)));
            else
                push(Value(static_cast<double>(toUint32(v) >> count)));
            break;
        }
        case ActionCode::StoreRegister: {
            std::size_t r = in.u8();
            if (r < a.registers.size())
                a.registers[r] = stack_.size() > base ? stack_.back() : Value();
            break;
        }
        case ActionCode::InstanceOf: {
            Value ctor = pop();
            Value obj = pop();
            push(Value(instanceOf(obj, ctor.asObject())));
            break;
        }
        case ActionCode::CastOp: {
            Value obj = pop();
            Value ctor = pop();
            push(instanceOf(obj, ctor.asObject()) ? obj : Value(Null{}));
            break;
        }
        case ActionCode::ImplementsOp: {
            Value ctor = pop();
            double n = number(pop());
            size_t count =
                n > 0 ? static_cast<size_t>(std::min(n, static_cast<double>(stack_.size() - base))) : 0;
            std::vector<Value> list;
            for (size_t i = 0; i < count; ++i)
                list.push_back(pop());
            Value proto = getMember(ctor, "prototype");
            if (proto.isObject())
                defineValue(proto.asObject(), "__implements__", Value(newArray(std::move(list))));
            break;
        }
        case ActionCode::Extends: {
            Value superclass = pop();
            Value subclass = pop();
            Object* sub = subclass.asObject();
            Object* sup = superclass.asObject();
            if (sub && sup) {
                Object* proto = heap_.make(ObjectKind::Plain, getMember(superclass, "prototype").asObject());
                defineValue(proto, "__constructor__", superclass);
                if (version_ < 7)
                    defineValue(proto, "constructor", superclass);
                setMember(subclass, "prototype", Value(proto));
            }
            break;
        }
        default:
            break; // unknown actions are skipped
        }
        if (throwing_ && !handleThrow())
            break;
    }
done:
    while (!a.blocks.empty()) {
        if (a.blocks.back().kind == OpenBlock::Kind::With)
            a.scope.resize(std::min(a.scope.size(), a.blocks.back().scopeSize));
        a.blocks.pop_back();
    }
    if (stack_.size() > base)
        stack_.resize(base);
}

} // namespace spoolmar::script
