// Text fields as scripts reach them: the text they show (a bound variable's value, or what a script
// set), their looks once a script read or changed them, the fields scripts make (createTextField), and
// their measures (textWidth, autoSize) with the renderer's metrics.
#pragma once

#include "engine/model/text_positions.h"
#include "engine/script/script_parts.h"

#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <unordered_map>
#include <vector>

namespace spoolmar::script {

// Whether an <img> tag's src names an image file by its extension (.png, .jpg, .jpeg, .gif).
bool namesImageFile(std::string_view src);

class ScriptTextFields : public TextFields {
public:
    // Text fields scripts may make (createTextField) while the movie plays.
    static constexpr std::size_t kMaxScriptTextFields = 10000;
    // Characters the fields whose looks scripts reached hold together; a field whose text would go
    // past it shows nothing.
    static constexpr std::size_t kMaxStyledFieldChars = 4'000'000;
    using FontMeasures =
        std::function<std::unique_ptr<TextMetrics>(const Movie& movie, const TextFieldLook& look)>;
    // A PNG, JPEG or GIF file as premultiplied pixels within the bitmap limits; null when it does not
    // decode.
    using ImageDecoder =
        std::function<std::shared_ptr<const PixelBitmap>(std::span<const std::uint8_t> file)>;
    // Image files <img> tags name that are kept (by name) at once: past this they are let go.
    static constexpr std::size_t kMaxKeptImageFiles = 64;
    // The largest image file an <img> tag loads: far beyond a picture that fits the bitmap limits
    // once compressed, and what the limits would refuse anyway is not read.
    static constexpr std::size_t kMaxImageFileBytes = std::size_t(32) << 20;

    explicit ScriptTextFields(ScriptParts& parts) : parts_(parts) {}

    void setTextMetrics(std::shared_ptr<TextMetrics> metrics) { textMetrics_ = std::move(metrics); }
    void setEmbeddedMetrics(FontMeasures metrics) { embeddedMetrics_ = std::move(metrics); }
    void setFontNames(std::function<std::vector<std::string>()> names) { fontNames_ = std::move(names); }
    void setImageDecoder(ImageDecoder decoder) { imageDecoder_ = std::move(decoder); }
    // What the scene shows of a field; runs no script (see ScriptedMovie).
    std::optional<std::string> shownText(const Instance& editText) const;
    std::shared_ptr<const TextFieldLook> textFieldLook(const Instance& editText) const;
    // Every edit text follows its variable, after the scripts of a tick ran.
    void followVariables();
    TextFieldState* fieldState(const Instance& i, bool make);
    // Whether a text field takes the pointer as text: selectable or input, as its scripts left it.
    bool fieldTakesText(const Instance& field);
    // The box of a field whose looks scripts reached (twips); null for others.
    const Rect* boxOf(InstanceId id) const;
    // The instance went: all the field kept goes.
    void forget(InstanceId id);
    // The clip's content was replaced: the text a script set on it goes.
    void forgetSetText(InstanceId id) { texts_.erase(id); }
    // A seek replaced the tree (the fields scripts made stay: scenes may point at them).
    void clear();

    // TextFields
    ClipId createTextField(ClipId parent, std::string_view newName, int depth, const Bounds& box) override;
    std::string textOf(ClipId field) override;
    void setText(ClipId field, std::string_view text) override;
    TextFieldState* textField(ClipId field, bool make) override;
    void textFieldChanged(ClipId field) override;
    TextLayout layoutField(ClipId field) override;
    ClipId focusedField() override;
    bool setFocus(ClipId field) override;
    FieldSelection fieldSelection() override;
    void setFieldSelection(double begin, double end) override;
    void replaceSelection(ClipId field, std::string_view text) override;
    TextMetrics& deviceMetrics() override;
    std::vector<std::string> deviceFontNames() override {
        return fontNames_ ? fontNames_() : std::vector<std::string>();
    }
    // Where the characters of a field whose looks scripts reached stand; null for others.
    std::unique_ptr<TextPositions> positionsOf(ClipId field);
    // The field's looks changed without its text (caret, selection): drawn again.
    void looksChanged(ClipId field);

private:
    // Lays the field out with the measures it is drawn with (`own` keeps embedded ones alive).
    TextMetrics& metricsFor(const Instance& i, const TextFieldState& s, std::unique_ptr<TextMetrics>& own);
    // The field's images take their symbols' sizes where their tags gave none; the box follows the
    // text when autoSize asks it to.
    void fitField(const Instance& i, TextFieldState& s);
    // The field's <img> tags that name image files (no symbol of that name) get their pictures.
    void loadImageFiles(const Movie& movie, TextFieldState& s);
    // The picture of the image file `src` (read under the movie's file rule, decoded); null, said once,
    // when it is refused or cannot be had.
    std::shared_ptr<const PixelBitmap> imageFile(const std::string& src);
    // The text an edit text shows now: its variable's value (converting it may run scripts), or what
    // a script set.
    std::optional<std::string> textFor(const Instance& editText);
    // The field follows its variable; scripts may run, and may remove it.
    void followVariable(InstanceId id);
    void countText(TextFieldState& field);
    void forgetField(InstanceId id);
    ScriptMachine& machine() { return *parts_.machine; }

    ScriptParts& parts_;
    std::unordered_map<InstanceId, std::string> texts_;
    // What edit texts show, as the scripts last left their variables.
    std::unordered_map<InstanceId, std::string> shownTexts_;
    std::unordered_map<InstanceId, TextFieldState> fields_; // fields whose looks scripts reached
    std::shared_ptr<TextMetrics> textMetrics_;
    FontMeasures embeddedMetrics_;
    std::function<std::vector<std::string>()> fontNames_;
    ImageDecoder imageDecoder_;
    std::unordered_map<std::string, std::shared_ptr<const PixelBitmap>> imageFiles_;
    std::uint32_t lookVersion_ = 0;
    std::size_t styledChars_ = 0;
    bool saidTooMuchText_ = false;
    // The characters of fields scripts made; kept while the movie plays (scenes point at them).
    std::vector<std::unique_ptr<EditTextCharacter>> madeFields_;
};

} // namespace spoolmar::script
