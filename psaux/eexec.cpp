// Decryption of the Type 1 font format: the eexec part and the charstrings use
// the same cipher with different seeds.
#include "psaux/psaux_internal.h"

namespace {

constexpr OB_UInt32 kCipherMultiplier = 52845;
constexpr OB_UInt32 kCipherIncrement = 22719;

}  // namespace

void PS_Decrypt_Block(OB_Byte* buffer, OB_UInt32 length, OB_UInt16 seed) {
  OB_UInt32 r = seed;
  for (OB_UInt32 i = 0; i < length; i++) {
    OB_Byte cipher = buffer[i];
    buffer[i] = static_cast<OB_Byte>(cipher ^ (r >> 8));
    r = ((cipher + r) * kCipherMultiplier + kCipherIncrement) & 0xFFFF;
  }
}
