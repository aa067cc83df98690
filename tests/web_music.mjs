// The page's player renders the module exactly as the desktop player does:
// the first second, decoded by libopenmpt in WebAssembly through the page's
// own module code (web/module_player.js) with the settings the page's host
// hands over, equals, sample for sample, the desktop library's rendering
// (web_music_second).
//
//   node web_music.mjs WEB_DIR MODULE_PLAYER_JS SECOND_PROGRAM MODULE WORK_DIR
import fs from 'node:fs';
import path from 'node:path';
import { execFileSync } from 'node:child_process';
import { pathToFileURL } from 'node:url';

const [webDir, modulePlayer, secondProgram, modulePath, workDir] = process.argv.slice(2);
const libraryPath = path.join(webDir, 'libopenmpt.worklet.js');
for (const file of [libraryPath, modulePlayer, secondProgram, modulePath]) {
  if (!fs.existsSync(file)) {
    console.log(`SKIP: ${file} is missing (./build.sh test builds the page)`);
    process.exit(77);
  }
}
fs.mkdirSync(workDir, { recursive: true });
const desktopFile = path.join(workDir, 'desktop.f32');
const [rate, separation, interpolation] =
  execFileSync(secondProgram, [modulePath, desktopFile], { encoding: 'utf8' }).trim().split(' ').map(Number);
const desktop = new Float32Array(fs.readFileSync(desktopFile).buffer.slice(0));

const { default: createLibopenmpt } = await import(pathToFileURL(libraryPath).href);
const { startModule, renderModule, stopModule, BLOCK_FRAMES } = await import(pathToFileURL(modulePlayer).href);
const lib = await createLibopenmpt();
const tune = startModule(lib, new Uint8Array(fs.readFileSync(modulePath)), separation, interpolation);
if (tune === null) {
  console.error('FAIL: libopenmpt in WebAssembly cannot read ' + modulePath);
  process.exit(1);
}
const page = new Float32Array(2 * rate);
const left = new Float32Array(BLOCK_FRAMES), right = new Float32Array(BLOCK_FRAMES);
for (let frame = 0; frame < rate; frame += BLOCK_FRAMES) {
  const frames = Math.min(BLOCK_FRAMES, rate - frame);
  renderModule(lib, tune, rate, left.subarray(0, frames), right.subarray(0, frames));
  for (let k = 0; k < frames; ++k) {
    page[2 * (frame + k)] = left[k];
    page[2 * (frame + k) + 1] = right[k];
  }
}
stopModule(lib, tune);

let differing = 0, first = -1, loudest = 0;
for (let k = 0; k < page.length; ++k) {
  loudest = Math.max(loudest, Math.abs(desktop[k]));
  if (page[k] !== desktop[k] && !(Number.isNaN(page[k]) && Number.isNaN(desktop[k]))) {
    if (first < 0) first = k;
    ++differing;
  }
}
if (loudest === 0) {
  console.error('FAIL: the desktop rendering of the first second is silent: nothing was compared');
  process.exit(1);
}
if (differing > 0) {
  const frame = first >> 1;
  console.error(`FAIL: ${differing} of ${page.length} samples differ; the first at frame ${frame} ` +
    `(${first & 1 ? 'right' : 'left'}): page ${page[first]}, desktop ${desktop[first]}`);
  process.exit(1);
}
console.log(`the first second (${rate} frames, separation ${separation} %, interpolation ${interpolation}) ` +
  'is the same on the page and on the desktop');
