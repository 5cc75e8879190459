// The page in headless Chromium (Debian's, driven by playwright-core) or
// Firefox (Debian's firefox-esr, through ./firefox.mjs): the claims it
// shows are the native command's, the picture has one node per state, an
// error marks its place in the field, Stop ends a long translation, and
// the page asks no other host for anything.
//
//   node web/test/page_test.mjs PAGE_DIR NATIVE_KESTRO SOURCE_DIR [--browser chromium|firefox]
//        [--screenshot FILE] [--timing FILE] [--memory]
import { chromium } from "playwright-core";
import { launchFirefox } from "./firefox.mjs";
import { execFileSync } from "node:child_process";
import { appendFileSync, readFileSync, readdirSync, writeFileSync, existsSync, statSync } from "node:fs";
import { createServer } from "node:http";
import path from "node:path";

const [pageDir, nativeKestro, sourceDir, ...rest] = process.argv.slice(2);
if (!sourceDir) {
  console.error("usage: page_test.mjs PAGE_DIR NATIVE_KESTRO SOURCE_DIR [--screenshot FILE] [--timing FILE] [--memory]");
  process.exit(2);
}
const flag = (name) => (rest.includes(name) ? rest[rest.indexOf(name) + 1] : null);
const CHROMIUM = process.env.KESTRO_CHROMIUM || "/usr/bin/chromium";
const FIREFOX = process.env.KESTRO_FIREFOX || "/usr/bin/firefox-esr";
const BROWSER = flag("--browser") || "chromium";
const STOP_BOUND_MS = 1000;

let failures = 0;
function check(ok, what) {
  if (!ok) failures++;
  console.log(`${ok ? "ok  " : "FAIL"} ${what}`);
}

// The command's output, as the page must show it.
function native(args) {
  try {
    return execFileSync(nativeKestro, args, { encoding: "utf8" });
  } catch (e) {
    return e.stdout;
  }
}

// ------------------------------------------------ a server on 127.0.0.1 --
const TYPES = { ".html": "text/html", ".js": "text/javascript", ".css": "text/css", ".wasm": "application/wasm" };
function serve(dir) {
  const server = createServer((req, res) => {
    const name = decodeURIComponent(new URL(req.url, "http://127.0.0.1").pathname);
    const file = path.join(dir, name === "/" ? "index.html" : path.normalize(name));
    if (!file.startsWith(dir) || !existsSync(file) || !statSync(file).isFile()) {
      res.writeHead(404).end();
      return;
    }
    res.writeHead(200, { "Content-Type": TYPES[path.extname(file)] || "application/octet-stream" });
    res.end(readFileSync(file));
  });
  return new Promise((resolve) => server.listen(0, "127.0.0.1", () => resolve(server)));
}

// A sample of the collections: every seventh formula.
function sample() {
  const dir = path.join(sourceDir, "tests", "data", "formulas");
  const all = readdirSync(dir).filter((f) => f.endsWith(".ltl")).sort()
    .flatMap((f) => readFileSync(path.join(dir, f), "utf8").split("\n").filter((l) => l.trim()));
  return all.filter((_, i) => i % 7 === 0);
}

function familyFormula(family, n) {
  const lines = readFileSync(path.join(sourceDir, "bench", "data", "families.tsv"), "utf8").split("\n");
  return lines.map((l) => l.split("\t")).find((c) => c[0] === family && c[1] === String(n))[2];
}

// ------------------------------------------------------ page helpers --
async function setOptions(page, letters) {
  for (const o of ["r", "d", "s", "l", "p", "o", "c", "a"]) {
    const box = page.locator(`#opt-${o}`);
    if ((await box.isChecked()) !== letters.includes(o)) {
      // a switch translates the field's formula again: let it finish
      await box.setChecked(letters.includes(o));
      await waitIdle(page);
    }
  }
}

async function waitIdle(page) {
  await page.waitForFunction(() => document.getElementById("stop").disabled, null, { timeout: 60000 });
}

// Types the formula and presses Enter; waits for the answer.
async function translate(page, formula) {
  await page.fill("#formula", formula);
  await page.press("#formula", "Enter");
  await waitIdle(page);
}

const shownText = (page) => page.locator("#text").textContent();
const claimStates = (claim) => claim.split("\n").filter((l) => /^[A-Za-z_][A-Za-z0-9_]*:\s*$/.test(l)).length;

async function svgNodes(page, box) {
  await page.waitForFunction((id) => document.querySelector(`#${id} svg`) ||
    document.querySelector(`#${id} .note`), box, { timeout: 30000 });
  return page.locator(`#${box} svg g.node`).count();
}

async function launchChromium() {
  const args = ["--headless", "--disable-gpu", "--disable-quic", "--no-first-run",
    "--disable-background-networking", "--disable-component-update", "--disable-sync"];
  if (process.getuid?.() === 0) args.push("--no-sandbox");
  return chromium.launch({ executablePath: CHROMIUM, args, timeout: 60000 });
}

// ------------------------------------------------------------ the test --
async function main() {
  const server = await serve(path.resolve(pageDir));
  const origin = `http://127.0.0.1:${server.address().port}`;
  const browser = BROWSER === "firefox" ? await launchFirefox(FIREFOX) : await launchChromium();
  const foreign = [];
  try {
    const context = await browser.newContext({ viewport: { width: 1200, height: 900 } });
    await context.route("**/*", (route) => {
      const url = route.request().url();
      if (url.startsWith(origin + "/") || url.startsWith("blob:") || url.startsWith("data:")) return route.continue();
      foreign.push(url);
      return route.abort();
    });
    const page = await context.newPage();
    const pageErrors = [];
    page.on("pageerror", (e) => pageErrors.push(String(e)));

    // Loaded with a formula in the fragment: the time to the first claim.
    const first = "[] (p -> <> q)";
    const t0 = Date.now();
    await page.goto(`${origin}/#f=${encodeURIComponent(first)}`);
    await page.waitForFunction(() => document.body.dataset.firstClaimMs, null, { timeout: 60000 });
    const wallMs = Date.now() - t0;
    const firstClaimMs = Number(await page.evaluate(() => document.body.dataset.firstClaimMs));
    check((await shownText(page)) === native(["-f", first]), "the claim of the fragment's formula, shown after load");
    check(await page.evaluate(() => document.activeElement.id === "formula" &&
      document.querySelector("input[type=text]").id === "formula"), "the first text field is the formula and has the focus");

    // Claims of a sample of the collections, by default and under -r.
    const formulas = sample();
    for (const letters of ["", "r"]) {
      await setOptions(page, letters);
      let same = 0;
      let drawn = 0;
      for (const f of formulas) {
        await translate(page, f);
        const claim = await shownText(page);
        if (claim === native((letters ? ["-r"] : []).concat(["-f", f]))) same++;
        else console.log(`  differs${letters ? " under -r" : ""}: ${f}`);
        if ((await svgNodes(page, "picture")) === claimStates(claim)) drawn++;
        else console.log(`  picture${letters ? " under -r" : ""} has other nodes than states: ${f}`);
      }
      check(same === formulas.length, `${same} of ${formulas.length} claims${letters ? " under -r" : ""} are the command's`);
      check(drawn === formulas.length, `${drawn} of ${formulas.length} pictures have one node per state`);
    }

    // The other outputs and switches.
    const f = "(p U q) && [] <> r";
    await setOptions(page, "rl");
    await translate(page, f);
    await page.check("input[name=output][value=hoa]");
    check((await shownText(page)) === native(["-r", "-l", "-H", "-f", f]), "HOA under -r -l is the command's -H");
    await page.check("input[name=output][value=dot]");
    check((await shownText(page)) === native(["-r", "-l", "-g", "-f", f]), "dot under -r -l is the command's -g");
    await setOptions(page, "pocad");
    check((await page.locator("#listing").textContent()) + (await page.evaluate(() => last.result.claim)) ===
      native(["-p", "-o", "-c", "-a", "-d", "-f", f]), "-p -o -c -a -d: the listing and the claim are the command's");
    const listing = await page.locator("#listing").textContent();
    const gba = await page.evaluate((l) => parseGeneralized(l), listing);
    check(gba && gba.states.length > 0 && (await svgNodes(page, "generalized-picture")) === gba.states.length,
      `describe: the generalized automaton drawn, one node per state (${gba && gba.states.length})`);
    check((await page.locator("#generalized-picture svg font[color], #generalized-picture svg text[fill='#b3005a']").count()) > 0,
      "describe: acceptance sets marked on its transitions");
    // Where -r ran a second construction, the generalized automaton drawn is
    // that of the one kept: 22 states of the second, 8 of the first.
    for (const [twice, states] of [["[](p -> X X X X X X <>q)", 22], ["[]((<>(X X X (!q)) U !q))", 8]]) {
      const g = await page.evaluate((l) => parseGeneralized(l), native(["-r", "-d", "-f", twice]));
      check(g && g.states.length === states, `describe under -r: the generalized automaton of the claim kept (${twice})`);
    }

    // The fragment reproduces what one sees.
    const hash = await page.evaluate(() => location.hash);
    const letters = new URLSearchParams(hash.slice(1)).get("o") || "";
    check([...letters].sort().join("") === "acdop" && hash.includes("out=dot"), `the fragment holds the options (${hash})`);
    const copy = await context.newPage();
    await copy.goto(`${origin}/${hash}`);
    await copy.waitForFunction(() => document.body.dataset.firstClaimMs, null, { timeout: 60000 });
    check((await copy.locator("#text").textContent()) === native(["-p", "-o", "-c", "-a", "-g", "-f", f]) &&
      (await copy.locator("#opt-d").isChecked()), "a link with the fragment shows the same");
    await copy.close();
    await page.check("input[name=output][value=claim]");
    await setOptions(page, "");

    // Over 300 states: the text and a note, no drawing.
    const big = Array.from({ length: 9 }, (_, i) => `<> p${i + 1}`).join(" && ");
    await translate(page, big);
    const bigClaim = await shownText(page);
    check(bigClaim === native(["-f", big]) && claimStates(bigClaim) > 300 &&
      (await page.locator("#picture .note").count()) === 1 && (await page.locator("#picture svg").count()) === 0,
      `${claimStates(bigClaim)} states: the claim and a note instead of a picture`);

    // An error in place, at the command's caret.
    for (const bad of ["p && (q || ", "p -> ) q", "p U #x"]) {
      await translate(page, bad);
      const report = native(["-f", bad]).split("\n");
      const at = report[2].indexOf("^") - "kestro: ".length;
      const shown = await page.evaluate(() => ({
        visible: !document.getElementById("error").hidden,
        message: document.getElementById("error-message").textContent,
        at: Number(document.getElementById("formula").dataset.errorAt),
        invalid: document.getElementById("formula").getAttribute("aria-invalid"),
        selection: document.getElementById("formula").selectionStart,
        before: document.querySelector("#error-text mark").previousSibling.textContent.length,
      }));
      check(shown.visible && "kestro: " + shown.message === report[0] && shown.at === at && shown.before === at &&
        shown.invalid === "true" && shown.selection === Math.min(at, bad.length),
        `error of '${bad}' shown in place at ${at}: ${shown.message}`);
    }

    // Stop ends a long translation, and the page works after.
    const long = familyFormula("and-gf", 12);
    await page.fill("#formula", long);
    await page.press("#formula", "Enter");
    await page.waitForTimeout(1500);
    const stillRunning = !(await page.locator("#stop").isDisabled());
    const stopAt = Date.now();
    await page.click("#stop");
    await waitIdle(page);
    const stopMs = Date.now() - stopAt;
    check(stillRunning && stopMs < STOP_BOUND_MS && /Stopped/.test(await page.locator("#status").textContent()),
      `Stop ends and-gf 12 in ${stopMs} ms`);
    await translate(page, "p U q");
    check((await shownText(page)) === native(["-f", "p U q"]), "after Stop the page translates again");

    // Past the memory bound (2 GiB) the report, not a dead page; about 25 s
    // of filling memory, so only when asked.
    if (rest.includes("--memory")) {
      const hungry = Array.from({ length: 16 }, (_, i) => `<> p${i + 1}`).join(" && ");
      await page.fill("#formula", hungry);
      await page.press("#formula", "Enter");
      await page.waitForFunction(() => document.getElementById("stop").disabled, null, { timeout: 180000 });
      const message = await page.locator("#error-message").textContent();
      await translate(page, "p U q");
      check(message.startsWith("not enough memory") && (await shownText(page)) === native(["-f", "p U q"]),
        `past 2 GiB: '${message}', and the page translates after`);
    }

    // Readable on a narrow screen: nothing wider than the window.
    await page.setViewportSize({ width: 360, height: 800 });
    const overflow = await page.evaluate(() => document.documentElement.scrollWidth - window.innerWidth);
    check(overflow <= 0, `on a 360-pixel screen nothing is wider than the window (${overflow} px over)`);
    await page.setViewportSize({ width: 1200, height: 900 });

    check(pageErrors.length === 0, `no script errors${pageErrors.length ? ": " + pageErrors.join("; ") : ""}`);
    check(foreign.length === 0, `no request to any other host${foreign.length ? ": " + foreign.join(" ") : ""}`);

    const shot = flag("--screenshot");
    if (shot) {
      await setOptions(page, "d");
      await translate(page, "[] (p -> <> q)");
      await svgNodes(page, "generalized-picture");
      await page.screenshot({ path: shot, fullPage: false });
      console.log(`screenshot in ${shot}`);
    }
    const timing = flag("--timing");
    if (timing) {
      // one line per run: the page's clock from the start of the load, and
      // the test's from the request
      if (!existsSync(timing)) writeFileSync(timing, "first claim after load, page clock (ms)\tfrom the request, test's clock (ms)\n");
      appendFileSync(timing, `${firstClaimMs}\t${wallMs}\n`);
    }
    console.log(`first claim ${firstClaimMs} ms after the start of the load (${wallMs} ms from goto)`);
  } finally {
    await browser.close();
    server.close();
  }
  console.log(failures ? `${failures} check(s) failed in ${BROWSER}` : `all checks passed in ${BROWSER}`);
  process.exit(failures ? 1 : 0);
}

// The whole test is bounded, whatever hangs.
setTimeout(() => {
  console.error("page test: over 5 minutes, stopped");
  process.exit(1);
}, 300000).unref();
main().catch((e) => {
  console.error(e);
  process.exit(1);
});
