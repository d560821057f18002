/*
 * Judges a plan by its fields alone, without opening a file or reaching a server. The checks run
 * in turn, speed, replay, then room, and the first that fails gives the message, which RunChain's
 * constructor throws as a PlanError.
 */
#include "host/common/run_plan.h"

namespace vorx {

RunPlan seededPlan(std::uint32_t seed) {
    RunPlan plan;
    plan.seedSource = SeedSource::Given;
    plan.seed = seed;
    return plan;
}

std::string planProblem(const RunPlan& plan) {
    // Written as a negated range so that NaN, which fails every comparison, is refused too; 0,
    // 0.25 and 16 pass, 0.1 does not.
    if (!(plan.speed == 0.0 || (plan.speed >= kSlowestSpeed && plan.speed <= kFastestSpeed)))
        return "the speed must be 0 (no time) or from 0.25 to 16";
    if (plan.replay) {
        if (!plan.keysAhead.empty()) return "a replay cannot be combined with keys: the replay holds the keys";
        if (plan.seedSource != SeedSource::Replay) return "a replay cannot be combined with a seed: the replay has its own";
        // The seed is held twice, and run() locks the plan's copy: a different one would play the
        // replay's keys against another game.
        if (plan.seed != plan.replay->seed) return "the seed is not the replay's";
    } else if (plan.seedSource == SeedSource::Replay) {
        return "the seed is the replay's, but there is no replay";
    }
    if (plan.room) {
        const RoomPlan& r = *plan.room;
        if (plan.replay || !plan.keysAhead.empty())
            return "an online room plays the room's keys: no replay and no keys ahead";
        if (plan.seedSource != SeedSource::Room) return "an online room has the room's seed";
        if (r.create) {
            if (r.server.empty()) return "a new room needs the server's address";
            if (!r.link.empty() || r.seat || r.watch || !r.token.empty())
                return "a new room takes seat 1: no link, seat, watching or token";
        } else {
            if (r.link.empty()) return "joining needs the room's link";
            // This asks whether a seed was given, not its value, so a seed of 0 is refused as
            // well.
            if (r.seed || r.listed) return "only a new room takes a seed or is made public";
            if (r.seat && (*r.seat < 1 || *r.seat > 4)) return "the seat must be 1, 2, 3 or 4";
            if (r.watch && (r.seat || !r.token.empty())) return "a spectator takes no seat and no token";
        }
    } else if (plan.seedSource == SeedSource::Room) {
        // RunChain::seed() reads plan_.room without a check when the source is Room, so the two
        // must come together.
        return "the seed is the room's, but there is no room";
    }
    return "";
}

}  // namespace vorx
