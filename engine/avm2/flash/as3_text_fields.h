// The TextFields of an ActionScript 3 movie: each keeps the state the ActionScript 1/2 fields keep
// (script::TextFieldState: its looks for the painter, the format new text takes, its rules), tied to
// the display object's record. Fields made with `new TextField()` show an edit text of the player's
// own; fields the timeline placed start from their DefineEditText. One field at a time has the
// keyboard: typing and the editing keys change it within its rules, as the control's input asks.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>

#include "engine/model/character.h"
#include "engine/model/text_editing.h"
#include "engine/model/text_positions.h"
#include "engine/script/field_input.h"
#include "engine/script/text_field_state.h"

namespace spoolmar::avm2::flash {

struct As3TextField {
    script::TextFieldState state;
    std::unique_ptr<EditTextCharacter> made; // the edit text a script-made field shows
    const Movie* movie = nullptr;            // whose fonts it draws with (embedFonts)
    // gridFitType as set (0 none, 1 pixel, 2 subpixel): glyphs are fitted only with advanced
    // anti-aliasing.
    uint8_t gridFitType = 1;
    bool mouseWheelEnabled = true; // the wheel over it scrolls its lines
    // Its selection (anchor to caret) as it was last left without the focus.
    size_t anchor = 0, caret = 0;
    // Its text as the measures last laid it out, at the looks' version then: a script asking for
    // every line or character in turn lays it out once.
    struct Laid {
        uint32_t version = 0;
        TextLayout layout;
        std::unique_ptr<TextPositions> at;
        std::u32string all;
    };
    std::shared_ptr<const Laid> laid;
};

class As3TextFields {
public:
    // Fields scripts may make while the movie plays.
    static constexpr size_t kMaxMadeFields = 10000;

    void setMetrics(std::shared_ptr<TextMetrics> metrics) { metrics_ = std::move(metrics); }
    TextMetrics& metrics();
    // The measures of the embedded fonts a field draws with (the renderer's); null when none of its
    // runs names one.
    using FontMeasures = std::function<std::unique_ptr<TextMetrics>(const Movie&, const TextFieldLook&)>;
    void setFontMeasures(FontMeasures measures) { fontMeasures_ = std::move(measures); }
    // What `f` is laid out with: its embedded fonts' measures when it draws with them (kept in `own`),
    // else the device's.
    TextMetrics& metricsOf(const As3TextField& f, std::unique_ptr<TextMetrics>& own);

    // The field of a record, made from `edit` (the timeline's field) or as a new script field.
    As3TextField* field(uint32_t record) {
        auto it = fields_.find(record);
        return it == fields_.end() ? nullptr : &it->second;
    }
    const As3TextField* field(uint32_t record) const {
        auto it = fields_.find(record);
        return it == fields_.end() ? nullptr : &it->second;
    }
    // `movie` holds the fonts it may embed.
    As3TextField* make(uint32_t record, const EditTextCharacter* edit, const FontCharacter* font,
                       const Movie* movie);

    // The looks changed (text, format, box): laid out again, the box fitted when autoSize asks.
    void changed(As3TextField& f);
    TextLayout layout(const As3TextField& f);

    // Focus and editing. `local` is the field's own twips. Whether the focus or caret changed.
    bool press(uint32_t record, Point local);
    void focus(uint32_t record); // kNone: none
    uint32_t focused() const { return focus_; }
    // Typing into the focused input field; true when it took the keys. `*changedText` says whether
    // its text changed (the movie then hears Event.CHANGE).
    bool type(std::u32string_view text, bool* changedText);
    bool key(script::EditKey key, bool shift, bool byWord, bool* changedText);
    bool blink(bool shown);
    // A field's selection, anchor to caret: the focused field's as edited, another's as last left.
    std::pair<size_t, size_t> selection(uint32_t record);
    void select(uint32_t record, size_t anchor, size_t caret);
    // The field's text changed by a script: the focused field's editing takes it.
    void textSet(uint32_t record);
    // The wheel over a field: its lines scrolled by `lines` (down for more), within its text; whether
    // it scrolled.
    bool scrollBy(uint32_t record, int lines);
    // Where a field is scrolled to (first line shown, twips across), to tell when a change scrolled it.
    std::pair<size_t, double> scrollOf(uint32_t record) const {
        const As3TextField* f = field(record);
        return f ? std::pair<size_t, double>(f->state.look->scrollLine, f->state.look->scrollX)
                 : std::pair<size_t, double>(0, 0);
    }
    // Whether the focused field takes typing: an input field without a style sheet.
    bool typable();
    // The format of the link (a run with a url) under `local` (the field's own twips) of a field's
    // text; none where there is no link.
    std::optional<TextFormat> linkAt(uint32_t record, Point local);
    // The focused field's selection (none from a password field), and cutting it from an input field.
    std::u32string selectedText();
    bool cut();
    // Pictures of the image files <img> tags named, by src (null: none could be had), kept while the
    // movie plays; past the limit they start over (the fields showing them keep theirs).
    static constexpr size_t kMaxKeptImageFiles = 64;
    std::unordered_map<std::string, std::shared_ptr<const PixelBitmap>>& imageFiles() { return imageFiles_; }

    // Characters [begin, end) of the field's text give way to `inserted`, in its defaultTextFormat;
    // the others keep their formats.
    static void splice(script::TextFieldState& s, size_t begin, size_t end, const std::u32string& inserted);

    // The record went: its field goes.
    void forget(uint32_t record);

    static constexpr uint32_t kNone = UINT32_MAX;

private:
    As3TextField* focusedField();
    void takeText(As3TextField& f);
    void commit(As3TextField& f);
    void show(As3TextField& f);

    std::unordered_map<uint32_t, As3TextField> fields_;
    std::shared_ptr<TextMetrics> metrics_;
    FontMeasures fontMeasures_;
    std::unordered_map<std::string, std::shared_ptr<const PixelBitmap>> imageFiles_;
    size_t madeCount_ = 0;
    uint32_t version_ = 0;
    uint32_t focus_ = kNone;
    TextEditing editing_;
    bool caretShown_ = true;
};

} // namespace spoolmar::avm2::flash
