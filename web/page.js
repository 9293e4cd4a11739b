// The page around the module: loads the default scene, fits the picture to
// the window at a whole scale, shows the frame rate, the Full screen button,
// scenes dropped onto the picture, the ?t=MS and ?scale=N options, the
// picture in detail at the canvas's device pixels (?detail=1, Sharp); and
// free flight (the Fly yourself button, ?free=1), steered by the keys (in
// the module), a drag, fingers, the wheel and a gamepad. Landscapes made
// from a seed (New landscape, the list, ?seed=N) or from two dropped
// pictures; the last free flight recorded, replayed, downloaded as a zip of
// its scene folder, or shared as a link (?seed=N&flight=...).
// scripts/build-web.sh puts this script into index.html after share.js and
// the line that names the default scene's files (defaultSceneFiles).
/* global createKorvent, defaultSceneFiles, zipFolder, encodeFlight, decodeFlight */
"use strict";

const frameWidth = 320;
const frameHeight = 240;

const page = document.getElementById("page");
const stage = document.getElementById("stage");
const canvas = document.getElementById("screen");
const fullscreenButton = document.getElementById("fullscreen");
const freeButton = document.getElementById("free");
const fpsReadout = document.getElementById("fps");
const messageLine = document.getElementById("message");
const notesList = document.getElementById("notes");
const moreButton = document.getElementById("more");
const sceneBar = document.getElementById("scenebar");
const scenesList = document.getElementById("scenes");
const seedInput = document.getElementById("seed");
const newButton = document.getElementById("new");
const tileBox = document.getElementById("tile");
const replayButton = document.getElementById("replay");
const downloadButton = document.getElementById("download");
const linkButton = document.getElementById("link");

// Typing a seed or picking from the list is not a key for the flight: such
// keys are kept from the module, which listens on the window.
for (const type of ["keydown", "keyup"]) {
  window.addEventListener(type, (event) => {
    if (event.target instanceof HTMLInputElement || event.target instanceof HTMLSelectElement) {
      event.stopImmediatePropagation();
    }
  }, true);
}

// ?t=MS holds the picture at that millisecond; ?scale=N fixes the scale.
function wholeNumberOption(name, least) {
  const text = new URLSearchParams(location.search).get(name);
  if (text === null || !/^[0-9]{1,10}$/.test(text)) {
    return null;
  }
  const value = Number(text);
  return value >= least && value <= 2147483647 ? value : null;
}
const heldMs = wholeNumberOption("t", 0);
const fixedScale = wholeNumberOption("scale", 1);
// ?free=1 flies free from the start.
const freeFromStart = new URLSearchParams(location.search).get("free") === "1";
// ?seed=N opens the landscape of that seed; ?flight=... flies a shared
// flight over it (or over the bundled scene).
const seedOption = new URLSearchParams(location.search).get("seed");
const flightOption = new URLSearchParams(location.search).get("flight");

// ?detail=1 and the Sharp button: the picture drawn at the canvas's size in
// device pixels by the detail renderer (korvent_detail), not enlarged from
// 320 x 240. Set again at each fit, once the module runs.
const detailButton = document.getElementById("detail");
let detailOn = new URLSearchParams(location.search).get("detail") === "1";
let detailModule = null;
function applyDetail() {
  detailButton.setAttribute("aria-pressed", String(detailOn));
  if (detailModule === null) {
    return;
  }
  const ratio = window.devicePixelRatio || 1;
  const width = detailOn ? Math.round(parseFloat(canvas.style.width) * ratio) : 0;
  const height = detailOn ? Math.round(parseFloat(canvas.style.height) * ratio) : 0;
  detailModule._korvent_detail(width, height);
}
detailButton.addEventListener("click", () => {
  detailButton.blur(); // a key press must end the flight, not press the button
  detailOn = !detailOn;
  applyDetail();
});

// The largest whole scale at which the picture fits the stage without
// scrolling (at least 1), placed on whole pixels so that every frame pixel
// becomes an exact square of screen pixels.
function fit() {
  const width = stage.clientWidth;
  const height = stage.clientHeight;
  const fitting = Math.max(1, Math.min(Math.floor(width / frameWidth),
                                       Math.floor(height / frameHeight)));
  const scale = fixedScale !== null ? fixedScale : fitting;
  canvas.style.width = `${frameWidth * scale}px`;
  canvas.style.height = `${frameHeight * scale}px`;
  canvas.style.left = `${Math.max(0, Math.floor((width - frameWidth * scale) / 2))}px`;
  canvas.style.top = `${Math.max(0, Math.floor((height - frameHeight * scale) / 2))}px`;
  canvas.dataset.scale = String(scale);
  applyDetail();
}
window.addEventListener("resize", fit);
// The bars above the picture grow and shrink too (the scene tools, an
// import's notes).
new ResizeObserver(fit).observe(stage);
document.addEventListener("fullscreenchange", () => {
  fullscreenButton.textContent = document.fullscreenElement ? "Leave full screen" : "Full screen";
  fit();
});
fit();

fullscreenButton.addEventListener("click", () => {
  fullscreenButton.blur(); // a key press must end the flight, not press the button
  if (document.fullscreenElement) {
    document.exitFullscreen().catch(() => {});
  } else {
    page.requestFullscreen().catch((error) => say(`Full screen is not available: ${error.message}`));
  }
});

function say(text, refused = false) {
  messageLine.textContent = text;
  messageLine.classList.toggle("refused", refused);
}

// What an import said about the pictures, one line each.
function showNotes(lines) {
  notesList.replaceChildren(...lines.map((line) => {
    const item = document.createElement("li");
    item.textContent = line;
    return item;
  }));
}

// Frames shown in the last second or so.
let fpsFrames = 0;
let fpsSince = performance.now();
function updateFps(module) {
  const now = performance.now();
  const shown = module.korventFramesShown || 0;
  fpsReadout.textContent = `${Math.round(((shown - fpsFrames) * 1000) / (now - fpsSince))} fps`;
  fpsFrames = shown;
  fpsSince = now;
}

// ---- The module's file system ---------------------------------------------

function makeFolders(fs, path) {
  let sofar = "";
  for (const part of path.split("/").filter((p) => p !== "")) {
    sofar += `/${part}`;
    if (!fs.analyzePath(sofar).exists) {
      fs.mkdir(sofar);
    }
  }
}

// Writes [{path, bytes}] under folder, making the folders the paths need.
function writeFiles(fs, folder, files) {
  makeFolders(fs, folder);
  for (const file of files) {
    const parts = file.path.split("/").filter((p) => p !== "" && p !== "." && p !== "..");
    if (parts.length === 0) {
      continue;
    }
    makeFolders(fs, [folder, ...parts.slice(0, -1)].join("/"));
    fs.writeFile([folder, ...parts].join("/"), file.bytes);
  }
}

// ---- Dropped scenes ---------------------------------------------------------

function readAllEntries(reader) {
  return new Promise((resolve, reject) => {
    const all = [];
    const next = () => reader.readEntries((batch) => {
      if (batch.length === 0) {
        resolve(all);
      } else {
        all.push(...batch);
        next();
      }
    }, reject);
    next();
  });
}

function fileOfEntry(entry) {
  return new Promise((resolve, reject) => entry.file(resolve, reject));
}

// Every file under entry, with its path below prefix.
async function collectEntry(entry, prefix, out) {
  const path = prefix === "" ? entry.name : `${prefix}/${entry.name}`;
  if (entry.isFile) {
    const file = await fileOfEntry(entry);
    out.push({ path, bytes: new Uint8Array(await file.arrayBuffer()) });
  } else if (entry.isDirectory) {
    for (const child of await readAllEntries(entry.createReader())) {
      await collectEntry(child, path, out);
    }
  }
}

// What was dropped: one folder is the scene (its name the label); files, or
// several things, make up the scene's folder themselves.
async function droppedScene(entries, plainFiles) {
  const files = [];
  if (entries.length === 1 && entries[0].isDirectory) {
    for (const child of await readAllEntries(entries[0].createReader())) {
      await collectEntry(child, "", files);
    }
    return { label: entries[0].name, files };
  }
  if (entries.length > 0) {
    for (const entry of entries) {
      await collectEntry(entry, "", files);
    }
  } else {
    for (const file of plainFiles) {
      files.push({ path: file.name, bytes: new Uint8Array(await file.arrayBuffer()) });
    }
  }
  return { label: "", files };
}

// ---- Steering free flight by degree -------------------------------------------
//
// Each source deflects the stick's four axes (faster, turn left, climb, look
// up; -256 .. 256, full as the key held); the module gets their sum.

const deflectionFull = 256;
const gamepadDeadZone = 0.15;

function clampDeflection(value) {
  return Math.max(-deflectionFull, Math.min(deflectionFull, Math.round(value)));
}

// A drag from where the pointer went down: a quarter of the picture's shown
// width away is full deflection.
function dragDeflection(from, to) {
  const reach = Math.max(1, canvas.getBoundingClientRect().width / 4);
  return { x: ((to.x - from.x) / reach) * deflectionFull, y: ((to.y - from.y) / reach) * deflectionFull };
}

function makeSteering(module, isFree) {
  const sources = { drag: [0, 0, 0, 0], finger: [0, 0, 0, 0], gamepad: [0, 0, 0, 0] };
  const pointers = new Map(); // pointerId -> {role: "steer" | "speed", from: {x, y}}

  function send() {
    const sum = [0, 1, 2, 3].map((axis) => clampDeflection(
      sources.drag[axis] + sources.finger[axis] + sources.gamepad[axis]));
    module._korvent_free_steer(sum[0], sum[1], sum[2], sum[3]);
  }

  function letGo(id) {
    const pointer = pointers.get(id);
    if (pointer) {
      pointers.delete(id);
      sources[pointer.role === "steer" ? "drag" : "finger"] = [0, 0, 0, 0];
      send();
    }
  }

  // The first pointer down steers (right turns right, up climbs); a second
  // finger sets the speed (up is faster). The pointer is captured, so a drag
  // goes on steering beyond the picture.
  stage.addEventListener("pointerdown", (event) => {
    if (!isFree() || (event.pointerType === "mouse" && event.button !== 0)) {
      return;
    }
    const steering = [...pointers.values()].some((p) => p.role === "steer");
    if (steering && event.pointerType !== "touch") {
      return;
    }
    event.preventDefault();
    stage.setPointerCapture(event.pointerId);
    pointers.set(event.pointerId, { role: steering ? "speed" : "steer",
      from: { x: event.clientX, y: event.clientY } });
  });
  stage.addEventListener("pointermove", (event) => {
    const pointer = pointers.get(event.pointerId);
    if (!pointer) {
      return;
    }
    event.preventDefault();
    const d = dragDeflection(pointer.from, { x: event.clientX, y: event.clientY });
    if (pointer.role === "steer") {
      sources.drag = [0, -d.x, -d.y, 0];
    } else {
      sources.finger = [-d.y, 0, 0, 0];
    }
    send();
  });
  for (const type of ["pointerup", "pointercancel", "lostpointercapture"]) {
    stage.addEventListener(type, (event) => letGo(event.pointerId));
  }
  // The wheel: a notch up is faster, down slower; never the page's zoom.
  stage.addEventListener("wheel", (event) => {
    if (!isFree()) {
      return;
    }
    event.preventDefault();
    module._korvent_free_wheel(event.deltaY < 0 ? 1 : event.deltaY > 0 ? -1 : 0);
  }, { passive: false });
  // While flying, fingers anywhere neither scroll nor zoom the page.
  document.addEventListener("touchmove", (event) => {
    if (isFree()) {
      event.preventDefault();
    }
  }, { passive: false });

  function reset() {
    for (const id of [...pointers.keys()]) {
      letGo(id);
    }
    sources.gamepad = [0, 0, 0, 0];
    send();
  }

  // The first gamepad, read once per animation frame (the Gamepad API has no
  // events for sticks): the left stick turns and climbs, the right one turns
  // and looks, the right trigger speeds up, the left one slows down. A and B
  // (buttons 0 and 1) start and leave free flight on going down. korvent
  // --free maps a controller the same way (voxel/freeflight_pad.cpp): a
  // change here is a change there.
  let wasDown = [false, false];
  function pollGamepad(onA, onB) {
    const pads = navigator.getGamepads ? Array.from(navigator.getGamepads()) : [];
    const pad = pads.find((p) => p && p.connected);
    const before = sources.gamepad;
    sources.gamepad = [0, 0, 0, 0];
    if (pad) {
      const axis = (i) => {
        const value = pad.axes[i] || 0;
        return Math.abs(value) < gamepadDeadZone ? 0 : value;
      };
      const button = (i) => (pad.buttons[i] ? pad.buttons[i].value : 0);
      const down = [0, 1].map((i) => Boolean(pad.buttons[i] && pad.buttons[i].pressed));
      if (isFree()) {
        sources.gamepad = [(button(7) - button(6)) * deflectionFull,
          -(axis(0) + axis(2)) * deflectionFull, -axis(1) * deflectionFull,
          -axis(3) * deflectionFull];
      }
      if (down[0] && !wasDown[0]) {
        onA();
      }
      if (down[1] && !wasDown[1]) {
        onB();
      }
      wasDown = down;
    }
    if (sources.gamepad.some((value, i) => value !== before[i])) {
      send();
    }
  }

  return { reset, pollGamepad };
}

// Every file of a folder in the module's file system, by name.
function readFolder(fs, folder) {
  return fs.readdir(folder).filter((name) => name !== "." && name !== ".." &&
    fs.isFile(fs.stat(`${folder}/${name}`).mode)).sort()
    .map((name) => ({ name, bytes: fs.readFile(`${folder}/${name}`) }));
}

function baseName(path) {
  return path.split("/").pop();
}

// A PNG or a BMP, by its first bytes.
function looksLikePicture(bytes) {
  const png = [0x89, 0x50, 0x4e, 0x47];
  return png.every((byte, i) => bytes[i] === byte) || (bytes[0] === 0x42 && bytes[1] === 0x4d);
}

// Two dropped pictures and no scene file are a height picture and a colour
// picture to import: {height, colour}, or {refusal} when it is not plain
// which is which; null when the files are not two pictures.
function picturesOf(files) {
  if (files.length !== 2 || !files.every((file) => looksLikePicture(file.bytes))) {
    return null;
  }
  const one = (test) => {
    const matching = files.filter((file) => test.test(baseName(file.path)));
    return matching.length === 1 ? matching[0] : null;
  };
  const colour = one(/colou?r|texture/i);
  const height = one(/height/i) || (colour ? files.find((file) => file !== colour) : null);
  if (height === null || baseName(files[0].path) === baseName(files[1].path)) {
    return { refusal: "Refused the pictures: name the height picture with \"height\" in its " +
      "name, and the colour picture otherwise" };
  }
  return { height, colour: files.find((file) => file !== height) };
}

function startPage(module) {
  const loadScene = module.cwrap("korvent_load_scene", "number", ["string", "string"]);
  const message = module.cwrap("korvent_message", "string", []);
  const fly = module.cwrap("korvent_fly", null, ["number"]);
  const gen = module.cwrap("korvent_gen", "number", ["string", "string"]);
  const importPictures = module.cwrap("korvent_import", "number",
    ["string", "string", "string", "number", "string"]);
  const flightScene = module.cwrap("korvent_flight_scene", "number",
    ["string", "number", "number", "number", "string"]);
  const madeText = module.cwrap("korvent_made_text", "string", []);
  const recordWrite = module.cwrap("korvent_record_write", "number", ["string"]);
  let made = 0; // folders made in the module's file system, each a new name
  const newFolder = (kind) => {
    makeFolders(module.FS, `/${kind}`); // the writers make the folder, not its parent
    return `/${kind}/${++made}`;
  };
  let free = false;
  const steering = makeSteering(module, () => free);
  // The scene shown: its folder, the name its download gets, and what makes
  // it again from a link (the seed, null for the bundled scene; the flight
  // over it, null for the scene's own; shareable false for dropped scenes).
  let shown = null;
  // The last free flight over the scene shown, written as a scene folder:
  // {folder, spacing, keys}.
  let recorded = null;
  const landscapes = new Map(); // seed -> its folder, made once

  function showFree(on) {
    free = on;
    freeButton.textContent = on ? "Back to the flight" : "Fly yourself";
    stage.classList.toggle("free", on);
    if (!on) {
      steering.reset();
    }
  }

  function flyFree() {
    if (!free && module._korvent_free_start() === 1) {
      showFree(true);
      say("Flying yourself. Escape goes back to the flight.");
    }
  }

  // The free flight just left, kept as a scene folder of its own; the words
  // to say about it, or "" when it was too short to record.
  function keepRecording() {
    const folder = newFolder("recorded");
    if (recordWrite(folder) !== 1) {
      return "";
    }
    const count = module._korvent_recorded_keys(0, 0);
    const out = module._malloc(count * 5 * 4);
    module._korvent_recorded_keys(out, count);
    const keys = module.HEAPF32.slice(out >> 2, (out >> 2) + count * 5);
    module._free(out);
    recorded = { folder, spacing: module._korvent_recorded_spacing(), keys };
    replayButton.hidden = false;
    return ` ${message()}: Replay, Download or Copy link under Scenes.`;
  }

  function leaveFree(why) {
    if (free) {
      module._korvent_free_end();
      showFree(false);
      say(why + keepRecording());
    }
  }

  module.onFlightEnded = () => say("The flight has ended: a key was pressed.");
  module.onFreeFlightEnded = () => {
    showFree(false);
    say("Back to the flight: Escape was pressed." + keepRecording());
  };

  freeButton.addEventListener("click", () => {
    freeButton.blur(); // keys must steer, not press the button again
    if (free) {
      leaveFree("Back to the flight.");
    } else {
      flyFree();
    }
  });

  const pollEveryFrame = () => {
    steering.pollGamepad(flyFree, () => leaveFree("Back to the flight."));
    requestAnimationFrame(pollEveryFrame);
  };
  requestAnimationFrame(pollEveryFrame);

  // The list shows the scene flown: the bundled one, a listed landscape, or
  // one more entry for any other.
  function showInList(seed, label) {
    let value = seed === null ? "default" : seed;
    if (![...scenesList.options].some((option) => option.value === value)) {
      value = seed === null ? "other" : seed;
      let option = [...scenesList.options].find((o) => o.value === value);
      if (seed === null || !option) {
        option = option || document.createElement("option");
        option.value = value;
        option.textContent = seed === null ? label : `Landscape ${seed}`;
        scenesList.append(option);
      }
    }
    scenesList.value = value;
  }

  // Flies the scene in folder; about: {name, seed, shareable, flight}.
  function flyScene(folder, label, about, words = null) {
    if (loadScene(folder, label) !== 1) {
      say(message(), true);
      return false;
    }
    showFree(false); // a new scene starts on its own path
    shown = { folder, ...about };
    recorded = null;
    replayButton.hidden = true;
    showInList(about.seed, about.shareable ? label : "A dropped scene");
    say(words !== null ? words : label === "" ? "Flying the dropped scene." : `Flying "${label}".`);
    fly(heldMs === null ? -1 : heldMs);
    return true;
  }

  const bundled = { name: "korvent-default", seed: null, shareable: true, flight: null };
  function flyBundled() {
    return flyScene("/scenes/default", "scenes/default", bundled);
  }

  // The landscape of a seed, made once; null (and the refusal said) when
  // the seed is no seed.
  function landscapeFolder(seed) {
    if (!landscapes.has(seed)) {
      const folder = newFolder("landscapes");
      if (gen(seed, folder) !== 1) {
        say(madeText(), true);
        return null;
      }
      landscapes.set(seed, folder);
    }
    return landscapes.get(seed);
  }

  function landscapeAbout(seed) {
    const plain = BigInt(seed).toString(); // 007 is seed 7
    return { name: `korvent-seed-${plain}`, seed: plain, shareable: true, flight: null };
  }

  function flyLandscape(seed) {
    const folder = landscapeFolder(seed);
    if (folder === null) {
      return false;
    }
    const about = landscapeAbout(seed);
    return flyScene(folder, `landscape ${about.seed}`, about, `Flying landscape ${about.seed}.`);
  }

  // A flight ({spacing, keys}) over the scene in base (about its about), as
  // a shared link gives it; the refusal said when it does not fly.
  function flyFlight(base, about, flight) {
    const folder = newFolder("flights");
    const values = module._malloc(Math.max(1, flight.keys.length) * 4);
    module.HEAPF32.set(flight.keys, values >> 2);
    const written = flightScene(base, values, flight.keys.length / 5, flight.spacing, folder);
    module._free(values);
    if (written !== 1) {
      say(madeText(), true);
      return false;
    }
    const name = about.name.endsWith("-flight") ? about.name : `${about.name}-flight`;
    return flyScene(folder, "the shared flight", { ...about, name, flight },
      `Flying the shared flight over ${about.seed === null ? "the bundled scene" : `landscape ${about.seed}`}.`);
  }

  // Waits a moment for the browser to show what was said, as making a
  // landscape keeps the page busy for a while.
  function afterSaying(text, then) {
    say(text);
    setTimeout(then, 30);
  }

  scenesList.addEventListener("change", () => {
    scenesList.blur(); // keys must go to the flight again
    const value = scenesList.value;
    if (value === "default") {
      flyBundled();
    } else if (/^[0-9]+$/.test(value)) {
      afterSaying(`Making landscape ${value}...`, () => flyLandscape(value));
    }
  });

  newButton.addEventListener("click", () => {
    newButton.blur();
    seedInput.blur();
    let seed = seedInput.value.trim();
    if (seed === "") {
      seed = String(Math.floor(Math.random() * 4294967296));
      seedInput.value = seed;
    }
    afterSaying(`Making landscape ${seed}...`, () => flyLandscape(seed));
  });
  seedInput.addEventListener("keydown", (event) => {
    if (event.key === "Enter") {
      newButton.click();
    }
  });
  tileBox.addEventListener("change", () => tileBox.blur());
  moreButton.addEventListener("click", () => {
    moreButton.blur();
    sceneBar.hidden = !sceneBar.hidden;
    moreButton.setAttribute("aria-expanded", String(!sceneBar.hidden));
  });

  replayButton.addEventListener("click", () => {
    replayButton.blur();
    if (recorded !== null) {
      const flight = { spacing: recorded.spacing, keys: recorded.keys };
      const name = shown.name.endsWith("-flight") ? shown.name : `${shown.name}-flight`;
      flyScene(recorded.folder, "your flight", { ...shown, name, flight }, "Replaying your flight.");
    }
  });

  // The recorded flight's folder when there is one, else the scene's, as a
  // zip named after it.
  downloadButton.addEventListener("click", () => {
    downloadButton.blur();
    if (shown === null) {
      return;
    }
    const folder = recorded !== null ? recorded.folder : shown.folder;
    const name = recorded !== null && !shown.name.endsWith("-flight") ? `${shown.name}-flight`
      : shown.name;
    const zip = zipFolder(name, readFolder(module.FS, folder));
    const url = URL.createObjectURL(new Blob([zip], { type: "application/zip" }));
    const anchor = document.createElement("a");
    anchor.href = url;
    anchor.download = `${name}.zip`;
    document.body.append(anchor);
    anchor.click();
    anchor.remove();
    setTimeout(() => URL.revokeObjectURL(url), 60000);
    say(`Downloaded ${name}.zip: unzip it and fly its folder with korvent.`);
  });

  // A link that flies the scene shown again: its seed, and the recorded
  // flight (or the shared flight shown) packed in.
  async function linkToShown() {
    const flight = recorded !== null ? recorded : shown.flight;
    const query = new URLSearchParams();
    if (shown.seed !== null) {
      query.set("seed", shown.seed);
    }
    if (flight !== null) {
      query.set("flight", await encodeFlight(flight.spacing, flight.keys));
    }
    const text = query.toString();
    return `${location.origin}${location.pathname}${text === "" ? "" : `?${text}`}`;
  }

  linkButton.addEventListener("click", () => {
    linkButton.blur();
    if (shown === null) {
      return;
    }
    if (!shown.shareable) {
      say("No link for a dropped scene: its pictures do not fit in a link. Download it instead.",
        true);
      return;
    }
    linkToShown().then((url) => {
      const show = (words) => {
        const anchor = document.createElement("a");
        anchor.href = url;
        anchor.textContent = "the link";
        messageLine.replaceChildren(words, anchor);
        messageLine.classList.remove("refused");
      };
      show("Copying ");
      return navigator.clipboard.writeText(url).then(() => show("Copied "),
        () => show("Copy this: "));
    }).catch((error) => say(`No link: ${error.message}`, true));
  });

  function importDropped(pictures) {
    if (pictures.refusal) {
      showNotes([]);
      say(pictures.refusal, true);
      return;
    }
    // The import runs beside the pictures, so that its notes name them as
    // korvent-tool import names files given by their names alone.
    const place = newFolder("pictures");
    const height = baseName(pictures.height.path);
    const colour = baseName(pictures.colour.path);
    writeFiles(module.FS, place, [{ path: height, bytes: pictures.height.bytes },
      { path: colour, bytes: pictures.colour.bytes }]);
    const folder = newFolder("imported");
    const here = module.FS.cwd();
    module.FS.chdir(place);
    const seed = seedInput.value.trim() === "" ? "1" : seedInput.value.trim();
    const madeIt = importPictures(height, colour, seed, tileBox.checked ? 1 : 0, folder) === 1;
    module.FS.chdir(here);
    const lines = madeText().split("\n").filter((line) => line !== "");
    if (!madeIt) {
      showNotes([]);
      say(lines.length > 0 ? lines[lines.length - 1] : "Refused the pictures", true);
      return;
    }
    const about = { name: "korvent-imported", seed: null, shareable: false, flight: null };
    if (flyScene(folder, "", about, `Flying the scene made of ${height} and ${colour}.`)) {
      showNotes(lines);
    }
  }

  // Anything dropped beside the picture is ignored rather than opened by the
  // browser in place of the page.
  for (const type of ["dragover", "drop"]) {
    window.addEventListener(type, (event) => event.preventDefault());
  }
  canvas.addEventListener("dragover", (event) => {
    event.preventDefault();
    event.dataTransfer.dropEffect = "copy";
  });
  canvas.addEventListener("drop", (event) => {
    event.preventDefault();
    // The entries must be taken while the drop event runs.
    const items = Array.from(event.dataTransfer.items || []);
    const entries = items.filter((item) => item.kind === "file" && item.webkitGetAsEntry)
      .map((item) => item.webkitGetAsEntry()).filter((entry) => entry !== null);
    const plainFiles = Array.from(event.dataTransfer.files || []);
    droppedScene(entries, plainFiles).then((scene) => {
      const pictures = picturesOf(scene.files);
      if (pictures !== null) {
        afterSaying("Making a scene of the pictures...", () => importDropped(pictures));
        return;
      }
      const folder = newFolder("drops");
      writeFiles(module.FS, folder, scene.files);
      if (flyScene(folder, scene.label, { name: scene.label === "" ? "korvent-scene" : scene.label,
        seed: null, shareable: false, flight: null })) {
        showNotes([]);
      }
    }).catch((error) => say(`The dropped files cannot be read: ${error.message}`, true));
  });

  setInterval(() => updateFps(module), 1000);

  // The scene the address asks for, once the bundled one flies: a seed's
  // landscape, a shared flight over it or over the bundled scene. What
  // cannot be had is refused in one line, and the bundled scene stays.
  async function openAsked() {
    let base = "/scenes/default";
    let about = bundled;
    if (seedOption !== null) {
      const folder = landscapeFolder(seedOption);
      if (folder === null) {
        return false;
      }
      base = folder;
      about = landscapeAbout(seedOption);
      if (flightOption === null) {
        return flyScene(folder, `landscape ${about.seed}`, about, `Flying landscape ${about.seed}.`);
      }
    }
    if (flightOption !== null) {
      let flight;
      try {
        flight = await decodeFlight(flightOption);
      } catch (error) {
        say(`Refused the link: its flight ${error.message}`, true);
        return false;
      }
      return flyFlight(base, about, flight);
    }
    return true;
  }

  Promise.all(defaultSceneFiles.map((name) => fetch(`scenes/default/${name}`).then((response) => {
    if (!response.ok) {
      throw new Error(`scenes/default/${name}: ${response.status} ${response.statusText}`);
    }
    return response.arrayBuffer();
  }).then((buffer) => ({ path: name, bytes: new Uint8Array(buffer) })))).then(async (files) => {
    writeFiles(module.FS, "/scenes/default", files);
    if (flyBundled()) {
      await openAsked();
      if (freeFromStart) {
        flyFree();
      }
    }
  }).catch((error) => say(`The default scene cannot be fetched: ${error.message}`, true));
}

createKorvent({ korventCanvas: canvas }).then((module) => {
  window.korvent = module; // for the tests and the curious
  if (module._korvent_start() !== 1) {
    say("This browser gives the page no 2D canvas.", true);
    return;
  }
  detailModule = module;
  applyDetail();
  startPage(module);
}, (error) => say(`This browser cannot run the page (it needs WebAssembly with SIMD): ${
  error.message}`, true));
