/*
 * Translates a compact equaliser code into a Q value by indexing a constant table, and refuses
 * codes past its end.
 */
#include "eq_table.h"

extern "C" {

// Rises steadily with 40 steps per decade: code 0 is 0.1, code 40 is 1.0 and code 80 is 10.0.
const float gl_EqQTbl[113] = {
    0.1f, 0.105f, 0.11f, 0.12f, 0.125f, 0.13f, 0.14f, 0.15f, 0.16f, 0.17f, 0.18f, 0.19f, 0.2f, 0.21f, 0.22f,
    0.24f, 0.25f, 0.27f, 0.28f, 0.3f, 0.32f, 0.33f, 0.35f, 0.38f, 0.4f, 0.42f, 0.45f, 0.47f, 0.5f, 0.53f,
    0.56f, 0.6f, 0.63f, 0.67f, 0.7f, 0.75f, 0.8f, 0.85f, 0.9f, 0.95f, 1.0f, 1.05f, 1.1f, 1.2f, 1.25f,
    1.3f, 1.4f, 1.5f, 1.6f, 1.7f, 1.8f, 1.9f, 2.0f, 2.1f, 2.2f, 2.4f, 2.5f, 2.7f, 2.8f, 3.0f,
    3.2f, 3.3f, 3.5f, 3.8f, 4.0f, 4.2f, 4.5f, 4.7f, 5.0f, 5.3f, 5.6f, 6.0f, 6.3f, 6.7f, 7.0f,
    7.5f, 8.0f, 8.4f, 9.0f, 9.5f, 10.0f, 10.5f, 11.0f, 12.0f, 12.5f, 13.0f, 14.0f, 15.0f, 16.0f, 17.0f,
    18.0f, 19.0f, 20.0f, 21.0f, 22.0f, 24.0f, 25.0f, 27.0f, 28.0f, 30.0f, 32.0f, 34.0f, 35.0f, 38.0f, 40.0f,
    42.0f, 45.0f, 47.0f, 50.0f, 53.0f, 56.0f, 60.0f, 63.0f,
};

uint32 dsp_cnvNewEQQfromCode(uint16 code, float* q) {
    // 112 is the last index; a refused code leaves q unwritten.
    if (q == nullptr || code > 112)
        return HLIB_E_FAIL;
    *q = gl_EqQTbl[code];
    return HLIB_OK;
}

} // extern "C"
