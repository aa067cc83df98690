// The page's music player: an AudioWorklet processor around our own build of
// libopenmpt (libopenmpt.js, and libopenmpt.wasm whose bytes the page hands
// over as processorOptions.wasm: a worklet cannot fetch). The build joins
// libopenmpt.js, module_player.js and this file into the page's player.js.
//
// The module is read as soon as its bytes come, so that the show's start
// command plays it from the very next render quantum; after a stop the next
// run's copy is read at once for the same reason.
//
// Messages in:
//   {cmd: 'load', bytes}                      the module to play from now on
//   {cmd: 'start', separation, interpolation} plays it from its start, replacing what plays
//   {cmd: 'stop'}                             ends it
// Messages out:
//   {state: 'loaded'}     libopenmpt is running (or {state: 'failed', error})
//   {state: 'ready'}      the module is read: a start plays at once (or {state: 'unreadable'})
//   {state: 'playing', at, sound}   the first block was rendered; `at` is the
//                         AudioContext time of the module's first frame,
//                         `sound` that of its first frame that is not silent
//                         (sent again once it has come, if the first block was silent)
//   {state: 'stopped'}
class Player extends AudioWorkletProcessor {
  constructor(options) {
    super();
    this.lib = null;
    this.bytes = null;     // the module's file
    this.next = null;      // the module read and waiting for a start
    this.tune = null;      // the module playing
    this.played = 0;       // frames of it rendered
    this.announced = false;
    this.sound = null;
    this.waiting = [];
    this.port.onmessage = (event) => this.command(event.data);
    const wasm = options && options.processorOptions ? options.processorOptions.wasm : undefined;
    createLibopenmpt({ wasmBinary: wasm, print: () => {}, printErr: () => {} }).then((lib) => {
      this.lib = lib;
      this.port.postMessage({ state: 'loaded' });
      for (const message of this.waiting.splice(0)) this.command(message);
    }, (error) => this.port.postMessage({ state: 'failed', error: String(error) }));
  }

  // Reads the module's bytes into the next tune to play.
  prepare() {
    if (this.next !== null || this.bytes === null) return;
    this.next = openModule(this.lib, this.bytes);
    this.port.postMessage({ state: this.next === null ? 'unreadable' : 'ready' });
  }

  command(message) {
    if (this.lib === null) {
      this.waiting.push(message);
      return;
    }
    if (message.cmd === 'load') {
      if (this.next !== null) closeModule(this.lib, this.next);
      this.next = null;
      this.bytes = message.bytes;
      this.prepare();
      return;
    }
    const wasPlaying = this.tune !== null;
    if (this.tune !== null) closeModule(this.lib, this.tune);
    this.tune = null;
    if (message.cmd === 'start') {
      this.prepare();
      this.tune = this.next;
      this.next = null;
      if (this.tune !== null) playModule(this.lib, this.tune, message.separation, message.interpolation);
      this.played = 0;
      this.announced = false;
      this.sound = null;
    }
    if (this.tune === null && wasPlaying) this.port.postMessage({ state: 'stopped' });
    if (this.tune === null) this.prepare();
  }

  process(inputs, outputs) {
    if (this.tune === null) return true;
    const [left, right] = outputs[0];
    const frames = renderModule(this.lib, this.tune, sampleRate, left, right);
    if (this.sound === null) {
      for (let k = 0; k < frames; ++k) {
        if (left[k] !== 0 || right[k] !== 0) {
          this.sound = currentTime + k / sampleRate;
          break;
        }
      }
    }
    if (!this.announced || (this.sound !== null && this.announced === 'silent')) {
      const at = currentTime - this.played / sampleRate;
      this.port.postMessage({ state: 'playing', at, sound: this.sound });
      this.announced = this.sound === null ? 'silent' : true;
    }
    this.played += frames;
    return true;
  }
}

registerProcessor('saturne-player', Player);
