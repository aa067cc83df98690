// The page as the host sees it (Module.page, web/web_host.cpp): the clock
// and its waits, the keys, the picture and the text screen, the music.

let picture = null;   // the canvas's pixels in the host's memory
const page = {
  tracing: intro.tracing,
  now,
  wait(until, keyEnds) {
    controls.poll();
    return new Promise((resolve) => {
      if (keyEnds && keyBytes.length > 0) { resolve(); return; }
      waiter = { until, keyEnds, resolve, timer: null };
      armWaiter();
    });
  },
  nextKey() { return keyBytes.length > 0 ? keyBytes.shift() : -1; },
  key(code, make) { makeCodes.set(code, make); },
  // A byte of the viewer's touch, mouse or gamepad, from the host's mapping.
  push(byte) {
    keyBytes.push(byte);
    if (waiter !== null && waiter.keyEnds) endWait();
  },
  phase(name) { controls.phase(name); },
  show(rgba) {
    // The host draws into one buffer of its memory: one ImageData over it.
    if (picture === null || picture.data.buffer !== rgba.buffer || picture.data.byteOffset !== rgba.byteOffset)
      picture = new ImageData(new Uint8ClampedArray(rgba.buffer, rgba.byteOffset, WIDTH * HEIGHT * 4), WIDTH, HEIGHT);
    context.putImageData(picture, 0, 0);
  },
  mode(mode) {
    if (mode === 0x13) {
      canvas.hidden = false;
      text.hidden = true;
    } else {
      // The text screen keeps what was written before, as a terminal does.
      canvas.hidden = true;
      text.hidden = false;
    }
  },
  music(start, separation, interpolation) {
    if (audio === null) return;
    if (!start) {
      setRun(0, audio.currentTime);
      return;
    }
    // The module begins on the audio clock at the moment of the command.
    const at = audio.currentTime;
    intro.musicCommand = { clock: now(), context: at, latency: audio.outputLatency || audio.baseLatency };
    setRun(++playerRuns, at, separation, interpolation);
  },
  trace(line) { intro.trace.push(line); },
};
