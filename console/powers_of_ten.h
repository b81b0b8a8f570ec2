// powers_of_ten.h: the 42 powers of ten that scale a decimal number, each the nearest
// extended real to the exact power (literals; the unit test proves them in exact arithmetic).
#pragma once

#include "console/extended_real.h"

// kPowersOfTen[w][d - 1] is 10^(d * 8^w) and kInversePowersOfTen[w][d - 1] is 10^-(d * 8^w), for
// the base-8 digit d of weight 8^w of a power.
inline constexpr ExtendedReal kPowersOfTen[3][7] = {
    {
        {0xA000000000000000ULL, -60},  // 1e1
        {0xC800000000000000ULL, -57},  // 1e2
        {0xFA00000000000000ULL, -54},  // 1e3
        {0x9C40000000000000ULL, -50},  // 1e4
        {0xC350000000000000ULL, -47},  // 1e5
        {0xF424000000000000ULL, -44},  // 1e6
        {0x9896800000000000ULL, -40},  // 1e7
    },
    {
        {0xBEBC200000000000ULL, -37},  // 1e8
        {0x8E1BC9BF04000000ULL, -10},  // 1e16
        {0xD3C21BCECCEDA100ULL, 16},  // 1e24
        {0x9DC5ADA82B70B59EULL, 43},  // 1e32
        {0xEB194F8E1AE525FDULL, 69},  // 1e40
        {0xAF298D050E4395D7ULL, 96},  // 1e48
        {0x82818F1281ED44A0ULL, 123},  // 1e56
    },
    {
        {0xC2781F49FFCFA6D5ULL, 149},  // 1e64
        {0x93BA47C980E98CE0ULL, 362},  // 1e128
        {0xE070F78D3927556BULL, 574},  // 1e192
        {0xAA7EEBFB9DF9DE8EULL, 787},  // 1e256
        {0x81842F29F2CCE376ULL, 1000},  // 1e320
        {0xC4C5E310AEF8AA17ULL, 1212},  // 1e384
        {0x957A4AE1EBF7F3D4ULL, 1425},  // 1e448
    },
};
inline constexpr ExtendedReal kInversePowersOfTen[3][7] = {
    {
        {0xCCCCCCCCCCCCCCCDULL, -67},  // 1e-1
        {0xA3D70A3D70A3D70AULL, -70},  // 1e-2
        {0x83126E978D4FDF3BULL, -73},  // 1e-3
        {0xD1B71758E219652CULL, -77},  // 1e-4
        {0xA7C5AC471B478423ULL, -80},  // 1e-5
        {0x8637BD05AF6C69B6ULL, -83},  // 1e-6
        {0xD6BF94D5E57A42BCULL, -87},  // 1e-7
    },
    {
        {0xABCC77118461CEFDULL, -90},  // 1e-8
        {0xE69594BEC44DE15BULL, -117},  // 1e-16
        {0x9ABE14CD44753B53ULL, -143},  // 1e-24
        {0xCFB11EAD453994BAULL, -170},  // 1e-32
        {0x8B61313BBABCE2C6ULL, -196},  // 1e-40
        {0xBB127C53B17EC159ULL, -223},  // 1e-48
        {0xFB158592BE068D2FULL, -250},  // 1e-56
    },
    {
        {0xA87FEA27A539E9A5ULL, -276},  // 1e-64
        {0xDDD0467C64BCE4A1ULL, -489},  // 1e-128
        {0x91FF83775423CC06ULL, -701},  // 1e-192
        {0xC0314325637A193AULL, -914},  // 1e-256
        {0xFD00B897478238D1ULL, -1127},  // 1e-320
        {0xA686E3E8B11B0858ULL, -1339},  // 1e-384
        {0xDB377599B6074245ULL, -1552},  // 1e-448
    },
};
