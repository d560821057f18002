/*
 * Plays a planned run twice to learn which seat each key was asked of. The first pass yields the
 * key list; the second feeds it to a fresh game of the same seed and pairs each key wait with the
 * next key. The paired list can then be split by seat.
 */
#include "seated_keys.h"

#include <stdexcept>

#include "host/common/replay_file.h"
#include "host/script/headless_host.h"
#include "match_driver.h"
#include "host/common/run_chain.h"

namespace vorx::tools {

Settings peopleOnly(int players, int rounds) {
    Settings s;
    s.tankCount = static_cast<std::int16_t>(players);
    s.humanCount = static_cast<std::int16_t>(players);
    s.windOn = 1;
    s.hillsPercent = 55;
    s.borderSetting = 1;
    s.roundsToWin = static_cast<std::int16_t>(rounds);
    return s;
}

std::vector<SeatedKey> seatedMatchKeys(std::uint32_t seed, const Settings& options, int matches) {
    MatchPlan plan;
    plan.seed = seed;
    plan.matches.assign(static_cast<std::size_t>(matches), options);
    plan.escapeRate = 0;
    MatchOutcome outcome;
    playPlannedMatch(plan, 20000000, outcome);
    // Back at the title the game waits for a key nobody supplies, so any other end, such as a
    // spent budget, is refused.
    if (outcome.ended != RunEnd::WaitingForKey || outcome.abandoned)
        throw std::runtime_error("the planned match of seed " + std::to_string(seed) + " did not end at the title");

    // Played again one key per wait, to see whose each key is.
    HeadlessHost host;
    RunChain chain(seededPlan(seed), edgeClockOptions());
    Game g(chain.build(host));
    host.feedKeys({outcome.keys.begin(), outcome.keys.end()});
    std::vector<SeatedKey> seated;
    std::size_t next = 0;
    // With 3 keys, a fourth wait adds nothing: the bound keeps next inside the list.
    host.onKeyWait = [&] {
        if (next < outcome.keys.size()) seated.push_back({host.asked(), outcome.keys[next++]});
    };
    chain.run(g);
    // The list cannot outgrow the keys, so a difference means the second run waited fewer times.
    if (seated.size() != outcome.keys.size())
        throw std::runtime_error("the planned match of seed " + std::to_string(seed) + " took its keys otherwise");
    for (const SeatedKey& k : seated) replayKeyText(k.key);  // throws for a key a log cannot hold
    return seated;
}

std::vector<std::string> keysOfSeat(const std::vector<SeatedKey>& keys, int seat) {
    std::vector<std::string> out;
    for (const SeatedKey& k : keys)
        if (k.seat == seat) out.push_back(k.key);
    return out;
}

}  // namespace vorx::tools
