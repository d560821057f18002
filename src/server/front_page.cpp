#include "server/front_page.h"

namespace vorx::server {

std::string frontPage() {
    // The names come from the rooms (players type them), so the list is
    // built with textContent, never as markup.
    return R"(<!DOCTYPE html>
<html lang="en"><head><meta charset="utf-8"><title>VORX rooms</title></head>
<body><h1>VORX rooms</h1>
<p>Public rooms waiting for players (the page itself is not installed on this server):</p>
<ul id="rooms"></ul>
<script>
fetch('/rooms.json').then(r => r.json()).then(list => {
  const ul = document.getElementById('rooms');
  if (!list.rooms.length) { const li = document.createElement('li'); li.textContent = 'none'; ul.append(li); }
  for (const room of list.rooms) {
    const li = document.createElement('li');
    li.textContent = room.room + ': ' + (room.names.join(', ') || 'nobody yet') + ', ' + room.freeSeats + ' seat(s) free';
    ul.append(li);
  }
});
</script></body></html>
)";
}

}  // namespace vorx::server
