// The page around the module: loads the default scene, fits the picture to
// the window at a whole scale, shows the frame rate, the Full screen button,
// scenes dropped onto the picture, and the ?t=MS and ?scale=N options; and
// free flight (the Fly yourself button, ?free=1), steered by the keys (in
// the module), a drag, fingers, the wheel and a gamepad.
// scripts/build-web.sh puts this script into index.html after the line that
// names the default scene's files (defaultSceneFiles).
/* global createKorvent, defaultSceneFiles */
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
}
window.addEventListener("resize", fit);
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

function startPage(module) {
  const loadScene = module.cwrap("korvent_load_scene", "number", ["string", "string"]);
  const message = module.cwrap("korvent_message", "string", []);
  const fly = module.cwrap("korvent_fly", null, ["number"]);
  let drops = 0;
  let free = false;
  const steering = makeSteering(module, () => free);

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

  function leaveFree(why) {
    if (free) {
      module._korvent_free_end();
      showFree(false);
      say(why);
    }
  }

  module.onFlightEnded = () => say("The flight has ended: a key was pressed.");
  module.onFreeFlightEnded = () => {
    showFree(false);
    say("Back to the flight: Escape was pressed.");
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

  function flyScene(folder, label) {
    if (loadScene(folder, label) !== 1) {
      say(message(), true);
      return false;
    }
    showFree(false); // a new scene starts on its own path
    say(label === "" ? "Flying the dropped scene." : `Flying "${label}".`);
    fly(heldMs === null ? -1 : heldMs);
    return true;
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
      drops += 1;
      const folder = `/drops/${drops}`;
      writeFiles(module.FS, folder, scene.files);
      flyScene(folder, scene.label);
    }).catch((error) => say(`The dropped files cannot be read: ${error.message}`, true));
  });

  setInterval(() => updateFps(module), 1000);

  Promise.all(defaultSceneFiles.map((name) => fetch(`scenes/default/${name}`).then((response) => {
    if (!response.ok) {
      throw new Error(`scenes/default/${name}: ${response.status} ${response.statusText}`);
    }
    return response.arrayBuffer();
  }).then((buffer) => ({ path: name, bytes: new Uint8Array(buffer) })))).then((files) => {
    writeFiles(module.FS, "/scenes/default", files);
    if (flyScene("/scenes/default", "scenes/default") && freeFromStart) {
      flyFree();
    }
  }).catch((error) => say(`The default scene cannot be fetched: ${error.message}`, true));
}

createKorvent({ korventCanvas: canvas }).then((module) => {
  window.korvent = module; // for the tests and the curious
  if (module._korvent_start() !== 1) {
    say("This browser gives the page no 2D canvas.", true);
    return;
  }
  startPage(module);
}, (error) => say(`This browser cannot run the page (it needs WebAssembly with SIMD): ${
  error.message}`, true));
