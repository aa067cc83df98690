// The page as an app that works offline: links its manifest and registers
// the service worker (sw.js), which keeps the page's files for visits
// without a network.
//
// Both wait until the page has loaded what the show needs (window.intro
// leaves 'loading'): the manifest brings the browser to fetch it and an
// icon, and on a first visit the worker copies the whole folder; neither
// should compete with the page's own loading.
//
// When a new build's worker takes over a page that an older one served,
// the page is loaded again from the new build's files, unless the show has
// started: the viewer's run is never cut, and its next visit is the new
// build's.
'use strict';

(() => {
  const worker = 'serviceWorker' in navigator;
  const servedByWorker = worker && navigator.serviceWorker.controller !== null;
  const started = () => window.intro !== undefined && !['loading', 'ready'].includes(window.intro.state);

  if (worker) {
    navigator.serviceWorker.addEventListener('controllerchange', () => {
      if (servedByWorker && !started()) location.reload();
    });
  }

  let tries = 0;
  const register = () => {
    if (window.intro !== undefined && window.intro.state === 'loading' && ++tries < 120) {
      setTimeout(register, 250);
      return;
    }
    const link = document.createElement('link');
    link.rel = 'manifest';
    link.href = 'manifest.webmanifest';
    document.head.append(link);
    if (worker) navigator.serviceWorker.register('sw.js').catch((error) => console.warn('no offline copy:', error));
  };
  register();
})();
