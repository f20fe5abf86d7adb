// The page in a real browser: headless Chromium against the built dist/web, served as a user
// serves it. Each test acts through the page's controls as a person would.
import assert from "node:assert/strict";
import { after, before, describe, test } from "node:test";
import { Chess } from "chess.js";
import { clickMove, engineLines, launch, openPage, serve, waitForLine, whySkipped } from "./harness.mjs";

const skip = whySkipped() || false;
if (skip) console.log(`browser tests skipped: ${skip}`);

// The speed the limiter holds at UCI_Elo 1200, in nodes per second.
const NPS_AT_1200 = 1124;

// The moves of the page's PGN, checked by a second copy of the rules: loadPgn refuses an
// illegal move.
function replay(pgn) {
  const game = new Chess();
  game.loadPgn(pgn);
  return game;
}

// A server and a browser for the tests of one describe block; filled in before they run.
function servedPage(options) {
  const server = {};
  const browser = {};
  before(async () => {
    Object.assign(server, await serve(options));
    Object.assign(browser, await launch());
  });
  after(async () => {
    await browser.close?.();
    server.stop?.();
  });
  return { server, browser };
}

// A line three times as long as the worker's input ring.
const LONG_LINE = "x".repeat(200000);

// Posts the messages to a worker of its own and collects what it says until it has answered
// isready `ready` times (or ten seconds have passed). Before "uci" each read prints a prompt,
// which begins the next line when a line is already waiting, as on a terminal.
function talk(page, messages, ready) {
  return page.evaluate(
    ([messages, ready]) =>
      new Promise((resolve) => {
        const worker = new Worker("vorkin.worker.js");
        const seen = [];
        worker.onmessage = (e) => {
          seen.push(e.data);
          if (seen.filter((l) => l.endsWith("readyok")).length === ready) {
            worker.postMessage("quit");
            resolve(seen);
          }
        };
        setTimeout(() => resolve(seen), 10000);
        for (const m of messages) worker.postMessage(m);
      }),
    [messages, ready],
  );
}

async function pgnOf(page) {
  return page.inputValue("#pgn");
}

describe("the page, served cross-origin isolated", { skip }, () => {
  const { server, browser } = servedPage({ isolated: true });

  test("loads with no error, all from its own origin, and the worker answers uciok", async () => {
    const { page, problems } = await openPage(browser.context, server.url);
    assert.equal(await page.evaluate(() => crossOriginIsolated), true);
    const lines = await engineLines(page);
    assert.ok(lines.includes("uciok"), lines.join("\n"));
    assert.ok(lines.includes("book.bin: 3396 nodes"), "the book is loaded at start");
    assert.equal(await page.isHidden("#notice"), true);
    assert.deepEqual(problems, []);
    await page.close();
  });

  test("the worker takes a message as its lines, a final newline ending the last, any length", async () => {
    const { page, problems } = await openPage(browser.context, server.url);
    const lines = await talk(page, ["isready\n", LONG_LINE, "isready\r\nisready"], 3);
    assert.equal(lines.filter((l) => l.includes("Line ignored: longer than 4095 characters")).length, 1);
    assert.equal(lines.filter((l) => l.endsWith("readyok")).length, 3, lines.join("\n"));
    // Before "uci" an empty line would be an unknown command.
    assert.deepEqual(lines.filter((l) => l.includes("Unknown command")), []);
    assert.deepEqual(problems, []);
    await page.close();
  });

  test("a move made on the board is answered by a legal engine move, also offline", async () => {
    const { page, problems } = await openPage(browser.context, server.url);
    // Once loaded, the page needs nothing more from the network.
    await browser.context.setOffline(true);
    await page.selectOption("#movetime", "500");
    await clickMove(page, "g1", "f3");
    await page.waitForFunction(() => window.vorkin.game().history().length === 2);
    const game = replay(await pgnOf(page));
    assert.equal(game.history()[0], "Nf3");
    assert.equal(game.history().length, 2);
    // The page's move list shows the same moves in standard notation.
    assert.match(await page.textContent("#moves"), new RegExp(`Nf3 ${game.history()[1]}`));
    await browser.context.setOffline(false);
    assert.deepEqual(problems, []);
    await page.close();
  });

  test("analysis shows lines of increasing depth, three of them, and stop ends it at once", async () => {
    const { page, problems } = await openPage(browser.context, server.url);
    await page.selectOption("#multipv", "3");
    const from = (await engineLines(page)).length;
    await page.click("#analyse");
    await waitForLine(page, /^info multipv 3 depth 9 /, { from });
    await page.waitForFunction(() => document.querySelectorAll("#analysis tbody tr").length === 3);

    const depths = (await engineLines(page))
      .slice(from)
      .map((l) => l.match(/^info multipv 1 depth (\d+) /))
      .filter(Boolean)
      .map((m) => Number(m[1]));
    assert.ok(depths.length >= 5, `depths ${depths}`);
    for (let i = 1; i < depths.length; i++) assert.ok(depths[i] >= depths[i - 1], `depths ${depths}`);
    assert.ok(depths.at(-1) > depths[0]);
    // The lines are shown in standard notation from the position analysed.
    const line = await page.textContent("#analysis tbody tr td:last-child");
    assert.match(line, /^1\. [NBRQK]?[a-h]?[1-8]?x?[a-h][1-8]/);

    const beforeStop = (await engineLines(page)).length;
    const stopped = Date.now();
    await page.click("#analyse");
    await waitForLine(page, /^bestmove /, { from: beforeStop });
    const took = Date.now() - stopped;
    assert.ok(took < 1000, `stop took ${took} ms`);
    assert.equal(await page.textContent("#analyse"), "Start analysis");
    assert.deepEqual(problems, []);
    await page.close();
  });

  test("a level of 1200 plays at the limited speed", async () => {
    const { page, problems } = await openPage(browser.context, server.url);
    await page.selectOption("#level", "1200");
    await page.selectOption("#movetime", "2000");
    await page.selectOption("#side", "b");
    // Out of the book, so that the engine searches.
    await page.fill("#fen", "r1bq1rk1/pp2bppp/2n1pn2/3p4/2PP4/2N1PN2/PP1B1PPP/R2QKB1R w KQ - 0 8");
    const from = (await engineLines(page)).length;
    await page.click("#set-fen");
    const end = await waitForLine(page, /^bestmove /, { from });
    // The printed nps divides whole milliseconds first; nodes and time tell the speed exactly.
    const speeds = (await engineLines(page))
      .slice(from, end)
      .map((l) => l.match(/^info time (\d+) nodes (\d+) nps \d+$/))
      .filter((m) => m && Number(m[1]) >= 200)
      .map((m) => Math.round((Number(m[2]) * 1000) / Number(m[1])));
    assert.ok(speeds.length > 0, "no speed was reported");
    for (const nps of speeds) {
      assert.ok(nps <= NPS_AT_1200 * 1.05 && nps >= NPS_AT_1200 * 0.8, `nps ${speeds}`);
    }
    assert.deepEqual(problems, []);
    await page.close();
  });

  test("controls used while the engine thinks never make it play a move of another position", async () => {
    const { page, problems } = await openPage(browser.context, server.url);
    await page.selectOption("#movetime", "500");
    // Out of the book, so that every answer takes its time.
    await page.fill("#fen", "r1bq1rk1/pp2bppp/2n1pn2/3p4/2PP4/2N1PN2/PP1B1PPP/R2QKB1R w KQ - 0 8");
    await page.click("#set-fen");
    await clickMove(page, "c4", "d5");
    await page.click("#take-back");
    await clickMove(page, "a2", "a3");
    // Watching asks for a move of the position the engine is already thinking about.
    await page.selectOption("#side", "watch");
    await page.waitForFunction(() => window.vorkin.game().history().length >= 4, null, { timeout: 20000 });
    await page.selectOption("#side", "w");
    await page.waitForTimeout(1000);
    const game = replay(await pgnOf(page));
    assert.equal(game.history()[0], "a3");
    assert.deepEqual(problems, [], "an engine move refused as illegal is reported as an error");
    await page.close();
  });

  test("a whole game of the engine against itself ends by the rules", { timeout: 600000 }, async () => {
    const { page, problems } = await openPage(browser.context, server.url);
    await page.selectOption("#movetime", "100");
    await page.selectOption("#side", "watch");
    await page.waitForFunction(() => /: (1-0|0-1|1\/2-1\/2)$/.test(document.querySelector("#status").textContent), null, {
      timeout: 580000,
      polling: 500,
    });
    const status = await page.textContent("#status");
    const pgn = await pgnOf(page);
    const game = replay(pgn);
    assert.ok(game.isGameOver(), pgn);
    const expected = game.isCheckmate()
      ? "mates"
      : game.isStalemate()
        ? "stalemate"
        : game.isThreefoldRepetition()
          ? "repetition"
          : game.isDrawByFiftyMoves()
            ? "fifty-move"
            : "no mating material";
    assert.ok(status.includes(expected), `${status} / ${expected}`);
    assert.match(pgn, new RegExp(`\\[Result "${status.split(": ")[1].replace("/", "\\/")}"\\]`));
    assert.deepEqual(problems, []);
    await page.close();
  });
});

describe("the page, served without isolation", { skip }, () => {
  const { server, browser } = servedPage({ isolated: false });

  test("still plays with timed searches and says that analysis cannot be stopped", async () => {
    const { page, problems } = await openPage(browser.context, server.url);
    assert.equal(await page.evaluate(() => crossOriginIsolated), false);
    assert.match(await page.textContent("#notice"), /cannot be stopped/);
    await page.selectOption("#movetime", "100");
    await clickMove(page, "e2", "e4");
    await page.waitForFunction(() => window.vorkin.game().history().length === 2);
    assert.equal(replay(await pgnOf(page)).history().length, 2);
    assert.equal(await page.isDisabled("#analyse"), false);
    const lines = await talk(page, [LONG_LINE, "isready"], 1);
    assert.ok(lines.some((l) => l.includes("Line ignored: longer than 4095 characters")), lines.join("\n"));
    assert.ok(lines.some((l) => l.endsWith("readyok")));
    assert.deepEqual(problems, []);
    await page.close();
  });
});
