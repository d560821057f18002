#include "core/services.h"

#include <bit>

namespace vorx {

std::string readKey(Game& g) { return g.host.takeKey(); }

float randomUnit(Game& g) { return g.random.next(); }

float clockSeconds(Game& g) {
    TimeOfDay t = g.host.timeOfDay();
    return single((t.hours * 60.0 + t.minutes) * 60.0 + t.seconds + t.hundredths / 100.0);
}

void calibrateDelay(Game& g) {
    g.host.consoleWrite("\nCompensating for fast cpus...\n");
    float t0 = clockSeconds(g);
    // 1000 steps of the counting loop; volatile keeps the compiler from
    // removing it.
    volatile double counter = 0;
    while (counter < 1000) counter = counter + 1;
    // The elapsed time is a single-precision value like the clock readings;
    // across midnight it is negative and so is the factor.
    float elapsed = single(static_cast<double>(clockSeconds(g)) - t0);
    g.state.speedFactor = single(10.0 / (static_cast<double>(elapsed) + 0.0001));
}

std::string nextKey(Game& g, int asked) {
    std::string key = readKey(g);
    while (key.empty()) {
        g.host.waitForKey(g.screen, asked);
        key = readKey(g);
    }
    return key;
}

void waitKey(Game& g, int asked) {
    std::string key = nextKey(g, asked);
    char c = key.back();
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    g.state.lastKey = std::string(1, c);
}

}  // namespace vorx
