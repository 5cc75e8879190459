// The page: reads the form, hands the formula to the worker, shows what
// comes back, and keeps the formula and options in the address's fragment.
/* global parseGeneralized, generalizedDot */
"use strict";

const DRAW_LIMIT = 300;  // states; a larger automaton is offered as text
const $ = (id) => document.getElementById(id);
const options = [...document.querySelectorAll("fieldset input[type=checkbox]")];
const outputs = { claim: ["Never claim", "claim", "kestro.pml"], hoa: ["HOA", "hoa", "kestro.hoa"],
  dot: ["Graphviz dot", "dot", "kestro.dot"] };

let worker = null;
let running = null;   // {id, formula, started, timer} of the translation under way
let last = null;      // {result, ms, formula} of the last translation shown
let serial = 0;

// A fresh worker; its module is compiled while the user types.
function startWorker() {
  worker = new Worker("worker.js");
  worker.onmessage = onWorkerMessage;
  worker.onerror = (e) => {
    e.preventDefault();
    finishRunning();
    showStatus(`The translation failed (${e.message || "worker error"}); the page restarted it.`);
    restartWorker();
  };
}

function restartWorker() {
  worker.terminate();
  startWorker();
}

function optionBits() {
  return options.reduce((bits, box) => bits | (box.checked ? Number(box.dataset.bit) : 0), 0);
}

function outputChoice() {
  return document.querySelector("input[name=output]:checked").value;
}

function showStatus(text) {
  $("status").textContent = text;
}

// ------------------------------------------------------ the fragment --

// #f=FORMULA&o=rd&out=hoa: a link shows what its sender saw.
function writeFragment() {
  const letters = options.filter((b) => b.checked).map((b) => b.id.slice(4)).join("");
  const parts = [`f=${encodeURIComponent($("formula").value)}`];
  if (letters) parts.push(`o=${letters}`);
  if (outputChoice() !== "claim") parts.push(`out=${outputChoice()}`);
  const fragment = "#" + parts.join("&");
  if (location.hash !== fragment) history.replaceState(null, "", fragment);
}

function readFragment() {
  const params = new URLSearchParams(location.hash.slice(1));
  if (!params.has("f")) return false;
  $("formula").value = params.get("f");
  const letters = params.get("o") || "";
  for (const box of options) box.checked = letters.includes(box.id.slice(4));
  const out = params.get("out");
  for (const radio of document.querySelectorAll("input[name=output]")) radio.checked = radio.value === (out in outputs ? out : "claim");
  return true;
}

// --------------------------------------------------------- translating --

function translate() {
  const formula = $("formula").value;
  writeFragment();
  if (running) restartWorker();  // the newer request wins
  finishRunning();
  const id = ++serial;
  running = { id, formula, started: performance.now() };
  running.timer = setInterval(() => {
    showStatus(`Translating… ${((performance.now() - running.started) / 1000).toFixed(1)} s (Stop or Escape ends it)`);
  }, 200);
  showStatus("Translating…");
  $("stop").disabled = false;
  worker.postMessage({ kind: "translate", id, formula, bits: optionBits() });
}

function finishRunning() {
  if (running) clearInterval(running.timer);
  running = null;
  $("stop").disabled = true;
}

function stop() {
  if (!running) return;
  const seconds = ((performance.now() - running.started) / 1000).toFixed(1);
  finishRunning();
  restartWorker();
  showStatus(`Stopped after ${seconds} s.`);
}

function onWorkerMessage(event) {
  const m = event.data;
  if (m.kind === "result") {
    if (!running || m.id !== running.id) return;
    const formula = running.formula;
    finishRunning();
    if (m.broken) restartWorker();
    show({ result: m.result, ms: m.ms, formula, id: m.id });
  } else if (m.kind === "failed") {
    finishRunning();
    showStatus(`kestro's WebAssembly module did not load (${m.message}); build the page again.`);
  } else if (m.kind === "picture") {
    if (!last || m.id !== last.id) return;
    const box = $(m.target);
    if (m.svg) box.innerHTML = m.svg;
    else box.textContent = m.error;
  }
}

// ------------------------------------------------------------ showing --

function show(shown) {
  last = shown;
  const r = shown.result;
  $("error").hidden = true;
  $("formula").removeAttribute("aria-invalid");
  if (!r.ok) {
    showError(r, shown.formula);
    $("result").hidden = !r.listing;
    showListing(r.listing);
    $("text").textContent = "";
    $("picture").textContent = "";
    $("generalized-figure").hidden = true;
    return;
  }
  showStatus(`${r.states} states, ${r.transitions} transitions, ${shown.ms.toFixed(1)} ms.`);
  // for the benchmark of the time from loading to the first claim
  if (!document.body.dataset.firstClaimMs) document.body.dataset.firstClaimMs = performance.now().toFixed(1);
  $("result").hidden = false;
  showText();
  showListing(r.listing);
  picture("picture", r.dot, r.states);
  const g = (optionBits() & 64) && r.listing ? parseGeneralized(r.listing) : null;
  $("generalized-figure").hidden = !g;
  $("generalized-picture").textContent = "";
  if (g) picture("generalized-picture", generalizedDot(g, shown.formula), g.states.length);
}

function showText() {
  if (!last || !last.result.ok) return;
  const [title, field] = outputs[outputChoice()];
  $("text-title").textContent = title;
  $("text").textContent = last.result[field];
}

function showListing(listing) {
  $("listing-section").hidden = !listing;
  $("listing").textContent = listing || "";
}

function picture(target, dot, states) {
  const box = $(target);
  if (states > DRAW_LIMIT) {
    box.innerHTML = "";
    const note = document.createElement("p");
    note.className = "note";
    note.textContent = `${states} states: too many to draw here. The dot text (Output: dot) can be drawn with Graphviz.`;
    box.append(note);
    return;
  }
  box.textContent = "Drawing…";
  worker.postMessage({ kind: "draw", id: last.id, target, dot });
}

// The report in place: the message, and the formula with the character
// under the command's caret marked, and selected in the field.
function showError(r, formula) {
  const at = charOffset(formula, r.offset);
  const box = $("error");
  box.innerHTML = "";
  const message = document.createElement("div");
  message.id = "error-message";
  message.textContent = r.token ? `${r.message}, saw '${r.token}'` : r.message;
  box.append(message);
  if (r.kind === "syntax" && formula) {
    const pre = document.createElement("pre");
    const mark = document.createElement("mark");
    // the caret may stand past the end of the text, as in the command's report
    mark.textContent = formula.slice(at, at + 1) || " ";
    pre.append(formula.slice(0, at).padEnd(at, " "), mark, formula.slice(at + 1));
    pre.id = "error-text";
    box.append(pre);
    const field = $("formula");
    field.setAttribute("aria-invalid", "true");
    field.dataset.errorAt = String(at);
    field.focus();
    field.setSelectionRange(at, Math.min(at + 1, formula.length));
  }
  box.hidden = false;
  const statuses = { syntax: "The formula has an error.", formula_too_long: "The formula is over 4095 characters long.",
    out_of_memory: "Not enough memory for this translation (the page has 2 GiB).", internal: "The translation failed." };
  showStatus(statuses[r.kind] || statuses.internal);
}

// The error's offset counts UTF-8 bytes; the field counts UTF-16 units.
function charOffset(formula, bytes) {
  const encoded = new TextEncoder().encode(formula);
  if (bytes >= encoded.length) return formula.length + (bytes - encoded.length);
  return new TextDecoder().decode(encoded.slice(0, bytes)).length;
}

function copyText() {
  navigator.clipboard.writeText($("text").textContent).then(
    () => showStatus("Copied."), () => showStatus("The browser refused the copy; select the text instead."));
}

function downloadText() {
  const [, , name] = outputs[outputChoice()];
  const link = document.createElement("a");
  link.href = URL.createObjectURL(new Blob([$("text").textContent], { type: "text/plain" }));
  link.download = name;
  link.click();
  setTimeout(() => URL.revokeObjectURL(link.href), 1000);
}

// ------------------------------------------------------------- wiring --

$("form").addEventListener("submit", (e) => {
  e.preventDefault();
  translate();
});
$("stop").addEventListener("click", stop);
document.addEventListener("keydown", (e) => {
  if (e.key === "Escape") stop();
});
for (const box of options) box.addEventListener("change", () => { if ($("formula").value) translate(); });
for (const radio of document.querySelectorAll("input[name=output]")) {
  radio.addEventListener("change", () => {
    writeFragment();
    showText();
  });
}
$("copy").addEventListener("click", copyText);
$("download").addEventListener("click", downloadText);
window.addEventListener("hashchange", () => {
  if (readFragment()) translate();
});

startWorker();
if (readFragment()) translate();
else showStatus("Type a formula and press Enter.");
$("formula").focus();
