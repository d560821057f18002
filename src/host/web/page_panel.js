// The page around the game: starting it as the address asks (parameters, a
// replay file, a match link), and the panel beside the picture (see the
// slots in index.html): the status line, the keypad and typing field, the
// help, Share, Save replay, Open replay (and dropped files), Full screen.
// Nothing here runs while the game waits but what a person does.
'use strict';

(function () {
  var page = null;  // Module.vorxPage, once the program is ready
  var $ = function (id) { return document.getElementById(id); };
  var statusLine = '';
  var pausedLine = '';
  var confirmLine = '';  // a keypad key that ends something, asked once
  var replayWasOn = false, keysAtReplayEnd = -1;

  // ---- Status: replays, whose turn, pauses ----

  function showStatus() {
    var text = confirmLine || pausedLine || statusLine;
    window.vorx.status = text;
    var slot = $('slot-status');
    if (!text) {
      slot.textContent = '';
      return;
    }
    var p = slot.firstChild || slot.appendChild(document.createElement('p'));
    p.textContent = text;
  }

  function updateStatus() {
    var s = JSON.parse(Module.UTF8ToString(Module._vorx_status()));
    var line = '';
    if (s.replaying) {
      replayWasOn = true;
      keysAtReplayEnd = -1;
      line = 'Replaying ' + s.replay + ': your keys are ignored until it ends.';
    } else if (!s.ended) {
      // Said until the first key of one's own is taken.
      if (replayWasOn && keysAtReplayEnd < 0) keysAtReplayEnd = s.keys;
      if (replayWasOn && s.keys > keysAtReplayEnd) replayWasOn = false;
      if (replayWasOn && window.vorx.ended === 'waiting-for-key') line = 'The replay is over: the keys are yours.';
      if (s.turn && window.vorx.ended === 'waiting-for-key') line += (line ? ' ' : '') + s.turn + "'s turn.";
    }
    window.vorx.turn = s.turn;
    statusLine = line;
    showStatus();
  }

  function onVisibility(hidden) {
    pausedLine = hidden ? 'Paused while the page is hidden.' : '';
    document.title = hidden ? 'VORX (paused)' : 'VORX';
    window.vorx.paused = hidden;
    showStatus();
  }

  // A line about a file or link that did not read, while a game goes on.
  function complain(line) {
    window.vorx.error = line;
    statusLine = line;
    showStatus();
  }

  // ---- Starting ----

  function start() {
    $('message').style.display = 'none';
    window.vorx.ended = '';
    page.canvas.focus();
    Module.ccall('vorx_run', null, [], [], {async: true});
    updateStatus();
  }

  // Calls the program's `name` with strings and returns the string it
  // gives. Not through ccall: while the game is suspended at a wait, ccall
  // would wait for it to resume.
  function callWithText(name) {
    var held = [];
    for (var i = 1; i < arguments.length; ++i) {
      var size = Module.lengthBytesUTF8(arguments[i]) + 1, at = Module._malloc(size);
      Module.stringToUTF8(arguments[i], at, size);
      held.push(at);
    }
    var result = Module.UTF8ToString(Module['_' + name].apply(null, held));
    held.forEach(function (at) { Module._free(at); });
    return result;
  }

  // A replay file chosen or dropped plays in a fresh page: the game that
  // runs now cannot be stopped from outside its waits.
  function openReplayFile(file) {
    file.text().then(function (text) {
      var error = callWithText('vorx_check_replay', text, file.name);
      if (error) return complain(error);
      try {
        sessionStorage.setItem('vorx.open', JSON.stringify({name: file.name, text: text}));
      } catch (e) {
        return complain(file.name + ' is too large to open');
      }
      location.href = location.pathname;
    }, function () {
      complain(file.name + ' cannot be read');
    });
  }

  function takeOpenedFile() {
    var opened = null;
    try {
      opened = JSON.parse(sessionStorage.getItem('vorx.open') || 'null');
      sessionStorage.removeItem('vorx.open');
    } catch (e) {
      opened = null;
    }
    return opened;
  }

  function begin() {
    page = Module.vorxPage;
    page.init();
    window.vorx.screen = function () {
      var at = Module._vorx_screen();
      return at ? Module.HEAPU8.slice(at, at + 64000) : new Uint8Array(64000);
    };
    window.vorx.state = function () {
      return Module.UTF8ToString(Module._vorx_state());
    };
    window.vorx.onProgramEnd = function () {
      showLine('The game has ended.', true);
      $('again').focus();
    };
    window.vorx.onEnded = function () {
      Promise.resolve().then(function () {
        updateStatus();
        if (window.vorxOnline && window.vorxOnline.gameChanged) window.vorxOnline.gameChanged();
      });
    };
    window.vorx.onVisibility = onVisibility;
    page.onGameKey = foldHelpOnce;
    $('again').addEventListener('click', start);
    hookPanel();

    // The browser reads its own address; the program gets the parameters.
    var parameters = JSON.stringify(Array.from(new URLSearchParams(location.search)));
    var error = Module.ccall('vorx_prepare', 'string', ['string'], [parameters]);
    if (error) return vorxRefuse(error);
    var opened = takeOpenedFile();
    if (opened) {
      error = callWithText('vorx_open_replay', opened.text, opened.name);
      if (error) return vorxRefuse(error);
      return start();
    }
    var deflated = deflatedLink(location.hash);
    if (deflated) {
      return inflate(deflated).then(function (text) {
        var error = callWithText('vorx_prepare_link_replay', text);
        if (error) vorxRefuse(error); else loadReplayAndStart();
      }, function () {
        vorxRefuse('match= is damaged: the link was changed or not copied whole');
      });
    }
    error = Module.ccall('vorx_prepare_link', 'string', ['string'], [location.hash]);
    if (error) return vorxRefuse(error);
    loadReplayAndStart();
  }

  // ---- Match links (share_link.h) ----
  // The page makes links of format 2: "#match=" and, in base64url, the
  // format byte 2 and the match's replay file, deflated, all with what
  // the browser offers. Links of format 1, made before, the program reads.

  var kDeflatedLink = 2;

  function bytesThrough(bytes, stream) {
    return new Response(new Blob([bytes]).stream().pipeThrough(stream)).arrayBuffer().then(function (b) {
      return new Uint8Array(b);
    });
  }

  // The deflated replay of a link of format 2, null for any other fragment
  // (which the program reads, or refuses with its line).
  function deflatedLink(hash) {
    var m = /^#match=([A-Za-z0-9_-]+)$/.exec(hash);
    if (!m || m[1].length % 4 === 1) return null;
    var bytes;
    try {
      bytes = atob(m[1].replace(/-/g, '+').replace(/_/g, '/'));
    } catch (e) {
      return null;
    }
    if (bytes.charCodeAt(0) !== kDeflatedLink) return null;
    var out = new Uint8Array(bytes.length - 1);
    for (var i = 1; i < bytes.length; ++i) out[i - 1] = bytes.charCodeAt(i);
    return out;
  }

  // The replay file's text, or a rejection when the bytes do not inflate
  // into UTF-8 text.
  function inflate(deflated) {
    return bytesThrough(deflated, new DecompressionStream('deflate-raw')).then(function (bytes) {
      return new TextDecoder('utf-8', {fatal: true}).decode(bytes);
    });
  }

  function linkOf(replayText) {
    return bytesThrough(new TextEncoder().encode(replayText), new CompressionStream('deflate-raw')).then(function (packed) {
      var text = String.fromCharCode(kDeflatedLink);
      for (var i = 0; i < packed.length; ++i) text += String.fromCharCode(packed[i]);
      var data = btoa(text).replace(/\+/g, '-').replace(/\//g, '_').replace(/=+$/, '');
      return location.origin + location.pathname + '#match=' + data;
    });
  }

  function loadReplayAndStart() {
    var replay = Module.UTF8ToString(Module._vorx_replay_address());
    if (!replay) return start();
    // A replay file is fetched first, from its address relative to the page.
    fetch(replay, {cache: 'no-store'}).then(function (response) {
      if (!response.ok) throw new Error('HTTP ' + response.status + (response.statusText ? ' ' + response.statusText : ''));
      return response.text();
    }).then(function (text) {
      var error = Module.ccall('vorx_load_replay', 'string', ['string'], [text]);
      if (error) vorxRefuse(error); else start();
    }).catch(function (e) {
      vorxRefuse('replay= cannot load "' + replay + '": ' + e.message);
    });
  }

  // ---- The panel ----

  function foldHelpOnce() {
    var help = $('help');
    if (help.dataset.folded) return;
    help.dataset.folded = '1';
    help.open = false;
    try { localStorage.setItem('vorx.helpRead', '1'); } catch (e) { /* private mode: fold this time only */ }
  }

  // The typing field hands what is typed into it to the game as keys, as
  // a keyboard would type them: what was added as characters, what was
  // taken away as Backspaces, Enter and Escape as themselves.
  function hookTyping() {
    var field = $('typing');
    var sent = '';
    function sync() {
      var now = Array.from(field.value), before = Array.from(sent), same = 0;
      while (same < now.length && same < before.length && now[same] === before[same]) ++same;
      for (var i = before.length; i > same; --i) page.pressKey('Backspace', 0);
      for (var j = same; j < now.length; ++j) page.pressKey(now[j], 0);
      sent = field.value;
    }
    field.addEventListener('input', function (e) { if (!e.isComposing) sync(); });
    field.addEventListener('compositionend', sync);
    field.addEventListener('keydown', function (e) {
      if (e.isComposing || (e.key !== 'Enter' && e.key !== 'Escape')) return;
      e.preventDefault();
      sync();
      page.pressKey(e.key, 0);
      field.value = sent = '';
      // The name is in: the keys are the picture's again.
      if (e.key === 'Enter') page.canvas.focus();
    });
  }

  // The keypad's keys that end something (Esc abandons a match, Q quits at
  // the title) are asked once: the first tap says what the second does.
  // The keyboard is the game's own and is never asked.
  var armed = null, armedAt = 0, kArmedMs = 5000;
  function confirmText(key) {
    if (key === 'q') return 'Quit the game? Q again to confirm.';
    return window.vorx.turn ? 'Abandon the match? Esc again to confirm.' : 'Esc may end the game: Esc again to confirm.';
  }
  function disarm() {
    armed = null;
    window.vorx.confirming = '';
    Array.prototype.forEach.call(document.querySelectorAll('#keypad-ends .armed'),
                                 function (b) { b.classList.remove('armed'); });
    if (!confirmLine) return;
    confirmLine = '';
    showStatus();
  }
  function tapKey(button) {
    var key = button.dataset.key;
    if (button.classList.contains('ends')) {
      if (armed !== key || performance.now() - armedAt > kArmedMs) {
        disarm();
        armed = key;
        armedAt = performance.now();
        button.classList.add('armed');
        confirmLine = confirmText(key);
        window.vorx.confirming = confirmLine;
        showStatus();
        // Not confirmed in time: the question goes, said no more.
        clearTimeout(tapKey.timer);
        tapKey.timer = setTimeout(disarm, kArmedMs);
        return;
      }
    }
    disarm();
    page.pressKey(key, 0);
  }

  function hookKeypad() {
    var pad = $('slot-keypad');
    pad.addEventListener('pointerdown', function (e) {
      var key = e.target.closest('#keypad button, #keypad-ends button');
      if (!key) return;
      e.preventDefault();  // the focus stays where it was, the device keyboard too
      tapKey(key);
    });
    // Buttons pressed without a pointer (a screen reader, the keyboard).
    pad.addEventListener('click', function (e) {
      var key = e.target.closest('#keypad button, #keypad-ends button');
      if (key && e.detail === 0) tapKey(key);
    });
  }

  function shareLink() {
    var text = Module.UTF8ToString(Module._vorx_replay_text());
    if (!text) return complain('this match cannot be put in a link');
    linkOf(text).then(showLink, function (e) {
      complain('this match cannot be put in a link: ' + e.message);
    });
  }

  function showLink(link) {
    var field = $('share-link');
    field.value = link;
    field.hidden = false;
    window.vorx.shared = link;
    // Said on the button: copied, or there to copy by hand.
    var button = $('share');
    var said = function (text) {
      button.textContent = text;
      clearTimeout(shareLink.timer);
      shareLink.timer = setTimeout(function () { button.textContent = 'Share'; }, 2500);
    };
    if (navigator.clipboard && navigator.clipboard.writeText)
      navigator.clipboard.writeText(link).then(function () { said('Copied'); }, function () { said('Link below'); });
    else said('Link below');
  }

  // A match link pasted into the address of the open page plays it: the
  // page loads again with it (the game that runs cannot be stopped from
  // outside its waits), after asking when a match is in progress.
  function hookLinks() {
    window.addEventListener('hashchange', function (e) {
      if (!location.hash || location.hash === '#') return;
      var s = JSON.parse(Module.UTF8ToString(Module._vorx_status()));
      var inRoom = /[?&]room=/.test(location.search) && !/^#token=/.test(location.hash);
      var playing = inRoom || (s.keys > 0 && window.vorx.ended !== 'program-end');
      if (playing && !window.confirm('Play the match in the link? The match on this page ends.')) {
        history.replaceState(null, '', e.oldURL);
        return;
      }
      // A seat's own link keeps its room; a match link plays on its own.
      var query = /^#token=/.test(location.hash) ? location.search : '';
      history.replaceState(null, '', location.pathname + query + location.hash);
      location.reload();
    });
  }

  function saveReplay() {
    var text = Module.UTF8ToString(Module._vorx_replay_text());
    if (!text) return complain('this match cannot be written as a replay');
    var now = new Date(), two = function (n) { return (n < 10 ? '0' : '') + n; };
    var name = 'vorx-' + now.getFullYear() + two(now.getMonth() + 1) + two(now.getDate()) + '-' + two(now.getHours()) +
               two(now.getMinutes()) + two(now.getSeconds()) + '.replay';
    var a = document.createElement('a');
    a.href = URL.createObjectURL(new Blob([text], {type: 'text/plain'}));
    a.download = name;
    document.body.appendChild(a);
    a.click();
    a.remove();
    setTimeout(function () { URL.revokeObjectURL(a.href); }, 0);
  }

  function hookPanel() {
    var touch = navigator.maxTouchPoints > 0 || matchMedia('(pointer: coarse)').matches;
    document.documentElement.classList.toggle('touch', touch);
    try {
      if (localStorage.getItem('vorx.helpRead')) foldHelpOnce();
    } catch (e) { /* no storage: the help starts open */ }
    // Opened or folded, the help leaves the keys to the game.
    $('help').addEventListener('toggle', function () {
      if (!$('help').open) foldHelpOnce();
      page.canvas.focus();
    });
    hookKeypad();
    hookTyping();
    // The panel's buttons never keep the keyboard: the game's Enter must not
    // press them again. A click on the link selects it for copying.
    $('panel').addEventListener('mousedown', function (e) {
      if (e.target.closest('button, summary')) e.preventDefault();
    });
    // A tap anywhere but the keypad's key that was asked takes the question back.
    document.addEventListener('pointerdown', function (e) {
      var key = e.target.closest && e.target.closest('#keypad button, #keypad-ends button');
      if (!key || key.dataset.key !== armed) disarm();
    }, true);
    page.canvas.addEventListener('keydown', disarm);
    hookLinks();
    $('share-link').addEventListener('focus', function () { this.select(); });
    $('share').addEventListener('click', shareLink);
    $('save-replay').addEventListener('click', saveReplay);
    $('open-replay').addEventListener('click', function () { $('replay-file').click(); });
    $('replay-file').addEventListener('change', function () {
      if (this.files[0]) openReplayFile(this.files[0]);
    });
    $('fullscreen').addEventListener('click', page.toggleFullscreen);

    var stage = $('stage');
    stage.addEventListener('dragover', function (e) {
      if (!e.dataTransfer || Array.from(e.dataTransfer.types).indexOf('Files') < 0) return;
      e.preventDefault();
      stage.classList.add('dropping');
    });
    stage.addEventListener('dragleave', function () { stage.classList.remove('dropping'); });
    stage.addEventListener('drop', function (e) {
      stage.classList.remove('dropping');
      if (!e.dataTransfer || !e.dataTransfer.files.length) return;
      e.preventDefault();
      openReplayFile(e.dataTransfer.files[0]);
    });
    // Neither pinching nor a double tap zooms the page while playing.
    document.addEventListener('gesturestart', function (e) { e.preventDefault(); });
    document.addEventListener('dblclick', function (e) { e.preventDefault(); });
  }

  window.vorxPanelStart = begin;
  if (window.vorxReady) begin();
})();
