// Keeps the page for a visit without a network, one build at a time. The
// build writes its hash into this file and into every address the page
// loads its files from (vorx.js?v=HASH), so:
//   - a new build is a new service worker, which fetches all of that build's
//     files into a cache of its own before it takes over; the one before is
//     then deleted. A cache is always one whole build.
//   - the page itself comes from the network while there is one, so a new
//     build shows on the next load; its files, at their new addresses, are
//     not in the old cache and come from the network too. Never half a build.
//   - with no network, the page and its files come from the cache: the build
//     it holds, whole.
'use strict';

var BUILD = '@VORX_BUILD@';
var CACHE = 'vorx-' + BUILD;
// Every file of the page, as it loads them (written by the build).
var FILES = @VORX_FILES@;
var base = new URL('./', self.location).href;
var kept = FILES.map(function (f) { return new URL(f, base).href; });

// Installed from what the page has just fetched: the page registers this
// worker only once its program is running, so the browser holds every file
// already. A file named for this build (NAME?v=BUILD) is this build's
// whatever the browser kept, so it is taken as kept; the others are asked
// again, which costs a 304 when they are unchanged.
self.addEventListener('install', function (event) {
  event.waitUntil(caches.open(CACHE).then(function (cache) {
    return cache.addAll(FILES.map(function (f) {
      return new Request(f, {cache: f.indexOf('?v=' + BUILD) > 0 ? 'force-cache' : 'no-cache'});
    }));
  }).then(function () { return self.skipWaiting(); }));
});

self.addEventListener('activate', function (event) {
  event.waitUntil(caches.keys().then(function (names) {
    return Promise.all(names.filter(function (name) { return name.indexOf('vorx-') === 0 && name !== CACHE; })
                            .map(function (name) { return caches.delete(name); }));
  }).then(function () { return self.clients.claim(); }));
});

self.addEventListener('fetch', function (event) {
  var request = event.request;
  if (request.method !== 'GET') return;
  if (request.mode === 'navigate') {
    // Asked of the server each time (never a copy the browser kept), so a
    // new build is seen on the very next load.
    event.respondWith(fetch(request.url, {cache: 'no-cache', credentials: 'same-origin'}).catch(function () {
      return caches.open(CACHE).then(function (cache) { return cache.match('index.html'); }).then(function (page) {
        return page || Response.error();
      });
    }));
    return;
  }
  // Only the page's own files are kept; anything else (a replay file) is
  // the network's.
  if (kept.indexOf(request.url) < 0) return;
  event.respondWith(caches.open(CACHE).then(function (cache) {
    return cache.match(request).then(function (hit) { return hit || fetch(request); });
  }));
});
