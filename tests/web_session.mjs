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
import fs from 'node:fs';
import path from 'node:path';
import { execFileSync } from 'node:child_process';
import { pathToFileURL } from 'node:url';

export const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));
export const RETRACE_MS = 1796 / 125875 * 1000;   // one retrace period

export function skip(why) {
  console.log('SKIP: ' + why);
  process.exit(77);
}

// puppeteer-core's module and Chromium's path; skips when either is missing,
// or when webDir (if given) holds no built page.
export async function findBrowser(nodeModules, webDir) {
  const chromium = ['/usr/bin/chromium', '/usr/bin/chromium-browser'].find((file) => fs.existsSync(file));
  if (chromium === undefined) skip('Chromium is not installed (Debian package chromium)');
  const entry = path.join(nodeModules, 'puppeteer-core', 'lib', 'esm', 'puppeteer', 'puppeteer-core.js');
  if (!fs.existsSync(entry)) skip('puppeteer-core is not installed (./build.sh test installs it from web/package-lock.json)');
  if (webDir !== undefined && !fs.existsSync(path.join(webDir, 'show.wasm')))
    skip(`the page is not built in ${webDir} (./build.sh web)`);
  return { chromium, puppeteer: await import(pathToFileURL(entry).href) };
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

// Waits for a condition on the page; when it runs out, the error says what
// it waited for and what the page's state was.
export async function waitOn(page, what, predicate, timeout, ...args) {
  try {
    await page.waitForFunction(predicate, { timeout, polling: 20 }, ...args);
    return true;
  } catch {
    const state = await page.evaluate(() => JSON.stringify({
      state: window.intro?.state, phase: window.intro?.phase?.(), status: window.intro?.status,
      music: window.intro?.music, output: window.intro?.output, traced: window.intro?.trace?.length,
      worker: navigator.serviceWorker ? navigator.serviceWorker.controller !== null : undefined,
    })).catch(() => '(page gone)');
    throw new Error(`waited ${timeout} ms for ${what}; the page: ${state}`);
  }
}

// A key held long enough to be seen by at least one read of the show's.
export async function press(page, key, holdMs = 80) {
  await page.keyboard.down(key);
  await sleep(holdMs);
  await page.keyboard.up(key);
}

// A test's session: its checks, its watchdog, its browser and servers,
// closed on every path by close().
export async function openSession({ webDir, nodeModules, what, minutes }) {
  const { chromium, puppeteer } = await findBrowser(nodeModules, webDir);
  const session = {
    puppeteer,
    failures: [],
    servers: [],
    browser: null,
    check(ok, text) {
      console.log((ok ? 'ok   ' : 'FAIL ') + text);
      if (!ok) session.failures.push(text);
      return ok;
    },
    fail(error) {
      session.failures.push(error.message);
      console.error('FAIL ' + error.message);
    },
    async launch(args) {
      session.browser = await launchChromium(puppeteer, chromium, args);
      return session.browser;
    },
    server(server) {
      session.servers.push(server);
      return server;
    },
    async close() {
      clearTimeout(timer);
      if (session.browser !== null) await session.browser.close().catch(() => {});
      for (const server of session.servers) {
        server.closeAllConnections?.();
        server.close();
      }
    },
    // The exit: status 1 with the failures counted, or the word of success.
    verdict(passed, where) {
      if (session.failures.length > 0) {
        console.error(`${session.failures.length} check(s) failed; ${where}`);
        process.exit(1);
      }
      console.log(passed);
    },
  };
  const timer = setTimeout(() => {
    console.error(`FAIL: ${what} took more than ${minutes} minutes`);
    if (session.browser !== null) session.browser.process()?.kill('SIGKILL');
    process.exit(1);
  }, minutes * 60000);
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
      const fields = fs.readFileSync(`/proc/${entry}/stat`, 'utf8').split(') ')[1].split(' ');
      result.set(entry, { type, ticks: Number(fields[11]) + Number(fields[12]) });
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
