// The page's service worker: it keeps every file of the page's folder, so
// that a visit without a network plays the whole show with its music, and a
// new build's files take the place of the old ones on the next visit.
//
// This is a template: the build (web/precache.cmake) writes the page's sw.js
// from it once every other file of the folder is in place, with VERSION a
// hash over the names and contents of all of them and FILES their list.
// A new build changes the hash, so the browser sees a new worker, which
// fetches the whole folder into a cache of the new name, takes over, and
// deletes the caches of older builds.
//
// Every file is answered from the cache (the page's query, as in ?trace, is
// not part of the file's name); anything else goes to the network. All names
// are relative to the worker's own folder, so the folder can be served from
// any address.
'use strict';

const VERSION = '@VERSION@';
const FILES = [@FILES@];

// One name per build and per copy of the page: two copies served from the
// same origin under different folders keep their caches apart.
const PREFIX = 'saturne ' + self.registration.scope + ' ';
const CACHE = PREFIX + VERSION;

// Fetches one file into the cache. 'no-cache': it is checked with the
// server, never taken from an HTTP cache that may still hold an older
// build's. A server may answer through a redirect (index.html to ./, say),
// and such an answer cannot serve the page itself: it is kept as a plain
// copy of what it holds.
function keep(cache, name) {
  return fetch(new Request(name, { cache: 'no-cache' })).then((response) => {
    if (!response.ok) throw new Error(`${name}: ${response.status} ${response.statusText}`);
    if (!response.redirected) return cache.put(name, response);
    return response.blob().then((body) => cache.put(name, new Response(body, {
      status: response.status, statusText: response.statusText, headers: response.headers,
    })));
  });
}

// Every file or none: a build is taken up only once all of it is kept.
self.addEventListener('install', (event) => {
  event.waitUntil(caches.open(CACHE)
    .then((cache) => Promise.all(FILES.map((name) => keep(cache, name))))
    .then(() => self.skipWaiting()));
});

self.addEventListener('activate', (event) => {
  event.waitUntil(caches.keys()
    .then((names) => Promise.all(names.filter((name) => name.startsWith(PREFIX) && name !== CACHE)
      .map((name) => caches.delete(name))))
    .then(() => self.clients.claim()));
});

self.addEventListener('fetch', (event) => {
  const request = event.request;
  if (request.method !== 'GET' || !request.url.startsWith(self.registration.scope)) return;
  const url = new URL(request.url);
  url.search = '';
  url.hash = '';
  if (url.pathname.endsWith('/')) url.pathname += 'index.html';
  // Looked up in this build's cache only (match on `caches` would take any
  // cache, and opening one by name would make it again if it was deleted).
  // (The server's Vary does not count: there is one copy of each file.)
  event.respondWith(caches.match(url.href, { cacheName: CACHE, ignoreVary: true }).then((kept) => kept || fetch(request)));
});
