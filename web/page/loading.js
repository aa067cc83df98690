// What the program and its data need before the gesture, with the bytes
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
