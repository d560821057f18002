// The recorded matches of tests/replays: each replay, played through the
// script runner, must end on the state and the screen recorded beside it.
// A difference means the game's behaviour changed. When that was meant,
// scripts/record-replays.sh writes the expectations again.

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "server/tls/secrets.h"
#include "host/common/replay_file.h"
#include "host/script/script_output.h"
#include "host/script/script_runner.h"
#include "script_files.h"

namespace vorx {
namespace {

namespace fs = std::filesystem;

std::vector<fs::path> recordedReplays() {
    std::vector<fs::path> replays;
    for (const auto& entry : fs::directory_iterator(fs::path(VORX_SOURCE_DIR) / "tests" / "replays"))
        if (entry.path().extension() == ".replay") replays.push_back(entry.path());
    std::sort(replays.begin(), replays.end());
    return replays;
}

TEST(RecordedReplays, EachEndsOnItsRecordedStateAndScreen) {
    std::vector<fs::path> replays = recordedReplays();
    ASSERT_GE(replays.size(), 3u) << "tests/replays has lost its recorded matches";
    for (const fs::path& path : replays) {
        SCOPED_TRACE(path.filename().string());
        fs::path base = path;
        base.replace_extension();
        const std::string statePath = base.string() + ".state.json", screenPath = base.string() + ".screen.sha256";
        ASSERT_TRUE(fs::exists(statePath) && fs::exists(screenPath)) << "no expectations beside it";

        Replay replay = readReplayFile(path.string());
        ScriptOptions o;
        o.seed = replay.seed;
        o.keys = replay.keys;
        auto run = runScript(o);
        // Compared as JSON, so a failure names the fields that differ.
        nlohmann::json expected = nlohmann::json::parse(test::readWholeFile(statePath));
        nlohmann::json got = nlohmann::json::parse(stateJson(*run).dump());
        EXPECT_EQ(got, expected) << nlohmann::json::diff(expected, got).dump();
        std::string hash = test::readWholeFile(screenPath);
        hash.erase(hash.find_last_not_of(" \n") + 1);
        const auto& px = run->game.screen.pixels;
        EXPECT_EQ(server::sha256Hex(std::string_view(reinterpret_cast<const char*>(px.data()), px.size())), hash);
    }
}

}  // namespace
}  // namespace vorx
