// As3Movie's text fields as the session reaches them (looks for the scene, focus and typing), and
// what the session gives it of the outside (the movie's file, its sound).
#include "engine/avm2/flash/as3_movie.h"
#include "engine/avm2/flash/as3_services.h"
#include "engine/avm2/flash/as3_text_fields.h"
#include "engine/script/url_policy.h"

#include <algorithm>
#include <cctype>

namespace spoolmar::avm2::flash {

void As3Movie::setMoviePath(const std::string& path) {
    services_->setMoviePath(path);
}

void As3Movie::setSound(script::ScriptSound* sound) {
    services_->setSound(sound);
}

void As3Movie::setTextMetrics(std::shared_ptr<TextMetrics> metrics) {
    text_->setMetrics(std::move(metrics));
}

void As3Movie::setFontMeasures(
    std::function<std::unique_ptr<TextMetrics>(const Movie&, const TextFieldLook&)> measures) {
    text_->setFontMeasures(std::move(measures));
}

std::shared_ptr<const TextFieldLook> As3Movie::textFieldLook(const Instance& editText) const {
    auto it = byInstance_.find(editText.id);
    if (it == byInstance_.end())
        return nullptr;
    const As3TextField* f = text_->field(it->second);
    return f ? f->state.look : nullptr;
}

bool As3Movie::pressField(const Instance* field, Point local) {
    uint32_t index = As3TextFields::kNone;
    if (field) {
        auto it = byInstance_.find(field->id);
        if (it == byInstance_.end()) {
            // A field the timeline placed that no script reached yet gets its TextField now.
            const InstanceId id = field->id;
            inEntry([&] {
                if (Instance* i = player_.find(id))
                    objectFor(*i);
            });
            it = byInstance_.find(id);
        }
        if (it != byInstance_.end() && text_->field(it->second))
            index = it->second;
    }
    const bool took = text_->press(index, local);
    // A press on an "event:" link tells the field's listeners (TextEvent.LINK); other links ask for a
    // page, which the player refuses as it refuses navigateToURL.
    if (index == As3TextFields::kNone)
        return took;
    const std::optional<TextFormat> link = text_->linkAt(index, local);
    if (!link)
        return took;
    const std::string url = link->url.value_or("");
    constexpr std::string_view kScheme = "event:";
    if (url.size() >= kScheme.size() &&
        std::equal(kScheme.begin(), kScheme.end(), url.begin(),
                   [](char a, char b) { return a == std::tolower(static_cast<unsigned char>(b)); })) {
        sendTextEvent(index, "link", false, url.substr(kScheme.size()));
        return took;
    }
    std::string line = script::decideUrl("getURL", url, link->target.value_or(""), "").message;
    if (size_t at = line.find("asked getURL("); at != std::string::npos)
        line.replace(at, 12, "followed a link ");
    notice(line);
    return took;
}

bool As3Movie::fieldTakesText(const Instance& field) const {
    if (auto it = byInstance_.find(field.id); it != byInstance_.end())
        if (const As3TextField* f = text_->field(it->second))
            return f->state.input || f->state.selectable;
    const auto* edit = as<EditTextCharacter>(field.character);
    return edit && (!edit->noSelect || !edit->readOnly);
}

// The user scrolled the field of `record` (typing, the keys, the wheel): it hears Event.SCROLL.
void As3Movie::fieldScrolled(uint32_t record) {
    if (record >= records_.size())
        return;
    RunningMovie r(this);
    machine_->beginTick();
    runOutcome(inEntry([&] {
                   Value event = machine_->construct(Value::object(classes_.event),
                                                     std::vector<Value>{machine_->str("scroll")});
                   dispatch(Value::object(objectOf(records_[record])), event, false);
               }),
               "Event.SCROLL");
}

// TextEvent `type` to the field of `record`: whether no listener prevented it.
bool As3Movie::sendTextEvent(uint32_t record, const char* type, bool cancelable, const std::string& text) {
    if (record >= records_.size())
        return true;
    RunningMovie r(this);
    machine_->beginTick();
    bool allowed = true;
    runOutcome(inEntry([&] {
                   Value event = machine_->construct(
                       Value::object(classes_.textEvent),
                       std::vector<Value>{machine_->str(type), Value::boolean(true),
                                          Value::boolean(cancelable), machine_->str(text)});
                   allowed = dispatch(Value::object(objectOf(records_[record])), event);
               }),
               "TextEvent");
    return allowed;
}

bool As3Movie::typeText(std::u32string_view text) {
    // The field's listeners hear what is typed first, and may keep it out (TEXT_INPUT prevented).
    if (text_->typable() && !sendTextEvent(text_->focused(), "textInput", true, encodeUtf8(text)))
        return true;
    const uint32_t record = text_->focused();
    const auto scrolled = text_->scrollOf(record);
    bool changed = false;
    const bool took = text_->type(text, &changed);
    if (changed)
        textChanged(record);
    if (text_->scrollOf(record) != scrolled)
        fieldScrolled(record);
    return took;
}

bool As3Movie::editKey(script::EditKey key, bool shift, bool byWord) {
    const uint32_t record = text_->focused();
    const auto scrolled = text_->scrollOf(record);
    bool changed = false;
    const bool took = text_->key(key, shift, byWord, &changed);
    if (changed)
        textChanged(record);
    if (text_->scrollOf(record) != scrolled)
        fieldScrolled(record);
    return took;
}

bool As3Movie::hasFocusedField() const {
    return text_->focused() != As3TextFields::kNone;
}

bool As3Movie::blinkCaret(bool shown) {
    return text_->blink(shown);
}

std::u32string As3Movie::selectedText() const {
    return text_->selectedText();
}

bool As3Movie::cutSelection() {
    if (!text_->cut())
        return false;
    textChanged(text_->focused());
    return true;
}

// The user changed a field's text: it hears Event.CHANGE, which bubbles.
void As3Movie::textChanged(uint32_t record) {
    if (record >= records_.size())
        return;
    machine_->beginTick();
    runOutcome(inEntry([&] {
                   Value event =
                       machine_->construct(Value::object(classes_.event),
                                           std::vector<Value>{machine_->str("change"), Value::boolean(true)});
                   dispatch(Value::object(objectOf(records_[record])), event);
               }),
               "Event.CHANGE");
}

} // namespace spoolmar::avm2::flash
