#include "engine/io/movie_reader.h"

#include <string>
#include <unordered_map>

#include "engine/io/movie_file.h"
#include "engine/io/read_limits.h"
#include "engine/io/tag_readers.h"

namespace spoolmar {

namespace {

constexpr size_t kMaxWarnings = 100;

size_t shapeCost(const ShapeData& s) {
    size_t n = s.fills.size() * sizeof(FillStyle) + s.lines.size() * sizeof(LineStyle) +
               s.paths.size() * sizeof(Path);
    for (const Path& p : s.paths)
        n += p.edges.heldBytes();
    return n;
}

// What a character costs in memory beyond its tag's bytes, roughly.
size_t characterCost(const Character& c) {
    switch (c.kind) {
    case CharacterKind::Shape:
        return shapeCost(static_cast<const ShapeCharacter&>(c).shape);
    case CharacterKind::Morph: {
        const auto& m = static_cast<const MorphCharacter&>(c).morph;
        return shapeCost(m.start) + shapeCost(m.end);
    }
    case CharacterKind::Font: {
        size_t n = 0;
        for (const auto& g : static_cast<const FontCharacter&>(c).glyphs)
            n += shapeCost(g) + sizeof(ShapeData);
        return n;
    }
    case CharacterKind::Text: {
        size_t n = 0;
        for (const auto& r : static_cast<const TextCharacter&>(c).records)
            n += sizeof(TextRecord) + r.glyphs.size() * sizeof(GlyphEntry);
        return n;
    }
    default:
        return 0;
    }
}

struct Tag {
    uint16_t code = 0;
    std::span<const uint8_t> body;
    size_t offset = 0; // of the tag header, in the uncompressed file
};

class MovieReader {
public:
    MovieReader(Movie& movie, const LoadOptions& options, size_t baseOffset)
        : movie_(movie), options_(options), base_(baseOffset) {}

    // Reads tags into `t` up to its End tag. Returns why reading stopped early, or "" at the End tag.
    std::string readTimeline(BitReader& r, Timeline& t, int nesting, const std::string& owner);
    void finish();

private:
    std::string readTag(BitReader& r, Tag& tag, const std::string& owner);
    // A damaged tag: a warning, or the end of the movie when strict. Returns the damage, or "".
    std::string fault(const std::string& why);
    void warn(const std::string& why) {
        if (movie_.warnings.size() < kMaxWarnings)
            movie_.warnings.push_back(why);
    }
    std::string define(const Tag& tag, int nesting, bool root);
    void add(std::shared_ptr<Character> c);
    template <class T> T* find(std::span<const uint8_t> body) {
        auto id = tags::leadingId(body);
        if (!id)
            return nullptr;
        auto it = dict_.find(*id);
        return it != dict_.end() && it->second->kind == T::kKind ? static_cast<T*>(it->second.get())
                                                                 : nullptr;
    }

    Movie& movie_;
    const LoadOptions& options_;
    size_t base_;
    size_t tagCount_ = 0;
    size_t modelBytes_ = 0;
    std::unordered_map<uint16_t, std::shared_ptr<Character>> dict_;
};

std::string MovieReader::readTag(BitReader& r, Tag& tag, const std::string& owner) {
    size_t at = r.position();
    tag.offset = base_ + at;
    if (r.atEnd())
        return owner + " ends without an End tag";
    if (r.remaining() < 2)
        return "the tag header at byte " + std::to_string(tag.offset) + " is cut off";
    uint16_t head = r.u16();
    tag.code = head >> 6;
    size_t length = head & 0x3F;
    if (length == 0x3F) {
        if (r.remaining() < 4)
            return "the tag header at byte " + std::to_string(tag.offset) + " is cut off";
        length = r.u32();
    }
    if (length > r.remaining())
        return tagName(tag.code) + " at byte " + std::to_string(tag.offset) +
               " runs past the end of the file (" + std::to_string(length) + " bytes declared, " +
               std::to_string(r.remaining()) + " left)";
    tag.body = r.take(length);
    if (++tagCount_ > limits::kMaxTags)
        return "more tags than " + std::to_string(limits::kMaxTags);
    // Every tag costs some model memory: its bytes (kept or parsed into larger structures) and the
    // structures it adds (a frame, a command).
    modelBytes_ += length + sizeof(DisplayCommand);
    if (modelBytes_ > limits::kMaxModelBytes)
        return "the movie needs more memory than " + std::to_string(limits::kMaxModelBytes >> 20) + " MB";
    return {};
}

std::string MovieReader::fault(const std::string& why) {
    if (options_.strict)
        return why;
    warn(why);
    return {};
}

void MovieReader::add(std::shared_ptr<Character> c) {
    if (!dict_.emplace(c->id, c).second)
        warn("character " + std::to_string(c->id) + " is defined twice; the first definition is kept");
}

std::string MovieReader::readTimeline(BitReader& r, Timeline& t, int nesting, const std::string& owner) {
    const bool root = nesting == 0;
    // However reading ends, a label on a frame that was never completed names no playable frame.
    struct DropUnfinishedLabels {
        Timeline& t;
        ~DropUnfinishedLabels() {
            std::erase_if(t.labels, [&](const auto& l) { return l.second >= t.frameCount(); });
        }
    } dropUnfinishedLabels{t};
    Frame frame;
    auto frameHasContent = [&] {
        return !frame.commands.empty() || !frame.actions.empty() || !frame.initActions.empty() ||
               !frame.sounds.empty() || !frame.labels.empty();
    };
    for (;;) {
        Tag tag;
        if (std::string why = readTag(r, tag, owner); !why.empty())
            return why;
        std::string damage;
        switch (TagCode(tag.code)) {
        case TagCode::End: {
            // Content after the last ShowFrame makes a frame when the declared count leaves room for it,
            // or when there is no frame at all (a movie of definitions and places closed by End alone).
            size_t declared = root ? movie_.header.frameCount : t.declaredFrameCount;
            if (frameHasContent() && (t.frames.size() < declared || t.frames.empty()))
                t.frames.push_back(std::move(frame));
            return {};
        }
        case TagCode::ShowFrame:
            if (t.frames.size() >= limits::kMaxFrames)
                return owner + " has more frames than " + std::to_string(limits::kMaxFrames);
            frame.commands.shrink_to_fit(); // kept as long as the movie: no room left from growing
            t.frames.push_back(std::move(frame));
            frame = {};
            break;
        case TagCode::PlaceObject:
        case TagCode::PlaceObject2:
        case TagCode::PlaceObject3: {
            auto p = tags::readPlace(tag.body, TagCode(tag.code));
            if (p)
                frame.commands.push_back({std::move(*p), {}, DisplayCommand::Type::Place});
            else
                damage = fault(p.error());
            break;
        }
        case TagCode::RemoveObject:
        case TagCode::RemoveObject2: {
            auto c = tags::readRemove(tag.body, TagCode(tag.code));
            if (c)
                frame.commands.push_back({{}, *c, DisplayCommand::Type::Remove});
            else
                damage = fault(c.error());
            break;
        }
        case TagCode::DoAction:
            frame.actions.emplace_back(tag.body.begin(), tag.body.end());
            break;
        case TagCode::DoInitAction: {
            auto id = tags::leadingId(tag.body);
            if (id)
                frame.initActions.push_back(
                    {*id, std::vector<uint8_t>(tag.body.begin() + 2, tag.body.end())});
            else
                damage = fault("DoInitAction: runs past the end of its tag");
            break;
        }
        case TagCode::FrameLabel: {
            BitReader lr(tag.body);
            std::string name = lr.string(limits::kMaxStringBytes);
            if (lr.failed()) // no terminator: the whole tag is the name
                name.assign(tag.body.begin(), tag.body.end());
            t.labels.emplace(name, int(t.frames.size()));
            frame.labels.push_back(std::move(name));
            break;
        }
        case TagCode::StartSound:
        case TagCode::StartSound2:
        case TagCode::SoundStreamHead:
        case TagCode::SoundStreamHead2:
        case TagCode::SoundStreamBlock:
            frame.sounds.push_back({tag.code, std::vector<uint8_t>(tag.body.begin(), tag.body.end())});
            break;
        case TagCode::DefineSprite: {
            BitReader sr(tag.body);
            auto sprite = std::make_shared<SpriteCharacter>();
            sprite->tagCode = tag.code;
            sprite->id = sr.u16();
            sprite->timeline.declaredFrameCount = sr.u16();
            std::string name = "DefineSprite " + std::to_string(sprite->id);
            if (sr.failed()) {
                damage = fault(name + ": runs past the end of its tag");
                break;
            }
            if (nesting + 1 >= limits::kMaxSpriteNesting) {
                damage =
                    fault(name + ": sprites nested deeper than " + std::to_string(limits::kMaxSpriteNesting));
                break;
            }
            size_t saved = base_;
            base_ += size_t(tag.body.data() - r.bytes().data()) + sr.position();
            BitReader inner(sr.rest());
            std::string why = readTimeline(inner, sprite->timeline, nesting + 1, name);
            base_ = saved;
            if (!why.empty())
                warn(name + ": " + why); // the sprite keeps the frames read before
            add(std::move(sprite));
            break;
        }
        default:
            damage = define(tag, nesting, root);
            break;
        }
        if (!damage.empty())
            return damage;
    }
}

std::string MovieReader::define(const Tag& tag, int /*nesting*/, bool root) {
    const TagCode code = TagCode(tag.code);
    auto put = [&](auto result) -> std::string {
        if (!result)
            return fault(result.error());
        modelBytes_ += characterCost(*result.value());
        if (modelBytes_ > limits::kMaxModelBytes)
            return "the movie needs more memory than " + std::to_string(limits::kMaxModelBytes >> 20) + " MB";
        add(std::move(result.value()));
        return {};
    };
    switch (code) {
    case TagCode::DefineShape:
    case TagCode::DefineShape2:
    case TagCode::DefineShape3:
    case TagCode::DefineShape4:
        return put(tags::readShape(tag.body, code));
    case TagCode::DefineMorphShape:
    case TagCode::DefineMorphShape2:
        return put(tags::readMorphShape(tag.body, code));
    case TagCode::DefineBits:
    case TagCode::DefineBitsJPEG2:
    case TagCode::DefineBitsJPEG3:
    case TagCode::DefineBitsJPEG4:
    case TagCode::DefineBitsLossless:
    case TagCode::DefineBitsLossless2:
        return put(tags::readBitmap(tag.body, code));
    case TagCode::JPEGTables:
        if (movie_.jpegTables.empty())
            movie_.jpegTables.assign(tag.body.begin(), tag.body.end());
        return {};
    case TagCode::DefineFont:
    case TagCode::DefineFont2:
    case TagCode::DefineFont3:
        return put(tags::readFont(tag.body, code));
    case TagCode::DefineFont4:
        return put(tags::readFont4(tag.body));
    case TagCode::DefineFontAlignZones: {
        std::string error;
        if (auto* font = find<FontCharacter>(tag.body)) {
            if (!tags::readFontAlignZones(tag.body, *font, error))
                warn(error);
        } else {
            warn("DefineFontAlignZones names no font defined before it");
        }
        return {};
    }
    case TagCode::CSMTextSettings: {
        TextRenderSettings settings;
        if (!tags::readTextSettings(tag.body, settings))
            warn("CSMTextSettings runs past the end of its tag");
        else if (auto* text = find<TextCharacter>(tag.body))
            text->renderSettings = settings;
        else if (auto* edit = find<EditTextCharacter>(tag.body))
            edit->renderSettings = settings;
        return {};
    }
    case TagCode::DefineFontInfo:
    case TagCode::DefineFontInfo2: {
        std::string error;
        if (auto* font = find<FontCharacter>(tag.body)) {
            if (!tags::readFontInfo(tag.body, code, *font, error))
                return fault(error);
        } else {
            warn(tagName(tag.code) + " names no font defined before it");
        }
        return {};
    }
    case TagCode::DefineText:
    case TagCode::DefineText2:
        return put(tags::readText(tag.body, code));
    case TagCode::DefineEditText:
        return put(tags::readEditText(tag.body));
    case TagCode::DefineButton:
    case TagCode::DefineButton2:
        return put(tags::readButton(tag.body, code));
    case TagCode::DefineButtonCxform: {
        std::string error;
        if (auto* button = find<ButtonCharacter>(tag.body)) {
            if (!tags::readButtonCxform(tag.body, *button, error))
                return fault(error);
        } else {
            warn("DefineButtonCxform names no button defined before it");
        }
        return {};
    }
    case TagCode::DefineButtonSound:
        if (auto* button = find<ButtonCharacter>(tag.body))
            button->sounds = RawTag{tag.code, std::vector<uint8_t>(tag.body.begin(), tag.body.end())};
        else
            warn("DefineButtonSound names no button defined before it");
        return {};
    case TagCode::DefineVideoStream:
        return put(tags::readVideoStream(tag.body));
    case TagCode::VideoFrame: {
        std::string error;
        if (auto* video = find<VideoCharacter>(tag.body)) {
            if (!tags::readVideoFrame(tag.body, *video, error))
                return fault(error);
            if (!error.empty())
                warn(error);
        } else {
            warn("VideoFrame names no video stream defined before it");
        }
        return {};
    }
    case TagCode::DefineSound: {
        auto id = tags::leadingId(tag.body);
        if (!id)
            return fault("DefineSound: runs past the end of its tag");
        auto s = std::make_shared<SoundCharacter>();
        s->id = *id;
        s->tagCode = tag.code;
        s->tag = {tag.code, std::vector<uint8_t>(tag.body.begin(), tag.body.end())};
        add(std::move(s));
        return {};
    }
    default:
        break;
    }
    if (!root)
        return {}; // movie-level tags mean nothing inside a sprite
    BitReader r(tag.body);
    switch (code) {
    case TagCode::SetBackgroundColor:
        if (!movie_.hasBackground) {
            RGBA c = r.rgb();
            if (!r.failed()) {
                movie_.background = c;
                movie_.hasBackground = true;
            }
        }
        break;
    case TagCode::FileAttributes: {
        uint32_t flags = 0;
        for (size_t i = 0; i < 4 && i < tag.body.size(); ++i)
            flags |= uint32_t(tag.body[i]) << (8 * i);
        movie_.fileAttributes = flags;
        break;
    }
    case TagCode::ExportAssets:
    case TagCode::SymbolClass: { // the same records: a character id and the name it goes by
        const bool exported = code == TagCode::ExportAssets;
        std::vector<ExportedAsset>& names = exported ? movie_.exports : movie_.symbolClasses;
        uint16_t count = r.u16();
        for (uint16_t i = 0; i < count && !r.failed(); ++i) {
            ExportedAsset a;
            a.id = r.u16();
            a.name = r.string(limits::kMaxStringBytes);
            if (!r.failed())
                names.push_back(std::move(a));
        }
        if (r.failed())
            warn(exported ? "ExportAssets: runs past the end of its tag"
                          : "SymbolClass: runs past the end of its tag");
        break;
    }
    case TagCode::ImportAssets:
    case TagCode::ImportAssets2: {
        ImportedAssets imp;
        imp.url = r.string(limits::kMaxStringBytes);
        if (code == TagCode::ImportAssets2)
            r.skip(2);
        uint16_t count = r.u16();
        for (uint16_t i = 0; i < count && !r.failed(); ++i) {
            ExportedAsset a;
            a.id = r.u16();
            a.name = r.string(limits::kMaxStringBytes);
            if (!r.failed())
                imp.assets.push_back(std::move(a));
        }
        if (r.failed())
            warn(tagName(tag.code) + ": runs past the end of its tag");
        movie_.imports.push_back(std::move(imp));
        break;
    }
    case TagCode::ScriptLimits: {
        ScriptLimits l;
        l.maxRecursionDepth = r.u16();
        l.timeoutSeconds = r.u16();
        if (!r.failed())
            movie_.scriptLimits = l;
        break;
    }
    case TagCode::Protect:
        movie_.isProtected = true;
        break;
    case TagCode::EnableDebugger:
    case TagCode::EnableDebugger2:
        movie_.debuggerEnabled = true;
        break;
    case TagCode::Metadata:
        movie_.metadata = r.string(limits::kMaxStringBytes);
        break;
    case TagCode::DoABC:
    case TagCode::DoABCPlain: {
        movie_.hasAbc = true;
        AbcBlock block;
        block.tagCode = tag.code;
        block.frame = movie_.root.frameCount();
        if (code == TagCode::DoABC) {
            block.flags = r.u32();
            block.name = r.string(limits::kMaxStringBytes);
            if (r.failed()) {
                warn("DoABC: its flags and name run past the end of its tag");
                break;
            }
        }
        const size_t start = tag.body.size() - r.remaining();
        block.bytes.assign(tag.body.begin() + std::ptrdiff_t(start), tag.body.end());
        movie_.abcBlocks.push_back(std::move(block));
        break;
    }
    default:
        break; // unknown or not needed: skipped
    }
    return {};
}

void MovieReader::finish() {
    for (auto& [id, c] : dict_)
        movie_.addCharacter(std::move(c));
    dict_.clear();
}

} // namespace

ReadResult<Movie> LoadMovie(std::span<const uint8_t> bytes, const LoadOptions& options) {
    auto body = ReadBody(bytes);
    if (!body)
        return ReadError{body.error()};
    Movie movie;
    movie.header = body->header;
    // Offsets in messages count from the start of the uncompressed file.
    size_t headerSize = body->header.compression == Compression::None
                            ? size_t(body->tags.data() - bytes.data())
                            : size_t(body->tags.data() - body->storage.data()) + 8;
    MovieReader reader(movie, options, headerSize);
    BitReader r(body->tags);
    std::string damage = reader.readTimeline(r, movie.root, 0, "the movie");
    reader.finish();
    // The stream's fault explains why the tags ended early; a damaged stream that still decoded into an
    // End tag has lost frames on the way when fewer came out than the header declares.
    if (!body->damage.empty() && (!damage.empty() || movie.playableFrames() < movie.header.frameCount))
        damage = body->damage;
    else if (!damage.empty() && body->header.compression == Compression::None &&
             bytes.size() < body->header.declaredLength)
        damage = "the file is cut short (" + std::to_string(bytes.size()) + " of the " +
                 std::to_string(body->header.declaredLength) + " bytes its header declares)";
    movie.damage = std::move(damage);
    if (movie.isDamaged() && movie.playableFrames() == 0)
        return ReadError{movie.damage};
    return movie;
}

} // namespace spoolmar
