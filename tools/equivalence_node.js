#!/usr/bin/env node
// The equivalence check in the page's build, under node: the game built by
// Emscripten as the page is (equivalence_node.cpp) plays every case of a
// cases file, and its final screen and state must have the digests the
// native build recorded. It reports as vorx-equivalence does: one line for
// each case that differs, naming its seed, then "N of M runs identical".
//
//   node vorx-equivalence.js check FILE [--jobs J]
//   node vorx-equivalence.js launch-speeds [--angles]
//
// Exit status: 0 when every case is identical, 1 when one differs, 2 for a
// command line or a file it cannot use. The cases are shared out among J
// worker threads (default 2), each with a program of its own.
'use strict';

const crypto = require('crypto');
const fs = require('fs');
const path = require('path');
const zlib = require('zlib');
const { Worker, isMainThread, parentPort, workerData } = require('worker_threads');

const createProgram = require('./vorx-equivalence-module.js');
const wasmBinary = fs.readFileSync(path.join(__dirname, 'vorx-equivalence-module.wasm'));

const USAGE = 'usage: node vorx-equivalence.js check FILE [--jobs J] | launch-speeds [--angles]';

function loadProgram() {
  return createProgram({ wasmBinary, print: (line) => console.log(line), printErr: (line) => console.error(line) });
}

// Hands `bytes` to the program as a cases file: the number of cases, or an
// Error with the program's one line.
function loadCases(program, bytes, name) {
  const at = program._malloc(bytes.length);
  program.HEAPU8.set(bytes, at);
  const count = program.ccall('vorx_eq_load', 'number', ['number', 'number', 'string'], [at, bytes.length, name]);
  program._free(at);
  if (count < 0) throw new Error(program.UTF8ToString(program._vorx_eq_message()));
  return count;
}

function sha256(program, at, size) {
  return crypto.createHash('sha256').update(program.HEAPU8.subarray(at, at + size)).digest('hex');
}

// What is wrong with case i, "" when nothing is.
function checkCase(program, i) {
  const seed = program._vorx_eq_seed(i);
  if (program._vorx_eq_play(i) !== 0) return `seed ${seed}: ${program.UTF8ToString(program._vorx_eq_message())}`;
  const screen = sha256(program, program._vorx_eq_screen(), program._vorx_eq_screen_size());
  const state = sha256(program, program._vorx_eq_state(), program._vorx_eq_state_size());
  let differs = '';
  if (screen !== program.UTF8ToString(program._vorx_eq_recorded(i, 0))) differs += ' screen';
  if (state !== program.UTF8ToString(program._vorx_eq_recorded(i, 1))) differs += ' state';
  return differs ? `seed ${seed}: differs in${differs}` : '';
}

// A worker: takes the next case number from the shared counter until none
// is left, and sends back what differed. A run that traps leaves its
// program unusable, so the worker reports it and starts a fresh one.
async function work() {
  const { bytes, name, count, counter } = workerData;
  const next = new Int32Array(counter);
  const reports = [];
  let program = null;
  for (let i; (i = Atomics.add(next, 0, 1)) < count;) {
    if (!program) {
      program = await loadProgram();
      loadCases(program, bytes, name);
    }
    try {
      const report = checkCase(program, i);
      if (report) reports.push([i, report]);
    } catch (e) {
      reports.push([i, `seed ${program._vorx_eq_seed(i)}: the run stopped: ${e.message}`]);
      program = null;
    }
  }
  parentPort.postMessage(reports);
}

function readCasesFile(file) {
  try {
    return zlib.gunzipSync(fs.readFileSync(file));
  } catch (e) {
    throw new Error(`cannot read ${file}: ${e.message}`);
  }
}

async function check(file, jobs) {
  const bytes = readCasesFile(file);
  const count = loadCases(await loadProgram(), bytes, file);
  const counter = new SharedArrayBuffer(4);
  const shared = new Uint8Array(new SharedArrayBuffer(bytes.length));
  shared.set(bytes);
  const workers = Array.from({ length: Math.min(jobs, Math.max(1, count)) }, () =>
    new Promise((resolve, reject) => {
      const w = new Worker(__filename, { workerData: { bytes: shared, name: file, count, counter } });
      w.once('message', resolve);
      w.once('error', reject);
      w.once('exit', (code) => reject(new Error(`a worker ended with status ${code} before it reported`)));
    }));
  const reports = (await Promise.all(workers)).flat().sort((a, b) => a[0] - b[0]);
  for (const [, report] of reports) console.log(report);
  console.log(`${count - reports.length} of ${count} runs identical`);
  return reports.length ? 1 : 0;
}

async function launchSpeeds(angles) {
  const program = await loadProgram();
  process.stdout.write(program.UTF8ToString(program._vorx_launch_speeds(angles ? 1 : 0)));
  return 0;
}

function commandLine(args) {
  if (args[0] === 'launch-speeds' && (args.length === 1 || (args.length === 2 && args[1] === '--angles')))
    return () => launchSpeeds(args.length === 2);
  if (args[0] !== 'check' || !(args.length === 2 || args.length === 4)) return null;
  let jobs = 2;
  if (args.length === 4) {
    if (args[2] !== '--jobs' || !/^[1-9][0-9]{0,2}$/.test(args[3])) return null;
    jobs = Number(args[3]);
  }
  return () => check(args[1], jobs);
}

async function main() {
  const run = commandLine(process.argv.slice(2));
  if (!run) {
    console.error(USAGE);
    return 2;
  }
  try {
    return await run();
  } catch (e) {
    console.error(`vorx-equivalence.js: ${e.message}`);
    return 2;
  }
}

if (isMainThread) {
  main().then((status) => { process.exitCode = status; });
} else {
  work();
}
