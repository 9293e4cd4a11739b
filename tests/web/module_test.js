// The page's wasm module against the native program: the same frames, bit
// for bit, for the same sequence of times drawn into one frame buffer; the
// same camera values from scene files whose numbers only a correctly
// rounding scanner reads right; the same refusals of bad scenes, with the
// scene shown before kept exactly; the landscapes it makes, gen's files
// byte for byte; the page's zips and links.
//
//   node module_test.js   with KORVENT_SITE (build/web), KORVENT_TOOL
//                         (korvent-tool) and KORVENT_SCRATCH (a folder to write in)
"use strict";

const assert = require("node:assert/strict");
const fs = require("node:fs");
const path = require("node:path");
const { test } = require("node:test");
const support = require("./support.js");

const site = process.env.KORVENT_SITE;
const toolPath = process.env.KORVENT_TOOL;
const scratch = fs.mkdtempSync(path.join(process.env.KORVENT_SCRATCH, "module-"));
const defaultScene = path.join(site, "scenes", "default");

let sceneCount = 0;
function loadInto(module, sceneDir, label = "") {
  sceneCount += 1;
  const target = `/scenes-${sceneCount}`;
  support.putScene(module, sceneDir, target);
  return module.ccall("korvent_load_scene", "number", ["string", "string"], [target, label]);
}

function moduleFrame(module) {
  const pointer = module._korvent_frame();
  return Buffer.from(module.HEAPU8.buffer, pointer, support.frameBytes);
}

function sameFrames(module, sceneDir, times) {
  const expected = support.nativeFrames(toolPath, sceneDir, times, scratch);
  times.forEach((t, i) => {
    module._korvent_draw(t);
    const frame = moduleFrame(module);
    if (!frame.equals(expected[i])) {
      const where = support.firstDifference(support.rgbaOfFrame(frame),
        support.rgbaOfFrame(expected[i]), support.frameWidth);
      assert.fail(`frame ${i} at ${t} ms differs from the native one at ${where}`);
    }
  });
}

function range(start, end, step) {
  const times = [];
  for (let t = start; t <= end; t += step) {
    times.push(t);
  }
  return times;
}

test("the default flight's frames are the native ones, one after the other in one buffer", async () => {
  const module = await support.loadModule(site);
  assert.equal(loadInto(module, defaultScene), 1);
  // Whole milliseconds as the page draws them, fractions and negative times
  // as the tool takes them, the end of the path and beyond, out of order.
  const times = [0, 1, 2, 16, 17, 33, 500, 1000.5, 1999.75, 12000, 34000, 34016, 70000, 84000,
    89999, 90000, 95000, -20, 4000, 4294967295, ...range(0, 90000, 997)];
  sameFrames(module, defaultScene, times);
});

test("a generated scene's frames are the native ones", async () => {
  const scene = path.join(scratch, "generated");
  support.tool(toolPath, ["gen", "--seed", "7", "--duration", "12", "--out", scene]);
  const module = await support.loadModule(site);
  assert.equal(loadInto(module, scene), 1);
  sameFrames(module, scene, range(0, 12500, 250));
});

// Key values at or above 2^23 are whole numbers as floats, so the camera
// values (the key values truncated) show every bit the scanner read; ties,
// near-ties, long digit strings, hexadecimal floats and saturating values.
const trickyNumbers = [
  "16777217", "16777219", "16777217.0000000000000000000000001", "0x1.000002p+24", "8388608.5",
  "8388609.5", "+12345678.49999999999999999999", "1.2345678e7", "9.999999e8", "2147483520",
  "2147483583.999", "3e9", "-2.5e9", "1e-40", "0x1p30", "1073741825", "1073741888",
  "0X1.FFFFFEP+30", "7e7", "4.294967295e9",
  "16777216.99999999999999999999999999999999999999999999999999999", "-0", ".5e8", "5.e7",
  "00000000000000000000016777217", "1677721.7e1", "-8388608.5", "33554434.0000000001",
  "33554433.9999999999", "268435457", "268435464", "268435472", "-268435480", "0x7fffffc0",
  "0x1.fffffe0000001p+30", "1.00000005960464477539062500000000000001e8", "99999999",
  "100000001", "536870913", "536870928", "1e9", "1.5e9", "2e9", "2.147483648e9",
  "-2147483648", "-1e9", "12582913", "12582914.5", "10000000.25", "14680064.75",
];

const cameraScenes = [
  // [name, key count as written, spacing as written]: octal and hex "%i"
  ["octal-count-hex-spacing", "012", "0x3E8"],
  ["hex-count-octal-spacing", "0XA", "+01750"],
];

for (const [name, count, spacing] of cameraScenes) {
  test(`camera values from ${name} numbers are the native ones`, async () => {
    const scene = path.join(scratch, name);
    support.copyScene(defaultScene, scene);
    const keys = [];
    for (let i = 0; i < trickyNumbers.length; i += 5) {
      keys.push(trickyNumbers.slice(i, i + 5).join(i % 2 === 0 ? " " : "\t"));
    }
    support.writeKeys(scene, `colormap.bmp\r\nheightmap.bmp ${count}\n${spacing}\n${keys.join("\r\n")}\n`);
    const module = await support.loadModule(site);
    assert.equal(loadInto(module, scene), 1, module.ccall("korvent_message", "string", [], []));
    const times = [...range(0, 9000, 37.5), 8999.999, 9000.001, 12345];
    const expected = support.nativeCamera(toolPath, scene, times);
    const out = module._malloc(5 * 4);
    times.forEach((t, i) => {
      module._korvent_camera(t, out);
      const values = [...module.HEAP32.subarray(out >> 2, (out >> 2) + 5)];
      assert.deepEqual(values, expected[i], `camera at ${t} ms`);
    });
    module._free(out);
  });
}

test("bad scenes are refused for the native reason, naming the file, and the shown scene stays", async () => {
  const bad = support.makeBadScenes(defaultScene, path.join(scratch, "bad"));
  const module = await support.loadModule(site);
  assert.equal(loadInto(module, defaultScene), 1);
  // The frames the native flight draws at these times, one after the other:
  // every refusal between two of them must leave no trace.
  const times = [5000, ...bad.map((_, i) => 6000 + 1731 * i)];
  const expected = support.nativeFrames(toolPath, defaultScene, times, scratch);
  module._korvent_draw(times[0]);
  bad.forEach((scene, i) => {
    const reason = support.nativeRefusal(toolPath, scene.dir);
    assert.notEqual(reason, null, `${scene.name} loads natively`);
    assert.equal(loadInto(module, scene.dir, scene.name), 0, scene.name);
    assert.equal(module.ccall("korvent_message", "string", [], []),
      `Refused "${scene.name}/${scene.faulty}": ${reason}`);
    module._korvent_draw(times[i + 1]);
    assert.ok(moduleFrame(module).equals(expected[i + 1]), `the frame after refusing ${scene.name}`);
  });
  // Dropped as loose files, the scene has no folder name.
  assert.equal(loadInto(module, bad[3].dir), 0);
  assert.match(module.ccall("korvent_message", "string", [], []), /^Refused "colormap\.bmp": /);
});

// ---- Scenes the page makes ------------------------------------------------------------

function folderOfModule(module, folder) {
  const files = {};
  for (const name of module.FS.readdir(folder).filter((n) => n !== "." && n !== "..")) {
    files[name] = Buffer.from(module.FS.readFile(`${folder}/${name}`));
  }
  return files;
}

test("the module's landscapes are gen --seed N's files, byte for byte, from the first seed to the last", async () => {
  const module = await support.loadModule(site);
  const gen = module.cwrap("korvent_gen", "number", ["string", "string"]);
  for (const [i, seed] of ["0", "1", "99", "0123456789", "18446744073709551615"].entries()) {
    const native = path.join(scratch, `gen-${i}`);
    support.tool(toolPath, ["gen", "--seed", seed, "--out", native]);
    assert.equal(gen(seed, `/gen-${i}`), 1, module.ccall("korvent_made_text", "string", [], []));
    const made = folderOfModule(module, `/gen-${i}`);
    assert.deepEqual(Object.keys(made).sort(), fs.readdirSync(native).sort());
    for (const name of fs.readdirSync(native)) {
      assert.ok(made[name].equals(fs.readFileSync(path.join(native, name))), `seed ${seed}: ${name}`);
    }
  }
  for (const seed of ["", "-1", "1.5", " 7", "18446744073709551616", "0x10"]) {
    assert.equal(gen(seed, "/gen-bad"), 0, `seed "${seed}"`);
    assert.equal(module.ccall("korvent_made_text", "string", [], []), `Refused the seed "${seed}": ` +
      "a seed is a whole number from 0 to 18446744073709551615");
    assert.equal(module.FS.analyzePath("/gen-bad").exists, false, "nothing is written");
  }
});

test("the page's zip holds the folder's files as they are, with their CRC-32s", () => {
  assert.equal(support.share.crc32(Buffer.from("123456789")), 0xcbf43926); // the check value
  assert.equal(support.share.crc32(Buffer.alloc(0)), 0);
  const files = [{ name: "keys2.txt", bytes: Buffer.from("colormap.bmp\n") },
    { name: "empty", bytes: new Uint8Array(0) },
    { name: "sky.BMP", bytes: Buffer.from(Array.from({ length: 70000 }, (_, i) => (i * 31) & 255)) },
    { name: "höhe.bmp", bytes: Buffer.from([0, 255, 1]) }];
  const zipPath = path.join(scratch, "scene.zip");
  const zip = support.share.zipFolder("a-scene", files);
  fs.writeFileSync(zipPath, zip);
  assert.ok(Buffer.from(support.share.zipFolder("a-scene", files)).equals(Buffer.from(zip)),
    "the same files make the same zip");
  const out = path.join(scratch, "unzipped-scene");
  assert.deepEqual(support.extractZip(zipPath, out),
    ["a-scene/", ...files.map((file) => `a-scene/${file.name}`)]);
  for (const file of files) {
    assert.ok(fs.readFileSync(path.join(out, "a-scene", file.name)).equals(Buffer.from(file.bytes)),
      file.name);
  }
});

test("a flight packed into a link comes back bit for bit", async () => {
  const bits = new Uint32Array([0x00000000, 0x80000000, 0x00000001, 0x007fffff, 0x7f7fffff,
    0xff7fffff, 0x4b800001, 0x4e800000, 0xceffffff, 0x3f800000, 0x3eaaaaab, 0x42c80000,
    0x4a742400, 0xc1200000, 0x00800000]);
  const keys = new Float32Array(bits.buffer);
  for (const spacing of [1, 500, 60000]) {
    const text = await support.share.encodeFlight(spacing, keys);
    assert.match(text, /^[A-Za-z0-9_-]+$/, "the text needs no escaping in a URL");
    const back = await support.share.decodeFlight(text);
    assert.equal(back.spacing, spacing);
    assert.deepEqual([...new Uint32Array(back.keys.buffer)], [...bits]);
  }
});

test.after(() => fs.rmSync(scratch, { recursive: true, force: true }));
