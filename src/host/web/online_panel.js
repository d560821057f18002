// The page's online play, beside the picture: "Play online" (a new room on
// the page's own server), the room's link ready to copy, the seats with who
// is connected and whose key the game waits for, a takeover for a gone
// player's seat, and a short chat. The game itself talks to the server
// (web_online.cpp); it tells this panel what changed through
// window.vorxOnline.tell and asks it where the server is and which seat
// this tab held before a reload. window.vorx.online reports the room for
// tests: {room, link, seat, asked, keys, connected, line, ahead, notTaken,
// seats}. The line is shown as the game names it: "connecting",
// "connected", "reconnecting" or "gave up"; never "connected" while it is
// down.
'use strict';

(function () {
  var $ = function (id) { return document.getElementById(id); };
  var status = null;      // the latest status from the game
  var chatLines = [];     // the last lines of the chat, oldest first
  var note = '';          // the latest refusal or error, one line
  var kMaxChatLines = 50;
  // Keys the game did not take: the count shown last, and until when the
  // latest such news stays on screen.
  var notTakenSeen = 0, notTakenShown = 0, notTakenUntil = 0, kNotTakenMs = 4000;

  function seatKey(room) { return 'vorx.seat.' + room; }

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

  function nameOf(seat) {
    if (!status) return 'seat ' + seat;
    for (var i = 0; i < status.seats.length; ++i)
      if (status.seats[i].seat === seat) return status.seats[i].name || 'seat ' + seat;
    return 'seat ' + seat;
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
      slot.appendChild(el('p', 'Connecting to the room...', 'note'));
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
    slot.appendChild(el('p', (status.seat === 0 ? 'Watching room ' : 'Room ') + status.room +
                              (up ? '' : ' (' + status.line + ')'), 'note'));
    var link = el('input');
    link.id = 'room-link';
    link.type = 'text';
    link.readOnly = true;
    link.value = status.link;
    link.setAttribute('aria-label', "The room's link, for the others to join");
    link.style.cssText = 'box-sizing:border-box;width:100%;font:12px monospace;color:#eee;background:#000;' +
                         'border:1px solid #555;padding:4px';
    var copy = el('button', 'Copy link');
    copy.type = 'button';
    copy.id = 'copy-link';
    copy.addEventListener('click', function () {
      link.select();
      if (navigator.clipboard) navigator.clipboard.writeText(status.link).catch(function () { document.execCommand('copy'); });
      else document.execCommand('copy');
      copy.textContent = 'Copied';
    });
    var row = el('div', undefined, 'row');
    row.appendChild(copy);
    slot.appendChild(link);
    slot.appendChild(row);

    var list = el('ul');
    list.id = 'seats';
    list.style.cssText = 'margin:4px 0;padding-left:1.2em';
    status.seats.forEach(function (s) {
      var item = el('li', s.seat + ' ' + (s.name || '') + (s.seat === status.seat ? ' (you)' : '') + ': ' +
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
    var waiting = !up ? 'The room cannot be heard: ' + status.line + '.'
                : status.asked === 0 ? 'The game waits for no one.'
                : status.asked === status.seat ? 'Your key.'
                : 'Waiting for ' + nameOf(status.asked) + '.';
    var line = el('p', waiting, 'note');
    line.id = 'waiting-for';
    slot.appendChild(line);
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
    if (note) slot.appendChild(el('p', note, 'note'));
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
    window.vorx.online = s && {
      room: s.room, link: s.link, seat: s.seat, asked: s.asked, keys: s.keys, accepted: s.accepted,
      connected: s.connected, line: s.line, ahead: s.ahead, notTaken: s.notTaken, catchUpMs: catchUpMs,
      seats: s.seats.map(function (x) { return {seat: x.seat, name: x.name, taken: x.taken, connected: x.connected}; }),
      chat: chatLines.slice(), error: s.error
    };
    renderRoom();
    renderChat();
  }

  window.vorxOnline = {
    // What the game asks of the page.
    ask: function (what) {
      if (what === 'page') return location.origin + location.pathname;
      if (what === 'socket') return (location.protocol === 'https:' ? 'wss://' : 'ws://') + location.host + '/ws';
      if (what.indexOf('token ') === 0) {
        try { return sessionStorage.getItem(seatKey(what.substring(6))) || ''; } catch (e) { return ''; }
      }
      return '';
    },
    // What the game tells the page.
    tell: function (what, data) {
      if (what === 'status') {
        status = data;
        render();
      } else if (what === 'seat') {
        // This tab's seat and its secret, to take the seat back after a
        // reload; kept for this tab only, never in the address.
        try { sessionStorage.setItem(seatKey(data.room), data.seat + ' ' + data.token); } catch (e) { /* private mode */ }
        if (/[?&]room=new\b/.test(location.search))
          history.replaceState(null, '', location.pathname + '?room=' + data.room);
      } else if (what === 'chat') {
        chatLines.push(data);
        if (chatLines.length > kMaxChatLines) chatLines.shift();
        render();
      } else if (what === 'refused') {
        note = 'Key refused: ' + data.reason;
        render();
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
})();
