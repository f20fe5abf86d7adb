// Offline search for the slider magic multipliers compiled into src/bitboards.cpp.
// Standalone on purpose: it recomputes masks and ray attacks itself, so a bug in the
// engine's tables cannot hide a bad multiplier. Fixed seed, so the output is reproducible.
//
//   cmake --build <dir> --target findmagics && <dir>/findmagics > magics.txt
#include <cinttypes>
#include <cstdint>
#include <cstdio>
#include <vector>

namespace {

using U64 = uint64_t;

U64 Bit(int f) { return U64(1) << (63 - f); }  // A8 = 0 is the top bit

const int B_DIRS[4][2] = {{-1, -1}, {-1, 1}, {1, -1}, {1, 1}};  // {row step, column step}
const int R_DIRS[4][2] = {{-1, 0}, {1, 0}, {0, -1}, {0, 1}};

// Walks the rays of f; stops after the first square in occ. With edges == false the last
// square of each ray is dropped, which gives the relevant-occupancy mask.
U64 Rays(int f, const int (*dirs)[2], U64 occ, bool edges) {
  U64 result = 0;
  for (int d = 0; d < 4; ++d) {
    int r = f / 8 + dirs[d][0], c = f % 8 + dirs[d][1];
    while (r >= 0 && r < 8 && c >= 0 && c < 8) {
      int nr = r + dirs[d][0], nc = c + dirs[d][1];
      bool last = nr < 0 || nr > 7 || nc < 0 || nc > 7;
      if (edges || !last) result |= Bit(r * 8 + c);
      if (occ & Bit(r * 8 + c)) break;
      r = nr;
      c = nc;
    }
  }
  return result;
}

int Popcount(U64 x) {
  int n = 0;
  for (; x; x &= x - 1) ++n;
  return n;
}

U64 g_state = 0x9E3779B97F4A7C15ULL;

U64 Next() {  // splitmix64
  U64 z = (g_state += 0x9E3779B97F4A7C15ULL);
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
  return z ^ (z >> 31);
}

U64 Sparse() { return Next() & Next() & Next(); }  // few bits set: finds magics faster

// Every occupancy subset of the mask and its true attack set.
struct Square {
  int bits;
  U64 mask;
  std::vector<U64> occ, att;
};

Square Build(int f, const int (*dirs)[2]) {
  Square s;
  s.mask = Rays(f, dirs, 0, false);
  s.bits = Popcount(s.mask);
  U64 sub = 0;
  do {
    s.occ.push_back(sub);
    s.att.push_back(Rays(f, dirs, sub, true));
    sub = (sub - s.mask) & s.mask;
  } while (sub != 0);
  return s;
}

// The index 32-bit targets use: each half of the occupancy times its own 32-bit multiplier,
// the products combined by XOR, and the top bits of that word. Two multiplies where the 64-bit
// product needs three and a carry chain.
size_t Index32(U64 occ, uint32_t lo, uint32_t hi, int bits) {
  return size_t((uint32_t(occ) * lo ^ uint32_t(occ >> 32) * hi) >> (32 - bits));
}

// Valid when two subsets that share an index also share the attack set.
bool Valid(const Square& s, U64 magic, std::vector<U64>& used, bool split) {
  used.assign(size_t(1) << s.bits, 0);
  for (size_t i = 0; i < s.occ.size(); ++i) {
    size_t idx = split ? Index32(s.occ[i], uint32_t(magic), uint32_t(magic >> 32), s.bits)
                       : size_t((s.occ[i] * magic) >> (64 - s.bits));
    if (used[idx] == 0)
      used[idx] = s.att[i];  // attack sets are never empty, so 0 marks a free slot
    else if (used[idx] != s.att[i])
      return false;
  }
  return true;
}

// With split, the two 32-bit multipliers of Index32 packed into one word, the low half's in
// the low bits.
void Emit(const char* name, const int (*dirs)[2], const U64* given, int given_count, bool split) {
  std::vector<U64> used;
  std::printf("const U64 %s[64] = {\n", name);
  for (int f = 0; f < 64; ++f) {
    Square s = Build(f, dirs);
    U64 magic = 0;
    if (f < given_count && Valid(s, given[f], used, split)) {
      magic = given[f];
    } else {
      if (f < given_count)
        std::fprintf(stderr, "%s[%d] = 0x%016" PRIX64 " is not valid, searching\n", name, f,
                     given[f]);
      do {
        magic = Sparse();
      } while ((!split && Popcount((s.mask * magic) >> 56) < 6) || !Valid(s, magic, used, split));
    }
    std::printf("%s0x%016" PRIX64 "ULL,%s", f % 4 == 0 ? "  " : " ", magic, f % 4 == 3 ? "\n" : "");
  }
  std::printf("};\n");
}

}  // namespace

int main() {
  // The first two multipliers of each kind are fixed by the program's history; keep them.
  const U64 bishop_given[2] = {0x0040080100420440ULL, 0x0000201401060400ULL};
  const U64 rook_given[2] = {0x0000010824004082ULL, 0x0001004200008C01ULL};
  Emit("B_MAGIC", B_DIRS, bishop_given, 2, false);
  Emit("R_MAGIC", R_DIRS, rook_given, 2, false);
  Emit("B_MAGIC32", B_DIRS, nullptr, 0, true);
  Emit("R_MAGIC32", R_DIRS, nullptr, 0, true);
  return 0;
}
