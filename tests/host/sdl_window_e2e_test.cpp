// The real program in a real window, played as a person would: keys typed
// with xdotool, screenshots read back into palette indices and compared
// with what the script runner draws for the same keys on the same fixed
// seed, so the match and its length are the same on every run. A recorded
// match shown in the window ends on the runner's screen too.
#include <gtest/gtest.h>

#if defined(VORX_GAME_PATH) && defined(VORX_SCRIPT_PATH)

#include <signal.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <set>

#include "core/game_state.h"
#include "host/common/key_notation.h"
#include "host/common/replay_file.h"
#include "host/sdl_xvfb.h"
#include "shell/shell.h"
#include "support/key_list_print.h"
#include "support/scratch_dir.h"
#include "support/shell_command.h"
#include "support/whole_file.h"

namespace vorx {
namespace {

using namespace xtest;
using Pixels = std::vector<int>;

using test::centred;
using test::fullRow;

const std::string kHeading = "Name        Wins    Kills    Cash";

// The window's seed: its all-computer round is one of the shortest, about
// 20 seconds.
const std::string kSeed = "2";

// What the script runner's screen is when the game waits for the key after
// `keys` (the window's seed, or a replay's keys when `keys` is empty).
Pixels scriptScreen(const std::string& keys, const std::string& replay = "") {
    test::ScratchDir scratch;
    const std::string name = scratch.file("screen.pgm");
    std::string input = replay.empty() ? " --seed " + kSeed + " --keys '" + keys + "'" : " --replay " + replay;
    CommandResult r = run(std::string(VORX_SCRIPT_PATH) + input + " --screen " + name);
    std::string data = test::readWholeFile(name);
    const std::string header = "P5\n320 200\n255\n";
    if (r.status != 0 || data.size() != header.size() + 64000 || data.compare(0, header.size(), header) != 0) {
        ADD_FAILURE() << "script runner: " << r.status << " " << r.out;
        return Pixels(64000, 0);
    }
    // As a screenshot reads it back: the first of the game's colours that
    // looks the same (colour 16 is black like 0, for one).
    const auto& pal = displayPalette();
    auto shownAs = [&](int index) {
        const Rgb& c = pal[static_cast<std::size_t>(index)];
        for (int i = 0; i < 32; ++i) {
            const Rgb& d = pal[static_cast<std::size_t>(i)];
            if (std::abs(c.r - d.r) <= 8 && std::abs(c.g - d.g) <= 8 && std::abs(c.b - d.b) <= 8) return i;
        }
        return -1;
    };
    Pixels px(64000);
    for (std::size_t i = 0; i < px.size(); ++i) px[i] = shownAs(static_cast<unsigned char>(data[header.size() + i]));
    return px;
}

// The game in a window on its own virtual display.
class Session {
public:
    bool start(std::vector<std::string> args = {"--seed", kSeed}) {
        if (!display_.start()) return false;
        int quiet = open("/dev/null", O_WRONLY);
        args.insert(args.begin(), VORX_GAME_PATH);
        game_.start(args, {{"DISPLAY", display_.name()}}, quiet);
        close(quiet);
        x_ = "DISPLAY=" + display_.name() + " timeout 20 xdotool ";
        CommandResult found = run(x_ + "search --sync --onlyvisible --name '^VORX'");
        if (found.status != 0) return false;
        window_ = trimmed(found.out.substr(0, found.out.find('\n')));
        run(x_ + "windowfocus --sync " + window_);
        run(x_ + "mousemove --window " + window_ + " 20 20");
        return true;
    }
    // Key names as xdotool knows them, typed a little apart.
    void keys(const std::string& names) { run(x_ + "key --delay 40 " + names); }
    Pixels screen() {
        Image img = screenshot(display_.name(), window_);
        if (img.width == 0) return {};
        return shownIndices(ShownScreen(img));
    }
    // Looks at the window until `seen` holds, for at most `limit`.
    std::optional<Pixels> waitFor(const std::function<bool(const Pixels&)>& seen, std::chrono::seconds limit) {
        for (auto until = std::chrono::steady_clock::now() + limit; std::chrono::steady_clock::now() < until;) {
            Pixels px = screen();
            if (!px.empty() && seen(px)) return px;
            std::this_thread::sleep_for(300ms);
        }
        return std::nullopt;
    }
    std::optional<int> exitStatus(std::chrono::milliseconds limit) { return game_.waitFor(limit); }
    void killGame() { game_.signal(SIGKILL); }
    std::string title() { return trimmed(run(x_ + "getwindowname " + window_).out); }

private:
    VirtualDisplay display_;
    Child game_;
    std::string window_, x_;
};

bool titleShown(const Pixels& px) { return rowText(px, 15).find("Start game") != std::string::npos; }

TEST(SdlWindow, OptionsAndAnAllComputerMatchAsAPersonPlaysThem) {
    ASSERT_TRUE(onPath("Xvfb")) << "Xvfb is not installed (scripts/setup.sh test installs it)";
    Session s;
    ASSERT_TRUE(s.start()) << "the game's window did not appear";

    GameState defaults;
    setStartValues(defaults);
    std::set<std::string> names;
    for (int t = 1; t <= 2; ++t) names.insert(defaults.tanks[static_cast<std::size_t>(t)].defaultName);

    // The title.
    auto title = s.waitFor(titleShown, 10s);
    ASSERT_TRUE(title) << "no title";
    EXPECT_EQ(rowText(*title, 15), fullRow(std::string(15, ' ') + "Start game"));
    EXPECT_EQ(rowText(*title, 16), fullRow(std::string(15, ' ') + "Options"));
    EXPECT_EQ(rowText(*title, 17), fullRow(std::string(15, ' ') + "Quit"));
    EXPECT_EQ(rowText(*title, 22), centred(kCreditLine));

    // Options: no players, wind off, flat land, one round to win.
    const std::string optionScript =
        "o{Down}{Left}{Left}{Down}{Left}{Down}{Left}{Left}{Left}{Left}{Left}{Left}{Left}{Left}{Left}{Left}{Left}"
        "{Down}{Down}{Left}";
    s.keys("o");
    ASSERT_TRUE(s.waitFor([](const Pixels& px) { return rowText(px, 1).rfind("O P T I O N S", 0) == 0; }, 10s));
    s.keys("Down Left Left Down Left Down");
    s.keys("Left Left Left Left Left Left Left Left Left Left Left");
    s.keys("Down Down Left");
    Pixels script = scriptScreen(optionScript);
    auto options = s.waitFor([&](const Pixels& px) { return rowText(px, 14) == rowText(script, 14); }, 10s);
    ASSERT_TRUE(options) << "the options screen never showed rounds to win 1";
    // The same seed: the same screen to the pixel, the visit's colour too.
    EXPECT_EQ(*options, script);
    EXPECT_EQ(rowText(*options, 8), fullRow("  Wind:           Off"));
    EXPECT_EQ(rowText(*options, 10), fullRow("  Landscape:      0% Hills"));
    EXPECT_EQ(readCell(*options, 14, 1).ch, '*');
    EXPECT_EQ(readCell(*options, 14, 1).colour, 15);

    s.keys("Escape");
    ASSERT_TRUE(s.waitFor(titleShown, 10s)) << "Escape did not lead back to the title";

    // The match: straight to the round's start, no names to ask.
    s.keys("s");
    auto prompt = s.waitFor([](const Pixels& px) { return rowText(px, 2) == centred("Press any key to start..."); }, 20s);
    ASSERT_TRUE(prompt) << "no round start prompt";
    EXPECT_EQ(*prompt, scriptScreen(optionScript + "{Esc}s"));
    // Flat land: ground of one bright colour across the bottom row.
    std::set<int> ground;
    for (int x = 0; x < kScreenWidth; ++x) ground.insert((*prompt)[static_cast<std::size_t>(199 * kScreenWidth + x)]);
    EXPECT_EQ(ground.size(), 1u);
    EXPECT_GE(*ground.begin(), 9);

    // The computers play it out in real time, the same round as the runner's.
    s.keys("x");
    auto isRoundEnd = [&](const Pixels& px) {
        std::string row = rowText(px, 2);
        if (row == centred("It's a draw!")) return true;
        for (const auto& n : names)
            if (row == centred(n + " wins the round!")) return true;
        return false;
    };
    auto roundEnd = s.waitFor(isRoundEnd, 120s);
    ASSERT_TRUE(roundEnd) << "the round did not end within two minutes";
    EXPECT_EQ(*roundEnd, scriptScreen(optionScript + "{Esc}sx"));

    // The scoreboard, laid out as the script runner lays it out.
    s.keys("x");
    auto board = s.waitFor([](const Pixels& px) { return rowText(px, 5) == fullRow(kHeading); }, 10s);
    ASSERT_TRUE(board) << "no scoreboard";
    EXPECT_EQ(*board, scriptScreen(optionScript + "{Esc}sxx"));

    // Its second showing, then the final screen.
    s.keys("x");
    std::this_thread::sleep_for(1s);
    s.keys("x");
    auto isFinal = [&](const Pixels& px) {
        for (const auto& n : names)
            if (rowText(px, 8) == centred(n + " wins the game!")) return true;
        return false;
    };
    auto final = s.waitFor(isFinal, 20s);
    ASSERT_TRUE(final) << "no final screen";
    EXPECT_EQ(*final, scriptScreen(optionScript + "{Esc}sxxxx"));

    s.keys("x");
    ASSERT_TRUE(s.waitFor(titleShown, 10s)) << "the title did not come back";
    s.keys("q");
    std::optional<int> status = s.exitStatus(10000ms);
    ASSERT_TRUE(status.has_value()) << "the game did not end on q";
    EXPECT_EQ(*status, 0);
}

TEST(SdlWindow, AReplayShownFastEndsOnTheRunnersScreenAndHandsOverTheKeyboard) {
    ASSERT_TRUE(onPath("Xvfb")) << "Xvfb is not installed (scripts/setup.sh test installs it)";
    const std::string replay = std::string(VORX_SOURCE_DIR) + "/tests/replays/people_utilities_draw.replay";
    Session s;
    // Twice as fast: a few seconds, time enough to type into it while it
    // runs (at 16 times it is over in a third of a second).
    ASSERT_TRUE(s.start({"--replay", replay, "--speed", "2"})) << "the game's window did not appear";
    // While it runs the title bar says so; the keys typed meanwhile are
    // ignored (they would open the options, or quit).
    EXPECT_NE(s.title().find("replay"), std::string::npos) << s.title();
    s.keys("o q Escape");
    ASSERT_NE(s.title().find("replay"), std::string::npos) << "the replay was over before the keys were typed";
    Pixels expected = scriptScreen("", replay);
    bool over = false;
    for (auto until = std::chrono::steady_clock::now() + 30s; !over && std::chrono::steady_clock::now() < until;) {
        over = s.title() == "VORX";
        if (!over) std::this_thread::sleep_for(200ms);
    }
    ASSERT_TRUE(over) << "the replay did not end: " << s.title();
    auto shown = s.waitFor([&](const Pixels& px) { return px == expected; }, 10s);
    EXPECT_TRUE(shown) << "the window did not end on the runner's screen";
    // Now the keyboard is the player's: Escape on the weapon line abandons
    // the match and ends the program.
    s.keys("Escape");
    std::optional<int> status = s.exitStatus(10000ms);
    ASSERT_TRUE(status.has_value()) << "the keyboard did not take over";
    EXPECT_EQ(*status, 0);
}

// A player's old replay is replaced by the new recording only once the
// game takes a key, and a window killed outright leaves the recording of
// every key it took.
TEST(SdlWindow, AKilledWindowLeavesItsRecordingInPlaceOfTheOldFile) {
    ASSERT_TRUE(onPath("Xvfb")) << "Xvfb is not installed (scripts/setup.sh test installs it)";
    test::ScratchDir dir;
    const std::string kept = "VORX replay 1\n# the final\nseed 1\nkeys\nq\n";
    const std::string path = dir.write("match.replay", kept);
    Session s;
    ASSERT_TRUE(s.start({"--seed", kSeed, "--record", path, "--force"})) << "the game's window did not appear";
    ASSERT_TRUE(s.waitFor(titleShown, 20s)) << "no title";
    EXPECT_EQ(test::readWholeFile(path), kept) << "replaced before a key was taken";
    s.keys("o Down Right Escape");
    const std::string taken = "o{Down}{Right}{Esc}";
    auto holds = [&] { return test::readWholeFile(path).find("keys\n" + taken) != std::string::npos; };
    for (auto until = std::chrono::steady_clock::now() + 20s; !holds() && std::chrono::steady_clock::now() < until;)
        std::this_thread::sleep_for(100ms);
    s.killGame();
    ASSERT_TRUE(s.exitStatus(10000ms).has_value()) << "the game did not end";
    Replay replay = readReplayFile(path);
    EXPECT_EQ(replay.seed, static_cast<std::uint32_t>(std::stoul(kSeed)));
    EXPECT_EQ(replay.keys, parseKeyNotation(taken));
    // The new recording took the old file's place: nothing else is left.
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir.path())) names.push_back(entry.path().filename());
    EXPECT_EQ(names, std::vector<std::string>{"match.replay"});
}

}  // namespace
}  // namespace vorx

#endif
