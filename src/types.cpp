// The square texts, the one part of the value types that is not inline.
#include "types.h"

char* FldToStr(FLD f, char* buf) {
  if (f >= NF) {
    buf[0] = '-';
    buf[1] = 0;
  } else {
    buf[0] = char('a' + Col(f));
    buf[1] = char('8' - Row(f));
    buf[2] = 0;
  }
  return buf;
}

FLD StrToFld(const char* s) {
  if (s == nullptr || s[0] < 'a' || s[0] > 'h' || s[1] < '1' || s[1] > '8' || s[2] != 0) return NF;
  return FLD((s[0] - 'a') + 8 * ('8' - s[1]));
}
