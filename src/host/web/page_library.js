// The page's side of the browser host, linked into vorx.js: the canvas, the
// keyboard, the timers and the sound. The game runs inside the WebAssembly
// module and is suspended at each of its waits; everything here runs while
// it is, on the browser's own events.

mergeInto(LibraryManager.library, {
  // The page (index.html) reaches this as Module.vorxPage.
  $VorxPage__postset: 'Module["vorxPage"] = VorxPage;',
  $VorxPage: {
    // Half a blink of the caret, as in the window.
    caretHalfBlinkMs: 267,
    canvas: null, context: null, box: null,
    caret: null,
    colours: null,
    pixels: 0, dirty: false, frameRequested: false,
    layout: null,
    keyWaiter: null, yielder: null, yieldWaiter: null, pausedWaiter: null,
    audio: null, audioSoon: false, ringSoon: false,
    // Called with the game's key (as _vorx_key took it) for every key the
    // game was given; the panel listens.
    onGameKey: null,

    // Called once the module is ready: builds the picture and hooks up the
    // page's events.
    init: function () {
      var page = VorxPage;
      page.canvas = document.getElementById('screen');
      page.context = page.canvas.getContext('2d', {alpha: false});
      page.box = document.getElementById('picture');
      page.caret = document.getElementById('caret');
      page.caret.style.animationDuration = (2 * page.caretHalfBlinkMs) + 'ms';

      // The palette as the canvas's words (little-endian RGBA), opaque.
      var rgb = _vorx_palette();
      page.colours = new Uint32Array(256);
      for (var i = 0; i < 256; ++i) {
        page.colours[i] = (0xFF000000 | (HEAPU8[rgb + 3 * i + 2] << 16) | (HEAPU8[rgb + 3 * i + 1] << 8) |
                           HEAPU8[rgb + 3 * i]) >>> 0;
      }

      // Waking the game with no delay: a message to itself is not slowed
      // down like a chain of zero timeouts.
      page.yielder = new MessageChannel();
      page.yielder.port1.onmessage = function () {
        var wake = page.yieldWaiter;
        page.yieldWaiter = null;
        if (wake) wake();
      };

      page.canvas.addEventListener('keydown', page.onKeyDown);
      // A click on the picture gives the keyboard back to the game.
      page.box.addEventListener('pointerdown', function (e) {
        if (e.target.tagName !== 'BUTTON') {
          e.preventDefault();
          page.canvas.focus();
        }
      });
      // The picture follows its box, whatever changes its size: the window,
      // the panel's slots, the full screen.
      new ResizeObserver(function () { page.relayout(); }).observe(page.box);
      document.addEventListener('fullscreenchange', function () {
        page.relayout();
        page.canvas.focus();
      });
      // A hidden page pauses the game (see vorx_page_sleep); shown again, it
      // goes on where it was.
      document.addEventListener('visibilitychange', function () {
        if (window.vorx.onVisibility) window.vorx.onVisibility(document.hidden);
        if (document.hidden) return;
        var wake = page.pausedWaiter;
        page.pausedWaiter = null;
        if (wake) wake();
      });
      page.watchPixelRatio();
      page.relayout();
      page.canvas.focus();
    },

    // ---- The picture ----

    // Where the picture goes: 4:3 (each pixel 1.2 times as tall as wide), as
    // large as its box allows, centred between black bars, in device pixels.
    // The program scales it there itself, crisp, as the window does
    // (frame_layout.h); the canvas is exactly that size, so the browser only
    // copies it.
    relayout: function () {
      var page = VorxPage;
      var ratio = window.devicePixelRatio || 1;
      var outW = Math.max(1, Math.round(page.box.clientWidth * ratio));
      var outH = Math.max(1, Math.round(page.box.clientHeight * ratio));
      var at = _vorx_layout(outW, outH) >> 2;
      var x = HEAP32[at], y = HEAP32[at + 1], w = HEAP32[at + 2], h = HEAP32[at + 3];
      page.layout = {ratio: ratio, x: x, y: y, width: w, height: h};
      if (page.canvas.width !== w) page.canvas.width = w;
      if (page.canvas.height !== h) page.canvas.height = h;
      var style = page.canvas.style;
      style.left = (x / ratio) + 'px';
      style.top = (y / ratio) + 'px';
      style.width = (w / ratio) + 'px';
      style.height = (h / ratio) + 'px';
      page.placeCaret();
      page.dirty = page.pixels !== 0;
      page.requestFrame();
    },

    // A change of zoom or of screen changes the device pixel ratio.
    watchPixelRatio: function () {
      var query = window.matchMedia('(resolution: ' + (window.devicePixelRatio || 1) + 'dppx)');
      query.addEventListener('change', function () {
        VorxPage.relayout();
        VorxPage.watchPixelRatio();
      }, {once: true});
    },

    requestFrame: function () {
      if (VorxPage.frameRequested || !VorxPage.dirty) return;
      VorxPage.frameRequested = true;
      requestAnimationFrame(VorxPage.drawFrame);
    },

    // Only the part of the picture that changed is copied onto the canvas.
    drawFrame: function () {
      var page = VorxPage;
      page.frameRequested = false;
      if (!page.dirty || page.pixels === 0) return;
      page.dirty = false;
      var at = _vorx_frame() >> 2;
      var x = HEAP32[at], y = HEAP32[at + 1], w = HEAP32[at + 2], h = HEAP32[at + 3], from = HEAP32[at + 4];
      if (w <= 0 || h <= 0) return;
      var l = page.layout;
      var image = new ImageData(new Uint8ClampedArray(HEAPU8.buffer, from, l.width * l.height * 4), l.width, l.height);
      page.context.putImageData(image, 0, 0, x, y, w, h);
      window.vorx.frames++;
      window.vorx.lastFrameAt = performance.now();
    },

    // The caret of typed input blinks on top of the picture, in the current
    // colour over the bottom two pixel rows of its text cell. The browser
    // blinks it by itself, so a page waiting for typing runs no timer.
    caretState: {on: false, row: 1, column: 1, colour: 15},
    placeCaret: function () {
      var page = VorxPage, c = page.caretState, l = page.layout, el = page.caret;
      if (!el || !l) return;
      if (!c.on) {
        el.style.display = 'none';
        return;
      }
      var sx = l.width / 320 / l.ratio, sy = l.height / 200 / l.ratio;
      el.style.left = (l.x / l.ratio + 8 * (c.column - 1) * sx) + 'px';
      el.style.top = (l.y / l.ratio + (8 * c.row - 2) * sy) + 'px';
      el.style.width = (8 * sx) + 'px';
      el.style.height = (2 * sy) + 'px';
      var rgb = page.colours[c.colour];
      el.style.background = 'rgb(' + (rgb & 255) + ',' + ((rgb >>> 8) & 255) + ',' + ((rgb >>> 16) & 255) + ')';
      el.style.display = 'block';
    },

    // ---- Keys ----

    onKeyDown: function (e) {
      if (e.isComposing) return;
      var modifiers = (e.shiftKey ? 1 : 0) | (e.ctrlKey ? 2 : 0) | (e.altKey ? 4 : 0) | (e.metaKey ? 8 : 0) |
                      (e.getModifierState && e.getModifierState('AltGraph') ? 16 : 0);
      var action = VorxPage.pressKey(e.key, modifiers, e.repeat);
      if (action === 0) return;
      e.preventDefault();
      if (action === 2 && !e.repeat) VorxPage.toggleFullscreen();
    },

    // A key by its key value ("a", "Enter", "ArrowLeft"), from the keyboard
    // or from anything on the page that types: all keys reach the game this
    // one way. `repeat`: the keyboard's repeat of a key held down. 0: not
    // the game's key, 1: the game's (kept, or a repeat held back, or lost
    // to a full buffer: window.vorx counts those), 2: the full screen's key.
    pressKey: function (key, modifiers, repeat) {
      // Not through ccall: while the game is suspended, ccall would wait
      // for it to resume.
      var text = _vorx_key_text();
      stringToUTF8(key, text, 64);
      var action = _vorx_key(text, modifiers || 0, repeat ? 1 : 0);
      if (action === 0) return 0;
      window.vorx.lastKeyAt = performance.now();
      VorxPage.unlockAudioSoon();
      if (action === 2) return 2;
      if (action === 3) window.vorx.repeatsHeldBack++;
      if (action === 4) window.vorx.keysLost++;
      if (VorxPage.onGameKey) VorxPage.onGameKey(key);
      if (action === 1) VorxPage.wake();
      return 1;
    },

    // The game, suspended until a key (or, online, a frame from the room)
    // comes, goes on: after this event, before the next frame is drawn.
    wake: function () {
      var wake = VorxPage.keyWaiter;
      VorxPage.keyWaiter = null;
      if (wake) Promise.resolve().then(wake);
    },

    toggleFullscreen: function () {
      if (document.fullscreenElement) {
        document.exitFullscreen().catch(function () {});
      } else {
        var stage = document.getElementById('stage');
        if (stage.requestFullscreen) stage.requestFullscreen().catch(function () {});
      }
      VorxPage.canvas.focus();
    },

    // ---- The bell ----

    // Browsers let a page make sound only after a person has pressed a key
    // or clicked: the first key starts the sound, held silent until a bell.
    // Making the sound takes the browser tens of milliseconds: it is done
    // once the key's own picture is drawn, not before the game sees the key
    // (the page stays allowed to sound for seconds after the key).
    unlockAudioSoon: function () {
      var page = VorxPage;
      if (page.audio || page.audioSoon || typeof AudioContext === 'undefined') return;
      page.audioSoon = true;
      var unlock = function () { setTimeout(page.unlockAudio, 0); };
      // A hidden page draws no frames.
      if (document.hidden) unlock(); else requestAnimationFrame(unlock);
    },
    unlockAudio: function () {
      var page = VorxPage;
      if (page.audio || typeof AudioContext === 'undefined') return;
      try {
        page.audio = new AudioContext();
        page.audio.suspend();
      } catch (e) {
        page.audio = null;
      }
      // The first key's own bell, rung before the sound was made.
      if (page.ringSoon) {
        page.ringSoon = false;
        page.ring();
      }
    },

    // A short square-wave tone at 880 Hz, softened at both ends so it starts
    // and stops without a click, at a modest volume; the sound is suspended
    // again afterwards, so a page waiting for a key keeps no audio running.
    ring: function () {
      var audio = VorxPage.audio;
      if (!audio) {
        VorxPage.ringSoon = VorxPage.audioSoon;
        return;
      }
      audio.resume().then(function () {
        window.vorx.bellsHeard++;
        var t = audio.currentTime, length = 0.12, ramp = 0.005;
        var tone = audio.createOscillator(), gain = audio.createGain();
        tone.type = 'square';
        tone.frequency.value = 880;
        gain.gain.setValueAtTime(0, t);
        gain.gain.linearRampToValueAtTime(0.12, t + ramp);
        gain.gain.setValueAtTime(0.12, t + length - ramp);
        gain.gain.linearRampToValueAtTime(0, t + length);
        tone.connect(gain).connect(audio.destination);
        tone.onended = function () { audio.suspend(); };
        tone.start(t);
        tone.stop(t + length + 0.05);
      }).catch(function () {});
    },
  },

  vorx_page_sleep__deps: ['$VorxPage'],
  vorx_page_sleep: function (ms) {
    return Asyncify.handleSleep(function (wakeUp) {
      // While the page is hidden the game waits for it to be shown again,
      // rather than running slowly on the browser's throttled timers.
      if (document.hidden) {
        VorxPage.pausedWaiter = wakeUp;
      } else if (ms > 0) {
        setTimeout(wakeUp, Math.ceil(ms));
      } else {
        VorxPage.yieldWaiter = wakeUp;
        VorxPage.yielder.port2.postMessage(0);
      }
    });
  },

  vorx_page_wait_key__deps: ['$VorxPage'],
  vorx_page_wait_key: function () {
    return Asyncify.handleSleep(function (wakeUp) { VorxPage.keyWaiter = wakeUp; });
  },

  // Online, the game waits at most `ms` for anything: a key, a frame from
  // the room, its socket opening or closing (vorx_page_wake). A key typed
  // at its wait is played before the next frame, not at the next timer.
  vorx_page_wait_input__deps: ['$VorxPage'],
  vorx_page_wait_input: function (ms) {
    return Asyncify.handleSleep(function (wakeUp) {
      var timer = 0;
      var once = function () {
        if (!timer) return;
        clearTimeout(timer);
        timer = 0;
        if (VorxPage.keyWaiter === once) VorxPage.keyWaiter = null;
        wakeUp();
      };
      timer = setTimeout(once, Math.ceil(ms));
      VorxPage.keyWaiter = once;
    });
  },

  vorx_page_wake__deps: ['$VorxPage'],
  vorx_page_wake: function () { VorxPage.wake(); },

  vorx_page_now: function () { return performance.now(); },

  vorx_page_picture__deps: ['$VorxPage'],
  vorx_page_picture: function (pixels, caretOn, caretRow, caretColumn, caretColour) {
    var page = VorxPage, c = page.caretState;
    page.pixels = pixels;
    page.dirty = true;
    page.requestFrame();
    c.on = !!caretOn;
    c.row = caretRow;
    c.column = caretColumn;
    c.colour = caretColour;
    page.placeCaret();
    // The blink starts afresh whenever the caret moves or the screen
    // changes, so it is steady while a player types.
    if (c.on) {
      page.caret.classList.remove('blink');
      void page.caret.offsetWidth;
      page.caret.classList.add('blink');
    }
  },

  vorx_page_ended__deps: ['$VorxPage'],
  vorx_page_ended: function (how) {
    window.vorx.ended = UTF8ToString(how);
    if (window.vorx.ended) window.vorx.endedAt = performance.now();
    if (window.vorx.onEnded) window.vorx.onEnded(window.vorx.ended);
    if (window.vorx.ended === 'program-end') {
      VorxPage.caretState.on = false;
      VorxPage.placeCaret();
      if (window.vorx.onProgramEnd) window.vorx.onProgramEnd();
    }
  },

  vorx_page_console: function (text, length) {
    var line = UTF8ToString(text, length).replace(/\n+$/, '').replace(/^\n+/, '');
    if (line) console.log(line);
  },

  vorx_page_bell__deps: ['$VorxPage'],
  vorx_page_bell: function () {
    window.vorx.bells++;
    VorxPage.ring();
  },

});
