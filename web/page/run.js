// A run of the show: started by the viewer's gesture, its output on the
// text screen, and its end, however it comes.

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
