// The page as an installable app that works offline, in a real browser
// (Chromium, headless, through puppeteer-core), on a copy of the assembled
// folder served from a subfolder of the server (as on any web host):
//
//   - the manifest names the app, its display, orientation and colours, and
//     its icons exist at the sizes it gives (read from the PNGs' headers);
//     the page carries its icon (a 32-pixel PNG as a data: address) and
//     links its touch icon, description, theme colour and sharing preview,
//     every address relative, and the manifest once the start is offered;
//     the preview is the menu as intro-capture draws it, each pixel a 5 x 6
//     block;
//   - the worker's list is every file of the folder; Chromium finds the page
//     installable;
//   - after one visit, with the server gone and the browser offline, a
//     reload shows the menu, intro-capture's frame 1 pixel for pixel, with
//     the music playing, and the whole show plays to "Bye !";
//   - after a rebuild with a changed file (the worker rewritten by the
//     build's own step), the next visit serves the new file, and only the
//     new build's cache is left;
//   - from a host that redirects index.html to its folder, as some do, the
//     page still loads offline.
//
//   node web_app.mjs WEB_DIR NODE_MODULES INTRO_CAPTURE STAGE_DIR CAPTURE_FRAMES CMAKE PRECACHE TEMPLATE WORK_DIR
//
// Exit status 77 (skipped) when Chromium or puppeteer-core is missing. Every
// wait is bounded, and the browser and the server are closed on every path.
import fs from 'node:fs';
import path from 'node:path';
import { execFileSync } from 'node:child_process';
import http from 'node:http';
import zlib from 'node:zlib';
import { serve } from '../web/serve.mjs';
import { openSession, press, sleep, waitOn } from './web_session.mjs';

const [webDir, nodeModules, captureProgram, stageDir, framesProgram, cmake, precache, template, workDir] =
  process.argv.slice(2);

const session = await openSession({ webDir, nodeModules, what: 'the app test', minutes: 3 });
const { check } = session;

// A PNG's width and height, from its IHDR chunk; null if it is not a PNG.
function pngSize(file) {
  const bytes = fs.readFileSync(file);
  if (bytes.length < 24 || bytes.toString('latin1', 1, 4) !== 'PNG' || bytes.toString('latin1', 12, 16) !== 'IHDR') return null;
  return `${bytes.readUInt32BE(16)}x${bytes.readUInt32BE(20)}`;
}

const relative = (address) => typeof address === 'string' && address !== '' && !/^([a-z][a-z0-9+.-]*:|\/)/i.test(address);

fs.rmSync(workDir, { recursive: true, force: true });
const root = path.join(workDir, 'root');
const site = path.join(root, 'show', 'saturne');   // the page in a subfolder of the server
fs.mkdirSync(path.dirname(site), { recursive: true });
fs.cpSync(webDir, site, { recursive: true });

// --- The manifest, the page's links and the worker's list, as files.
const manifest = JSON.parse(fs.readFileSync(path.join(site, 'manifest.webmanifest'), 'utf8'));
check(manifest.name === 'Saturne' && ['fullscreen', 'standalone'].includes(manifest.display) &&
  /^landscape/.test(manifest.orientation) && /^#[0-9a-f]{6}$/i.test(manifest.background_color) &&
  /^#[0-9a-f]{6}$/i.test(manifest.theme_color) && relative(manifest.start_url) && relative(manifest.scope),
  `the manifest names the app, its display, orientation, colours and relative start (${JSON.stringify(
    { name: manifest.name, display: manifest.display, orientation: manifest.orientation, start: manifest.start_url })})`);
const icons = manifest.icons.map((icon) => ({
  sizes: icon.sizes, purpose: icon.purpose || 'any', relative: relative(icon.src), type: icon.type,
  actual: fs.existsSync(path.join(site, icon.src)) ? pngSize(path.join(site, icon.src)) : 'missing',
}));
check(icons.every((icon) => icon.relative && icon.type === 'image/png' && icon.actual === icon.sizes),
  `every icon of the manifest is a PNG of the size it gives (${icons.map((i) => `${i.sizes} ${i.purpose}: ${i.actual}`).join(', ')})`);
const screenshots = (manifest.screenshots || []).map((shot) => ({
  sizes: shot.sizes, relative: relative(shot.src),
  actual: fs.existsSync(path.join(site, shot.src)) ? pngSize(path.join(site, shot.src)) : 'missing',
}));
check(screenshots.length > 0 && screenshots.every((shot) => shot.relative && shot.actual === shot.sizes),
  `the manifest's screenshots are PNGs of the sizes it gives (${screenshots.map((s) => `${s.sizes}: ${s.actual}`).join(', ')})`);
const has = (sizes, purpose) => icons.some((icon) => icon.sizes === sizes && icon.purpose.split(' ').includes(purpose));
check(has('192x192', 'any') && has('512x512', 'any') && icons.some((icon) => icon.purpose.split(' ').includes('maskable')),
  'the icons are 192 and 512 pixels, and one is maskable');

// The page's links; the preview's may be whole when the build was told the
// page's address (PAGE_ADDRESS), which og:url then gives.
const html = fs.readFileSync(path.join(site, 'index.html'), 'utf8');
const attribute = (pattern, text = html) => (text.match(pattern) || [null, null])[1];
const pageAddress = attribute(/<meta property="og:url" content="([^"]+)"/) || '';
const preview = attribute(/<meta property="og:image" content="([^"]+)"/);
// The favicon is written into the page, as a data: address of a PNG.
const links = {
  touch: attribute(/<link rel="apple-touch-icon" href="([^"]+)"/),
  preview: preview !== null && preview.startsWith(pageAddress) ? preview.slice(pageAddress.length) : preview,
};
check(Object.values(links).every((address) => relative(address) && fs.existsSync(path.join(site, address))),
  `the page links its touch icon and preview, relative and present (${JSON.stringify(links)})`);
const favicon = path.join(workDir, 'favicon.png');
fs.mkdirSync(workDir, { recursive: true });
fs.writeFileSync(favicon, Buffer.from(attribute(/<link rel="icon" href="data:image\/png;base64,([A-Za-z0-9+/=]+)"/) || '', 'base64'));
check(/<meta name="description" content="[^"]{40,}"/.test(html) && /<meta name="theme-color" content="#[0-9a-f]{6}"/i.test(html) &&
  /<meta property="og:title" content="Saturne"/.test(html) && /<meta property="og:description" content="[^"]+"/.test(html),
  'the page has a description, a theme colour, and a title and description for sharing');
const previewSize = `${attribute(/og:image:width" content="(\d+)"/)}x${attribute(/og:image:height" content="(\d+)"/)}`;
check(pngSize(favicon) === '32x32' &&
  links.preview !== null && pngSize(path.join(site, links.preview)) === previewSize && previewSize === '1600x1200',
  `the favicon is 32 pixels and the preview ${previewSize}, as the page says`);

// The build's step that makes the preview's address whole, there and back.
{
  const copy = path.join(workDir, 'index.html');
  fs.writeFileSync(copy, html);
  const address = (given) => {
    execFileSync(cmake, [`-DPAGE=${copy}`, `-DADDRESS=${given}`, '-P', path.join(path.dirname(precache), 'page_address.cmake')],
      { stdio: 'pipe' });
    const text = fs.readFileSync(copy, 'utf8');
    return [attribute(/<meta property="og:url" content="([^"]+)"/, text), attribute(/<meta property="og:image" content="([^"]+)"/, text)];
  };
  const whole = address('https://example.org/saturne/');
  const back = address('');
  check(JSON.stringify(whole) === '["https://example.org/saturne/","https://example.org/saturne/preview.png"]' &&
    JSON.stringify(back) === '[null,"preview.png"]',
    `given the page's address, the preview's is whole, and relative again without it (${JSON.stringify([whole, back])})`);
}

const listed = [...fs.readFileSync(path.join(site, 'sw.js'), 'utf8').matchAll(/^ {2}'([^']+)',$/gm)].map((m) => m[1]).sort();
const inFolder = fs.readdirSync(site, { recursive: true })
  .filter((name) => fs.statSync(path.join(site, name)).isFile() && name !== 'sw.js').sort();
check(JSON.stringify(listed) === JSON.stringify(inFolder),
  `the worker keeps every file of the folder (${listed.length} listed, ${inFolder.length} in the folder)`);

// What a first visit fetches, compressed (gzip -9): the whole folder, as the
// worker keeps it, and the part of it that makes the page an app.
{
  const gzipped = (name) => zlib.gzipSync(fs.readFileSync(path.join(site, name)), { level: 9 }).length;
  const app = ['sw.js', 'manifest.webmanifest', ...listed.filter((name) => name.startsWith('icons/')), links.preview];
  const sum = (names) => names.reduce((total, name) => total + gzipped(name), 0);
  console.log(`measure: the folder compressed ${(sum([...listed, 'sw.js']) / 1e6).toFixed(3)} MB, of which the app's ` +
    `worker, manifest, icons and preview ${(sum(app) / 1000).toFixed(1)} kB`);
}

// The menu as intro-capture draws it, raw RGB, for the preview and the offline reload.
const menuCapture = path.join(workDir, 'menu');
const menuRgb = path.join(workDir, 'menu.rgb');
execFileSync(captureProgram, ['--frames', '1', '--out', menuCapture], { cwd: stageDir, stdio: 'pipe' });
execFileSync(framesProgram, [menuCapture, menuRgb]);
const menu = [...fs.readFileSync(menuRgb)];

try {
  let server = session.server(await serve(root, { port: 0 }));
  const sent = new Map();   // file -> times the server sent it whole
  server.on('request', (request, response) => response.on('finish', () => {
    if (response.statusCode === 200) sent.set(request.url, (sent.get(request.url) || 0) + 1);
  }));
  const port = server.address().port;
  const address = `http://127.0.0.1:${port}/show/saturne/?trace`;

  const browser = await session.launch(['--autoplay-policy=user-gesture-required', '--window-size=800,600']);
  const page = await browser.newPage();
  const errors = [];
  page.on('pageerror', (error) => errors.push(error.message));
  await page.setViewport({ width: 800, height: 600 });
  // When the page first offers the start, on the clock of its own load.
  await page.evaluateOnNewDocument(() => {
    const poll = setInterval(() => {
      if (window.intro !== undefined && window.intro.state === 'ready') {
        window.readyAt = performance.now();
        clearInterval(poll);
      }
    }, 1);
  });

  // --- The first visit: the worker takes the page, with every file kept.
  await page.goto(address, { timeout: 30000 });
  await waitOn(page, 'the page to be ready', () => intro.state === 'ready', 30000);
  await waitOn(page, 'the worker to take the page', () => navigator.serviceWorker.controller !== null, 30000);
  const kept = await page.evaluate(async () => {
    const names = await caches.keys();
    return { names, files: names.length === 1 ? (await (await caches.open(names[0])).keys()).length : 0 };
  });
  check(kept.names.length === 1 && kept.files === listed.length,
    `the first visit keeps the folder's ${listed.length} files in one cache (${kept.files} in ${JSON.stringify(kept.names)})`);
  const twice = [...sent].filter(([, times]) => times > 1).map(([file]) => file);
  check(twice.length === 0, `the first visit fetches each file whole once, the page and its offline copy together ` +
    `(${sent.size} files${twice.length ? '; twice: ' + twice.join(' ') : ''})`);
  const client = await page.target().createCDPSession();
  // The manifest is linked by the page's script once the start is offered.
  const manifestLink = await page.evaluate(() => document.querySelector('link[rel="manifest"]')?.getAttribute('href'));
  check(relative(manifestLink) && fs.existsSync(path.join(site, manifestLink)),
    `once the start is offered the page links its manifest, relative and present (${JSON.stringify(manifestLink)})`);
  const parsed = await client.send('Page.getAppManifest');
  check(parsed.errors.length === 0 && parsed.url.endsWith('/show/saturne/manifest.webmanifest'),
    `Chromium reads the manifest without a complaint${parsed.errors.length ? ': ' + JSON.stringify(parsed.errors) : ''}`);
  const { installabilityErrors } = await client.send('Page.getInstallabilityErrors');
  check(installabilityErrors.length === 0,
    `Chromium finds the page installable${installabilityErrors.length ? ': ' + JSON.stringify(installabilityErrors) : ''}`);

  // The preview, drawn by the browser: every pixel of the menu at the centre of its block.
  const previewDiffers = await page.evaluate(async (source, expected) => {
    const picture = await createImageBitmap(await (await fetch(source)).blob());
    const canvas = new OffscreenCanvas(picture.width, picture.height);
    const context = canvas.getContext('2d');
    context.drawImage(picture, 0, 0);
    const shown = context.getImageData(0, 0, picture.width, picture.height).data;
    let differing = 0;
    for (let y = 0; y < 200; ++y)
      for (let x = 0; x < 320; ++x) {
        const at = 4 * ((6 * y + 3) * picture.width + 5 * x + 2), k = 3 * (320 * y + x);
        if (shown[at] !== expected[k] || shown[at + 1] !== expected[k + 1] || shown[at + 2] !== expected[k + 2]) ++differing;
      }
    return differing;
  }, links.preview, menu);
  check(previewDiffers === 0, `the sharing preview is intro-capture's menu in 5 x 6 blocks (${previewDiffers} pixels differ)`);

  // --- Offline: no server, no network, a reload.
  server.closeAllConnections();
  await new Promise((resolve) => server.close(resolve));
  session.servers.length = 0;
  await page.setOfflineMode(true);
  await page.reload({ timeout: 30000 });
  await waitOn(page, 'the page to be ready offline', () => window.readyAt !== undefined, 20000);
  await page.click('#start');
  await waitOn(page, 'the menu offline', () => intro.trace.some((line) => line.startsWith('P ')), 20000);
  const times = await page.evaluate(() => ({
    ready: window.readyAt, gesture: intro.gestureAt, menu: Number(intro.trace.find((line) => line.startsWith('P ')).split(' ')[3]),
  }));
  console.log(`measure: offline reload to the start offered ${times.ready.toFixed(1)} ms, ` +
    `the click to the menu ${(times.menu - times.gesture).toFixed(1)} ms, the reload to the menu ${times.menu.toFixed(1)} ms`);
  const shown = await page.evaluate(() => intro.pixels());
  let differing = 0;
  for (let k = 0; k < 320 * 200; ++k)
    if (shown[4 * k] !== menu[3 * k] || shown[4 * k + 1] !== menu[3 * k + 1] || shown[4 * k + 2] !== menu[3 * k + 2]) ++differing;
  check(differing === 0, `offline, the menu is intro-capture's frame 1 (${differing} pixels differ)`);
  await waitOn(page, 'the music offline', () => intro.music === 'playing' && intro.audio() === 'running', 20000);
  check(true, 'offline, the music plays');
  // The rest of the show, offline: Enter, Up through both models, Esc.
  await press(page, 'Enter');
  await waitOn(page, 'the title offline', () => intro.trace.filter((line) => line.startsWith('V ')).length > 301, 30000);
  for (const key of ['ArrowUp', 'ArrowUp']) {
    await sleep(1000);
    await press(page, key);
  }
  for (let tries = 0; tries < 20 && !(await page.evaluate(() => intro.state === 'ended')); ++tries) {
    await press(page, 'Escape');
    await sleep(500);
  }
  await waitOn(page, 'the music to stop offline', () => intro.state === 'ended' && intro.music === 'stopped', 10000);
  const end = await page.evaluate(() => ({ status: intro.status, output: intro.output }));
  check(end.status === 0 && end.output === 'Bye !\n', `offline, the whole show plays to its end (${JSON.stringify(end)})`);

  // --- A rebuild with a changed file: the next visit serves it.
  const changed = fs.readFileSync(path.join(site, 'index.html'), 'utf8').replace('</head>', '<style>:root { --build: 2; }</style>\n</head>');
  fs.writeFileSync(path.join(site, 'index.html'), changed);
  const before = fs.readFileSync(path.join(site, 'sw.js'), 'utf8');
  execFileSync(cmake, [`-DWEB_DIR=${site}`, `-DTEMPLATE=${template}`, '-P', precache], { stdio: 'pipe' });
  check(fs.readFileSync(path.join(site, 'sw.js'), 'utf8') !== before, 'the changed file gives the worker a new version');
  await page.setOfflineMode(false);
  server = session.server(await serve(root, { port }));
  await page.goto(address, { timeout: 30000 });
  await waitOn(page, 'the new build on the next visit',
    () => getComputedStyle(document.documentElement).getPropertyValue('--build').trim() === '2', 30000);
  check(true, 'the next visit after a rebuild serves the changed file');
  const left = await page.evaluate(() => caches.keys());
  const version = fs.readFileSync(path.join(site, 'sw.js'), 'utf8').match(/const VERSION = '([0-9a-f]+)'/)[1];
  check(left.length === 1 && left[0].endsWith(' ' + version), `only the new build's cache is left (${JSON.stringify(left)})`);
  check(errors.length === 0, `no errors on the page${errors.length ? ': ' + errors.join(' | ') : ''}`);

  // A host that sends index.html's address to the folder's, in front of the server.
  const front = http.createServer((request, response) => {
    if (new URL(request.url, 'http://localhost').pathname.endsWith('/index.html')) {
      response.writeHead(301, { Location: './' }).end();
      return;
    }
    const behind = http.request({ port, path: request.url, method: request.method, headers: request.headers }, (answer) => {
      response.writeHead(answer.statusCode, answer.headers);
      answer.pipe(response);
    });
    request.pipe(behind);
  });
  await new Promise((resolve) => front.listen(0, '127.0.0.1', resolve));
  session.server(front);
  const redirecting = await browser.newPage();
  await redirecting.goto(`http://127.0.0.1:${front.address().port}/show/saturne/`, { timeout: 30000 });
  await waitOn(redirecting, 'the worker to take the page behind redirects',
    () => navigator.serviceWorker.controller !== null && intro.state === 'ready', 30000);
  front.closeAllConnections();
  await new Promise((resolve) => front.close(resolve));
  await redirecting.setOfflineMode(true);
  await redirecting.reload({ timeout: 30000 });
  await waitOn(redirecting, 'the page behind redirects to be ready offline', () => intro.state === 'ready', 20000);
  check(true, 'from a host that redirects index.html to its folder, the page loads offline');
} catch (error) {
  session.fail(error);
} finally {
  await session.close();
}

session.verdict('all app checks passed', `the files are in ${workDir}`);
