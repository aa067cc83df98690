// The page's controls for every viewer: touch, pen and mouse on the picture,
// a gamepad, the End button, the hints, the place of the buttons around the
// picture, fullscreen in landscape, and the screen kept awake while the show
// runs.
//
// Nothing here reads or changes the show. What the viewer does goes to the
// page's host (web/web_host.cpp) through its exports, with positions in the
// picture's own coordinates (0..320 by 0..200, whatever the picture's size
// on screen); the host turns it into the bytes a keyboard would send, with
// the mapping the window shares (hw/viewer_input.h), and queues them with the
// keyboard's, so they come into force as keys do and a run traced with
// ?trace replays through intro-capture --keys. No control is ever drawn on
// the canvas: the buttons and hints are elements of the page, in the black
// bars around the picture where there are bars, over a corner otherwise.
//
// The page (web/page/) calls the hooks of window.viewerControls:
//   attach(module)   a run's program is created: its exports are the host's
//   phase(name)      the host says where the show is: 'menu', 'models' (the
//                    title and the two models), 'final', 'ended' or 'unknown'
//   poll()           the show waits: the gamepads are read
//   started()        a run starts (the viewer's gesture)
//   ended(status)    the run is over, however it ended
'use strict';

window.viewerControls = (() => {
  const WIDTH = 320, HEIGHT = 200;
  const SHOWN_MS = 4000;        // the End button and the buttons over the picture stay this long
  const END_ARMED_MS = 400;     // a tap that reveals the End button does not also press it
  const BAR_ROW = 48;           // a bar below the picture this high holds the dock as a row
  const BAR_COLUMN = 72;        // a bar beside it this wide holds the dock as a column
  const BARS_LEFT = 64;         // bars at the sides this wide in all: the picture gives up a row for the dock

  // The standard gamepad mapping's buttons the host reads, as bits.
  const PAD_BUTTONS = [
    [0, 1 << 0],    // A (bottom of the right cluster)
    [1, 1 << 1],    // B (right)
    [8, 1 << 2],    // Back / Select
    [9, 1 << 3],    // Start
    [12, 1 << 4],   // d-pad up
    [13, 1 << 5],   // d-pad down
  ];

  const box = document.getElementById('box');
  const canvas = document.getElementById('screen');
  const fullscreenButton = document.getElementById('fullscreen');
  const dock = document.createElement('div');
  dock.id = 'dock';
  const hints = document.createElement('p');
  hints.id = 'hints';
  hints.setAttribute('aria-live', 'polite');
  const endButton = document.createElement('button');
  endButton.id = 'end';
  endButton.type = 'button';
  endButton.textContent = 'Fin / End';
  endButton.hidden = true;
  dock.append(hints, endButton, fullscreenButton);
  document.body.append(dock);

  let program = null;          // the run's module, while its host takes input
  let phase = 'unknown';
  let running = false;
  let endShownAt = 0;
  let endTimer = null;
  let dockTimer = null;
  let place = 'below';         // where the dock is: 'below', 'beside' or 'over' the picture
  const seen = { coarse: matchMedia('(pointer: coarse)').matches, keyboard: !matchMedia('(pointer: coarse)').matches,
    gamepad: false };
  const inputs = [];           // what reached the host, with the page's clock (window.intro.inputs)

  // `since`: how long ago the event happened (its timeStamp), in ms.
  const clock = () => (window.intro ? window.intro.clock() : performance.now());
  function record(what, since = 0) {
    inputs.push({ what, at: clock() - since });
    if (inputs.length > 200) inputs.shift();
  }

  // --- Where the dock goes: the bar below or beside the picture, or over
  // its corner. The picture is centred, as large as the window allows; but
  // where the bars above and below are each too low for the dock and
  // together high enough, the picture moves to the top edge so that the bar
  // below takes the whole room (a 5:4 screen leaves 32 px above and below);
  // and where only bars at the sides too narrow for the dock are left (a 4:3
  // screen less a browser's toolbar), the picture gives up the height of a
  // row at the bottom for the dock, losing about the width those bars held,
  // rather than hiding the hints.
  function layout() {
    box.dataset.edge = '';
    box.style.width = box.style.height = '';
    const centred = box.getBoundingClientRect();
    const spareY = window.innerHeight - centred.height;
    const spareX = window.innerWidth - centred.width;
    if (spareY / 2 < BAR_ROW && spareY >= BAR_ROW) {
      box.dataset.edge = 'top';
    } else if (spareY < BAR_ROW && spareX / 2 < BAR_COLUMN && spareX >= BARS_LEFT) {
      box.dataset.edge = 'top';
      const height = Math.floor(window.innerHeight - BAR_ROW);
      box.style.height = height + 'px';
      box.style.width = (height * 4) / 3 + 'px';
    }
    const picture = box.dataset.edge === '' ? centred : box.getBoundingClientRect();
    const below = window.innerHeight - picture.bottom;
    const beside = window.innerWidth - picture.right;
    const style = dock.style;
    if (below >= BAR_ROW) {
      place = 'below';
      style.left = '0px';
      style.width = '100%';
      style.top = picture.bottom + 'px';
      style.height = below + 'px';
    } else if (beside >= BAR_COLUMN) {
      place = 'beside';
      style.left = picture.right + 'px';
      style.width = beside + 'px';
      style.top = '0px';
      style.height = '100%';
    } else {
      place = 'over';
      style.left = picture.left + 'px';
      style.width = picture.width + 'px';
      style.top = picture.top + 'px';
      style.height = picture.height + 'px';
    }
    dock.dataset.place = place;
    updateDock();
    updateHints();
  }
  window.addEventListener('resize', layout);
  document.addEventListener('fullscreenchange', layout);
  if (window.visualViewport) window.visualViewport.addEventListener('resize', layout);

  // Over the picture the buttons show only for a while after the viewer does
  // something; in a bar they stay (the End button only in the final scene).
  function updateDock() {
    dock.classList.toggle('resting', place === 'over' && running && dockTimer === null);
  }
  function wakeDock() {
    if (place !== 'over') return;
    clearTimeout(dockTimer);
    dockTimer = setTimeout(() => {
      dockTimer = null;
      updateDock();
    }, SHOWN_MS);
    updateDock();
  }

  // --- The End button: shown for a while on any touch, click or mouse move
  // during the final scene; pressing it is the viewer's Esc.
  function showEnd() {
    if (phase !== 'final' || !running) return;
    if (endButton.hidden) {
      endButton.hidden = false;
      endShownAt = performance.now();
    }
    clearTimeout(endTimer);
    endTimer = setTimeout(hideEnd, SHOWN_MS);
    wakeDock();
  }
  function hideEnd() {
    clearTimeout(endTimer);
    endTimer = null;
    endButton.hidden = true;
  }
  endButton.addEventListener('click', (event) => {
    event.preventDefault();
    if (endButton.hidden || performance.now() - endShownAt < END_ARMED_MS) return;
    if (program !== null) {
      record('end');
      program._WebEndButton();
    }
    endButton.blur();
  });

  // --- The hints: what works on the device in use, in French and English,
  // on one line in a bar below the picture, one language a line beside it.
  // A cut in the title or the first model is still the last key when the
  // second model first reads (hw/viewer_input.h), so it skips both: the
  // models, not one.
  const HINTS = {
    coarse: {
      menu: ['Touchez une langue', 'Tap a language'],
      models: ['Touchez l’image pour passer les modèles', 'Tap the picture to skip the models'],
      final: ['Touchez, puis « Fin »', 'Tap, then “End”'],
    },
    keyboard: {
      menu: ['↑ ↓ puis Entrée, ou un clic sur la langue', '↑ ↓ then Enter, or click a language'],
      models: ['↑ ou un clic passe les modèles', '↑ or a click skips the models'],
      final: ['Échap termine', 'Esc ends'],
    },
    gamepad: {
      menu: ['Manette : ↑ ↓ puis A', 'Gamepad: ↑ ↓ then A'],
      models: ['Manette : ↑ passe les modèles', 'Gamepad: ↑ skips the models'],
      final: ['Manette : B termine', 'Gamepad: B ends'],
    },
  };
  function updateHints() {
    const lines = [];
    if (running && HINTS.coarse[phase] !== undefined) {
      for (const device of ['coarse', 'keyboard', 'gamepad']) {
        if (seen[device]) lines.push(HINTS[device][phase].join(place === 'below' ? ' / ' : '\n'));
      }
    }
    hints.textContent = lines.join('\n');
    hints.hidden = lines.length === 0;
  }

  // --- Touch, pen and mouse on the picture.
  box.addEventListener('pointerdown', (event) => {
    if (event.pointerType === 'mouse' && event.button !== 0) return;
    if (event.pointerType === 'touch' || event.pointerType === 'pen') seen.coarse = true;
    wakeDock();
    if (!running || program === null || event.target !== canvas) return;
    event.preventDefault();
    const r = canvas.getBoundingClientRect();
    record(`pointer ${((event.clientX - r.left) * WIDTH / r.width).toFixed(1)} ${((event.clientY - r.top) * HEIGHT / r.height).toFixed(1)}`,
      Math.max(0, performance.now() - event.timeStamp));
    program._WebPointer(event.clientX, event.clientY, r.left, r.top, r.width, r.height);
    showEnd();
    updateHints();
  });
  box.addEventListener('pointermove', (event) => {
    if (event.pointerType !== 'mouse') return;
    wakeDock();
    showEnd();
  });
  // A long press opens no menu over the picture, and no text is selected.
  box.addEventListener('contextmenu', (event) => {
    if (running) event.preventDefault();
  });
  window.addEventListener('keydown', () => {
    if (!seen.keyboard) {
      seen.keyboard = true;
      updateHints();
    }
  });

  // --- Gamepads: read while the show waits; any number, any time.
  let padButtons = 0, padStick = 0;
  function poll() {
    if (program === null || !navigator.getGamepads) return;
    let buttons = 0, stick = 0, changed = 0;
    for (const pad of navigator.getGamepads()) {
      if (!pad || !pad.connected) continue;
      changed = Math.max(changed, pad.timestamp || 0);
      for (const [index, bit] of PAD_BUTTONS) if (pad.buttons[index] && pad.buttons[index].pressed) buttons |= bit;
      const y = pad.axes.length > 1 ? pad.axes[1] : 0;
      if (Math.abs(y) > Math.abs(stick)) stick = y;
    }
    if (buttons === padButtons && stick === padStick) return;
    padButtons = buttons;
    padStick = stick;
    const since = performance.now() - changed;   // the pads' last change, when they tell it
    record(`gamepad ${buttons} ${stick.toFixed(2)}`, changed > 0 && since < 1000 ? since : 0);
    program._WebGamepad(buttons, stick);
    if (buttons !== 0) showEnd();
  }
  function gamepadsChanged() {
    const any = navigator.getGamepads && [...navigator.getGamepads()].some((pad) => pad && pad.connected);
    seen.gamepad = Boolean(any);
    updateHints();
    poll();
  }
  window.addEventListener('gamepadconnected', gamepadsChanged);
  window.addEventListener('gamepaddisconnected', gamepadsChanged);

  // --- Fullscreen: the whole page, so the dock stays reachable; on a phone
  // it asks for landscape where the browser lets a page do so.
  function fullscreen(on) {
    if (!on) {
      if (document.fullscreenElement) document.exitFullscreen().catch(() => {});
      return;
    }
    const root = document.documentElement;
    if (!root.requestFullscreen) return;
    root.requestFullscreen({ navigationUI: 'hide' }).then(() => {
      if (seen.coarse && screen.orientation && screen.orientation.lock) screen.orientation.lock('landscape').catch(() => {});
    }, () => {});
  }

  // --- The screen kept awake while the show runs: let go at the end, while
  // the tab is hidden (the browser lets go then anyway) and on any failure.
  let wakeLock = null;         // the lock held, or the request on its way, or null
  let wakeState = 'none';      // none, held, released, refused (window.intro.wakeLock())
  function holdAwake() {
    if (!running || document.hidden || wakeLock !== null || !navigator.wakeLock) return;
    const asking = { asking: true };
    wakeLock = asking;
    navigator.wakeLock.request('screen').then((lock) => {
      if (wakeLock !== asking) {   // let go of, or asked again, meanwhile
        lock.release().catch(() => {});
        return;
      }
      wakeLock = lock;
      wakeState = 'held';
      lock.addEventListener('release', () => {
        if (wakeLock === lock) wakeLock = null;
        wakeState = 'released';
      });
    }, () => {
      if (wakeLock === asking) wakeLock = null;
      wakeState = 'refused';
    });
  }
  function letGoAwake() {
    const lock = wakeLock;
    wakeLock = null;
    if (lock !== null && !lock.asking) lock.release().catch(() => {});
    if (wakeState === 'held') wakeState = 'released';
  }
  document.addEventListener('visibilitychange', () => {
    if (document.hidden) letGoAwake();
    else holdAwake();
  });

  layout();
  updateHints();

  return {
    fullscreen,
    inputs,
    wakeLock: () => wakeState,
    place: () => place,
    where: () => phase,
    // What the start overlay asks for, by the device in use.
    startHint: () => (seen.coarse ? 'Touchez pour commencer / Tap to start'
      : 'Cliquez ou appuyez sur une touche / Click or press a key'),
    attach(module) {
      program = module;
      padButtons = 0;
      padStick = 0;
    },
    phase(name) {
      phase = name;
      if (name !== 'final') hideEnd();
      updateHints();
    },
    poll,
    started() {
      running = true;
      phase = 'unknown';
      holdAwake();
      updateHints();
      wakeDock();
    },
    ended() {
      running = false;
      program = null;
      phase = 'unknown';
      hideEnd();
      letGoAwake();
      updateHints();
      updateDock();
    },
  };
})();
