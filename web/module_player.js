// One module playing in libopenmpt compiled to WebAssembly (our own build,
// libopenmpt.js and libopenmpt.wasm), with the render settings the show's host
// hands over (those of the desktop player).
//
// Not a module of its own: the build joins libopenmpt.js, this file and
// player.js into the page's one AudioWorklet script, so the worklet costs
// one fetch.
//
//   const tune = openModule(lib, bytes)   null if libopenmpt cannot read the bytes
//   playModule(lib, tune, separation, interpolation)   looping, with these settings
//   renderModule(lib, tune, rate, left, right)   fills two Float32Arrays, returns the frames
//   closeModule(lib, tune)
const BLOCK_FRAMES = 128;   // an AudioWorklet's render quantum

const RENDER_STEREOSEPARATION_PERCENT = 2;
const RENDER_INTERPOLATIONFILTER_LENGTH = 3;

function openModule(lib, bytes) {
  const file = lib._malloc(bytes.length);
  lib.HEAPU8.set(bytes, file);
  // No log or error callbacks: a module that cannot be read gives 0.
  const module = lib._openmpt_module_create_from_memory2(file, bytes.length, 0, 0, 0, 0, 0, 0, 0);
  lib._free(file);   // the module keeps its own copy
  if (module === 0) return null;
  const left = lib._malloc(4 * BLOCK_FRAMES);
  const right = lib._malloc(4 * BLOCK_FRAMES);
  return { module, left, right, views: null };
}

function playModule(lib, tune, separation, interpolation) {
  lib._openmpt_module_set_repeat_count(tune.module, -1);   // loops for ever
  lib._openmpt_module_set_render_param(tune.module, RENDER_STEREOSEPARATION_PERCENT, separation);
  lib._openmpt_module_set_render_param(tune.module, RENDER_INTERPOLATIONFILTER_LENGTH, interpolation);
}

// At most BLOCK_FRAMES frames; what the module does not fill stays silent.
function renderModule(lib, tune, rate, left, right) {
  const frames = Math.min(left.length, BLOCK_FRAMES);
  const got = lib._openmpt_module_read_float_stereo(tune.module, rate, frames, tune.left, tune.right);
  if (tune.views === null || tune.views[0].buffer !== lib.HEAPF32.buffer)   // memory grown: new views
    tune.views = [new Float32Array(lib.HEAPF32.buffer, tune.left, BLOCK_FRAMES),
      new Float32Array(lib.HEAPF32.buffer, tune.right, BLOCK_FRAMES)];
  if (got === BLOCK_FRAMES && frames === BLOCK_FRAMES) {
    left.set(tune.views[0]);
    right.set(tune.views[1]);
  } else {
    left.set(tune.views[0].subarray(0, got));
    right.set(tune.views[1].subarray(0, got));
    left.fill(0, got, frames);
    right.fill(0, got, frames);
  }
  return got;
}

function closeModule(lib, tune) {
  lib._openmpt_module_destroy(tune.module);
  lib._free(tune.left);
  lib._free(tune.right);
}
