// Firefox (Debian's firefox-esr) for the page test, through puppeteer-core
// over WebDriver BiDi, behind the few calls of playwright's API that the
// test makes: playwright-core cannot drive a stock Firefox, and one test
// body for both browsers keeps their checks the same.
import puppeteer from "puppeteer-core";

const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

// An element the test reads or switches, found again at each call as
// playwright's locators are.
function locator(page, selector) {
  return {
    isChecked: () => page.$eval(selector, (e) => e.checked),
    isDisabled: () => page.$eval(selector, (e) => e.disabled),
    textContent: () => page.$eval(selector, (e) => e.textContent),
    count: () => page.$$eval(selector, (all) => all.length),
    // a click, so that the page hears the change as from a user
    setChecked: (on) => page.$eval(selector, (e, on) => { if (e.checked !== on) e.click(); }, on),
  };
}

function wrapPage(page) {
  return {
    on: (event, handler) => page.on(event, handler),
    goto: (url) => page.goto(url),
    close: () => page.close(),
    locator: (selector) => locator(page, selector),
    check: (selector) => locator(page, selector).setChecked(true),
    click: (selector) => page.click(selector),
    // the value set and announced as typing would
    fill: (selector, text) => page.$eval(selector, (e, text) => {
      e.focus();
      e.value = text;
      e.dispatchEvent(new Event("input", { bubbles: true }));
    }, text),
    press: async (selector, key) => {
      await page.focus(selector);
      await page.keyboard.press(key);
    },
    evaluate: (fn, arg) => page.evaluate(fn, arg),
    waitForFunction: (fn, arg, options = {}) =>
      page.waitForFunction(fn, { polling: 20, timeout: options.timeout ?? 30000 }, arg),
    waitForTimeout: (ms) => sleep(ms),
    setViewportSize: (size) => page.setViewport(size),
    screenshot: (options) => page.screenshot(options),
  };
}

// A route handler sees each request of each page, as playwright's does.
function wrapContext(context, viewport) {
  const routes = [];
  return {
    route: async (_pattern, handler) => routes.push(handler),
    newPage: async () => {
      const page = await context.newPage();
      await page.setViewport(viewport);
      if (routes.length) {
        await page.setRequestInterception(true);
        page.on("request", (request) => {
          const route = {
            request: () => ({ url: () => request.url() }),
            continue: () => request.continue(),
            abort: () => request.abort(),
          };
          for (const handler of routes) handler(route);
        });
      }
      return wrapPage(page);
    },
  };
}

export async function launchFirefox(executablePath) {
  const browser = await puppeteer.launch({ browser: "firefox", executablePath, headless: true, timeout: 60000 });
  return {
    newContext: async ({ viewport }) => wrapContext(await browser.createBrowserContext(), viewport),
    close: () => browser.close(),
  };
}
