// The page in a real browser (Chromium, headless, driven through the DevTools
// protocol by puppeteer-core), served on 127.0.0.1 from the assembled folder:
//
//   - the start is offered only once the program, the data and the music
//     player are loaded, with the bytes counted while loading, after at most
//     8 requests of any kind; neither the show nor its music starts before
//     the viewer's gesture; the music's first frame is rendered within one retrace period
//     of the show's start command;
//   - the menu read back from the canvas, and seen in a screenshot of the
//     page, is intro-capture's frame 1, pixel for pixel; Alt+Enter toggles
//     fullscreen without the show seeing Enter;
//   - a whole show (Down tapped, Enter, Up twice, Esc), traced by the page's host,
//     replayed through intro-capture --keys: every present the same, frame
//     for frame; no retrace wait returns twice in one period, and the title
//     spans at least 300 of them;
//   - a hidden tab stops the show's clock and the music, and both go on
//     together when it is shown again;
//   - the end: "Bye !", status 0, the music stopped, and a new run offered
//     and started;
//   - with a data file missing: "Erreur fichier.", status 1, the music stopped;
//   - with the AudioContext held suspended until the gesture, as browsers
//     outside a test do: the player loads all the same, the gesture starts it;
//   - on a slow link (Chromium's "Slow 4G"), the same: the start offered only
//     with the player loaded, the music's first frame within a retrace period.
//
//   node web_browser.mjs WEB_DIR NODE_MODULES INTRO_CAPTURE STAGE_DIR CAPTURE_FRAMES WORK_DIR
//
// Exit status 77 (skipped) when Chromium or puppeteer-core is missing. Every
// wait is bounded, and the browser and the server are closed on every path.
// WEB_MEASURE=1 also measures the renderer's processor time in the final scene.
import fs from 'node:fs';
import path from 'node:path';
import { execFileSync } from 'node:child_process';
import zlib from 'node:zlib';
import { serve } from '../web/serve.mjs';
import { pack } from '../web/pack_data.mjs';
import { bundleCutShort, chromiumTicks, coreShares, logged, openSession, pageWithBundle, press, RETRACE_MS, sleep, replayTrace,
  waitOn } from './web_session.mjs';

const [webDir, nodeModules, captureProgram, stageDir, framesProgram, workDir] = process.argv.slice(2);

const session = await openSession({ webDir, nodeModules, what: 'the browser test', minutes: 4 });
const { check } = session;
const { PredefinedNetworkConditions } = session.puppeteer;
const RETRACE_S = RETRACE_MS / 1000;
const ms = (seconds) => (Math.round(seconds * 1e4) / 10 || 0).toFixed(1);   // no "-0.0"

const trace = (page) => page.evaluate(() => intro.trace.slice());
const address = (server) => `http://127.0.0.1:${server.address().port}/?trace`;

// What the page fetched before the start (from the requests a page made):
// their number, and their weight as they are and compressed (gzip -9 each).
function weigh(urls, what) {
  const files = urls.map((url) => decodeURIComponent(new URL(url, 'http://localhost').pathname).replace(/^\//, '') || 'index.html');
  let raw = 0, gzipped = 0;
  for (const file of files) {
    const bytes = fs.readFileSync(path.join(webDir, file));
    raw += bytes.length;
    gzipped += zlib.gzipSync(bytes, { level: 9 }).length;
  }
  console.log(`measure: ${what}: ${files.length} requests (${files.join(' ')}), ` +
    `${(gzipped / 1e6).toFixed(3)} MB gzip -9 each, ${(raw / 1e6).toFixed(3)} MB as they are`);
  return files.length;
}

// Records, in the page, the texts the start button shows while loading.
const recordStartButton = () => {
  window.startTexts = [];
  document.addEventListener('DOMContentLoaded', () => {
    const button = document.getElementById('start');
    const note = () => window.startTexts.push({ text: button.textContent, disabled: button.disabled,
      player: window.intro ? window.intro.player : 'loading', at: Date.now() });
    new MutationObserver(note).observe(button, { childList: true, characterData: true, subtree: true, attributes: true });
    note();
  });
};

// The music's start against the show's command: the AudioContext time of the
// module's first frame, as the player reports it, less the context's time
// when the page passed the command on.
// (The device's output latency comes on top, the same for any sound.)
const musicDelay = (page) => page.evaluate(() => (intro.musicStart === null || intro.musicCommand === null ? null
  : { delay: intro.musicStart.at - intro.musicCommand.context, sound: intro.musicStart.sound - intro.musicCommand.context,
    latency: intro.musicCommand.latency }));

fs.rmSync(workDir, { recursive: true, force: true });
fs.mkdirSync(workDir, { recursive: true });

try {
  const server = session.server(logged(await serve(webDir, { port: 0 })));
  const plain = session.server(logged(await serve(webDir, { port: 0, compress: false })));
  // The page with a data bundle that lacks tb3.bmp.
  const missingDir = path.join(workDir, 'missing');
  fs.cpSync(webDir, missingDir, { recursive: true });
  const names = [];
  for (let at = 0, bytes = zlib.gunzipSync(fs.readFileSync(path.join(webDir, 'data.pack'))); at < bytes.length;) {
    names.push(bytes.subarray(at + 1, at + 1 + bytes[at]).toString('utf8'));
    at += 1 + bytes[at];
    at += 5 + bytes.readUInt32LE(at + 1);
  }
  fs.writeFileSync(path.join(missingDir, 'data.pack'), pack(stageDir, names.filter((name) => name !== 'tb3.bmp')));
  const missing = session.server(await serve(missingDir, { port: 0 }));

  const browser = await session.launch(['--autoplay-policy=user-gesture-required', '--window-size=800,600']);
  const page = await browser.newPage();
  const errors = [];
  page.on('pageerror', (error) => errors.push(error.message));
  page.on('console', (message) => { if (message.type() === 'error') errors.push(message.text()); });
  await page.setViewport({ width: 800, height: 600 });
  await page.evaluateOnNewDocument(recordStartButton);
  await page.goto(address(server), { timeout: 30000 });
  await waitOn(page, 'the page to be ready to start', () => intro.state === 'ready', 30000);
  const loading = await page.evaluate(() => ({ texts: window.startTexts, player: intro.player, loaded: intro.loaded }));
  const offered = loading.texts.findIndex((entry) => !entry.disabled);
  check(offered > 0 && loading.texts.slice(0, offered).every((entry) => entry.player === 'loading') &&
    loading.texts[offered].player === 'ready',
    `the start is offered only once the music player is ready (${loading.player})`);
  check(loading.texts.some((entry) => entry.disabled && /\d+ kB$/.test(entry.text)),
    `while loading the page counts the bytes (${loading.texts.filter((e) => e.disabled).map((e) => e.text).slice(-1)[0]}, ` +
    `${loading.loaded} bytes in all)`);
  // (Headless Chromium counts the page as activated from the start, so its
  // autoplay policy is not what is checked here: the page's own waiting is.)
  await sleep(500);
  // Every request the browser made until then, the page's own, its icon's
  // and its manifest's included.
  const before = server.requests.filter((request) => request.at <= loading.texts[offered].at).map((request) => request.url);
  check(weigh(before, 'the page until the start is offered') <= 8,
    'the browser makes at most 8 requests until the start is offered');
  const idle = await page.evaluate(() => ({ music: intro.music, state: intro.state, traced: intro.trace.length }));
  check(idle.music === 'none' && idle.state === 'ready' && idle.traced === 0,
    `before the gesture neither the show nor the music starts (${JSON.stringify(idle)})`);

  // The gesture, then the menu.
  await page.click('#start');
  await waitOn(page, 'the menu', () => intro.trace.some((line) => line.startsWith('P ')), 20000);
  const first = await page.evaluate(() => ({
    at: Number(intro.trace.find((line) => line.startsWith('P ')).split(' ')[3]), gesture: intro.gestureAt,
  }));
  console.log(`measure: from the click to the menu on screen ${(first.at - first.gesture).toFixed(1)} ms`);
  await waitOn(page, 'the music to start', () => intro.music === 'playing' && intro.audio() === 'running', 20000);
  check(true, 'the music starts after the gesture');
  const started = await musicDelay(page);
  check(started !== null && started.delay <= RETRACE_S,
    `the music's first frame is rendered within one retrace period of the start command ` +
    `(${started && ms(started.delay)} ms; its first sound ${started && ms(started.sound)} ms; ` +
    `the device's output latency ${started && ms(started.latency)} ms)`);

  // The menu, against the capture's frame 1.
  const menuRgb = path.join(workDir, 'menu.rgb');
  const menuCapture = path.join(workDir, 'menu');
  execFileSync(captureProgram, ['--frames', '1', '--out', menuCapture], { cwd: stageDir, stdio: 'pipe' });
  execFileSync(framesProgram, [menuCapture, menuRgb]);
  const expected = fs.readFileSync(menuRgb);
  const shown = Buffer.from(await page.evaluate(() => {
    const rgba = intro.pixels();
    const rgb = new Array(320 * 200 * 3);
    for (let k = 0; k < 320 * 200; ++k) for (let c = 0; c < 3; ++c) rgb[3 * k + c] = rgba[4 * k + c];
    return rgb;
  }));
  let differing = 0;
  for (let k = 0; k < 320 * 200; ++k)
    if (shown[3 * k] !== expected[3 * k] || shown[3 * k + 1] !== expected[3 * k + 1] || shown[3 * k + 2] !== expected[3 * k + 2])
      ++differing;
  check(differing === 0, `the menu on the canvas is intro-capture's frame 1 (${differing} pixels differ)`);
  // And on the screen: the page's screenshot at each pixel's place in the box
  // (the fullscreen button, which lies over a corner of it, put aside).
  await page.evaluate(() => { document.getElementById('fullscreen').style.visibility = 'hidden'; });
  await page.screenshot({ path: path.join(workDir, 'menu.png') });
  await page.evaluate(() => { document.getElementById('fullscreen').style.visibility = ''; });
  const onScreen = Number(execFileSync(framesProgram, ['--screenshot', path.join(workDir, 'menu.png'), menuRgb],
    { encoding: 'utf8' }).trim());
  check(onScreen === 0, `the screen shows the menu exactly, scaled to the 4:3 box (${onScreen} pixels differ)`);

  // Alt+Enter: fullscreen on and off; the show never sees that Enter.
  const altEnter = async () => {
    await page.keyboard.down('AltLeft');
    await press(page, 'Enter');
    await page.keyboard.up('AltLeft');
  };
  await altEnter();
  await waitOn(page, 'fullscreen after Alt+Enter', () => document.fullscreenElement !== null, 5000);
  await altEnter();
  await waitOn(page, 'no fullscreen after Alt+Enter again', () => document.fullscreenElement === null, 5000);
  await sleep(200);
  const enters = await page.evaluate(() => intro.trace.filter((line) => /^K \d+ (28|156)$/.test(line)).length);
  check(enters === 0 && await page.evaluate(() => intro.state === 'running'),
    'Alt+Enter turns fullscreen on and off, and the menu does not see its Enter');

  // The whole show: Down, Enter, Up twice, a hidden spell, Esc.
  // Down as a tap: pressed and released at once, in one event of the page.
  await page.keyboard.press('ArrowDown');
  await waitOn(page, 'the menu to read the tapped Down', () => intro.trace.some((line) => /^K \d+ 80$/.test(line)), 5000);
  check(true, 'a key tapped between two reads is still read once');
  await sleep(300);
  await press(page, 'Enter');
  await waitOn(page, 'the title to end (301 retrace waits)',
    () => intro.trace.filter((line) => line.startsWith('V ')).length > 301, 30000);
  await sleep(1000);
  await press(page, 'ArrowUp');
  await sleep(1500);
  await press(page, 'ArrowUp');
  await sleep(1500);

  if (process.env.WEB_MEASURE === '1') await measureRenderer(page);

  // Hidden: the clock and the music stop together, and go on together.
  const other = await browser.newPage();
  await other.bringToFront();
  await waitOn(page, 'the tab to be hidden', () => document.visibilityState === 'hidden', 10000);
  const hidden = await page.evaluate(() => ({ clock: intro.clock(), traced: intro.trace.length, audio: intro.audio() }));
  await sleep(1500);
  const later = await page.evaluate(() => ({ clock: intro.clock(), traced: intro.trace.length, audio: intro.audio() }));
  check(later.clock === hidden.clock && later.traced === hidden.traced && later.audio === 'suspended',
    `a hidden tab stops the show's clock and the music (clock ${hidden.clock.toFixed(1)} -> ${later.clock.toFixed(1)} ms, ` +
    `${later.traced - hidden.traced} trace lines, sound ${later.audio})`);
  await page.bringToFront();
  await other.close();
  await waitOn(page, 'the tab to be shown again', () => document.visibilityState === 'visible', 10000);
  await waitOn(page, 'the show to go on', (traced) => intro.trace.length > traced + 20, 10000, later.traced);
  check(await page.evaluate(() => intro.audio() === 'running'), 'shown again, the show and the music go on');

  // Esc, again until the show has ended (it may still be in a model phase).
  for (let tries = 0; tries < 20; ++tries) {
    await press(page, 'Escape');
    try {
      await waitOn(page, 'the end', () => intro.state === 'ended', 2000);
      break;
    } catch {
      // not yet in the final scene
    }
  }
  await waitOn(page, 'the end of the show', () => intro.state === 'ended', 5000);
  await waitOn(page, 'the music to stop', () => intro.music === 'stopped', 10000);
  const end = await page.evaluate(() => ({ status: intro.status, output: intro.output }));
  check(end.status === 0 && end.output === 'Bye !\n', `the show ends with "Bye !" and status 0 (${JSON.stringify(end)})`);
  check(await page.evaluate(() => !document.getElementById('ended').hidden &&
    document.getElementById('text').textContent.includes('Bye !')), 'the page shows "Bye !" and offers a new run');
  await page.screenshot({ path: path.join(workDir, 'end.png') });

  // The trace, replayed through intro-capture.
  const lines = await trace(page);
  const waits = lines.filter((line) => line.startsWith('V ')).map((line) => line.split(' ').map(Number));
  const replayed = replayTrace(lines, workDir, captureProgram, stageDir, framesProgram);
  check(replayed.presents === replayed.captured && replayed.differing === 0,
    `the page's ${replayed.presents} presents are intro-capture's ${replayed.captured} frames with the same keys ` +
    `(${replayed.differing} differ${replayed.first > 0 ? ', the first is present ' + replayed.first : ''}; ` +
    `keys: ${replayed.keys.join(', ')})`);
  const commands = fs.readFileSync(path.join(replayed.out, 'commands.txt'), 'utf8');
  check(commands === 'MMI saturne.MOD\nMMI -MD STOP ENDMD\n', 'the replay sent the music start and stop, as the page did');

  let twice = 0;
  for (let k = 1; k < waits.length; ++k) if (waits[k][1] <= waits[k - 1][1]) ++twice;
  check(twice === 0, `no retrace wait returns twice in one period (${waits.length} waits, ${twice} repeats)`);
  if (check(waits.length > 300, 'the title waited 300 times')) {
    const span = waits[300][1] - waits[0][1];
    check(span >= 300, `the title spans ${span} retrace periods (at least 300)`);
    console.log(`measure: title duration ${((waits[300][2] - waits[0][2]) / 1000).toFixed(3)} s ` +
      `(300 periods are ${(300 * 1796 / 125875).toFixed(3)} s)`);
  }

  // A new run from the end.
  await page.click('#again');
  await waitOn(page, 'the menu of the new run',
    () => intro.runs === 2 && intro.state === 'running' && intro.trace.some((line) => line.startsWith('P ')), 20000);
  check(true, 'a new run starts from the end');
  check(errors.length === 0, `no errors on the page${errors.length ? ': ' + errors.join(' | ') : ''}`);
  await page.close();

  // A data file missing: the show starts the music and fails at once. The
  // audio thread renders nothing meanwhile, as on a loaded machine where it
  // waits its turn: the start and the stop both reach it before its next
  // block, and the music must still start and stop.
  const broken = await browser.newPage();
  await holdAudioBack(broken, { untilLetRun: true });
  await broken.goto(address(missing), { timeout: 30000 });
  await waitOn(broken, 'the page without tb3.bmp to be ready', () => intro.state === 'ready', 30000);
  await broken.keyboard.press('Space');
  await waitOn(broken, 'the show to stop', () => intro.state === 'ended', 20000);
  await broken.evaluate(() => window.letAudioRun());
  await waitOn(broken, 'the music to stop', () => intro.music === 'stopped', 10000);
  const failed = await broken.evaluate(() => ({ status: intro.status, output: intro.output, wake: intro.wakeLock() }));
  check(await broken.evaluate(() => document.getElementById('text').textContent.includes('cannot open tb3.bmp')),
    'the page shows why the file could not be opened');
  check(failed.status === 1 && failed.output === 'Erreur fichier.\n' && failed.wake !== 'held',
    `with tb3.bmp missing: "Erreur fichier.", status 1, the music stopped, the screen not kept awake (${JSON.stringify(failed)})`);
  await broken.close();

  await loadingFaults(browser);

  // A browser that holds sound back until the viewer's gesture: the page's
  // AudioContext is suspended from its creation (headless Chromium lets it
  // run at once). The player must load all the same, and the gesture start it.
  {
    const heldContext = await browser.createBrowserContext();
    const held = await heldContext.newPage();
    await holdAudioBack(held, { untilLetRun: false });
    await held.goto(address(server), { timeout: 30000 });
    await waitOn(held, 'the page with its sound held back to be ready', () => intro.state === 'ready', 30000);
    const heldBefore = await held.evaluate(() => ({ player: intro.player, audio: intro.audio() }));
    await held.click('#start');
    await waitOn(held, 'the music to start after the gesture', () => intro.music === 'playing' && intro.audio() === 'running', 20000);
    const heldStarted = await musicDelay(held);
    check(heldBefore.player === 'ready' && heldBefore.audio === 'suspended' && heldStarted !== null && heldStarted.delay <= RETRACE_S,
      `with the sound held back until the gesture, the player loads (${heldBefore.player}, sound ${heldBefore.audio}) ` +
      `and the music starts with the show (${heldStarted && ms(heldStarted.delay)} ms)`);
    await heldContext.close();
  }

  // A slow link, in a context of its own (nothing cached): the start is
  // offered once the player is loaded, and the music starts with the show;
  // from a server that compresses as it should, and from one that does not.
  for (const [slowServer, how] of [[server, 'gzip'], [plain, 'nothing']]) {
    const slowContext = await browser.createBrowserContext();
    const slow = await slowContext.newPage();
    await slow.emulateNetworkConditions(PredefinedNetworkConditions['Slow 4G']);
    await slow.evaluateOnNewDocument(recordStartButton);
    const slowFrom = Date.now();
    await slow.goto(address(slowServer), { timeout: 60000 });
    await waitOn(slow, 'the page on a slow link to be ready', () => intro.state === 'ready', 60000);
    const slowReady = (Date.now() - slowFrom) / 1000;
    const slowLoading = await slow.evaluate(() => ({ texts: window.startTexts, player: intro.player }));
    const slowOffered = slowLoading.texts.findIndex((entry) => !entry.disabled);
    check(slowOffered > 0 && slowLoading.texts.slice(0, slowOffered).every((entry) => entry.player === 'loading') &&
      slowLoading.player === 'ready',
      `on "Slow 4G" (server compresses ${how}) the start is offered only once the music player is ready (${slowLoading.player})`);
    console.log(`measure: on "Slow 4G", the server compressing ${how}, the start is offered ${slowReady.toFixed(2)} s ` +
      'after the page was asked for');
    await slow.click('#start');
    await waitOn(slow, 'the music to start on a slow link', () => intro.music === 'playing', 20000);
    const slowStarted = await musicDelay(slow);
    check(slowStarted !== null && slowStarted.delay <= RETRACE_S,
      `on "Slow 4G" the music's first frame is rendered within one retrace period of the start command ` +
      `(${slowStarted && ms(slowStarted.delay)} ms)`);
    await slowContext.close();
  }
} catch (error) {
  session.fail(error);
} finally {
  await session.close();
}

// The page's files served wrongly, damaged or missing, and a browser that
// lacks what the page needs: each case either plays, or says on screen what
// failed, in its own words, with no error of the page's own in the console
// (the browser's note of a failed request aside).
async function loadingFaults(browser) {
  const garbled = Buffer.from(fs.readFileSync(path.join(webDir, 'data.pack')));
  for (let k = 0; k < 64; ++k) garbled[(garbled.length >> 1) + k] ^= 0x5a;
  const withBundle = (name, bytes) => pageWithBundle(webDir, path.join(workDir, name), bytes);
  const lackDecompression = () => { delete window.DecompressionStream; };
  const cases = [
    { what: 'show.wasm served as application/octet-stream', dir: webDir, options: { types: { '.wasm': 'application/octet-stream' } },
      plays: true },
    { what: 'libopenmpt.wasm missing', dir: webDir, options: { hide: ['libopenmpt.wasm'] }, plays: true,
      says: 'Without music: libopenmpt.wasm could not be fetched (404)' },
    { what: 'show.wasm missing', dir: webDir, options: { hide: ['show.wasm'] }, says: 'show.wasm could not be fetched (404)' },
    { what: 'data.pack cut short inside its last file', dir: withBundle('cut', bundleCutShort(webDir)),
      says: /data\.pack is damaged at byte \d+ \(of \d+\)/ },
    { what: 'data.pack with its compressed data garbled', dir: withBundle('garbled', garbled),
      says: 'data.pack is damaged: its compressed data is broken' },
    { what: 'a browser without DecompressionStream', dir: webDir, before: lackDecompression,
      says: 'This browser lacks DecompressionStream' },
  ];
  for (const fault of cases) {
    const server = session.server(await serve(fault.dir, { port: 0, ...fault.options }));
    const context = await browser.createBrowserContext();
    const page = await context.newPage();
    const errors = [];
    page.on('pageerror', (error) => errors.push(error.message));
    page.on('console', (message) => {
      if (message.type() === 'error' && !/^Failed to load resource/.test(message.text())) errors.push(message.text());
    });
    if (fault.before) await page.evaluateOnNewDocument(fault.before);
    await page.goto(address(server), { timeout: 30000 });
    await waitOn(page, `the page with ${fault.what} to be ready or to fail`, () => ['ready', 'failed'].includes(intro.state), 30000);
    const seen = await page.evaluate(() => {
      const button = document.getElementById('start');
      return { state: intro.state, disabled: button.disabled, shown: button.innerText.replace(/\s+/g, ' ') };
    });
    const said = fault.says === undefined || (typeof fault.says === 'string' ? seen.shown.includes(fault.says) : fault.says.test(seen.shown));
    let played = !fault.plays;
    if (fault.plays && seen.state === 'ready') {
      await page.click('#start');
      played = await waitOn(page, 'the menu', () => intro.trace.some((line) => line.startsWith('P ')), 20000).catch(() => false);
    }
    check(said && played && (fault.plays ? seen.state === 'ready' : seen.state === 'failed' && seen.disabled) && errors.length === 0,
      `with ${fault.what}: ${fault.plays ? 'the show plays' : 'no start is offered'}, the screen says ` +
      `${JSON.stringify(seen.shown)}${errors.length ? '; errors: ' + errors.join(' | ') : ''}`);
    if (!fault.plays) await page.screenshot({ path: path.join(workDir, `failed-${fault.dir === webDir ? 'fetch' : path.basename(fault.dir)}.png`) });
    await context.close();
  }
}

// The page's AudioContext suspended from its creation, as a browser that
// holds sound back until the viewer's gesture does. With untilLetRun the
// page's own resume() does nothing either, as an audio thread that has not
// had its turn, until the test calls window.letAudioRun().
function holdAudioBack(page, { untilLetRun }) {
  return page.evaluateOnNewDocument((stubbed) => {
    const Original = window.AudioContext;
    window.AudioContext = class extends Original {
      constructor(options) {
        super(options);
        this.suspend();
        if (stubbed) window.letAudioRun = () => Original.prototype.resume.call(this);
      }
      resume() { return stubbed ? Promise.resolve() : super.resume(); }
    };
  }, untilLetRun);
}

// Processor time of Chromium's processes over ten seconds of the final
// scene with music, as a share of one core for each kind of process.
async function measureRenderer(page) {
  const before = chromiumTicks();
  const start = Date.now();
  await sleep(10000);
  const shares = coreShares(before, chromiumTicks(), (Date.now() - start) / 1000);
  for (const [type, share] of shares) console.log(`measure: ${type} process ${share.toFixed(1)} % of one core`);
  await page.evaluate(() => 0);
}

session.verdict('all browser checks passed', `the trace and screenshots are in ${workDir}`);
