// The image files <img> tags name in the HTML fields of a movie without scripts (what the scripts'
// side loads for a scripted movie): read under the movie's file rule (its folder and below), decoded,
// and given to the painter on the field's looks. Each file is asked once; a refusal is said once.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <unordered_map>

#include "engine/model/styled_text.h"
#include "engine/player/instance.h"

namespace spoolmar {

class FieldImageFiles {
public:
    using Decoder = std::function<std::shared_ptr<const PixelBitmap>(std::span<const uint8_t> file)>;
    using Notice = std::function<void(const std::string& line)>;
    // Fields and files kept at once: past them they start over.
    static constexpr size_t kMaxFields = 1024, kMaxFiles = 64;

    FieldImageFiles(std::string moviePath, Decoder decode, Notice notice)
        : moviePath_(std::move(moviePath)), decode_(std::move(decode)), notice_(std::move(notice)) {}

    // The looks of an HTML edit text whose <img> tags name image files, their pictures loaded; null
    // for any other (the painter draws it from its character).
    std::shared_ptr<const TextFieldLook> lookOf(const Instance& field);

private:
    std::shared_ptr<const PixelBitmap> file(const std::string& src);
    std::string moviePath_;
    Decoder decode_;
    Notice notice_;
    std::unordered_map<const void*, std::shared_ptr<const TextFieldLook>> looks_; // by character
    std::unordered_map<std::string, std::shared_ptr<const PixelBitmap>> files_;   // null: not had
};

} // namespace spoolmar
