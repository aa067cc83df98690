// Keys: set-1 bytes by KeyboardEvent.code, from the host's table.
const makeCodes = new Map();
const keyBytes = [];
const swallowed = new Set();   // codes whose release the show must not see
const held = new Map();        // code -> make code of the keys down, as the show saw them

function toggleFullscreen() {
  controls.fullscreen(!document.fullscreenElement);
}
fullscreenButton.addEventListener('click', () => {
  toggleFullscreen();
  fullscreenButton.blur();
});

function onKey(event, down) {
  const code = event.code;
  if (intro.state !== 'running') {
    // A key held from before the run is not the show's: its repeats and
    // its release are dropped.
    if (!down) {
      swallowed.delete(code);
      return;
    }
    swallowed.add(code);
    if (!event.repeat && intro.state === 'ready' && !event.ctrlKey && !event.metaKey && !event.altKey &&
        code !== 'Tab' && code !== 'Escape') {
      event.preventDefault();
      start();
    }
    return;
  }
  if ((code === 'Enter' || code === 'NumpadEnter') && event.altKey) {
    event.preventDefault();
    if (!down) {
      swallowed.delete(code);
      return;
    }
    if (!event.repeat) toggleFullscreen();
    swallowed.add(code);   // its release is not the show's either, Alt or not
    return;
  }
  if (!down && swallowed.delete(code)) return;
  if (down && swallowed.has(code)) return;   // the start key, still held
  const make = makeCodes.get(code);
  if (make === undefined) return;
  if (!event.ctrlKey && !event.metaKey && !/^F\d+$/.test(code)) event.preventDefault();
  if (make >= 0x80) {                        // Pause: a press that ends high, no release
    if (down) keyBytes.push(make);
  } else {
    keyBytes.push(down ? make : make + 0x80);
    if (down) held.set(code, make);
    else held.delete(code);
  }
  if (waiter !== null && waiter.keyEnds) endWait();
}
window.addEventListener('keydown', (event) => onKey(event, true));
window.addEventListener('keyup', (event) => onKey(event, false));

// A page that loses the keyboard gets no releases: the keys held are let go
// of then, as a desktop window does when it loses the focus.
function releaseHeld() {
  if (intro.state === 'running') for (const make of held.values()) keyBytes.push(make + 0x80);
  held.clear();
}
window.addEventListener('blur', releaseHeld);
