// The end of the loading: the start offered, with the reason when the show
// will play without music, or why the show could not be loaded.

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
