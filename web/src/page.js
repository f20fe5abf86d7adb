// The page: a board to play Vorkin on or to analyse with it. The rules on the page side come
// from chess.js; the engine only ever sees "position" and "go" lines.
import { Chess } from "chess.js";
import { COLOR, Chessboard, FEN, INPUT_EVENT_TYPE } from "cm-chessboard/src/Chessboard.js";
import { MARKER_TYPE, Markers } from "cm-chessboard/src/extensions/markers/Markers.js";
import {
  PROMOTION_DIALOG_RESULT_TYPE,
  PromotionDialog,
} from "cm-chessboard/src/extensions/promotion-dialog/PromotionDialog.js";
import { Engine, parseInfo } from "./engine.js";

// Without isolation an analysis cannot be stopped, so it runs for this long.
const UNSTOPPABLE_ANALYSIS_MS = 10000;
const MAX_LOG_LINES = 400;

const $ = (id) => document.getElementById(id);

const engine = new Engine("vorkin.worker.js");
let game = new Chess();
let startFen = FEN.start;
let analysing = false;
let analysisLines = [];
let lastScoreNps = 0;

const board = new Chessboard($("board"), {
  position: FEN.start,
  assetsUrl: "assets/",
  style: { pieces: { file: "pieces/standard.svg" }, animationDuration: 150 },
  extensions: [{ class: Markers, props: { autoMarkers: MARKER_TYPE.frame } }, { class: PromotionDialog }],
});

// ---- settings ----

const side = () => $("side").value; // "w", "b" or "watch"
const moveTime = () => Number($("movetime").value);

function strengthLines() {
  const level = $("level").value;
  if (level === "full") return ["setoption name UCI_LimitStrength value false"];
  return ["setoption name UCI_LimitStrength value true", `setoption name UCI_Elo value ${level}`];
}

function positionLine() {
  const moves = game.history({ verbose: true }).map((m) => m.lan);
  return `position fen ${startFen}${moves.length ? " moves " + moves.join(" ") : ""}`;
}

// ---- the game ----

function result() {
  if (game.isCheckmate()) {
    return game.turn() === "w" ? ["0-1", "Black mates"] : ["1-0", "White mates"];
  }
  if (game.isStalemate()) return ["1/2-1/2", "Draw by stalemate"];
  if (game.isThreefoldRepetition()) return ["1/2-1/2", "Draw by repetition"];
  if (game.isDrawByFiftyMoves()) return ["1/2-1/2", "Draw by the fifty-move rule"];
  if (game.isInsufficientMaterial()) return ["1/2-1/2", "Draw: no mating material"];
  return null;
}

function enginesTurn() {
  return !analysing && result() === null && (side() === "watch" || game.turn() !== side());
}

function showStatus(text) {
  $("status").textContent = text;
}

function refresh(animated = true) {
  board.setPosition(game.fen(), animated);
  board.removeMarkers(MARKER_TYPE.square);
  const history = game.history({ verbose: true });
  const last = history[history.length - 1];
  if (last) {
    board.addMarker(MARKER_TYPE.square, last.from);
    board.addMarker(MARKER_TYPE.square, last.to);
  }
  showMoves(history);
  const over = result();
  if (over) {
    showStatus(`${over[1]}: ${over[0]}`);
  } else if (analysing) {
    showStatus(`${game.turn() === "w" ? "White" : "Black"} to move (analysis)`);
  } else if (enginesTurn()) {
    showStatus("Vorkin is thinking…");
  } else {
    showStatus(`Your move (${game.turn() === "w" ? "White" : "Black"})`);
  }
  $("pgn").value = pgn();
  updateInput();
}

function showMoves(history) {
  const list = $("moves");
  list.replaceChildren();
  const first = new Chess(startFen);
  let number = first.moveNumber();
  let item = null;
  history.forEach((move, i) => {
    if (move.color === "w" || i === 0) {
      item = document.createElement("li");
      item.value = number;
      item.textContent = move.color === "b" ? "… " : "";
      list.append(item);
    }
    item.textContent += move.san + " ";
    if (move.color === "b") number++;
  });
  list.scrollTop = list.scrollHeight;
}

function pgn() {
  const over = result();
  const you = side() === "watch" ? "Vorkin" : "You";
  game.setHeader("Event", "Vorkin in the browser");
  game.setHeader("Date", new Date().toISOString().slice(0, 10).replaceAll("-", "."));
  game.setHeader("White", side() === "w" ? you : "Vorkin");
  game.setHeader("Black", side() === "b" ? you : "Vorkin");
  game.setHeader("Result", over ? over[0] : "*");
  if (startFen !== FEN.start) {
    game.setHeader("SetUp", "1");
    game.setHeader("FEN", startFen);
  }
  return game.pgn();
}

function playMove(move) {
  try {
    return game.move(move);
  } catch {
    return null;
  }
}

// The position of the move asked of the engine and not yet answered: one search per position,
// however many controls ask for it.
let asked = null;

// Drops whatever the engine was asked for: the position has changed, or analysis takes over.
function cancelEngine() {
  asked = null;
  engine.cancel();
}

async function engineMove() {
  if (!enginesTurn()) return;
  const position = positionLine();
  if (asked === position) return;
  asked = position;
  const best = await engine.search(
    [...strengthLines(), "setoption name MultiPV value 1", position],
    `go movetime ${moveTime()}`,
    null,
  );
  if (asked === position && best !== null) asked = null;
  // A move for a position that has changed meanwhile (a take-back, a new game) is not played.
  if (best === null || analysing || !enginesTurn() || positionLine() !== position) return;
  const move = playMove({ from: best.slice(0, 2), to: best.slice(2, 4), promotion: best[4] });
  if (move === null) {
    console.error(`the engine's move ${best} is not legal in ${game.fen()}`);
    showStatus(`The engine answered with an illegal move (${best})`);
    return;
  }
  refresh();
  engineMove();
}

function newGame(fen = FEN.start) {
  cancelEngine();
  stopAnalysis();
  startFen = fen;
  game = new Chess(fen);
  board.setOrientation(side() === "b" ? COLOR.black : COLOR.white);
  refresh(false);
  engineMove();
}

function takeBack() {
  cancelEngine();
  if (side() === "watch") $("side").value = game.turn();
  // Back to the last position in which it was the player's move, one of the player's moves back.
  game.undo();
  while (game.history().length > 0 && !analysing && game.turn() !== side()) game.undo();
  refresh();
  if (analysing) startAnalysis();
  else engineMove();
}

// ---- move input ----

function updateInput() {
  board.disableMoveInput();
  if (result() !== null) return;
  if (analysing || (side() !== "watch" && game.turn() === side())) {
    board.enableMoveInput(onInput, game.turn() === "w" ? COLOR.white : COLOR.black);
  }
}

function afterPlayerMove() {
  refresh();
  if (analysing) startAnalysis();
  else engineMove();
}

function onInput(event) {
  switch (event.type) {
    case INPUT_EVENT_TYPE.moveInputStarted:
      return game.moves({ square: event.squareFrom }).length > 0;
    case INPUT_EVENT_TYPE.validateMoveInput: {
      const candidates = game
        .moves({ square: event.squareFrom, verbose: true })
        .filter((m) => m.to === event.squareTo);
      if (candidates.length === 0) return false;
      if (candidates[0].promotion) {
        const color = game.turn() === "w" ? COLOR.white : COLOR.black;
        board.showPromotionDialog(event.squareTo, color, (choice) => {
          if (choice.type === PROMOTION_DIALOG_RESULT_TYPE.pieceSelected) {
            playMove({ from: event.squareFrom, to: event.squareTo, promotion: choice.piece[1] });
            afterPlayerMove();
          } else {
            refresh(false);
          }
        });
        return true;
      }
      playMove({ from: event.squareFrom, to: event.squareTo });
      // The board finishes its own move first; only then may it be redrawn.
      setTimeout(afterPlayerMove);
      return true;
    }
    default:
      return undefined;
  }
}

// ---- analysis ----

function scoreText(score, whiteToMove) {
  if (!score) return "";
  const sign = whiteToMove ? 1 : -1;
  if (score.kind === "mate") return `#${sign * score.value}`;
  const cp = (sign * score.value) / 100;
  return (cp > 0 ? "+" : "") + cp.toFixed(2);
}

function lineText(pv) {
  const copy = new Chess(game.fen());
  const parts = [];
  for (const uci of pv.slice(0, 14)) {
    const color = copy.turn();
    const number = copy.moveNumber();
    let move;
    try {
      move = copy.move({ from: uci.slice(0, 2), to: uci.slice(2, 4), promotion: uci[4] });
    } catch {
      break;
    }
    if (color === "w") parts.push(`${number}. ${move.san}`);
    else parts.push(parts.length === 0 ? `${number}… ${move.san}` : move.san);
  }
  return parts.join(" ");
}

function showAnalysis() {
  const body = $("analysis").querySelector("tbody");
  body.replaceChildren();
  const whiteToMove = game.turn() === "w";
  for (const info of analysisLines) {
    if (!info) continue;
    const row = document.createElement("tr");
    for (const text of [
      String(info.depth),
      scoreText(info.score, whiteToMove),
      String(Math.round(info.nps / 1000)),
      lineText(info.pv),
    ]) {
      const cell = document.createElement("td");
      cell.textContent = text;
      row.append(cell);
    }
    body.append(row);
  }
}

function onAnalysisInfo(line) {
  const info = parseInfo(line);
  if (info === null || info.pv.length === 0) return;
  if (info.multipv === 1) analysisLines = [];
  analysisLines[info.multipv - 1] = info;
  lastScoreNps = info.nps;
  showAnalysis();
}

async function startAnalysis() {
  cancelEngine();
  analysing = true;
  analysisLines = [];
  showAnalysis();
  $("analyse").textContent = engine.canStop ? "Stop analysis" : "Analysing…";
  $("analyse").disabled = !engine.canStop;
  refresh(false);
  if (result() !== null) {
    stopAnalysis();
    return;
  }
  const go = engine.canStop ? "go infinite" : `go movetime ${UNSTOPPABLE_ANALYSIS_MS}`;
  const best = await engine.search(
    ["setoption name UCI_LimitStrength value false", `setoption name MultiPV value ${$("multipv").value}`, positionLine()],
    go,
    onAnalysisInfo,
  );
  // A search that ended by itself (not cancelled by a move or a new analysis) ends the analysis.
  if (best !== null && analysing) stopAnalysis();
}

function stopAnalysis() {
  if (!analysing) return;
  analysing = false;
  engine.stop();
  $("analyse").textContent = "Start analysis";
  $("analyse").disabled = false;
  refresh(false);
  engineMove();
}

// ---- controls ----

$("new-game").onclick = () => newGame();
$("side").onchange = () => {
  board.setOrientation(side() === "b" ? COLOR.black : COLOR.white);
  refresh(false);
  engineMove();
};
$("flip").onclick = () =>
  board.setOrientation(board.getOrientation() === COLOR.white ? COLOR.black : COLOR.white);
$("take-back").onclick = takeBack;
$("analyse").onclick = () => (analysing ? stopAnalysis() : startAnalysis());
$("multipv").onchange = () => {
  // Honoured by a running think too.
  if (analysing && engine.canStop) engine.send(`setoption name MultiPV value ${$("multipv").value}`);
};
$("set-fen").onclick = () => {
  const fen = $("fen").value.trim();
  try {
    new Chess(fen);
  } catch (e) {
    showStatus(`Not a position: ${e.message}`);
    return;
  }
  newGame(fen);
};
$("copy-pgn").onclick = async () => {
  const text = pgn();
  $("pgn").value = text;
  try {
    await navigator.clipboard.writeText(text);
    $("copy-state").textContent = "copied";
  } catch {
    $("pgn").select();
    $("copy-state").textContent = document.execCommand("copy") ? "copied" : "select the text below to copy it";
  }
};

// ---- the engine's own lines ----

const log = [];
engine.lineListeners.add((line) => {
  if (line.startsWith("info string error")) $("engine-state").textContent = line.slice(12);
  log.push(line);
  if (log.length > MAX_LOG_LINES) log.splice(0, log.length - MAX_LOG_LINES);
  $("log").textContent = log.join("\n");
});

if (!engine.canStop) {
  $("notice").hidden = false;
  $("notice").textContent =
    "This page is not served cross-origin isolated, so the engine cannot read a line while it " +
    `thinks: analysis runs for ${UNSTOPPABLE_ANALYSIS_MS / 1000} seconds and cannot be stopped.`;
}

refresh(false);
engine.start().then(() => {
  $("engine-state").textContent = engine.canStop ? "engine ready" : "engine ready (analysis cannot be stopped)";
  document.body.dataset.engine = "ready";
  engineMove();
});

// For the page's own tests and for the curious: the engine and the game, read-only in spirit.
window.vorkin = { engine, game: () => game, lastNps: () => lastScoreNps };
