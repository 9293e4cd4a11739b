// What the web tests share: the native tool, frames as bytes, the module,
// scenes on disk and in the module's file system, and a small PNG reader
// for the browser's screenshots.
"use strict";

const assert = require("node:assert/strict");
const childProcess = require("node:child_process");
const fs = require("node:fs");
const path = require("node:path");
const zlib = require("node:zlib");

const frameWidth = 320;
const frameHeight = 240;
const frameBytes = frameWidth * frameHeight * 2;

// korvent-tool with arguments; its standard output, or a thrown error with
// its standard error.
function tool(toolPath, args, allowFailure = false) {
  const result = childProcess.spawnSync(toolPath, args, { encoding: "utf8" });
  if (result.status !== 0 && !allowFailure) {
    throw new Error(`korvent-tool ${args.join(" ")}: exit ${result.status}: ${result.stderr}`);
  }
  return result.stdout;
}

// The native frames of a sequence of times, drawn one after the other into
// one frame buffer, as raw RGB565 buffers.
function nativeFrames(toolPath, sceneDir, times, scratch) {
  const out = fs.mkdtempSync(path.join(scratch, "frames-"));
  tool(toolPath, ["render", "--scene", sceneDir, "--format", "raw", "--out",
    path.join(out, "f-%06d.raw"), ...times.map(String)]);
  const frames = times.map((_, i) => fs.readFileSync(path.join(out, `f-${String(i).padStart(6, "0")}.raw`)));
  fs.rmSync(out, { recursive: true, force: true });
  for (const frame of frames) {
    assert.equal(frame.length, frameBytes);
  }
  return frames;
}

// Native camera values: time -> [xpos, ypos, zpos, drehwinkel, neigung].
function nativeCamera(toolPath, sceneDir, times) {
  const lines = tool(toolPath, ["camera", "--scene", sceneDir, ...times.map(String)]).trim().split("\n");
  assert.equal(lines.length, times.length);
  return lines.map((line) => line.split(" ").slice(1).map(Number));
}

// The demo's verdict on a scene, as korvent-tool check gives it: null when it
// loads, else the reason.
function nativeRefusal(toolPath, sceneDir) {
  const out = tool(toolPath, ["check", "--scene", sceneDir], true);
  const match = /the demo would not load this scene: (.*)$/m.exec(out);
  if (match) {
    return match[1];
  }
  assert.match(out, /the demo would load this scene/);
  return null;
}

// RGB565 frame -> RGBA bytes, each channel widened by repeating its top
// bits (as the tool's PNG frames do), alpha 255.
function rgbaOfFrame(frame) {
  const rgba = Buffer.alloc(frameWidth * frameHeight * 4);
  for (let i = 0; i < frameWidth * frameHeight; ++i) {
    const pixel = frame.readUInt16LE(2 * i);
    const r = pixel >> 11;
    const g = (pixel >> 5) & 0x3f;
    const b = pixel & 0x1f;
    rgba[4 * i] = (r << 3) | (r >> 2);
    rgba[4 * i + 1] = (g << 2) | (g >> 4);
    rgba[4 * i + 2] = (b << 3) | (b >> 2);
    rgba[4 * i + 3] = 255;
  }
  return rgba;
}

// The first pixel where two equal-sized RGBA pictures differ, or null.
function firstDifference(a, b, width) {
  assert.equal(a.length, b.length);
  for (let i = 0; i < a.length; i += 4) {
    if (a[i] !== b[i] || a[i + 1] !== b[i + 1] || a[i + 2] !== b[i + 2] || a[i + 3] !== b[i + 3]) {
      const pixel = i / 4;
      return `pixel (${pixel % width}, ${Math.floor(pixel / width)}): ` +
        `${[...a.subarray(i, i + 4)]} against ${[...b.subarray(i, i + 4)]}`;
    }
  }
  return null;
}

// A PNG of 8-bit RGB or RGBA, not interlaced (what Chromium's screenshots
// are), as {width, height, rgba}.
function readPng(bytes) {
  assert.equal(bytes.subarray(0, 8).toString("hex"), "89504e470d0a1a0a", "not a PNG");
  let offset = 8;
  let width = 0;
  let height = 0;
  let channels = 0;
  const data = [];
  while (offset < bytes.length) {
    const length = bytes.readUInt32BE(offset);
    const type = bytes.toString("latin1", offset + 4, offset + 8);
    const body = bytes.subarray(offset + 8, offset + 8 + length);
    if (type === "IHDR") {
      width = body.readUInt32BE(0);
      height = body.readUInt32BE(4);
      assert.equal(body[8], 8, "PNG depth");
      assert.ok(body[9] === 2 || body[9] === 6, `PNG colour type ${body[9]}`);
      assert.equal(body[12], 0, "interlaced PNG");
      channels = body[9] === 2 ? 3 : 4;
    } else if (type === "IDAT") {
      data.push(body);
    }
    offset += 12 + length;
  }
  const raw = zlib.inflateSync(Buffer.concat(data));
  const stride = width * channels;
  const rows = Buffer.alloc(stride * height);
  for (let y = 0; y < height; ++y) {
    const filter = raw[y * (stride + 1)];
    const line = raw.subarray(y * (stride + 1) + 1, (y + 1) * (stride + 1));
    for (let x = 0; x < stride; ++x) {
      const left = x >= channels ? rows[y * stride + x - channels] : 0;
      const up = y > 0 ? rows[(y - 1) * stride + x] : 0;
      const upLeft = x >= channels && y > 0 ? rows[(y - 1) * stride + x - channels] : 0;
      let predicted = 0;
      if (filter === 1) {
        predicted = left;
      } else if (filter === 2) {
        predicted = up;
      } else if (filter === 3) {
        predicted = (left + up) >> 1;
      } else if (filter === 4) {
        const p = left + up - upLeft;
        const pa = Math.abs(p - left);
        const pb = Math.abs(p - up);
        const pc = Math.abs(p - upLeft);
        predicted = pa <= pb && pa <= pc ? left : pb <= pc ? up : upLeft;
      }
      rows[y * stride + x] = (line[x] + predicted) & 0xff;
    }
  }
  const rgba = Buffer.alloc(width * height * 4);
  for (let i = 0; i < width * height; ++i) {
    rgba[4 * i] = rows[i * channels];
    rgba[4 * i + 1] = rows[i * channels + 1];
    rgba[4 * i + 2] = rows[i * channels + 2];
    rgba[4 * i + 3] = channels === 4 ? rows[i * channels + 3] : 255;
  }
  return { width, height, rgba };
}

// ---- Scenes -------------------------------------------------------------------

function copyScene(from, to) {
  fs.mkdirSync(to, { recursive: true });
  for (const name of fs.readdirSync(from)) {
    fs.copyFileSync(path.join(from, name), path.join(to, name));
  }
}

// A scene's keys2.txt with the first key count, spacing and keys replaced.
function writeKeys(dir, text) {
  fs.writeFileSync(path.join(dir, "keys2.txt"), text);
}

// Bad scenes of our own, each a good scene with one fault, and what makes it
// bad; their reasons come from korvent-tool check, not from here.
const badSceneCases = [
  ["no-scene-file", "keys2.txt", (dir) => fs.rmSync(path.join(dir, "keys2.txt"))],
  ["scene-file-is-a-folder", "keys2.txt", (dir) => {
    fs.rmSync(path.join(dir, "keys2.txt"));
    fs.mkdirSync(path.join(dir, "keys2.txt"));
  }],
  ["empty-scene-file", "keys2.txt", (dir) => writeKeys(dir, "")],
  ["colour-map-missing", "colormap.bmp", (dir) => fs.rmSync(path.join(dir, "colormap.bmp"))],
  ["sky-cut-short", "sky.BMP", (dir) => fs.truncateSync(path.join(dir, "sky.BMP"), 30)],
  ["height-map-not-a-bmp", "heightmap.bmp", (dir) => patch(dir, "heightmap.bmp", 0, [0x58, 0x58])],
  ["height-map-4-bit", "heightmap.bmp", (dir) => patch(dir, "heightmap.bmp", 28, [4, 0])],
  ["colour-map-128-wide", "colormap.bmp", (dir) => patch(dir, "colormap.bmp", 18, [128, 0, 0, 0])],
  ["sky-compressed", "sky.BMP", (dir) => patch(dir, "sky.BMP", 30, [1, 0, 0, 0])],
  // Sizes that overflow 32-bit arithmetic, as the wasm module's is.
  ["sky-absurd-height", "sky.BMP", (dir) => patch(dir, "sky.BMP", 22, [0xff, 0xff, 0xff, 0x7f])],
  ["height-map-absurd-negative-height", "heightmap.bmp",
    (dir) => patch(dir, "heightmap.bmp", 22, [0, 0, 0, 0x80])],
  ["colour-map-width-minus-256", "colormap.bmp",
    (dir) => patch(dir, "colormap.bmp", 18, [0x00, 0xff, 0xff, 0xff])],
  ["sky-palette-beyond-the-file", "sky.BMP", (dir) => patch(dir, "sky.BMP", 46, [0xff, 0xff, 0xff, 0xff])],
  ["key-count-zero", "keys2.txt", (dir) => writeKeys(dir, "colormap.bmp heightmap.bmp 0 1000\n1 2 3 4 5\n")],
  ["key-count-beyond-32-bits", "keys2.txt",
    (dir) => writeKeys(dir, "colormap.bmp heightmap.bmp 0x100000001 1000\n")],
  ["spacing-beyond-32-bits", "keys2.txt",
    (dir) => writeKeys(dir, "colormap.bmp heightmap.bmp 2 4294967296\n")],
  ["name-of-80", "keys2.txt",
    (dir) => writeKeys(dir, `${"n".repeat(80)} heightmap.bmp 1 1000\n1 2 3 4 5\n`)],
  ["first-key-short", "keys2.txt", (dir) => writeKeys(dir, "colormap.bmp heightmap.bmp 2 1000\n1 2 3\n")],
  ["nan-altitude", "keys2.txt", (dir) => writeKeys(dir, "colormap.bmp heightmap.bmp 1 1000\n1 2 nan 4 5\n")],
  ["heading-beyond-float", "keys2.txt", (dir) => writeKeys(dir,
    "colormap.bmp heightmap.bmp 2 1000\n1 2 3 4 5\n1 2 3 1e39 5\n")],
];

function patch(dir, name, offset, bytes) {
  const file = path.join(dir, name);
  const data = fs.readFileSync(file);
  Buffer.from(bytes).copy(data, offset);
  fs.writeFileSync(file, data);
}

// Makes every bad scene under root from the good scene at good; returns
// [{name, dir, faulty}], faulty the file the scene is refused for.
function makeBadScenes(good, root) {
  return badSceneCases.map(([name, faulty, spoil]) => {
    const dir = path.join(root, name);
    copyScene(good, dir);
    spoil(dir);
    return { name, dir, faulty };
  });
}

// ---- The module -----------------------------------------------------------------

async function loadModule(site) {
  const createKorvent = require(path.join(site, "korvent.js"));
  // The module is given its wasm; Node's fetch takes no file names.
  const module = await createKorvent({ wasmBinary: fs.readFileSync(path.join(site, "korvent.wasm")) });
  module._korvent_start();
  return module;
}

// Copies a scene folder from disk (files and folders) into the module's file
// system at target.
function putScene(module, from, target) {
  module.FS.mkdir(target);
  for (const entry of fs.readdirSync(from, { withFileTypes: true })) {
    const source = path.join(from, entry.name);
    if (entry.isDirectory()) {
      putScene(module, source, `${target}/${entry.name}`);
    } else {
      module.FS.writeFile(`${target}/${entry.name}`, fs.readFileSync(source));
    }
  }
}

// ---- The served site and the browser -----------------------------------------------

// python3 -m http.server serving dir on a port of its choosing, which it
// prints: the server's process, and a promise of its origin.
function serveFolder(dir) {
  const server = childProcess.spawn("python3", ["-u", "-m", "http.server", "--bind", "127.0.0.1", "0"],
    { cwd: dir, stdio: ["ignore", "pipe", "ignore"] });
  const origin = new Promise((resolve, reject) => {
    let output = "";
    server.stdout.on("data", (chunk) => {
      output += chunk;
      const match = /port (\d+)/.exec(output);
      if (match) {
        resolve(`http://127.0.0.1:${match[1]}`);
      }
    });
    server.on("exit", (code) => reject(new Error(`http.server ended with ${code}`)));
  });
  return { server, origin };
}

// Headless Chromium (KORVENT_CHROMIUM, default /usr/bin/chromium) through
// puppeteer, with extra launch options.
function launchChromium(puppeteer, options = {}) {
  const args = ["--headless=new", "--disable-gpu"];
  if (process.getuid && process.getuid() === 0) {
    args.push("--no-sandbox"); // Chromium's sandbox refuses to run as root
  }
  return puppeteer.launch({ executablePath: process.env.KORVENT_CHROMIUM || "/usr/bin/chromium",
    headless: true, args, ...options });
}

// ---- Pictures to import ------------------------------------------------------------

const share = require(path.join(__dirname, "..", "..", "web", "share.js"));

function pngChunk(type, body) {
  const head = Buffer.alloc(8);
  head.writeUInt32BE(body.length, 0);
  head.write(type, 4, "latin1");
  const crc = Buffer.alloc(4);
  crc.writeUInt32BE(share.crc32(Buffer.concat([head.subarray(4), body])), 0);
  return Buffer.concat([head, body, crc]);
}

// A PNG of samples(x, y) -> [sample per channel] (0 .. 2^bits - 1):
// colourType 0 grey, 2 RGB, 3 palette (one sample: the index, palette
// [[r, g, b]]), 4 grey + alpha, 6 RGBA; extra chunks [[type, body]] go before
// the picture data.
function pngBytes({ width, height, colourType, bits, samples, palette = null, extra = [] }) {
  const channels = { 0: 1, 2: 3, 3: 1, 4: 2, 6: 4 }[colourType];
  const bytesPerSample = bits / 8;
  const stride = width * channels * bytesPerSample;
  const raw = Buffer.alloc((stride + 1) * height);
  for (let y = 0; y < height; ++y) {
    for (let x = 0; x < width; ++x) {
      samples(x, y).forEach((value, c) => {
        const at = y * (stride + 1) + 1 + (x * channels + c) * bytesPerSample;
        if (bits === 16) {
          raw.writeUInt16BE(value, at);
        } else {
          raw[at] = value;
        }
      });
    }
  }
  const header = Buffer.alloc(13);
  header.writeUInt32BE(width, 0);
  header.writeUInt32BE(height, 4);
  header[8] = bits;
  header[9] = colourType;
  const chunks = [pngChunk("IHDR", header)];
  if (palette !== null) {
    chunks.push(pngChunk("PLTE", Buffer.from(palette.flat())));
  }
  for (const [type, body] of extra) {
    chunks.push(pngChunk(type, body));
  }
  chunks.push(pngChunk("IDAT", zlib.deflateSync(raw)), pngChunk("IEND", Buffer.alloc(0)));
  return Buffer.concat([Buffer.from("89504e470d0a1a0a", "hex"), ...chunks]);
}

// A 24-bit BMP, bottom-up, of rgb(x, y) -> [r, g, b].
function bmpBytes(width, height, rgb) {
  const stride = Math.ceil((width * 3) / 4) * 4;
  const out = Buffer.alloc(54 + stride * height);
  out.write("BM", 0, "latin1");
  out.writeUInt32LE(out.length, 2);
  out.writeUInt32LE(54, 10);
  out.writeUInt32LE(40, 14);
  out.writeInt32LE(width, 18);
  out.writeInt32LE(height, 22);
  out.writeUInt16LE(1, 26);
  out.writeUInt16LE(24, 28);
  out.writeUInt32LE(stride * height, 34);
  for (let y = 0; y < height; ++y) {
    for (let x = 0; x < width; ++x) {
      const [r, g, b] = rgb(x, height - 1 - y);
      const at = 54 + y * stride + x * 3;
      out[at] = b;
      out[at + 1] = g;
      out[at + 2] = r;
    }
  }
  return out;
}

// Rolling hills between 0 and 1, not repeating at the picture's edges.
function hills(x, y) {
  return 0.5 + 0.3 * Math.sin(x / 17 + 0.5) * Math.cos(y / 23) + 0.2 * Math.sin((x + 2 * y) / 41);
}

// Extracts a zip with Python's zipfile (which checks every entry's CRC) into
// dir; the names it holds.
function extractZip(zipPath, dir) {
  const script = "import sys, zipfile\n" +
    "z = zipfile.ZipFile(sys.argv[1])\n" +
    "bad = z.testzip()\n" +
    "assert bad is None, bad\n" +
    "z.extractall(sys.argv[2])\n" +
    "print('\\n'.join(z.namelist()))\n";
  const result = childProcess.spawnSync("python3", ["-c", script, zipPath, dir], { encoding: "utf8" });
  if (result.status !== 0) {
    throw new Error(`${zipPath} is no good zip: ${result.stderr}`);
  }
  return result.stdout.trim().split("\n");
}

// The files of two folders are the same, byte for byte.
function assertSameFolder(actual, expected, what) {
  assert.deepEqual(fs.readdirSync(actual).sort(), fs.readdirSync(expected).sort(), `${what}: files`);
  for (const name of fs.readdirSync(expected)) {
    assert.ok(fs.readFileSync(path.join(actual, name)).equals(fs.readFileSync(path.join(expected, name))),
      `${what}: ${name} differs`);
  }
}

module.exports = {
  frameWidth, frameHeight, frameBytes, tool, nativeFrames, nativeCamera, nativeRefusal,
  rgbaOfFrame, firstDifference, readPng, copyScene, writeKeys, makeBadScenes, loadModule, putScene,
  serveFolder, launchChromium, pngBytes, bmpBytes, hills, extractZip, assertSameFolder, share,
};
