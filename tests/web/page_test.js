// The page in real headless Chromium, served as plain static files: it loads
// without a failed request or a console error, flies a moving, opaque
// picture fitted to the window at a whole scale, shows the frame rate, goes
// full screen, ends on a key, shows the native frame at ?t=MS in the canvas
// and on screen, and flies dropped scenes (real files, trusted drops through
// the DevTools protocol) or refuses them by name, keeping the scene shown.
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
const { test, before, after } = require("node:test");
const puppeteer = require("puppeteer-core");
const support = require("./support.js");

const site = process.env.KORVENT_SITE;
const toolPath = process.env.KORVENT_TOOL;
const scratch = fs.mkdtempSync(path.join(process.env.KORVENT_SCRATCH, "page-"));
const chromium = process.env.KORVENT_CHROMIUM || "/usr/bin/chromium";
const defaultScene = path.join(site, "scenes", "default");
const viewport = { width: 1280, height: 800, deviceScaleFactor: 1 };

let server;
let origin;
let browser;

// python3 -m http.server on a port of its choosing, which it prints.
function startServer() {
  return new Promise((resolve, reject) => {
    server = childProcess.spawn("python3", ["-u", "-m", "http.server", "--bind", "127.0.0.1", "0"],
      { cwd: site, stdio: ["ignore", "pipe", "ignore"] });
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
}

before(async () => {
  origin = await startServer();
  const args = ["--headless=new", "--disable-gpu"];
  if (process.getuid && process.getuid() === 0) {
    args.push("--no-sandbox"); // Chromium's sandbox refuses to run as root
  }
  browser = await puppeteer.launch({ executablePath: chromium, headless: true, args,
    defaultViewport: viewport });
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
async function openPage(query = "") {
  const page = await browser.newPage();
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
