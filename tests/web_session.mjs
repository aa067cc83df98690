// What the page's browser tests and its bench share: finding Chromium and
// puppeteer-core (or skipping, status 77, saying what is missing), launching
// the browser headless, the servers that log every request, the checks and
// their verdict, bounded waits that say what the page was doing when they
// ran out, keys held as a viewer holds them, a page's trace replayed through
// intro-capture, and the processor time of Chromium's processes.
//
//   import { openSession, ... } from './web_session.mjs';
//   const session = await openSession({ webDir, nodeModules, what: 'the browser test', minutes: 4 });
//   ... session.check(ok, what) ... await session.launch([...flags]) ...
//   await session.close();  session.verdict('all browser checks passed', 'the traces are in ' + workDir);
//
// And one way to drive each of the three engines (openEngine): Chromium over
// the DevTools protocol and Firefox over WebDriver BiDi, both through
// puppeteer-core, headless; WebKitGTK's MiniBrowser through WebKitWebDriver
// and selenium-webdriver, on the X display and with the sound server that
// tests/web_display.sh gives it. Each engine's tab offers the same few acts
// (an address, a script, a wait, a key, a click, a move, a screenshot), and
// its browser's processes are known, for their processor time.
import fs from 'node:fs';
import path from 'node:path';
import { execFileSync, spawn } from 'node:child_process';
import net from 'node:net';
import zlib from 'node:zlib';
import { pathToFileURL } from 'node:url';

export const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));
export const RETRACE_MS = 1796 / 125875 * 1000;   // one retrace period

export function skip(why) {
  console.log('SKIP: ' + why);
  process.exit(77);
}

// A copy of the page in `site` made in `dir`, its data.pack replaced by `bytes`.
export function pageWithBundle(site, dir, bytes) {
  fs.cpSync(site, dir, { recursive: true });
  fs.writeFileSync(path.join(dir, 'data.pack'), bytes);
  return dir;
}

// The page's data.pack cut short inside its last file, compressed again.
export function bundleCutShort(site) {
  const unpacked = zlib.gunzipSync(fs.readFileSync(path.join(site, 'data.pack')));
  return zlib.gzipSync(unpacked.subarray(0, unpacked.length - 100));
}

// Where the browsers and the npm modules that drive them are looked for.
const firstFile = (candidates) => candidates.find((file) => fs.existsSync(file));   // or undefined
const CHROMIUM_FILES = ['/usr/bin/chromium', '/usr/bin/chromium-browser'];
const NO_CHROMIUM = 'Chromium is not installed (Debian package chromium)';
const PUPPETEER_ENTRY = ['puppeteer-core', 'lib', 'esm', 'puppeteer', 'puppeteer-core.js'];

// An npm module installed under nodeModules, imported from its entry file;
// `missing` is told why where it is not there, and must not return.
async function installedModule(nodeModules, [what, ...entry], missing) {
  const file = path.join(nodeModules, what, ...entry);
  if (!fs.existsSync(file)) missing(`${what} is not installed (./build.sh test installs it from web/package-lock.json)`);
  return import(pathToFileURL(file).href);
}

// puppeteer-core's module and Chromium's path; skips when either is missing,
// or when webDir (if given) holds no built page.
export async function findBrowser(nodeModules, webDir) {
  const chromium = firstFile(CHROMIUM_FILES);
  if (chromium === undefined) skip(NO_CHROMIUM);
  const puppeteer = await installedModule(nodeModules, PUPPETEER_ENTRY, skip);
  if (webDir !== undefined && !fs.existsSync(path.join(webDir, 'show.wasm')))
    skip(`the page is not built in ${webDir} (./build.sh web)`);
  return { chromium, puppeteer };
}

// Chromium headless, as every test drives it; `args` are its extra flags.
export function launchChromium(puppeteer, chromium, args = []) {
  return puppeteer.default.launch({
    executablePath: chromium, headless: true, protocolTimeout: 60000,
    args: ['--no-sandbox', '--no-first-run', ...args],
  });
}

// Every request a server answers, as the page asked for it (without its
// query), with the wall clock's time: server.requests.
export function logged(server) {
  server.requests = [];
  server.on('request', (request) => server.requests.push({ url: request.url.replace(/\?.*$/, ''), at: Date.now() }));
  return server;
}

// What the page was doing, for a wait that ran out (run in the page).
function pageState() {
  return JSON.stringify({
    state: window.intro?.state, phase: window.intro?.phase?.(), status: window.intro?.status,
    music: window.intro?.music, output: window.intro?.output, traced: window.intro?.trace?.length,
    worker: navigator.serviceWorker ? navigator.serviceWorker.controller !== null : undefined,
  });
}

// Waits for a condition on the page; when it runs out, the error says what
// it waited for and what the page's state was.
export async function waitOn(page, what, predicate, timeout, ...args) {
  try {
    await page.waitForFunction(predicate, { timeout, polling: 20 }, ...args);
    return true;
  } catch {
    const state = await page.evaluate(pageState).catch(() => '(page gone)');
    throw new Error(`waited ${timeout} ms for ${what}; the page: ${state}`);
  }
}

// A key held long enough to be seen by at least one read of the show's.
export async function press(page, key, holdMs = 80) {
  await page.keyboard.down(key);
  await sleep(holdMs);
  await page.keyboard.up(key);
}

// A test's checks and their verdict, with a watchdog that ends the test
// (after calling onTimeout) once it has run `minutes`.
export function checks(what, minutes, onTimeout = () => {}) {
  const result = {
    failures: [],
    check(ok, text) {
      console.log((ok ? 'ok   ' : 'FAIL ') + text);
      if (!ok) result.failures.push(text);
      return ok;
    },
    fail(error) {
      result.failures.push(error.message);
      console.error('FAIL ' + error.message);
    },
    stop: () => clearTimeout(timer),
    // The exit: status 1 with the failures counted, or the word of success.
    verdict(passed, where) {
      if (result.failures.length > 0) {
        console.error(`${result.failures.length} check(s) failed; ${where}`);
        process.exit(1);
      }
      console.log(passed);
    },
  };
  const timer = setTimeout(() => {
    console.error(`FAIL: ${what} took more than ${minutes} minutes`);
    onTimeout();
    process.exit(1);
  }, minutes * 60000);
  return result;
}

// A test's session: its checks, its watchdog, its browser and servers,
// closed on every path by close().
export async function openSession({ webDir, nodeModules, what, minutes }) {
  const { chromium, puppeteer } = await findBrowser(nodeModules, webDir);
  const session = {
    ...checks(what, minutes, () => session.browser?.process()?.kill('SIGKILL')),
    puppeteer,
    servers: [],
    browser: null,
    async launch(args) {
      session.browser = await launchChromium(puppeteer, chromium, args);
      return session.browser;
    },
    server(server) {
      session.servers.push(server);
      return server;
    },
    async close() {
      session.stop();
      if (session.browser !== null) await session.browser.close().catch(() => {});
      for (const server of session.servers) {
        server.closeAllConnections?.();
        server.close();
      }
    },
  };
  return session;
}

// A page's trace (intro.trace) replayed through intro-capture --keys in
// dir: its presents' hashes against the capture's frames'. Leaves the trace,
// the keys and the capture in dir.
export function replayTrace(lines, dir, captureProgram, stageDir, framesProgram) {
  fs.mkdirSync(dir, { recursive: true });
  fs.writeFileSync(path.join(dir, 'trace.txt'), lines.join('\n') + '\n');
  const presents = lines.filter((line) => line.startsWith('P ')).map((line) => line.split(' '));
  const keys = lines.filter((line) => line.startsWith('K ')).map((line) => line.split(' ').slice(1).join(' '));
  fs.writeFileSync(path.join(dir, 'keys.txt'), keys.join('\n') + '\n');
  const out = path.join(dir, 'replay');
  execFileSync(captureProgram, ['--keys', path.join(dir, 'keys.txt'), '--out', out], { cwd: stageDir, stdio: 'pipe' });
  const captured = execFileSync(framesProgram, [out], { encoding: 'utf8', maxBuffer: 1 << 26 })
    .trim().split('\n').map((line) => line.split(' '));
  let differing = 0, first = -1;
  for (let k = 0; k < Math.max(presents.length, captured.length); ++k) {
    if (presents[k]?.[2] !== captured[k]?.[1]) {
      ++differing;
      if (first < 0) first = k + 1;
    }
  }
  return { presents: presents.length, captured: captured.length, differing, first, keys, out };
}

// A process's (or thread's) /proc stat file: its name and the fields after
// it, numbered from 0 for the state (a name may hold ") " itself), with its
// processor time in clock ticks (user and system, fields 11 and 12).
export function readStat(file) {
  const stat = fs.readFileSync(file, 'utf8');
  const fields = stat.slice(stat.lastIndexOf(') ') + 2).split(' ');
  return { name: stat.slice(stat.indexOf('(') + 1, stat.lastIndexOf(')')), fields,
    ticks: Number(fields[11]) + Number(fields[12]) };
}

// Processor time of each Chromium process now, by pid: its kind (the
// --type of its command line, 'browser' for the first; the browser's own
// interface marked) and its clock ticks (USER_HZ, 100 a second on Linux).
export const TICKS_PER_SECOND = 100;
export function chromiumTicks() {
  const result = new Map();
  for (const entry of fs.readdirSync('/proc')) {
    if (!/^\d+$/.test(entry)) continue;
    let command;
    try {
      command = fs.readFileSync(`/proc/${entry}/cmdline`, 'utf8');
    } catch {
      continue;
    }
    // The wrapper script's binary; forked children give their command line as one string.
    if (!/(^|\/)chromium$/.test(command.split(/[\0 ]/)[0])) continue;
    let type = (command.match(/--type=([a-z-]+)/) || [null, 'browser'])[1];
    if (command.includes('--top-chrome-webui')) type += ' (browser interface)';
    try {
      result.set(entry, { type, ticks: readStat(`/proc/${entry}/stat`).ticks });
    } catch {
      // gone meanwhile
    }
  }
  return result;
}

// Each kind's share of one core (%) between two chromiumTicks() readings
// `seconds` apart, counting only the processes that lived through the span.
export function coreShares(before, after, seconds) {
  const shares = new Map();
  for (const [pid, entry] of after) {
    if (!before.has(pid)) continue;
    const spent = (entry.ticks - before.get(pid).ticks) / TICKS_PER_SECOND;
    shares.set(entry.type, (shares.get(entry.type) || 0) + (100 * spent) / seconds);
  }
  return shares;
}

// --- The three engines.

export const ENGINES = ['chromium', 'firefox', 'webkit'];
export const ENGINE_NAMES = { chromium: 'Chromium', firefox: 'Firefox', webkit: 'WebKitGTK' };

// What an engine needs, found (paths and modules), or a skip saying what
// is missing (`skip` is called with why, and must not return).
async function findEngine(name, nodeModules, skip) {
  if (name === 'chromium') {
    const binary = firstFile(CHROMIUM_FILES);
    if (binary === undefined) skip(NO_CHROMIUM);
    return { binary, puppeteer: await installedModule(nodeModules, PUPPETEER_ENTRY, skip) };
  }
  if (name === 'firefox') {
    const binary = firstFile(['/usr/bin/firefox-esr', '/usr/bin/firefox']);
    if (binary === undefined) skip('Firefox is not installed (Debian package firefox-esr)');
    return { binary, puppeteer: await installedModule(nodeModules, PUPPETEER_ENTRY, skip) };
  }
  if (name === 'webkit') {
    const driver = firstFile(['/usr/bin/WebKitWebDriver']);
    if (driver === undefined) skip('WebKitWebDriver is not installed (Debian package webkit2gtk-driver)');
    const libs = fs.readdirSync('/usr/lib').filter((dir) => dir.endsWith('-linux-gnu')).map((dir) => path.join('/usr/lib', dir));
    const binary = firstFile(libs.map((dir) => path.join(dir, 'webkit2gtk-4.1', 'MiniBrowser')));
    if (binary === undefined) skip('MiniBrowser is not installed (Debian package libwebkit2gtk-4.1-0)');
    if (!process.env.DISPLAY) skip('WebKitGTK has no headless mode and no X display is given (tests/web_display.sh gives one)');
    return { driver, binary, selenium: await installedModule(nodeModules, ['selenium-webdriver', 'index.js'], skip) };
  }
  throw new Error(`no engine named ${name} (${ENGINES.join(', ')})`);
}

// The viewer's keys by the names the tests use, for puppeteer and for WebDriver.
const WEBDRIVER_KEYS = { ArrowDown: '\uE015', ArrowUp: '\uE013', Enter: '\uE007', Escape: '\uE00C', Space: ' ' };

// A tab driven through puppeteer-core (Chromium, Firefox).
function puppeteerTab(page) {
  const logged = [];
  page.on('pageerror', (error) => logged.push(error.message));
  page.on('console', (message) => { if (message.type() === 'error') logged.push(message.text()); });
  return {
    page,
    logged,
    goto: (url) => page.goto(url, { timeout: 30000 }),
    reload: () => page.reload({ timeout: 30000 }),
    evaluate: (script, ...args) => page.evaluate(script, ...args),
    waitOn: (what, predicate, timeout, ...args) => waitOn(page, what, predicate, timeout, ...args),
    key: (key, down) => (down ? page.keyboard.down(key) : page.keyboard.up(key)),
    tap: (key) => page.keyboard.press(key),
    click: (x, y) => page.mouse.click(x, y),
    move: (x, y) => page.mouse.move(x, y, { steps: 4 }),
    screenshot: (file) => page.screenshot({ path: file }),
    close: () => page.close(),
  };
}

// The one window of a WebDriver session (WebKitGTK), with the same acts.
function webdriverTab(driver, selenium) {
  const evaluate = (script, ...args) => driver.executeScript(`return (${script}).apply(null, arguments);`, ...args);
  const pointer = (x, y) => ({ x: Math.round(x), y: Math.round(y), origin: selenium.Origin.VIEWPORT });
  return {
    driver,
    logged: [],
    goto: (url) => driver.get(url),
    reload: () => driver.navigate().refresh(),
    evaluate,
    async waitOn(what, predicate, timeout, ...args) {
      const until = Date.now() + timeout;
      for (;;) {
        let answer = false;
        try {
          answer = await evaluate(predicate, ...args);
        } catch {
          // navigating, or the page's process gone: asked again until the time is up
        }
        if (answer) return true;
        if (Date.now() >= until) {
          const state = await evaluate(pageState).catch(() => '(page gone)');
          throw new Error(`waited ${timeout} ms for ${what}; the page: ${state}`);
        }
        await sleep(20);
      }
    },
    key: (key, down) => (down ? driver.actions().keyDown(WEBDRIVER_KEYS[key]) : driver.actions().keyUp(WEBDRIVER_KEYS[key])).perform(),
    tap: (key) => driver.actions().keyDown(WEBDRIVER_KEYS[key]).keyUp(WEBDRIVER_KEYS[key]).perform(),
    click: (x, y) => driver.actions().move(pointer(x, y)).press().release().perform(),
    move: (x, y) => driver.actions().move(pointer(x, y)).perform(),
    screenshot: async (file) => fs.writeFileSync(file, Buffer.from(await driver.takeScreenshot(), 'base64')),
    close: async () => {},
  };
}

// A free port on 127.0.0.1, for a driver that must be told one.
function freePort() {
  return new Promise((resolve, reject) => {
    const probe = net.createServer().listen(0, '127.0.0.1', () => {
      const { port } = probe.address();
      probe.close(() => resolve(port));
    }).on('error', reject);
  });
}

// An engine's browser, launched: engine.tab() gives its tab (a new page in
// Chromium and Firefox; WebKit's session has one window, reused), and
// engine.pid the process at the root of all of the browser's. Where the
// engine cannot be had, onMissing(why) is called (by default: the test is
// skipped).
export async function openEngine(name, nodeModules, { width = 1024, height = 600, onMissing = skip } = {}) {
  const found = await findEngine(name, nodeModules, onMissing);
  if (name !== 'webkit') {
    const browser = name === 'chromium'
      ? await launchChromium(found.puppeteer, found.binary, ['--autoplay-policy=no-user-gesture-required', `--window-size=${width},${height + 100}`])
      : await found.puppeteer.default.launch({ browser: 'firefox', executablePath: found.binary, headless: true, protocolTimeout: 60000 });
    return {
      name, version: await browser.version(), pid: browser.process()?.pid,
      async tab() {
        const page = await browser.newPage();
        await page.setViewport({ width, height });
        return puppeteerTab(page);
      },
      kill: () => browser.process()?.kill('SIGKILL'),
      close: () => browser.close().catch(() => {}),
    };
  }
  // WebKitWebDriver on a port of its own, which starts MiniBrowser for the session.
  const port = await freePort();
  const driverProcess = spawn(found.driver, [`--port=${port}`], { stdio: ['ignore', 'ignore', 'pipe'] });
  const driverErrors = [];
  driverProcess.stderr.on('data', (chunk) => driverErrors.push(chunk.toString()));
  const { Builder, Capabilities } = found.selenium;
  const capabilities = new Capabilities();
  capabilities.set('browserName', 'MiniBrowser');
  capabilities.set('webkitgtk:browserOptions', { binary: found.binary, args: ['--automation'] });
  let driver = null;
  for (let tries = 0; driver === null; ++tries) {
    try {
      driver = await new Builder().usingServer(`http://127.0.0.1:${port}`).withCapabilities(capabilities).build();
    } catch (error) {
      // the driver may not listen yet
      if (tries >= 50 || driverProcess.exitCode !== null) {
        driverProcess.kill('SIGKILL');
        throw new Error(`WebKitWebDriver gave no session: ${error.message} ${driverErrors.join('').slice(-500)}`);
      }
      await sleep(100);
    }
  }
  await driver.manage().setTimeouts({ script: 30000, pageLoad: 30000 });
  // The window's outer size, so that its page is about width x height.
  await driver.manage().window().setRect({ width, height });
  const inner = await driver.executeScript('return [innerWidth, innerHeight];');
  await driver.manage().window().setRect({ width: 2 * width - inner[0], height: 2 * height - inner[1] });
  const tab = webdriverTab(driver, found.selenium);
  const version = await driver.getCapabilities().then((c) => `${c.get('browserName')} ${c.get('browserVersion')}`);
  return {
    name, version, pid: driverProcess.pid,
    async tab() { return tab; },
    kill: () => killTree(driverProcess.pid),
    // The browser the driver started outlives it when the session ended
    // badly (its page's process crashed, say), and holds the driver's
    // output open: the driver's whole tree goes.
    async close() {
      await Promise.race([driver.quit().catch(() => {}), sleep(10000)]);
      killTree(driverProcess.pid);
      driverProcess.stderr.destroy();
    },
  };
}

// The processes under `root` (itself included), from every process's parent in /proc.
export function processTree(root) {
  const parents = new Map();
  for (const entry of fs.readdirSync('/proc')) {
    if (!/^\d+$/.test(entry)) continue;
    try {
      parents.set(Number(entry), Number(readStat(`/proc/${entry}/stat`).fields[1]));
    } catch {
      // gone meanwhile
    }
  }
  const tree = new Set([root]);
  for (let grown = true; grown;) {
    grown = false;
    for (const [pid, parent] of parents) {
      if (tree.has(parent) && !tree.has(pid)) {
        tree.add(pid);
        grown = true;
      }
    }
  }
  return [...tree].filter((pid) => parents.has(pid));
}

// Ends `root` and every process under it.
function killTree(root) {
  for (const pid of processTree(root)) {
    try {
      process.kill(pid, 'SIGKILL');
    } catch {
      // gone meanwhile
    }
  }
}

// Processor time of each of `pids` now, by pid: its name and its clock
// ticks (USER_HZ), in the form coreShares() takes.
export function processTicks(pids) {
  const result = new Map();
  for (const pid of pids) {
    try {
      const { name, ticks } = readStat(`/proc/${pid}/stat`);
      result.set(String(pid), { type: name, ticks });
    } catch {
      // gone meanwhile
    }
  }
  return result;
}

// Records, in the page, what an engine's automation may not report: every
// console.error, every uncaught error, every promise rejection that the page
// does not handle. Written into the page's markup before its own script, by
// withErrorRecorder(); read back as window.pageErrors.
function recordErrors() {
  window.pageErrors = [];
  const note = (what) => window.pageErrors.push(String(what));
  const original = console.error.bind(console);
  console.error = (...args) => {
    note(args.map((arg) => (arg instanceof Error ? arg.message : String(arg))).join(' '));
    original(...args);
  };
  window.addEventListener('error', (event) => note('uncaught: ' + event.message));
  // Asked after the page's own handlers have had the event.
  window.addEventListener('unhandledrejection', (event) => setTimeout(() => {
    if (!event.defaultPrevented) note('unhandled rejection: ' + (event.reason?.message || event.reason));
  }));
}

// A copy of the page's folder in `dir` whose index.html records its errors
// first (recordErrors); the worker keeps this copy as it would the page.
export function withErrorRecorder(webDir, dir) {
  fs.rmSync(dir, { recursive: true, force: true });
  fs.cpSync(webDir, dir, { recursive: true });
  const index = path.join(dir, 'index.html');
  const html = fs.readFileSync(index, 'utf8');
  if (!html.includes('<head>')) throw new Error(`${index} has no <head>`);
  fs.writeFileSync(index, html.replace('<head>', `<head>\n<script>(${recordErrors})();</script>`));
  return dir;
}

// Every error a tab's page gave: those its engine reported, and those the
// page recorded, each once.
export async function pageErrors(tab) {
  const recorded = await tab.evaluate(() => window.pageErrors || []).catch(() => []);
  return [...new Set([...tab.logged, ...recorded])];
}
