// A small static server for the page, on 127.0.0.1 only (a page opened from
// file:// cannot load its player or its data). Any web server does as well:
// the folder is static.
//
//   node web/serve.mjs DIR [PORT]       PORT 0: any free port
//
// As a module: serve(dir, {port, hide}) resolves to the running server;
// `hide` names files to answer 404 for (the tests' missing data file).
//
// Every answer carries a tag of the file's content, and a request that names
// the tag it holds is answered "not modified": the page's offline copy,
// which checks every file with the server, then fetches only what changed.
import crypto from 'node:crypto';
import http from 'node:http';
import fs from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

const TYPES = {
  '.html': 'text/html; charset=utf-8', '.js': 'text/javascript; charset=utf-8', '.mjs': 'text/javascript',
  '.css': 'text/css', '.wasm': 'application/wasm', '.txt': 'text/plain; charset=utf-8',
  '.bmp': 'image/bmp', '.png': 'image/png', '.webmanifest': 'application/manifest+json',
};

export function serve(dir, { port = 8000, hide = [] } = {}) {
  const root = path.resolve(dir);
  const server = http.createServer((request, response) => {
    let name;
    try {
      name = decodeURIComponent(new URL(request.url, 'http://localhost').pathname);
    } catch {
      response.writeHead(400).end();
      return;
    }
    if (name.endsWith('/')) name += 'index.html';
    const file = path.join(root, path.normalize(name));
    if (!file.startsWith(root + path.sep) || hide.includes(path.relative(root, file))) {
      response.writeHead(404).end();
      return;
    }
    fs.readFile(file, (error, bytes) => {
      if (error) {
        response.writeHead(404).end();
        return;
      }
      const tag = '"' + crypto.createHash('sha256').update(bytes).digest('base64url').slice(0, 27) + '"';
      if (request.headers['if-none-match'] === tag) {
        response.writeHead(304, { ETag: tag, 'Cache-Control': 'no-cache' }).end();
        return;
      }
      response.writeHead(200, {
        'Content-Type': TYPES[path.extname(file)] || 'application/octet-stream',
        'Cache-Control': 'no-cache',
        ETag: tag,
      });
      response.end(bytes);
    });
  });
  return new Promise((resolve, reject) => {
    server.once('error', reject);
    server.listen(port, '127.0.0.1', () => resolve(server));
  });
}

if (process.argv[1] === fileURLToPath(import.meta.url)) {
  const [dir = '.', port = '8000'] = process.argv.slice(2);
  const server = await serve(dir, { port: Number(port) });
  console.log(`The show is served on http://127.0.0.1:${server.address().port}/ (Ctrl+C stops)`);
  process.on('SIGINT', () => server.close(() => process.exit(0)));
}
