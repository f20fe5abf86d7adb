// Search speed: fixed-depth iterative deepening over a fixed set of positions. The node total
// is a signature of the search's behaviour: pure speed work must leave it unchanged. Also
// compares the speed from the start position with the glaurung engine, when it is installed,
// run single-threaded in the same process run.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "bitboards.h"
#include "commands.h"
#include "eval.h"
#include "platform.h"
#include "search.h"
#include "timecontrol.h"
#include "zobrist.h"

#if defined(__unix__)
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

namespace {

struct BenchPosition {
  const char* name;
  const char* fen;
  int depth;
};

const BenchPosition POSITIONS[] = {
    {"start", "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1", 11},
    {"kiwipete", "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1", 10},
    {"italian", "r4rk1/1pp1qppp/p1np1n2/2b1p1B1/2B1P3/P1NP1N2/1PP1QPPP/R4RK1 w - - 0 10", 11},
    {"sicilian", "r1bqkb1r/pp2pppp/2np1n2/8/3NP3/2N5/PPP2PPP/R1BQKB1R w KQkq - 2 6", 11},
    {"center", "rnbqkb1r/p3pppp/1p6/2ppP3/3N4/2P5/PPP1QPPP/R1B1KB1R w KQkq - 0 1", 11},
    {"closed", "2q1rr1k/3bbnnp/p2p1pp1/2pPp3/PpP1P1P1/1P2BNNP/2BQ1PRK/7R b - - 0 1", 11},
    {"rooks", "8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - - 0 1", 16},
    {"rook-ending", "6k1/5pp1/3p3p/1p1P4/1P2r3/P4RPP/5PK1/8 w - - 0 1", 14},
};
constexpr int NUM_POSITIONS = int(sizeof(POSITIONS) / sizeof(POSITIONS[0]));

void InitOnce() {
  static const bool done = [] {
    InitBitboards();
    InitHashNumbers();
    InitEval();
    g_protocol = PROTOCOL_UCI;  // silent resize
    SetHashSize(32);
    // Not UCI while searching: no "info currmove" lines after the first second.
    g_protocol = PROTOCOL_CONSOLE;
    return true;
  }();
  (void)done;
}

// A think from cold tables, as "analyze" starts one, to a fixed depth with the full window.
U64 SearchToDepth(const Position& pos, int depth) {
  ClearPawnHash();
  g_multiPV = 1;
  g_limitStrength = false;
  ClearLimits();
  g_iterPV.clear();
  // No input poll: the benchmark reads nothing.
  ResetThink(THINK_ANALYZE, true);
  for (int d = 1; d <= depth; ++d) RootSearch(pos, -INFINITY_SCORE, INFINITY_SCORE, d);
  return g_nodes;
}

U64 g_signature[NUM_POSITIONS];
double g_seconds[NUM_POSITIONS];

void BM_Search(benchmark::State& state, int index) {
  InitOnce();
  const BenchPosition& bp = POSITIONS[index];
  Position pos;
  pos.SetFEN(bp.fen);
  U64 nodes = 0, total = 0;
  double seconds = 0;
  for (auto _ : state) {
    auto t0 = std::chrono::steady_clock::now();
    nodes = SearchToDepth(pos, bp.depth);
    seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    total += nodes;
  }
  g_signature[index] = nodes;
  g_seconds[index] = seconds / double(state.iterations());
  state.counters["nodes"] = double(nodes);
  state.counters["nps"] = benchmark::Counter(double(total), benchmark::Counter::kIsRate);
}

#if defined(__unix__)

// A UCI engine on two pipes.
class Engine {
public:
  bool Start(const char* path) {
    int toChild[2], fromChild[2];
    if (pipe(toChild) != 0) return false;
    if (pipe(fromChild) != 0) return false;
    m_pid = fork();
    if (m_pid < 0) return false;
    if (m_pid == 0) {
      dup2(toChild[0], 0);
      dup2(fromChild[1], 1);
      close(toChild[1]);
      close(fromChild[0]);
      execl(path, path, static_cast<char*>(nullptr));
      _exit(127);
    }
    close(toChild[0]);
    close(fromChild[1]);
    m_in = toChild[1];
    m_out = fromChild[0];
    signal(SIGPIPE, SIG_IGN);
    return true;
  }
  void Send(const char* text) {
    size_t n = std::strlen(text);
    if (write(m_in, text, n) != ssize_t(n)) m_failed = true;
  }
  // The next line, or false after timeoutMs without one or at the end of the output.
  bool ReadLine(std::string& line, int timeoutMs) {
    line.clear();
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
      size_t eol = m_buffer.find('\n');
      if (eol != std::string::npos) {
        line = m_buffer.substr(0, eol);
        m_buffer.erase(0, eol + 1);
        return true;
      }
      int left = int(std::chrono::duration_cast<std::chrono::milliseconds>(
                         deadline - std::chrono::steady_clock::now())
                         .count());
      if (left <= 0 || m_failed) return false;
      pollfd p{m_out, POLLIN, 0};
      if (poll(&p, 1, left) <= 0) return false;
      char chunk[4096];
      ssize_t got = read(m_out, chunk, sizeof(chunk));
      if (got <= 0) return false;
      m_buffer.append(chunk, size_t(got));
    }
  }
  ~Engine() {
    if (m_pid <= 0) return;
    Send("quit\n");
    close(m_in);
    close(m_out);
    for (int i = 0; i < 100; ++i) {
      if (waitpid(m_pid, nullptr, WNOHANG) == m_pid) return;
      usleep(10000);
    }
    kill(m_pid, SIGKILL);
    waitpid(m_pid, nullptr, 0);
  }

private:
  pid_t m_pid = -1;
  int m_in = -1, m_out = -1;
  bool m_failed = false;
  std::string m_buffer;
};

// glaurung's speed from the start position on one thread: the last "nps" of a fixed-time
// search; 0 when the engine cannot be run.
double GlaurungNps(int ms) {
  const char* candidates[] = {"/usr/games/glaurung", "/usr/bin/glaurung", "/usr/local/bin/glaurung"};
  const char* path = nullptr;
  for (const char* c : candidates)
    if (access(c, X_OK) == 0) path = c;
  if (path == nullptr) return 0;
  Engine engine;
  if (!engine.Start(path)) return 0;
  std::string line;
  engine.Send("uci\n");
  while (engine.ReadLine(line, 5000) && line != "uciok") {
  }
  engine.Send("setoption name Threads value 1\nisready\n");
  while (engine.ReadLine(line, 5000) && line != "readyok") {
  }
  char go[64];
  std::snprintf(go, sizeof(go), "position startpos\ngo movetime %d\n", ms);
  engine.Send(go);
  double nps = 0;
  while (engine.ReadLine(line, ms + 10000)) {
    size_t at = line.find(" nps ");
    if (at != std::string::npos) nps = std::atof(line.c_str() + at + 5);
    if (line.rfind("bestmove", 0) == 0) break;
  }
  return nps;
}

#else

double GlaurungNps(int) { return 0; }

#endif

// The start-position search of the set, two plies deeper (a few seconds), against glaurung
// searching the start position for as long.
void BM_VersusGlaurung(benchmark::State& state) {
  InitOnce();
  Position pos;
  pos.SetFEN(START_FEN);
  double ours = 0, theirs = 0;
  for (auto _ : state) {
    auto t0 = std::chrono::steady_clock::now();
    U64 nodes = SearchToDepth(pos, 13);
    double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    ours = double(nodes) / s;
    theirs = GlaurungNps(int(s * 1000) + 1);
  }
  state.counters["vorkin_nps"] = ours;
  state.counters["glaurung_nps"] = theirs;
  state.counters["ratio"] = theirs > 0 ? ours / theirs : 0;
  if (theirs <= 0) state.SetLabel("glaurung not found");
}

}  // namespace

int main(int argc, char** argv) {
  for (int i = 0; i < NUM_POSITIONS; ++i) {
    std::string name = std::string("BM_Search/") + POSITIONS[i].name + "/depth:" +
                       std::to_string(POSITIONS[i].depth);
    benchmark::RegisterBenchmark(name.c_str(), BM_Search, i)
        ->Unit(benchmark::kMillisecond)
        ->Iterations(1);
  }
  benchmark::RegisterBenchmark("BM_VersusGlaurung", BM_VersusGlaurung)
      ->Unit(benchmark::kMillisecond)
      ->Iterations(1);

  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();

  U64 total = 0;
  double seconds = 0;
  int ran = 0;
  for (int i = 0; i < NUM_POSITIONS; ++i) {
    if (g_signature[i] == 0) continue;
    total += g_signature[i];
    seconds += g_seconds[i];
    ++ran;
  }
  if (ran > 0)
    std::printf("search signature: %" PRIu64 " nodes over %d positions, %.0f nodes/s\n", total,
                ran, seconds > 0 ? double(total) / seconds : 0.0);
  return 0;
}
