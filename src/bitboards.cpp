// The magic multipliers for both index forms, and the tables built from rays walked step by step.
#include "bitboards.h"

#include <cstdlib>
#include <new>

// Square f is the bit f places below the top one: square 0 is 0x8000000000000000 and square 63 is
// 1. So std::countl_zero of a set gives its lowest square index. The other tables are built from
// these masks.
U64 BB_SINGLE[64];
U64 BB_KNIGHT_ATTACKS[64];
U64 BB_KING_ATTACKS[64];
U64 BB_PAWN_ATTACKS[64][2];
U64 BB_BISHOP_ATTACKS[64];
U64 BB_ROOK_ATTACKS[64];
// The squares strictly between two squares sharing a row, column or diagonal. It is empty for
// neighbours, for a square with itself and for unaligned pairs, so an empty entry alone does not
// tell aligned from unaligned.
U64 BB_BETWEEN[64][64];
U64 BB_PAWN_SQUARE[64][2];
uint8_t KING_RAYS[2][64][64];

U64 B_MASK[64];
U64 R_MASK[64];
int B_BITS[64];
int R_BITS[64];
// Where each square's slice of the shared attack block starts. Slices have different lengths, 1 <<
// bits entries each.
int B_OFFSET[64];
int R_OFFSET[64];
// Null until InitMagic allocates them. The B_MAGICS and R_MAGICS entries hold pointers into these
// blocks, so the blocks must stay where they are.
U64* B_DATA = nullptr;
U64* R_DATA = nullptr;
Magic B_MAGICS[64];
Magic R_MAGICS[64];

// Produced by tools/findmagics (fixed seed); any multiplier valid for the index widths
// gives the same attack sets, so these never need to change.
const U64 B_MAGIC[64] = {
    0x0040080100420440ULL, 0x0000201401060400ULL, 0x14000004210C0901ULL, 0x40000100A0020480ULL,
    0x0000800AB0840404ULL, 0x00C420070C010400ULL, 0x0050102104022000ULL, 0x4100440A44022000ULL,
    0x0004818801010100ULL, 0x014008180080B008ULL, 0x8200106088052002ULL, 0x0400344008320408ULL,
    0x4400010C42088000ULL, 0x80E4004200900000ULL, 0x0301414C1008800AULL, 0x0440840420460301ULL,
    0x4009080102520501ULL, 0x0208020C04010444ULL, 0x0002202420200300ULL, 0x0000200208800402ULL,
    0x0000142018002100ULL, 0x0100220822005006ULL, 0x00806A1210042020ULL, 0x0244420240089008ULL,
    0x1108010108904854ULL, 0x4502022210084800ULL, 0x0008100120010280ULL, 0x0021300400008020ULL,
    0x10841C0401880210ULL, 0x8282080100A20200ULL, 0x08C1082021022404ULL, 0x0010543200243000ULL,
    0x0990420811010900ULL, 0x0000A40080820801ULL, 0xC301010002004103ULL, 0x0241001009004003ULL,
    0x0428080020820082ULL, 0x0200410250040881ULL, 0x00420800101000A9ULL, 0x1050C00810040101ULL,
    0xC200800042009000ULL, 0x0224024080A41000ULL, 0x0801004208864001ULL, 0x0001020690400114ULL,
    0x001080480823000CULL, 0x0884000800440208ULL, 0xE230212012021060ULL, 0x2004001010020814ULL,
    0x0400020041084841ULL, 0x0400006804042058ULL, 0x0100F20210040A08ULL, 0x0002440421888041ULL,
    0x0804208901000100ULL, 0x2000101110630100ULL, 0x8588090101140300ULL, 0x0001407004A10040ULL,
    0x0060A40208210812ULL, 0x104A008E29400010ULL, 0x080208020A040040ULL, 0x0104042049000001ULL,
    0x9904041080021A00ULL, 0x2004180200422000ULL, 0x0420024401002000ULL, 0x011020210C420048ULL,
};
// A multiplier belongs to the mask and bit count of its square. Changing the square numbering or
// the edge rule of the masks would need new ones, since two occupancies with different attacks
// could then land on one index.
const U64 R_MAGIC[64] = {
    0x0000010824004082ULL, 0x0001004200008C01ULL, 0x8002001008216402ULL, 0x0122000408201002ULL,
    0x0000200804100101ULL, 0x2000420010088022ULL, 0x0082118104A04202ULL, 0x2080402204841102ULL,
    0x4000008044010200ULL, 0x0100081021420400ULL, 0x4000040080020080ULL, 0x1021040008008280ULL,
    0x0000801000080080ULL, 0x0188100480200880ULL, 0x0020400080200080ULL, 0x0C8000A0044004C0ULL,
    0x0A61000040810002ULL, 0x1028010210040088ULL, 0x0404000200808004ULL, 0x0000040801010010ULL,
    0xC000100500090020ULL, 0x2410040800202000ULL, 0x4A12004100820020ULL, 0x650040008020800CULL,
    0x2960004122000084ULL, 0x00000801C4001012ULL, 0x8600020080800400ULL, 0x0084008004800800ULL,
    0x8000104202002008ULL, 0x0620080040401000ULL, 0x0000200080804008ULL, 0x4000400020801080ULL,
    0x1A20008200040061ULL, 0x0220420400011008ULL, 0x0000040080020080ULL, 0x1041000500080210ULL,
    0x0008480180100080ULL, 0x0001004100102000ULL, 0x0100810A00204200ULL, 0x000883208004C000ULL,
    0x4800020010410084ULL, 0x0080040090010802ULL, 0x0000080110044020ULL, 0x0000828004000800ULL,
    0x0810004008004400ULL, 0x0044490020010010ULL, 0x0800210040008100ULL, 0x4080054000A003D0ULL,
    0x0040800100004080ULL, 0x4001000402000100ULL, 0x00A2000402000810ULL, 0x0000800800800400ULL,
    0x0002002010084200ULL, 0x0002001200208040ULL, 0x4038401000402000ULL, 0x0300802040008000ULL,
    0x0200004082002104ULL, 0x1400010208500084ULL, 0x0200080421902200ULL, 0x0200100820040200ULL,
    0x0100081000042100ULL, 0x1100084100102000ULL, 0x2040200010004000ULL, 0x0080002080104006ULL,
};
// The same for the index 32-bit targets use, also from tools/findmagics.
const U64 B_MAGIC32[64] = {
    0x6214011008580115ULL, 0xA18204020010200CULL, 0x0408208200000848ULL, 0x04104C0801080811ULL,
    0x8504880000000105ULL, 0x0202060040110202ULL, 0x0250242C00001062ULL, 0x04045003C1801044ULL,
    0x5500200120062808ULL, 0x010900B20014A448ULL, 0x0311482000421020ULL, 0x0602880149000010ULL,
    0x208201A210102256ULL, 0x0311400016800104ULL, 0x114C000000006844ULL, 0x481E000805020902ULL,
    0x0040050101544484ULL, 0x0203810A20920288ULL, 0x0108220040048928ULL, 0x0060040001040891ULL,
    0x020A0983258108C2ULL, 0x4121020450010128ULL, 0x119220003E004154ULL, 0x060C240401020220ULL,
    0x0200410080818405ULL, 0x000400A904229A22ULL, 0xC001404000014102ULL, 0x0A10414000004684ULL,
    0x0000808208004218ULL, 0x6444012000004402ULL, 0x0008020100219010ULL, 0x100A2061182A1864ULL,
    0x0044240004114622ULL, 0x409C141010044040ULL, 0x8048008000104080ULL, 0x0200840084822020ULL,
    0x2030202018208020ULL, 0x9800242240008804ULL, 0x4208090080910962ULL, 0x45E0040021042180ULL,
    0x54410C0002010022ULL, 0x048404800900490CULL, 0x0134910404003001ULL, 0x0118226006004C04ULL,
    0x8431040140088011ULL, 0x0414120101840442ULL, 0x81222AA0024C0060ULL, 0x1014188400409008ULL,
    0x0590081000040042ULL, 0x2118210001000A88ULL, 0x0A40000928031D14ULL, 0x1000802000008602ULL,
    0x0082811010825C04ULL, 0x0401A00001080624ULL, 0x4360420000001002ULL, 0x0906008040002020ULL,
    0x0802315100191C03ULL, 0x0C60202240834108ULL, 0x9220408004210168ULL, 0x4008002020051040ULL,
    0x0010080040209181ULL, 0x002401000C124C04ULL, 0x0224804000120218ULL, 0x3044008120041402ULL,
};
const U64 R_MAGIC32[64] = {
    0x0000403300045081ULL, 0x0012840110090022ULL, 0x10D02C0200085106ULL, 0x0119008500000208ULL,
    0x024028920010A422ULL, 0x151020030400D419ULL, 0x0080304212081102ULL, 0x6060120280002881ULL,
    0x0080104002086087ULL, 0x04082600C00CE102ULL, 0x4A1002002020140AULL, 0x040400402880480AULL,
    0x008D088084201088ULL, 0x18100021000C0020ULL, 0x1240024010112010ULL, 0x0880228000003040ULL,
    0x0B20101060082249ULL, 0x0501000400120215ULL, 0x0400404228840607ULL, 0x0890820000080084ULL,
    0x100040401041284CULL, 0x0800401140600178ULL, 0x0041401000016010ULL, 0x0800100002402090ULL,
    0x0480108000101443ULL, 0x0100212400011802ULL, 0x010028420441000CULL, 0x0100100C00820A01ULL,
    0x0840804000002008ULL, 0xE008020000041001ULL, 0x0010201100400408ULL, 0x4080804000182040ULL,
    0x4401004280200086ULL, 0x2118020000904401ULL, 0x0008120080000402ULL, 0xC204290124080011ULL,
    0x000B605420411001ULL, 0x0010460000048032ULL, 0x0100804010820026ULL, 0x008002A000010241ULL,
    0x0056010804000401ULL, 0x211808440121C202ULL, 0x1200450000208081ULL, 0x8051480010001102ULL,
    0x1100180000021010ULL, 0x040804F2B0900020ULL, 0x204000884D050202ULL, 0x8040028000192080ULL,
    0x9034808200008101ULL, 0x0114098104020002ULL, 0x00408A0021904004ULL, 0x1300201020882018ULL,
    0x0029400881010010ULL, 0x8060001088410045ULL, 0xC002040040180822ULL, 0x8022400850404020ULL,
    0x0040288501000043ULL, 0x0C08208004081281ULL, 0x0001080682001C02ULL, 0x00080214C6002012ULL,
    0x0010002421000807ULL, 0x0890420212100020ULL, 0x2022900200808040ULL, 0x9080006410200010ULL,
};

namespace {

// The sum of 1 << bits over all squares. For rooks: 4 corners of 4096, 24 other edge squares of
// 2048 and 36 inner squares of 1024 give 102400. InitMagic recomputes the sum and aborts if it
// differs.
constexpr int B_DATA_SIZE = 5248;
constexpr int R_DATA_SIZE = 102400;

struct Dir {
  int dr, dc;
};

// The eight rays in the order +1, -7, -8, -9, -1, +7, +8, +9 (as row and column steps).
constexpr Dir RAYS[8] = {{0, 1}, {-1, 1}, {-1, 0}, {-1, -1}, {0, -1}, {1, -1}, {1, 0}, {1, 1}};
constexpr Dir B_DIRS[4] = {{-1, 1}, {-1, -1}, {1, -1}, {1, 1}};
constexpr Dir R_DIRS[4] = {{0, 1}, {-1, 0}, {0, -1}, {1, 0}};
constexpr Dir KNIGHT_JUMPS[8] = {{-2, -1}, {-2, 1}, {-1, -2}, {-1, 2},
                                 {1, -2},  {1, 2},  {2, -1},  {2, 1}};

constexpr bool OnBoard(int r, int c) { return r >= 0 && r < 8 && c >= 0 && c < 8; }

// The square one step away, or -1 off the board (no wrapping across the side edges).
int Step(int f, Dir d) {
  int r = Row(f) + d.dr, c = Col(f) + d.dc;
  return OnBoard(r, c) ? r * 8 + c : -1;
}

bool IsDiagonal(Dir d) { return d.dr != 0 && d.dc != 0; }

// The squares from f along d to the edge, f excluded.
U64 Ray(int f, Dir d) {
  U64 ray = 0;
  for (int t = Step(f, d); t >= 0; t = Step(t, d)) ray |= BB_SINGLE[t];
  return ray;
}

// A slider's attack set, from whole rays: along each, everything beyond the nearest occupied
// square is cut off. The nearest is the lowest square index on the rays that step to higher
// indices (the highest bit), the highest on the others. Filling the tables square by square
// with a step-by-step walk made up nearly all of the start-up time.
struct Rays {
  U64 ray[64][4];
  bool up[4];
};

void InitRays(Rays& r, const Dir* dirs) {
  for (int d = 0; d < 4; ++d) {
    // The sign of the index change decides which end of a blocker set is nearest: {1, -1} changes
    // the index by +7 and counts as up, {-1, 1} by -7 and does not.
    r.up[d] = dirs[d].dr * 8 + dirs[d].dc > 0;
    for (int f = 0; f < 64; ++f) r.ray[f][d] = Ray(f, dirs[d]);
  }
}

// The nearest blocker stays in the result whatever its colour, so callers must remove their own
// pieces if they want moves. Occupied squares off the rays have no effect.
U64 SlideAttacks(const Rays& r, int f, U64 occ) {
  U64 att = 0;
  for (int d = 0; d < 4; ++d) {
    U64 ray = r.ray[f][d];
    // The test also protects the lookup below, since an empty set has no nearest square. Example:
    // from square 0 along +1 with 3 and 5 occupied, the ray is 1 to 7 and the nearest blocker is
    // 3. Removing the ray from 3, squares 4 to 7, leaves 1, 2 and 3.
    if (const U64 blockers = ray & occ) {
      const int nearest = r.up[d] ? std::countl_zero(blockers) : int(LowestBitXor63(blockers));
      ray &= ~r.ray[nearest][d];
    }
    att |= ray;
  }
  return att;
}

// Fills the step, empty-board and between tables together with the slider masks and their bit
// counts, which InitMagic reads. Each entry is cleared before bits are or-ed in, so a repeated
// initialisation gives the same result.
void InitSteps() {
  for (int f = 0; f < 64; ++f) {
    for (int t = 0; t < 64; ++t) BB_BETWEEN[f][t] = 0;
    BB_BISHOP_ATTACKS[f] = BB_ROOK_ATTACKS[f] = 0;
    B_MASK[f] = R_MASK[f] = 0;
    BB_KING_ATTACKS[f] = BB_KNIGHT_ATTACKS[f] = 0;
    BB_PAWN_ATTACKS[f][WHITE] = BB_PAWN_ATTACKS[f][BLACK] = 0;

    for (Dir d : RAYS) {
      U64 passed = 0;
      for (int t = Step(f, d); t >= 0; t = Step(t, d)) {
        // Stored before t joins the set, so neither end is included: from square 0 along +1,
        // square 3 gets squares 1 and 2.
        BB_BETWEEN[f][t] = passed;
        passed |= BB_SINGLE[t];
        // The edge square never changes a slider's attack set, so it stays out of the mask.
        U64 mask_bit = Step(t, d) >= 0 ? BB_SINGLE[t] : 0;
        if (IsDiagonal(d)) {
          BB_BISHOP_ATTACKS[f] |= BB_SINGLE[t];
          B_MASK[f] |= mask_bit;
        } else {
          BB_ROOK_ATTACKS[f] |= BB_SINGLE[t];
          R_MASK[f] |= mask_bit;
        }
      }
      // The first step of each ray is a king move, and the diagonal ones double as pawn captures.
      // White pawns move towards row 0, so their captures have dr == -1.
      int n = Step(f, d);
      if (n >= 0) {
        BB_KING_ATTACKS[f] |= BB_SINGLE[n];
        if (d.dr == -1 && d.dc != 0) BB_PAWN_ATTACKS[f][WHITE] |= BB_SINGLE[n];
        if (d.dr == 1 && d.dc != 0) BB_PAWN_ATTACKS[f][BLACK] |= BB_SINGLE[n];
      }
    }
    for (Dir d : KNIGHT_JUMPS) {
      int n = Step(f, d);
      if (n >= 0) BB_KNIGHT_ATTACKS[f] |= BB_SINGLE[n];
    }
    B_BITS[f] = CountBits(B_MASK[f]);
    R_BITS[f] = CountBits(R_MASK[f]);
  }
}

// The squares from which a king can keep up with a pawn on s running to its last row. A white pawn
// on row r has r steps to go, so the set spans rows 0 to r and the columns at most r away. For s =
// 16 (row 2, column 0) that is rows 0 to 2 and columns 0 to 2 for White, rows 2 to 7 and columns 0
// to 5 for Black.
void InitPawnSquares() {
  for (int s = 0; s < 64; ++s) {
    int r = Row(s), c = Col(s);
    BB_PAWN_SQUARE[s][WHITE] = BB_PAWN_SQUARE[s][BLACK] = 0;
    for (int t = 0; t < 64; ++t) {
      int dc = Col(t) > c ? Col(t) - c : c - Col(t);
      if (Row(t) <= r && dc <= r) BB_PAWN_SQUARE[s][WHITE] |= BB_SINGLE[t];
      if (Row(t) >= r && dc <= 7 - r) BB_PAWN_SQUARE[s][BLACK] |= BB_SINGLE[t];
    }
  }
}

// Records which kinds of attack link squares k and t on an empty board; blockers are not
// considered. The flags combine: a diagonal neighbour in front of k has both the pawn and the
// diagonal flag. The pawn flag uses the captures of colour c from k, which are the squares from
// which a pawn of the other colour attacks k.
void InitKingRays() {
  for (int c = 0; c < 2; ++c) {
    for (int k = 0; k < 64; ++k) {
      for (int t = 0; t < 64; ++t) {
        const U64 bit = BB_SINGLE[t];
        KING_RAYS[c][k][t] = uint8_t((BB_PAWN_ATTACKS[k][c] & bit ? KING_RAY_PAWN : 0) |
                                     (BB_KNIGHT_ATTACKS[k] & bit ? KING_RAY_KNIGHT : 0) |
                                     (BB_BISHOP_ATTACKS[k] & bit ? KING_RAY_DIAGONAL : 0) |
                                     (BB_ROOK_ATTACKS[k] & bit ? KING_RAY_LINE : 0));
      }
    }
  }
}

// Allocated once; a second initialisation refills the same block.
template <typename T>
T* AllocData(T* data, int size) {
  if (data != nullptr) return data;
  data = new (std::nothrow) T[size];
  if (data == nullptr) std::abort();
  return data;
}

// Parallel to the attack blocks: the same index gives the number of squares in the attack set. A
// byte is ample, as a rook reaches at most 14 squares.
uint8_t* B_COUNT = nullptr;
uint8_t* R_COUNT = nullptr;

// Shifting a 64-bit product right by 64 - bits leaves a value below 1 << bits, exactly the slice
// reserved for the square. The 32-bit form takes its own multiplier and splits it and the mask
// into halves, low half first.
Magic MakeMagic(U64 mask, U64 magic, U64 magic32, int bits, const U64* data, const uint8_t* count) {
#if TARGET_64BIT
  (void)magic32;
  return Magic{mask, magic, data, count, 64 - bits};
#else
  (void)magic;
  return Magic{data,
               count,
               unsigned(32 - bits),
               uint32_t(mask),
               uint32_t(mask >> 32),
               uint32_t(magic32),
               uint32_t(magic32 >> 32)};
#endif
}

// Lays the slices out one after another, then fills each through the same MagicIndex that lookups
// use. The block is taken only after the total is known to match size. data and count are
// references, so the allocated pointers reach the globals and are found again on a second call.
void InitMagic(const U64* mask, const int* bits, const U64* magic, const U64* magic32, int* offset,
               U64*& data, uint8_t*& count, int size, const Dir* dirs, Magic* magics) {
  int total = 0;
  for (int f = 0; f < 64; ++f) {
    offset[f] = total;
    total += 1 << bits[f];
  }
  if (total != size) std::abort();  // the masks fix the size; a mismatch would overrun
  data = AllocData(data, size);
  count = AllocData(count, size);

  Rays rays;
  InitRays(rays, dirs);
  for (int f = 0; f < 64; ++f) {
    const Magic m =
        MakeMagic(mask[f], magic[f], magic32[f], bits[f], data + offset[f], count + offset[f]);
    // Every subset of the mask, by carrying through its bits, stored where lookups find it.
    U64 occ = 0;
    // Subtracting the mask and masking again steps to the next subset. For mask 101 in binary, occ
    // runs 000, 001, 100, 101 and back to 000, which ends the loop. The test comes last because
    // the empty subset is both the first entry to store and the end signal.
    do {
      const int index = offset[f] + int(MagicIndex(m, occ));
      data[index] = SlideAttacks(rays, f, occ);
      count[index] = uint8_t(CountBits(data[index]));
      occ = (occ - mask[f]) & mask[f];
    } while (occ != 0);
    magics[f] = m;
  }
}

}  // namespace

// The order matters: all later steps use BB_SINGLE, InitKingRays reads the attack tables of
// InitSteps, and InitMagic needs its masks and bit counts. Slider lookups are valid only after
// both InitMagic calls.
void InitBitboards() {
  for (int f = 0; f < 64; ++f) BB_SINGLE[f] = 0x8000000000000000ULL >> f;
  InitSteps();
  InitPawnSquares();
  InitKingRays();
  InitMagic(B_MASK, B_BITS, B_MAGIC, B_MAGIC32, B_OFFSET, B_DATA, B_COUNT, B_DATA_SIZE, B_DIRS,
            B_MAGICS);
  InitMagic(R_MASK, R_BITS, R_MAGIC, R_MAGIC32, R_OFFSET, R_DATA, R_COUNT, R_DATA_SIZE, R_DIRS,
            R_MAGICS);
}
