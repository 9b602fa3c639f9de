// flash.display.Loader and LoaderInfo: a local movie or image under the movie's folder (or bytes a
// script holds) shown as the Loader's one child, its LoaderInfo telling of it and sending INIT and
// COMPLETE (or IO_ERROR) on the next tick. A loaded movie's own ActionScript 3 runs (as3_loaded.cpp);
// Bitmap is the content an image gives, AVM1Movie an older movie's.
#include <algorithm>

#include "engine/avm2/byte_array.h"
#include "engine/avm2/conversions.h"
#include "engine/avm2/flash/as3_services.h"
#include "engine/avm2/flash/flash_args.h"
#include "engine/avm2/flash/flash_bitmaps.h"
#include "engine/avm2/flash/flash_net.h"
#include "engine/io/movie_reader.h"

namespace spoolmar::avm2::flash {

namespace {

enum InfoSlot : uint32_t {
    kInfoContent,
    kInfoLoader,
    kInfoUrl,
    kInfoBytes,
    kInfoWidth,
    kInfoHeight,
    kInfoType,
    kInfoParameters,
    kInfoRate,
    kInfoSwfVersion,
    kInfoScriptVersion,
    kInfoSlots
};
enum LoaderSlot : uint32_t { kLdInfo, kLdSlots };

// A display object of these classes gets its record, bound to the instance a timeline gave it.
uint32_t bindDisplay(Machine& m, Value self) {
    As3Movie& mv = As3Movie::of(m);
    HostRecord* r = mv.record(self);
    const uint32_t index = r ? uint32_t(r - &mv.recordAt(0)) : mv.newRecord(self.o);
    if (InstanceId bound = mv.takeBinding(self))
        mv.bind(index, bound);
    return index;
}

Value infoConstruct(Machine& m, Value self, std::span<const Value>) {
    if (hasSlots(self, kInfoSlots)) {
        auto& s = self.o->slots_;
        s[kInfoContent] = s[kInfoLoader] = s[kInfoUrl] = s[kInfoType] = Value::null();
        s[kInfoBytes] = s[kInfoWidth] = s[kInfoHeight] = s[kInfoRate] = Value::integer(0);
        s[kInfoSwfVersion] = s[kInfoScriptVersion] = Value::integer(0);
        s[kInfoParameters] = Value::object(m.newObject());
    }
    return self;
}
template <uint32_t Slot> Value infoGet(Machine&, Value self, std::span<const Value>) {
    return hasSlots(self, kInfoSlots) ? self.o->slots_[Slot] : Value::null();
}

// What a LoaderInfo tells of a movie.
void describeMovie(Machine& m, Value info, const Movie& movie) {
    auto& s = info.o->slots_;
    s[kInfoWidth] = Value::integer(movie.header.frameSize.width() / 20);
    s[kInfoHeight] = Value::integer(movie.header.frameSize.height() / 20);
    s[kInfoType] = m.str("application/x-shockwave-flash");
    s[kInfoRate] = Value::number(movie.header.frameRate);
    s[kInfoSwfVersion] = Value::integer(movie.header.version);
    s[kInfoScriptVersion] = Value::integer(movie.usesActionScript3() ? 3 : 2);
}

// loaderURL: the file that asked the load (the movie's own), or a root's own URL.
Value infoLoaderUrl(Machine& m, Value self, std::span<const Value>) {
    if (!hasSlots(self, kInfoSlots))
        return Value::null();
    if (self.o->slots_[kInfoLoader].isNullish())
        return self.o->slots_[kInfoUrl];
    const std::string& path = As3Movie::of(m).services().moviePath();
    return m.str(path.empty() ? "" : "file://" + path);
}

// The one domain the movie and the movies it loads define their names in.
Value infoDomain(Machine& m, Value, std::span<const Value>) {
    return m.getPublic(As3Movie::of(m).findClass("flash.system.ApplicationDomain"), "currentDomain");
}

Value loaderConstruct(Machine& m, Value self, std::span<const Value>) {
    bindDisplay(m, self);
    if (hasSlots(self, kLdSlots)) {
        Value info = m.construct(Value::object(As3Movie::of(m).classes().loaderInfo), {});
        if (hasSlots(info, kInfoSlots))
            info.o->slots_[kInfoLoader] = self;
        self.o->slots_[kLdInfo] = info;
    }
    return self;
}
Value loaderInfoOf(Value loader) {
    return hasSlots(loader, kLdSlots) ? loader.o->slots_[kLdInfo] : Value::null();
}
Value getContentLoaderInfo(Machine&, Value self, std::span<const Value>) {
    return loaderInfoOf(self);
}
Value getContent(Machine&, Value self, std::span<const Value>) {
    Value info = loaderInfoOf(self);
    return hasSlots(info, kInfoSlots) ? info.o->slots_[kInfoContent] : Value::null();
}

template <bool Stop> Value unload(Machine& m, Value self, std::span<const Value>) {
    Value info = loaderInfoOf(self);
    if (!hasSlots(info, kInfoSlots))
        return Value();
    As3Movie& mv = As3Movie::of(m);
    if (HostRecord* loader = mv.record(self))
        mv.cancelContent(uint32_t(loader - &mv.recordAt(0)));
    HostRecord* r = mv.record(info.o->slots_[kInfoContent]);
    if (!r)
        return Value();
    const uint32_t content = uint32_t(r - &mv.recordAt(0));
    if (Stop)
        mv.stopContent(content);
    mv.detach(content);
    info.o->slots_[kInfoContent] = Value::null();
    // The LoaderInfo hears its content went (an unload, or another load into the Loader).
    mv.dispatch(info, m.construct(Value::object(mv.classes().event), std::vector<Value>{m.str("unload")}),
                false);
    return Value();
}

bool isMovie(std::span<const uint8_t> b) {
    return b.size() >= 8 && (b[0] == 'F' || b[0] == 'C' || b[0] == 'Z') && b[1] == 'W' && b[2] == 'S';
}

// The file's content becomes the Loader's child; INIT then COMPLETE follow on the next tick.
void show(Machine& m, Value self, std::span<const uint8_t> bytes, const std::string& url) {
    As3Movie& mv = As3Movie::of(m);
    Value info = loaderInfoOf(self);
    if (!hasSlots(info, kInfoSlots))
        return;
    unload<false>(m, self, {});
    auto& s = info.o->slots_;
    s[kInfoUrl] = m.str(url);
    s[kInfoBytes] = Value::uinteger(uint32_t(bytes.size()));
    Value content;
    if (isMovie(bytes)) {
        ReadResult<Movie> movie = LoadMovie(bytes);
        if (!movie) {
            mv.notice("The movie asked Loader.load(\"" + url +
                      "\"): the file could not be read: " + movie.error());
            sendLater(m, info, ioErrorEvent(m, "Error #2124: Loaded file is an unknown type. URL: " + url));
            return;
        }
        auto shared = std::make_shared<const Movie>(std::move(*movie));
        describeMovie(m, info, *shared);
        HostRecord* loader = mv.record(self);
        std::string why;
        if (loader && !mv.loadContent(uint32_t(loader - &mv.recordAt(0)), shared, info, bytes, &why)) {
            mv.notice("The movie asked Loader.load(\"" + url + "\"): refused, " + why);
            sendLater(m, info, ioErrorEvent(m, "Error #2124: Loaded file is an unknown type. URL: " + url));
        }
        return; // made on the next tick, with INIT and COMPLETE
    } else {
        std::shared_ptr<const PixelBitmap> image = mv.services().decodeImage(bytes);
        if (!image) {
            mv.notice("The movie asked Loader.load(\"" + url + "\"): the file is no image this player reads");
            sendLater(m, info, ioErrorEvent(m, "Error #2124: Loaded file is an unknown type. URL: " + url));
            return;
        }
        content = newBitmapShowing(m, std::make_shared<PixelBitmap>(*image));
        if (!mv.record(content))
            return;
        s[kInfoWidth] = Value::integer(image->width);
        s[kInfoHeight] = Value::integer(image->height);
        s[kInfoType] = m.str(bytes.size() > 1 && bytes[0] == 0xFF ? "image/jpeg" : "image/png");
    }
    s[kInfoContent] = content;
    HostRecord* loader = mv.record(self);
    HostRecord* child = mv.record(content);
    if (loader && child)
        mv.attach(*loader, uint32_t(child - &mv.recordAt(0)), -1);
    for (const char* type : {"init", "complete"})
        sendLater(m, info, m.construct(Value::object(mv.classes().event), std::vector<Value>{m.str(type)}));
}

Value load(Machine& m, Value self, std::span<const Value> args) {
    As3Movie& mv = As3Movie::of(m);
    const std::string url = requestUrl(m, arg(args, 0));
    auto bytes = mv.services().readLocal("Loader.load", url);
    if (!bytes) {
        mv.notice(bytes.error());
        sendLater(m, loaderInfoOf(self), ioErrorEvent(m, "Error #2035: URL Not Found. URL: " + url));
        return Value();
    }
    show(m, self, *bytes, url);
    return Value();
}

// loadBytes(ByteArray): a movie or image a script holds.
Value loadBytes(Machine& m, Value self, std::span<const Value> args) {
    ByteArrayData* d = byteArrayOf(arg(args, 0));
    if (!d)
        m.throwError(m.builtins().typeError, "Parameter bytes must be non-null.", 2007);
    const std::vector<uint8_t> bytes = d->bytes_;
    show(m, self, bytes, "");
    return Value();
}

Value bitmapConstruct(Machine& m, Value self, std::span<const Value>) {
    bindDisplay(m, self);
    return self;
}
// The LoaderInfo of the file a display object belongs to: a loaded movie's, else the movie's own.
Value rootLoaderInfo(Machine& m, Value self, std::span<const Value>) {
    As3Movie& mv = As3Movie::of(m);
    if (HostRecord* r = mv.record(self))
        if (Value loaded = mv.contentInfoOf(*r); loaded.isObject())
            return loaded;
    static constexpr const char16_t* kKey = u"$rootLoaderInfo";
    Value stage = mv.stageObject();
    if (!stage.isObject())
        return Value::null();
    if (Value* kept = stage.o->dyn().find(kKey))
        return *kept;
    Value info = m.construct(Value::object(mv.classes().loaderInfo), {});
    if (hasSlots(info, kInfoSlots)) {
        auto& s = info.o->slots_;
        const std::string& path = mv.services().moviePath();
        s[kInfoUrl] = m.str(path.empty() ? "" : "file://" + path);
        s[kInfoContent] = mv.objectFor(mv.player().root());
        describeMovie(m, info, mv.player().movie());
    }
    stage.o->dyn().set(kKey, info, false);
    return info;
}

} // namespace

void setLoaderContent(Machine&, Value info, Value content) {
    if (hasSlots(info, kInfoSlots))
        info.o->slots_[kInfoContent] = content;
}

void defineLoaderClasses(Machine& m, FlashClasses& c) {
    c.loaderInfo = m.defineClass("flash.display::LoaderInfo", c.eventDispatcher, infoConstruct, nullptr);
    Traits* t = c.loaderInfo->instanceTraits_;
    addSlotsOf(m, t,
               {"$content", "$loader", "$url", "$bytes", "$width", "$height", "$type", "$parameters", "$rate",
                "$swfVersion", "$scriptVersion"});
    accessorOf(m, t, "content", infoGet<kInfoContent>, nullptr);
    accessorOf(m, t, "loader", infoGet<kInfoLoader>, nullptr);
    accessorOf(m, t, "url", infoGet<kInfoUrl>, nullptr);
    accessorOf(m, t, "loaderURL", infoLoaderUrl, nullptr);
    accessorOf(m, t, "bytesLoaded", infoGet<kInfoBytes>, nullptr);
    accessorOf(m, t, "bytesTotal", infoGet<kInfoBytes>, nullptr);
    accessorOf(m, t, "width", infoGet<kInfoWidth>, nullptr);
    accessorOf(m, t, "height", infoGet<kInfoHeight>, nullptr);
    accessorOf(m, t, "contentType", infoGet<kInfoType>, nullptr);
    accessorOf(m, t, "parameters", infoGet<kInfoParameters>, nullptr);
    accessorOf(m, t, "frameRate", infoGet<kInfoRate>, nullptr);
    accessorOf(m, t, "swfVersion", infoGet<kInfoSwfVersion>, nullptr);
    accessorOf(m, t, "actionScriptVersion", infoGet<kInfoScriptVersion>, nullptr);
    accessorOf(m, t, "applicationDomain", infoDomain, nullptr);

    ClassObject* loader = m.defineClass("flash.display::Loader", c.container, loaderConstruct, nullptr);
    t = loader->instanceTraits_;
    addSlotsOf(m, t, {"$contentLoaderInfo"});
    traitMethod(m, t, "load", load, 1);
    traitMethod(m, t, "loadBytes", loadBytes, 1);
    traitMethod(m, t, "unload", unload<false>, 0);
    traitMethod(m, t, "unloadAndStop", unload<true>, 0);
    traitMethod(m, t, "close", unload<false>, 0);
    accessorOf(m, t, "contentLoaderInfo", getContentLoaderInfo, nullptr);
    accessorOf(m, t, "content", getContent, nullptr);

    c.avm1Movie = m.defineClass("flash.display::AVM1Movie", c.displayObject, bitmapConstruct, nullptr);

    defineBitmapDataClass(m, c);
    defineBitmapClass(m, c);

    defineAccessor(m, displayTraitsFrom(c, c.displayObject), "loaderInfo", rootLoaderInfo, nullptr);
}

} // namespace spoolmar::avm2::flash
