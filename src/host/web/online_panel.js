// The page's online play, beside the picture: "Play online" (a new room on
// the page's own server), the room's link ready to copy, the seats with who
// is connected and whose key the game waits for, a takeover for a gone
// player's seat, and a short chat. The game itself talks to the server
// (web_online.cpp); it tells this panel what changed through
// window.vorxOnline.tell and asks it where the server is and which seat
// this browser holds in the room. window.vorx.online reports the room for
// tests: {room, link, seat, asked, keys, connected, line, ahead, notTaken,
// seats}. The line is shown as the game names it: "connecting",
// "connected", "reconnecting" or "gave up", over the panel while it is not
// connected; never "connected" on a dead line.
//
// A seat follows its player: its token is kept in the browser's local
// storage, per room, until the match ends, so the room's link opened again
// (another tab, the browser restarted) takes the seat back. The seat's own
// link, PAGE?room=CODE&seat=N#token=TOKEN, moves it to another browser; the
// token rides in the fragment, which no server ever sees, and is taken out
// of the address as soon as the page reads it.
'use strict';

(function () {
  var $ = function (id) { return document.getElementById(id); };
  var status = null;      // the latest status from the game
  var chatLines = [];     // the last lines of the chat, oldest first
  var kMaxChatLines = 50;
  // Keys the game did not take: the count shown last, and until when the
  // latest such news stays on screen.
  var notTakenSeen = 0, notTakenShown = 0, notTakenUntil = 0, kNotTakenMs = 4000;

  function seatKey(room) { return 'vorx.seat.' + room; }
  function noteKey(room) { return 'vorx.note.' + room; }
  var query = new URLSearchParams(location.search);
  var roomAsked = query.get('room') || '';
  var startedAt = performance.now();

  function store(key, value) {
    try {
      if (value === null) localStorage.removeItem(key); else localStorage.setItem(key, value);
    } catch (e) { /* private mode: the seat lasts as long as the tab */ }
  }
  function stored(key) {
    try { return localStorage.getItem(key) || ''; } catch (e) { return ''; }
  }

  // A seat's own link opened here: its token is this browser's from now
  // on, and leaves the address at once (nor is it in the history). The
  // runner's rejoin link, with &token= in the query, is taken the same way.
  (function takeSeatLink() {
    var token = (/^#token=([0-9a-f]{32})$/.exec(location.hash) || [])[1] ||
                (/^[0-9a-f]{32}$/.test(query.get('token') || '') ? query.get('token') : '');
    var seat = /^[1-4]$/.test(query.get('seat') || '') ? query.get('seat') : '';
    if (!token || !seat || !/^[0-9a-z]{8,32}$/.test(roomAsked) || roomAsked === 'new') return;
    store(seatKey(roomAsked), seat + ' ' + token);
    history.replaceState(null, '', location.pathname + '?room=' + roomAsked);
    query = new URLSearchParams(location.search);
  })();

  // A line left by the page before it came back as a watcher.
  var note = '';
  try {
    note = sessionStorage.getItem(noteKey(roomAsked)) || '';
    sessionStorage.removeItem(noteKey(roomAsked));
  } catch (e) { note = ''; }

  // The local game's state, for what the server's presence does not say:
  // how many of the seats the match gives to people, and whether a tank's
  // name has been typed yet.
  function gameState() {
    try { return window.vorx.state ? JSON.parse(window.vorx.state()) : null; } catch (e) { return null; }
  }

  // A string handed to the program without waiting for it (it may be
  // suspended at a wait, where ccall would wait for it to resume).
  function callWithText(name, text) {
    var size = Module.lengthBytesUTF8(text) + 1, at = Module._malloc(size);
    if (!at) return;
    Module.stringToUTF8(text, at, size);
    try {
      Module['_' + name](at);
    } finally {
      Module._free(at);
    }
  }

  // A seat by its player's name once typed; before, by its number (the
  // presence names a tank by its default name until then).
  function nameOf(seat, state) {
    var typed = state && state.tanks && state.tanks[seat] && state.tanks[seat].name;
    if (!status || !typed) return 'seat ' + seat;
    for (var i = 0; i < status.seats.length; ++i)
      if (status.seats[i].seat === seat) return status.seats[i].name || 'seat ' + seat;
    return 'seat ' + seat;
  }

  // A read-only field with a Copy button that says when it has copied.
  function copyRow(id, value, label) {
    var field = el('input');
    field.id = id;
    field.type = 'text';
    field.readOnly = true;
    field.value = value;
    field.setAttribute('aria-label', label);
    field.style.cssText = 'box-sizing:border-box;flex:1 1 auto;min-width:0;font:12px monospace;color:#eee;' +
                          'background:#000;border:1px solid #555;padding:4px';
    field.addEventListener('focus', function () { field.select(); });
    var copy = el('button', 'Copy');
    copy.type = 'button';
    copy.style.cssText = 'flex:none;white-space:nowrap';
    copy.id = id + '-copy';
    copy.addEventListener('click', function () {
      var done = function () { copy.textContent = 'Copied'; };
      var select = function () {
        field.select();
        copy.textContent = document.execCommand('copy') ? 'Copied' : 'Selected: copy it';
      };
      if (navigator.clipboard && navigator.clipboard.writeText) navigator.clipboard.writeText(value).then(done, select);
      else select();
    });
    var row = el('div', undefined, 'row');
    row.style.flexWrap = 'nowrap';
    row.appendChild(field);
    row.appendChild(copy);
    return row;
  }

  // The line while no room has answered yet: with no network, or a server
  // that does not answer, it says so (the game tries again by itself).
  function reachLine() {
    if (status && status.line === 'gave up') return 'The room server cannot be reached: reload the page to try again.';
    if (!navigator.onLine || performance.now() - startedAt > 2500) return 'The room server cannot be reached: retrying.';
    return 'Connecting to the room...';
  }

  function el(tag, text, cls) {
    var e = document.createElement(tag);
    if (text !== undefined) e.textContent = text;
    if (cls) e.className = cls;
    return e;
  }

  // ---- The online slot ----

  function renderRoom() {
    var slot = $('slot-online');
    if (!slot) return;
    slot.textContent = '';
    if (!status && roomAsked) {
      var waiting = el('p', reachLine(), 'note');
      waiting.id = 'room-reach';
      slot.appendChild(waiting);
      if (note) slot.appendChild(el('p', note, 'note'));
      return;
    }
    if (!status) {
      var row = el('div', undefined, 'row');
      var play = el('button', 'Play online');
      play.type = 'button';
      play.id = 'play-online';
      play.title = 'Make a room on this server and get its link for the others';
      play.addEventListener('click', function () { location.href = location.pathname + '?room=new'; });
      row.appendChild(play);
      slot.appendChild(row);
      return;
    }
    if (status.error) {
      slot.appendChild(el('p', 'The room cannot be reached: ' + status.error, 'note'));
      return;
    }
    if (!status.room) {
      var reach = el('p', reachLine(), 'note');
      reach.id = 'room-reach';
      slot.appendChild(reach);
      return;
    }
    if (status.keys < status.accepted) {
      slot.appendChild(el('p', 'Catching up: ' + status.keys + ' of ' + status.accepted + ' keys...', 'note'));
      return;
    }
    var up = status.line === 'connected';
    if (!up) {
      // Over the panel, first thing: what it shows below may be old news.
      var banner = el('p', status.line === 'gave up' ? 'gave up: ' + (status.gaveUp || 'no line to the server') +
                                                       ' (reload to try again)'
                                                     : status.line + '...', 'note');
      banner.id = 'line-state';
      banner.setAttribute('role', 'status');
      banner.style.cssText = 'font-weight:bold;color:#fc6';
      slot.appendChild(banner);
    }
    // Why this page watches, or the latest refusal: first, where it is seen.
    if (note) slot.appendChild(el('p', note, 'note'));
    slot.appendChild(el('p', (status.seat === 0 ? 'Watching room ' : 'Room ') + status.room +
                              (up ? '' : ' (' + status.line + ')'), 'note'));
    var state = gameState();
    var shared = copyRow('room-link', status.link, "The room's link, for the others to join");
    shared.querySelector('button').id = 'copy-link';
    shared.querySelector('button').textContent = 'Copy link';
    slot.appendChild(shared);
    var own = stored(seatKey(status.room));
    if (status.seat > 0 && own.indexOf(status.seat + ' ') === 0) {
      slot.appendChild(el('p', 'Your seat\'s own link, to play on from another device (keep it to yourself):', 'note'));
      slot.appendChild(copyRow('seat-link', location.origin + location.pathname + '?room=' + status.room + '&seat=' +
                                            status.seat + '#token=' + own.substring(2), "Your seat's own link"));
    }

    var list = el('ul');
    list.id = 'seats';
    list.style.cssText = 'margin:4px 0;padding-left:1.2em';
    // The seats the match gives to people (the game's own count), and any
    // other that someone holds.
    // (Before the game has set itself up it counts no tanks: all are
    // shown, and the panel looks again shortly.)
    var known = !!(state && state.settings && state.settings.tankCount > 0);
    var players = known ? state.settings.humanCount : 4;
    if (!known && !render.again) render.again = setTimeout(function () { render.again = 0; render(); }, 250);
    status.seats.filter(function (s) { return s.seat <= players || s.taken; }).forEach(function (s) {
      // A seat's name once its player has typed one (until then the
      // presence holds the tank's default name).
      var typed = state && state.tanks && state.tanks[s.seat] && state.tanks[s.seat].name;
      var item = el('li', s.seat + (typed && s.name ? ' ' + s.name : '') + (s.seat === status.seat ? ' (you)' : '') + ': ' +
                          (!s.taken ? 'typed by seat 1' : s.takenOver ? 'taken over by seat 1' :
                           s.connected ? 'connected' : 'gone'));
      if (status.seat === 1 && s.seat !== 1 && s.taken && !s.connected && !s.takenOver) {
        var take = el('button', 'Take over');
        take.type = 'button';
        take.style.marginLeft = '6px';
        take.addEventListener('click', function () { Module._vorx_online_takeover(s.seat); });
        item.appendChild(take);
      }
      list.appendChild(item);
    });
    slot.appendChild(list);
    var waiting = status.asked === 0 ? 'The game waits for no one.'
                : !status.connected ? 'Keys wait until the room is back.'
                : status.asked === status.seat ? 'Your key.'
                : 'Waiting for ' + nameOf(status.asked, state) + '.';
    var line = el('p', waiting, 'note');
    line.id = 'waiting-for';
    slot.appendChild(line);
    // A seat taken by number while the count of players could still
    // change, past that count: it is never asked unless the creator adds
    // a player.
    if (status.seat > players) {
      var past = el('p', 'The match has ' + players + (players === 1 ? ' player' : ' players') + ': seat ' + status.seat +
                         ' plays only if the room\'s creator adds players in the options.', 'note');
      past.id = 'seat-past-players';
      slot.appendChild(past);
    }
    if (status.watchers) slot.appendChild(el('p', status.watchers + (status.watchers === 1 ? ' watcher' : ' watchers'), 'note'));
    if (status.notTaken > notTakenSeen) {
      notTakenUntil = performance.now() + kNotTakenMs;
      notTakenShown = status.notTaken - notTakenSeen;
      notTakenSeen = status.notTaken;
      setTimeout(render, kNotTakenMs + 50);
    }
    if (performance.now() < notTakenUntil) {
      var lost = el('p', notTakenShown + (notTakenShown === 1 ? ' key' : ' keys') + ' not taken: ' +
                         status.notTakenWhy, 'note');
      lost.id = 'keys-not-taken';
      slot.appendChild(lost);
    }
  }

  // ---- The chat slot ----

  function renderChat() {
    var slot = $('slot-chat');
    if (!slot) return;
    if (!status || !status.room) {
      slot.textContent = '';
      return;
    }
    var log = $('chat-log');
    if (!log) {
      log = el('div');
      log.id = 'chat-log';
      log.setAttribute('aria-live', 'polite');
      log.style.cssText = 'max-height:10em;overflow-y:auto;font:13px sans-serif';
      var input = el('input');
      input.id = 'chat-input';
      input.type = 'text';
      input.maxLength = 200;
      input.placeholder = 'Say something (Enter sends)';
      input.setAttribute('aria-label', 'Chat');
      input.style.cssText = 'box-sizing:border-box;width:100%;font:13px sans-serif;color:#eee;background:#000;' +
                            'border:1px solid #555;padding:4px';
      input.addEventListener('keydown', function (e) {
        e.stopPropagation();  // the game's keys are the picture's only
        if (e.key !== 'Enter') return;
        var text = input.value.trim();
        if (text) callWithText('vorx_online_chat', text);
        input.value = '';
        // Said: the keys are the game's again.
        var screen = $('screen');
        if (screen) screen.focus();
      });
      slot.appendChild(log);
      slot.appendChild(input);
    }
    log.textContent = '';
    chatLines.forEach(function (c) {
      var p = el('p', undefined, 'note');
      p.appendChild(el('b', c.name + ': '));
      p.appendChild(document.createTextNode(c.text));
      log.appendChild(p);
    });
    log.scrollTop = log.scrollHeight;
  }

  var welcomedAt = 0, catchUpMs = 0;

  function render() {
    var s = status;
    // How long the page took from the room's welcome to play every key the
    // room had accepted then.
    if (s && s.room && !welcomedAt) welcomedAt = performance.now();
    if (s && welcomedAt && !catchUpMs && s.keys >= s.accepted) catchUpMs = performance.now() - welcomedAt;
    // The match is over: the seat has nothing more to take back.
    if (s && s.room && s.seat > 0 && s.accepted > 0 && s.keys >= s.accepted && window.vorx.ended === 'program-end')
      store(seatKey(s.room), null);
    window.vorx.online = s && {
      room: s.room, link: s.link, seat: s.seat, asked: s.asked, keys: s.keys, accepted: s.accepted,
      connected: s.connected, line: s.line, ahead: s.ahead, notTaken: s.notTaken, catchUpMs: catchUpMs,
      seats: s.seats.map(function (x) { return {seat: x.seat, name: x.name, taken: x.taken, connected: x.connected}; }),
      chat: chatLines.slice(), error: s.error
    };
    // A spectator types nothing: no keypad, and the room's lines move up.
    document.documentElement.classList.toggle('watching', !!(s && s.room && s.seat === 0));
    renderRoom();
    renderChat();
  }

  // The game tells its status at every key it plays, before it draws the
  // key's picture: the panel follows once that picture is drawn, once for
  // all that came meanwhile, so a key typed is never kept off the screen by
  // the panel. (A hidden page draws no frames: a timer stands in.)
  var renderPending = false;
  function renderSoon() {
    if (renderPending) return;
    renderPending = true;
    var go = function () {
      if (!renderPending) return;
      renderPending = false;
      render();
    };
    requestAnimationFrame(function () { setTimeout(go, 0); });
    setTimeout(go, 100);
  }

  window.vorxOnline = {
    // The page's game stopped to wait, or ended (page_panel.js): what the
    // panel reads of its state may have changed (the count of players;
    // an online game's end is the room's).
    gameChanged: function () { if (status && status.keys >= status.accepted) render(); },
    // What the game asks of the page.
    ask: function (what) {
      if (what === 'page') return location.origin + location.pathname;
      if (what === 'socket') return (location.protocol === 'https:' ? 'wss://' : 'ws://') + location.host + '/ws';
      if (what.indexOf('token ') === 0) return stored(seatKey(what.substring(6)));
      return '';
    },
    // What the game tells the page.
    tell: function (what, data) {
      if (what === 'status') {
        status = data;
        renderSoon();
      } else if (what === 'seat') {
        // This browser's seat and its secret, to take the seat back from
        // any tab until the match ends; never in the address.
        store(seatKey(data.room), data.seat + ' ' + data.token);
        if (/[?&]room=new\b/.test(location.search))
          history.replaceState(null, '', location.pathname + '?room=' + data.room);
        // A room made here is the room from now on (should this page come
        // back as a watcher, it comes back to this one).
        if (roomAsked === 'new') roomAsked = data.room;
      } else if (what === 'chat') {
        chatLines.push(data);
        if (chatLines.length > kMaxChatLines) chatLines.shift();
        render();
      } else if (what === 'refused') {
        note = 'Key refused: ' + data.reason;
        render();
      } else if (what === 'failed' && roomAsked && /^seat [1-4] (is taken|has no player)/.test(data.reason)) {
        // The seat asked for cannot be had: the page comes back watching
        // the room, and says why and what can be done.
        try { sessionStorage.setItem(noteKey(roomAsked), data.reason.charAt(0).toUpperCase() + data.reason.substring(1) + '. You are watching.'); } catch (e) { /* said nowhere */ }
        location.replace(location.pathname + '?room=' + roomAsked + '&watch');
      } else if (what === 'failed' && roomAsked && /was taken back by another connection/.test(data.reason)) {
        // The seat is played from another tab or device now: this page
        // watches, and the seat stays there.
        try { sessionStorage.setItem(noteKey(roomAsked), 'Your seat is played from another tab or device now: you are watching.'); } catch (e) { /* said nowhere */ }
        location.replace(location.pathname + '?room=' + roomAsked + '&watch');
      } else if (what === 'failed' && roomAsked && /^wrong token for seat/.test(data.reason) && stored(seatKey(roomAsked))) {
        // A token this browser kept that the room no longer knows: dropped,
        // and the room joined afresh.
        store(seatKey(roomAsked), null);
        location.replace(location.pathname + '?room=' + roomAsked);
      } else if (what === 'error' || what === 'failed') {
        note = data.reason;
        if (what === 'failed' && status) status.error = data.reason;
        render();
      } else if (what === 'restart') {
        // Out of step with the room: the page starts again and catches up.
        location.reload();
      }
    },
  };
  window.vorx = window.vorx || {};
  window.vorx.online = null;
  document.addEventListener('DOMContentLoaded', render);
  // Until the room answers, the line says how the server is reached.
  if (roomAsked) {
    var reachTimer = setInterval(function () {
      if (status && status.room) return clearInterval(reachTimer);
      render();
    }, 500);
    window.addEventListener('online', render);
    window.addEventListener('offline', render);
  }
})();
