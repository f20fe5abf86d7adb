// The page's side of the engine worker: UCI lines out, printed lines in, one search at a time.

const RESULT_TEXT = /^(1-0|0-1|1\/2-1\/2) \{/;

export class Engine {
  constructor(url = "vorkin.worker.js") {
    this.worker = new Worker(url);
    // Without cross-origin isolation the engine cannot read a line while it thinks.
    this.canStop = self.crossOriginIsolated === true;
    this.lineListeners = new Set();
    this.waiters = new Set();
    this.current = null;
    this.generation = 0;
    this.queue = Promise.resolve();
    this.worker.onmessage = (e) => this.onLine(String(e.data));
  }

  onLine(line) {
    for (const listener of this.lineListeners) listener(line);
    for (const waiter of [...this.waiters]) {
      if (waiter.test(line)) {
        this.waiters.delete(waiter);
        waiter.resolve(line);
      }
    }
    const search = this.current;
    if (search === null) return;
    if (line.startsWith("info ")) {
      if (!search.cancelled && search.onInfo) search.onInfo(line);
    } else if (line.startsWith("bestmove") || RESULT_TEXT.test(line)) {
      // A finished game gets its result text instead of a move.
      this.current = null;
      const move = line.startsWith("bestmove") ? line.split(" ")[1] : null;
      search.resolve(search.cancelled ? null : move);
    }
  }

  send(line) {
    this.worker.postMessage(line);
  }

  waitFor(test) {
    return new Promise((resolve) => this.waiters.add({ test, resolve }));
  }

  async start() {
    const ok = this.waitFor((l) => l === "uciok");
    this.send("uci");
    await ok;
    await this.ready();
  }

  ready() {
    const ok = this.waitFor((l) => l === "readyok");
    this.send("isready");
    return ok;
  }

  // Sends the setup lines and the "go" line once the search before has ended; resolves with
  // the best move in coordinates, or null when the search was cancelled or had no move.
  search(setup, go, onInfo) {
    const generation = this.generation;
    const run = this.queue.then(
      () =>
        new Promise((resolve) => {
          if (generation !== this.generation) {
            resolve(null);
            return;
          }
          this.current = { onInfo, resolve, cancelled: false };
          for (const line of setup) this.send(line);
          this.send(go);
        }),
    );
    this.queue = run.catch(() => {});
    return run;
  }

  thinking() {
    return this.current !== null;
  }

  // Ends the running search; it still reports its move.
  stop() {
    if (this.current !== null && this.canStop) this.send("stop");
  }

  // Drops the running search and any waiting to run: their moves are not wanted any more.
  cancel() {
    this.generation++;
    if (this.current !== null) {
      this.current.cancelled = true;
      if (this.canStop) this.send("stop");
    }
  }
}

// The fields of one "info multipv" line, or null for any other line.
export function parseInfo(line) {
  if (!line.startsWith("info multipv ")) return null;
  const words = line.split(" ");
  const info = { multipv: 1, depth: 0, score: null, nodes: 0, nps: 0, time: 0, pv: [] };
  for (let i = 1; i < words.length; i++) {
    const word = words[i];
    if (word === "multipv") info.multipv = Number(words[++i]);
    else if (word === "depth") info.depth = Number(words[++i]);
    else if (word === "time") info.time = Number(words[++i]);
    else if (word === "nodes") info.nodes = Number(words[++i]);
    else if (word === "nps") info.nps = Number(words[++i]);
    else if (word === "score") {
      const kind = words[++i];
      info.score = { kind, value: Number(words[++i]) };
    } else if (word === "pv") {
      info.pv = words.slice(i + 1).filter((w) => w !== "");
      break;
    }
  }
  return info;
}
