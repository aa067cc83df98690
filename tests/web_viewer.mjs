// The page for every viewer, in Chromium (headless, puppeteer-core): a whole
// show without a key, each one traced by the page's host and replayed
// through intro-capture --keys frame for frame:
//
//   - by touch alone on an emulated phone, in portrait and in landscape: tap
//     "English", a tap (in landscape a long press that slides) on the
//     picture in the model phases, a stray tap in the final scene (which
//     does not end it), then the End button; fullscreen asks for landscape,
//     and a hidden tab lets the screen sleep;
//   - by mouse on a desktop page with bars at its sides: the same by clicks,
//     the End button shown by moving the mouse, over the picture's corner
//     when there are no bars, and with the fullscreen button reachable in
//     fullscreen;
//   - by a standard gamepad given to the page (navigator.getGamepads), which
//     is plugged in after the page is ready, pulled out and plugged in again
//     during the title: d-pad down and A in the menu, the stick up in the
//     models, B in the final scene.
//
// In each: the hints name what works on the device and lie outside the
// picture; the End button lies in a bar; the screen is kept awake while the
// show runs and let go at its end. The figures printed (not checked: they
// depend on the machine's load) are from a tap, a click or a gamepad's press
// in the menu (its event's time stamp) to the first present showing the arrow
// moved, and to the browser's next animation frame after that present.
//
//   node web_viewer.mjs WEB_DIR NODE_MODULES INTRO_CAPTURE STAGE_DIR CAPTURE_FRAMES WORK_DIR
//
// Screenshots of each run (menu and final scene) are left in WORK_DIR.
// Exit status 77 (skipped) when Chromium or puppeteer-core is missing. Every
// wait is bounded, and the browser and the server are closed on every path.
import fs from 'node:fs';
import path from 'node:path';
import { serve } from '../web/serve.mjs';
import { openSession, RETRACE_MS as PERIOD_MS, replayTrace, sleep, waitOn } from './web_session.mjs';

const [webDir, nodeModules, captureProgram, stageDir, framesProgram, workDir] = process.argv.slice(2);
const HOLD_MS = 100;                       // a gamepad button is held this long, and until the page has read it
const ENGLISH = [100, 188];                // a point of the "English" row, in the picture's pixels
const MIDDLE = [160, 100];                 // a point of the picture away from the rows

const session = await openSession({ webDir, nodeModules, what: 'the viewer test', minutes: 4 });
const { check } = session;
const { KnownDevices } = session.puppeteer;

// An element's rectangle, or null when it is not shown.
const rectOf = (page, selector) => page.$eval(selector, (element) => {
  if (element.hidden || getComputedStyle(element).display === 'none') return null;
  const r = element.getBoundingClientRect();
  return { x: r.x, y: r.y, w: r.width, h: r.height };
});
const centre = (r) => [r.x + r.w / 2, r.y + r.h / 2];
const overlap = (a, b) => a.x < b.x + b.w && b.x < a.x + a.w && a.y < b.y + b.h && b.y < a.y + a.h;
// A picture pixel's place on the page.
async function pictureSpot(page, [fx, fy]) {
  const r = await rectOf(page, '#screen');
  return [r.x + (fx + 0.5) * r.w / 320, r.y + (fy + 0.5) * r.h / 200];
}

// The page's trace replayed through intro-capture: every present the same.
function replay(name, lines) {
  const { presents, captured, differing, first, keys } =
    replayTrace(lines, path.join(workDir, name), captureProgram, stageDir, framesProgram);
  check(presents === captured && differing === 0,
    `${name}: the page's ${presents} presents are intro-capture's ${captured} frames with the same keys ` +
    `(${differing} differ${first > 0 ? ', the first is present ' + first : ''}; keys: ${keys.join(', ')})`);
}

// From the viewer's input number `from` to the first present that differs
// from the one shown before it, and to the browser's first animation frame
// after that present (when the page's picture reaches the screen), in
// retrace periods. The animation frames are noted from watchFrames() on.
const watchFrames = (page) => page.evaluate(() => {
  window.frameTimes = [];
  const note = () => {
    window.frameTimes.push(intro.clock());
    if (window.frameTimes.length < 600) requestAnimationFrame(note);
  };
  requestAnimationFrame(note);
});
async function latency(page, from) {
  return page.evaluate((period, k) => {
    const at = intro.inputs[k].at;
    const presents = intro.trace.filter((line) => line.startsWith('P ')).map((line) => line.split(' '));
    const before = presents.filter((p) => Number(p[3]) < at).pop();
    const after = presents.find((p) => Number(p[3]) >= at && p[2] !== before[2]);
    if (after === undefined) return { present: Infinity, frame: Infinity };
    const frame = window.frameTimes.find((t) => t >= Number(after[3]));
    return { present: (Number(after[3]) - at) / period, frame: frame === undefined ? Infinity : (frame - at) / period };
  }, PERIOD_MS, from);
}

// One whole show on a fresh page, driven by `viewer`:
//   start()        the gesture that starts the show
//   choose(point)  tap or click at a picture point in the menu
//   cut()          what cuts a model phase
//   reveal()       what shows the End button in the final scene (a stray act)
//   end()          the End of this viewer
async function wholeShow(name, page, viewer, hint) {
  await page.goto(url + '?trace', { timeout: 30000 });
  await waitOn(page, 'the page to be ready', () => intro.state === 'ready', 30000);
  if (viewer.ready) await viewer.ready();
  await viewer.start();
  await waitOn(page, 'the menu', () => intro.phase() === 'menu', 20000);
  await sleep(300);

  const picture = await rectOf(page, '#screen');
  const hints = await rectOf(page, '#hints');
  const hintText = await page.$eval('#hints', (element) => element.textContent);
  check(hints !== null && !overlap(hints, picture) && hint.every((words) => hintText.includes(words)),
    `${name}: the hints lie outside the picture and say ${JSON.stringify(hint)} (${JSON.stringify(hintText)})`);
  await page.waitForFunction(() => intro.wakeLock() === 'held', { timeout: 5000, polling: 50 }).catch(() => {});
  check(await page.evaluate(() => intro.wakeLock() === 'held'), `${name}: the screen is kept awake while the show runs`);
  await page.screenshot({ path: path.join(workDir, `${name}-menu.png`) });
  if (viewer.menu) await viewer.menu();

  const inputs = await page.evaluate(() => intro.inputs.length);
  await watchFrames(page);
  await viewer.choose(ENGLISH);
  await waitOn(page, 'the menu to read Enter', () => intro.trace.some((line) => /^K \d+ 28$/.test(line)), 5000);
  const periods = await latency(page, inputs);
  console.log(`measure: ${name}: from the choice to the first present showing it ${periods.present.toFixed(2)} ` +
    `retrace periods, to the browser's next frame after it ${periods.frame.toFixed(2)}`);
  const arrowMoved = await page.evaluate(() => intro.trace.some((line) => /^K \d+ 80$/.test(line)));
  check(arrowMoved, `${name}: choosing English moves the arrow down before Enter`);

  await waitOn(page, 'the title to end (301 retrace waits)',
    () => intro.trace.filter((line) => line.startsWith('V ')).length > 301, 30000);
  await sleep(500);
  for (let tries = 0; tries < 6 && await page.evaluate(() => intro.phase() === 'models'); ++tries) {
    await viewer.cut();
    await sleep(800);
  }
  check(await page.evaluate(() => intro.phase() === 'final' && intro.trace.some((line) => /^K \d+ 72$/.test(line))),
    `${name}: the models are cut short and the final scene comes`);

  await sleep(300);
  await viewer.reveal();
  await waitOn(page, 'the End button', () => !document.getElementById('end').hidden, 2000);
  await sleep(600);
  const end = await rectOf(page, '#end');
  check(end !== null && !overlap(end, await rectOf(page, '#screen')) &&
    await page.evaluate(() => intro.state === 'running' && intro.phase() === 'final'),
    `${name}: the End button shows in a bar, and the show goes on`);
  await page.screenshot({ path: path.join(workDir, `${name}-final.png`) });

  await viewer.end();
  await waitOn(page, 'the end of the show', () => intro.state === 'ended', 5000);
  const ended = await page.evaluate(() => ({ status: intro.status, output: intro.output, wake: intro.wakeLock() }));
  check(ended.status === 0 && ended.output === 'Bye !\n' && ended.wake === 'released',
    `${name}: the show ends with "Bye !", status 0, and lets the screen sleep (${JSON.stringify(ended)})`);
  replay(name, await page.evaluate(() => intro.trace.slice()));
}

// Touch on a phone: every act a tap. In the menu: fullscreen by its button
// asks for landscape, and a hidden tab lets the screen sleep.
// `long`: the models are cut by a long press that slides across the
// picture instead of a tap.
function byTouch(page, long) {
  const tap = async ([x, y]) => page.touchscreen.tap(x, y);
  return {
    ready: async () => {
      const label = await page.$eval('#start', (element) => element.textContent);
      check(label === 'Touchez pour commencer / Tap to start', `touch: the start asks for a tap (${JSON.stringify(label)})`);
    },
    menu: async () => {
      await tap(centre(await rectOf(page, '#fullscreen')));
      await waitOn(page, 'fullscreen', () => document.fullscreenElement !== null, 5000);
      await sleep(200);
      check(await page.evaluate(() => window.orientationAsked.includes('landscape')),
        'touch: fullscreen on a phone asks for landscape');
      await tap(centre(await rectOf(page, '#fullscreen')));
      await waitOn(page, 'no fullscreen', () => document.fullscreenElement === null, 5000);

      const other = await browser.newPage();
      await other.bringToFront();
      await waitOn(page, 'the tab to be hidden', () => document.visibilityState === 'hidden', 10000);
      const hidden = await page.evaluate(() => intro.wakeLock());
      await page.bringToFront();
      await other.close();
      await waitOn(page, 'the tab to be shown again', () => document.visibilityState === 'visible', 10000);
      await page.waitForFunction(() => intro.wakeLock() === 'held', { timeout: 5000, polling: 50 }).catch(() => {});
      const shown = await page.evaluate(() => intro.wakeLock());
      check(hidden === 'released' && shown === 'held',
        `touch: a hidden tab lets the screen sleep, and it is kept awake again when shown (${hidden}, ${shown})`);
    },
    start: async () => tap(centre(await rectOf(page, '#start'))),
    choose: async (point) => tap(await pictureSpot(page, point)),
    cut: async () => {
      const [x, y] = await pictureSpot(page, MIDDLE);
      if (!long) return tap([x, y]);
      await page.touchscreen.touchStart(x, y);
      await sleep(300);
      await page.touchscreen.touchMove(x + 60, y + 30);
      await sleep(600);
      await page.touchscreen.touchEnd();
    },
    reveal: async () => tap(await pictureSpot(page, MIDDLE)),
    end: async () => tap(centre(await rectOf(page, '#end'))),
  };
}

// The mouse on a desktop.
function byMouse(page) {
  const click = async ([x, y]) => page.mouse.click(x, y);
  return {
    start: async () => click(centre(await rectOf(page, '#start'))),
    choose: async (point) => click(await pictureSpot(page, point)),
    cut: async () => click(await pictureSpot(page, MIDDLE)),
    reveal: async () => {
      const [x, y] = await pictureSpot(page, MIDDLE);
      await page.mouse.move(x - 20, y - 20);
      await page.mouse.move(x, y, { steps: 4 });
    },
    end: async () => {
      // Without bars (a 4:3 window) the End button lies over the picture's corner.
      await page.setViewport({ width: 800, height: 600 });
      await page.mouse.move(50, 50);
      await page.mouse.move(60, 60);
      await sleep(300);
      const corner = await rectOf(page, '#end');
      const picture = await rectOf(page, '#screen');
      check(corner !== null && corner.x >= picture.x + picture.w / 2 && corner.y >= picture.y + picture.h / 2 &&
        corner.x + corner.w <= picture.x + picture.w && corner.y + corner.h <= picture.y + picture.h,
        `mouse: with no bars the End button lies over the picture's lower right corner (${JSON.stringify(corner)})`);
      await page.screenshot({ path: path.join(workDir, 'mouse-corner.png') });
      await page.setViewport({ width: 1024, height: 600 });
      // In fullscreen: the End and fullscreen buttons are still there to click.
      await page.click('#fullscreen');
      await waitOn(page, 'fullscreen', () => document.fullscreenElement !== null, 5000);
      await page.mouse.move(10, 10);
      await page.mouse.move(20, 20);
      await waitOn(page, 'the End button in fullscreen', () => !document.getElementById('end').hidden, 2000);
      await sleep(500);
      const reachable = await page.evaluate(() => ['end', 'fullscreen'].every((id) => {
        const r = document.getElementById(id).getBoundingClientRect();
        return document.elementFromPoint(r.x + r.width / 2, r.y + r.height / 2)?.closest('#' + id) !== null;
      }));
      check(reachable, 'mouse: in fullscreen the End and fullscreen buttons are on top, to be clicked');
      await page.click('#fullscreen');
      await waitOn(page, 'no fullscreen', () => document.fullscreenElement === null, 5000);
      await page.mouse.move(30, 30);
      await waitOn(page, 'the End button', () => !document.getElementById('end').hidden, 2000);
      await sleep(500);
      await click(centre(await rectOf(page, '#end')));
    },
  };
}

// A standard gamepad of the test's own, seen by the page through
// navigator.getGamepads; window.testPad presses, moves and plugs it.
function installPad() {
  const pad = {
    id: 'Test pad (STANDARD GAMEPAD)', index: 0, connected: false, mapping: 'standard', timestamp: 0,
    buttons: Array.from({ length: 17 }, () => ({ pressed: false, touched: false, value: 0 })),
    axes: [0, 0, 0, 0],
  };
  const plug = (on) => {
    pad.connected = on;
    window.dispatchEvent(new Event(on ? 'gamepadconnected' : 'gamepaddisconnected'));
  };
  window.testPad = {
    plug,
    button: (index, down) => {
      Object.assign(pad.buttons[index], { pressed: down, touched: down, value: down ? 1 : 0 });
      pad.timestamp = performance.now();
    },
    stick: (y) => {
      pad.axes[1] = y;
      pad.timestamp = performance.now();
    },
  };
  navigator.getGamepads = () => [pad.connected ? pad : null, null, null, null];
}

function byGamepad(page) {
  // Changes the pad, then waits until the page has read the change (however
  // slow the machine; a show that has ended reads no more) and for HOLD_MS.
  const change = async (what, ...args) => {
    const seen = await page.evaluate(() => intro.inputs.length);
    await page.evaluate(what, ...args);
    await waitOn(page, 'the page to read the gamepad', (n) => intro.inputs.length > n || intro.state !== 'running', 5000, seen);
    await sleep(HOLD_MS);
  };
  const hold = async (index) => {
    await change((k) => testPad.button(k, true), index);
    await change((k) => testPad.button(k, false), index);
  };
  return {
    ready: async () => page.evaluate(() => testPad.plug(true)),
    start: async () => page.click('#start'),
    choose: async () => {
      await hold(13);          // d-pad down
      await sleep(200);
      await hold(0);           // A
      // Pulled out and plugged in again while the title plays.
      await sleep(500);
      await page.evaluate(() => testPad.plug(false));
      await sleep(100);
      check(!(await page.$eval('#hints', (element) => element.textContent)).includes('Manette'),
        'gamepad: pulled out, the hints no longer name it');
      await page.evaluate(() => testPad.plug(true));
    },
    cut: async () => {
      await change(() => testPad.stick(-0.9));
      await change(() => testPad.stick(0.1));   // inside the dead zone: let go
    },
    reveal: async () => hold(0),   // A: Enter, which the final scene does not heed
    end: async () => hold(1),      // B
  };
}

fs.rmSync(workDir, { recursive: true, force: true });
fs.mkdirSync(workDir, { recursive: true });
let browser = null;
let url = '';

try {
  const server = session.server(await serve(webDir, { port: 0 }));
  url = `http://127.0.0.1:${server.address().port}/`;
  browser = await session.launch();
  const open = async () => {
    const page = await browser.newPage();
    const errors = [];
    page.on('pageerror', (error) => errors.push(error.message));
    page.on('console', (message) => { if (message.type() === 'error') errors.push(message.text()); });
    page.errors = errors;
    return page;
  };
  const touchHint = ['Touchez une langue', 'Tap a language'];

  for (const device of ['Pixel 5', 'iPhone 13 landscape']) {
    const page = await open();
    await page.emulate(KnownDevices[device]);
    await page.evaluateOnNewDocument(() => {
      window.orientationAsked = [];
      if (screen.orientation) {
        screen.orientation.lock = (what) => {
          window.orientationAsked.push(what);
          return Promise.resolve();
        };
      }
    });
    const name = 'touch-' + (device.endsWith('landscape') ? 'landscape' : 'portrait');
    await wholeShow(name, page, byTouch(page, name === 'touch-landscape'), touchHint);
    if (name === 'touch-portrait') {
      const width = await page.evaluate(() => window.innerWidth);
      check(await page.evaluate((w) => Math.abs(document.getElementById('box').getBoundingClientRect().width - w) < 1, width),
        'touch-portrait: the picture takes the full width of the phone');
    }
    check(page.errors.length === 0, `${name}: no errors on the page${page.errors.length ? ': ' + page.errors.join(' | ') : ''}`);
    await page.close();
  }

  {
    const page = await open();
    await page.setViewport({ width: 1024, height: 600 });
    await wholeShow('mouse', page, byMouse(page), ['↑ ↓ puis Entrée', '↑ ↓ then Enter, or click a language']);
    check(page.errors.length === 0, `mouse: no errors on the page${page.errors.length ? ': ' + page.errors.join(' | ') : ''}`);
    await page.close();
  }

  {
    const page = await open();
    await page.setViewport({ width: 1024, height: 600 });
    await page.evaluateOnNewDocument(installPad);
    await wholeShow('gamepad', page, byGamepad(page), ['Manette : ↑ ↓ puis A', 'Gamepad: ↑ ↓ then A']);
    check(page.errors.length === 0, `gamepad: no errors on the page${page.errors.length ? ': ' + page.errors.join(' | ') : ''}`);
    await page.close();
  }

  await dockPlaces(await open());
} catch (error) {
  session.fail(error);
} finally {
  await session.close();
}

// Where the hints go on desktop windows of common shapes, in the menu: in a
// bar, whole, inside the window and off the picture; the picture at 4:3, as
// large as leaves the dock its row. A 5:4 screen leaves two bars of 32 px
// (the picture then stands at the top), a 4:3 screen less a toolbar two of
// 32 px at the sides (the picture then gives up a row at the bottom).
async function dockPlaces(page) {
  await page.setViewport({ width: 1280, height: 1024 });
  await page.goto(url, { timeout: 30000 });
  await waitOn(page, 'the page to be ready', () => intro.state === 'ready', 30000);
  await page.keyboard.press('Space');
  await waitOn(page, 'the menu', () => intro.phase() === 'menu', 20000);
  for (const [width, height, place, pictureHeight] of [
    [1280, 1024, 'below', 960],
    [1024, 720, 'below', 672],
    [1024, 600, 'beside', 600],
  ]) {
    await page.setViewport({ width, height });
    await sleep(300);
    const seen = await page.evaluate(() => ({ place: document.getElementById('dock').dataset.place, shown: !document.getElementById('hints').hidden }));
    const hints = await rectOf(page, '#hints');
    const picture = await rectOf(page, '#screen');
    const inside = hints !== null && hints.x >= 0 && hints.y >= 0 && hints.x + hints.w <= width && hints.y + hints.h <= height;
    check(seen.place === place && seen.shown && inside && !overlap(hints, picture) &&
      Math.abs(picture.h - pictureHeight) < 1 && Math.abs(picture.w * 3 - picture.h * 4) < 4,
      `${width}x${height}: the hints are ${seen.place} the picture, whole and off it ` +
      `(hints ${JSON.stringify(hints)}, picture ${JSON.stringify(picture)})`);
    await page.screenshot({ path: path.join(workDir, `dock-${width}x${height}.png`) });
  }
  check(page.errors.length === 0, `dock places: no errors on the page${page.errors.length ? ': ' + page.errors.join(' | ') : ''}`);
  await page.close();
}

session.verdict('all viewer checks passed', `the traces and screenshots are in ${workDir}`);
