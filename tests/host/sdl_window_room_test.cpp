// The window in an online room, on a virtual display against the real room
// server: it joins a room the runner made, catches up, takes the seat it
// asked for, and the name typed into it with xdotool reaches the room's
// file and every screen: the window ends on the screen the room's replay
// ends on. Its title shows its line to the server, and a server lost for
// good ends it with its own status and one line; it plays over TLS too.

#if defined(VORX_GAME_PATH) && defined(VORX_SCRIPT_PATH)

#include "host/sdl_xvfb.h"

#include <fstream>
#include <iterator>

#include "core/palette.h"
#include "host/common/replay_file.h"
#include "server/server_process.h"
#include "support/scratch_dir.h"
#include "support/self_signed.h"

namespace vorx {
namespace {

using namespace xtest;

// A PGM of palette indices as a screenshot reads it back: the first of the
// game's colours that looks the same (colour 16 is black like 0, for one).
std::vector<int> asShown(const std::string& pgm) {
    const std::string header = "P5\n320 200\n255\n";
    if (pgm.size() != header.size() + 64000) return {};
    const auto& pal = displayPalette();
    std::vector<int> px(64000);
    for (std::size_t i = 0; i < px.size(); ++i) {
        const Rgb& c = pal[static_cast<unsigned char>(pgm[header.size() + i])];
        px[i] = -1;
        for (int j = 0; j < 32 && px[i] < 0; ++j) {
            const Rgb& d = pal[static_cast<std::size_t>(j)];
            if (std::abs(c.r - d.r) <= 8 && std::abs(c.g - d.g) <= 8 && std::abs(c.b - d.b) <= 8) px[i] = j;
        }
    }
    return px;
}

TEST(SdlWindowRoom, TheWindowJoinsARoomTakesItsSeatAndTypesIntoIt) {
    ASSERT_TRUE(onPath("Xvfb") && onPath("xdotool")) << "Xvfb or xdotool is not installed (scripts/setup.sh test installs them)";
    test::ScratchDir dir;
    test::ServerProcess server(dir.file("rooms"), dir.file("server.log"));
    ASSERT_FALSE(server.url().empty());
    // The runner makes the room, starts a game and types its own name; the
    // game then asks for seat 2's name, which the window is to type.
    CommandResult made = run(std::string(VORX_SCRIPT_PATH) + " --new-room " + server.url() + " --seed 7 --keys 'sAnn{Enter}'");
    ASSERT_EQ(made.status, 0);
    const std::string link = made.out.substr(0, made.out.find('\n'));
    ASSERT_EQ(link.rfind(server.url() + "?room=", 0), 0u) << made.out;
    const std::string file = dir.file("rooms/" + link.substr(link.find("room=") + 5) + ".replay");

    VirtualDisplay display;
    ASSERT_TRUE(display.start());
    Child window;
    int out = ::open(dir.file("window.out").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    window.start({VORX_GAME_PATH, "--join", link, "--seat", "2"}, {{"DISPLAY", display.name()}}, out, -1, true);
    ::close(out);
    const std::string x = "DISPLAY=" + display.name() + " timeout 20 xdotool ";
    // The title names the room once the window is in it.
    CommandResult found = run(x + "search --sync --onlyvisible --name '^VORX - room '");
    ASSERT_EQ(found.status, 0) << "the window did not join the room: " << server.log();
    const std::string id = trimmed(found.out.substr(0, found.out.find('\n')));
    EXPECT_NE(run(x + "getwindowname " + id).out.find(" - seat 2"), std::string::npos);
    EXPECT_NE(server.log().find("seat 2 joined"), std::string::npos) << server.log();
    run(x + "windowfocus --sync " + id);
    run(x + "key --delay 60 B o Return");

    // The keys come back from the room and the game plays them.
    bool all = false;
    for (int i = 0; i < 100 && !all; ++i) {
        all = readReplayFile(file).keys == KeyList{"s", "A", "n", "n", "\r", "B", "o", "\r"};
        if (!all) std::this_thread::sleep_for(100ms);
    }
    ASSERT_TRUE(all) << server.log();
    CommandResult replay = run(std::string(VORX_SCRIPT_PATH) + " --replay " + file + " --screen " + dir.file("replay.pgm"));
    ASSERT_EQ(replay.status, 0) << replay.out;
    std::ifstream in(dir.file("replay.pgm"), std::ios::binary);
    std::vector<int> expected = asShown(std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()));
    ASSERT_EQ(expected.size(), 64000u);
    std::vector<int> shown;
    for (int i = 0; i < 50 && shown != expected; ++i) {
        Image img = screenshot(display.name(), id);
        if (img.width > 0) shown = shownIndices(ShownScreen(img));
        if (shown != expected) std::this_thread::sleep_for(200ms);
    }
    EXPECT_TRUE(shown == expected) << "the window does not show the room's screen";
    window.stop();
    // The window's own rejoin link went to its holder's terminal, not the log.
    std::string lines = test::readWholeFile(dir.file("window.out"));
    EXPECT_NE(lines.find(link + "&seat=2&token="), std::string::npos) << lines;
    std::string token = lines.substr(lines.find("token=") + 6, 32);
    EXPECT_EQ(server.log().find(token), std::string::npos);
}

// Over TLS, its certificate made here and trusted with --ca.
TEST(SdlWindowRoom, TheTitleShowsTheLineAndALostServerEndsTheWindowWithStatusFour) {
    ASSERT_TRUE(onPath("Xvfb") && onPath("xdotool")) << "the window's tests need Xvfb and xdotool";
    test::ScratchDir dir;
    test::CertificateFiles cert = test::makeSelfSignedCertificate(dir);
    ASSERT_TRUE(cert.made) << cert.output;
    test::ServerProcess server(dir.file("rooms"), dir.file("server.log"),
                               {"--tls-cert", cert.certificate, "--tls-key", cert.key});
    ASSERT_EQ(server.url().rfind("https://", 0), 0u) << server.url();
    VirtualDisplay display;
    ASSERT_TRUE(display.start());
    Child window;
    int out = ::open(dir.file("window.out").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    // Its standard error to a file of the test's, through a shell.
    window.start({"/bin/sh", "-c", "exec \"$0\" \"$@\" 2>" + test::shellQuoted(dir.file("window.err")), VORX_GAME_PATH,
                  "--new-room", server.url(), "--ca", cert.certificate, "--seed", "7", "--reconnect-for", "2"},
                 {{"DISPLAY", display.name()}}, out);
    ::close(out);
    const std::string x = "DISPLAY=" + display.name() + " timeout 20 xdotool ";
    CommandResult found = run(x + "search --sync --onlyvisible --name '^VORX - room [0-9a-z]+ - seat 1 - connected$'");
    ASSERT_EQ(found.status, 0) << "no window in its room, connected: " << server.log();
    server.kill9();
    const auto killed = std::chrono::steady_clock::now();
    CommandResult lost = run(x + "search --sync --name '^VORX - room [0-9a-z]+ - seat 1 - reconnecting$'");
    EXPECT_EQ(lost.status, 0) << "the title did not say the line was lost";
    EXPECT_EQ(window.waitFor(20s), 4);
    EXPECT_GE(std::chrono::steady_clock::now() - killed, 2s) << "gave up before its --reconnect-for";
    const std::string err = test::readWholeFile(dir.file("window.err"));
    const std::string lostLine = "vorx: lost the server at " + server.url() + ": reconnecting\n";
    EXPECT_EQ(err.rfind(lostLine + "vorx: gave up: no line to the server at " + server.url() + " for 2 s: ", 0), 0u) << err;
    EXPECT_EQ(err.find('\n', lostLine.size()), err.size() - 1) << "more than one line after the loss: " << err;
}

}  // namespace
}  // namespace vorx

#endif
