#include "field_links.h"

#include "engine/script/machine.h"
#include "engine/script/script_text_fields.h"
#include "engine/script/script_world.h"

#include <algorithm>

namespace spoolmar::script {

namespace {

// The format of the character under (x, y) of the laid-out text, or none.
std::optional<TextFormat> formatAt(const StyledText& text, const TextPositions& at, double x, double y) {
    const auto& starts = at.lineStarts();
    for (size_t line = 0; line < starts.size(); ++line) {
        CaretPlace first = at.placeOn(line, starts[line]);
        if (y < first.top || y >= first.top + first.height)
            continue;
        for (size_t i = starts[line]; i < at.lineEnd(line); ++i) {
            CaretPlace a = at.placeOn(line, i), b = at.placeOn(line, i + 1);
            if (x >= a.x && x < b.x)
                return text.formatOf(i, i + 1);
        }
    }
    return std::nullopt;
}

bool startsWithNoCase(std::string_view s, std::string_view prefix) {
    return s.size() >= prefix.size() &&
           std::equal(prefix.begin(), prefix.end(), s.begin(), [](char a, char b) {
               return std::tolower(static_cast<unsigned char>(a)) ==
                      std::tolower(static_cast<unsigned char>(b));
           });
}

} // namespace

bool followFieldLink(ScriptParts& parts, const Instance& field, Point local) {
    if (!parts.text || !parts.machine)
        return false;
    TextFieldState* s = parts.text->fieldState(field, true);
    if (!s || !s->html)
        return false;
    std::unique_ptr<TextPositions> at = parts.text->positionsOf(field.id);
    if (!at)
        return false;
    const Rect& box = s->look->box;
    const std::optional<TextFormat> under =
        formatAt(s->look->text, *at, local.x - box.xmin - kTextGutter + s->look->scrollX,
                 local.y - box.ymin - kTextGutter +
                     (s->look->scrollLine ? at->placeOn(s->look->scrollLine, 0).top : 0));
    const std::string url = under ? under->url.value_or("") : "";
    if (url.empty())
        return false;
    const std::string target = under->target.value_or("");
    constexpr std::string_view kScheme = "asfunction:";
    if (!startsWithNoCase(url, kScheme)) {
        if (parts.world)
            parts.world->getUrl(url, target, 0);
        return true;
    }
    // "asfunction:name,argument": the function is looked up from the timeline the field sits on.
    std::string_view call = std::string_view(url).substr(kScheme.size());
    size_t comma = call.find(',');
    std::string name(call.substr(0, comma));
    std::vector<Value> args;
    if (comma != std::string_view::npos)
        args.emplace_back(std::string(call.substr(comma + 1)));
    ClipId timeline = field.parent ? static_cast<ClipId>(field.parent->id) : kNoClip;
    ScriptMachine& m = *parts.machine;
    m.beginEvent();
    Value fn = m.variable(timeline, name);
    Object* self = timeline != kNoClip ? m.clipObject(timeline) : nullptr;
    m.callFunction(fn, self ? Value(self) : Value(), args);
    return true;
}

} // namespace spoolmar::script
