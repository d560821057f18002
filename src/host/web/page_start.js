// The page's start: the test interface, the lines that say why the game
// cannot start, and the program's loading (vorx.js and vorx.wasm). Loaded
// before the panel's scripts, from a file of its own rather than inline, so
// that the server may forbid every inline script.
'use strict';

// The page's test interface: the screen's palette indices, the state as the
// script runner writes it, how the program stands ("", "waiting-for-key",
// "program-end") and the line that refused the address's parameters. For
// measuring: frames drawn, and on the page's clock when the last frame was
// drawn, the last key was pressed and the program last stopped to wait;
// bells rung, and those that reached the sound; keys lost to the full
// keyboard buffer, and repeats of a held key held back while the game had
// not taken the key before (online only). `build` names the build.
window.vorx = {ended: '', error: '', screen: null, state: null, build: '@VORX_BUILD@',
               frames: 0, lastFrameAt: 0, lastKeyAt: 0, endedAt: 0, bells: 0, bellsHeard: 0,
               keysLost: 0, repeatsHeldBack: 0};

function showLine(line, offerStart) {
  document.getElementById('message-text').textContent = line;
  document.getElementById('again').style.display = offerStart ? '' : 'none';
  document.getElementById('progress').style.display = 'none';
  document.getElementById('message').style.display = 'block';
}

// Whatever stops the page from starting is said on it, in one line.
function vorxRefuse(line) {
  window.vorx.error = line;
  showLine('VORX cannot start: ' + line, false);
}
function vorxFileFailed(name, why) {
  vorxRefuse(name + ' did not load' + (why ? ' (' + why + ')' : '') +
             (location.protocol === 'file:' ? ': open the page from a web server (scripts/web.sh serves it), not from a file'
                                            : ': check the connection and reload the page'));
}

var Module = {
  // Should the program ever stop on a fault, the page says so.
  onAbort: function (what) {
    if (window.vorx.error) return;
    window.vorx.error = 'VORX stopped: ' + what;
    showLine(window.vorx.error, false);
  },
  // The program's file is fetched here rather than by vorx.js, to show how
  // much of it has come and to say so when it does not come.
  instantiateWasm: function (imports, receive) {
    var progress = document.getElementById('progress');
    fetch('vorx.wasm?v=' + window.vorx.build).then(function (response) {
      if (!response.ok) throw new Error('HTTP ' + response.status);
      var total = +response.headers.get('Content-Length') || 0;
      if (response.headers.get('Content-Encoding')) total = 0;  // the length is of the packed bytes
      var body = response.body;
      if (total && body && typeof TransformStream !== 'undefined') {
        progress.max = total;
        var got = 0;
        body = body.pipeThrough(new TransformStream({transform: function (chunk, out) {
          got += chunk.byteLength;
          progress.value = got;
          out.enqueue(chunk);
        }}));
        response = new Response(body, {headers: {'Content-Type': 'application/wasm'}});
      }
      // A server that does not name the file's type gets it read whole first.
      if (!/^application\/wasm/.test(response.headers.get('Content-Type') || '')) {
        return response.arrayBuffer().then(function (bytes) { return WebAssembly.instantiate(bytes, imports); });
      }
      return WebAssembly.instantiateStreaming(response, imports);
    }).then(function (result) {
      progress.removeAttribute('value');
      receive(result.instance, result.module);
    }).catch(function (e) {
      vorxFileFailed('vorx.wasm', e.message);
    });
    return {};
  },
  onRuntimeInitialized: function () {
    document.getElementById('message').style.display = 'none';
    // The worker that keeps the page for a visit without a network, once
    // the browser has every file of it (the worker installs from those).
    if ('serviceWorker' in navigator) navigator.serviceWorker.register('service_worker.js').catch(function () {});
    if (window.vorxPanelStart) window.vorxPanelStart();
    else window.vorxReady = true;
  },
};

if (typeof WebAssembly !== 'object' || typeof WebAssembly.instantiateStreaming !== 'function') {
  vorxRefuse('this browser cannot run WebAssembly, which the game is made of: try a current browser');
} else if (location.protocol === 'file:') {
  vorxRefuse('the page was opened from a file, so the browser will not load the game (vorx.wasm): ' +
             'open it from a web server instead (scripts/web.sh serves it)');
} else {
  var program = document.createElement('script');
  program.async = true;
  program.src = 'vorx.js?v=' + window.vorx.build;
  program.onerror = function () { vorxFileFailed('vorx.js'); };
  document.body.appendChild(program);
}
