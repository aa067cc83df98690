// The page around the show: loads the program, its data files and the music
// player, waits for the viewer's gesture (browsers start sound only after
// one), then runs the show and gives its host (web/web_host.cpp) the `page`
// object (host.js): the clock, the waits, the canvas, the keys, the player.
// The start is offered only once everything is loaded, the music player and
// its module included, so that the music starts with the show's command.
//
// The show's clock stops while the tab is hidden, and the music with it:
// a hidden tab gets about one timer a second, and the music would run ahead
// of the picture. Both go on together when the tab is shown again.
//
// ?trace keeps the host's trace lines in window.intro.trace (for the
// browser tests); window.intro also tells the state of the page.
//
// The script is one function, cut by what it does into the files of this
// folder, of which this one comes first: the build joins them, in the order
// and with the lines on each that page_sections in web/CMakeLists.txt gives,
// as that function's body (web/join_scripts.cmake). Each part sees what the
// others declare, and the page leaves nothing in the global scope but
// window.intro. This part: the page's elements and window.intro.
const MUSIC_RATE = 48000;   // the rate the desktop player asks of its device
const WIDTH = 320, HEIGHT = 200;

// Drawn through an OffscreenCanvas where there is one: its frames go to the
// compositor directly, without a layout and paint pass of the page each
// time, which halves what a present costs the page.
// willReadFrequently keeps the canvas in main memory: a canvas drawn on the
// graphics processor gains nothing from a whole picture put 70 times a
// second, and on a machine whose GL is the software renderer an engine's
// accelerated canvas has been seen to crash under that load.
const canvas = document.getElementById('screen');
const surface = canvas.transferControlToOffscreen ? canvas.transferControlToOffscreen() : canvas;
const context = surface.getContext('2d', { alpha: false, willReadFrequently: true });
const text = document.getElementById('text');
const startButton = document.getElementById('start');
const ended = document.getElementById('ended');
const endedNote = document.getElementById('ended-note');
const again = document.getElementById('again');
const fullscreenButton = document.getElementById('fullscreen');
// Touch, mouse, gamepad, the End button and the wake lock (controls.js).
const controls = window.viewerControls;

const intro = {
  state: 'loading',       // loading, ready, running, ended, failed
  status: null,           // the show's exit status
  output: '',             // its standard output
  music: 'none',          // none, playing, stopped: what the player last said
  player: 'loading',      // loading, ready, none (no sound), failed: the music player
  musicNote: null,        // with player 'none': why, in English
  failure: null,          // with state 'failed': what failed, in English
  loaded: 0,              // bytes fetched so far, and of how many (0: not known)
  loading: window.pageBytes || 0,
  musicCommand: null,     // at the show's start command: {clock, context, latency} (ms, s, s)
  musicStart: null,       // the player's report: {at, sound}, AudioContext times (s)
  runs: 0,
  gestureAt: null,        // clock reading at the gesture that started the run
  tracing: new URLSearchParams(location.search).has('trace'),
  trace: [],
  audio: () => (audio === null ? 'none' : audio.state),   // the AudioContext's state
  clock: () => now(),                                     // the show's clock, in ms
  pixels: () => Array.from(context.getImageData(0, 0, WIDTH, HEIGHT).data),   // RGBA on the canvas
  inputs: controls.inputs,                                // what the controls gave the host
  wakeLock: () => controls.wakeLock(),                    // none, held, released, refused
  phase: () => controls.where(),                          // where the host says the show is
};
window.intro = intro;
