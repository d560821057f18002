#pragma once
// The server's own front page, for a server started without the page's
// files: the public rooms waiting for players, read from /rooms.json.

#include <string>

namespace vorx::server {

std::string frontPage();

}  // namespace vorx::server
