// What a script may reach outside its movie. Nothing on the network and no javascript: ever; a movie
// may load another movie only from its own folder or the folders below it. Each refusal comes with the
// line the player prints.
#pragma once

#include <string>
#include <string_view>

namespace spoolmar::script {

struct UrlDecision {
    bool allowed = false;
    std::string path;    // allowed: the local file to load
    std::string message; // refused: what was asked and that nothing was done
};

// `what` names the request in the message ("getURL", "loadMovie", "loadVariables").
UrlDecision decideUrl(std::string_view what, std::string_view url, std::string_view target,
                      std::string_view moviePath);

// Taken right before a file allowed by decideUrl is opened: the file's real place, every link followed
// (`path`), when it lies in the movie's folder or below it; refused otherwise, with the reason in
// `message`: "there is no such file" (`path` empty) or that it lies outside the folder (`path` that
// real place).
UrlDecision confirmRealPlace(const std::string& path, std::string_view moviePath);

// The line printed for an FSCommand: none of them reaches outside the player.
std::string fsCommandMessage(std::string_view command, std::string_view args);

} // namespace spoolmar::script
