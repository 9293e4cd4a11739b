// The page around the module: loads the default scene, fits the picture to
// the window at a whole scale, shows the frame rate, the Full screen button,
// scenes dropped onto the picture, and the ?t=MS and ?scale=N options.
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

function startPage(module) {
  const loadScene = module.cwrap("korvent_load_scene", "number", ["string", "string"]);
  const message = module.cwrap("korvent_message", "string", []);
  const fly = module.cwrap("korvent_fly", null, ["number"]);
  let drops = 0;

  module.onFlightEnded = () => say("The flight has ended: a key was pressed.");

  function flyScene(folder, label) {
    if (loadScene(folder, label) !== 1) {
      say(message(), true);
      return false;
    }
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
    flyScene("/scenes/default", "scenes/default");
  }).catch((error) => say(`The default scene cannot be fetched: ${error.message}`, true));
}

createKorvent({ korventCanvas: canvas }).then((module) => {
  window.korvent = module; // for the tests and the curious
  if (module._korvent_start() !== 1) {
    say("This browser gives the page no 2D canvas.", true);
    return;
  }
  startPage(module);
});
