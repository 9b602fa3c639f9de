// The world outside a scripted movie's timelines: its clock and stage, the lines it says (trace, and
// the player's own about what it refused), and the requests that leave the movie (getURL, fscommand),
// which url_policy.h decides.
#pragma once

#include "engine/script/script_parts.h"

#include <functional>
#include <optional>
#include <set>
#include <string>
#include <string_view>

namespace spoolmar::script {

class ScriptWorld : public MovieWorld {
public:
    ScriptWorld(ScriptParts& parts, ScriptOutput output) : parts_(parts), output_(std::move(output)) {}

    // A line of the movie's: each at most kMaxLineBytes (the rest counted at its end), at most
    // kMaxLinesPerTick a tick (the rest counted and said once when the next tick begins).
    void say(const std::string& line);
    // Where trace() lines go instead of the output (an empty function drops them).
    void setTraceOutput(ScriptOutput output) { traceOutput_ = std::move(output); }
    // Takes the movie's FSCommands first; true means the host did what was asked, and nothing is said.
    using FsCommandHandler = std::function<bool(std::string_view command, std::string_view args)>;
    void setFsCommandHandler(FsCommandHandler handler) { fsCommandHandler_ = std::move(handler); }
    // Stage.scaleMode or Stage.align as the movie's scripts left them ("" when they do not run).
    std::string stageSetting(std::string_view name);
    // The size in pixels of the output the movie is shown in: under noScale, Stage.width and
    // Stage.height are this size, and a change of it calls the Stage's listeners' onResize.
    void setOutputSize(int width, int height);
    // A tick begins: the lines left out of the last one are told.
    void beginTick();
    // The player's own lines (requests refused, files unread, limits met): each said once.
    void notice(const std::string& line) override;

    double milliseconds() override;
    double stageWidth() override;
    double stageHeight() override;
    void stopSounds() override {}
    void toggleQuality() override {}
    void trace(std::string_view text) override;
    void getUrl(std::string_view url, std::string_view target, int method) override;
    void fsCommand(std::string_view command, std::string_view args) override;

    static constexpr std::size_t kMaxLineBytes = 4096;
    static constexpr std::size_t kMaxLinesPerTick = 1000;

private:
    static constexpr std::size_t kMaxNoticedLines = 1000;
    void write(const std::string& line);
    std::size_t linesThisTick_ = 0;
    std::size_t linesLeftOut_ = 0;
    ScriptParts& parts_;
    bool unscaled(); // Stage.scaleMode is noScale

    ScriptOutput output_;
    std::optional<ScriptOutput> traceOutput_; // unset: trace lines go to output_
    FsCommandHandler fsCommandHandler_;
    std::set<std::string> noticed_;
    int outputWidth_ = 0, outputHeight_ = 0;
};

} // namespace spoolmar::script
