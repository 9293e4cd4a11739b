// Taking a scene home and sharing a flight: a stored (uncompressed) zip of a
// scene folder, and a recorded flight's keys packed into a link's text. The
// page (page.js) uses them; the tests load this file in Node as well.
"use strict";

// ---- Zip -----------------------------------------------------------------------

const crcTable = (() => {
  const table = new Uint32Array(256);
  for (let n = 0; n < 256; ++n) {
    let c = n;
    for (let k = 0; k < 8; ++k) {
      c = c & 1 ? 0xedb88320 ^ (c >>> 1) : c >>> 1;
    }
    table[n] = c >>> 0;
  }
  return table;
})();

// CRC-32 as zip and PNG use it.
function crc32(bytes) {
  let c = 0xffffffff;
  for (let i = 0; i < bytes.length; ++i) {
    c = crcTable[(c ^ bytes[i]) & 0xff] ^ (c >>> 8);
  }
  return (c ^ 0xffffffff) >>> 0;
}

// A zip of the files [{name, bytes}] inside the folder `folder`, stored
// without compression, every entry dated 1980-01-01 00:00 so that the same
// files make the same zip. Names are UTF-8 (flagged so); the files stay far
// below zip's 4 GB limits (a scene is a few hundred kilobytes).
function zipFolder(folder, files) {
  const encoder = new TextEncoder();
  const entries = [{ name: encoder.encode(`${folder}/`), bytes: new Uint8Array(0) },
    ...files.map((file) => ({ name: encoder.encode(`${folder}/${file.name}`), bytes: file.bytes }))];
  const dosDate = (1 << 5) | 1; // 1980-01-01
  const utf8 = 0x800;
  let size = 22;
  for (const entry of entries) {
    size += 30 + 46 + 2 * entry.name.length + entry.bytes.length;
  }
  const out = new Uint8Array(size);
  const view = new DataView(out.buffer);
  let at = 0;
  const u16 = (value) => { view.setUint16(at, value, true); at += 2; };
  const u32 = (value) => { view.setUint32(at, value, true); at += 4; };
  const put = (bytes) => { out.set(bytes, at); at += bytes.length; };
  const offsets = [];
  for (const entry of entries) {
    entry.crc = crc32(entry.bytes);
    offsets.push(at);
    u32(0x04034b50); u16(10); u16(utf8); u16(0); u16(0); u16(dosDate);
    u32(entry.crc); u32(entry.bytes.length); u32(entry.bytes.length);
    u16(entry.name.length); u16(0);
    put(entry.name);
    put(entry.bytes);
  }
  const directory = at;
  entries.forEach((entry, i) => {
    const folderEntry = i === 0;
    u32(0x02014b50); u16(20); u16(10); u16(utf8); u16(0); u16(0); u16(dosDate);
    u32(entry.crc); u32(entry.bytes.length); u32(entry.bytes.length);
    u16(entry.name.length); u16(0); u16(0); u16(0); u16(0);
    u32(folderEntry ? 0x10 : 0); // the folder's MS-DOS attribute
    u32(offsets[i]);
    put(entry.name);
  });
  const directorySize = at - directory;
  u32(0x06054b50); u16(0); u16(0); u16(entries.length); u16(entries.length);
  u32(directorySize); u32(directory); u16(0);
  return out;
}

// ---- A flight in a link ------------------------------------------------------------
//
// The keys' floats are kept as their bits, so that they come back exactly:
// a version byte (1), the spacing and the key count as 32-bit numbers, then
// each of the five values of every key in turn (all x, all y, ...), which
// compresses better than key by key; deflated, then base64url.

const flightVersion = 1;
const keyValues = 5;
const flightMaxKeys = 1 << 20; // far more than four hours of keys
const flightMaxBytes = 9 + flightMaxKeys * keyValues * 4;

async function streamBytes(stream, limit) {
  const reader = stream.getReader();
  const chunks = [];
  let total = 0;
  for (;;) {
    const { done, value } = await reader.read();
    if (done) {
      break;
    }
    total += value.length;
    if (total > limit) {
      await reader.cancel();
      throw new Error("it is too long");
    }
    chunks.push(value);
  }
  const out = new Uint8Array(total);
  let at = 0;
  for (const chunk of chunks) {
    out.set(chunk, at);
    at += chunk.length;
  }
  return out;
}

function toBase64Url(bytes) {
  let text = "";
  for (let i = 0; i < bytes.length; i += 8192) {
    text += String.fromCharCode(...bytes.subarray(i, i + 8192));
  }
  return btoa(text).replace(/\+/g, "-").replace(/\//g, "_").replace(/=+$/, "");
}

function fromBase64Url(text) {
  if (!/^[A-Za-z0-9_-]*$/.test(text) || text.length % 4 === 1) {
    throw new Error("it is not base64url");
  }
  const binary = atob(text.replace(/-/g, "+").replace(/_/g, "/"));
  const bytes = new Uint8Array(binary.length);
  for (let i = 0; i < binary.length; ++i) {
    bytes[i] = binary.charCodeAt(i);
  }
  return bytes;
}

// keys: a Float32Array of count * 5 values (x, y, altitude, heading,
// horizon of each key); the link's text.
async function encodeFlight(spacing, keys) {
  const count = keys.length / keyValues;
  const raw = new Uint8Array(9 + keys.length * 4);
  const view = new DataView(raw.buffer);
  view.setUint8(0, flightVersion);
  view.setUint32(1, spacing, true);
  view.setUint32(5, count, true);
  for (let value = 0; value < keyValues; ++value) {
    for (let key = 0; key < count; ++key) {
      view.setFloat32(9 + (value * count + key) * 4, keys[key * keyValues + value], true);
    }
  }
  const stream = new Blob([raw]).stream().pipeThrough(new CompressionStream("deflate-raw"));
  return toBase64Url(await streamBytes(stream, Infinity));
}

// The link's text back as {spacing, keys}; throws with a few words on what
// is wrong with it.
async function decodeFlight(text) {
  const packed = fromBase64Url(text);
  let raw;
  try {
    const stream = new Blob([packed]).stream().pipeThrough(new DecompressionStream("deflate-raw"));
    raw = await streamBytes(stream, flightMaxBytes);
  } catch (error) {
    throw new Error(error.message === "it is too long" ? error.message : "it is damaged");
  }
  const view = new DataView(raw.buffer);
  if (raw.length < 9 || view.getUint8(0) !== flightVersion) {
    throw new Error("it is damaged or from another version");
  }
  const spacing = view.getUint32(1, true);
  const count = view.getUint32(5, true);
  if (count > flightMaxKeys || raw.length !== 9 + count * keyValues * 4) {
    throw new Error("it is damaged");
  }
  const keys = new Float32Array(count * keyValues);
  for (let value = 0; value < keyValues; ++value) {
    for (let key = 0; key < count; ++key) {
      keys[key * keyValues + value] = view.getFloat32(9 + (value * count + key) * 4, true);
    }
  }
  return { spacing, keys };
}

if (typeof module !== "undefined") {
  module.exports = { crc32, zipFolder, encodeFlight, decodeFlight };
}
