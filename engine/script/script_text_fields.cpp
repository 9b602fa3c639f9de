#include "script_text_fields.h"

#include "clip_tree.h"
#include "engine/model/symbol_size.h"
#include "frame_loop.h"
#include "machine.h"
#include "movie_loading.h"
#include "script_world.h"

#include <algorithm>
#include <cctype>

namespace spoolmar::script {

std::optional<std::string> ScriptTextFields::textFor(const Instance& editText) {
    if (!parts_.runs())
        return std::nullopt;
    // A field bound to a variable shows it, whoever set it last; else what a script set. The name is
    // a copy: finding the value may run a script that removes the field.
    auto* edit = as<EditTextCharacter>(editText.character);
    auto field = fields_.find(editText.id);
    std::string variable = field != fields_.end() ? field->second.variable
                           : edit                 ? edit->variableName
                                                  : std::string();
    InstanceId id = editText.id;
    Instance* parent = editText.parent;
    if (edit && !variable.empty() && parent)
        if (auto value = machine().variableText(parent->id, variable))
            return value;
    auto it = texts_.find(id);
    if (it != texts_.end())
        return it->second;
    return std::nullopt;
}

std::optional<std::string> ScriptTextFields::shownText(const Instance& editText) const {
    if (!parts_.runs())
        return std::nullopt;
    if (auto shown = shownTexts_.find(editText.id); shown != shownTexts_.end())
        return shown->second;
    if (auto set = texts_.find(editText.id); set != texts_.end())
        return set->second;
    return std::nullopt;
}

std::shared_ptr<const TextFieldLook> ScriptTextFields::textFieldLook(const Instance& editText) const {
    auto it = fields_.find(editText.id);
    if (!parts_.runs() || it == fields_.end())
        return nullptr;
    return it->second.look;
}

void ScriptTextFields::followVariable(InstanceId id) {
    Instance* i = parts_.player.find(id);
    if (!i || i->kind() != CharacterKind::EditText)
        return;
    std::optional<std::string> shown = textFor(*i);
    if (!(i = parts_.player.find(id))) // a conversion's script removed it
        return;
    if (!shown) {
        shownTexts_.erase(id);
        return;
    }
    auto it = fields_.find(id);
    if (it != fields_.end() && !it->second.tookIn(*shown)) {
        TextFieldState& state = it->second;
        state.setText(*shown, state.html);
        countText(state);
        fitField(*i, state);
        state.look->version = ++lookVersion_;
    }
    shownTexts_[id] = std::move(*shown);
}

void ScriptTextFields::followVariables() {
    std::vector<InstanceId> fields;
    for (Instance* i : parts_.tree->allInstances())
        if (i->kind() == CharacterKind::EditText)
            fields.push_back(i->id);
    for (InstanceId id : fields)
        followVariable(id);
}

TextFieldState* ScriptTextFields::fieldState(const Instance& i, bool make) {
    auto* edit = as<EditTextCharacter>(i.character);
    if (!edit)
        return nullptr;
    auto it = fields_.find(i.id);
    if (it != fields_.end())
        return &it->second;
    if (!make)
        return nullptr;
    InstanceId id = i.id;
    std::string shown = textOf(id);
    // Finding the text may run a script that removed the field, or reached its looks first.
    Instance* now = parts_.player.find(id);
    if (!now)
        return nullptr;
    if (auto made = fields_.find(id); made != fields_.end())
        return &made->second;
    const Movie& movie = now->characterMovie() ? *now->characterMovie() : parts_.player.movie();
    const FontCharacter* font = edit->hasFont ? movie.get<FontCharacter>(edit->fontId) : nullptr;
    TextFieldState state = TextFieldState::fromCharacter(*edit, font, shown);
    state.look->version = ++lookVersion_;
    TextFieldState& made = fields_.emplace(id, std::move(state)).first->second;
    countText(made);
    return &made;
}

void ScriptTextFields::countText(TextFieldState& field) {
    std::size_t now = field.look->text.length() + field.source.size();
    styledChars_ = styledChars_ - field.counted + now;
    field.counted = now;
    if (styledChars_ <= kMaxStyledFieldChars)
        return;
    if (!saidTooMuchText_)
        parts_.world->notice(
            "A text field shows nothing: the movie's text fields hold more text than this player keeps");
    saidTooMuchText_ = true;
    field.look->text = StyledText(); // its source stays: the same text is not taken in again
    styledChars_ -= now;
    field.counted = 0;
}

void ScriptTextFields::forgetField(InstanceId id) {
    auto it = fields_.find(id);
    if (it == fields_.end())
        return;
    styledChars_ -= std::min(styledChars_, it->second.counted);
    fields_.erase(it);
}

TextFieldState* ScriptTextFields::textField(ClipId field, bool make) {
    Instance* i = parts_.find(field);
    return i ? fieldState(*i, make) : nullptr;
}

void ScriptTextFields::textFieldChanged(ClipId field) {
    auto it = fields_.find(static_cast<InstanceId>(field));
    if (it == fields_.end())
        return;
    countText(it->second);
    if (it->second.autoSize != AutoSize::None) // laying the text out costs in proportion to its length
        machine().charge(it->second.look->text.length() * 4);
    if (Instance* i = parts_.find(field))
        fitField(*i, it->second);
    it->second.look->version = ++lookVersion_;
}

TextMetrics& ScriptTextFields::metricsFor(const Instance& i, const TextFieldState& s,
                                          std::unique_ptr<TextMetrics>& own) {
    if (s.look->embedFonts && embeddedMetrics_) {
        const Movie& movie = parts_.tree->movieOf(i);
        // Finding the fonts the runs name looks through the movie's characters.
        machine().charge(16 + movie.characters().size() / 2);
        if ((own = embeddedMetrics_(movie, *s.look)))
            return *own;
    }
    static ApproximateMetrics approximate;
    return textMetrics_ ? *textMetrics_ : approximate;
}

void ScriptTextFields::fitField(const Instance& i, TextFieldState& s) {
    // Images whose tags give no size take their symbol's.
    if (!s.look->text.images().empty() && parts_.tree) {
        const Movie& movie = parts_.tree->movieOf(i);
        loadImageFiles(movie, s);
        s.look->text.sizeImages([&](const TextImage& image) -> std::optional<std::pair<double, double>> {
            if (auto size = exportedSymbolSize(movie, image.src))
                return size;
            if (auto it = imageFiles_.find(image.src); it != imageFiles_.end() && it->second)
                return std::pair<double, double>(it->second->width, it->second->height);
            return std::nullopt;
        });
    } else {
        s.look->imageFiles.clear();
    }
    if (s.autoSize == AutoSize::None)
        return;
    std::unique_ptr<TextMetrics> own;
    s.fitBox(metricsFor(i, s, own));
}

bool namesImageFile(std::string_view src) {
    if (std::size_t q = src.find_first_of("?#"); q != std::string_view::npos)
        src = src.substr(0, q);
    std::size_t dot = src.rfind('.');
    if (dot == std::string_view::npos)
        return false;
    std::string ext(src.substr(dot + 1));
    std::transform(ext.begin(), ext.end(), ext.begin(),
                   [](unsigned char c) { return char(std::tolower(c)); });
    return ext == "png" || ext == "jpg" || ext == "jpeg" || ext == "gif";
}

void ScriptTextFields::loadImageFiles(const Movie& movie, TextFieldState& s) {
    const std::vector<TextImage>& images = s.look->text.images();
    s.look->imageFiles.assign(images.size(), nullptr);
    for (std::size_t k = 0; k < images.size(); ++k)
        if (namesImageFile(images[k].src) && !exportedSymbolSize(movie, images[k].src))
            s.look->imageFiles[k] = imageFile(images[k].src);
}

std::shared_ptr<const PixelBitmap> ScriptTextFields::imageFile(const std::string& src) {
    if (auto it = imageFiles_.find(src); it != imageFiles_.end())
        return it->second;
    if (imageFiles_.size() >= kMaxKeptImageFiles)
        imageFiles_.clear(); // the fields that show them keep their pictures
    std::shared_ptr<const PixelBitmap> picture;
    if (parts_.loading && imageDecoder_) {
        if (std::optional<std::vector<std::uint8_t>> bytes =
                parts_.loading->loadBytes("<img src>", src, kMaxImageFileBytes)) {
            machine().charge(64 + bytes->size() / 16); // decoding costs in proportion to the file
            picture = imageDecoder_(*bytes);
            if (!picture || picture->width <= 0 || picture->height <= 0) {
                parts_.world->notice("The movie asked <img src>(\"" + src +
                                     "\"); the file is no picture this player decodes");
                picture = nullptr;
            }
        }
    }
    imageFiles_.emplace(src, picture);
    return picture;
}

TextLayout ScriptTextFields::layoutField(ClipId field) {
    Instance* i = parts_.find(field);
    TextFieldState* s = i ? fieldState(*i, false) : nullptr;
    if (!s)
        return {};
    std::unique_ptr<TextMetrics> own;
    return s->layout(metricsFor(*i, *s, own));
}

std::unique_ptr<TextPositions> ScriptTextFields::positionsOf(ClipId field) {
    Instance* i = parts_.find(field);
    TextFieldState* s = i ? fieldState(*i, false) : nullptr;
    if (!s)
        return nullptr;
    std::unique_ptr<TextMetrics> own;
    TextMetrics& metrics = metricsFor(*i, *s, own);
    return std::make_unique<TextPositions>(s->look->text, s->layout(metrics), metrics);
}

void ScriptTextFields::looksChanged(ClipId field) {
    auto it = fields_.find(static_cast<InstanceId>(field));
    if (it != fields_.end())
        it->second.look->version = ++lookVersion_;
}

// A field made by a script: an edit text of the program's own, 12-point black device text in the box
// given, placed at its corner.
ClipId ScriptTextFields::createTextField(ClipId parent, std::string_view newName, int depth,
                                         const Bounds& box) {
    Instance* p = parts_.find(parent);
    if (!p || madeFields_.size() >= kMaxScriptTextFields)
        return kNoClip;
    auto twips = [](double px) { return static_cast<int32_t>(std::clamp(px, -1e6, 1e6) * kTwips); };
    auto field = std::make_unique<EditTextCharacter>();
    field->bounds = {0, std::max(0, twips(box.xmax - box.xmin)), 0, std::max(0, twips(box.ymax - box.ymin))};
    field->hasText = true;
    field->hasTextColor = true;
    field->fontHeight = 240;
    field->readOnly = true;
    Instance* n = parts_.player.createInstance(*p, 0, depth + kScriptDepthOffset, std::string(newName));
    if (!n)
        return kNoClip;
    n->timeline.reset(); // a field holds no display list
    n->character = field.get();
    n->matrix.tx = twips(box.xmin);
    n->matrix.ty = twips(box.ymin);
    n->scriptMoved = true;
    texts_[n->id] = "";
    madeFields_.push_back(std::move(field));
    ClipId id = n->id;
    parts_.frames->drain();
    return id;
}

std::string ScriptTextFields::textOf(ClipId field) {
    if (Instance* i = parts_.find(field); i && fields_.count(i->id)) {
        InstanceId id = i->id;
        followVariable(id);
        auto it = fields_.find(id); // the variable's conversion may have removed it
        return it != fields_.end() ? it->second.look->text.plain() : std::string();
    }
    auto it = texts_.find(static_cast<InstanceId>(field));
    if (it != texts_.end())
        return it->second;
    Instance* i = parts_.find(field);
    if (!i)
        return "";
    if (auto t = textFor(*i))
        return *t;
    auto* e = as<EditTextCharacter>(i->character);
    return e && e->hasText ? e->initialText : "";
}

void ScriptTextFields::setText(ClipId field, std::string_view text) {
    if (Instance* i = parts_.find(field)) {
        texts_[i->id] = std::string(text.substr(0, 1 << 16));
        auto* e = as<EditTextCharacter>(i->character);
        Instance* parent = i->parent;
        TextFieldState* field = fieldState(*i, false);
        // A copy: setting the variable may run a script's watcher, which may remove the field.
        std::string variable = field ? field->variable : e ? e->variableName : std::string();
        shownTexts_[i->id] = texts_[i->id];
        if (field && field->setText(texts_[i->id], false))
            textFieldChanged(i->id); // the same text again leaves the field as it was drawn
        if (!variable.empty() && parent)
            machine().setVariableText(parent->id, variable, text);
    }
}

void ScriptTextFields::forget(InstanceId id) {
    texts_.erase(id);
    shownTexts_.erase(id);
    forgetField(id);
}

void ScriptTextFields::clear() {
    texts_.clear();
    shownTexts_.clear();
    fields_.clear();
    styledChars_ = 0;
}

const Rect* ScriptTextFields::boxOf(InstanceId id) const {
    auto it = fields_.find(id);
    return it != fields_.end() ? &it->second.look->box : nullptr;
}

bool ScriptTextFields::fieldTakesText(const Instance& field) {
    if (TextFieldState* s = parts_.runs() ? fieldState(field, false) : nullptr)
        return s->selectable || s->input;
    const auto* edit = as<EditTextCharacter>(field.character);
    return edit && (!edit->noSelect || !edit->readOnly);
}

} // namespace spoolmar::script
