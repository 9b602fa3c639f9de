#include "field_image_files.h"

#include "engine/io/file_bytes.h"
#include "engine/model/field_defaults.h"
#include "engine/model/symbol_size.h"
#include "engine/script/script_text_fields.h"
#include "engine/script/url_policy.h"

namespace spoolmar {

std::shared_ptr<const TextFieldLook> FieldImageFiles::lookOf(const Instance& field) {
    const auto* edit = as<EditTextCharacter>(field.character);
    const Movie* movie = field.characterMovie();
    if (!edit || !movie || !edit->html || !edit->hasText)
        return nullptr;
    if (auto it = looks_.find(edit); it != looks_.end())
        return it->second;
    if (looks_.size() >= kMaxFields)
        looks_.clear();
    std::shared_ptr<const TextFieldLook>& kept = looks_[edit];
    const FontCharacter* font = edit->hasFont ? movie->get<FontCharacter>(edit->fontId) : nullptr;
    auto look = std::make_shared<TextFieldLook>(fieldLookOf(*edit, font, edit->initialText));
    const std::vector<TextImage>& images = look->text.images();
    look->imageFiles.assign(images.size(), nullptr);
    bool any = false;
    for (size_t k = 0; k < images.size(); ++k)
        if (script::namesImageFile(images[k].src) && !exportedSymbolSize(*movie, images[k].src))
            any = (look->imageFiles[k] = file(images[k].src)) != nullptr || any;
    if (!any)
        return kept = nullptr;
    look->text.sizeImages([&](const TextImage& image) -> std::optional<std::pair<double, double>> {
        if (auto size = exportedSymbolSize(*movie, image.src))
            return size;
        if (auto it = files_.find(image.src); it != files_.end() && it->second)
            return std::pair<double, double>(it->second->width, it->second->height);
        return std::nullopt;
    });
    look->version = 1;
    return kept = std::move(look);
}

std::shared_ptr<const PixelBitmap> FieldImageFiles::file(const std::string& src) {
    if (auto it = files_.find(src); it != files_.end())
        return it->second;
    if (files_.size() >= kMaxFiles)
        files_.clear(); // the looks that show them keep their pictures
    std::shared_ptr<const PixelBitmap>& picture = files_[src];
    const std::string what = "The movie asked <img src>(\"" + src + "\"); ";
    script::UrlDecision d = script::decideUrl("<img src>", src, "", moviePath_);
    if (!d.allowed) {
        notice_(d.message);
        return nullptr;
    }
    // The file's real place, right before it is opened: a link may lead out of the folder.
    script::UrlDecision place = script::confirmRealPlace(d.path, moviePath_);
    if (!place.allowed && !place.path.empty()) {
        notice_(what + place.message);
        return nullptr;
    }
    ReadResult<std::vector<uint8_t>> bytes =
        readRegularFile(place.allowed ? place.path : d.path, script::ScriptTextFields::kMaxImageFileBytes);
    if (!bytes) {
        notice_(what + "the file could not be read");
        return nullptr;
    }
    picture = decode_ ? decode_(*bytes) : nullptr;
    if (!picture || picture->width <= 0 || picture->height <= 0) {
        notice_(what + "the file is no picture this player decodes");
        picture = nullptr;
    }
    return picture;
}

} // namespace spoolmar
