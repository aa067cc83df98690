// The page's figures, for one or more builds of it side by side (say an older
// build's folder and this one's), measured in one run on the same machine
// with Debian's Chromium (headless) and the same server (web/serve.mjs):
//
//   - what the page fetches until it offers the start: requests, bytes as
//     they are and gzip -9 each; the music player's files alone;
//   - how long until the start is offered on Chromium's "Slow 4G" preset,
//     from a server that compresses (gzip) and from one that does not;
//   - the processor time of Chromium's renderer and GPU processes over ten
//     seconds of the final scene with music, as a viewer runs it (no trace),
//     and of each of their threads;
//   - samples of the page's player that differ from the desktop's libopenmpt
//     over the whole module and one second of its loop;
//   - in each engine (Chromium, Firefox, WebKitGTK: WEB_PAGE_ENGINES, a
//     comma-separated list, all three by default, "none" for none): the
//     processor time over ten seconds of the final scene with music of the
//     browser's whole process tree, of the X server where the engine needs
//     one, and of the sound server; and how late the music's first frame is
//     after the show's command over six starts.
//
//   tests/web_display.sh --x node bench/web_page.mjs NODE_MODULES DESKTOP_PROGRAM MODULE PAGE_DIR...
// DESKTOP_PROGRAM is build/tests/web_music_desktop; MODULE build/stage/saturne.MOD.
// tests/web_display.sh gives Firefox and WebKitGTK their sound server, and
// WebKitGTK its X display; without it only Chromium is measured.
// WEB_PAGE_SCENE=1 measures the final scene alone (for comparing variants of
// a page, which want several alternating runs on a shared machine).
// WEB_PAGE_BRIEF=1 measures everything over one second instead of ten and
// one start of the music instead of six: the build's smoke run, which shows
// that the bench still runs to its end, not figures to keep.
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import vm from 'node:vm';
import zlib from 'node:zlib';
import { execFileSync } from 'node:child_process';
import { pathToFileURL } from 'node:url';
import { serve } from '../web/serve.mjs';
import { chromiumTicks, coreShares, ENGINE_NAMES, ENGINES, findBrowser, launchChromium, logged, openEngine, press,
  processTicks, processTree, readStat, sleep } from '../tests/web_session.mjs';

const [nodeModules, desktopProgram, modulePath, ...pages] = process.argv.slice(2);
if (pages.length === 0) {
  console.error('usage: node bench/web_page.mjs NODE_MODULES DESKTOP_PROGRAM MODULE PAGE_DIR...');
  process.exit(2);
}
const { chromium, puppeteer } = await findBrowser(nodeModules);
const { PredefinedNetworkConditions } = puppeteer;
const brief = process.env.WEB_PAGE_BRIEF === '1';
const SPAN_MS = brief ? 1000 : 10000;   // how long the final scene is measured
const MUSIC_STARTS = brief ? 1 : 6;

// The moment the start button is enabled, in the page (wall clock).
const recordStart = () => {
  window.offeredAt = null;
  document.addEventListener('DOMContentLoaded', () => {
    const button = document.getElementById('start');
    new MutationObserver(() => {
      if (!button.disabled && window.offeredAt === null) window.offeredAt = Date.now();
    }).observe(button, { attributes: true, childList: true, subtree: true });
  });
};

function weigh(dir, urls) {
  let raw = 0, gzipped = 0;
  for (const url of urls) {
    const bytes = fs.readFileSync(path.join(dir, decodeURIComponent(url).replace(/^\//, '') || 'index.html'));
    raw += bytes.length;
    gzipped += zlib.gzipSync(bytes, { level: 9 }).length;
  }
  return { requests: urls.length, raw, gzipped };
}

const launch = () => launchChromium(puppeteer, chromium, ['--autoplay-policy=no-user-gesture-required', '--window-size=800,600']);

// Loads the page (on a fresh context) and waits for the start to be offered.
async function load(browser, server, slow) {
  const context = await browser.createBrowserContext();
  const page = await context.newPage();
  await page.setViewport({ width: 800, height: 600 });
  if (slow) await page.emulateNetworkConditions(PredefinedNetworkConditions['Slow 4G']);
  await page.evaluateOnNewDocument(recordStart);
  server.requests.length = 0;
  const from = Date.now();
  await page.goto(`http://127.0.0.1:${server.address().port}/`, { timeout: 60000 });
  await page.waitForFunction(() => window.offeredAt !== null, { timeout: 60000, polling: 20 });
  const offeredAt = await page.evaluate(() => window.offeredAt);
  return { context, page, seconds: (offeredAt - from) / 1000,
    urls: server.requests.filter((request) => request.at <= offeredAt).map((request) => request.url) };
}

// Processor time of each thread of the renderer and GPU processes, by
// thread id: its process's kind with the thread's name, and its clock ticks.
// `processes` (pid -> {type}) are Chromium's by default, of which `wanted`
// picks by kind.
function threadTicks(processes = chromiumTicks(), wanted = (type) => type === 'renderer' || type === 'gpu-process') {
  const result = new Map();
  for (const [pid, process] of processes) {
    if (!wanted(process.type)) continue;
    let threads = [];
    try {
      threads = fs.readdirSync(`/proc/${pid}/task`);
    } catch {
      continue;
    }
    for (const tid of threads) {
      try {
        const { name, ticks } = readStat(`/proc/${pid}/task/${tid}/stat`);
        result.set(tid, { type: `${process.type} ${name}`, ticks });
      } catch {
        // gone meanwhile
      }
    }
  }
  return result;
}

// The final scene as a viewer runs it (no trace): Enter in the menu, then
// Up until the models are cut short.
async function finalScene(page) {
  await page.click('#start');
  await page.waitForFunction(() => intro.phase() === 'menu', { timeout: 20000 });
  await sleep(300);
  await press(page, 'Enter');
  await page.waitForFunction(() => intro.phase() === 'models', { timeout: 20000 });
  await sleep(5300);   // the title (4.3 s), and into the first model
  for (let tries = 0; tries < 8 && !(await page.evaluate(() => intro.phase() === 'final')); ++tries) {
    await press(page, 'ArrowUp');
    await sleep(1500);
  }
  await sleep(500);
  const threadsBefore = threadTicks();
  const before = chromiumTicks();
  const start = Date.now();
  await sleep(SPAN_MS);
  const threadsAfter = threadTicks();
  const seconds = (Date.now() - start) / 1000;
  // Only processes (and threads) that lived through the whole span.
  const shares = coreShares(before, chromiumTicks(), seconds);
  const threads = coreShares(threadsBefore, threadsAfter, seconds);
  return { renderer: shares.get('renderer') || 0, gpu: shares.get('gpu-process') || 0, threads,
    phase: await page.evaluate(() => intro.phase()), music: await page.evaluate(() => intro.music) };
}

// The final scene as a viewer runs it, in one engine's tab, the page's
// address given: the processor time of the browser's whole process tree (by
// process name) and of the servers, over ten seconds.
async function engineScene(engine, tab, url) {
  await tab.goto(url);
  await tab.waitOn('the page to be ready', () => intro.state === 'ready', 30000);
  await clickStart(tab);
  await tab.waitOn('the menu', () => intro.phase() === 'menu', 20000);
  await sleep(300);
  await enginePress(tab, 'Enter');
  await tab.waitOn('the models', () => intro.phase() === 'models', 20000);
  await sleep(5300);
  for (let tries = 0; tries < 8 && !(await tab.evaluate(() => intro.phase() === 'final')); ++tries) {
    await enginePress(tab, 'ArrowUp');
    await sleep(1500);
  }
  await sleep(500);
  const servers = { 'X server': process.env.XVFB_PID, 'sound server': process.env.SOUND_SERVER_PID };
  const watched = () => {
    const pids = processTree(engine.pid);
    const ticks = processTicks(pids);
    for (const [what, pid] of Object.entries(servers)) {
      const server = pid === undefined ? undefined : processTicks([pid]).get(pid);
      if (server !== undefined) ticks.set(what, { type: what, ticks: server.ticks });
    }
    return ticks;
  };
  const threads = () => threadTicks(processTicks(processTree(engine.pid)), () => true);
  const threadsBefore = threads();
  const before = watched();
  const start = Date.now();
  await sleep(SPAN_MS);
  const threadsAfter = threads();
  const seconds = (Date.now() - start) / 1000;
  const shares = coreShares(before, watched(), seconds);
  let browser = 0;
  for (const [type, share] of shares) if (!(type in servers)) browser += share;
  return { browser, shares, threads: coreShares(threadsBefore, threadsAfter, seconds), x: shares.get('X server'), sound: shares.get('sound server'),
    phase: await tab.evaluate(() => intro.phase()), music: await tab.evaluate(() => intro.music) };
}

// The viewer's click on the start button: a gesture, which lets the sound start.
async function clickStart(tab) {
  const r = await tab.evaluate(() => {
    const box = document.getElementById('start').getBoundingClientRect();
    return [box.x + box.width / 2, box.y + box.height / 2];
  });
  await tab.click(...r);
}

async function enginePress(tab, key) {
  await tab.key(key, true);
  await sleep(80);
  await tab.key(key, false);
}

// How late the music's first frame is after the show's command, on the
// audio clock, over `runs` fresh loads of the page.
async function engineMusic(tab, url, runs) {
  const delays = [];
  for (let run = 0; run < runs; ++run) {
    await tab.goto(url);
    await tab.waitOn('the page to be ready', () => intro.state === 'ready', 30000);
    await clickStart(tab);
    await tab.waitOn('the music', () => intro.music === 'playing' && intro.musicStart !== null, 20000);
    delays.push(await tab.evaluate(() => 1000 * (intro.musicStart.at - intro.musicCommand.context)));
  }
  return delays;
}

// The engines' figures for one page.
async function engineFigures(dir) {
  const wanted = (process.env.WEB_PAGE_ENGINES || ENGINES.join(',')).split(',').filter((name) => ENGINES.includes(name));
  const figures = [];
  const server = await serve(dir, { port: 0 });
  try {
    for (const name of wanted) {
      let missing = null;
      const engine = await openEngine(name, nodeModules, { onMissing: (why) => { throw new Error(why); } })
        .catch((error) => { missing = error.message; return null; });
      if (engine === null) {
        figures.push({ name, missing });
        continue;
      }
      try {
        const tab = await engine.tab();
        const url = `http://127.0.0.1:${server.address().port}/`;
        const scene = await engineScene(engine, tab, url);
        const music = await engineMusic(tab, url, MUSIC_STARTS);
        figures.push({ name, version: engine.version, scene, music });
      } catch (error) {
        figures.push({ name, missing: 'failed: ' + error.message });
      } finally {
        await engine.close();
      }
    }
  } finally {
    server.closeAllConnections();
    server.close();
  }
  return figures;
}

// The page's player over the whole module, against the desktop's, rendered
// into a folder of this run's own.
async function samples(dir) {
  const work = fs.mkdtempSync(path.join(os.tmpdir(), 'web-page-samples-'));
  const desktopFile = path.join(work, 'desktop.f32');
  let rate, separation, interpolation, frames, desktop;
  try {
    [rate, separation, interpolation, frames] =
      execFileSync(desktopProgram, [modulePath, desktopFile], { encoding: 'utf8' }).trim().split(' ').map(Number);
    desktop = new Float32Array(fs.readFileSync(desktopFile).buffer.slice(0));
  } finally {
    fs.rmSync(work, { recursive: true, force: true });
  }
  const bytes = new Uint8Array(fs.readFileSync(modulePath));
  const out = new Float32Array(2 * frames);
  const left = new Float32Array(128), right = new Float32Array(128);
  let render;
  if (fs.existsSync(path.join(dir, 'libopenmpt.wasm'))) {
    // This build's worklet script, in a stand-in for the worklet's scope.
    let Processor = null;
    const sent = [];
    const scope = { sampleRate: rate, currentTime: 0, console, WebAssembly,
      AudioWorkletProcessor: class { constructor() { this.port = { postMessage: (m) => sent.push(m) }; } },
      registerProcessor: (name, cls) => { Processor = cls; } };
    vm.createContext(scope);
    vm.runInContext(fs.readFileSync(path.join(dir, 'player.js'), 'utf8'), scope);
    const player = new Processor({ processorOptions: { wasm: new Uint8Array(fs.readFileSync(path.join(dir, 'libopenmpt.wasm'))) } });
    while (!sent.some((m) => m.state === 'loaded')) await sleep(1);
    player.port.onmessage({ data: { cmd: 'load', bytes } });
    // Run 1 from the first block on, with the desktop's settings: the
    // parameters as the page sets them for a start (player.js).
    const parameters = { run: new Float32Array([1]), separation: new Float32Array([separation]),
      interpolation: new Float32Array([interpolation]) };
    render = (l, r) => player.process([], [[l, r]], parameters);
  } else {
    // An older build: the npm package's libopenmpt with its module_player.js.
    const { default: create } = await import(pathToFileURL(path.join(dir, 'libopenmpt.worklet.js')).href);
    const { startModule, renderModule } = await import(pathToFileURL(path.join(dir, 'module_player.js')).href);
    const lib = await create();
    const tune = startModule(lib, bytes, separation, interpolation);
    render = (l, r) => renderModule(lib, tune, rate, l, r);
  }
  for (let frame = 0; frame < frames; frame += 128) {
    const n = Math.min(128, frames - frame);
    const l = left.subarray(0, n), r = right.subarray(0, n);
    render(l, r);
    for (let k = 0; k < n; ++k) {
      out[2 * (frame + k)] = l[k];
      out[2 * (frame + k) + 1] = r[k];
    }
  }
  let differing = 0, firstSecond = 0;
  for (let k = 0; k < out.length; ++k) {
    if (out[k] !== desktop[k]) {
      ++differing;
      if (k < 2 * rate) ++firstSecond;
    }
  }
  return { differing, firstSecond, total: out.length };
}

const results = [];
for (const dir of pages) {
  const gzipServer = logged(await serve(dir, { port: 0 }));
  const plainServer = logged(await serve(dir, { port: 0, compress: false }));
  const browser = await launch();
  try {
    const local = await load(browser, gzipServer, false);
    const weight = weigh(dir, local.urls);
    const player = weigh(dir, local.urls.filter((url) => /player|libopenmpt/.test(url)));
    await local.context.close();
    const sceneOnly = process.env.WEB_PAGE_SCENE === '1';
    const slowGzip = sceneOnly ? { seconds: NaN } : await load(browser, gzipServer, true);
    if (!sceneOnly) await slowGzip.context.close();
    const slowPlain = sceneOnly ? { seconds: NaN } : await load(browser, plainServer, true);
    if (!sceneOnly) await slowPlain.context.close();
    const run = await load(browser, gzipServer, false);
    const scene = await finalScene(run.page);
    await run.context.close();
    const sound = sceneOnly ? { differing: NaN, firstSecond: NaN, total: NaN }
      : await samples(dir);
    results.push({ dir, weight, player, urls: local.urls, slowGzip: slowGzip.seconds, slowPlain: slowPlain.seconds, scene, sound });
  } finally {
    await browser.close();
    gzipServer.close();
    plainServer.close();
  }
  results[results.length - 1].engines = await engineFigures(dir);
}

const kB = (bytes) => `${(bytes / 1000).toFixed(1)} kB`;
for (const r of results) {
  console.log(`== ${r.dir}`);
  console.log(`requests until the start is offered: ${r.weight.requests} (${r.urls.join(' ')})`);
  console.log(`  their weight: ${kB(r.weight.gzipped)} gzip -9 each, ${kB(r.weight.raw)} as they are`);
  console.log(`  the music player alone: ${kB(r.player.gzipped)} gzip -9 each, ${kB(r.player.raw)} as they are (${r.player.requests} files)`);
  console.log(`start offered on "Slow 4G": ${r.slowGzip.toFixed(2)} s from a gzip server, ${r.slowPlain.toFixed(2)} s from one that does not compress`);
  console.log(`final scene with music (${r.scene.music}): renderer ${r.scene.renderer.toFixed(1)} %, GPU process ${r.scene.gpu.toFixed(1)} %, ` +
    `together ${(r.scene.renderer + r.scene.gpu).toFixed(1)} % of one core${r.scene.phase === 'final' ? '' : ' (NOT in the final scene: ' + r.scene.phase + ')'}`);
  console.log('  by thread: ' + [...r.scene.threads].filter(([, share]) => share >= 0.1).sort((a, b) => b[1] - a[1])
    .map(([name, share]) => `${name} ${share.toFixed(1)} %`).join(', '));
  console.log(`samples that differ from the desktop: ${r.sound.differing} of ${r.sound.total} over the whole module and a second of its loop ` +
    `(${r.sound.firstSecond} in the first second)`);  for (const e of r.engines) {
    const engine = ENGINE_NAMES[e.name];
    if (e.missing) {
      console.log(`${engine}: not measured (${e.missing})`);
      continue;
    }
    const share = (value) => (value === undefined ? '-' : value.toFixed(1) + ' %');
    console.log(`${engine} (${e.version}), final scene with music (${e.scene.music}): the browser's processes ${share(e.scene.browser)}, ` +
      `the X server ${share(e.scene.x)}, the sound server ${share(e.scene.sound)} of one core` +
      (e.scene.phase === 'final' ? '' : ' (NOT in the final scene: ' + e.scene.phase + ')'));
    console.log('  by process: ' + [...e.scene.shares].filter(([type, value]) => value >= 0.1 && !/server$/.test(type))
      .sort((a, b) => b[1] - a[1]).map(([type, value]) => `${type} ${value.toFixed(1)} %`).join(', '));
    console.log('  by thread: ' + [...e.scene.threads].filter(([, value]) => value >= 1).sort((a, b) => b[1] - a[1])
      .slice(0, 8).map(([type, value]) => `${type} ${value.toFixed(1)} %`).join(', '));
    console.log(`  the music's first frame after the command, ${e.music.length} start${e.music.length === 1 ? '' : 's'}: ${e.music.map((d) => (Math.round(d * 10) / 10 || 0).toFixed(1)).join(', ')} ms ` +
      `(worst ${Math.max(...e.music).toFixed(1)} ms; one retrace period is 14.27 ms)`);
  }
}
