// The page around the show: loads the program, its data files and the music
// player, waits for the viewer's gesture (browsers start sound only after
// one), then runs the show and gives its host (web/web_host.cpp) the `page`
// object below: the clock, the waits, the canvas, the keys, the player.
// The start is offered only once everything is loaded, the music player and
// its module included, so that the music starts with the show's command.
//
// The show's clock stops while the tab is hidden, and the music with it:
// a hidden tab gets about one timer a second, and the music would run ahead
// of the picture. Both go on together when the tab is shown again.
//
// ?trace keeps the host's trace lines in window.intro.trace (for the
// browser tests); window.intro also tells the state of the page.
'use strict';

(() => {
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

  // --- The show's clock: performance.now() less the time spent hidden.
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

  // --- Keys: set-1 bytes by KeyboardEvent.code, from the host's table.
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

  // --- The music player: our libopenmpt in an AudioWorklet (player.js, with
  // the bytes of libopenmpt.wasm handed over: a worklet cannot fetch). Ready
  // once libopenmpt runs there and has read the module.
  let audio = null;
  let player = null;
  let musicNote = null;   // why the show plays without music: a failure of the list above
  function noMusic(note, ...pending) {
    for (const promise of pending) promise.catch(() => {});   // their failures are told by the show's own loading
    musicNote = note;
    console.warn('no music:', note.en);
    return 'none';
  }
  function startAudio(wasm, moduleBytes) {
    if (!window.AudioContext || !window.AudioWorkletNode)
      return Promise.resolve(noMusic(window.isSecureContext || !window.AudioContext
        ? lacks(window.AudioContext ? 'AudioWorklet' : 'Web Audio')
        : failure('AudioWorklet n’est offert qu’aux pages servies en https (ou depuis localhost)',
          'AudioWorklet is offered only to pages served over https (or from localhost)'), wasm, moduleBytes));
    try {
      audio = new AudioContext({ sampleRate: MUSIC_RATE, latencyHint: 'interactive' });
    } catch (error) {
      return Promise.resolve(noMusic(failure(`pas de son (${error.message})`, `no sound (${error.message})`),
        wasm, moduleBytes));
    }
    const worklet = audio.audioWorklet.addModule('player.js')
      .catch(() => { throw failure('player.js n’a pas pu être chargé', 'player.js could not be loaded'); });
    return Promise.all([worklet, wasm, moduleBytes]).then(([, bytes, module]) =>
      new Promise((resolve) => {
        player = new AudioWorkletNode(audio, 'saturne-player', {
          numberOfInputs: 0, numberOfOutputs: 1, outputChannelCount: [2], processorOptions: { wasm: bytes },
        });
        player.port.onmessage = ({ data }) => {
          if (data.state === 'loaded') {
            if (module === undefined) resolve(noMusic(failure('data.pack n’a pas de saturne.MOD', 'data.pack holds no saturne.MOD')));
            else player.port.postMessage({ cmd: 'load', bytes: module });
          } else if (data.state === 'ready') {
            resolve('ready');
          } else if (data.state === 'unreadable') {
            resolve(noMusic(failure('saturne.MOD est illisible', 'saturne.MOD cannot be read')));
          } else if (data.state === 'failed') {
            resolve(noMusic(failure(`libopenmpt.wasm ne démarre pas (${data.error})`, `libopenmpt.wasm does not start (${data.error})`)));
          } else if (data.state === 'playing') {
            intro.music = 'playing';
            intro.musicStart = { at: data.at, sound: data.sound };
            runHeard(data.run);
          } else if (data.state === 'stopped') {
            intro.music = 'stopped';
          }
        };
        player.connect(audio.destination);
      })).catch((error) => noMusic(told(error) ? error
      : failure(`pas de lecteur de musique (${error})`, `no music player (${error})`)));
  }
  // Runs start and stop on the audio clock, through the player's parameters
  // (player.js): run number `run` from context time `at`, or none (run 0).
  // A stop given before the player has said that the run began waits for
  // that word: a show that fails just after starting the music may pass both
  // within one block of the audio thread, where the stop's value would
  // replace the start's, and the run would never begin, nor say it ended.
  let playerRuns = 0;
  let runUnheard = false;   // a run was started and the player has not yet said it plays
  let stopWaiting = false;  // a stop given meanwhile
  function setRun(run, at, separation, interpolation) {
    if (player === null || intro.player !== 'ready') return;
    const parameters = player.parameters;
    if (run > 0) {
      runUnheard = true;
      stopWaiting = false;
      parameters.get('separation').setValueAtTime(separation, at);
      parameters.get('interpolation').setValueAtTime(interpolation, at);
    } else if (runUnheard) {
      stopWaiting = true;
      return;
    }
    parameters.get('run').setValueAtTime(run, at);
  }
  function runHeard(run) {
    if (run !== playerRuns) return;   // an earlier run's word
    runUnheard = false;
    if (stopWaiting) {
      stopWaiting = false;
      setRun(0, audio.currentTime);
    }
  }

  // --- Visibility: the clock and the music stop and go on together.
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

  // --- What went wrong, said in both languages in words a viewer can act
  // on: the file and what happened to it, or what the browser lacks. A
  // failure of the show's own files ends the loading (its reason under the
  // start overlay's line); one of the music player's leaves a silent show.
  const failure = (fr, en) => Object.assign(new Error(en), { fr, en });
  const told = (error) => error !== null && typeof error === 'object' && 'en' in error;   // one of these
  const unreachable = (name) => failure(`${name} n’a pas pu être téléchargé (pas de réponse du serveur)`,
    `${name} could not be fetched (no answer from the server)`);
  const refused = (name, status) => failure(`${name} n’a pas pu être téléchargé (${status})`,
    `${name} could not be fetched (${status})`);
  const brokenOff = (name) => failure(`${name} n’est pas arrivé entier (la connexion s’est rompue)`,
    `${name} did not arrive whole (the connection broke off)`);
  const lacks = (what) => failure(`ce navigateur n’a pas ${what}`, `this browser lacks ${what}`);

  // --- What the program and its data need before the gesture, with the bytes
  // counted as they come: the show's program (compiled as it streams in), the
  // data files in one compressed bundle (data.pack), and libopenmpt; the
  // build tells how many bytes they are in all (window.pageBytes).
  // fetched(name).response is the file's answer, its body counted as it is
  // read; fetched(name).failed(error, damaged) rethrows what went wrong with
  // it: a failure of the transfer as it is, else damaged(error), what went
  // wrong with bytes that came whole.
  function fetched(name) {
    let broken = null;
    const response = fetch(name).catch(() => { throw unreachable(name); }).then((answer) => {
      if (!answer.ok) throw refused(name, answer.status);
      showProgress();
      const reader = answer.body.getReader();
      return new Response(new ReadableStream({
        async pull(controller) {
          let part;
          try {
            part = await reader.read();
          } catch {
            broken = brokenOff(name);
            throw broken;
          }
          if (part.done) {
            controller.close();
            return;
          }
          intro.loaded += part.value.length;
          showProgress();
          controller.enqueue(part.value);
        },
      }), { headers: { 'Content-Type': answer.headers.get('Content-Type') || '' } });
    });
    return {
      response,
      failed(error, damaged) {
        throw told(error) ? error : broken || damaged(error);
      },
    };
  }
  function showProgress() {
    if (intro.state !== 'loading') return;
    const kB = (bytes) => Math.round(bytes / 1000);
    startButton.textContent = 'Chargement… / Loading… ' + kB(intro.loaded) +
      (intro.loading > 0 ? ' / ' + kB(intro.loading) : '') + ' kB';
  }

  // What the show cannot do without; the music player's needs are its own.
  const missing = [['WebAssembly', 'WebAssembly'], ['fetch', 'fetch'], ['ReadableStream', 'ReadableStream'],
    ['DecompressionStream', 'DecompressionStream']].filter(([global]) => !(global in window)).map(([, what]) => what);
  const lacking = missing.length > 0 ? Promise.reject(lacks(missing.join(', '))) : Promise.resolve();

  // The program compiled as it streams in when the server says it is
  // WebAssembly (application/wasm, which streaming requires), else from its
  // bytes: many servers send an unknown type as application/octet-stream.
  const program = lacking.then(() => fetched('show.wasm'));
  const compiled = program.then((file) => file.response.then((response) =>
    (WebAssembly.compileStreaming && /^application\/wasm\s*(;|$)/i.test(response.headers.get('Content-Type'))
      ? WebAssembly.compileStreaming(response) : response.arrayBuffer().then((bytes) => WebAssembly.compile(bytes))))
    .catch((error) => file.failed(error, (why) => failure(
      `show.wasm est endommagé : ce navigateur ne peut pas le compiler (${why && why.message})`,
      `show.wasm is damaged: this browser cannot compile it (${why && why.message})`))));
  // The bundle (written by pack_data.mjs, which tells its form): a gzip stream
  // of, for each file, its name's length, the name, its form, its size and its
  // bytes, as they are (form 0) or XORed with the file before (form 1). A file
  // it lacks is reported by the show as a missing file.
  const bundle = lacking.then(() => fetched('data.pack'));
  const files = bundle.then((file) => file.response
    .then((response) => new Response(response.body.pipeThrough(new DecompressionStream('gzip'))).arrayBuffer())
    .catch((error) => file.failed(error, () => failure('data.pack est endommagé : sa compression est rompue',
      'data.pack is damaged: its compressed data is broken'))))
    .then((buffer) => {
      const bytes = new Uint8Array(buffer);
      const view = new DataView(buffer);
      const names = new TextDecoder();
      const unpacked = new Map();
      let previous = null;
      // A bundle cut short or damaged fails the loading: a file quietly
      // shorter than it was built would show as a wrong picture.
      const damaged = (at) => failure(`data.pack est endommagé à l’octet ${at} (sur ${bytes.length})`,
        `data.pack is damaged at byte ${at} (of ${bytes.length})`);
      for (let at = 0; at < bytes.length;) {
        const end = at + 1 + bytes[at];     // the name's end: its form, then its size
        if (end + 5 > bytes.length) throw damaged(at);
        const name = names.decode(bytes.subarray(at + 1, end));
        const form = bytes[end];
        const size = view.getUint32(end + 1, true);
        if (end + 5 + size > bytes.length || form > 1 || (form === 1 && (previous === null || previous.length !== size)))
          throw damaged(at);
        const file = bytes.subarray(end + 5, end + 5 + size);
        if (form === 1) for (let k = 0; k < size; ++k) file[k] ^= previous[k];
        unpacked.set(name, file);
        previous = file;
        at = end + 5 + size;
      }
      return unpacked;
    });
  const libopenmpt = lacking.then(() => fetched('libopenmpt.wasm')).then((file) =>
    file.response.then((response) => response.arrayBuffer()).catch((error) => file.failed(error, () => error)));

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

  function print(line) {
    intro.output += line + '\n';
    text.append(line + '\n');
  }

  // Standard error goes to the text screen too, dimmer, and to the console.
  function printError(line) {
    console.warn(line);
    const span = document.createElement('span');
    span.className = 'error';
    span.textContent = line + '\n';
    text.append(span);
  }

  function finish(status) {
    if (intro.state !== 'running') return;
    intro.status = status;
    intro.state = 'ended';
    endWait();
    keyBytes.length = 0;
    held.clear();
    controls.ended(status);
    if (audio !== null) setRun(0, audio.currentTime);
    page.mode(0x03);
    endedNote.textContent = status === 0 ? 'Fin du spectacle. / The show is over.'
      : 'Le spectacle s’est arrêté (statut ' + status + '). / The show stopped (status ' + status + ').';
    ended.hidden = false;
    again.focus();
  }

  // Browsers start sound only after a gesture; this is one.
  function start() {
    if (intro.state !== 'ready') return;
    intro.state = 'running';
    intro.runs += 1;
    intro.status = null;
    intro.output = '';
    intro.trace = [];
    intro.gestureAt = now();
    startButton.hidden = true;
    ended.hidden = true;
    text.textContent = '';
    controls.started();
    if (audio !== null) audio.resume();
    Promise.all([compiled, files]).then(([program, data]) => createIntro({
      page,
      arguments: [],
      print,
      printErr: printError,
      preRun: [(module) => {
        controls.attach(module);
        for (const [name, bytes] of data) module.FS.writeFile(name, bytes);
      }],
      instantiateWasm(imports, receive) {
        WebAssembly.instantiate(program, imports).then((instance) => receive(instance), (error) => {
          printError('show.wasm ne démarre pas / show.wasm does not start: ' + error.message);
          finish(-1);
        });
        return {};
      },
      onExit: finish,
      onAbort: (what) => {
        print('Erreur : ' + what);
        finish(-1);
      },
    })).catch((error) => {
      if (error && error.name === 'ExitStatus') return;
      console.warn(error);
      intro.state = 'failed';
      controls.ended(-1);
      print(String(error));
    });
  }

  startButton.addEventListener('click', start);
  again.addEventListener('click', () => {
    intro.state = 'ready';
    start();
  });

  // A sentence's first word capitalised, unless it is a file's name.
  const capital = (line) => (/^\p{Ll}+\s/u.test(line) ? line.charAt(0).toUpperCase() + line.slice(1) : line);

  // A line of the start overlay, and the reason under it.
  function overlayText(line, reason) {
    const head = document.createElement('span');
    head.textContent = line;
    const parts = [head];
    if (reason !== null) {
      const why = document.createElement('span');
      why.className = 'reason';
      why.textContent = reason;
      parts.push(why);
    }
    startButton.replaceChildren(...parts);
  }

  // The module's own bytes: a view into the bundle would hand the worklet a copy
  // of the whole bundle.
  const music = startAudio(libopenmpt, files.then((data) => data.get('saturne.MOD')?.slice()));
  Promise.all([compiled, files, music]).then(([, , playerState]) => {
    intro.player = playerState;
    intro.musicNote = musicNote === null ? null : musicNote.en;
    intro.state = 'ready';
    overlayText(controls.startHint(), musicNote === null ? null
      : `Sans musique : ${musicNote.fr}. / Without music: ${musicNote.en}.`);
    startButton.disabled = false;
  }, (error) => {
    const known = told(error);
    intro.state = 'failed';
    intro.failure = known ? error.en : String(error);
    overlayText('Le spectacle n’a pas pu être chargé. / The show could not be loaded.',
      known ? `${capital(error.fr)}. / ${capital(error.en)}.` : String(error));
    console.warn('the show could not be loaded:', intro.failure);
  });
})();
