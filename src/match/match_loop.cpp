#include "match/match.h"

namespace vorx {

// Not built yet: the title comes back.
void playMatch(Game&) {}

}  // namespace vorx
