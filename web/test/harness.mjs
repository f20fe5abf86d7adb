// What the browser tests share: the built page served by tools/serve-web.py, and Chromium from
// the system driven by playwright-core (which never downloads a browser of its own).
import { spawn, spawnSync } from "node:child_process";
import { existsSync, mkdtempSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { delimiter, dirname, join, resolve } from "node:path";
import { fileURLToPath } from "node:url";
import { chromium } from "playwright-core";

export const ROOT = resolve(dirname(fileURLToPath(import.meta.url)), "../..");
export const DIST = process.env.VORKIN_WEB_DIST || join(ROOT, "dist/web");

// VORKIN_CHROMIUM names the browser; otherwise the first Chromium on PATH.
export function findChromium() {
  if (process.env.VORKIN_CHROMIUM) return process.env.VORKIN_CHROMIUM;
  for (const dir of (process.env.PATH || "").split(delimiter)) {
    for (const name of ["chromium", "chromium-browser", "google-chrome"]) {
      const path = join(dir, name);
      if (existsSync(path)) return path;
    }
  }
  return null;
}

// Why the browser tests cannot run here, or null when they can.
export function whySkipped() {
  if (!existsSync(join(DIST, "index.html"))) return `no page built in ${DIST} (tools/build-web.sh)`;
  if (!findChromium()) return "no Chromium on PATH (or in VORKIN_CHROMIUM)";
  return null;
}

// Serves dist/web (or dir) on a free port; resolves with its address and a stop function.
export function serve({ isolated = true, dir = DIST } = {}) {
  const args = [join(ROOT, "tools/serve-web.py"), "--port", "0", "--quiet", "--dir", dir];
  if (!isolated) args.push("--not-isolated");
  const python = spawnSync("python3", ["--version"]).status === 0 ? "python3" : "python";
  const server = spawn(python, args, { stdio: ["ignore", "pipe", "inherit"] });
  // Also when a run ends early: no server outlives the tests.
  process.on("exit", () => server.kill());
  return new Promise((resolveServer, reject) => {
    let text = "";
    server.stdout.on("data", (chunk) => {
      text += chunk;
      const match = text.match(/at (http:\/\/[^ ]+\/)/);
      if (match) resolveServer({ url: match[1], stop: () => server.kill() });
    });
    server.on("exit", (code) => reject(new Error(`the server ended (status ${code})`)));
  });
}

// A fresh headless browser with its own profile. The flags keep it off the network: the page
// must need nothing beyond its own origin.
export async function launch() {
  const profile = mkdtempSync(join(tmpdir(), "vorkin-chromium-"));
  const context = await chromium.launchPersistentContext(profile, {
    executablePath: findChromium(),
    headless: true,
    args: [
      "--disable-gpu",
      "--disable-quic",
      "--no-first-run",
      "--disable-background-networking",
      "--disable-component-update",
      "--disable-sync",
    ],
    viewport: { width: 1280, height: 900 },
  });
  return {
    context,
    async close() {
      await context.close();
      rmSync(profile, { recursive: true, force: true });
    },
  };
}

// Opens the page and records what a test must never see: console errors, uncaught
// exceptions, and requests that leave the page's origin. Every line the engine's worker posts
// is kept in window.engineLines.
export async function openPage(context, url) {
  await context.addInitScript(() => {
    window.engineLines = [];
    const PageWorker = window.Worker;
    window.Worker = class extends PageWorker {
      constructor(...args) {
        super(...args);
        this.addEventListener("message", (e) => window.engineLines.push(String(e.data)));
      }
    };
  });
  const page = await context.newPage();
  const problems = [];
  page.on("console", (m) => {
    if (m.type() === "error") problems.push(`console: ${m.text()}`);
  });
  page.on("pageerror", (e) => problems.push(`exception: ${e.message}`));
  const origin = new URL(url).origin;
  page.on("request", (r) => {
    const u = r.url();
    if (!u.startsWith("data:") && new URL(u).origin !== origin) problems.push(`request to ${u}`);
  });
  await page.goto(url);
  await page.waitForSelector("body[data-engine=ready]", { timeout: 30000 });
  return { page, problems };
}

export function engineLines(page) {
  return page.evaluate(() => window.engineLines.slice());
}

// Waits for a line of the engine matching pattern after the first `from` lines; resolves with
// its index.
export async function waitForLine(page, pattern, { from = 0, timeout = 30000 } = {}) {
  const handle = await page.waitForFunction(
    ([source, flags, start]) => {
      const re = new RegExp(source, flags);
      const i = window.engineLines.findIndex((l, k) => k >= start && re.test(l));
      return i >= 0 ? i + 1 : 0;
    },
    [pattern.source, pattern.flags, from],
    { timeout, polling: 20 },
  );
  return (await handle.jsonValue()) - 1;
}

// A move made as a person makes it: a click on the piece's square, then on the target's.
export async function clickMove(page, from, to) {
  // Pieces move for 150 ms after a change, and a click meanwhile is lost, as it is for a person.
  await page.waitForTimeout(200);
  for (const square of [from, to]) {
    // The board draws its squares anew when it turns or resizes: ask until one stays.
    const target = page.locator(`#board .board [data-square="${square}"]`);
    let box = null;
    for (let i = 0; i < 50 && box === null; i++) {
      box = await target.boundingBox();
      if (box === null) await page.waitForTimeout(20);
    }
    await page.mouse.click(box.x + box.width / 2, box.y + box.height / 2);
  }
}
