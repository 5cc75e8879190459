// The translation, away from the page: kestro's WebAssembly and the Graphviz
// renderer run here, so the page stays responsive and Stop can end a long
// translation by ending this worker.
/* global createKestro, Viz */
importScripts("kestro_web.js");

const ready = createKestro();
ready.catch((e) => postMessage({ kind: "failed", message: String(e) }));
let renderer = null;  // the Graphviz renderer, loaded on the first picture

// The formula as UTF-8 in the module's memory, the answer read back as JSON.
function translate(kestro, formula, bits) {
  const size = kestro.lengthBytesUTF8(formula);
  const text = kestro._malloc(size + 1);
  if (!text) return null;
  kestro.stringToUTF8(formula, text, size + 1);
  const answer = kestro._kestro_web_translate(text, size, bits);
  kestro._free(text);
  if (!answer) return null;
  const json = kestro.UTF8ToString(answer);
  kestro._kestro_web_free(answer);
  return JSON.parse(json);
}

async function draw(dot) {
  if (!renderer) {
    try {
      importScripts("viz-global.js");
    } catch (e) {
      return { error: "the Graphviz renderer (viz-global.js) is missing: run npm ci --prefix web and build again" };
    }
    renderer = await Viz.instance();
  }
  try {
    return { svg: renderer.renderString(dot, { format: "svg" }) };
  } catch (e) {
    return { error: String(e) };
  }
}

onmessage = async (event) => {
  const m = event.data;
  if (m.kind === "translate") {
    const kestro = await ready;
    const start = performance.now();
    let result;
    try {
      result = translate(kestro, m.formula, m.bits);
    } catch (e) {
      // a trap of the module, which cannot be used again: the page starts a new worker
      postMessage({ kind: "result", id: m.id, result: { ok: false, kind: "internal",
        message: `the translation stopped: ${e.message || e}`, token: "", offset: 0, listing: "" },
        ms: performance.now() - start, broken: true });
      return;
    }
    if (!result) {
      result = { ok: false, kind: "out_of_memory", message: "not enough memory", token: "", offset: 0, listing: "" };
    }
    postMessage({ kind: "result", id: m.id, result, ms: performance.now() - start });
  } else if (m.kind === "draw") {
    postMessage({ kind: "picture", id: m.id, target: m.target, ...(await draw(m.dot)) });
  }
};
