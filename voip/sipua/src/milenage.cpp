// Milenage f1 to f5 and OPc. Every function works on its own key schedule, so two
// computations on different threads do not disturb each other.
#include "sipua/milenage.h"

#include <cstring>

#include "onu/integer_text.h"
#include "sipua/aes128.h"

namespace {

std::uint8_t g_op[MILENAGE_OP_BYTES] = {};

using Block = std::uint8_t[16];

void xorInto(Block out, const std::uint8_t* a, const std::uint8_t* b) {
    for (int i = 0; i < 16; ++i) out[i] = a[i] ^ b[i];
}

// Cyclic rotation of a 128-bit value towards the most significant end by whole bytes.
void rotateBytes(Block out, const Block in, int bits) {
    const int shift = bits / 8;
    for (int i = 0; i < 16; ++i) out[i] = in[(i + shift) % 16];
}

void opcWith(const aes128_key_schedule& schedule, Block opc) {
    Block encrypted;
    aes128_encrypt_with(&schedule, g_op, encrypted);
    xorInto(opc, encrypted, g_op);
}

// TEMP = E_K(RAND xor OPc).
void temp(const aes128_key_schedule& schedule, const Block opc, const std::uint8_t rand[16],
          Block out) {
    Block input;
    xorInto(input, rand, opc);
    aes128_encrypt_with(&schedule, input, out);
}

// OUT = E_K(rot(TEMP xor OPc, r) xor c) xor OPc, c having the value in its last byte.
void output(const aes128_key_schedule& schedule, const Block opc, const Block tmp, int rotation,
            std::uint8_t constant, Block out) {
    Block mixed, rotated, encrypted;
    xorInto(mixed, tmp, opc);
    rotateBytes(rotated, mixed, rotation);
    rotated[15] ^= constant;
    aes128_encrypt_with(&schedule, rotated, encrypted);
    xorInto(out, encrypted, opc);
}

}  // namespace

void milenage_set_op(const std::uint8_t op[MILENAGE_OP_BYTES]) {
    if (op == nullptr)
        std::memset(g_op, 0, sizeof g_op);
    else
        std::memcpy(g_op, op, sizeof g_op);
}

int milenage_set_op_hex(const char* text) {
    if (text == nullptr || std::strlen(text) != 2 * MILENAGE_OP_BYTES) return -2;
    std::uint8_t op[MILENAGE_OP_BYTES];
    for (int i = 0; i < MILENAGE_OP_BYTES; ++i) {
        const int high = onu::hexDigitValue(text[2 * i]);
        const int low = onu::hexDigitValue(text[2 * i + 1]);
        if (high < 0 || low < 0) return -2;
        op[i] = static_cast<std::uint8_t>(high << 4 | low);
    }
    milenage_set_op(op);
    return 0;
}

void milenage_opc(std::uint8_t opc[16]) {
    Block encrypted;
    aes128_encrypt_block(g_op, encrypted);
    xorInto(opc, encrypted, g_op);
}

void milenage_opc_for(const std::uint8_t k[16], std::uint8_t opc[16]) {
    aes128_key_schedule schedule;
    aes128_expand_key(&schedule, k);
    opcWith(schedule, opc);
}

void milenage_f1(const std::uint8_t k[16], const std::uint8_t rand[16], const std::uint8_t sqn[6],
                 const std::uint8_t amf[2], std::uint8_t mac_a[8]) {
    aes128_key_schedule schedule;
    aes128_expand_key(&schedule, k);
    Block opc, tmp, in1, mixed, rotated, encrypted, out1;
    opcWith(schedule, opc);
    temp(schedule, opc, rand, tmp);
    // IN1 = SQN || AMF || SQN || AMF; OUT1 = E_K(TEMP xor rot(IN1 xor OPc, r1) xor c1) xor OPc
    // with r1 = 64 and c1 = 0.
    std::memcpy(in1, sqn, 6);
    std::memcpy(in1 + 6, amf, 2);
    std::memcpy(in1 + 8, in1, 8);
    xorInto(mixed, in1, opc);
    rotateBytes(rotated, mixed, 64);
    xorInto(rotated, rotated, tmp);
    aes128_encrypt_with(&schedule, rotated, encrypted);
    xorInto(out1, encrypted, opc);
    std::memcpy(mac_a, out1, 8);
}

void milenage_f2345(const std::uint8_t k[16], const std::uint8_t rand[16], std::uint8_t res[8],
                    std::uint8_t ck[16], std::uint8_t ik[16], std::uint8_t ak[6]) {
    aes128_key_schedule schedule;
    aes128_expand_key(&schedule, k);
    Block opc, tmp, out;
    opcWith(schedule, opc);
    temp(schedule, opc, rand, tmp);
    output(schedule, opc, tmp, 0, 1, out);  // f2 and f5: r2 = 0, c2 = 1
    std::memcpy(res, out + 8, 8);
    std::memcpy(ak, out, 6);
    output(schedule, opc, tmp, 32, 2, out);  // f3: r3 = 32, c3 = 2
    std::memcpy(ck, out, 16);
    output(schedule, opc, tmp, 64, 4, out);  // f4: r4 = 64, c4 = 4
    std::memcpy(ik, out, 16);
}
