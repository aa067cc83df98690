// The page's player renders the module exactly as the desktop player does:
// the page's own AudioWorklet script (WEB_DIR/player.js, as the browser loads
// it, with WEB_DIR/libopenmpt.wasm) runs in node with a stand-in for the
// worklet's scope, is given the module and the settings the page's host hands
// over, and its output over the whole module and its loop back to the start
// equals, sample for sample, the desktop library's rendering (web_music_desktop).
// The player's report of when the music starts is checked on the way: the
// module's first frame at the context time of its first block, its first
// sound where the desktop's first sound is; and runs set for a moment of the
// audio clock start and stop on that very frame.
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

// The player's parameters as the page sets them, one value a frame: the run
// from frame `from` of the context on (before it none), and the settings.
const FRAME_BLOCK = new Float32Array(BLOCK);
const parameters = (blockFrame, run, from = 0, before = 0) => ({
  run: FRAME_BLOCK.map((_, k) => (blockFrame + k >= from ? run : before)),
  separation: new Float32Array([separation]),
  interpolation: new Float32Array([interpolation]),
});
const frameNow = () => Math.round(scope.currentTime * rate);

// A block before the start is silence and nothing is announced.
const left = new Float32Array(BLOCK), right = new Float32Array(BLOCK);
const render = (values) => player.process([], [[left, right]], values);
render(parameters(0, 0));
scope.currentTime += BLOCK / rate;
const startedAt = scope.currentTime;
const page = new Float32Array(2 * frames);
for (let frame = 0; frame < frames; frame += BLOCK) {
  const n = Math.min(BLOCK, frames - frame);
  const l = left.subarray(0, n), r = right.subarray(0, n);
  player.process([], [[l, r]], parameters(frameNow(), 1));
  for (let k = 0; k < n; ++k) {
    page[2 * (frame + k)] = l[k];
    page[2 * (frame + k) + 1] = r[k];
  }
  scope.currentTime += n / rate;
}
render(parameters(frameNow(), 0));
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

// Runs set for a moment of the audio clock (as the page sets them): a start
// begins the module on that very frame, what the block held before it
// silent, or the end of the run before it (a new run replaces the one that
// plays, from the module's start); a stop ends it on its frame. Against the
// desktop's rendering from the module's first frame.
const HEARD = 4800;   // frames compared after the module begins
async function runFrom(run, offset, before) {
  sent.length = 0;
  tell({ cmd: 'load', bytes: new Uint8Array(fs.readFileSync(modulePath)) });
  await until('the module to be read again', () => said('ready'));
  scope.currentTime = (1000 + 100 * run) * BLOCK / rate;
  const due = frameNow() + offset;
  const out = [];
  while (out.length < 2 * (offset + HEARD)) {
    render(parameters(frameNow(), run, due, before));
    if (before !== 0) for (let k = 0; k < BLOCK; ++k) if (frameNow() + k < due) left[k] = right[k] = 0;   // the run before: not compared
    for (let k = 0; k < BLOCK; ++k) out.push(left[k], right[k]);
    scope.currentTime += BLOCK / rate;
  }
  const report = sent.find((message) => message.state === 'playing');
  let wrong = 0;
  for (let k = 0; k < offset; ++k) if (out[2 * k] !== 0 || out[2 * k + 1] !== 0) ++wrong;
  for (let k = 0; k < HEARD; ++k)
    for (let c = 0; c < 2; ++c) if (out[2 * (offset + k) + c] !== desktop[2 * k + c]) ++wrong;
  return { report, expectedAt: due / rate, wrong };
}
let runs = 1;
for (const [offset, what] of [
  [0, 'on the first frame of a block'],
  [50, '50 frames into a block'],
  [300, 'two blocks on'],
  [77, 'while the run before still plays, 77 frames into a block'],
]) {
  const before = what.startsWith('while') ? runs : 0;
  if (before !== 0) render(parameters(frameNow(), before));   // the run before, playing
  const { report, expectedAt, wrong } = await runFrom(++runs, offset, before);
  check(report !== undefined && Math.abs(report.at - expectedAt) < 0.5 / rate && wrong === 0,
    `a run set to start ${what}: the module's first frame is reported ` +
    `${report && Math.round((report.at - expectedAt) * rate)} frames from its moment, ${wrong} samples differ from the desktop's`);
}
{
  const stopAt = frameNow() + 70;
  render(parameters(frameNow(), 0, stopAt, runs));
  const heard = left.subarray(0, 70).some((v) => v !== 0);
  const silent = left.subarray(70).every((v) => v === 0) && right.subarray(70).every((v) => v === 0);
  check(heard && silent && said('stopped'), `a stop set 70 frames into a block ends the music on that frame (heard before it: ${heard})`);
}

if (failures.length > 0) process.exit(1);
