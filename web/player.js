// The page's music player: an AudioWorklet processor around libopenmpt in
// WebAssembly (the build that the npm package chiptune3 ships, embedded in
// libopenmpt.worklet.js: nothing is fetched at run time).
//
// Messages in: {cmd: 'start', bytes, separation, interpolation} plays the
// module from its start, replacing what plays; {cmd: 'stop'} ends it.
// Messages out, only when the state changes: {state: 'playing'} once the
// first block has been rendered, {state: 'stopped'}.
import createLibopenmpt from './libopenmpt.worklet.js';
import { startModule, renderModule, stopModule } from './module_player.js';

const library = createLibopenmpt();

class Player extends AudioWorkletProcessor {
  constructor() {
    super();
    this.lib = null;
    this.tune = null;
    this.announced = false;
    this.waiting = [];
    this.port.onmessage = (event) => this.command(event.data);
    library.then((lib) => {
      this.lib = lib;
      for (const message of this.waiting.splice(0)) this.command(message);
    });
  }

  command(message) {
    if (this.lib === null) {
      this.waiting.push(message);
      return;
    }
    const wasPlaying = this.tune !== null;
    if (this.tune !== null) stopModule(this.lib, this.tune);
    this.tune = null;
    if (message.cmd === 'start') {
      this.tune = startModule(this.lib, message.bytes, message.separation, message.interpolation);
      this.announced = false;
    }
    if (this.tune === null && wasPlaying) this.port.postMessage({ state: 'stopped' });
  }

  process(inputs, outputs) {
    if (this.tune === null) return true;
    const [left, right] = outputs[0];
    renderModule(this.lib, this.tune, sampleRate, left, right);
    if (!this.announced) {
      this.announced = true;
      this.port.postMessage({ state: 'playing' });
    }
    return true;
  }
}

registerProcessor('saturne-player', Player);
