// The page as an app that works offline: registers the service worker
// (sw.js), which keeps the page's files for visits without a network.
//
// The worker is registered once the page has loaded what the show needs
// (window.intro leaves 'loading'), so that on a first visit its copy of the
// folder does not compete with the page's own loading.
//
// When a new build's worker takes over a page that an older one served,
// the page is loaded again from the new build's files, unless the show has
// started: the viewer's run is never cut, and its next visit is the new
// build's.
'use strict';

(() => {
  if (!('serviceWorker' in navigator)) return;
  const servedByWorker = navigator.serviceWorker.controller !== null;
  const started = () => window.intro !== undefined && !['loading', 'ready'].includes(window.intro.state);

  navigator.serviceWorker.addEventListener('controllerchange', () => {
    if (servedByWorker && !started()) location.reload();
  });

  let tries = 0;
  const register = () => {
    if (window.intro !== undefined && window.intro.state === 'loading' && ++tries < 120) {
      setTimeout(register, 250);
      return;
    }
    navigator.serviceWorker.register('sw.js').catch((error) => console.warn('no offline copy:', error));
  };
  register();
})();
