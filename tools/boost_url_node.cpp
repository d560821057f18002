// Boost.URL compiled into the equivalence check under node: its runner can
// play in a room, so it reads room links (online/url_parts.h). Natively
// the programs link Debian's library; the node build has none, so it
// compiles the library's own sources in, here, once.
#include <boost/url/src.hpp>
