#include "host/web/web_online.h"

#include <emscripten.h>

#include <nlohmann/json.hpp>

#include "host/common/run_chain.h"
#include "host/web/web_transport.h"
#include "online/online_host.h"

namespace vorx {

namespace {

// The page's online panel, window.vorxOnline (online_panel.js); each call
// is a no-op when the panel is missing.
EM_JS(int, vorx_online_ask, (const char* what, char* out, int size), {
    var answer = window.vorxOnline ? String(window.vorxOnline.ask(UTF8ToString(what)) || "") : "";
    stringToUTF8(answer, out, size);
    return lengthBytesUTF8(answer);
});
// The second argument must be valid JSON text, since the page parses it before the panel sees it.
EM_JS(void, vorx_online_tell, (const char* what, const char* json), {
    if (window.vorxOnline) window.vorxOnline.tell(UTF8ToString(what), JSON.parse(UTF8ToString(json)));
});

std::string ask(const char* what) {
    // lengthBytesUTF8 gives the whole answer's length without its terminator, so 1023 bytes still
    // fit. From 1024 on the copy would be cut short, and a clipped token or address is worse than
    // none: the result is then empty.
    char answer[1024];
    int length = vorx_online_ask(what, answer, sizeof answer);
    return length < static_cast<int>(sizeof answer) ? std::string(answer) : std::string();
}

void tell(const char* what, const nlohmann::json& j) {
    // Names and chat come from other players; bytes that are not valid UTF-8 are replaced, where
    // the default handler would throw.
    vorx_online_tell(what, j.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace).c_str());
}

}  // namespace

struct WebOnline::Parts {
    online::OnlineOptions options;
    RunPlan plan;
    std::unique_ptr<WebTransport> line;
    std::unique_ptr<RunChain> chain;
    online::OnlineHost* host = nullptr;
    std::string gaveUp;  // why the line was given up, "" while it is not
};

WebOnline::WebOnline(const WebParams& params) : parts_(std::make_unique<Parts>()) {
    online::OnlineOptions& o = parts_->options;
    // A page costs nothing while it tries: it keeps at it through a long
    // cut (a train's tunnel, a laptop's lid) and says "gave up" only after
    // five minutes.
    o.reconnectForSeconds = 300.0;
    o.create = params.room && *params.room == "new";
    o.seed = params.seed;
    o.listed = params.listed;
    if (!o.create) {
        o.room = params.room.value_or("");
        o.watch = params.watch;
        o.seat = params.seat;
        // A seat this browser holds in the room (the page keeps its token
        // until the match ends) is taken back with its token.
        std::string saved = ask(("token " + o.room).c_str());
        std::size_t space = saved.find(' ');
        if (space == 1 && saved[0] >= '1' && saved[0] <= '4' && online::isToken(saved.substr(2)) && !o.watch) {
            o.seat = saved[0] - '0';
            o.token = saved.substr(2);
        }
    }
    RunPlan& plan = parts_->plan;
    plan.seedSource = SeedSource::Room;
    plan.room = RoomPlan{};
    plan.room->create = o.create;
    const std::string page = ask("page");
    if (o.create) {
        plan.room->server = page;
        plan.room->seed = o.seed;
        plan.room->listed = o.listed;
    } else {
        plan.room->link = page + "?room=" + o.room;
        plan.room->seat = o.seat;
        plan.room->watch = o.watch;
        plan.room->token = o.token;
    }
    parts_->line = std::make_unique<WebTransport>(ask("socket"));
}

// Defined here because unique_ptr needs the complete Parts to delete it, and the header only
// declares it.
WebOnline::~WebOnline() = default;

std::string WebOnline::statusJson() const {
    nlohmann::json j = {{"room", ""},      {"link", ""},     {"seat", -1},
                        {"asked", 0},      {"keys", 0},      {"connected", false},
                        {"line", online::lineName(online::Line::Connecting)},
                        {"seats", nlohmann::json::array()}, {"watchers", 0},   {"error", ""}};
    if (!parts_->host) return j.dump();
    const online::OnlineStatus& s = parts_->host->status();
    j["room"] = s.room;
    j["link"] = s.link;
    j["seat"] = s.seat;
    j["asked"] = s.asked;
    j["keys"] = s.played;
    j["accepted"] = s.accepted;
    j["connected"] = s.connected;
    j["line"] = online::lineName(s.line);
    j["ahead"] = s.ahead;
    j["waiting"] = parts_->host->waiting();
    j["notTaken"] = s.notTaken;
    j["notTakenWhy"] = s.notTakenWhy;
    j["gaveUp"] = parts_->gaveUp;
    for (const online::SeatPresence& p : s.seats)
        j["seats"].push_back({{"seat", p.seat}, {"name", p.name}, {"taken", p.taken}, {"connected", p.connected},
                              {"takenOver", p.takenOver}});
    j["watchers"] = s.watchers;
    j["error"] = s.error;
    return j.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

void WebOnline::run(WebHost& edge, std::unique_ptr<Game>& game) {
    Parts& p = *parts_;
    ChainOptions options;
    options.program = "vorx page";
    options.front = [&p](Host& inner) {
        auto host = std::make_unique<online::OnlineHost>(inner, *p.line, p.options);
        p.host = host.get();
        return host;
    };
    p.chain = std::make_unique<RunChain>(p.plan, options);
    game = std::make_unique<Game>(p.chain->build(edge));
    online::OnlineHost& h = *p.host;
    // Online a key may wait for the room rather than the game (too many
    // ahead of it): a held key's repeats are not piled up meanwhile, and a
    // key the full buffer cannot keep is said, with the others not taken.
    edge.holdBackRepeats(true);
    edge.onKeyLost = [&h] { h.keysNotKept(1, "typed while the keyboard buffer was full"); };
    std::string lastToken;
    double lastTold = -1e9;
    h.onStatus = [this, &h, &lastToken, &lastTold] {
        const online::OnlineStatus& s = h.status();
        // While the page catches up, the panel hears of it ten times a
        // second, not at every key.
        const double now = emscripten_get_now();
        if (s.played < s.accepted && now - lastTold < 100.0) return;
        lastTold = now;
        if (!h.token().empty() && h.token() != lastToken && s.seat > 0) {
            lastToken = h.token();
            tell("seat", {{"room", s.room}, {"seat", s.seat}, {"token", h.token()}});
        }
        tell("status", nlohmann::json::parse(statusJson()));
    };
    h.onChat = [](int seat, const std::string& name, const std::string& text) {
        tell("chat", {{"seat", seat}, {"name", name}, {"text", text}});
    };
    h.onRefused = [](std::uint64_t at, int seat, const std::string& reason) {
        tell("refused", {{"at", at}, {"seat", seat}, {"reason", reason}});
    };
    h.onError = [](const std::string& reason) { tell("error", {{"reason", reason}}); };
    h.onFailed = [](const std::string& reason) { tell("failed", {{"reason", reason}}); };
    // The page stays as it is, the panel saying why: a reload tries again.
    h.onGaveUp = [this](const std::string& why) {
        parts_->gaveUp = why;
        tell("status", nlohmann::json::parse(statusJson()));
    };
    // The page cannot unwind its game: it loads again and catches up.
    h.onRestartNeeded = [] { tell("restart", nlohmann::json::object()); };
    p.chain->run(*game);
}

void WebOnline::chat(const std::string& text) {
    if (parts_->host && online::isChatText(text)) parts_->host->chat(text);
}

void WebOnline::takeOver(int seat) {
    if (parts_->host) parts_->host->takeOver(seat);
}

bool WebOnline::waiting() const { return parts_->host && parts_->host->waiting(); }

double WebOnline::unitsWaited() const { return parts_->chain ? parts_->chain->unitsWaited() : 0.0; }

}  // namespace vorx
