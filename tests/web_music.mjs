// The page's player renders the module exactly as the desktop player does:
// the page's own AudioWorklet script (WEB_DIR/player.js, as the browser loads
// it, with WEB_DIR/libopenmpt.wasm) runs in node with a stand-in for the
// worklet's scope, is given the module and the settings the page's host hands
// over, and its output over the whole module and its loop back to the start
// equals, sample for sample, the desktop library's rendering (web_music_desktop).
// The player's report of when the music starts is checked on the way: the
// module's first frame at the context time of its first block, its first
// sound where the desktop's first sound is; and a start at a moment of the
// audio clock, before or after the message comes, begins the module there.
//
//   node web_music.mjs WEB_DIR DESKTOP_PROGRAM MODULE WORK_DIR
import fs from 'node:fs';
import path from 'node:path';
import vm from 'node:vm';
import { execFileSync } from 'node:child_process';

const [webDir, desktopProgram, modulePath, workDir] = process.argv.slice(2);
const playerPath = path.join(webDir, 'player.js');
const wasmPath = path.join(webDir, 'libopenmpt.wasm');
for (const file of [playerPath, wasmPath, desktopProgram, modulePath]) {
  if (!fs.existsSync(file)) {
    console.log(`SKIP: ${file} is missing (./build.sh test builds the page)`);
    process.exit(77);
  }
}
const failures = [];
function check(ok, what) {
  console.log((ok ? 'ok   ' : 'FAIL ') + what);
  if (!ok) failures.push(what);
  return ok;
}

fs.mkdirSync(workDir, { recursive: true });
const desktopFile = path.join(workDir, 'desktop.f32');
const [rate, separation, interpolation, frames] =
  execFileSync(desktopProgram, [modulePath, desktopFile], { encoding: 'utf8' }).trim().split(' ').map(Number);
const desktop = new Float32Array(fs.readFileSync(desktopFile).buffer.slice(0));

// The worklet's scope: the processor base class with a message port, the
// registry, the render clock.
const BLOCK = 128;
const sent = [];
let processorClass = null;
const scope = {
  sampleRate: rate,
  currentTime: 0,
  console,
  WebAssembly,
  AudioWorkletProcessor: class {
    constructor() { this.port = { postMessage: (message) => sent.push(message), onmessage: null }; }
  },
  registerProcessor: (name, cls) => { processorClass = cls; },
};
vm.createContext(scope);
vm.runInContext(fs.readFileSync(playerPath, 'utf8'), scope, { filename: playerPath });
if (!check(processorClass !== null, 'player.js registers its processor')) process.exit(1);

const settle = () => new Promise((resolve) => setTimeout(resolve, 0));
async function until(what, predicate) {
  for (let tries = 0; tries < 500 && !predicate(); ++tries) await settle();
  if (!predicate()) {
    console.error(`FAIL: waited for ${what}; the player said ${JSON.stringify(sent)}`);
    process.exit(1);
  }
}
const said = (state) => sent.some((message) => message.state === state);
const tell = (message) => player.port.onmessage({ data: message });

const player = new processorClass({ processorOptions: { wasm: new Uint8Array(fs.readFileSync(wasmPath)) } });
await until('libopenmpt to load', () => said('loaded'));
tell({ cmd: 'load', bytes: new Uint8Array([1, 2, 3]) });
check(said('unreadable'), 'bytes that are not a module are refused, not thrown');
tell({ cmd: 'load', bytes: new Uint8Array(fs.readFileSync(modulePath)) });
check(said('ready'), 'the module is read before the start command');

// A block before the start is silence and nothing is announced.
const left = new Float32Array(BLOCK), right = new Float32Array(BLOCK);
const render = () => player.process([], [[left, right]]);
render();
scope.currentTime += BLOCK / rate;
const startedAt = scope.currentTime;
tell({ cmd: 'start', separation, interpolation });
const page = new Float32Array(2 * frames);
for (let frame = 0; frame < frames; frame += BLOCK) {
  const n = Math.min(BLOCK, frames - frame);
  const l = left.subarray(0, n), r = right.subarray(0, n);
  player.process([], [[l, r]]);
  for (let k = 0; k < n; ++k) {
    page[2 * (frame + k)] = l[k];
    page[2 * (frame + k) + 1] = r[k];
  }
  scope.currentTime += n / rate;
}
tell({ cmd: 'stop' });
check(said('stopped'), 'a stop is reported');

let differing = 0, first = -1, loudest = 0, firstSound = -1;
for (let k = 0; k < page.length; ++k) {
  loudest = Math.max(loudest, Math.abs(desktop[k]));
  if (firstSound < 0 && desktop[k] !== 0) firstSound = k >> 1;
  if (page[k] !== desktop[k] && !(Number.isNaN(page[k]) && Number.isNaN(desktop[k]))) {
    if (first < 0) first = k;
    ++differing;
  }
}
check(loudest > 0, 'the desktop rendering is not silent');
const seconds = (frames / rate).toFixed(2);
check(differing === 0, `the whole module and its loop (${frames} frames, ${seconds} s, separation ${separation} %, ` +
  `interpolation ${interpolation}) are the same on the page and on the desktop: ${differing} of ${page.length} samples differ` +
  (differing > 0 ? `; the first at frame ${first >> 1} (${first & 1 ? 'right' : 'left'}): ` +
    `page ${page[first]}, desktop ${desktop[first]}` : ''));
console.log(`measure: samples that differ from the desktop over the whole module: ${differing}`);

const playing = sent.filter((message) => message.state === 'playing');
const last = playing[playing.length - 1];
check(playing.length > 0 && playing[0].at === startedAt,
  `the first frame is reported at the context time of the first block after the start (${playing[0]?.at} s)`);
check(last !== undefined && Math.abs(last.sound - (startedAt + firstSound / rate)) < 0.5 / rate,
  `the first sound is reported where the module's first sound is (frame ${firstSound})`);

// A start that names its moment on the audio clock (as the page's does):
// the module begins on that very frame when the message comes before it,
// and, when the message comes late, stands where it would had it begun on
// time (the frames due rendered unheard, up to the catch-up's bound).
// Against the desktop's rendering from the frame the module is heard at.
const CATCH_UP = Math.round(0.25 * rate);
const HEARD = 4800;   // frames compared after the module begins
async function scheduledStart(offset) {
  sent.length = 0;
  tell({ cmd: 'load', bytes: new Uint8Array(fs.readFileSync(modulePath)) });
  await until('the module to be read again', () => said('ready'));
  scope.currentTime = 1000 * BLOCK / rate;
  const blockAt = scope.currentTime;
  tell({ cmd: 'start', separation, interpolation, at: blockAt + offset / rate });
  const out = [];
  while (out.length < 2 * (Math.max(offset, 0) + HEARD)) {
    render();
    for (let k = 0; k < BLOCK; ++k) out.push(left[k], right[k]);
    scope.currentTime += BLOCK / rate;
  }
  tell({ cmd: 'stop' });
  const report = sent.find((message) => message.state === 'playing');
  const begins = Math.max(offset, 0);                 // the output frame the module is heard from
  const skipped = Math.min(Math.max(-offset, 0), CATCH_UP);
  let wrong = 0;
  for (let k = 0; k < begins; ++k) if (out[2 * k] !== 0 || out[2 * k + 1] !== 0) ++wrong;
  for (let k = 0; k < HEARD; ++k)
    for (let c = 0; c < 2; ++c) if (out[2 * (begins + k) + c] !== desktop[2 * (skipped + k) + c]) ++wrong;
  return { report, expectedAt: blockAt + (begins - skipped) / rate, skipped, wrong };
}
for (const [offset, what] of [
  [0, 'due on the block the message comes before'],
  [50, 'due 50 frames into the next block'],
  [300, 'due two blocks after the message'],
  [-300, 'due 300 frames before the message came'],
  [-(CATCH_UP + 1000), 'due longer before the message than the catch-up bound'],
]) {
  const { report, expectedAt, skipped, wrong } = await scheduledStart(offset);
  check(report !== undefined && Math.abs(report.at - expectedAt) < 0.5 / rate && report.skipped === skipped && wrong === 0,
    `a start ${what}: the module's first frame is reported at ${report && (report.at - expectedAt) * rate} frames from ` +
    `where it is due, ${report && report.skipped} frames rendered unheard (${skipped} expected), ` +
    `${wrong} samples differ from the desktop's from there`);
}

if (failures.length > 0) process.exit(1);
