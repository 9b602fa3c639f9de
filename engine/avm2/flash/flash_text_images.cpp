// <img> in an ActionScript 3 field's HTML: a src naming a symbol by the class SymbolClass links it
// to (or its export name) shows that symbol; one naming a PNG, JPEG or GIF file is read under the
// movie's folder, as scripts' loads are, and shown decoded. Images whose tags give no size take
// their symbol's or picture's.
#include <algorithm>
#include <cctype>

#include "engine/avm2/flash/as3_services.h"
#include "engine/avm2/flash/as3_text_fields.h"
#include "engine/avm2/flash/flash_text.h"
#include "engine/model/symbol_size.h"

namespace spoolmar::avm2::flash {

namespace {

// Whether a src names an image file by its extension (.png, .jpg, .jpeg, .gif).
bool namesImageFile(std::string_view src) {
    if (size_t q = src.find_first_of("?#"); q != std::string_view::npos)
        src = src.substr(0, q);
    const size_t dot = src.rfind('.');
    if (dot == std::string_view::npos)
        return false;
    std::string ext(src.substr(dot + 1));
    std::transform(ext.begin(), ext.end(), ext.begin(),
                   [](unsigned char c) { return char(std::tolower(c)); });
    return ext == "png" || ext == "jpg" || ext == "jpeg" || ext == "gif";
}

std::shared_ptr<const PixelBitmap> imageFile(As3Movie& mv, const std::string& src) {
    auto& kept = mv.textFields().imageFiles();
    if (auto it = kept.find(src); it != kept.end())
        return it->second;
    if (kept.size() >= As3TextFields::kMaxKeptImageFiles)
        kept.clear();
    std::shared_ptr<const PixelBitmap> picture;
    if (auto bytes = mv.services().readLocal("<img src>", src); !bytes) {
        mv.notice(bytes.error());
    } else if (picture = mv.services().decodeImage(*bytes);
               !picture || picture->width <= 0 || picture->height <= 0) {
        mv.notice("The movie asked <img src>(\"" + src + "\"); the file is no picture this player decodes");
        picture = nullptr;
    }
    kept.emplace(src, picture);
    return picture;
}

} // namespace

void placeFieldImages(Machine& m, As3TextField& f) {
    TextFieldLook& look = *f.state.look;
    const std::vector<TextImage>& images = look.text.images();
    look.imageFiles.assign(images.size(), nullptr);
    if (images.empty())
        return;
    As3Movie& mv = As3Movie::of(m);
    const Movie& movie = f.movie ? *f.movie : mv.player().movie();
    for (size_t k = 0; k < images.size(); ++k)
        if (!exportedSymbolSize(movie, images[k].src) && namesImageFile(images[k].src))
            look.imageFiles[k] = imageFile(mv, images[k].src);
    look.text.sizeImages([&](const TextImage& image) -> std::optional<std::pair<double, double>> {
        const size_t at = size_t(&image - images.data());
        if (auto size = exportedSymbolSize(movie, image.src))
            return size;
        if (at < look.imageFiles.size() && look.imageFiles[at])
            return std::pair<double, double>(look.imageFiles[at]->width, look.imageFiles[at]->height);
        return std::nullopt;
    });
}

} // namespace spoolmar::avm2::flash
