// The page in each of the three engines people use (Chromium, Firefox,
// WebKitGTK; see openEngine in web_session.mjs), the same acts in each:
//
//   shows: a whole show by keys (Down, Enter, Up, Up, Esc) and a whole show
//     by mouse (a click on "English", clicks on the picture in the model
//     phases, a move that shows the End button, a click on it), each traced
//     by the page's host and replayed through intro-capture --keys frame for
//     frame, with the music's first frame within one retrace period of the
//     show's start command, "Bye !" and status 0 at the end with the music
//     stopped, and no error on the page over the whole show; then a reload
//     with the server gone, which the page's worker serves: the menu as
//     intro-capture draws it, with its music; then a data bundle cut short
//     and one the server does not have (404): the loading fails, saying so,
//     and no start is offered.
//   soak SECONDS: the final scene for that long, with its music, the page's
//     process alive and presenting all along, then Esc to "Bye !"; no error.
//
//   node web_engines.mjs ENGINE shows|soak[=SECONDS] WEB_DIR NODE_MODULES INTRO_CAPTURE STAGE_DIR CAPTURE_FRAMES WORK_DIR
//
// Firefox and WebKitGTK want a sound server, WebKitGTK an X display too: run
// under tests/web_display.sh (--x for WebKitGTK). Exit status 77 (skipped)
// when the engine's browser, its driver or the page is missing. Every wait
// is bounded, and the browser and the servers are closed on every path.
import fs from 'node:fs';
import path from 'node:path';
import { execFileSync } from 'node:child_process';
import { serve } from '../web/serve.mjs';
import { bundleCutShort, checks, ENGINE_NAMES, openEngine, pageErrors, pageWithBundle, RETRACE_MS, replayTrace, skip, sleep, withErrorRecorder }
  from './web_session.mjs';

const [engineName, mode, webDir, nodeModules, captureProgram, stageDir, framesProgram, workDir] = process.argv.slice(2);
const soakSeconds = mode.startsWith('soak') ? Number(mode.split('=')[1] || 180) : 0;
if (!fs.existsSync(path.join(webDir, 'show.wasm'))) skip(`the page is not built in ${webDir} (./build.sh web)`);

const ENGLISH = [100, 188];   // a point of the "English" row, in the picture's pixels
const MIDDLE = [160, 100];    // a point of the picture away from the rows
const ms = (seconds) => (Math.round(seconds * 1e4) / 10 || 0).toFixed(1);

let engine = null;
const servers = [];
const { check, fail, stop, verdict } = checks(`the ${engineName} test`, soakSeconds > 0 ? soakSeconds / 60 + 4 : 7,
  () => engine?.kill());
const name = ENGINE_NAMES[engineName] || engineName;

async function server(dir, options = {}) {
  const running = await serve(dir, { port: 0, ...options });
  servers.push(running);
  return running;
}
const address = (running, query = '?trace') => `http://127.0.0.1:${running.address().port}/${query}`;

// An element's rectangle on the page, or null when it is not shown; a
// picture point's place on the page.
const rectOf = (tab, selector) => tab.evaluate((s) => {
  const element = document.querySelector(s);
  if (element === null || element.hidden || getComputedStyle(element).display === 'none') return null;
  const r = element.getBoundingClientRect();
  return { x: r.x, y: r.y, w: r.width, h: r.height };
}, selector);
const centre = (r) => [r.x + r.w / 2, r.y + r.h / 2];
async function pictureSpot(tab, [fx, fy]) {
  const r = await rectOf(tab, '#screen');
  return [r.x + (fx + 0.5) * r.w / 320, r.y + (fy + 0.5) * r.h / 200];
}

async function press(tab, key, holdMs = 80) {
  await tab.key(key, true);
  await sleep(holdMs);
  await tab.key(key, false);
}

// The page loaded and started by a click on its start button; the menu on
// screen and the music playing. The music's start is checked against the
// show's command: the AudioContext time of the module's first frame, as the
// player reports it, less the context's time when the page passed the
// command on.
// (The soak only reports it: it runs beside other tests, and is there for
// the page's process.)
async function startShow(tab, url, what) {
  await tab.goto(url);
  await tab.waitOn('the page to be ready to start', () => intro.state === 'ready', 30000);
  await tab.click(...centre(await rectOf(tab, '#start')));
  await tab.waitOn('the menu', () => intro.phase() === 'menu' && intro.trace.some((line) => line.startsWith('P ')), 20000);
  await tab.waitOn('the music to start', () => intro.music === 'playing' && intro.audio() === 'running', 20000);
  const started = await tab.evaluate(() => (intro.musicStart === null || intro.musicCommand === null ? null
    : { delay: intro.musicStart.at - intro.musicCommand.context, sound: intro.musicStart.sound - intro.musicCommand.context }));
  if (what !== 'soak') {
    check(started !== null && started.delay <= RETRACE_MS / 1000,
      `${what}: the music's first frame is rendered within one retrace period of the start command ` +
      `(${started && ms(started.delay)} ms; its first sound ${started && ms(started.sound)} ms)`);
  }
  if (started !== null) console.log(`measure: ${name} ${what}: music's first frame ${ms(started.delay)} ms after the command`);
}

// The end of a show: "Bye !", status 0, the music stopped; the trace
// replayed frame for frame; no error on the page.
async function endOfShow(tab, what) {
  await tab.waitOn('the end of the show', () => intro.state === 'ended', 5000);
  await tab.waitOn('the music to stop', () => intro.music === 'stopped', 10000);
  const end = await tab.evaluate(() => ({ status: intro.status, output: intro.output }));
  check(end.status === 0 && end.output === 'Bye !\n', `${what}: the show ends with "Bye !" and status 0 (${JSON.stringify(end)})`);
  const lines = await tab.evaluate(() => intro.trace.slice());
  const replayed = replayTrace(lines, path.join(workDir, what), captureProgram, stageDir, framesProgram);
  check(replayed.presents === replayed.captured && replayed.differing === 0,
    `${what}: the page's ${replayed.presents} presents are intro-capture's ${replayed.captured} frames with the same keys ` +
    `(${replayed.differing} differ${replayed.first > 0 ? ', the first is present ' + replayed.first : ''}; ` +
    `keys: ${replayed.keys.join(', ')})`);
  console.log(`measure: ${name} ${what}: ${replayed.presents} presents replayed, ${replayed.differing} differ`);
  const waits = lines.filter((line) => line.startsWith('V ')).map((line) => line.split(' ').map(Number));
  let twice = 0;
  for (let k = 1; k < waits.length; ++k) if (waits[k][1] <= waits[k - 1][1]) ++twice;
  check(twice === 0, `${what}: no retrace wait returns twice in one period (${waits.length} waits, ${twice} repeats)`);
  const errors = await pageErrors(tab);
  check(errors.length === 0, `${what}: no error on the page over the whole show${errors.length ? ': ' + errors.join(' | ') : ''}`);
  console.log(`measure: ${name} ${what}: ${errors.length} errors on the page`);
}

// Esc, again until the show has ended (it may still be in a model phase).
async function escape(tab) {
  for (let tries = 0; tries < 20 && !(await tab.evaluate(() => intro.state === 'ended')); ++tries) {
    await press(tab, 'Escape');
    await sleep(500);
  }
}

async function byKeys(tab, url) {
  await startShow(tab, url, 'keys');
  await sleep(300);
  await press(tab, 'ArrowDown');
  await tab.waitOn('the menu to read Down', () => intro.trace.some((line) => /^K \d+ 80$/.test(line)), 5000);
  await sleep(300);
  await press(tab, 'Enter');
  await tab.waitOn('the title to end (301 retrace waits)', () => intro.trace.filter((line) => line.startsWith('V ')).length > 301, 30000);
  await sleep(1000);
  await press(tab, 'ArrowUp');
  await sleep(1500);
  await press(tab, 'ArrowUp');
  await sleep(1500);
  await escape(tab);
  await endOfShow(tab, 'keys');
}

async function byMouse(tab, url) {
  await startShow(tab, url, 'mouse');
  await sleep(300);
  await tab.click(...await pictureSpot(tab, ENGLISH));
  await tab.waitOn('the menu to read Enter', () => intro.trace.some((line) => /^K \d+ 28$/.test(line)), 5000);
  check(await tab.evaluate(() => intro.trace.some((line) => /^K \d+ 80$/.test(line))),
    'mouse: a click on English moves the arrow down before Enter');
  await tab.waitOn('the title to end (301 retrace waits)', () => intro.trace.filter((line) => line.startsWith('V ')).length > 301, 30000);
  await sleep(500);
  for (let tries = 0; tries < 6 && await tab.evaluate(() => intro.phase() === 'models'); ++tries) {
    await tab.click(...await pictureSpot(tab, MIDDLE));
    await sleep(800);
  }
  check(await tab.evaluate(() => intro.phase() === 'final'), 'mouse: clicks cut the models short and the final scene comes');
  await sleep(300);
  const [x, y] = await pictureSpot(tab, MIDDLE);
  await tab.move(x - 20, y - 20);
  await tab.move(x, y);
  await tab.waitOn('the End button', () => !document.getElementById('end').hidden, 2000);
  await sleep(600);   // a press in its first 400 ms is taken for the act that showed it
  await tab.click(...centre(await rectOf(tab, '#end')));
  await endOfShow(tab, 'mouse');
}

// The page once visited, then reloaded with its server gone.
async function offline(tab, site) {
  const first = await server(site);
  await tab.goto(address(first));
  await tab.waitOn('the page to be ready', () => intro.state === 'ready', 30000);
  await tab.waitOn('the worker to take the page', () => navigator.serviceWorker.controller !== null, 30000);
  first.closeAllConnections();
  await new Promise((resolve) => first.close(resolve));
  const from = Date.now();
  await tab.reload();
  await tab.waitOn('the page to be ready offline', () => intro.state === 'ready', 20000);
  console.log(`measure: ${name} offline: the reload offers the start in ${Date.now() - from} ms (as the driver sees it)`);
  await tab.click(...centre(await rectOf(tab, '#start')));
  await tab.waitOn('the menu offline', () => intro.phase() === 'menu' && intro.trace.some((line) => line.startsWith('P ')), 20000);
  const menuCapture = path.join(workDir, 'menu');
  const menuRgb = path.join(workDir, 'menu.rgb');
  execFileSync(captureProgram, ['--frames', '1', '--out', menuCapture], { cwd: stageDir, stdio: 'pipe' });
  execFileSync(framesProgram, [menuCapture, menuRgb]);
  const expected = fs.readFileSync(menuRgb);
  const shown = await tab.evaluate(() => intro.pixels());
  let differing = 0;
  for (let k = 0; k < 320 * 200; ++k)
    if (shown[4 * k] !== expected[3 * k] || shown[4 * k + 1] !== expected[3 * k + 1] || shown[4 * k + 2] !== expected[3 * k + 2]) ++differing;
  check(differing === 0, `offline: the menu is intro-capture's frame 1 (${differing} pixels differ)`);
  await tab.waitOn('the music offline', () => intro.music === 'playing' && intro.audio() === 'running', 20000);
  check(true, 'offline: the reload without a server plays the menu with its music');
}

// A bundle cut short inside its last file, and a server without the bundle.
async function faults(tab, site) {
  const cutDir = pageWithBundle(site, path.join(workDir, 'cut'), bundleCutShort(site));
  for (const [what, running] of [['a data bundle cut short', await server(cutDir)],
    ['no data bundle on the server (404)', await server(site, { hide: ['data.pack'] })]]) {
    await tab.goto(address(running));
    await tab.waitOn(`the page with ${what} to fail`, () => intro.state === 'failed', 30000);
    const shown = await tab.evaluate(() => ({ disabled: document.getElementById('start').disabled,
      text: document.getElementById('start').textContent }));
    check(shown.disabled && /could not be loaded/.test(shown.text),
      `with ${what}: the loading fails, the page says so and offers no start (${JSON.stringify(shown.text)})`);
  }
}

// The final scene for `seconds`, looked at every 5 s: the page answers, the
// show presents, the music plays.
async function soak(tab, url, seconds) {
  await startShow(tab, url, 'soak');
  await sleep(300);
  await press(tab, 'Enter');
  await tab.waitOn('the title to end (301 retrace waits)', () => intro.trace.filter((line) => line.startsWith('V ')).length > 301, 30000);
  for (let tries = 0; tries < 8 && await tab.evaluate(() => intro.phase() !== 'final'); ++tries) {
    await sleep(1000);
    await press(tab, 'ArrowUp');
  }
  await tab.waitOn('the final scene', () => intro.phase() === 'final', 5000);
  const look = () => tab.evaluate(() => ({ presents: intro.trace.reduce((n, line) => n + (line[0] === 'P'), 0),
    state: intro.state, phase: intro.phase(), music: intro.music, audio: intro.audio() }));
  const from = Date.now();
  const first = await look();
  let last = first, stalled = null;
  while (Date.now() - from < seconds * 1000 && stalled === null) {
    await sleep(5000);
    const now = await Promise.race([look(), sleep(20000).then(() => null)]).catch((error) => ({ error: error.message }));
    if (now === null || now.error || now.state !== 'running' || now.phase !== 'final' || now.music !== 'playing' ||
        now.audio !== 'running' || now.presents <= last.presents)
      stalled = { after: (Date.now() - from) / 1000, now: now || 'no answer in 20 s' };
    else last = now;
  }
  const span = (Date.now() - from) / 1000;
  check(stalled === null, `soak: ${seconds} s of the final scene, the page presenting and the music playing all along` +
    (stalled === null ? ` (${last.presents - first.presents} presents in ${span.toFixed(0)} s)`
      : `: stopped after ${stalled.after.toFixed(1)} s (${JSON.stringify(stalled.now)})`));
  console.log(`measure: ${name} soak: ${stalled === null ? 'no crash' : 'CRASH after ' + stalled.after.toFixed(1) + ' s'}, ` +
    `${((last.presents - first.presents) / span).toFixed(1)} presents a second`);
  if (stalled !== null) return;
  await escape(tab);
  await tab.waitOn('the end of the show', () => intro.state === 'ended' && intro.music === 'stopped', 10000);
  check(await tab.evaluate(() => intro.status === 0 && intro.output === 'Bye !\n'), 'soak: Esc ends the show with "Bye !"');
  const errors = await pageErrors(tab);
  check(errors.length === 0, `soak: no error on the page${errors.length ? ': ' + errors.join(' | ') : ''}`);
}

fs.rmSync(workDir, { recursive: true, force: true });
fs.mkdirSync(workDir, { recursive: true });
try {
  const site = withErrorRecorder(webDir, path.join(workDir, 'site'));
  engine = await openEngine(engineName, nodeModules);
  console.log(`${name}: ${engine.version}`);
  const running = await server(site);
  if (soakSeconds > 0) {
    await soak(await engine.tab(), address(running), soakSeconds);
  } else {
    // A fresh tab for each show where the engine has tabs; each reload
    // starts the page anew.
    await byKeys(await engine.tab(), address(running));
    await byMouse(await engine.tab(), address(running));
    const tab = await engine.tab();
    await offline(tab, site);
    await faults(tab, site);
  }
} catch (error) {
  fail(error);
} finally {
  stop();
  if (engine !== null) await engine.close();
  for (const running of servers) {
    running.closeAllConnections?.();
    running.close();
  }
}
verdict(`all ${name} checks passed`, `the traces are in ${workDir}`);
