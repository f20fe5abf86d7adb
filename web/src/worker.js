// vorkin.worker.js: the engine as a Web Worker. A page writes
//   const engine = new Worker("vorkin.worker.js");
//   engine.onmessage = (e) => console.log(e.data);   // one printed line per message
//   engine.postMessage("uci");                        // one command line per message
//
// This script runs twice. As the worker the page made, it is a relay: it starts a second copy
// of itself that runs the engine, and passes lines both ways. The relay is never busy, so the
// page's lines reach it while the engine thinks; where the page is cross-origin isolated the
// relay writes them into shared memory, which the engine polls during a search.
import { createRing, localReader, ringReader, ringWriter } from "./channel.js";

const ENGINE_NAME = "vorkin-engine";
const encoder = new TextEncoder();

function relay() {
  const shared = self.crossOriginIsolated === true && typeof SharedArrayBuffer === "function";
  const engine = new Worker(self.location.href, { name: ENGINE_NAME });
  let send;
  if (shared) {
    const ring = createRing();
    const writer = ringWriter(ring);
    engine.postMessage({ vorkin: "start", ring });
    send = (line) => writer.write(encoder.encode(line + "\n"));
  } else {
    engine.postMessage({ vorkin: "start", ring: null });
    send = (line) => engine.postMessage(line);
  }
  engine.onmessage = (e) => {
    const m = e.data;
    if (typeof m === "string") {
      self.postMessage(m);
    } else if (m && m.vorkin === "exit") {
      engine.terminate();
      self.close();
    }
  };
  engine.onerror = (e) => {
    self.postMessage(`info string error: the engine stopped (${e.message || "no reason given"})`);
  };
  self.onmessage = (e) => {
    // One message is one line; a message with newlines in it is several, and a final newline
    // only ends the last of them.
    const lines = String(e.data).split(/\r?\n/);
    if (lines.length > 1 && lines[lines.length - 1] === "") lines.pop();
    for (const line of lines) send(line);
  };
}

function runEngine(ring) {
  const decoder = new TextDecoder();
  let pending = [];
  // Each printed line goes to the page as one message; blank lines carry nothing for a page.
  function flush() {
    if (pending.length === 0) return;
    const line = decoder.decode(new Uint8Array(pending));
    pending = [];
    if (line.trim() !== "") self.postMessage(line);
  }
  const input = ring ? ringReader(ring, flush) : localReader(flush);

  let stackTop = 0;
  let idle = false;
  // Runs the engine until it waits for input. Without shared memory that wait leaves the
  // engine's stack by an exception, which does not give back the stack space the engine's
  // frames held: it is set back to where it was before the first call.
  function run(entry) {
    idle = false;
    try {
      entry();
    } catch (e) {
      if (e !== "unwind") throw e;
    }
    flush();
    Module.stackRestore(stackTop);
    idle = true;
  }

  if (!ring) {
    self.onmessage = (e) => {
      input.push(encoder.encode(String(e.data) + "\n"));
      if (idle) run(() => Module._vorkin_web_resume());
    };
  }

  const Module = (self.Module = {
    vorkinInput: input,
    noInitialRun: true,
    stdout(c) {
      if (c === 10) flush();
      else if (c !== null && c !== undefined) {
        pending.push(c);
      }
    },
    stderr() {},
    print: () => {},
    printErr: () => {},
    preRun: [
      () => {
        if (self.vorkinBook) Module.FS.writeFile("/book.bin", self.vorkinBook);
        self.vorkinBook = null;
      },
    ],
    onRuntimeInitialized() {
      stackTop = Module.stackSave();
      run(() => Module.callMain([]));
    },
    onExit(status) {
      flush();
      self.postMessage({ vorkin: "exit", status });
    },
  });

  // The opening book is a file of the engine's own; without it the engine plays from its
  // text source, or with no book.
  fetch(new URL("book.bin", self.location.href))
    .then((r) => (r.ok ? r.arrayBuffer() : null))
    .catch(() => null)
    .then((book) => {
      self.vorkinBook = book ? new Uint8Array(book) : null;
      self.importScripts(new URL("vorkin.js", self.location.href).href);
    });
}

if (self.name === ENGINE_NAME) {
  self.onmessage = (e) => {
    const m = e.data;
    if (m && m.vorkin === "start") runEngine(m.ring);
  };
} else {
  relay();
}
