// The page's data bundle: the show's data files in one gzip stream, so that
// they cost one fetch and travel compressed whatever the server does. For
// each file: its name's length (one byte), the name, its form (one byte), its
// size (four bytes, little-endian) and its bytes; the page unpacks it into the
// show's files, byte for byte. Form 0: the bytes as they are; form 1: each
// byte XORed with the same byte of the file before it, which has the same
// size. The ten steps of the title animation differ in few bytes, and deflate
// cannot see from one 64 kB picture to the next: as differences they pack to
// well under half.
//
//   node pack_data.mjs OUT DIR NAME...    OUT: the bundle of DIR/NAME...
// As a module: pack(dir, names) gives the bundle's bytes.
import fs from 'node:fs';
import path from 'node:path';
import zlib from 'node:zlib';
import { fileURLToPath } from 'node:url';

export function pack(dir, names) {
  const parts = [];
  let previous = null;
  for (const name of names) {
    const file = fs.readFileSync(path.join(dir, name));
    let bytes = file, form = 0;
    if (previous !== null && previous.length === file.length) {
      const difference = Buffer.alloc(file.length);
      for (let k = 0; k < file.length; ++k) difference[k] = file[k] ^ previous[k];
      const deflated = (b) => zlib.deflateRawSync(b, { level: 9 }).length;
      if (deflated(difference) < deflated(file)) {
        bytes = difference;
        form = 1;
      }
    }
    previous = file;
    const label = Buffer.from(name, 'utf8');
    if (label.length > 255) throw new Error(`${name}: the name is too long for the bundle`);
    const size = Buffer.alloc(4);
    size.writeUInt32LE(bytes.length);
    parts.push(Buffer.from([label.length]), label, Buffer.from([form]), size, bytes);
  }
  return zlib.gzipSync(Buffer.concat(parts), { level: 9, memLevel: 9 });
}

if (process.argv[1] === fileURLToPath(import.meta.url)) {
  const [out, dir, ...names] = process.argv.slice(2);
  if (out === undefined || dir === undefined || names.length === 0) {
    console.error('usage: node pack_data.mjs OUT DIR NAME...');
    process.exit(2);
  }
  fs.writeFileSync(out, pack(dir, names));
}
