// The Milenage authentication functions (3GPP TS 35.206) over AES-128: f1 (network
// authentication code MAC-A), f2 (RES), f3 (CK), f4 (IK) and f5 (anonymity key AK),
// with OPc derived from the subscriber key K and the operator variant OP.
//
// OP is a setting: the operator's network uses one value for all its subscribers, and
// the unit must use the same. It is all zero until milenage_set_op gives another.
// Byte strings are in the order of TS 35.206: K, RAND, OP, OPc, CK, IK 16 bytes, SQN 6,
// AMF 2, MAC-A and RES 8, AK 6.
#pragma once

#include <cstdint>

constexpr int MILENAGE_OP_BYTES = 16;

// Sets OP (process-wide); null restores all zero. Set it before the layer runs or under
// the layer lock.
void milenage_set_op(const std::uint8_t op[MILENAGE_OP_BYTES]);
// Sets OP from 32 hexadecimal digits; 0, or -2 for any other text (OP is then unchanged).
int milenage_set_op_hex(const char* text);

// OPc = E_K(OP) xor OP with the process-wide AES key schedule (aes128_set_key).
void milenage_opc(std::uint8_t opc[16]);
// OPc for a key, without touching the process-wide schedule.
void milenage_opc_for(const std::uint8_t k[16], std::uint8_t opc[16]);

// f1: MAC-A over SQN and AMF.
void milenage_f1(const std::uint8_t k[16], const std::uint8_t rand[16], const std::uint8_t sqn[6],
                 const std::uint8_t amf[2], std::uint8_t mac_a[8]);
// f2 to f5: RES, CK, IK and AK.
void milenage_f2345(const std::uint8_t k[16], const std::uint8_t rand[16], std::uint8_t res[8],
                    std::uint8_t ck[16], std::uint8_t ik[16], std::uint8_t ak[6]);
