// The music player: our libopenmpt in an AudioWorklet (player.js, with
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
