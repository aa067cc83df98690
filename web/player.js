// The page's music player: an AudioWorklet processor around our own build of
// libopenmpt (libopenmpt.js, and libopenmpt.wasm whose bytes the page hands
// over as processorOptions.wasm: a worklet cannot fetch). The build joins
// libopenmpt.js, module_player.js and this file into the page's player.js.
//
// The module is read as soon as its bytes come, so that the show's start
// command plays it from the very next render quantum; after a stop the next
// run's copy is read at once for the same reason.
//
// A start names the moment of the audio clock at which the module begins:
// the page's context time when the show gave the command. A message takes
// its time to reach the worklet (up to a whole retrace period in some
// engines, however idle), so the start is kept to the clock rather than to
// the message: the module begins on that very sample when the message came
// before it, and when the message came after it, the frames already due are
// rendered unheard (at most CATCH_UP_S of them), so that the music stands
// where it would stand had it begun on time.
//
// Messages in:
//   {cmd: 'load', bytes}                      the module to play from now on
//   {cmd: 'start', separation, interpolation, at}   plays it from its start at
//                                             context time `at` (without it: from
//                                             the next block), replacing what plays
//   {cmd: 'stop'}                             ends it
// Messages out:
//   {state: 'loaded'}     libopenmpt is running (or {state: 'failed', error})
//   {state: 'ready'}      the module is read: a start plays at once (or {state: 'unreadable'})
//   {state: 'playing', at, sound, skipped}   the first block was rendered; `at`
//                         is the AudioContext time of the module's first frame,
//                         `sound` that of its first frame that was heard and is
//                         not silent (sent again once it has come, if the first
//                         block was silent), `skipped` the frames rendered unheard
//                         because the start came late
//   {state: 'stopped'}
const CATCH_UP_S = 0.25;   // the most of a late start rendered unheard in one block

class Player extends AudioWorkletProcessor {
  constructor(options) {
    super();
    this.lib = null;
    this.bytes = null;     // the module's file
    this.next = null;      // the module read and waiting for a start
    this.tune = null;      // the module playing
    this.due = null;       // the context frame at which the tune must begin, until it has
    this.origin = 0;       // the context time of the tune's first frame
    this.skipped = 0;      // frames of it rendered unheard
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
      this.due = typeof message.at === 'number' && Number.isFinite(message.at) ? Math.round(message.at * sampleRate) : null;
      this.skipped = 0;
      this.announced = false;
      this.sound = null;
    }
    if (this.tune === null && wasPlaying) this.port.postMessage({ state: 'stopped' });
    if (this.tune === null) this.prepare();
  }

  process(inputs, outputs) {
    if (this.tune === null) return true;
    const [left, right] = outputs[0];
    // Where in this block the tune begins: `from` frames into it, or, begun
    // before it, `skipped` frames ago.
    let from = 0;
    if (this.due !== null) {
      const ahead = this.due - Math.round(currentTime * sampleRate);
      if (ahead >= left.length) {
        left.fill(0);
        right.fill(0);
        return true;
      }
      if (ahead > 0) from = ahead;
      else if (ahead < 0)
        this.skipped = skipModule(this.lib, this.tune, sampleRate, Math.min(-ahead, Math.round(CATCH_UP_S * sampleRate)));
      this.due = null;
      this.origin = currentTime + (from - this.skipped) / sampleRate;
    } else if (!this.announced) {
      this.origin = currentTime;
    }
    left.fill(0, 0, from);
    right.fill(0, 0, from);
    const frames = renderModule(this.lib, this.tune, sampleRate, left.subarray(from), right.subarray(from));
    if (this.sound === null) {
      for (let k = from; k < from + frames; ++k) {
        if (left[k] !== 0 || right[k] !== 0) {
          this.sound = currentTime + k / sampleRate;
          break;
        }
      }
    }
    if (!this.announced || (this.sound !== null && this.announced === 'silent')) {
      this.port.postMessage({ state: 'playing', at: this.origin, sound: this.sound, skipped: this.skipped });
      this.announced = this.sound === null ? 'silent' : true;
    }
    return true;
  }
}

registerProcessor('saturne-player', Player);
