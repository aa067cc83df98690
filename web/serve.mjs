// A small static server for the page, on 127.0.0.1 only (a page opened from
// file:// cannot load its player or its data). Any web server does as well:
// the folder is static.
//
//   node web/serve.mjs DIR [PORT]       PORT 0: any free port
//
// As a module: serve(dir, {port, hide, compress, types}) resolves to the
// running server; `hide` names files to answer 404 for (the tests' missing
// data file); `compress: false` sends every file as it is; `types` gives the
// content types of some extensions instead of the usual ones (as a server
// that does not know WebAssembly sends it: {'.wasm': 'application/octet-stream'}).
//
// Every answer carries a tag of the file's content, and a request that names
// the tag it holds is answered "not modified": the page's offline copy,
// which checks every file with the server, then fetches only what changed.
//
// The program, the scripts, the markup and the styles go gzip-compressed to
// a browser that accepts it, as a web server for the page should send them
// (text/html, text/css, text/javascript, application/wasm); the data bundle
// is compressed already.
import crypto from 'node:crypto';
import http from 'node:http';
import fs from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import zlib from 'node:zlib';

const TYPES = {
  '.html': 'text/html; charset=utf-8', '.js': 'text/javascript; charset=utf-8', '.mjs': 'text/javascript',
  '.css': 'text/css', '.wasm': 'application/wasm', '.txt': 'text/plain; charset=utf-8',
  '.bmp': 'image/bmp', '.png': 'image/png', '.webmanifest': 'application/manifest+json',
};

const COMPRESSED = new Set(['.html', '.js', '.mjs', '.css', '.wasm', '.txt', '.json', '.webmanifest', '.svg']);

export function serve(dir, { port = 8000, hide = [], compress = true, types = {} } = {}) {
  const root = path.resolve(dir);
  const gzipped = new Map();   // file -> {tag, bytes}: its compressed form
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
      const headers = {
        'Content-Type': types[path.extname(file)] || TYPES[path.extname(file)] || 'application/octet-stream',
        'Cache-Control': 'no-cache',
        'Vary': 'Accept-Encoding',
      };
      let tag = crypto.createHash('sha256').update(bytes).digest('base64url').slice(0, 27);
      if (compress && COMPRESSED.has(path.extname(file)) && /\bgzip\b/.test(request.headers['accept-encoding'] || '')) {
        let cached = gzipped.get(file);
        if (cached === undefined || cached.tag !== tag) {
          cached = { tag, bytes: zlib.gzipSync(bytes, { level: 9 }) };
          gzipped.set(file, cached);
        }
        bytes = cached.bytes;
        headers['Content-Encoding'] = 'gzip';
        tag += '-gzip';   // another form of the file, another tag
      }
      headers.ETag = '"' + tag + '"';
      if (request.headers['if-none-match'] === headers.ETag) {
        response.writeHead(304, { ETag: headers.ETag, 'Cache-Control': 'no-cache', 'Vary': 'Accept-Encoding' }).end();
        return;
      }
      headers['Content-Length'] = bytes.length;
      response.writeHead(200, headers);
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
