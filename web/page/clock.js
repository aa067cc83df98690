// The show's clock: performance.now() less the time spent hidden.
let hiddenSince = document.hidden ? performance.now() : null;
let hiddenTotal = 0;
const now = () => (hiddenSince !== null ? hiddenSince : performance.now()) - hiddenTotal;

// The one wait in progress: until a moment of the clock, or a key.
let waiter = null;
function armWaiter() {
  if (waiter === null) return;
  clearTimeout(waiter.timer);
  waiter.timer = null;
  if (hiddenSince !== null) return;   // taken up again when the tab is shown
  const left = waiter.until - now();
  if (left <= 0) endWait();
  else waiter.timer = setTimeout(armWaiter, Math.ceil(left));
}
function endWait() {
  if (waiter === null) return;
  clearTimeout(waiter.timer);
  const resolve = waiter.resolve;
  waiter = null;
  resolve();
}

// Visibility: the clock and the music stop and go on together.
document.addEventListener('visibilitychange', () => {
  if (document.hidden) {
    releaseHeld();
    if (hiddenSince === null) hiddenSince = performance.now();
    if (audio !== null && intro.state === 'running') audio.suspend();
    armWaiter();
  } else {
    if (hiddenSince !== null) hiddenTotal += performance.now() - hiddenSince;
    hiddenSince = null;
    if (audio !== null && intro.state === 'running') audio.resume();
    armWaiter();
  }
});
