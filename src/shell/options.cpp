#include "shell/shell.h"

namespace vorx {

// Not built yet: the title comes back.
void showOptions(Game&) {}

}  // namespace vorx
