#include "field_links.h"

#include "engine/script/machine.h"
#include "engine/script/script_text_fields.h"
#include "engine/script/script_world.h"

#include <algorithm>

namespace spoolmar::script {

namespace {

// The character under (x, y) of the laid-out text, or none.
std::optional<size_t> characterAt(const TextPositions& at, double x, double y) {
    const auto& starts = at.lineStarts();
    for (size_t line = 0; line < starts.size(); ++line) {
        CaretPlace first = at.placeOn(line, starts[line]);
        if (y < first.top || y >= first.top + first.height)
            continue;
        for (size_t i = starts[line]; i < at.lineEnd(line); ++i) {
            CaretPlace a = at.placeOn(line, i), b = at.placeOn(line, i + 1);
            if (x >= a.x && x < b.x)
                return i;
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

// The character of an HTML field under `local`, or none.
std::optional<size_t> fieldCharacterAt(ScriptParts& parts, const Instance& field, Point local) {
    if (!parts.text)
        return std::nullopt;
    TextFieldState* s = parts.text->fieldState(field, false);
    if (!s || !s->html)
        return std::nullopt;
    std::unique_ptr<TextPositions> at = parts.text->positionsOf(field.id);
    if (!at)
        return std::nullopt;
    const Rect& box = s->look->box;
    return characterAt(*at, local.x - box.xmin - kTextGutter + s->look->scrollX,
                       local.y - box.ymin - kTextGutter +
                           (s->look->scrollLine ? at->placeOn(s->look->scrollLine, 0).top : 0));
}

} // namespace

std::optional<std::pair<size_t, size_t>> fieldLinkAt(ScriptParts& parts, const Instance& field, Point local) {
    const std::optional<size_t> at = fieldCharacterAt(parts, field, local);
    if (!at)
        return std::nullopt;
    const TextFieldState* s = parts.text->fieldState(field, false);
    // The runs the character's link spans: those around it with the same target.
    const auto& runs = s->look->text.runs();
    size_t start = 0, k = 0;
    for (; k < runs.size() && start + runs[k].text.size() <= *at; ++k)
        start += runs[k].text.size();
    if (k == runs.size())
        return std::nullopt;
    const std::optional<std::string>& url = runs[k].format.url;
    if (!url || url->empty())
        return std::nullopt;
    size_t first = k, last = k, begin = start, end = start + runs[k].text.size();
    while (first > 0 && runs[first - 1].format.url == url)
        begin -= runs[--first].text.size();
    while (last + 1 < runs.size() && runs[last + 1].format.url == url)
        end += runs[++last].text.size();
    return std::make_pair(begin, end);
}

bool LinkHover::leave(ScriptParts& parts) {
    const InstanceId id = std::exchange(field_, 0);
    const Instance* field = id && parts.text ? parts.find(id) : nullptr;
    TextFieldState* s = field ? parts.text->fieldState(*field, false) : nullptr;
    if (!s || s->look->version != version_)
        return false; // changed since: what changed it stands
    s->look->text = std::move(before_);
    parts.text->textFieldChanged(id);
    return true;
}

bool LinkHover::update(ScriptParts& parts, const Instance* field, Point local, bool down) {
    std::optional<std::pair<size_t, size_t>> link;
    TextFieldState* s = nullptr;
    if (field && parts.text && (s = parts.text->fieldState(*field, false)) && s->styleSheet)
        link = fieldLinkAt(parts, *field, local);
    const StyleSheet::Style* style = link ? s->styleSheet->style(down ? "a:active" : "a:hover") : nullptr;
    if (field_ && field && field_ == field->id && link && *link == link_ && active_ == down)
        return false; // still over the same link, as it was
    bool changed = field_ && leave(parts);
    if (!style)
        return changed;
    field_ = field->id;
    link_ = *link;
    active_ = down;
    before_ = s->look->text;
    s->look->text.setFormat(link->first, link->second, StyleSheet::formatOf(*style));
    parts.text->textFieldChanged(field_);
    version_ = s->look->version;
    return true;
}

bool followFieldLink(ScriptParts& parts, const Instance& field, Point local) {
    if (!parts.text || !parts.machine)
        return false;
    TextFieldState* s = parts.text->fieldState(field, true);
    if (!s || !s->html)
        return false;
    const std::optional<size_t> at = fieldCharacterAt(parts, field, local);
    const std::optional<TextFormat> under =
        at ? std::optional(s->look->text.formatOf(*at, *at + 1)) : std::nullopt;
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
