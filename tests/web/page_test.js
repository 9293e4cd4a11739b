// The page in real headless Chromium, served as plain static files: it loads
// without a failed request or a console error, flies a moving, opaque
// picture fitted to the window at a whole scale, shows the frame rate, goes
// full screen, ends on a key, shows the native frame at ?t=MS in the canvas
// and on screen, and flies dropped scenes (real files, trusted drops through
// the DevTools protocol) or refuses them by name, keeping the scene shown.
// Free flight: steered by keys, a drag, the wheel, fingers and a gamepad as
// sent, left with Escape; and a phone-sized screen with nothing cut off. Landscapes from
// seeds and scenes from dropped pictures as korvent-tool makes them; recorded
// flights downloaded as zips and shared as links that fly them again.
// ?detail=1 and the Sharp button: the tool's detail frame at the canvas's
// size in device pixels, and the native frame again.
//
//   node page_test.js   with KORVENT_SITE, KORVENT_TOOL, KORVENT_SCRATCH as for
//                       module_test.js, KORVENT_CHROMIUM (default /usr/bin/chromium)
//                       and, optionally, KORVENT_SCREENSHOT: where to save a
//                       screenshot of the page at 34 s
"use strict";

const assert = require("node:assert/strict");
const childProcess = require("node:child_process");
const fs = require("node:fs");
const path = require("node:path");
const zlib = require("node:zlib");
const { test, before, after } = require("node:test");
const puppeteer = require("puppeteer-core");
const support = require("./support.js");

const site = process.env.KORVENT_SITE;
const toolPath = process.env.KORVENT_TOOL;
const scratch = fs.mkdtempSync(path.join(process.env.KORVENT_SCRATCH, "page-"));
const defaultScene = path.join(site, "scenes", "default");
const viewport = { width: 1280, height: 800, deviceScaleFactor: 1 };

let server;
let origin;
let browser;

before(async () => {
  const served = support.serveFolder(site);
  server = served.server;
  origin = await served.origin;
  browser = await support.launchChromium(puppeteer, { defaultViewport: viewport });
});

after(async () => {
  if (browser) {
    await browser.close();
  }
  if (server) {
    server.kill();
  }
  fs.rmSync(scratch, { recursive: true, force: true });
});

// Opens the page with a query, recording every failed request, console error
// and uncaught exception in problems; resolves once it flies.
async function openPage(query = "", options = {}) {
  const page = await browser.newPage();
  if (options.viewport) {
    await page.setViewport(options.viewport);
  }
  if (options.beforeLoad) {
    await page.evaluateOnNewDocument(options.beforeLoad);
  }
  const problems = [];
  page.on("requestfailed", (request) => problems.push(`failed request ${request.url()}`));
  page.on("response", (response) => {
    if (response.status() >= 400) {
      problems.push(`${response.status()} for ${response.url()}`);
    }
  });
  page.on("console", (message) => {
    if (message.type() === "error") {
      problems.push(`console error: ${message.text()}`);
    }
  });
  page.on("pageerror", (error) => problems.push(`page error: ${error.message}`));
  await page.goto(`${origin}/${query}`, { waitUntil: "load" });
  await waitForFrames(page, 2);
  return { page, problems };
}

function framesShown(page) {
  return page.evaluate(() => (window.korvent ? window.korvent.korventFramesShown || 0 : 0));
}

async function waitForFrames(page, more) {
  const start = await framesShown(page);
  await page.waitForFunction((least) => window.korvent && window.korvent.korventFramesShown >= least,
    { timeout: 10000 }, start + more);
}

function messageText(page) {
  return page.$eval("#message", (element) => element.textContent);
}

async function waitForMessage(page, pattern) {
  await page.waitForFunction((source) => new RegExp(source).test(
    document.getElementById("message").textContent), { timeout: 10000 }, pattern.source);
  return messageText(page);
}

// The canvas's own pixels, RGBA.
async function canvasPixels(page) {
  const base64 = await page.evaluate(() => {
    const canvas = document.getElementById("screen");
    const data = canvas.getContext("2d").getImageData(0, 0, canvas.width, canvas.height).data;
    let text = "";
    for (let i = 0; i < data.length; i += 8192) {
      text += String.fromCharCode(...data.subarray(i, i + 8192));
    }
    return btoa(text);
  });
  return Buffer.from(base64, "base64");
}

// The canvas as shown: a screenshot of its box on the page.
async function shownPixels(page) {
  const box = await page.$eval("#screen", (canvas) => {
    const r = canvas.getBoundingClientRect();
    return { x: r.x, y: r.y, width: r.width, height: r.height };
  });
  const png = support.readPng(await page.screenshot({ clip: box, type: "png" }));
  return { box, png };
}

// The layout the page must have: the largest whole scale at which the
// picture fits the stage, on whole pixels, no scrolling.
async function checkFit(page) {
  const layout = await page.evaluate(() => {
    const canvas = document.getElementById("screen");
    const stage = document.getElementById("stage");
    const r = canvas.getBoundingClientRect();
    return { x: r.x, y: r.y, width: r.width, height: r.height, stageWidth: stage.clientWidth,
      stageHeight: stage.clientHeight, innerWidth, innerHeight,
      scrollWidth: document.documentElement.scrollWidth,
      scrollHeight: document.documentElement.scrollHeight,
      rendering: getComputedStyle(canvas).imageRendering, canvasWidth: canvas.width,
      canvasHeight: canvas.height };
  });
  assert.equal(layout.canvasWidth, support.frameWidth);
  assert.equal(layout.canvasHeight, support.frameHeight);
  const scale = layout.width / support.frameWidth;
  assert.ok(Number.isInteger(scale) && scale >= 1, `scale ${scale}`);
  assert.equal(layout.height, support.frameHeight * scale);
  assert.ok(Number.isInteger(layout.x) && Number.isInteger(layout.y), "placed on whole pixels");
  assert.ok(layout.width <= layout.stageWidth && layout.height <= layout.stageHeight, "fits");
  assert.ok((scale + 1) * support.frameWidth > layout.stageWidth ||
    (scale + 1) * support.frameHeight > layout.stageHeight, `scale ${scale + 1} would fit too`);
  assert.ok(layout.scrollWidth <= layout.innerWidth && layout.scrollHeight <= layout.innerHeight,
    "no scrolling");
  assert.equal(layout.rendering, "pixelated");
  return scale;
}

function nativeFrameAt(sceneDir, ms) {
  return support.rgbaOfFrame(support.nativeFrames(toolPath, sceneDir, [ms], scratch)[0]);
}

function assertSamePicture(actual, expected, what) {
  const difference = support.firstDifference(actual, expected, support.frameWidth);
  assert.equal(difference, null, `${what}: ${difference}`);
}

// Every screen pixel of the shown canvas is its frame pixel, scale x scale.
function assertShownAs(shown, expected, scale, what) {
  assert.equal(shown.png.width, support.frameWidth * scale);
  assert.equal(shown.png.height, support.frameHeight * scale);
  const { rgba, width } = shown.png;
  for (let y = 0; y < shown.png.height; ++y) {
    for (let x = 0; x < width; ++x) {
      const s = 4 * (y * width + x);
      const f = 4 * (Math.floor(y / scale) * support.frameWidth + Math.floor(x / scale));
      if (rgba[s] !== expected[f] || rgba[s + 1] !== expected[f + 1] || rgba[s + 2] !== expected[f + 2]) {
        assert.fail(`${what}: screen pixel (${x}, ${y}) is ${[...rgba.subarray(s, s + 3)]}, ` +
          `the frame's ${[...expected.subarray(f, f + 3)]}`);
      }
    }
  }
}

test("the page loads cleanly and flies a moving, opaque picture fitted at a whole scale", async () => {
  const { page, problems } = await openPage();
  assert.equal(await page.title(), "Korvent Demo");
  assert.ok(await checkFit(page) >= 2, "at 1280 x 800 the scale is at least 2");
  const first = await canvasPixels(page);
  await new Promise((resolve) => setTimeout(resolve, 1300));
  const second = await canvasPixels(page);
  assert.ok(!first.equals(second), "the picture moves");
  for (const pixels of [first, second]) {
    for (let i = 3; i < pixels.length; i += 4) {
      assert.equal(pixels[i], 255, "every pixel opaque");
    }
  }
  const fps = await page.$eval("#fps", (element) => element.textContent);
  assert.match(fps, /^[1-9][0-9]* fps$/);
  for (const size of [{ width: 700, height: 560 }, { width: 2000, height: 1100 }, viewport]) {
    await page.setViewport({ ...size, deviceScaleFactor: 1 });
    await waitForFrames(page, 2);
    await checkFit(page);
  }
  assert.deepEqual(problems, []);
  await page.close();
});

test("?t=MS holds the native frame of that moment, in the canvas and as shown", async () => {
  for (const [query, ms, scale] of [["?t=34000", 34000, null], ["?t=0", 0, null],
    ["?t=84000&scale=1", 84000, 1], ["?t=12345&scale=2", 12345, 2]]) {
    const { page, problems } = await openPage(query);
    const expected = nativeFrameAt(defaultScene, ms);
    assertSamePicture(await canvasPixels(page), expected, `the canvas at ${query}`);
    await waitForFrames(page, 3);
    assertSamePicture(await canvasPixels(page), expected, `the canvas at ${query}, held`);
    const shown = await shownPixels(page);
    const shownScale = shown.box.width / support.frameWidth;
    if (scale !== null) {
      assert.equal(shownScale, scale);
    }
    assertShownAs(shown, expected, shownScale, `the screen at ${query}`);
    if (ms === 34000 && process.env.KORVENT_SCREENSHOT) {
      await page.waitForFunction(() => document.getElementById("fps").textContent !== "0 fps");
      await page.screenshot({ path: process.env.KORVENT_SCREENSHOT });
    }
    assert.deepEqual(problems, []);
    await page.close();
  }
});

// The tool's detail frame of a moment, width x height, as RGBA bytes.
function detailFrameAt(sceneDir, ms, width, height) {
  const raw = path.join(scratch, `detail-${width}x${height}-${ms}.raw`);
  const result = childProcess.spawnSync(toolPath, ["render", "--scene", sceneDir, "--size",
    `${width}x${height}`, "--format", "raw", "--out", raw, String(ms)], { encoding: "utf8" });
  assert.equal(result.status, 0, result.stderr);
  const rgb = fs.readFileSync(raw);
  assert.equal(rgb.length, width * height * 3);
  const rgba = Buffer.alloc(width * height * 4, 255);
  for (let i = 0; i < width * height; ++i) {
    rgb.copy(rgba, 4 * i, 3 * i, 3 * i + 3);
  }
  return rgba;
}

test("?detail=1 draws the detail frame at the canvas's size in device pixels; Sharp switches back and forth", async () => {
  for (const [scale, ratio] of [[1, 2], [2, 1.5]]) {
    const { page, problems } = await openPage(`?detail=1&t=34000&scale=${scale}`,
      { viewport: { width: 1280, height: 800, deviceScaleFactor: ratio } });
    const what = `at scale ${scale} and ${ratio} device pixels a pixel`;
    const width = support.frameWidth * scale * ratio;
    const height = support.frameHeight * scale * ratio;
    const detail = detailFrameAt(defaultScene, 34000, width, height);
    const native = nativeFrameAt(defaultScene, 34000);
    for (const [pressed, size, expected] of [["true", [width, height], detail],
      ["false", [support.frameWidth, support.frameHeight], native],
      ["true", [width, height], detail]]) {
      const shown = await page.evaluate(() => {
        const canvas = document.getElementById("screen");
        return { width: canvas.width, height: canvas.height,
          cssWidth: canvas.getBoundingClientRect().width,
          pressed: document.getElementById("detail").getAttribute("aria-pressed") };
      });
      assert.equal(shown.pressed, pressed, what);
      assert.deepEqual([shown.width, shown.height], size, `the canvas ${what}`);
      assert.equal(shown.cssWidth, support.frameWidth * scale, `the canvas's box ${what}`);
      const difference = support.firstDifference(await canvasPixels(page), expected, size[0]);
      assert.equal(difference, null, `the canvas ${what}, Sharp ${pressed}: ${difference}`);
      await page.click("#detail");
      await waitForFrames(page, 2);
    }
    assert.deepEqual(problems, []);
    await page.close();
  }
});

test("the Full screen button fills the screen with the picture at a whole scale and gives the window back", async () => {
  const { page, problems } = await openPage();
  const windowScale = await checkFit(page);
  await page.click("#fullscreen");
  await page.waitForFunction(() => document.fullscreenElement === document.getElementById("page"));
  await waitForFrames(page, 2);
  const fullScale = await checkFit(page);
  // Headless Chromium keeps the window's size in full screen; the page's
  // part in full screen covers all of it.
  const covered = await page.evaluate(() => {
    const r = document.getElementById("page").getBoundingClientRect();
    return [r.x, r.y, r.width, r.height, innerWidth, innerHeight];
  });
  assert.deepEqual(covered.slice(0, 4), [0, 0, ...covered.slice(4)], "the page covers the window");
  assert.equal(await page.$eval("#fullscreen", (button) => button.textContent), "Leave full screen");
  await page.click("#fullscreen");
  await page.waitForFunction(() => document.fullscreenElement === null);
  await waitForFrames(page, 2);
  assert.equal(await checkFit(page), windowScale);
  assert.ok(fullScale >= 1);
  assert.deepEqual(problems, []);
  await page.close();
});

test("system keys do not end the flight; any other key does, and the page says so", async () => {
  const { page, problems } = await openPage();
  await page.keyboard.press("F10");
  await page.keyboard.down("Alt");
  await page.keyboard.press("KeyX");
  await page.keyboard.up("Alt");
  await waitForFrames(page, 3);
  assert.doesNotMatch(await messageText(page), /ended/);
  await page.keyboard.press("Space");
  assert.match(await waitForMessage(page, /ended/), /^The flight has ended/);
  const frames = await framesShown(page);
  const picture = await canvasPixels(page);
  await new Promise((resolve) => setTimeout(resolve, 400));
  assert.equal(await framesShown(page), frames, "no frame after the key");
  assert.ok((await canvasPixels(page)).equals(picture), "the picture stops");
  // The browser's time per frame, against korvent-tool bench's on the same machine.
  const perFrame = await page.evaluate(() => {
    const count = 600;
    const start = performance.now();
    for (let i = 0; i < count; ++i) {
      window.korvent._korvent_draw(i * 150);
    }
    return (performance.now() - start) / count;
  });
  console.log(`# browser: ${perFrame.toFixed(3)} ms per frame (ZeichneVoxel in wasm)`);
  assert.deepEqual(problems, []);
  await page.close();
});

// A trusted drop of real files (or folders) onto the canvas.
async function drop(page, paths, where = null) {
  const box = where || await page.$eval("#screen", (canvas) => {
    const r = canvas.getBoundingClientRect();
    return { x: r.x + r.width / 2, y: r.y + r.height / 2 };
  });
  const session = await page.createCDPSession();
  const data = { items: [], files: paths, dragOperationsMask: 1 };
  for (const type of ["dragEnter", "dragOver", "drop"]) {
    await session.send("Input.dispatchDragEvent", { type, x: box.x, y: box.y, data });
  }
  await session.detach();
}

function filesOf(dir) {
  return fs.readdirSync(dir).map((name) => path.join(dir, name));
}

test("dropped scenes fly with the native frames; bad ones are refused by name, the scene kept", async () => {
  const valley = path.join(scratch, "my-valley");
  const ridge = path.join(scratch, "ridge-files");
  support.tool(toolPath, ["gen", "--seed", "11", "--duration", "20", "--out", valley]);
  support.tool(toolPath, ["gen", "--seed", "12", "--duration", "15", "--out", ridge]);
  const bad = support.makeBadScenes(defaultScene, path.join(scratch, "bad"));
  const badFolder = bad.find((scene) => scene.name === "sky-cut-short");
  const badFiles = bad.find((scene) => scene.name === "height-map-4-bit");
  const ms = 4000;

  const { page, problems } = await openPage(`?t=${ms}`);
  const steps = [
    // [what is dropped, message, the scene the canvas then shows]
    [[valley], /^Flying "my-valley"\.$/, valley],
    [[badFolder.dir], new RegExp(`^Refused "sky-cut-short/sky\\.BMP": `), valley],
    [filesOf(ridge), /^Flying the dropped scene\.$/, ridge],
    [filesOf(badFiles.dir), /^Refused "heightmap\.bmp": /, ridge],
  ];
  for (const [paths, pattern, shownScene] of steps) {
    const before = await framesShown(page);
    await page.$eval("#message", (element) => { element.textContent = ""; });
    await drop(page, paths);
    const text = await waitForMessage(page, /./);
    assert.match(text, pattern);
    if (pattern.source.startsWith("^Refused")) {
      const dir = paths.length === 1 ? paths[0] : path.dirname(paths[0]);
      assert.ok(text.endsWith(`: ${support.nativeRefusal(toolPath, dir)}`), text);
    }
    await page.waitForFunction((least) => window.korvent.korventFramesShown >= least, {},
      before + 2);
    assertSamePicture(await canvasPixels(page), nativeFrameAt(shownScene, ms),
      `after dropping ${paths.map((p) => path.basename(p)).join(", ")}`);
  }
  // Beside the picture a drop does nothing; the browser does not open the file.
  const url = page.url();
  const text = await messageText(page);
  await drop(page, [path.join(valley, "keys2.txt")], { x: 3, y: 3 });
  await waitForFrames(page, 3);
  assert.equal(page.url(), url);
  assert.equal(await messageText(page), text);
  assert.deepEqual(problems, []);
  await page.close();

  // In real time a dropped scene flies from its start.
  const live = await openPage();
  await drop(live.page, [valley]);
  await waitForMessage(live.page, /^Flying "my-valley"/);
  const first = await canvasPixels(live.page);
  await new Promise((resolve) => setTimeout(resolve, 700));
  assert.ok(!(await canvasPixels(live.page)).equals(first), "the dropped scene flies");
  assert.deepEqual(live.problems, []);
  await live.page.close();
});

// ---- Free flight ------------------------------------------------------------------

const phone = { width: 390, height: 844, deviceScaleFactor: 1, isMobile: true, hasTouch: true };

// The free flight as the module reports it.
function freeState(page) {
  return page.evaluate(() => {
    const module = window.korvent;
    const out = module._malloc(7 * 4);
    const on = module._korvent_free_state(out) === 1;
    const v = [...module.HEAP32.subarray(out >> 2, (out >> 2) + 7)];
    module._free(out);
    return { on, x: v[0], y: v[1], altitude: v[2], heading: v[3], horizon: v[4], speed: v[5],
      time: v[6] };
  });
}

function pause(ms) {
  return new Promise((resolve) => setTimeout(resolve, ms));
}

// The state after ms of real time and two more frames.
async function stateAfter(page, ms) {
  await pause(ms);
  await waitForFrames(page, 2);
  return freeState(page);
}

async function canvasCentre(page) {
  return page.$eval("#screen", (canvas) => {
    const r = canvas.getBoundingClientRect();
    return { x: Math.round(r.x + r.width / 2), y: Math.round(r.y + r.height / 2), width: r.width };
  });
}

// How a field moved: 1 up, -1 down, 0 not at all.
function direction(before, after, field) {
  return Math.sign(after[field] - before[field]);
}

// Each steering key, held, moves its own field the way it says and no other
// steering field (speed, heading, horizon; altitude only with the ground's
// floor, so it is checked for the climbing and sinking keys alone).
const keyCases = [
  ["ArrowUp", "speed", 1], ["KeyS", "speed", -1], ["KeyW", "speed", 1], ["ArrowDown", "speed", -1],
  ["ArrowLeft", "heading", 1], ["KeyD", "heading", -1], ["KeyA", "heading", 1],
  ["ArrowRight", "heading", -1], ["KeyQ", "horizon", 1], ["KeyE", "horizon", -1],
  ["KeyR", "altitude", 1], ["PageDown", "altitude", -1], ["PageUp", "altitude", 1],
  ["KeyF", "altitude", -1],
];

test("free flight by keys: each key steers as on the desktop, Escape goes back to the keyed flight", async () => {
  const { page, problems } = await openPage("?free=1");
  let before = await stateAfter(page, 100);
  assert.ok(before.on, "?free=1 flies free from the start");
  assert.equal(await page.$eval("#free", (button) => button.textContent), "Back to the flight");
  for (const [key, field, sign] of keyCases) {
    await page.keyboard.down(key);
    const held = await stateAfter(page, 300);
    await page.keyboard.up(key);
    assert.equal(direction(before, held, field), sign, `${key} moves ${field}`);
    for (const other of ["speed", "heading", "horizon"].filter((f) => f !== field)) {
      assert.equal(held[other], before[other], `${key} leaves ${other} alone`);
    }
    assert.ok(held.time > before.time, "the flight goes on");
    before = await stateAfter(page, 50);
  }
  // Let go, it flies straight on: the heading stays, the position moves.
  const picture = await canvasPixels(page);
  const later = await stateAfter(page, 300);
  assert.equal(later.heading, before.heading);
  assert.ok(later.x !== before.x || later.y !== before.y, "it moves forward");
  assert.ok(!(await canvasPixels(page)).equals(picture), "the picture moves");

  await page.keyboard.press("Escape");
  assert.match(await waitForMessage(page, /^Back to the flight/), /Escape/);
  assert.equal((await freeState(page)).on, false);
  assert.equal(await page.$eval("#free", (button) => button.textContent), "Fly yourself");
  const keyed = await canvasPixels(page);
  await waitForFrames(page, 10);
  assert.ok(!(await canvasPixels(page)).equals(keyed), "the keyed flight goes on");
  await page.keyboard.press("ArrowLeft");
  assert.match(await waitForMessage(page, /ended/), /^The flight has ended/);
  assert.deepEqual(problems, []);
  await page.close();
});

test("free flight by the button and a drag: turns and climbs as dragged, let go anywhere (captured); the wheel sets the speed", async () => {
  const { page, problems } = await openPage();
  assert.equal((await freeState(page)).on, false, "the keyed flight is the default");
  await page.click("#free");
  const start = await stateAfter(page, 50);
  assert.ok(start.on);
  const centre = await canvasCentre(page);
  await page.evaluate(() => document.getElementById("stage").addEventListener("gotpointercapture",
    () => { window.captured = true; }));
  await page.mouse.move(centre.x, centre.y);
  await page.mouse.down();
  await page.mouse.move(centre.x + centre.width / 5, centre.y, { steps: 4 });
  const right = await stateAfter(page, 300);
  assert.ok(right.heading < start.heading, "dragged right, it turns right");
  assert.equal(right.altitude >= start.altitude, true);
  await page.mouse.move(centre.x + centre.width / 5, centre.y - centre.width / 5, { steps: 4 });
  const up = await stateAfter(page, 300);
  assert.ok(up.heading < right.heading, "still turning right");
  assert.ok(up.altitude > right.altitude, "dragged up, it climbs");
  // Let go beyond the picture, over the bar: the captured pointer's release
  // still reaches the picture, and the steering stops.
  const bar = await page.$eval("#bar", (element) => element.getBoundingClientRect().top + 3);
  await page.mouse.move(centre.x + centre.width / 5, bar, { steps: 4 });
  await page.mouse.up();
  assert.ok(await page.evaluate(() => window.captured), "the pointer was captured");
  const released = await stateAfter(page, 50);
  const still = await stateAfter(page, 300);
  assert.equal(still.heading, released.heading, "let go, it stops turning");
  assert.equal(still.altitude, released.altitude, "and climbing or sinking");

  await page.mouse.move(centre.x, centre.y); // the wheel over the picture
  for (let notch = 0; notch < 3; ++notch) {
    await page.mouse.wheel({ deltaY: -100 });
  }
  const faster = await stateAfter(page, 600);
  assert.ok(faster.speed > still.speed, "the wheel up is faster");
  await page.mouse.wheel({ deltaY: 100 });
  const slower = await stateAfter(page, 300);
  assert.ok(slower.speed < faster.speed, "the wheel down is slower");
  assert.deepEqual(await page.evaluate(() => [scrollX, scrollY, visualViewport.scale]), [0, 0, 1]);

  await page.click("#free");
  assert.equal((await freeState(page)).on, false, "the button goes back to the flight");
  assert.deepEqual(problems, []);
  await page.close();
});

// Touches through the DevTools protocol, as a touch screen sends them.
async function touch(session, type, points) {
  await session.send("Input.dispatchTouchEvent", { type,
    touchPoints: points.map(([x, y], id) => ({ x, y, id })) });
}

test("free flight by touch on a phone: one finger steers, a second sets the speed, the page neither scrolls nor zooms", async () => {
  const { page, problems } = await openPage("", { viewport: phone });
  await page.tap("#free");
  const start = await stateAfter(page, 50);
  assert.ok(start.on);
  const c = await canvasCentre(page);
  const session = await page.createCDPSession();
  await touch(session, "touchStart", [[c.x, c.y]]);
  for (let step = 1; step <= 4; ++step) {
    await touch(session, "touchMove", [[c.x - step * 15, c.y - step * 10]]);
  }
  const steered = await stateAfter(page, 300);
  assert.ok(steered.heading > start.heading, "a finger to the left turns left");
  assert.ok(steered.altitude > start.altitude, "and up climbs");
  assert.equal(steered.speed, start.speed, "one finger leaves the speed");
  const second = [c.x + 60, c.y + 60];
  await touch(session, "touchStart", [[c.x - 60, c.y - 40], second]);
  for (let step = 1; step <= 4; ++step) {
    await touch(session, "touchMove", [[c.x - 60, c.y - 40], [second[0], second[1] - step * 20]]);
  }
  const sped = await stateAfter(page, 300);
  assert.ok(sped.speed > steered.speed, "a second finger up is faster");
  await touch(session, "touchEnd", []);
  const released = await stateAfter(page, 50);
  const still = await stateAfter(page, 300);
  assert.equal(still.heading, released.heading, "fingers off, it stops turning");
  assert.equal(still.speed, released.speed, "and speeding up");
  assert.deepEqual(await page.evaluate(() => [scrollX, scrollY, visualViewport.scale]), [0, 0, 1],
    "no scroll, no zoom");
  assert.equal(await page.$eval("#stage", (stage) => getComputedStyle(stage).touchAction), "none",
    "the browser takes no gestures on the picture");
  await session.detach();
  assert.deepEqual(problems, []);
  await page.close();
});

test("free flight by a gamepad: A flies, the sticks steer, the triggers set the speed, B goes back", async () => {
  // A pad the page reads as the Gamepad API's, set by the test.
  const pad = () => {
    const buttons = Array.from({ length: 17 }, () => ({ pressed: false, value: 0 }));
    window.testPad = { connected: true, axes: [0, 0, 0, 0], buttons };
    navigator.getGamepads = () => [window.testPad];
  };
  const { page, problems } = await openPage("", { beforeLoad: pad });
  const setPad = (axes, pressed, values) => page.evaluate((a, p, v) => {
    window.testPad.axes = a;
    window.testPad.buttons.forEach((b, i) => {
      b.pressed = p.includes(i);
      b.value = v[i] !== undefined ? v[i] : b.pressed ? 1 : 0;
    });
  }, axes, pressed, values);
  await setPad([0, 0, 0, 0], [0], {});
  await page.waitForFunction(() => document.getElementById("free").textContent !== "Fly yourself");
  await setPad([0, 0, 0, 0], [], {});
  const start = await stateAfter(page, 50);
  assert.ok(start.on, "A flies free");
  await setPad([0.8, 0, 0, 0], [], {});
  const turned = await stateAfter(page, 300);
  assert.ok(turned.heading < start.heading, "the left stick right turns right");
  await setPad([0, 0, 0, -1], [], {});
  const looked = await stateAfter(page, 300);
  assert.ok(looked.horizon > turned.horizon, "the right stick up looks up");
  await setPad([0, 0, 0.1, 0], [], { 7: 1 });
  const faster = await stateAfter(page, 300);
  assert.ok(faster.speed > looked.speed, "the right trigger is faster");
  assert.equal(faster.heading, looked.heading, "within the dead zone nothing turns");
  await setPad([0, 0, 0, 0], [], { 6: 0.5 });
  const slower = await stateAfter(page, 300);
  assert.ok(slower.speed < faster.speed, "the left trigger is slower");
  await setPad([0, 0, 0, 0], [1], {});
  await page.waitForFunction(() => document.getElementById("free").textContent === "Fly yourself");
  assert.equal((await freeState(page)).on, false, "B goes back to the flight");
  assert.deepEqual(problems, []);
  await page.close();
});

// Everything on the page lies inside the window and shows whole: no text or
// control cut off or scrolled away; a finger's controls are big enough and
// at the bottom, in reach of the thumb.
async function checkNothingCutOff(page) {
  const boxes = await page.evaluate(() => Array.from(
    document.querySelectorAll("#page *")).filter((e) => e.getClientRects().length > 0).map((e) => {
    const r = e.getBoundingClientRect();
    return { what: e.id || e.className || e.tagName, left: r.left, top: r.top, right: r.right,
      bottom: r.bottom, height: r.height, button: e.tagName === "BUTTON",
      clipped: e.scrollWidth > e.clientWidth + 1 || e.scrollHeight > e.clientHeight + 1,
      clipsText: e.tagName !== "CANVAS" && getComputedStyle(e).textOverflow === "ellipsis" };
  }));
  const [width, height] = await page.evaluate(() => [innerWidth, innerHeight]);
  for (const box of boxes) {
    assert.ok(box.left >= 0 && box.top >= 0 && box.right <= width && box.bottom <= height,
      `${box.what} lies inside ${width} x ${height}: ${JSON.stringify(box)}`);
    assert.ok(!box.clipped && !box.clipsText, `${box.what} shows whole`);
    if (box.button) {
      assert.ok(box.height >= 44, `${box.what} is big enough for a finger`);
      assert.ok(box.top >= height / 2, `${box.what} is in the thumb's reach`);
    }
  }
  assert.ok(boxes.filter((box) => box.button).length >= 2);
}

test("on a phone-sized screen the picture is at the largest whole scale and nothing is cut off", async () => {
  for (const size of [phone, { ...phone, width: 844, height: 390 }]) {
    const { page, problems } = await openPage("", { viewport: size });
    await checkFit(page);
    await checkNothingCutOff(page);
    // The longest message the page says must wrap, not be cut off.
    await page.$eval("#message", (element) => {
      element.textContent = 'Refused "a-scene-folder-with-a-long-name/heightmap.bmp": the height ' +
        "map is 4 bits per pixel, but it must be 8";
    });
    await checkNothingCutOff(page);
    await page.tap("#free");
    await waitForMessage(page, /^Flying yourself/);
    await checkFit(page);
    await checkNothingCutOff(page);
    if (size.height > size.width) {
      // Upright, the scene tools open below the picture, which shrinks to fit.
      await page.tap("#more");
      await page.waitForFunction(() => !document.getElementById("scenebar").hidden);
      await waitForFrames(page, 2); // the picture is fitted again once the layout settles
      await checkFit(page);
      await checkNothingCutOff(page);
    }
    assert.deepEqual(problems, []);
    await page.close();
  }
});

test("free flight takes over at the camera of the moment shown", async () => {
  for (const ms of [0, 34000, 84000]) {
    const { page, problems } = await openPage(`?t=${ms}&free=1`);
    const state = await stateAfter(page, 100);
    const [x, y, , heading, horizon] = support.nativeCamera(toolPath, defaultScene, [ms])[0];
    assert.ok(state.on);
    // Nothing held: the heading and horizon stay the path's, and the
    // position is where the path was, moved on by the milliseconds flown.
    assert.equal(state.heading, heading, `the heading at ${ms} ms`);
    assert.equal(state.horizon, Math.max(-40, Math.min(200, horizon)), `the horizon at ${ms} ms`);
    const period = 2 ** 24; // the map repeats every 256 cells
    const wrapped = (d) => ((((d % period) + period + period / 2) % period) - period / 2);
    const moved = Math.hypot(wrapped(state.x - x), wrapped(state.y - y));
    assert.ok(moved <= (state.time + 1) * 256, `${moved} from the path's position at ${ms} ms`);
    assert.deepEqual(problems, []);
    await page.close();
  }
});

// ---- Scenes made on the page, recorded flights, links ----------------------------------

// Opens the scene tools below the picture, when they are not open.
async function showScenes(page) {
  if (await page.$eval("#scenebar", (bar) => bar.hidden)) {
    await page.click("#more");
  }
}

// Picks the download folder, presses Download and waits for the zip there.
async function download(page, dir) {
  await showScenes(page);
  fs.mkdirSync(dir, { recursive: true });
  const session = await page.createCDPSession();
  await session.send("Browser.setDownloadBehavior", { behavior: "allow", downloadPath: dir });
  await page.click("#download");
  for (let i = 0; i < 200; ++i) {
    const zips = fs.readdirSync(dir).filter((name) => name.endsWith(".zip"));
    if (zips.length === 1) {
      await session.detach();
      return path.join(dir, zips[0]);
    }
    await pause(50);
  }
  assert.fail("Download gave no zip");
}

// Downloads the page's scene and unzips it: the folder it holds.
async function downloadScene(page, name) {
  const zip = await download(page, path.join(scratch, "downloads", name));
  const out = path.join(scratch, "unzipped", name);
  const names = support.extractZip(zip, out);
  const folder = names[0].replace(/\/$/, "");
  assert.equal(path.basename(zip), `${folder}.zip`);
  assert.ok(names.every((entry) => entry.startsWith(`${folder}/`)), names.join(", "));
  return path.join(out, folder);
}

const landscapeCases = [
  // [how the landscape is asked for, its seed, the message]
  ["?seed=7", "7", /^Flying landscape 7\.$/],
  ["the list", "23", /^Flying landscape 23\.$/],
  ["New landscape with a seed", "0042", /^Flying landscape 42\.$/],
];

test("landscapes by ?seed=N, the list and New landscape fly gen --seed N's frames; their download is gen's folder", async () => {
  const times = [0, 15000, 44444, 89000];
  for (const [how, seed, pattern] of landscapeCases) {
    const native = path.join(scratch, `gen-${seed}`);
    support.tool(toolPath, ["gen", "--seed", seed, "--out", native]);
    for (const ms of how === "?seed=7" ? times : [times[2]]) {
      const { page, problems } = await openPage(how === "?seed=7" ? `?seed=${seed}&t=${ms}` : `?t=${ms}`);
      await showScenes(page);
      if (how === "the list") {
        await page.select("#scenes", seed);
      } else if (how !== "?seed=7") {
        await page.type("#seed", seed);
        await page.click("#new");
      }
      assert.match(await waitForMessage(page, /^Flying landscape/), pattern, how);
      await waitForFrames(page, 2);
      assertSamePicture(await canvasPixels(page), nativeFrameAt(native, ms), `${how} at ${ms} ms`);
      if (ms === times[2]) {
        support.assertSameFolder(await downloadScene(page, `${how}-${seed}`), native,
          `the download of ${how}`);
      }
      assert.deepEqual(problems, []);
      await page.close();
    }
  }
});

// Pictures as people have them: sizes other than 256, 16-bit heights, a
// palette texture with transparency, BMPs; each pair imported with the
// page's seed and tile settings.
const importCases = [
  { height: ["heights.png", () => support.pngBytes({ width: 300, height: 200, colourType: 0,
    bits: 16, samples: (x, y) => [Math.round(65535 * support.hills(x, y))] })],
  colour: ["colour.png", () => support.pngBytes({ width: 320, height: 240, colourType: 2, bits: 8,
    samples: (x, y) => [(x * 7) & 255, Math.round(255 * support.hills(y, x)), (x ^ y) & 255] })],
  seed: "", tile: false },
  { height: ["height.bmp", () => support.bmpBytes(256, 256, (x, y) => {
    const v = Math.round(255 * support.hills(x, y));
    return [v, (v + x) & 255, v];
  })],
  colour: ["texture.png", () => support.pngBytes({ width: 200, height: 150, colourType: 3, bits: 8,
    palette: Array.from({ length: 16 }, (_, i) => [i * 16, 255 - i * 12, (i * 40) & 255]),
    extra: [["tRNS", Buffer.from([0, 128, 255])]],
    samples: (x, y) => [((x >> 3) + (y >> 4)) & 15] })],
  seed: "9", tile: true },
  { height: ["height-grey.png", () => support.pngBytes({ width: 128, height: 128, colourType: 0,
    bits: 8, extra: [["tRNS", Buffer.from([0, 0])]],
    samples: (x, y) => [Math.round(255 * support.hills(2 * x, 2 * y))] })],
  colour: ["my-colour.bmp", () => support.bmpBytes(257, 255, (x, y) => [x & 255, y & 255, 90])],
  seed: "3", tile: false },
];

// korvent-tool import of the pictures in dir by their names: its notes and
// warnings and the folder written.
function nativeImport(dir, height, colour, seed, tile) {
  const out = path.join(dir, "native");
  const args = ["import", "--height", height, "--colour", colour, "--out", out];
  if (seed !== "") {
    args.push("--seed", seed);
  }
  if (tile) {
    args.push("--tile");
  }
  const result = childProcess.spawnSync(toolPath, args, { cwd: dir, encoding: "utf8" });
  assert.equal(result.status, 0, result.stderr);
  const lines = result.stdout.trim().split("\n");
  // The notes on stdout, then the warnings, which go to stderr with the
  // program's name; the page shows both in that order.
  const warnings = result.stderr.split("\n").filter((line) => line.startsWith("korvent-tool: warning: "))
    .map((line) => line.slice("korvent-tool: ".length));
  return { out, notes: lines.slice(0, lines.findIndex((line) => line.startsWith("flight: "))).concat(warnings) };
}

test("two dropped pictures make korvent-tool import's scene byte for byte, its notes and warnings shown", async () => {
  let warnings = 0;
  for (const [i, { height, colour, seed, tile }] of importCases.entries()) {
    const dir = path.join(scratch, `pictures-${i}`);
    fs.mkdirSync(dir);
    fs.writeFileSync(path.join(dir, height[0]), height[1]());
    fs.writeFileSync(path.join(dir, colour[0]), colour[1]());
    const native = nativeImport(dir, height[0], colour[0], seed, tile);
    warnings += native.notes.filter((line) => line.startsWith("warning: ")).length;

    const { page, problems } = await openPage("?t=20000");
    await showScenes(page);
    await page.type("#seed", seed);
    if (tile) {
      await page.click("#tile");
    }
    // The colour picture first: which is which goes by the names.
    await drop(page, [path.join(dir, colour[0]), path.join(dir, height[0])]);
    assert.equal(await waitForMessage(page, /^(Flying the scene|Refused)/),
      `Flying the scene made of ${height[0]} and ${colour[0]}.`);
    assert.deepEqual(await page.$$eval("#notes li", (items) => items.map((item) => item.textContent)),
      native.notes);
    await waitForFrames(page, 2);
    assertSamePicture(await canvasPixels(page), nativeFrameAt(native.out, 20000), `import ${i}`);
    support.assertSameFolder(await downloadScene(page, `import-${i}`), native.out, `import ${i}`);
    await page.click("#link");
    assert.match(await waitForMessage(page, /^No link/), /Download it instead/);
    assert.deepEqual(problems, []);
    await page.close();
  }
  assert.ok(warnings > 0, "some pictures have a seam that shows, and the page says so");
});

// The free flight of a page, keyed: faster, a turn, a climb; then Escape.
async function flyAndRecord(page) {
  for (const [key, ms] of [["ArrowUp", 900], ["ArrowLeft", 500], ["KeyR", 400], ["KeyQ", 200]]) {
    await page.keyboard.down(key);
    await pause(ms);
    await page.keyboard.up(key);
  }
  await pause(600);
  await page.keyboard.press("Escape");
  return waitForMessage(page, /^Back to the flight/);
}

const recordCases = [
  // [over what, the page's query, the seed the link names]
  ["a landscape", "?seed=7&free=1", "7"],
  ["the bundled scene", "?free=1", null],
];

test("a recorded flight downloads as a zip that checks and replays; its link flies the same camera values", async () => {
  const context = browser.defaultBrowserContext();
  await context.overridePermissions(origin, ["clipboard-read", "clipboard-sanitized-write"]);
  for (const [over, query, seed] of recordCases) {
    const { page, problems } = await openPage(query);
    await page.bringToFront();
    assert.ok((await stateAfter(page, 50)).on, `flying free over ${over}`);
    assert.match(await flyAndRecord(page), /Recorded \d+\.\d s of your flight .*: Replay, Download or Copy link under Scenes\.$/);
    const folder = await downloadScene(page, `flight-${over}`);
    assert.equal(path.basename(folder), seed === null ? "korvent-default-flight" : `korvent-seed-${seed}-flight`);
    assert.equal(support.nativeRefusal(toolPath, folder), null, "korvent-tool check takes it");
    const base = seed === null ? defaultScene : path.join(scratch, `record-base-${seed}`);
    if (seed !== null) {
      support.tool(toolPath, ["gen", "--seed", seed, "--out", base]);
    }
    for (const name of ["sky.BMP", "colormap.bmp", "heightmap.bmp"].filter((n) => fs.existsSync(path.join(folder, n)))) {
      assert.ok(fs.readFileSync(path.join(folder, name)).equals(fs.readFileSync(path.join(base, name))),
        `${name} is the scene's own`);
    }

    await showScenes(page);
    await page.click("#link");
    assert.match(await waitForMessage(page, /^Cop/), /^Copied the link$/);
    const link = await page.$eval("#message a", (anchor) => anchor.href);
    assert.equal(await page.evaluate(() => navigator.clipboard.readText()), link);
    const params = new URL(link).searchParams;
    assert.equal(params.get("seed"), seed);
    assert.ok(params.get("flight").length > 0);
    // Replay flies the recording from its start, as the downloaded folder.
    await page.click("#replay");
    assert.equal(await waitForMessage(page, /^Replay/), "Replaying your flight.");
    assert.deepEqual(problems, []);
    await page.close();

    const head = fs.readFileSync(path.join(folder, "keys2.txt"), "utf8").split("\n");
    const lastMs = (Number(head[2]) - 1) * Number(head[3]); // the key count and spacing
    const times = [0, 1, 333, Math.floor(lastMs / 2), lastMs - 1, lastMs];
    const shared = await openPage(`${new URL(link).search}&t=${times[3]}`);
    assert.match(await waitForMessage(shared.page, /^Flying the shared/),
      new RegExp(`^Flying the shared flight over ${seed === null ? "the bundled scene" : `landscape ${seed}`}\\.$`));
    await waitForFrames(shared.page, 2);
    assertSamePicture(await canvasPixels(shared.page), nativeFrameAt(folder, times[3]), `the link over ${over}`);
    const camera = await shared.page.evaluate((ts) => {
      const module = window.korvent;
      const out = module._malloc(5 * 4);
      const values = ts.map((t) => {
        module._korvent_camera(t, out);
        return [...module.HEAP32.subarray(out >> 2, (out >> 2) + 5)];
      });
      module._free(out);
      return values;
    }, times);
    assert.deepEqual(camera, support.nativeCamera(toolPath, folder, times), `the link's camera over ${over}`);
    support.assertSameFolder(await downloadScene(shared.page, `link-${over}`), folder,
      `the link's download over ${over}`);
    assert.deepEqual(shared.problems, []);
    await shared.page.close();
  }
});

test("bad links, seeds and pictures are refused in one line, and the scene shown stays", async () => {
  const key = (x) => [x * 65536, 8000000, 5000000, 100, 60];
  const enc = (spacing, keys) => support.share.encodeFlight(spacing, new Float32Array(keys.flat()));
  const base64url = (bytes) => Buffer.from(bytes).toString("base64url");
  const good = await enc(1000, [key(10), key(11), key(12)]);
  // Cut short, but still of a length base64url can be.
  const cut = good.slice(0, good.length - 8 - ((good.length - 8) % 4 === 1 ? 1 : 0));
  const otherVersion = Buffer.from(zlib.deflateRawSync(Buffer.from([2, 0xe8, 3, 0, 0, 0, 0, 0, 0])));
  const linkCases = [
    // [the query, the refusal]
    [`flight=${cut}`, /^Refused the link: its flight it is damaged$/],
    ["flight=AAAA", /^Refused the link: its flight it is damaged$/],
    ["flight=ab$d", /^Refused the link: its flight it is not base64url$/],
    [`flight=${base64url(otherVersion)}`, /^Refused the link: its flight it is damaged or from another version$/],
    [`flight=${await enc(1000, [key(10)])}`, /^Refused the link: its flight needs two keys or more/],
    [`flight=${await enc(0, [key(10), key(11)])}`, /^Refused the link: its flight needs two keys or more, 1 to 60000 ms apart$/],
    [`flight=${await enc(1000, [key(10), [1, 2, NaN, 4, 5]])}`, /^Refused the link: a key of its flight is not a number$/],
    ["seed=7x", /^Refused the seed "7x": a seed is a whole number/],
    ["seed=18446744073709551616", /^Refused the seed "18446744073709551616"/],
    [`seed=x&flight=${good}`, /^Refused the seed "x"/],
  ];
  const ms = 4000;
  const expected = nativeFrameAt(defaultScene, ms);
  for (const [query, refusal] of linkCases) {
    const { page, problems } = await openPage(`?t=${ms}&${query}`);
    const text = await waitForMessage(page, /^Refused/);
    assert.match(text, refusal, query);
    assert.ok(!text.includes("\n"), "one line");
    await waitForFrames(page, 2);
    assertSamePicture(await canvasPixels(page), expected, `the bundled scene stays after ${query}`);
    assert.deepEqual(problems, []);
    await page.close();
  }
  // The good link flies: what was refused above was the damage alone.
  const flying = await openPage(`?t=${ms}&flight=${good}`);
  assert.match(await waitForMessage(flying.page, /^Flying the shared/), /bundled scene/);
  await flying.page.close();

  const dir = path.join(scratch, "bad-pictures");
  fs.mkdirSync(dir);
  const colour = support.bmpBytes(64, 64, (x, y) => [x * 4, y * 4, 0]);
  const height = support.pngBytes({ width: 64, height: 64, colourType: 0, bits: 8, samples: (x) => [x] });
  const pictureCases = [
    // [the pictures' names and bytes, the refusal, whether korvent-tool says the same]
    [["height.png", height.subarray(0, height.length - 30), "colour.bmp", colour], /^Refused the pictures: height\.png: truncated/, true],
    [["height.png", support.pngBytes({ width: 8, height: 8, colourType: 0, bits: 8, samples: () => [1] }),
      "colour.bmp", colour], /^Refused the pictures: height\.png: too small/, true],
    [["height.png", height, "colour.bmp", colour.subarray(0, 40)], /^Refused the pictures: colour\.bmp: /, true],
    [["one.png", height, "two.bmp", colour], /^Refused the pictures: name the height picture with "height"/, false],
    [["height.png", height, "height.bmp", colour], /^Refused the pictures: name the height picture/, false],
  ];
  const { page, problems } = await openPage(`?t=${ms}`);
  for (const [i, [[heightName, heightBytes, colourName, colourBytes], refusal, asTool]] of
    pictureCases.entries()) {
    const place = path.join(dir, String(i));
    fs.mkdirSync(place);
    fs.writeFileSync(path.join(place, heightName), heightBytes);
    fs.writeFileSync(path.join(place, colourName), colourBytes);
    await page.$eval("#message", (element) => { element.textContent = ""; });
    await drop(page, [path.join(place, heightName), path.join(place, colourName)]);
    const text = await waitForMessage(page, /^Refused/);
    assert.match(text, refusal);
    assert.ok(!text.includes("\n"), "one line");
    if (asTool) {
      const result = childProcess.spawnSync(toolPath, ["import", "--height", heightName, "--colour",
        colourName, "--out", "scene"], { cwd: place, encoding: "utf8" });
      assert.equal(text, `Refused the pictures: ${result.stderr.trim().replace(/^korvent-tool import: /, "")}`);
    }
    assert.equal(await page.$$eval("#notes li", (items) => items.length), 0);
    await waitForFrames(page, 2);
    assertSamePicture(await canvasPixels(page), expected, `the bundled scene stays after pictures ${i}`);
  }
  assert.deepEqual(problems, []);
  await page.close();
});
