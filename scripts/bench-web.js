// The page's frame against the native one, side by side on this machine:
// korvent-tool bench and the wasm module drawing the same frames (256 times
// spread over the flight, as the tool's bench takes them), in turns, so that
// both see the same machine load; with puppeteer-core on NODE_PATH, also the
// page itself in headless Chromium (KORVENT_CHROMIUM, default
// /usr/bin/chromium) on the default scene. Prints the figures and ratios,
// for the exact frame and for the detail frame at 1280 x 720 on one thread
// (korvent-tool bench --size 1280x720 --jobs 1 against korvent_draw_detail).
//
//   node scripts/bench-web.js SITE TOOL [SCENE] [ROUNDS]
//   (scripts/bench-web.sh builds both first and runs this)
"use strict";

const childProcess = require("node:child_process");
const fs = require("node:fs");
const path = require("node:path");
const support = require("../tests/web/support.js");

const [site, tool, sceneArgument, roundsArgument] = process.argv.slice(2);
const scene = sceneArgument || path.join(site, "scenes", "default");
const rounds = Number(roundsArgument || 3);
const secondsPerRound = 4;
const flightPoints = 256;
const detailSize = [1280, 720];

function nativeRound(extra = []) {
  const output = childProcess.execFileSync(tool, ["bench", "--scene", scene, "--seconds",
    String(secondsPerRound), "--json", ...extra], { encoding: "utf8" });
  return JSON.parse(output);
}

// Frames per second of the module: the median of five runs, each half a
// round's time split as the tool splits it (half for frames, five runs).
// With detail ([width, height]), detail frames of that size on the one
// thread, the detail size put back to none afterwards. Also run inside the
// page, so it uses nothing from outside.
function moduleRound(module, times, secondsPerRound, detail) {
  const perRun = secondsPerRound / 2 / 5;
  if (detail && module._korvent_detail(detail[0], detail[1]) !== 1) {
    throw new Error("no memory for the detail frame");
  }
  const draw = detail ? module._korvent_draw_detail : module._korvent_draw;
  const rates = [];
  for (let run = 0; run < 5; ++run) {
    const start = performance.now();
    let frames = 0;
    let elapsed = 0;
    do {
      draw(times[frames % times.length]);
      frames += 1;
      elapsed = (performance.now() - start) / 1000;
    } while (elapsed < perRun);
    rates.push(frames / elapsed);
  }
  if (detail) {
    module._korvent_detail(0, 0);
  }
  rates.sort((a, b) => a - b);
  return rates[2];
}

function median(values) {
  const sorted = [...values].sort((a, b) => a - b);
  return sorted[Math.floor(sorted.length / 2)];
}

// Prints the median of frames-per-second rates as microseconds per frame,
// labelled; returns them.
function printRate(label, rates, source) {
  const us = 1e6 / median(rates);
  console.log(`${label.padEnd(7)} ${us.toFixed(1)} us per frame (${source})`);
  return us;
}

// The module's rates, and the page's when it ran, each against native's.
function printAgainst(nativeUs, wasm, browser) {
  const wasmUs = printRate("wasm:", wasm, "the page's module in Node");
  console.log(`        ${(wasmUs / nativeUs).toFixed(3)} x native`);
  if (browser.length > 0) {
    const browserUs = printRate("page:", browser, "the page in headless Chromium");
    console.log(`        ${(browserUs / nativeUs).toFixed(3)} x native`);
  }
}

// The page served on a free port, in headless Chromium; null without
// puppeteer-core.
async function openBrowserPage() {
  let puppeteer;
  try {
    puppeteer = require("puppeteer-core");
  } catch {
    return null;
  }
  const { server, origin: served } = support.serveFolder(site);
  const origin = await served;
  const browser = await support.launchChromium(puppeteer);
  const page = await browser.newPage();
  await page.goto(`${origin}/?t=0`, { waitUntil: "load" });
  await page.waitForFunction(() => window.korvent && window.korvent.korventFramesShown > 0);
  await page.evaluate(`window.moduleRound = ${moduleRound.toString()}`);
  const close = async () => {
    await browser.close();
    server.kill();
  };
  return { page, close };
}

async function main() {
  const createKorvent = require(path.resolve(site, "korvent.js"));
  const module = await createKorvent({
    wasmBinary: fs.readFileSync(path.join(site, "korvent.wasm")) });
  module._korvent_start();
  support.putScene(module, scene, "/bench");
  if (module.ccall("korvent_load_scene", "number", ["string", "string"], ["/bench", ""]) !== 1) {
    throw new Error(module.ccall("korvent_message", "string", [], []));
  }
  const browserPage = sceneArgument ? null : await openBrowserPage();
  const native = [];
  const wasm = [];
  const browser = [];
  const nativeDetail = [];
  const wasmDetail = [];
  const browserDetail = [];
  let times = null;
  for (let round = 0; round < rounds; ++round) {
    const figures = nativeRound();
    native.push(figures.frames_per_second);
    if (times === null) {
      times = Array.from({ length: flightPoints },
        (_, i) => Math.fround((figures.flight_ms * i) / (flightPoints - 1)));
    }
    wasm.push(moduleRound(module, times, secondsPerRound));
    if (browserPage) {
      browser.push(await browserPage.page.evaluate((t, s) => window.moduleRound(window.korvent, t, s),
        times, secondsPerRound));
    }
    nativeDetail.push(nativeRound(["--size", detailSize.join("x"), "--jobs", "1"])
      .detail_frames_per_second);
    wasmDetail.push(moduleRound(module, times, secondsPerRound, detailSize));
    if (browserPage) {
      browserDetail.push(await browserPage.page.evaluate(
        (t, s, d) => window.moduleRound(window.korvent, t, s, d), times, secondsPerRound,
        detailSize));
    }
  }
  if (browserPage) {
    await browserPage.close();
  }
  const nativeUs = printRate("native:", native, "korvent-tool bench");
  printAgainst(nativeUs, wasm, browser);
  console.log(`detail ${detailSize.join(" x ")}, one thread:`);
  const nativeDetailUs = printRate("native:", nativeDetail, "korvent-tool bench --jobs 1");
  printAgainst(nativeDetailUs, wasmDetail, browserDetail);
  console.log(`(medians of ${rounds} rounds, taken in turns)`);
}

main().catch((error) => {
  console.error(`bench-web.js: ${error.message}`);
  process.exit(1);
});
