// The page's music player: an AudioWorklet processor around our own build of
// libopenmpt (libopenmpt.js, and libopenmpt.wasm whose bytes the page hands
// over as processorOptions.wasm: a worklet cannot fetch). The build joins
// libopenmpt.js, module_player.js and this file into the page's player.js.
//
// The module is read as soon as its bytes come, so that the show's start
// command plays it from the very next frame; after a stop the next run's copy
// is read at once for the same reason.
//
// Starts and stops come on the audio clock, not as messages: a message takes
// its time to reach the worklet (in some engines a whole retrace period or
// many, however idle), while a parameter's value set for a moment of the
// clock is the audio thread's own and comes in force on that very frame. The
// parameter `run` is the number of the run to play, or less than 1 for none:
// its change to a new run starts the module from its start on the frame of
// the change (replacing what plays), with `separation` and `interpolation`
// as they stand on that frame (the show's render settings, set for the same
// moment); its change to 0 or less ends it there.
//
// Messages in:
//   {cmd: 'load', bytes}  the module to play from now on
// Messages out:
//   {state: 'loaded'}     libopenmpt is running (or {state: 'failed', error})
//   {state: 'ready'}      the module is read: a start plays at once (or {state: 'unreadable'})
//   {state: 'playing', at, sound, run}   run number `run`'s first block was
//                         rendered; `at` is the AudioContext time of the module's
//                         first frame, `sound` that of its first frame that is not
//                         silent (sent again once it has come, if the first block
//                         was silent)
//   {state: 'stopped'}
class Player extends AudioWorkletProcessor {
  static get parameterDescriptors() {
    return [
      { name: 'run', defaultValue: 0, automationRate: 'a-rate' },
      { name: 'separation', defaultValue: 100, automationRate: 'a-rate' },
      { name: 'interpolation', defaultValue: 0, automationRate: 'a-rate' },
    ];
  }

  constructor(options) {
    super();
    this.lib = null;
    this.bytes = null;     // the module's file
    this.next = null;      // the module read and waiting for a start
    this.tune = null;      // the module playing
    this.run = 0;          // the run parameter's value as last seen
    this.announced = false;
    this.sound = null;
    this.origin = 0;       // the context time of the tune's first frame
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
    }
  }

  // Ends what plays; a new run's tune, from its start, with these settings.
  switchTo(run, separation, interpolation) {
    const wasPlaying = this.tune !== null;
    if (this.tune !== null) closeModule(this.lib, this.tune);
    this.tune = null;
    if (run >= 1) {
      this.prepare();
      this.tune = this.next;
      this.next = null;
      if (this.tune !== null) playModule(this.lib, this.tune, separation, interpolation);
      this.announced = false;
      this.sound = null;
    }
    if (this.tune === null && wasPlaying) this.port.postMessage({ state: 'stopped' });
    if (this.tune === null) this.prepare();
  }

  // The block in spans of one run's value: a change of run takes effect at
  // the first frame of its span.
  process(inputs, outputs, parameters) {
    const [left, right] = outputs[0];
    const runs = parameters.run;
    const at = (values, k) => (values.length > 1 ? values[k] : values[0]);
    for (let k = 0; k < left.length;) {
      const run = at(runs, k);
      let end = runs.length > 1 ? k + 1 : left.length;
      while (end < left.length && runs[end] === run) ++end;
      if (run !== this.run && this.lib !== null) {
        this.run = run;
        this.switchTo(run, at(parameters.separation, k), at(parameters.interpolation, k));
        if (this.tune !== null) this.origin = currentTime + k / sampleRate;
      }
      this.play(left.subarray(k, end), right.subarray(k, end), currentTime + k / sampleRate);
      k = end;
    }
    if (this.tune !== null && (!this.announced || (this.sound !== null && this.announced === 'silent'))) {
      this.port.postMessage({ state: 'playing', at: this.origin, sound: this.sound, run: this.run });
      this.announced = this.sound === null ? 'silent' : true;
    }
    return true;
  }

  // Fills a span of the output that starts at context time `time`.
  play(left, right, time) {
    if (this.tune === null) {
      left.fill(0);
      right.fill(0);
      return;
    }
    const frames = renderModule(this.lib, this.tune, sampleRate, left, right);
    if (this.sound !== null) return;
    for (let k = 0; k < frames; ++k) {
      if (left[k] !== 0 || right[k] !== 0) {
        this.sound = time + k / sampleRate;
        return;
      }
    }
  }
}

registerProcessor('saturne-player', Player);
